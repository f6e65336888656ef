// The file name in the follow-up command, written for the place where the
// template's "*.GRA" stands: outside quotes, inside single or double quotes,
// behind a backslash, inside $(...). Each template is a command that writes
// the words it received into a file; with every hostile name it must write
// the name, whole, and run nothing that the name holds, or, where the name
// cannot be written safely, run nothing at all and end with error 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string drawing = "%Ngraph GRAF\r\n%Creator: test\r\nE\r\n";

// A drawing's name on disk, and how the command line gives it.
struct HostileName {
    std::string file;
    std::string given;
};

// Each would make the directory PWNED if the shell acted on it, or split it
// into several words.
const std::vector<HostileName> hostile_names = {
    {"a b$(mkdir PWNED).gra", "a b$(mkdir PWNED)"},
    {"c$(mkdir PWNED).gra", "c$(mkdir PWNED)"},
    {"it's.gra", "it's"},
    {"'$(mkdir PWNED)'.gra", "'$(mkdir PWNED)'"},
    {"x`mkdir PWNED`.gra", "x`mkdir PWNED`"},
    {"y' & mkdir PWNED & '.gra", "y' & mkdir PWNED & '"},
    {"$HOME #x.gra", "$HOME #x"},
    {"x{a}~!%^.gra", "x{a}~!%^"},
    // ソ ends in 0x5C, a backslash to a shell that reads bytes.
    {"\x83\x5C$(mkdir PWNED).gra", "\x83\x5C$(mkdir PWNED)"},
    // Behind "./", which names the same file and is no option.
    {"-rf $(mkdir PWNED).gra", "-rf $(mkdir PWNED)"},
    {"Plain_1-2.gra", "plain_1-2"},
};

struct TemplateCase {
    const char* name;
    std::string command_template;
    // What the command writes into "got", NAME standing for the name as the
    // command line gives it.
    std::string written;
    // Where a name that needs quotes cannot stand safely: error 5 for it.
    bool refuses_quoted_names = false;
};

using test_support::PrintTo;

std::string replaced(std::string text, const std::string& name)
{
    for (std::size_t at = text.find("NAME"); at != std::string::npos;
         at = text.find("NAME", at + name.size()))
        text.replace(at, 4, name);
    return text;
}

bool plain(const std::string& name)
{
    return name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789_./:-") == std::string::npos;
}

class FollowUpQuoting : public testing::TestWithParam<TemplateCase> {};

TEST_P(FollowUpQuoting, TheCommandGetsTheNameWholeAndRunsNothingElse)
{
    const TemplateCase& c = GetParam();
    for (const HostileName& name : hostile_names) {
        SCOPED_TRACE(name.file);
        TempDir dir;
        dir.write(name.file, drawing);
        RunResult run = run_striper(dir, {name.given}, "",
                                    {"STRIPER=" + c.command_template, "WHERE=in"});
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(dir.exists("PWNED")) << run.out;
        const std::string in_command = (name.file[0] == '-' ? "./" : "") + name.file;
        if (c.refuses_quoted_names && !plain(in_command)) {
            // Nothing ran, nothing of the command line was shown: the
            // conversion's lines and the report follow each other.
            EXPECT_FALSE(dir.exists("got"));
            const std::string report = report_prefix(error_text(5));
            EXPECT_NE(run.out.find("%Creator: test\r\n" + report), std::string::npos) << run.out;
            EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
        } else {
            EXPECT_EQ(dir.read("got"), replaced(c.written, in_command)) << run.out;
            EXPECT_EQ(run.out.find(error_text(5)), std::string::npos) << run.out;
        }
        // The conversion was complete before the command was looked at.
        EXPECT_EQ(dir.read(name.file), drawing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, FollowUpQuoting,
    testing::Values(
        TemplateCase{"OutsideQuotes", "printf '[%s]\\n' *.GRA >got", "[NAME]\n"},
        TemplateCase{"InsideAWord", "printf '[%s]\\n' x*.GRA.y >got", "[xNAME.y]\n"},
        TemplateCase{"InSingleQuotes", "printf '[%s]\\n' '*.GRA' >got", "[NAME]\n"},
        TemplateCase{"InSingleQuotesWithText", "printf '[%s]\\n' 'a \"*.GRA\" b' >got",
                     "[a \"NAME\" b]\n"},
        TemplateCase{"InDoubleQuotes", "printf '[%s]\\n' \"*.GRA\" >got", "[NAME]\n"},
        TemplateCase{"InDoubleQuotesWithAVariable", "printf '[%s]\\n' \"$WHERE/*.GRA\" >got",
                     "[in/NAME]\n"},
        TemplateCase{"InDoubleQuotesBehindBraces", "printf '[%s]\\n' \"${WHERE}'*.GRA'\" >got",
                     "[in'NAME']\n"},
        TemplateCase{"InDoubleQuotesBehindAClosedSubstitution",
                     "printf '[%s]\\n' \"$(echo 'it''s') *.GRA\" >got", "[its NAME]\n"},
        TemplateCase{"BehindABackslash", "printf '[%s]\\n' \\*.GRA >got", "[NAME]\n"},
        TemplateCase{"BehindABackslashInDoubleQuotes", "printf '[%s]\\n' \"\\*.GRA\" >got",
                     "[\\NAME]\n"},
        TemplateCase{"InASubstitutionInDoubleQuotes",
                     "printf '[%s]\\n' \"$(printf '<%s>' \"*.GRA\")\" >got", "[<NAME>]\n"},
        TemplateCase{"InSingleQuotesInASubstitution",
                     "printf '[%s]\\n' \"$(printf '<%s>' '*.GRA')\" >got", "[<NAME>]\n"},
        TemplateCase{"BehindACommentWithAQuote", "# it's a comment\nprintf '[%s]\\n' *.GRA >got",
                     "[NAME]\n"},
        TemplateCase{"TwoCommands", "printf '[%s]\\n' \"*.GRA\" >got; printf done >>got",
                     "[NAME]\ndone"},
        // Places whose quoting the shells do not share.
        TemplateCase{"InBackquotes", "printf '[%s]\\n' \"`echo *.GRA`\" >got", "[NAME]\n", true},
        TemplateCase{"InBraces", "printf '[%s]\\n' \"${UNSET:-*.GRA}\" >got", "[NAME]\n", true},
        TemplateCase{"InAHereDocument", "cat <<E >got\n*.GRA\nE", "NAME\n", true}),
    case_name<TemplateCase>);

// The issue's own cases, with the line the console shows.
TEST(FollowUpQuoting, ShowsTheNameWrittenForItsPlace)
{
    struct Case {
        std::string file, given, command_template, shown;
    } cases[] = {
        {"a b$(mkdir X).gra", "a b$(mkdir X)", "echo '*.GRA' >got",
         "echo 'a b$(mkdir X).gra' >got"},
        {"c$(mkdir X).gra", "c$(mkdir X)", "echo \"*.GRA\" >got",
         "echo \"\"'c$(mkdir X).gra'\"\" >got"},
        {"it's.gra", "it's", "echo '*.GRA' >got", "echo 'it'\\''s.gra' >got"},
        {"c$(mkdir X).gra", "c$(mkdir X)", "echo \\*.GRA >got", "echo \\c'$(mkdir X).gra' >got"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_template);
        TempDir dir;
        dir.write(c.file, drawing);
        RunResult run = run_striper(dir, {c.given}, "", {"STRIPER=" + c.command_template});
        EXPECT_EQ(run.out.substr(run.out.rfind("\r\n", run.out.size() - 3) + 2),
                  c.shown + "\r\n");
        EXPECT_EQ(dir.read("got"), c.file + "\n");
        EXPECT_FALSE(dir.exists("X"));
    }
}

} // namespace
