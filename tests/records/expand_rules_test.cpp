// The dash expansion's writing held to the expansion by the rules
// (records/expand_rules.h), byte for byte: every coordinate from -32768 to
// 32767, every run coordinate from 100 on as the start and the end of a
// segment under each pattern (the texts that follow from the period before
// without a division), lines between the coordinates at the edges of the
// digit counts and of 16 bits, and seeded random lines, under each of the
// four axis names.
#include "records/expand_rules.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/dispatch.h"
#include "records/expand.h"
#include "records/split.h"
#include "records/write_segment.h"
#include "text/number.h"
#include "text/number_rules.h"

namespace {

struct Axis {
    const char* name;
    bool y_run;
};
const Axis axes[] = {{"Scale(X)", true}, {"Scale(Y)", false}, {"Scale(U)", true},
                     {"Scale(R)", false}};

struct Line {
    int axis; // into axes
    int dash;
    int x1, y1, x2, y2;
};

std::string shown(const Line& line)
{
    return std::string(axes[line.axis].name) + " dash " + std::to_string(line.dash) + " L,4," +
           std::to_string(line.x1) + "," + std::to_string(line.y1) + "," +
           std::to_string(line.x2) + "," + std::to_string(line.y2) + ",";
}

// Each line that the rules expand without a failure, through split_record
// and dispatch_record as the tool reads it, against the rules' segments;
// returns how many lines were compared. The lines the rules fail on are
// the overflow tests' (expand_test.cpp).
int expect_as_by_rules(const std::vector<Line>& lines)
{
    int compared = 0;
    for (const Line& line : lines) {
        std::string expected;
        const auto failure = expand_by_rules(
            axes[line.axis].y_run, line.dash, static_cast<Int16>(line.x1),
            static_cast<Int16>(line.y1), static_cast<Int16>(line.x2), static_cast<Int16>(line.y2),
            expected);
        if (failure)
            continue;
        run = Run{.object_name = axes[line.axis].name, .dash_type = static_cast<Int16>(line.dash)};
        run.current_record = "L,4," + std::to_string(line.x1) + "," + std::to_string(line.y1) +
                             "," + std::to_string(line.x2) + "," + std::to_string(line.y2) + ",";
        split_record();
        dispatch_record();
        const std::string_view written = run.output_file.buffer;
        if (written != expected) {
            ADD_FAILURE() << shown(line) << "\nwritten:\n" << written << "\nby the rules:\n"
                          << expected;
            break;
        }
        ++compared;
    }
    run = ::Run{};
    return compared;
}

// format_int's text without the blank it puts in front of a number that
// is not negative.
std::string plain(std::string_view text)
{
    return std::string(text.starts_with(' ') ? text.substr(1) : text);
}

TEST(ExpandRules, EveryCoordinateOfASegment)
{
    std::string expected;
    for (int n = -32768; n <= 32767; ++n) {
        const Int16 v = static_cast<Int16>(n);
        const Int16 w = static_cast<Int16>(-1 - n);
        run.output_file.buffer.clear();
        write_segment(v, w, w, v);
        const std::string a = plain(format_int(v));
        const std::string b = plain(format_int(w));
        expected = "L,4," + a + "," + b + "," + b + "," + a + ",\r\n";
        if (run.output_file.buffer != expected) {
            ADD_FAILURE() << "written " << std::string_view(run.output_file.buffer)
                          << " for " << n;
            break;
        }
    }
    run = ::Run{};
}

TEST(ExpandRules, EveryRunCoordinateFromHundredOn)
{
    // From each start of 100 to 100 + period - 1 to the top of the range,
    // the segments' ends take every value of their offset from 100 on.
    std::vector<Line> lines;
    const int periods[] = {100, 150, 300};
    for (int dash = 1; dash <= 3; ++dash) {
        for (int start = 100; start < 100 + periods[dash - 1]; ++start) {
            const int axis = start % 4;
            if (axes[axis].y_run)
                lines.push_back({axis, dash, start % 7, 32767, 9000, start});
            else
                lines.push_back({axis, dash, start, -start, 32767, -32768});
        }
    }
    EXPECT_EQ(expect_as_by_rules(lines), static_cast<int>(lines.size()));
}

TEST(ExpandRules, EdgesOfDigitsAndOf16Bits)
{
    const int edges[] = {-32768, -32767, -32669, -32668, -10000, -9999, -1000, -101, -100,
                         -99, -10, -1, 0, 1, 9, 10, 99, 100, 101, 999, 1000, 9999,
                         10000, 32467, 32617, 32667, 32766, 32767};
    std::vector<Line> lines;
    int k = 0;
    for (int a : edges) {
        for (int b : edges) {
            if (b < a || b - a > 3000)
                continue;
            for (int dash = 1; dash <= 3; ++dash, ++k) {
                const int axis = k % 4;
                // Drawn either way, the cross coordinates at the edges too.
                const int c = edges[k % std::size(edges)];
                const int d = edges[(k * 7 + 3) % std::size(edges)];
                if (axes[axis].y_run)
                    lines.push_back(k % 2 == 0 ? Line{axis, dash, c, a, d, b}
                                               : Line{axis, dash, d, b, c, a});
                else
                    lines.push_back(k % 2 == 0 ? Line{axis, dash, a, c, b, d}
                                               : Line{axis, dash, b, d, a, c});
            }
        }
    }
    // Whole lines from one end of the range to the other.
    for (int dash = 1; dash <= 3; ++dash) {
        lines.push_back({0, dash, -5, -32768, 5, 32767});
        lines.push_back({1, dash, 32767, 0, -32768, 0});
    }
    EXPECT_GE(expect_as_by_rules(lines), static_cast<int>(lines.size()) * 9 / 10);
}

TEST(ExpandRules, SeededRandomLines)
{
    std::mt19937 random(25);
    std::uniform_int_distribution<int> coordinate(-32768, 32767);
    std::uniform_int_distribution<int> length(0, 1200);
    std::uniform_int_distribution<int> small(-400, 400);
    std::vector<Line> lines;
    for (int k = 0; k < 3000; ++k) {
        // Around zero or anywhere in the range.
        const int start = k % 3 == 0 ? small(random) : coordinate(random);
        const int run_end = std::min(start + length(random), 32767);
        const int cross1 = k % 5 == 0 ? small(random) : coordinate(random);
        const int cross2 = k % 2 == 0 ? cross1 : coordinate(random);
        const int axis = k % 4;
        const int dash = 1 + k / 4 % 3;
        const bool reversed = k / 12 % 2 == 1;
        const int r1 = reversed ? run_end : start;
        const int r2 = reversed ? start : run_end;
        if (axes[axis].y_run)
            lines.push_back({axis, dash, cross1, r1, cross2, r2});
        else
            lines.push_back({axis, dash, r1, cross1, r2, cross2});
    }
    EXPECT_GE(expect_as_by_rules(lines), 2900);
}

} // namespace
