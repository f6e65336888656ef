// The rename that sets the drawing aside, end to end: a missing input, a
// work file left by an earlier run, the names refused before anything is
// touched and the paths that lead nowhere.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

// The number tells what stops a run in the tests below: 53 no input file under the name, 58 a work
// file already there, 62 a drawing of a single record, 64 a refused name, 68 a drive without a
// slash behind its colon, 76 a directory part that leads nowhere.
const std::string error_53 = error_text(53);
const std::string error_58 = error_text(58);
const std::string error_62 = error_text(62);
const std::string error_64 = error_text(64);
const std::string error_68 = error_text(68);
const std::string error_76 = error_text(76);

using Names = std::vector<std::string>;

} // namespace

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
    // Both conditions hold here, no input and a work name already taken. Error 53 and not 58 shows
    // that the input is looked for first.
    expect_report(run, {banner_text, "T.GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    EXPECT_EQ(dir.read("T.$$$"), "A\r\nB\r\n");
}

TEST(FileNaming, DirectoryUnderTheInputNameIsNotAnInput)
{
    TempDir dir;
    // A failed mkdir would end in error 53 as well, so the entries compared at the end also prove
    // that the directory was there.
    mkdir(dir.file("T.GRA").c_str(), 0755);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA"}, error_53);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
}

struct LeftoverCase {
    const char* name;
    // The leftover's name as it lies on disk; the drawing is T.GRA in either case.
    std::string work_name;
};

using test_support::PrintTo;

class LeftoverWorkFile : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverWorkFile, RenameRefusedWithBothFilesAsTheyWere)
{
    TempDir dir;
    // The two texts differ, so a rename or copy in either direction would show in the reads below.
    const std::string input = "NEW1\r\nNEW2\r\n", leftover = "OLD1\r\nOLD2\r\n";
    dir.write("T.GRA", input);
    dir.write(GetParam().work_name, leftover);
    RunResult run = run_striper(dir, {"T"});
    expect_report(run, {banner_text, "T.GRA"}, error_58);
    Names expected = {GetParam().work_name, "T.GRA"};
    // The lists are compared place by place, and the work name's case moves it: "T.$$$" sorts
    // before "T.GRA" because '$' is below 'G', but "t.$$$" sorts behind it because 't' is above
    // 'T'.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(dir.read("T.GRA"), input);
    EXPECT_EQ(dir.read(GetParam().work_name), leftover);
    expect_input_kept(dir, "T.GRA", GetParam().work_name, input);
}

// "t.$$$" must block the rename too, even where the file system tells it apart from "T.$$$": the
// work name is looked up blind to case.
INSTANTIATE_TEST_SUITE_P(Spellings, LeftoverWorkFile,
                         testing::Values(LeftoverCase{"SameCase", "T.$$$"},
                                         LeftoverCase{"OtherCase", "t.$$$"}),
                         case_name<LeftoverCase>);

TEST(FileNaming, SecondRunAfterFailureStopsAtTheRename)
{
    TempDir dir;
    dir.write("T.GRA", "ONLY\r\n");
    // ONLY on the console shows that this run got past the rename and read a record before it
    // failed. That is why T.$$$ is left behind for the second run to meet.
    expect_report(run_striper(dir, {"T"}), {banner_text, "T.GRA", "ONLY"}, error_62);
    // The user puts a good file in place; the leftover work file still blocks.
    dir.write("T.GRA", "A\r\nB\r\n");
    expect_report(run_striper(dir, {"T"}), {banner_text, "T.GRA"}, error_58);
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\n");
    // T.GRA has been written over by now, so the work file is the one place that still holds the
    // first drawing.
    EXPECT_EQ(dir.read("T.$$$"), "ONLY\r\n");
}

// Rows are filled by position and may stop early, the rest taking the defaults. A row that needs
// stdin_text but no file must still give "" for on_disk.
struct RefusedName {
    const char* name;
    std::vector<std::string> args;
    std::string shown;                   // the file name line on the console
    // Empty means that no file is made and the directory must still be empty after the run.
    std::string on_disk = "";            // a file that must stay untouched
    std::string stdin_text = "";
    // Includes what was typed and the line end: "   \n" gives the prompt, three blanks and CR LF.
    // End of input gives the CR LF as well.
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
    // With no arguments the tool asks for the name and reads it from stdin_text.
    RunResult run = run_striper(dir, c.args, c.stdin_text);
    expect_report_after(run, c.prompt_echo + console_lines({banner_text, c.shown}), error_64);
    EXPECT_EQ(dir.entries(), c.on_disk.empty() ? Names{} : Names{c.on_disk});
    if (!c.on_disk.empty()) {
        EXPECT_EQ(dir.read(c.on_disk), bytes);
    }
}

// Where a file can be made under the shown name, it mostly is, so a plain lookup would succeed and
// error 64 must come from the name itself. For Star and Question the file is one that the pattern
// would match. SUB does not exist, yet "sub/a.b" gives 64 and not 76: the name is judged before
// its directory. Arguments are upper-cased, typed names are not, so "test.gra" typed becomes
// "test.gra.GRA" with a dot in its base name.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNames,
    testing::Values(
        RefusedName{"EmptyNameAtPrompt", {}, ".GRA", ".GRA", "\n", name_prompt_text + "\r\n"},
        RefusedName{"BlanksAtPrompt", {}, ".GRA", "", "   \n", name_prompt_text + "   \r\n"},
        RefusedName{"EndOfInputAtPrompt", {}, ".GRA", "", "", name_prompt_text + "\r\n"},
        RefusedName{"LowerCaseTypedAtPrompt", {}, "test.gra.GRA", "test.gra.GRA", "test.gra\n",
                    name_prompt_text + "test.gra\r\n"},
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
    // The finished text, not the number. Inside this struct the name hides the function
    // error_text.
    std::string error_text;
};

class UnreachablePaths : public testing::TestWithParam<PathCase> {};

TEST_P(UnreachablePaths, ReportedWithNoFileTouched)
{
    const PathCase& c = GetParam();
    TempDir dir;
    // A drawing that must not be picked up: if "c:t" or "nodir/t" lost its front part, the run
    // would find T.GRA and convert it.
    dir.write("T.GRA", "A\r\nB\r\n");
    // Stands in the way for the FileUsedAsDirectory row, whose "file/t" is upper-cased to
    // FILE/T.GRA.
    dir.write("FILE", "not a directory");
    RunResult run = run_striper(dir, c.args);
    expect_report(run, {banner_text, c.shown}, c.error_text);
    // The outer parentheses keep the macro from splitting its arguments at the comma, since braces
    // do not group for the preprocessor.
    EXPECT_EQ(dir.entries(), (Names{"FILE", "T.GRA"}));
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\n");
}

// What follows the colon decides for a drive: "c:t" and "Z:SUB\T" give 68, "c:/t" and "C:\T" give
// 76. In "./none" the directory exists and its dot is accepted, so just the file is missing and
// the error is 53.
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
