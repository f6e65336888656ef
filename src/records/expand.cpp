// Dash expansion: the straight lines of an axis object become the short
// solid segments of their dash pattern.
#include "records/expand.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/record_io.h"
#include "records/segment_text.h"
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

// The four names are "Scale(" and a letter and ")": told apart by the
// letter once the rest is known to match, which spares four comparisons
// of the whole name for every line.
RunAxis run_axis_of(std::string_view name)
{
    if (name.size() != 8 || !name.starts_with("Scale(") || name[7] != ')')
        return RunAxis::none;
    switch (name[6]) {
    case 'X':
    case 'U':
        return RunAxis::y;
    case 'Y':
    case 'R':
        return RunAxis::x;
    default:
        return RunAxis::none;
    }
}

using segment_text::digit_pairs;
using segment_text::put_decimal_and_comma;
using segment_text::short_decimals;
using segment_text::ShortDecimal;

// The parts of a line's segments, "L,4,x1,y1,x2,y2,", that are the same
// for each of them: all but the two run coordinates. On a y-run a segment
// is head (with xmin) from middle (xmax) to; on an x-run head from middle
// (ymin) to tail (ymax). Held as words, to be stored whole.
struct SegmentParts {
    std::uint64_t head_low, head_high, middle, tail;
    std::ptrdiff_t head_size, middle_size, tail_size;
};

SegmentParts segment_parts(RunAxis axis, Bounds b)
{
    std::array<char, 16> head{}, middle{}, tail{};
    char* head_end = std::copy_n("L,4,", 4, head.data());
    char* middle_end = middle.data();
    char* tail_end = tail.data();
    if (axis == RunAxis::y) {
        head_end = put_decimal_and_comma(head_end, b.xmin);
        middle_end = put_decimal_and_comma(middle_end, b.xmax);
    } else {
        middle_end = put_decimal_and_comma(middle_end, b.ymin);
        tail_end = put_decimal_and_comma(tail_end, b.ymax);
    }
    SegmentParts parts{};
    std::memcpy(&parts.head_low, head.data(), 8);
    std::memcpy(&parts.head_high, head.data() + 8, 8);
    std::memcpy(&parts.middle, middle.data(), 8);
    std::memcpy(&parts.tail, tail.data(), 8);
    parts.head_size = head_end - head.data();
    parts.middle_size = middle_end - middle.data();
    parts.tail_size = tail_end - tail.data();
    return parts;
}

// A run coordinate of 100 or more: its hundreds, and its last two digits
// and a comma. Along a line it comes back to the same last two digits
// every two periods, whatever the pattern, so the next but one is a sum of
// hundreds alone.
struct RunValue {
    unsigned hundreds;
    std::uint32_t last_digits; // their bytes, a comma and one byte more
};

RunValue run_value(int value)
{
    const auto n = static_cast<unsigned>(value);
    const unsigned last = n % 100;
    const std::array<char, 4> text{digit_pairs[2 * last], digit_pairs[2 * last + 1], ',', 0};
    RunValue v{n / 100, 0};
    std::memcpy(&v.last_digits, text.data(), 4);
    return v;
}

// The text of a run coordinate of 100 or more and a comma; returns its end.
// Up to 1 byte behind the end may be written over.
[[gnu::always_inline]] inline char* put_run_value(char* out, RunValue v)
{
    std::memcpy(out, &short_decimals[v.hundreds], sizeof(ShortDecimal));
    out += short_decimals[v.hundreds].size;
    std::memcpy(out, &v.last_digits, 4);
    return out + 3;
}

// One run coordinate of each period of a line (the start of its first
// segment, say): the one of this period and of the next.
class RunValues {
public:
    RunValues(int first, int period) : now_(run_value(first)), next_(run_value(first + period))
    {
    }
    RunValue now() const { return now_; }
    template <int period>
    void advance()
    {
        static_assert(2 * period % 100 == 0);
        const RunValue was = now_;
        now_ = next_;
        next_ = {was.hundreds + 2 * period / 100, was.last_digits};
    }

private:
    RunValue now_, next_;
};

// The segment at text, its run coordinates written by put_from and put_to;
// returns its end. Up to 8 bytes behind the end may be written over.
template <typename PutFrom, typename PutTo>
[[gnu::always_inline]] inline char* put_segment(char* text, const SegmentParts parts,
                                                PutFrom put_from, PutTo put_to)
{
    std::memcpy(text, &parts.head_low, 8);
    std::memcpy(text + 8, &parts.head_high, 8);
    char* end = put_from(text + parts.head_size);
    std::memcpy(end, &parts.middle, 8);
    end = put_to(end + parts.middle_size);
    std::memcpy(end, &parts.tail, 8);
    return end + parts.tail_size;
}

// The texts of up to `batch` segments are made before the first of them is
// written, and then written one by one, each after its own interrupt
// check: a segment's text is read by the write long after it was stored a
// few bytes at a time, which a read right behind those stores would wait
// for.
constexpr int batch = 16;
// Each text at the start of its own block of bytes.
constexpr std::size_t stride = byte_scan::block_bytes;

// Segments made and not yet written.
class SegmentBatch {
public:
    template <typename PutFrom, typename PutTo>
    [[gnu::always_inline]] void add(const SegmentParts parts, PutFrom put_from, PutTo put_to)
    {
        if (count_ == batch)
            write_made();
        char* const text = texts_.data() + stride * static_cast<std::size_t>(count_);
        sizes_[static_cast<std::size_t>(count_++)] =
            static_cast<std::uint8_t>(put_segment(text, parts, put_from, put_to) - text);
    }

    // Writes the segments made, one record each.
    void write_made()
    {
        for (int k = 0; k < count_; ++k) {
            const auto n = static_cast<std::size_t>(k);
            check_interrupt();
            write_record_in_block(std::string_view(texts_.data() + stride * n, sizes_[n]));
        }
        count_ = 0;
    }

private:
    // A text is at most a block long; the bytes written over behind the
    // last one stay inside.
    std::array<char, stride * batch + 16> texts_;
    std::array<std::uint8_t, batch> sizes_;
    int count_ = 0;
};

// Any coordinate as put_decimal_and_comma writes it.
auto decimal(int value)
{
    return [value](char* out) { return put_decimal_and_comma(out, value); };
}

auto run_text(RunValue value)
{
    return [value](char* out) { return put_run_value(out, value); };
}

template <int pattern_index>
void expand(RunAxis axis, Bounds b)
{
    static constexpr DashPattern pattern = dash_patterns[pattern_index];
    constexpr int n = pattern.segment_count;
    const int start = axis == RunAxis::y ? b.ymin : b.xmin;
    const Int16 end = axis == RunAxis::y ? b.ymax : b.xmax;
    // The only sum that can overflow, worked out before anything is written.
    const int limit = sub16(end, pattern.period);
    const SegmentParts parts = segment_parts(axis, b);
    SegmentBatch segments;
    // p <= end - period keeps every sum below inside 16 bits.
    int p = start;
    for (; p <= limit && p < 100; p += pattern.period) {
        for (std::size_t k = 0; k < n; ++k) {
            const Segment& s = pattern.segments[k];
            segments.add(parts, decimal(p + s.from), decimal(p + s.to));
        }
    }
    if (p <= limit) {
        // Every run coordinate from here on is at least p, at least 100:
        // each period's follow from those of the period before without a
        // division. The start and the end of each segment of a period, in
        // turn:
        auto values = [p]<std::size_t... k>(std::index_sequence<k...>) {
            return std::array<RunValues, 2 * n>{RunValues(
                p + (k % 2 == 0 ? pattern.segments[k / 2].from : pattern.segments[k / 2].to),
                pattern.period)...};
        }(std::make_index_sequence<2 * n>{});
        for (; p <= limit; p += pattern.period) {
            for (std::size_t k = 0; k < n; ++k) {
                segments.add(parts, run_text(values[2 * k].now()),
                             run_text(values[2 * k + 1].now()));
                values[2 * k].template advance<pattern.period>();
                values[2 * k + 1].template advance<pattern.period>();
            }
        }
    }
    if (pattern.closing_segment)
        segments.add(parts, decimal(p), decimal(end));
    segments.write_made();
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
