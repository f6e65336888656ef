// The conversion pass reading a drawing end to end: a good file copied and
// shown, records split at every kind of line end, and inputs that end the
// run while they are read.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

using namespace std::string_literals;

namespace {

const std::string error_5 = error_text(5);
const std::string error_62 = error_text(62);

using Names = std::vector<std::string>;

// What the console shows before anything of the file: the banner and the
// input file name.
std::vector<std::string> start_lines(const std::string& shown_name)
{
    return {banner_text, shown_name};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// --- A good file -----------------------------------------------------------

TEST(ConversionPass, TwoRecordFileIsCopiedAndShown)
{
    TempDir dir;
    const std::string input = "H1,NGRAPH\r\nH2,1.0\r\n";
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, {"t"});
    EXPECT_EQ(run.out, console_lines({banner_text, "T.GRA", "H1,NGRAPH", "H2,1.0"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), (Names{"T.GRA"}));
    EXPECT_EQ(dir.read("T.GRA"), input);
}

TEST(ConversionPass, ManyRecordsAreCopiedWithEveryObjectNameShown)
{
    TempDir dir;
    std::string input = "%Ngraph GRAF\r\n%Creator: test\r\n";
    std::vector<std::string> console = {banner_text, "T.GRA", "%Ngraph GRAF", "%Creator: test"};
    // Enough records that the file passes through the buffers several times.
    for (int i = 0; i < 6000; ++i) {
        std::string n = std::to_string(i);
        switch (i % 4) {
        case 0:
            input += "%,-1,Object" + n + ",\r\n";
            console.push_back("Object" + n);
            break;
        case 1:
            input += "A,0,0,1,0,0,255,\r\n";
            break;
        case 2:
            input += "L,4," + n + ",50," + n + ",60,\r\n";
            break;
        default:
            input += "K,-1,label " + n + " \x8A\xBF\x8E\x9A,\r\n"; // 漢字
        }
    }
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, {"T.GRA"});
    EXPECT_TRUE(same_text(run.out, console_lines(console)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), (Names{"T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), input)) << "output differs from the input";
}

// --- How records are read ---------------------------------------------------

struct RecordCase {
    const char* name;
    std::string input;
    std::string output;                 // the output file afterwards
    std::vector<std::string> headers;   // the two header records on the console
};

using test_support::PrintTo;

class RecordReading : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, OutputFileHoldsTheRecords)
{
    const RecordCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", c.input);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.out, console_lines(joined(start_lines("T.GRA"), c.headers)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), (Names{"T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), c.output));
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, RecordReading,
    testing::Values(
        RecordCase{"CrLf", "A\r\nB\r\nC\r\n", "A\r\nB\r\nC\r\n", {"A", "B"}},
        RecordCase{"LoneCr", "A\rB\rC\r", "A\r\nB\r\nC\r\n", {"A", "B"}},
        RecordCase{"LoneLfInsideRecord", "A\nB\r\nC\r\nD\nE\r\n", "A\nB\r\nC\r\nD\nE\r\n",
                   {"A\nB", "C"}},
        RecordCase{"LfCrInsideRecord", "A\n\rB\r\nC\r\nD\n\rE\r\n", "A\n\rB\r\nC\r\nD\n\rE\r\n",
                   {"A\n\rB", "C"}},
        RecordCase{"CrBehindRunOfLf", "A\n\n\rB\r\nC\r\n", "A\n\n\rB\r\nC\r\n",
                   {"A\n\n\rB", "C"}},
        RecordCase{"CrCrLfGivesEmptyRecord", "A\r\r\nB\r\n", "A\r\n\r\nB\r\n", {"A", ""}},
        RecordCase{"CrCrGivesEmptyRecord", "A\r\rB\r", "A\r\n\r\nB\r\n", {"A", ""}},
        RecordCase{"LfBehindCrLfStartsNextRecord", "A\r\n\nB\r\nC\r\n", "A\r\n\nB\r\nC\r\n",
                   {"A", "\nB"}},
        RecordCase{"LastLineWithoutLineEnd", "A\r\nB\r\nC", "A\r\nB\r\nC\r\n", {"A", "B"}},
        RecordCase{"SecondHeaderWithoutLineEnd", "A\r\nB", "A\r\nB\r\n", {"A", "B"}},
        RecordCase{"LastLineEndsWithLf", "A\r\nB\r\nC\n", "A\r\nB\r\nC\n\r\n", {"A", "B"}},
        RecordCase{"EmptyRecordsInTheLoop", "A\r\nB\r\n\r\n\r\nC\r\n", "A\r\nB\r\n\r\n\r\nC\r\n",
                   {"A", "B"}}),
    case_name<RecordCase>);

INSTANTIATE_TEST_SUITE_P(
    EndOfTextAndNul, RecordReading,
    testing::Values(
        RecordCase{"EofMarkAfterLastLine", "A\r\nB\r\nC\r\n\x1A", "A\r\nB\r\nC\r\n", {"A", "B"}},
        RecordCase{"NothingBehindEofMarkIsRead", "A\r\nB\r\n\x1A" "C\r\nD\r\n", "A\r\nB\r\n",
                   {"A", "B"}},
        RecordCase{"EofMarkInsideLine", "A\r\nB\r\nCD\x1A" "EF\r\nG\r\n", "A\r\nB\r\nCD\r\n",
                   {"A", "B"}},
        RecordCase{"EofMarkInsideSecondHeader", "A\r\nB\x1A" "C\r\nD\r\n", "A\r\nB\r\n",
                   {"A", "B"}},
        RecordCase{"EofMarkRightBehindCr", "A\r\nB\r\x1A\n", "A\r\nB\r\n", {"A", "B"}},
        RecordCase{"NulBytesDropped", "A\0\0\r\nB\r\n\0C\0D\0\r\n"s, "A\r\nB\r\nCD\r\n",
                   {"A", "B"}},
        RecordCase{"NulRecordIsEmpty", "A\r\n\0\r\nC\r\n"s, "A\r\n\r\nC\r\n", {"A", ""}},
        // The byte behind a CR begins the next record even when it is dropped.
        RecordCase{"NulBetweenCrAndLf", "A\r\0\nB\r\nC\r\n"s, "A\r\n\nB\r\nC\r\n",
                   {"A", "\nB"}},
        RecordCase{"ShiftJisAndControlBytesUnchanged",
                   "\x83" "f\x81[\x83^\r\n\t\x01\x7F\xFF\r\n\x82\xA0\r\n",
                   "\x83" "f\x81[\x83^\r\n\t\x01\x7F\xFF\r\n\x82\xA0\r\n",
                   {"\x83" "f\x81[\x83^", "\t\x01\x7F\xFF"}}),
    case_name<RecordCase>);

TEST(RecordReadingAcrossBuffers, LineEndsSplitAtCommonBufferSizes)
{
    // A LF CR pair and a CR LF pair straddle each power of two from 512 to
    // 256 KiB, wherever the reader's buffers happen to end.
    TempDir dir;
    std::string input = "H1\r\nH2\r\n";
    std::string expected = input;
    auto add = [&](const std::string& in, const std::string& out) {
        input += in;
        expected += out;
    };
    // Plain records up to the given offset.
    auto fill_to = [&](std::size_t offset) {
        while (offset - input.size() > 3002) {
            std::string record = "K,-1," + std::string(2990, 'f') + "\r\n";
            add(record, record);
        }
        std::string pad = std::string(offset - input.size() - 2, 'p') + "\r\n";
        add(pad, pad);
    };
    for (std::size_t boundary = 512; boundary <= 256 * 1024; boundary *= 2) {
        fill_to(boundary - 2);
        // LF at boundary - 1, CR at boundary: one record "X" LF CR "Y".
        add("X\n\rY\r\n", "X\n\rY\r\n");
        fill_to(boundary * 3 / 2 - 2);
        // CR at 1.5 * boundary - 1, LF behind it; the lone CR then ends an
        // empty record, unless the LF was lost and the CR joined it.
        add("Q\r\n\rZ\r\n", "Q\r\n\r\nZ\r\n");
    }
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.out, console_lines({banner_text, "T.GRA", "H1", "H2"}));
    EXPECT_EQ(dir.entries(), (Names{"T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), expected)) << "output differs";
}

TEST(RecordReadingAcrossBuffers, LongRecordsAreWrittenWholeOnOneLine)
{
    TempDir dir;
    const std::string longest(32766, 'h');
    std::string several_thousand = "K,-1," + std::string(5000, 'x') + ",";
    // NUL bytes are dropped before the limit is counted.
    std::string with_nul;
    for (int i = 0; i < 32766; ++i)
        with_nul += i % 2 ? std::string("n") : std::string("n\0", 2);
    std::string input = longest + "\r\n" + several_thousand + "\r\n" + with_nul + "\r\n" +
                        several_thousand + "\nmore\r\n";
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_TRUE(
        same_text(run.out, console_lines({banner_text, "T.GRA", longest, several_thousand})));
    EXPECT_EQ(dir.entries(), (Names{"T.GRA"}));
    std::string expected = longest + "\r\n" + several_thousand + "\r\n" +
                           std::string(32766, 'n') + "\r\n" + several_thousand + "\nmore\r\n";
    EXPECT_TRUE(same_text(dir.read("T.GRA"), expected)) << "output differs";
}

// --- Inputs that end the run while reading ---------------------------------

struct ShortInputCase {
    const char* name;
    std::string input;
    std::string output;                 // what the output file holds afterwards
    std::vector<std::string> shown;     // console lines after banner and name
    std::string error_text;
};

class InputEndsTheRun : public testing::TestWithParam<ShortInputCase> {};

TEST_P(InputEndsTheRun, ReportsAndKeepsInputInWorkFile)
{
    const ShortInputCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", c.input);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, joined(start_lines("T.GRA"), c.shown), c.error_text);
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), c.output));
    EXPECT_TRUE(same_text(dir.read("T.$$$"), c.input)) << "work file does not hold the input";
    expect_input_kept(dir, "T.GRA", "T.$$$", c.input);
}

INSTANTIATE_TEST_SUITE_P(
    TooFewRecords, InputEndsTheRun,
    testing::Values(
        ShortInputCase{"EmptyFile", "", "", {}, error_62},
        ShortInputCase{"EofMarkFirst", "\x1A" "A\r\nB\r\n", "", {}, error_62},
        ShortInputCase{"OneRecord", "A\r\n", "A\r\n", {"A"}, error_62},
        ShortInputCase{"OneRecordWithoutLineEnd", "A", "A\r\n", {"A"}, error_62},
        ShortInputCase{"OneRecordThenEofMark", "A\r\n\x1A" "B\r\n", "A\r\n", {"A"}, error_62},
        // Lines that end with LF alone make one record of the whole file.
        ShortInputCase{"LineFeedsOnly", "A\nB\nC\n", "A\nB\nC\n\r\n", {"A\nB\nC\n"}, error_62}),
    case_name<ShortInputCase>);

INSTANTIATE_TEST_SUITE_P(
    RecordOverLimit, InputEndsTheRun,
    testing::Values(
        ShortInputCase{"FirstHeader", std::string(32767, 'x') + "\r\nB\r\n", "", {}, error_5},
        ShortInputCase{"InTheLoop",
                       "A\r\nB\r\nC\r\n" + std::string(40000, 'x') + "\r\nD\r\n",
                       "A\r\nB\r\nC\r\n", {"A", "B"}, error_5},
        // 32766 bytes and a LF inside: one byte too many.
        ShortInputCase{"LineFeedCounts", "A\r\nB\r\n" + std::string(32766, 'x') + "\n\r\n",
                       "A\r\nB\r\n", {"A", "B"}, error_5},
        ShortInputCase{"WithoutLineEnd", "A\r\nB\r\n" + std::string(32767, 'x'), "A\r\nB\r\n",
                       {"A", "B"}, error_5}),
    case_name<ShortInputCase>);

TEST(ReadingFailure, OutputKeepsEveryLineWrittenBeforeTheFailure)
{
    // More lines before the failure than any buffer holds.
    TempDir dir;
    std::string good = "H1\r\nH2\r\n";
    for (int i = 0; i < 20000; ++i)
        good += "K,-1,line " + std::to_string(i) + ",\r\n";
    std::string input = good + std::string(33000, 'x') + "\r\nK,-1,after,\r\n";
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA", "H1", "H2"}, error_5);
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(dir.read("T.GRA") == good) << "output lost lines written before the failure";
    EXPECT_TRUE(dir.read("T.$$$") == input) << "work file does not hold the input";
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}
