// Dash expansion: the straight lines of an axis object become the short
// solid segments of their dash pattern.
#include "records/expand.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// The decimal digits of 0 to 99, two bytes each.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
        pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

// A number of at most three digits as text, and how many bytes of it count.
struct ShortDecimal {
    std::array<char, 3> digits;
    std::uint8_t size;
};
static_assert(sizeof(ShortDecimal) == 4);

// Every number from 0 to `count` - 1 without leading zeros.
template <std::size_t count>
constexpr std::array<ShortDecimal, count> short_decimals = [] {
    std::array<ShortDecimal, count> table{};
    for (std::size_t n = 0; n < count; ++n) {
        ShortDecimal& d = table[n];
        if (n >= 100)
            d.digits[d.size++] = static_cast<char>('0' + n / 100);
        if (n >= 10)
            d.digits[d.size++] = static_cast<char>('0' + n / 10 % 10);
        d.digits[d.size++] = static_cast<char>('0' + n % 10);
    }
    return table;
}();

// A magnitude of 32768 at most is its hundreds, 0 to 327, and two digits.
constexpr auto hundreds = short_decimals<328>;
constexpr auto below_hundred = short_decimals<100>;

// value in plain decimal, a minus sign in front of a negative one, and a
// comma; returns the end. At most 7 bytes, and up to 3 bytes behind the
// end may be written over: a table entry is copied whole, its size too.
[[gnu::always_inline]] inline char* put_decimal_and_comma(char* out, int value)
{
    *out = '-';
    out += value < 0;
    const auto n = static_cast<unsigned>(value < 0 ? -value : value);
    const unsigned h = n / 100;
    const unsigned l = n - 100 * h;
    if (h == 0) {
        std::memcpy(out, &below_hundred[l], sizeof(ShortDecimal));
        out += below_hundred[l].size;
    } else {
        std::memcpy(out, &hundreds[h], sizeof(ShortDecimal));
        out += hundreds[h].size;
        std::memcpy(out, &digit_pairs[2 * l], 2);
        out += 2;
    }
    *out = ',';
    return out + 1;
}

// The bytes of a record with room behind them for whole copies.
using SegmentBuffer = std::array<char, 64>;

// The segments of one line, of the form "L,4,x1,y1,x2,y2,": every part
// but the two run coordinates is the same for each of them and made once.
// On a y-run the record is head (with xmin) from middle (xmax) to; on an
// x-run head from middle (ymin) to tail (ymax).
class LineSegments {
public:
    LineSegments(RunAxis axis, Bounds b)
    {
        char* end = std::copy_n("L,4,", 4, record_.data());
        if (axis == RunAxis::y) {
            end = put_decimal_and_comma(end, b.xmin);
            middle_size_ = put_decimal_and_comma(middle_.data(), b.xmax) - middle_.data();
        } else {
            middle_size_ = put_decimal_and_comma(middle_.data(), b.ymin) - middle_.data();
            tail_size_ = put_decimal_and_comma(tail_.data(), b.ymax) - tail_.data();
        }
        head_size_ = end - record_.data();
    }

    // Writes the segment from run position `from` to `to` as one record.
    [[gnu::always_inline]] void write(int from, int to)
    {
        char* end = put_decimal_and_comma(record_.data() + head_size_, from);
        std::memcpy(end, middle_.data(), 8);
        end = put_decimal_and_comma(end + middle_size_, to);
        std::memcpy(end, tail_.data(), 8);
        end += tail_size_;
        check_interrupt();
        write_record_in_block(
            std::string_view(record_.data(), static_cast<std::size_t>(end - record_.data())));
    }

private:
    // "L,4," and the head, then the rest of the segment written last.
    SegmentBuffer record_;
    std::array<char, 16> middle_{};
    std::array<char, 16> tail_{};
    std::ptrdiff_t head_size_ = 0;
    std::ptrdiff_t middle_size_ = 0;
    std::ptrdiff_t tail_size_ = 0;
};

template <int pattern_index>
void expand(RunAxis axis, Bounds b)
{
    constexpr DashPattern pattern = dash_patterns[pattern_index];
    const int start = axis == RunAxis::y ? b.ymin : b.xmin;
    const Int16 end = axis == RunAxis::y ? b.ymax : b.xmax;
    // The only sum that can overflow, worked out before anything is written.
    const int limit = sub16(end, pattern.period);
    LineSegments segments(axis, b);
    // p <= end - period keeps every sum below inside 16 bits.
    int p = start;
    for (; p <= limit; p += pattern.period) {
        for (int k = 0; k < pattern.segment_count; ++k) {
            const Segment& s = pattern.segments[static_cast<std::size_t>(k)];
            segments.write(p + s.from, p + s.to);
        }
    }
    if (pattern.closing_segment)
        segments.write(p, end);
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
    switch (run.dash_type) {
    case 1:
        expand<0>(axis, b);
        break;
    case 2:
        expand<1>(axis, b);
        break;
    default:
        expand<2>(axis, b);
        break;
    }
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

void write_segment(Int16 x1, Int16 y1, Int16 x2, Int16 y2)
{
    // "L,4," and each coordinate as format_int writes it with its leading
    // blank trimmed, which is its plain decimal text, and a comma: at most
    // 4 + 4 * 7 bytes, a block, far below the longest text, so the joins
    // cannot fail.
    SegmentBuffer record;
    char* end = std::copy_n("L,4,", 4, record.data());
    for (Int16 n : {x1, y1, x2, y2})
        end = put_decimal_and_comma(end, n);
    check_interrupt();
    write_record_in_block(
        std::string_view(record.data(), static_cast<std::size_t>(end - record.data())));
}
