// The conversion pass run end to end: the bytes on standard output and the
// files left behind in a scratch directory.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_tool.h"
#include "support/texts.h"

using namespace std::string_literals;

namespace {


const std::string error_53 = error_text(53);
const std::string error_58 = error_text(58);
const std::string error_62 = error_text(62);
const std::string error_64 = error_text(64);
const std::string error_5 = error_text(5);
const std::string error_61 = error_text(61);
const std::string error_67 = error_text(67);
const std::string error_68 = error_text(68);
const std::string error_75 = error_text(75);
const std::string error_76 = error_text(76);

// データ: the second byte of "デ" is "f", which must not be upper-cased.
const std::string data_katakana = "\x83" "f\x81[\x83^";
// ソフト: the second byte of "ソ" is a backslash, which must not split the name.
const std::string soft_katakana = "\x83\\\x83t\x83g";

const std::string name_prompt = "Ngraph GRA File name Key in :";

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

// The run ended with the three-line report of error_text right behind the
// given console lines, and with status 0.
void expect_report_after(const RunResult& run, const std::string& console_before,
                         const std::string& error_text)
{
    std::string head = console_before + report_prefix(error_text);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(run.out.size(), head.size() + std::string("XXXX:XXXX\r\n").size()) << run.out;
    EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
    EXPECT_EQ(run.status, 0);
}

void expect_report(const RunResult& run, const std::vector<std::string>& lines,
                   const std::string& error_text)
{
    expect_report_after(run, console_lines(lines), error_text);
}

// Bad input loses nothing: its bytes are under the input name or in the
// work file.
void expect_input_kept(const TempDir& dir, const std::string& input_name,
                       const std::string& work_name, const std::string& bytes)
{
    bool under_input = dir.exists(input_name) && dir.read(input_name) == bytes;
    bool in_work_file = dir.exists(work_name) && dir.read(work_name) == bytes;
    EXPECT_TRUE(under_input || in_work_file)
        << "input bytes are intact neither under " << input_name << " nor in " << work_name;
}

using Names = std::vector<std::string>;

// Runs the tool with prepare() run in the child first (another user, a
// lower limit). Status 126 when prepare failed.
RunResult run_prepared(const TempDir& dir, const std::vector<std::string>& args,
                       const std::function<bool()>& prepare)
{
    Launch launch;
    launch.argv = striper_argv(args);
    launch.prepare = prepare;
    return run_program(dir, launch);
}

// Permission bits only bind a user other than root; as root the run goes to
// nobody, with a copy of the tool that user can reach. The directory must
// let that user in.
#define SKIP_UNLESS_PERMISSIONS_BIND(dir)                                                    \
    do {                                                                                     \
        if (geteuid() == 0 && chmod((dir).path().c_str(), 0777) != 0)                        \
            GTEST_SKIP() << "cannot open the scratch directory to user nobody";              \
        if (geteuid() == 0 && !reachable_by_everyone((dir).path()))                          \
            GTEST_SKIP() << "user nobody cannot reach the scratch directory "                \
                         << (dir).path() << " (TMPDIR)";                                     \
    } while (false)

RunResult run_unprivileged(const TempDir& dir, const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = geteuid() == 0 ? reachable_striper_argv(args) : striper_argv(args);
    launch.prepare = geteuid() == 0 ? as_nobody() : [] { return true; };
    return run_program(dir, launch);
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

// --- The rename and the names it refuses -----------------------------------

TEST(FileNaming, MissingInputCreatesNothing)
{
    TempDir dir;
    RunResult run = run_striper(dir, {"NONE"});
    expect_report(run, {banner_text, "NONE.GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{});
}

TEST(FileNaming, MissingInputBeforeLeftoverWorkFile)
{
    // The work file of an earlier run, the input not renamed back: the
    // missing input is reported and the work file stays.
    TempDir dir;
    dir.write("T.$$$", "A\r\nB\r\n");
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    EXPECT_EQ(dir.read("T.$$$"), "A\r\nB\r\n");
}

TEST(FileNaming, DirectoryUnderTheInputNameIsNotAnInput)
{
    TempDir dir;
    mkdir(dir.file("T.GRA").c_str(), 0755);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
}

struct LeftoverCase {
    const char* name;
    std::string work_name;
};

class LeftoverWorkFile : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverWorkFile, RenameRefusedWithBothFilesAsTheyWere)
{
    TempDir dir;
    const std::string input = "NEW1\r\nNEW2\r\n", leftover = "OLD1\r\nOLD2\r\n";
    dir.write("T.GRA", input);
    dir.write(GetParam().work_name, leftover);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA"}, error_58);
    Names expected = {GetParam().work_name, "T.GRA"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(dir.read("T.GRA"), input);
    EXPECT_EQ(dir.read(GetParam().work_name), leftover);
    expect_input_kept(dir, "T.GRA", GetParam().work_name, input);
}

INSTANTIATE_TEST_SUITE_P(Spellings, LeftoverWorkFile,
                         testing::Values(LeftoverCase{"SameCase", "T.$$$"},
                                         LeftoverCase{"OtherCase", "t.$$$"}),
                         case_name<LeftoverCase>);

TEST(FileNaming, SecondRunAfterFailureStopsAtTheRename)
{
    TempDir dir;
    dir.write("T.GRA", "ONLY\r\n");
    expect_report(run_striper(dir, {"T"}), {banner_text, "T.GRA", "ONLY"}, error_62);
    // The user puts a good file in place; the leftover work file still blocks.
    dir.write("T.GRA", "A\r\nB\r\n");
    expect_report(run_striper(dir, {"T"}), {banner_text, "T.GRA"}, error_58);
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\n");
    EXPECT_EQ(dir.read("T.$$$"), "ONLY\r\n");
}

struct RefusedName {
    const char* name;
    std::vector<std::string> args;
    std::string shown;                   // the file name line on the console
    std::string on_disk = "";            // a file that must stay untouched
    std::string stdin_text = "";
    std::string prompt_echo = "";        // what the prompt shows, when asked
};

class RefusedNames : public testing::TestWithParam<RefusedName> {};

TEST_P(RefusedNames, Error64TouchesNoFile)
{
    const RefusedName& c = GetParam();
    TempDir dir;
    const std::string bytes = "A\r\nB\r\n";
    if (!c.on_disk.empty())
        dir.write(c.on_disk, bytes);
    RunResult run = run_striper(dir, c.args, c.stdin_text);
    expect_report_after(run, c.prompt_echo + console_lines({banner_text, c.shown}), error_64);
    EXPECT_EQ(dir.entries(), c.on_disk.empty() ? Names{} : Names{c.on_disk});
    if (!c.on_disk.empty()) {
        EXPECT_EQ(dir.read(c.on_disk), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNames,
    testing::Values(
        RefusedName{"EmptyNameAtPrompt", {}, ".GRA", ".GRA", "\n", name_prompt + "\r\n"},
        RefusedName{"BlanksAtPrompt", {}, ".GRA", "", "   \n", name_prompt + "   \r\n"},
        RefusedName{"EndOfInputAtPrompt", {}, ".GRA", "", "", name_prompt + "\r\n"},
        RefusedName{"LowerCaseTypedAtPrompt", {}, "test.gra.GRA", "test.gra.GRA", "test.gra\n",
                    name_prompt + "test.gra\r\n"},
        RefusedName{"DotInBaseName", {"test.bak"}, "TEST.BAK.GRA", "TEST.BAK.GRA"},
        RefusedName{"DotInLastPartOfPath", {"sub/a.b"}, "SUB/A.B.GRA"},
        RefusedName{"EndsWithSlash", {"sub/"}, "SUB/.GRA"},
        RefusedName{"EndsWithBackslash", {"sub\\"}, "SUB\\.GRA"},
        RefusedName{"Star", {"*"}, "*.GRA", "X.GRA"},
        RefusedName{"Question", {"T?"}, "T?.GRA", "TX.GRA"},
        RefusedName{"WildcardInDirectoryPart", {"S*/T"}, "S*/T.GRA"},
        RefusedName{"DoubleQuote", {"\"T\""}, "\"T\".GRA", "\"T\".GRA"},
        RefusedName{"Plus", {"T+"}, "T+.GRA", "T+.GRA"},
        RefusedName{"Comma", {"T,U"}, "T,U.GRA", "T,U.GRA"},
        RefusedName{"ColonNotSecond", {"TT:U"}, "TT:U.GRA", "TT:U.GRA"},
        RefusedName{"ColonBehindDigit", {"1:U"}, "1:U.GRA", "1:U.GRA"},
        RefusedName{"Semicolon", {"T;U"}, "T;U.GRA", "T;U.GRA"},
        RefusedName{"LessThan", {"T<"}, "T<.GRA", "T<.GRA"},
        RefusedName{"Equals", {"T=U"}, "T=U.GRA", "T=U.GRA"},
        RefusedName{"GreaterThan", {"T>"}, "T>.GRA", "T>.GRA"},
        RefusedName{"LeftBracket", {"T[1"}, "T[1.GRA", "T[1.GRA"},
        RefusedName{"RightBracket", {"T]1"}, "T]1.GRA", "T]1.GRA"},
        RefusedName{"Bar", {"T|U"}, "T|U.GRA", "T|U.GRA"},
        RefusedName{"ControlByte", {"T\x01"}, "T\x01.GRA", "T\x01.GRA"},
        RefusedName{"EscapeByte", {"\x1BT"}, "\x1BT.GRA", "\x1BT.GRA"},
        // A tab in the command tail is neither skipped nor trimmed.
        RefusedName{"TabInside", {"T\tU"}, "T\tU.GRA", "T\tU.GRA"},
        RefusedName{"LeadingTab", {"\tT"}, "\tT.GRA", "\tT.GRA"},
        RefusedName{"TrailingTab", {"T\t"}, "T\t.GRA", "T\t.GRA"},
        RefusedName{"LongerThanTheFileSystemTakes", {std::string(300, 'N')},
                    std::string(300, 'N') + ".GRA"}),
    case_name<RefusedName>);

struct PathCase {
    const char* name;
    std::vector<std::string> args;
    std::string shown;
    std::string error_text;
};

class UnreachablePaths : public testing::TestWithParam<PathCase> {};

TEST_P(UnreachablePaths, ReportedWithNoFileTouched)
{
    const PathCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", "A\r\nB\r\n");
    dir.write("FILE", "not a directory");
    RunResult run = run_striper(dir, c.args);
    expect_report(run, {banner_text, c.shown}, c.error_text);
    EXPECT_EQ(dir.entries(), (Names{"FILE", "T.GRA"}));
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    DrivesAndDirectories, UnreachablePaths,
    testing::Values(
        PathCase{"DriveRelative", {"c:t"}, "C:T.GRA", error_68},
        PathCase{"DriveRootSlash", {"c:/t"}, "C:/T.GRA", error_76},
        PathCase{"DriveRootBackslash", {"C:\\T"}, "C:\\T.GRA", error_76},
        PathCase{"DriveWithDirectory", {"Z:SUB\\T"}, "Z:SUB\\T.GRA", error_68},
        PathCase{"MissingDirectory", {"nodir/t"}, "NODIR/T.GRA", error_76},
        PathCase{"MissingDirectoryBackslash", {"NODIR\\T"}, "NODIR\\T.GRA", error_76},
        PathCase{"MissingDirectoryDeeper", {"nodir/sub/t"}, "NODIR/SUB/T.GRA", error_76},
        PathCase{"FileUsedAsDirectory", {"file/t"}, "FILE/T.GRA", error_76},
        PathCase{"MissingFileInDirectory", {"./none"}, "./NONE.GRA", error_53}),
    case_name<PathCase>);

// --- The report's location ------------------------------------------------

// The second number of the location in a report.
std::string failure_point(const RunResult& run)
{
    return run.out.size() < 6 ? "" : run.out.substr(run.out.size() - 6, 4);
}

TEST(ErrorReport, EachStepOfThePassNamesItsOwnPlace)
{
    struct Failure {
        const char* step;
        std::string input;    // empty: no input file at all
    };
    const Failure failures[] = {
        {"rename", ""},
        {"header record", "ONLY\r\n"},
        {"record in the loop", "A\r\nB\r\n" + std::string(40000, 'x') + "\r\n"},
    };
    std::vector<std::string> points;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.step);
        for (int attempt = 0; attempt < 2; ++attempt) {
            TempDir dir;
            if (!f.input.empty())
                dir.write("T.GRA", f.input);
            RunResult run = run_striper(dir, {"T"});
            ASSERT_TRUE(ends_with_report_location(run.out)) << run.out;
            if (attempt == 0)
                points.push_back(failure_point(run));
            else
                EXPECT_EQ(failure_point(run), points.back()) << "the same failure moved";
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NE(points[i], points[j]) << failures[i].step << " and " << failures[j].step;
}

// --- Permissions and limits -------------------------------------------------

TEST(FilePermissions, ReadOnlyDirectoryRefusesTheRename)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    chmod(dir.path().c_str(), 0555);
    RunResult run = run_unprivileged(dir, {"T"});
    chmod(dir.path().c_str(), 0755);
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    // Setting the input aside needs the same write access as creating the
    // new file, and it comes first: a refusal for access there is 58.
    expect_report(run, {banner_text, "T.GRA"}, error_58);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FilePermissions, UnsearchableDirectoryRefusesTheRename)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    mkdir(dir.file("SUB").c_str(), 0777);
    dir.write("SUB/T.GRA", input);
    chmod(dir.file("SUB").c_str(), 0666);
    RunResult run = run_unprivileged(dir, {"sub/t"});
    chmod(dir.file("SUB").c_str(), 0755);
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    expect_report(run, {banner_text, "SUB/T.GRA"}, error_58);
    EXPECT_EQ(dir.read("SUB/T.GRA"), input);
    EXPECT_FALSE(dir.exists("SUB/T.$$$"));
}

TEST(FilePermissions, UnreadableInputIsSetAsideAndReported)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    chmod(dir.file("T.GRA").c_str(), 0200);
    RunResult run = run_unprivileged(dir, {"T"});
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    expect_report(run, {banner_text, "T.GRA"}, error_75);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    chmod(dir.file("T.$$$").c_str(), 0600); // so that this test may read it
    EXPECT_EQ(dir.read("T.$$$"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FileLimits, NoDescriptorLeftForTheNewFile)
{
    // With descriptors 0 to 2 taken and room for one more, the work file
    // opens and the new file cannot be created.
    TempDir dir;
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    RunResult run = run_prepared(dir, {"T"}, [] {
        rlimit lower{4, 4};
        return setrlimit(RLIMIT_NOFILE, &lower) == 0;
    });
    ASSERT_NE(run.status, 126) << "setrlimit failed";
    expect_report(run, {banner_text, "T.GRA"}, error_67);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    EXPECT_EQ(dir.read("T.$$$"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FileLimits, FileThatCannotGrowIsLikeAFullDisk)
{
    // A file-size limit stops the output while the loop writes, or, for a
    // small limit, when the last buffered lines go out at the close.
    struct Limit {
        rlim_t bytes;
        int records;
    };
    for (const Limit& l : {Limit{100000, 20000}, Limit{1000, 200}}) {
        rlim_t limit = l.bytes;
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        TempDir dir;
        std::string input = "H1\r\nH2\r\n";
        for (int i = 0; i < l.records; ++i)
            input += "K,-1,line " + std::to_string(i) + ",\r\n";
        dir.write("T.GRA", input);
        RunResult run = run_prepared(dir, {"T"}, [limit] {
            rlimit lower{limit, limit};
            // Ignored here, ignored in the tool: the write then fails.
            return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lower) == 0;
        });
        ASSERT_NE(run.status, 126) << "setrlimit failed";
        expect_report(run, {banner_text, "T.GRA", "H1", "H2"}, error_61);
        EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
        std::string output = dir.read("T.GRA");
        EXPECT_FALSE(output.empty());
        EXPECT_TRUE(input.compare(0, output.size(), output) == 0) << "output is no prefix";
        EXPECT_TRUE(dir.read("T.$$$") == input) << "work file does not hold the input";
    }
}

class PermissionBits : public testing::TestWithParam<unsigned> {};

TEST_P(PermissionBits, OutputKeepsTheInputsBits)
{
    TempDir dir;
    dir.write("T.GRA", "A\r\nB\r\nC\r\n");
    chmod(dir.file("T.GRA").c_str(), GetParam());
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.out, console_lines({banner_text, "T.GRA", "A", "B"}));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    struct stat info {};
    ASSERT_EQ(stat(dir.file("T.GRA").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam());
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\nC\r\n");
}

// 0666 and 0777 lie outside the usual umask of 022.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionBits, testing::Values(0640u, 0600u, 0666u, 0751u, 0400u));

// --- Names matched blind to case -------------------------------------------

struct SpellingCase {
    const char* name;
    std::vector<std::string> args;
    std::string shown;          // the name line, as typed and upper-cased
    std::string on_disk;        // the input, which the output replaces
    std::string work_name;      // the work file, seen after a failure
    std::string subdirectory = "";
};

class CaseBlindSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(CaseBlindSpelling, OutputKeepsTheSpellingOnDisk)
{
    const SpellingCase& c = GetParam();
    TempDir dir;
    if (!c.subdirectory.empty())
        mkdir(dir.file(c.subdirectory).c_str(), 0755);
    dir.write(c.on_disk, "A\r\nB\r\n%,-1,Obj,\r\n");
    RunResult run = run_striper(dir, c.args);
    EXPECT_EQ(run.out, console_lines({banner_text, c.shown, "A", "B", "Obj"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.exists(c.on_disk));
    EXPECT_FALSE(dir.exists(c.work_name));
    EXPECT_EQ(dir.read(c.on_disk), "A\r\nB\r\n%,-1,Obj,\r\n");
    if (c.subdirectory.empty()) {
        EXPECT_EQ(dir.entries(), Names{c.on_disk});
    }
}

TEST_P(CaseBlindSpelling, WorkFileFollowsTheSpellingOnDisk)
{
    const SpellingCase& c = GetParam();
    TempDir dir;
    if (!c.subdirectory.empty())
        mkdir(dir.file(c.subdirectory).c_str(), 0755);
    dir.write(c.on_disk, "ONLY\r\n");
    RunResult run = run_striper(dir, c.args);
    expect_report(run, {banner_text, c.shown, "ONLY"}, error_62);
    EXPECT_EQ(dir.read(c.on_disk), "ONLY\r\n");
    EXPECT_EQ(dir.read(c.work_name), "ONLY\r\n");
    expect_input_kept(dir, c.on_disk, c.work_name, "ONLY\r\n");
    if (c.subdirectory.empty()) {
        EXPECT_EQ(dir.entries(), (Names{c.work_name, c.on_disk}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, CaseBlindSpelling,
    testing::Values(
        SpellingCase{"LowerCaseGivenUpper", {"FIG1.GRA"}, "FIG1.GRA", "fig1.gra", "fig1.$$$"},
        SpellingCase{"LowerCaseGivenBase", {"fig1"}, "FIG1.GRA", "fig1.gra", "fig1.$$$"},
        SpellingCase{"MixedCase", {"fig1.gra"}, "FIG1.GRA", "Fig1.Gra", "Fig1.$$$"},
        SpellingCase{"ExtensionCut", {"fig1.gra.bak"}, "FIG1.GRA", "fig1.gra", "fig1.$$$"},
        SpellingCase{"ExtensionCutInsideWord", {"fig1.graph"}, "FIG1.GRA", "fig1.gra", "fig1.$$$"},
        SpellingCase{"Directory", {"sub/fig1"}, "SUB/FIG1.GRA", "Sub/fig1.gra", "Sub/fig1.$$$",
                     "Sub"},
        SpellingCase{"DirectoryBackslash", {"SUB\\FIG1"}, "SUB\\FIG1.GRA", "sub/Fig1.gRa",
                     "sub/Fig1.$$$", "sub"},
        SpellingCase{"DotDirectory", {"./sub/../fig1"}, "./SUB/../FIG1.GRA", "fig1.gra",
                     "fig1.$$$", "sub"},
        SpellingCase{"BlankInside", {"my", "fig"}, "MY FIG.GRA", "my fig.gra", "my fig.$$$"},
        SpellingCase{"DotInDirectoryPart", {"sub.d/fig1"}, "SUB.D/FIG1.GRA", "Sub.d/fig1.gra",
                     "Sub.d/fig1.$$$", "Sub.d"},
        // Half-width katakana are single bytes: the letter behind one is
        // upper-cased.
        SpellingCase{"HalfWidthKatakana", {"\xB1" "a"}, "\xB1" "A.GRA", "\xB1" "a.gra",
                     "\xB1" "a.$$$"},
        SpellingCase{"ShiftJisSecondByteLetter", {data_katakana + ".gra"},
                     data_katakana + ".GRA", data_katakana + ".gra", data_katakana + ".$$$"},
        SpellingCase{"ShiftJisSecondByteBackslash", {soft_katakana + "1.gra"},
                     soft_katakana + "1.GRA", soft_katakana + "1.gra",
                     soft_katakana + "1.$$$"}),
    case_name<SpellingCase>);

TEST(CaseBlindNames, AbsolutePathIsUpperCasedAndFoundAgain)
{
    TempDir dir;
    std::string upper;
    for (char c : dir.path())
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (char c : dir.path())
        if (!isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '_')
            GTEST_SKIP() << "scratch directory name holds " << c;
    if (upper.find("/C") != std::string::npos || upper.find(".GRA") != std::string::npos)
        GTEST_SKIP() << "scratch directory name holds the switch or the extension";
    dir.write("fig1.gra", "A\r\nB\r\n");
    for (bool backslashes : {false, true}) {
        std::string given = dir.path() + "/fig1";
        std::string shown = upper + "/FIG1";
        if (backslashes) {
            std::replace(given.begin(), given.end(), '/', '\\');
            std::replace(shown.begin(), shown.end(), '/', '\\');
        }
        SCOPED_TRACE(given);
        RunResult run = run_striper(dir, {given});
        EXPECT_EQ(run.out, console_lines({banner_text, shown + ".GRA", "A", "B"}));
        EXPECT_EQ(dir.entries(), Names{"fig1.gra"});
    }
}

TEST(CaseBlindNames, ExactSpellingWinsOverOtherCases)
{
    TempDir dir;
    dir.write("fig1.gra", "a1\r\na2\r\n");
    dir.write("FIG1.GRA", "B1\r\nB2\r\n");
    dir.write("Fig1.gra", "c1\r\nc2\r\n");
    RunResult run = run_striper(dir, {"fig1"});
    EXPECT_EQ(run.out, console_lines({banner_text, "FIG1.GRA", "B1", "B2"}));
    EXPECT_EQ(dir.entries(), (Names{"FIG1.GRA", "Fig1.gra", "fig1.gra"}));
}

TEST(CaseBlindNames, FirstInByteOrderWithoutExactSpelling)
{
    TempDir dir;
    dir.write("fig1.gra", "a1\r\na2\r\n");
    dir.write("fiG1.GRA", "b1\r\nb2\r\n");
    dir.write("Fig1.gra", "c1\r\nc2\r\n");
    RunResult run = run_striper(dir, {"fig1"});
    EXPECT_EQ(run.out, console_lines({banner_text, "FIG1.GRA", "c1", "c2"}));
    EXPECT_EQ(dir.entries(), (Names{"Fig1.gra", "fiG1.GRA", "fig1.gra"}));
}

TEST(CaseBlindNames, ShiftJisNamesAreComparedExactly)
{
    // "データ" with its second byte upper-cased would be another name; the
    // lower-case spelling in the second byte must be found as it is.
    TempDir dir;
    const std::string other = "\x83" "F\x81[\x83^.GRA"; // the same bytes with "F"
    dir.write(other, "A\r\nB\r\n");
    RunResult run = run_striper(dir, {data_katakana});
    expect_report(run, {banner_text, data_katakana + ".GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{other});
}

// --- The switch in the command tail ------------------------------------------

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    std::string shown;
    bool zeroing;
};

class SwitchInTail : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchInTail, FoundAnywhereInTheTail)
{
    const SwitchCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", "H1\r\nH2\r\nO,1,3,7,\r\n");
    RunResult run = run_striper(dir, c.args);
    EXPECT_EQ(run.out, console_lines({banner_text, c.shown, "H1", "H2"}));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), c.zeroing ? "H1\r\nH2\r\nO,1,0,7,\r\n" : "H1\r\nH2\r\nO,1,3,7,\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tails, SwitchInTail,
    testing::Values(SwitchCase{"None", {"T"}, "T.GRA", false},
                    SwitchCase{"Behind", {"T", "/C"}, "T.GRA", true},
                    SwitchCase{"InFront", {"/C", "T"}, "T.GRA", true},
                    SwitchCase{"LowerCase", {"/c", "t.gra"}, "T.GRA", true},
                    SwitchCase{"Glued", {"t/c"}, "T.GRA", true},
                    SwitchCase{"GluedInFront", {"/Ct"}, "T.GRA", true},
                    SwitchCase{"BlanksAround", {"  t  ", "  /c  "}, "T.GRA", true},
                    SwitchCase{"FullWidthSpacesTrimmed", {"\x81\x40t\x81\x40"}, "T.GRA", false},
                    // The tail ends at a CR, and a switch behind it is gone.
                    SwitchCase{"CutAtCarriageReturn", {"t\r/c"}, "T.GRA", false}),
    case_name<SwitchCase>);

TEST(ZeroingSwitch, SwitchAloneAsksForTheName)
{
    TempDir dir;
    dir.write("T.GRA", "H1\r\nH2\r\nO,1,3,7,\r\n");
    RunResult run = run_striper(dir, {"/c"}, "T\n");
    EXPECT_EQ(run.out, name_prompt + "T\r\n" + console_lines({banner_text, "T.GRA", "H1", "H2"}));
    EXPECT_EQ(dir.read("T.GRA"), "H1\r\nH2\r\nO,1,0,7,\r\n");
}

TEST(ZeroingSwitch, SwitchTypedAtPromptIsPartOfTheName)
{
    TempDir dir;
    dir.write("T.GRA", "H1\r\nH2\r\nO,1,3,7,\r\n");
    RunResult run = run_striper(dir, {}, "T/C\n");
    expect_report_after(run, name_prompt + "T/C\r\n" + console_lines({banner_text, "T/C.GRA"}),
                        error_76);
    EXPECT_EQ(dir.read("T.GRA"), "H1\r\nH2\r\nO,1,3,7,\r\n");
}

TEST(ZeroingSwitch, OnlyTheFirstSwitchIsBlanked)
{
    // "A/CB/C" reads as "A  B/C": the file C.GRA in the directory "A  B".
    TempDir dir;
    mkdir(dir.file("A  B").c_str(), 0755);
    dir.write("A  B/C.GRA", "H1\r\nH2\r\nO,1,3,7,\r\n");
    RunResult run = run_striper(dir, {"a/cb/c"});
    EXPECT_EQ(run.out, console_lines({banner_text, "A  B/C.GRA", "H1", "H2"}));
    EXPECT_EQ(dir.read("A  B/C.GRA"), "H1\r\nH2\r\nO,1,0,7,\r\n");
    EXPECT_FALSE(dir.exists("A  B/C.$$$"));
}

// --- A command tail longer than any text ------------------------------------

TEST(LongCommandTail, OverTheLongestTextIsError5)
{
    struct Case {
        std::size_t bytes;
        std::string error_text;
    } cases[] = {
        {32767, error_64}, // a text still, but no file system takes that name
        {32768, error_5},
        {65536 + 6, error_5}, // positions would wrap round in 16 bits
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("A.GRA", "%H1\r\n%H2\r\n");
        std::string tail = "A" + std::string(c.bytes - 5, 'B') + ".GRA";
        RunResult run = run_striper(dir, {tail});
        EXPECT_NE(run.out.find(report_prefix(c.error_text)), std::string::npos) << c.bytes;
        EXPECT_TRUE(ends_with_report_location(run.out));
        EXPECT_EQ(dir.entries(), Names{"A.GRA"});
        EXPECT_EQ(dir.read("A.GRA"), "%H1\r\n%H2\r\n");
    }
}
