// Dash expansion: the straight lines of an axis object become the short
// solid segments of their dash pattern.
#include "records/expand.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/record_io.h"
#include "records/split.h"
#include "state/run.h"
#include "text/byte_scan.h"

namespace {

// Which coordinate the pattern runs along. The X and U axes are drawn
// upright, so their dashes run along y; the Y and R axes along x.
enum class RunAxis { none, x, y };

struct Segment {
    Int16 from; // offsets from the start of the period
    Int16 to;
};

struct DashPattern {
    Int16 period;
    int segment_count;
    std::array<Segment, 2> segments;
    // The rest of the line behind the last whole period is drawn solid.
    bool closing_segment;
};

constexpr DashPattern dash_patterns[] = {
    {100, 1, {{{0, 30}, {0, 0}}}, false},
    {150, 1, {{{0, 100}, {0, 0}}}, false},
    {300, 2, {{{0, 150}, {200, 250}}}, true},
};

struct Bounds {
    Int16 xmin, xmax, ymin, ymax;
};

RunAxis run_axis_of(std::string_view name)
{
    if (equals(name, "Scale(X)") || equals(name, "Scale(U)"))
        return RunAxis::y;
    if (equals(name, "Scale(Y)") || equals(name, "Scale(R)"))
        return RunAxis::x;
    return RunAxis::none;
}

// A segment from run position `from` to `to` that spans the whole cross
// range of the line, drawn from the smaller coordinate to the larger.
void write_run_segment(RunAxis axis, Bounds b, Int16 from, Int16 to)
{
    if (axis == RunAxis::y)
        write_segment(b.xmin, from, b.xmax, to);
    else
        write_segment(from, b.ymin, to, b.ymax);
}

void expand(RunAxis axis, const DashPattern& pattern, Bounds b)
{
    Int16 start = axis == RunAxis::y ? b.ymin : b.xmin;
    Int16 end = axis == RunAxis::y ? b.ymax : b.xmax;
    // The only sum that can overflow, worked out before anything is written.
    Int16 limit = sub16(end, pattern.period);
    Int16 p = start;
    while (p <= limit) {
        for (int k = 0; k < pattern.segment_count; ++k) {
            const Segment& s = pattern.segments[static_cast<std::size_t>(k)];
            // p <= end - period keeps these sums inside 16 bits.
            write_run_segment(axis, b, add16(p, s.from), add16(p, s.to));
        }
        p = add16(p, pattern.period);
    }
    if (pattern.closing_segment)
        write_run_segment(axis, b, p, end);
}

// The line of the current record as the segments of its dash pattern. Kept
// out of process_line_record, so that a solid line, by far the most
// common, is written at once.
[[gnu::noinline]] void expand_line(RunAxis axis)
{
    Int16 x1 = value_entry(2);
    Int16 y1 = value_entry(3);
    Int16 x2 = value_entry(4);
    Int16 y2 = value_entry(5);
    Bounds b{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    expand(axis, dash_patterns[run.dash_type - 1], b);
}

} // namespace

namespace {

// The axis the current object's lines run their dash pattern along, none
// when they are written as they stand. Dash type 0 is solid already; a type
// without a pattern keeps its line as drawn rather than losing it. The dash
// type is looked at first: most lines are solid, and it spares comparing
// the name.
RunAxis dash_run_axis()
{
    const bool patterned = run.dash_type >= 1 && run.dash_type <= 3;
    return patterned ? run_axis_of(run.object_name) : RunAxis::none;
}

} // namespace

bool lines_pass_unchanged()
{
    return dash_run_axis() == RunAxis::none;
}

void process_line_record()
{
    const RunAxis axis = dash_run_axis();
    if (axis == RunAxis::none)
        write_record(current_record());
    else
        expand_line(axis);
}

namespace {

// The decimal digits of 0 to 99, two bytes each.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
        pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

void put_pair(char* out, unsigned n)
{
    std::memcpy(out, &digit_pairs[2 * n], 2);
}

// value in plain decimal, a minus sign in front of a negative one; returns
// the end. At most 6 bytes.
char* put_decimal(char* out, Int16 value)
{
    int signed_n = value;
    if (signed_n < 0) {
        *out++ = '-';
        signed_n = -signed_n;
    }
    auto n = static_cast<unsigned>(signed_n);
    if (n < 100) {
        if (n < 10) {
            *out = static_cast<char>('0' + n);
            return out + 1;
        }
        put_pair(out, n);
        return out + 2;
    }
    if (n >= 10000) {
        *out++ = static_cast<char>('0' + n / 10000);
        n %= 10000;
        put_pair(out, n / 100);
        put_pair(out + 2, n % 100);
        return out + 4;
    }
    if (n < 1000) {
        *out = static_cast<char>('0' + n / 100);
        put_pair(out + 1, n % 100);
        return out + 3;
    }
    put_pair(out, n / 100);
    put_pair(out + 2, n % 100);
    return out + 4;
}

} // namespace

void write_segment(Int16 x1, Int16 y1, Int16 x2, Int16 y2)
{
    // "L,4," and each coordinate as format_int writes it with its leading
    // blank trimmed, which is its plain decimal text, and a comma: at most
    // 4 + 4 * 7 bytes, a block, far below the longest text, so the joins
    // cannot fail.
    std::array<char, byte_scan::block_bytes> record;
    char* end = std::copy_n("L,4,", 4, record.data());
    for (Int16 n : {x1, y1, x2, y2}) {
        end = put_decimal(end, n);
        *end++ = ',';
    }
    check_interrupt();
    write_record_in_block(
        std::string_view(record.data(), static_cast<std::size_t>(end - record.data())));
}
