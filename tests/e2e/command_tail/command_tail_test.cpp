// The command tail, end to end: the zeroing switch wherever it stands, and
// a tail longer than any text.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string error_5 = error_text(5);
const std::string error_64 = error_text(64);
const std::string error_76 = error_text(76);

using Names = std::vector<std::string>;

} // namespace

// --- The switch in the command tail ------------------------------------------

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    std::string shown;
    bool zeroing;
};

using test_support::PrintTo;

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
    EXPECT_EQ(run.out,
              name_prompt_text + "T\r\n" + console_lines({banner_text, "T.GRA", "H1", "H2"}));
    EXPECT_EQ(dir.read("T.GRA"), "H1\r\nH2\r\nO,1,0,7,\r\n");
}

TEST(ZeroingSwitch, SwitchTypedAtPromptIsPartOfTheName)
{
    TempDir dir;
    dir.write("T.GRA", "H1\r\nH2\r\nO,1,3,7,\r\n");
    RunResult run = run_striper(dir, {}, "T/C\n");
    expect_report_after(run, name_prompt_text + "T/C\r\n" + console_lines({banner_text, "T/C.GRA"}),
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
