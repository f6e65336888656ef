// Runs of lines, end to end. The conversion takes most line records a run
// at a time, with the fastest scan the machine has, and a run must stop
// wherever the steps, record by record, would decide something: at a field
// past 32767 (error 6), at a record of another letter, at a line with fewer
// fields than the one before it, at the end of the bytes read so far, and
// at an interrupt. Each case puts one of them where a run would otherwise
// take it on, and holds the tool to what the steps give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string header = "%Ngraph GRAF\r\n%Creator: runs of lines\r\n";
const std::vector<std::string> header_lines = {banner_text, "T.GRA", "%Ngraph GRAF",
                                               "%Creator: runs of lines"};
// A line the steps take; the lines behind it are the run's.
const std::string first_line = "L,4,0,0,0,0,\r\n";
const std::string plain_line = "L,4,1,2,3,4,\r\n";

std::string repeated(const std::string& text, std::size_t times)
{
    std::string all;
    for (std::size_t k = 0; k < times; ++k)
        all += text;
    return all;
}

// "L,4,1,2,3,4," with field `field` (1 to 5) replaced by `value`.
std::string line_with(int field, const std::string& value)
{
    std::vector<std::string> fields = {"4", "1", "2", "3", "4"};
    fields[static_cast<std::size_t>(field - 1)] = value;
    std::string line = "L";
    for (const std::string& f : fields)
        line += "," + f;
    return line + ",\r\n";
}

// The run ends with error 6, the input in the work file, nothing else left.
void expect_overflow(const TempDir& dir, const RunResult& run, const std::string& input)
{
    expect_report(run, header_lines, error_text(6));
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

struct FieldCase {
    const char* name;
    int field;
};

using test_support::PrintTo;

class FiveDigitsPast32767 : public testing::TestWithParam<FieldCase> {};

// Five digits from 32768 up end the run with error 6 in every field of a
// line, whatever place of the scan's window they lie at: behind none to six
// lines of the run, across the seam of two blocks of 32 bytes and across
// the end of a window of 64. "3" is the first digit of most such fields and
// of many that fit.
TEST_P(FiveDigitsPast32767, EndTheRunWithError6)
{
    const int field = GetParam().field;
    for (const std::string value : {"32768", "32769", "39999", "40000", "65535", "99999"}) {
        for (std::size_t lines_before = 0; lines_before <= 6; ++lines_before) {
            SCOPED_TRACE(value + " behind " + std::to_string(lines_before) + " lines");
            const std::string input = header + first_line + repeated(plain_line, lines_before) +
                                      line_with(field, value) + plain_line;
            TempDir dir;
            dir.write("T.GRA", input);
            expect_overflow(dir, run_striper(dir, {"T"}), input);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RunsOfLines, FiveDigitsPast32767,
                         testing::Values(FieldCase{"Field1", 1}, FieldCase{"Field2", 2},
                                         FieldCase{"Field3", 3}, FieldCase{"Field4", 4},
                                         FieldCase{"Field5", 5}),
                         case_name<FieldCase>);

// The converted drawing of input.
std::string converted(const std::string& input)
{
    TempDir dir;
    dir.write("T.GRA", input);
    const RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"T.GRA"});
    return dir.read("T.GRA");
}

const std::string solid_axis = "%,-1,Scale(X),\r\nA,5,0,30,0,\r\n";
// A line of the X axis under dash type 1, and the dashes it becomes.
const std::string axis_line = "L,4,0,0,0,200,\r\n";
const std::string axis_dashes = "L,4,0,0,0,30,\r\nL,4,0,100,0,130,\r\n";

// An attribute record among lines that may pass unchanged, of as many
// fields as they have, gives the lines behind it its dash type.
TEST(RunsOfLines, StopAtARecordOfAnotherLetter)
{
    const std::string before = header + solid_axis + first_line + plain_line;
    EXPECT_EQ(converted(before + "A,5,1,30,0,0,\r\n" + axis_line),
              before + "A,5,0,30,0,0,\r\n" + axis_dashes);
}

// A line of fewer fields than the one before it leaves that one's last
// entries standing, and a record that reads such an entry reads the longer
// line's: here the dash type, value 2 of "A,5,0", whose third field stands
// behind its last comma and so sets no value.
TEST(RunsOfLines, StopAtALineOfFewerFields)
{
    const std::string input =
        header + solid_axis + first_line + plain_line + "L,9,\r\nA,5,0\r\n" + axis_line;
    EXPECT_EQ(converted(input),
              header + solid_axis + first_line + plain_line + "L,9,\r\nA,5,0\r\n" + axis_dashes);
}

// Lines of more fields than the one before them, and lines of the same
// number, go on as they stand.
TEST(RunsOfLines, TakeLinesOfMoreFields)
{
    const std::string input = header + first_line + "L,4,1,2,3,4,5,6,\r\nL,4,1,2,3,4,5,6,\r\n" +
                              "L,4,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,\r\n" +
                              solid_axis + first_line + plain_line;
    EXPECT_EQ(converted(input), input);
}

// The lines of several blocks of the work file, of many lengths: whatever
// lies across the end of a block is taken by the steps, as it stands.
TEST(RunsOfLines, StopAtTheEndOfTheBytesRead)
{
    std::string input = header + first_line;
    for (int k = 0; input.size() < 300000; ++k)
        input += "L,4," + std::to_string(k % 32768) + "," + std::to_string(k % 97) + "," +
                 std::to_string(k % 10) + "," + std::to_string(k % 1234) + ",\r\n";
    EXPECT_EQ(converted(input), input);
}

// A field past 32767 in a line that lies across the end of the first block
// read, or right before or behind it, ends the run with error 6.
TEST(RunsOfLines, FieldsPast32767AroundTheEndOfABlock)
{
    constexpr std::size_t block = 64 * 1024;
    const std::string bad_line = line_with(3, "32768");
    for (std::size_t start = block - 2 * bad_line.size(); start <= block + bad_line.size();
         ++start) {
        SCOPED_TRACE("a field past 32767 in a line from byte " + std::to_string(start));
        // Lines of 14 and 15 bytes up to start.
        std::string input = header + first_line;
        const std::size_t room = start - input.size();
        const std::size_t longer = room % plain_line.size();
        input += repeated("L,4,10,2,3,4,\r\n", longer);
        input += repeated(plain_line, (room - 15 * longer) / plain_line.size());
        ASSERT_EQ(input.size(), start);
        input += bad_line + repeated(plain_line, 10);
        TempDir dir;
        dir.write("T.GRA", input);
        expect_overflow(dir, run_striper(dir, {"T"}), input);
        if (HasFailure())
            return;
    }
}

// An interrupt that comes while the second block of the drawing is read
// ends the run right behind the line that lies across the two blocks: the
// steps take that line, and a run behind it takes none.
TEST(RunsOfLines, StopAtAnInterrupt)
{
    const std::string input = header + "L,4,10,0,0,0,\r\n" + repeated(plain_line, 20000);
    TempDir dir;
    dir.write("T.GRA", input);
    const RunResult run =
        run_striper(dir, {"T"}, "",
                    {"LD_PRELOAD=" + reachable_copy(READ_SIGNAL_SHIM_LIBRARY), "READ_SIGNAL=2:INT"});
    const std::string note = "signal sent at ";
    const std::size_t at = run.err.find(note);
    ASSERT_NE(at, std::string::npos) << "no signal sent: " << run.err;
    const std::size_t first_block = std::stoul(run.err.substr(at + note.size()));
    ASSERT_GT(first_block, 0u);
    ASSERT_LT(first_block, input.size());
    ASSERT_NE(input[first_block - 1], '\n') << "a line must lie across the end of the block";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_lines(header_lines) + "*Break*");
    EXPECT_EQ(dir.read("T.$$$"), input);
    EXPECT_TRUE(same_text(dir.read("T.GRA"), input.substr(0, input.find('\n', first_block) + 1)));
}

} // namespace
