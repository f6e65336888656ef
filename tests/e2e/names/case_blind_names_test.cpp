// Drawing names matched blind to case, end to end: the spelling on disk is
// kept for the new file and followed by the work file, an exact spelling
// wins, and the second byte of a Shift-JIS character is compared as it is.
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string error_53 = error_text(53);
const std::string error_62 = error_text(62);

using Names = std::vector<std::string>;

// データ: the second byte of "デ" is "f", which must not be upper-cased.
const std::string data_katakana = "\x83" "f\x81[\x83^";
// ソフト: the second byte of "ソ" is a backslash, which must not split the name.
const std::string soft_katakana = "\x83\\\x83t\x83g";

} // namespace

// --- Names matched blind to case -------------------------------------------

struct SpellingCase {
    const char* name;
    std::vector<std::string> args;
    std::string shown;          // the name line, as typed and upper-cased
    std::string on_disk;        // the input, which the output replaces
    std::string work_name;      // the work file, seen after a failure
    std::string subdirectory = "";
};

using test_support::PrintTo;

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

// Typed in capitals, so that the spelling typed is the command tail's
// (a base typed in small letters finds fig1.gra: shared_directory_test.cpp).
TEST(CaseBlindNames, ExactSpellingWinsOverOtherCases)
{
    TempDir dir;
    dir.write("fig1.gra", "a1\r\na2\r\n");
    dir.write("FIG1.GRA", "B1\r\nB2\r\n");
    dir.write("Fig1.gra", "c1\r\nc2\r\n");
    RunResult run = run_striper(dir, {"FIG1"});
    EXPECT_EQ(run.out, console_lines({banner_text, "FIG1.GRA", "B1", "B2"}));
    EXPECT_EQ(dir.entries(), (Names{"FIG1.GRA", "Fig1.gra", "fig1.gra"}));
}

TEST(CaseBlindNames, FirstInByteOrderWithoutExactSpelling)
{
    TempDir dir;
    dir.write("fig1.gra", "a1\r\na2\r\n");
    dir.write("fiG1.GRA", "b1\r\nb2\r\n");
    dir.write("Fig1.gra", "c1\r\nc2\r\n");
    RunResult run = run_striper(dir, {"FIG1"});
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
