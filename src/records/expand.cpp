// Dash expansion: the straight lines of an axis object become the short
// solid segments of their dash pattern.
#include "records/expand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/record_io.h"
#include "records/split.h"
#include "state/run.h"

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
void write_run_segment(RunAxis axis, const Bounds& b, Int16 from, Int16 to)
{
    if (axis == RunAxis::y)
        write_segment(b.xmin, from, b.xmax, to);
    else
        write_segment(from, b.ymin, to, b.ymax);
}

void expand(RunAxis axis, const DashPattern& pattern, const Bounds& b)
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

} // namespace

void process_line_record()
{
    Int16 x1 = value_entry(2);
    Int16 y1 = value_entry(3);
    Int16 x2 = value_entry(4);
    Int16 y2 = value_entry(5);
    // Dash type 0 is solid already; a type without a pattern keeps its
    // line as drawn rather than losing it. The dash type is looked at
    // first: most lines are solid, and it spares comparing the name.
    const bool patterned = run.dash_type >= 1 && run.dash_type <= 3;
    RunAxis axis = patterned ? run_axis_of(run.object_name) : RunAxis::none;
    if (axis == RunAxis::none) {
        write_record(run.current_record);
        return;
    }
    Bounds b{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    expand(axis, dash_patterns[run.dash_type - 1], b);
}

void write_segment(Int16 x1, Int16 y1, Int16 x2, Int16 y2)
{
    // "L,4," and each coordinate as format_int writes it with its leading
    // blank trimmed, which is its plain decimal text, and a comma: at most
    // 4 + 4 * 7 bytes, far below the longest text, so the joins cannot fail.
    std::array<char, 32> record;
    char* end = std::copy_n("L,4,", 4, record.data());
    for (Int16 n : {x1, y1, x2, y2}) {
        end = std::to_chars(end, record.data() + record.size(), int{n}).ptr;
        *end++ = ',';
    }
    check_interrupt();
    write_record(std::string_view(record.data(), static_cast<std::size_t>(end - record.data())));
}
