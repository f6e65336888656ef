// Line records taken a run at a time (copy_unchanged_lines, each of its ways
// this machine can take) against the same
// drawing taken record by record: read_record, split_record and
// dispatch_record alone, the steps the runs stand in for. Both ways write the
// same output, byte for byte, and whenever the runs' way has taken as much of
// the input as the steps' way had after some record, the tables, the object
// name, the dash type and the current record are those the steps left there.
// The drawings are mostly line records that a run may take, among records
// that end a run: other letters, lines of other forms, lines of fewer
// fields, NUL bytes, lone CRs, axis objects with dash patterns, and the ends
// of the read buffer and of the output's first blocks.
#include "records/unchanged_lines.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "platform/keyboard.h"
#include "records/dispatch.h"
#include "records/split.h"
#include "records/split_rules.h"
#include "support/shown.h"
#include "text/line_rules.h"

namespace {

using Random = std::mt19937;

std::size_t below(Random& random, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// A number of one to five digits, the edges of 16 bits and leading zeros
// among them.
std::string number(Random& random)
{
    static const char* const edges[] = {"32767", "32766", "30000", "29999", "09999",
                                        "00000", "0",     "10000", "31999", "32760"};
    if (below(random, 8) == 0)
        return edges[below(random, std::size(edges))];
    std::string digits = std::to_string(below(random, 32768));
    return digits.substr(0, 1 + below(random, digits.size()));
}

// A line record a run may take: "L," and digit fields, the last one behind
// its comma or not there.
std::string plain_line(Random& random, std::size_t fields)
{
    std::string record = "L";
    for (std::size_t k = 0; k < fields; ++k)
        record += "," + number(random);
    return record + (below(random, 4) == 0 ? "" : ",");
}

// A record that ends a run, or one the steps take in another way.
std::string other_record(Random& random)
{
    static const char* const others[] = {
        "A,5,0,1,0,",         "A,5,1,30,0,",      "A,5,3,30,0,",        "A,5,2,30,0,",
        "A,5,7,30,0,",        "M,2,100,200,",     "K,-1,some text,",    "S,-1,more text,",
        "%,-1,Scale(X),",     "%,-1,Scale(Y),",   "%,-1,Scale(U),",     "%,-1,Frame,",
        "L",                  "L,",               "L,1.5,2,",           "L, 12,3,",
        "L,4,1,2,w",          "L,4,1,2,\x81\x40", "L,4,1,2,\x81",       "L,4,1,\x8a\xbf,",
        "L,4,1\x00" "2,3,",   "L,4,000001,2,",    "L,4,1,2,3,4\r",      "L,4,1\n2,3,",
        "F,6,3,0,18,0,0,0,",  "O,1,2,3,",         "L,-5,2,3,4,5,",      "L,4,1,2,3,4,5,6,7,8,9,",
        "L,4,100,200,300,400,500,600,700,800,",
    };
    const char* chosen = others[below(random, std::size(others))];
    // The NUL inside one of them.
    return std::string(chosen, chosen == others[20] ? 10 : std::char_traits<char>::length(chosen));
}

// Records of a drawing, each with its line end, none of which fails.
std::string drawing(Random& random, std::size_t bytes)
{
    std::string stream;
    TablesByRules probe;
    std::size_t fields = 5;
    while (stream.size() < bytes) {
        std::string record;
        switch (below(random, 40)) {
        case 0: case 1: case 2:
            record = other_record(random);
            break;
        case 3:
            // Fewer or more fields from here on.
            fields = 1 + below(random, 8);
            record = plain_line(random, fields);
            break;
        default:
            record = plain_line(random, fields);
            break;
        }
        record += below(random, 200) == 0 ? "\r" : "\r\n";
        // Every record the reader makes of it must split.
        bool splits = true;
        for (const std::string& made : records_by_rules(record))
            splits = splits && !split_by_rules(made, probe);
        if (splits)
            stream += record;
    }
    if (below(random, 2) == 0)
        stream += "\x1A" "L,1,2,\r\n";
    return stream;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& name)
        : path(::testing::TempDir() + "unchanged_lines_test_" + std::to_string(getpid()) + "_" +
               name)
    {
        std::remove(path.c_str());
    }
    ~TempFile() { std::remove(path.c_str()); }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run looks like between two records; entries past the ones the
// drawings set are compared only at the end.
struct State {
    std::vector<std::string> fields;
    std::vector<Int16> values;
    std::string object_name;
    Int16 dash_type = 0;
    std::string record;

    friend bool operator==(const State&, const State&) = default;
};

State state_now(std::size_t entries)
{
    State state;
    for (std::size_t e = 0; e < entries; ++e) {
        state.fields.emplace_back(run.field_table[e]);
        state.values.push_back(run.value_table[e]);
    }
    state.object_name = run.object_name;
    state.dash_type = run.dash_type;
    state.record = run.current_record.bytes();
    return state;
}

std::string shown_state(const State& state)
{
    std::string out = "record \"" + shown(state.record) + "\", object \"" +
                      shown(state.object_name) + "\", dash type " +
                      std::to_string(state.dash_type) + ", entries";
    for (std::size_t e = 0; e < state.fields.size(); ++e)
        out += " " + shown(state.fields[e]) + "=" + std::to_string(state.values[e]);
    return out;
}

constexpr std::size_t entries_looked_at = 16;

// The bytes of the work file taken so far.
std::size_t input_taken()
{
    const off_t read_so_far = lseek(run.work_file.fd, 0, SEEK_CUR);
    return static_cast<std::size_t>(read_so_far) - (run.work_file.end - run.work_file.pos);
}

struct Converted {
    std::string output;
    State last;
};

void open_files(const std::string& input, const TempFile& work, const TempFile& output)
{
    {
        std::ofstream file(work.path, std::ios::binary);
        file << input;
    }
    run = ::Run{};
    ASSERT_FALSE(platform::open_input(run.work_file, work.path));
    ASSERT_FALSE(platform::create_output(run.output_file, output.path, 0600));
}

Converted finish(const TempFile& output)
{
    Converted converted;
    converted.last = state_now(table_entries);
    EXPECT_FALSE(platform::close_output(run.output_file));
    platform::close_input(run.work_file);
    converted.output = read_file(output.path);
    return converted;
}

// Record by record, noting the state behind every record by the input
// taken up to it.
Converted by_steps(const std::string& input, std::map<std::size_t, State>& after)
{
    const TempFile work("steps.$$$"), output("steps.GRA");
    open_files(input, work, output);
    while (!at_end_of_input()) {
        read_record();
        split_record();
        dispatch_record();
        after[input_taken()] = state_now(entries_looked_at);
    }
    return finish(output);
}

// As the conversion pass takes them: behind every record the steps take, a
// run of the lines behind it. The state is looked at now and then only, so
// that the record a run leaves pending is dropped, cut or looked at as it
// comes.
using Way = void (*)();

// Each way of finding the lines, where a run may begin.
void copy_lines_plainly()
{
    if (unchanged_lines_detail::run_may_begin())
        unchanged_lines_detail::copy_lines_with(byte_scan::built_form);
}

void copy_lines_with_avx2()
{
    if (unchanged_lines_detail::run_may_begin())
        unchanged_lines_detail::copy_lines_with(byte_scan::Form::avx2);
}

// The ways of finding the lines this machine can take.
std::vector<std::pair<const char*, Way>> ways()
{
    std::vector<std::pair<const char*, Way>> found{{"plainly", copy_lines_plainly}};
    if (byte_scan::line_scan_form() == byte_scan::Form::avx2)
        found.emplace_back("with AVX2", copy_lines_with_avx2);
    return found;
}

Converted by_runs(const std::string& input, const std::map<std::size_t, State>& after,
                  Way copy_lines, Random& random, int& looks, std::size_t& taken_by_runs)
{
    const TempFile work("runs.$$$"), output("runs.GRA");
    open_files(input, work, output);
    auto look = [&] {
        if (below(random, 4) != 0)
            return;
        const auto expected = after.find(input_taken());
        ASSERT_NE(expected, after.end()) << "a run stopped inside a record, at "
                                         << input_taken();
        const State now = state_now(entries_looked_at);
        ASSERT_TRUE(now == expected->second)
            << "at " << input_taken() << "\n  got  " << shown_state(now) << "\n  want "
            << shown_state(expected->second);
        ++looks;
    };
    while (!at_end_of_input()) {
        read_record();
        split_record();
        dispatch_record();
        look();
        const std::size_t before = input_taken();
        copy_lines();
        taken_by_runs += input_taken() - before;
        look();
    }
    return finish(output);
}

TEST(UnchangedLines, RunsOfLinesGiveWhatTheStepsGive)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        const std::string input = drawing(random, 3 * platform::input_buffer_bytes + 5000);
        std::map<std::size_t, State> after;
        const Converted steps = by_steps(input, after);
        for (const auto& [way, copy_lines] : ways()) {
            SCOPED_TRACE(way);
            int looks = 0;
            std::size_t taken_by_runs = 0;
            const Converted runs = by_runs(input, after, copy_lines, random, looks, taken_by_runs);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(runs.output == steps.output) << "the outputs differ";
            EXPECT_TRUE(runs.last == steps.last) << "\n  got  " << shown_state(runs.last)
                                                 << "\n  want " << shown_state(steps.last);
            EXPECT_GT(looks, 100);
            // Lines of dashed axes are not taken: a quarter of the drawing at
            // least is.
            EXPECT_GT(taken_by_runs, input.size() / 4) << "lines are taken by runs";
        }
    }
}

// A run takes the lines behind a record, and stops at what it may not take.
TEST(UnchangedLines, TakesTheLinesItMayAndStopsAtTheRest)
{
    struct Case {
        const char* name;
        std::string before; // the object and dash type, then the record taken by the steps
        std::string lines;  // what follows
        std::size_t taken;  // records of `lines` a run takes
    };
    std::vector<Case> cases = {
        {"PlainLines", "M,1,1,\r\n", "L,4,1,2,3,4,\r\nL,4,5,6,7,8,\r\n", 2},
        {"UpTo32767", "M,1,1,\r\n", "L,4,32767,29999,09999,00000,\r\nL,4,32768,0,\r\n", 1},
        {"SixDigits", "M,1,1,\r\n", "L,4,1,\r\nL,4,000001,\r\n", 1},
        {"EmptyField", "M,1,1,\r\n", "L,4,1,\r\nL,4,,1,\r\n", 1},
        {"FewerFields", "M,1,1,\r\n", "L,4,1,2,3,\r\nL,4,1,\r\nL,4,1,2,3,\r\n", 1},
        {"MoreFields", "M,1,1,\r\n", "L,4,1,\r\nL,4,1,2,3,\r\nL,4,1,2,3,4,5,\r\n", 3},
        {"TextBehindTheLastComma", "M,1,1,\r\n", "L,4,1,\r\nL,4,1,w\r\n", 1},
        {"LeadByte", "M,1,1,\r\n", "L,4,1,\r\nL,4,1,\x81\r\n", 1},
        {"LoneCr", "M,1,1,\r\n", "L,4,1,\rL,4,1,\r\n", 0},
        {"LfInside", "M,1,1,\r\n", "L,4,1,\r\nL,4\n,1,\r\n", 1},
        {"OtherLetter", "M,1,1,\r\n", "L,4,1,\r\nM,4,1,\r\nL,4,1,\r\n", 1},
        {"LongerThanABlock", "M,1,1,\r\n", "L,4,1,\r\nL,4,1000,2000,3000,4000,5000,6000,7\r\n", 2},
        {"LongerThanAWindow", "M,1,1,\r\n",
         "L,4,1,\r\nL,4,1000,2000,3000,4000,5000,6000,7000,8000,9000,1000,2000,3000,\r\n", 1},
        {"LongestInAWindow", "M,1,1,\r\n",
         "L,4,1000,2000,3000,4000,5000,6000,7000,8000,9000,1000,2000,3\r\n", 1},
        {"DashedAxis", "%,-1,Scale(X),\r\nA,5,1,30,0,\r\nM,1,1,\r\n", "L,4,1,2,3,4,\r\n", 0},
        {"SolidAxis", "%,-1,Scale(X),\r\nA,5,0,30,0,\r\nM,1,1,\r\n", "L,4,1,2,3,4,\r\n", 1},
        {"DashedOtherObject", "%,-1,Frame,\r\nA,5,1,30,0,\r\nM,1,1,\r\n", "L,4,1,2,3,4,\r\n", 1},
        {"LastLineWithoutItsLf", "M,1,1,\r\n", "L,4,1,\r\nL,4,1,\r", 1},
        {"EndOfText", "M,1,1,\r\n", "L,4,1,\r\n\x1A" "L,4,1,\r\n", 1},
    };
    // Five digits past 32767 in each field of a line of as many fields as
    // the one before it: nothing else stops the run there.
    for (const char* value : {"32768", "39999", "40000", "99999"}) {
        for (int field = 1; field <= 5; ++field) {
            std::string line = "L";
            for (int k = 1; k <= 5; ++k)
                line += "," + std::string(k == field ? value : "1");
            cases.push_back({"FiveDigitsPast32767", "M,1,1,\r\n",
                             "L,4,1,2,3,4,\r\n" + line + ",\r\nL,4,1,2,3,4,\r\n", 1});
        }
    }
    for (const auto& [way, copy_lines] : ways())
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + way + ": " + shown(c.lines));
        const TempFile work("case.$$$"), output("case.GRA");
        open_files(c.before + c.lines, work, output);
        const std::size_t records_before = records_by_rules(c.before).size();
        for (std::size_t k = 0; k < records_before; ++k) {
            read_record();
            split_record();
            dispatch_record();
        }
        copy_lines();
        const std::vector<std::string> lines = records_by_rules(c.lines);
        std::size_t taken_bytes = 0;
        for (std::size_t k = 0; k < c.taken; ++k)
            taken_bytes += lines[k].size() + 2;
        EXPECT_EQ(input_taken(), c.before.size() + taken_bytes);
        if (c.taken > 0) {
            EXPECT_EQ(std::string(run.current_record.bytes()), lines[c.taken - 1]);
        }
        finish(output);
    }
}

// A keyboard or signal request stops a run before its next record, so that
// the check between two steps takes it up there.
TEST(UnchangedLines, ARequestStopsTheRun)
{
    // Each way of finding the lines, and the way the machine takes.
    std::vector<std::pair<const char*, Way>> tried = ways();
    tried.emplace_back("as the machine takes it", copy_unchanged_lines);
    for (const auto& [way, copy_lines] : tried) {
        SCOPED_TRACE(way);
        const TempFile work("request.$$$"), output("request.GRA");
        open_files("M,1,1,\r\nL,4,1,2,3,4,\r\nL,4,5,6,7,8,\r\n", work, output);
        read_record();
        split_record();
        dispatch_record();
        platform::keyboard_flags.any = 1;
        copy_lines();
        platform::keyboard_flags.any = 0;
        EXPECT_EQ(input_taken(), 8u);
        copy_lines();
        EXPECT_EQ(input_taken(), 36u);
        finish(output);
    }
}

} // namespace
