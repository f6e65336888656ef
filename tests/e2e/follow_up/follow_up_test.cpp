// The follow-up command: the template from STRIPER completed, shown, run
// through the interpreter after a complete conversion.
#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

// Holds no dashed line, so a complete conversion gives back the same bytes. Tests that look only
// at the command can compare the file with this text, and the console shows the two header records
// and no object name.
const std::string drawing = "%Ngraph GRAF\r\n%Creator: test\r\nE\r\n";
const std::string error_5 = error_text(5);

// Everything the console shows up to the end of the conversion. The callers append the completed
// command or the start of a report, which also pins down the order of the two.
std::string console_before_command(const std::string& shown_name)
{
    return console_lines({banner_text, shown_name,
                          "%Ngraph GRAF", "%Creator: test"});
}

TEST(FollowUpCommand, CompletesTheTemplate)
{
    // Only the first "*.GRA" becomes the file name, and only the first "&" behind it becomes "%".
    // In "&*.GRA&" the leading "&" stays and the trailing one changes; in "X *.GRA & &" the second
    // "&" is left alone.
    struct Case {
        std::string command_template;
        std::string shown;
    } cases[] = {
        {"XYZ *.GRA &1", "XYZ TEST.GRA %1"},
        {"*.GRA", "TEST.GRA"},
        {"A&B *.GRA", "A&B TEST.GRA"},
        {"X *.GRA & &", "X TEST.GRA % &"},
        {"*.GRA *.GRA", "TEST.GRA *.GRA"},
        {"&*.GRA&", "&TEST.GRA%"},
        {"cat *.GRA", "cat TEST.GRA"},
        {"*.GRA >x", "TEST.GRA >x"},
        // 漢字 in front of the pattern counts as two positions, not four.
        {"\x8A\xBF\x8E\x9A *.GRA &", "\x8A\xBF\x8E\x9A TEST.GRA %"},
        {" *.GRA ", " TEST.GRA "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("TEST.GRA", drawing);
        // With /bin/true as the interpreter the command is shown but has no effect, so ">x" in a
        // template leaves no file x for the directory check below to trip over.
        RunResult run = run_striper(dir, {"TEST"}, "",
                                    {"STRIPER=" + c.command_template, "COMSPEC=/bin/true"});
        EXPECT_EQ(run.out, console_before_command("TEST.GRA") + c.shown + "\r\n")
            << c.command_template;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.GRA"});
    }
}

// A template in UTF-8 goes by its UTF-8 characters: the last byte of あ
// (E3 81 82) and of テ (E3 83 86) is no lead byte that would swallow the
// "*" or the "&" behind it. Without a locale the same holds for bytes that
// are valid UTF-8; a Shift-JIS template stays Shift-JIS (the table above).
TEST(FollowUpCommand, CompletesATemplateInTheUsersCharacterSet)
{
    // The patterns here touch the characters beside them without a blank, so a character boundary
    // taken one byte off would hide the "*" or the "&".
    struct Case {
        std::string command_template;
        std::string shown;
    } cases[] = {
        {"echo \xE3\x81\x82*.GRA", "echo \xE3\x81\x82TEST.GRA"},
        {"*.GRA \xE3\x83\x86&1", "TEST.GRA \xE3\x83\x86%1"},
        {"\xE5\x9B\xB3*.GRA\xE9\x9D\xA2&", "\xE5\x9B\xB3TEST.GRA\xE9\x9D\xA2%"},
    };
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        for (const Case& c : cases) {
            TempDir dir;
            dir.write("TEST.GRA", drawing);
            RunResult run = run_striper(
                dir, {"TEST"}, "",
                {locale, "STRIPER=" + c.command_template, "COMSPEC=/bin/true"});
            EXPECT_EQ(run.out, console_before_command("TEST.GRA") + c.shown + "\r\n")
                << locale << " " << c.command_template;
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.GRA"});
        }
    }
}

TEST(FollowUpCommand, TemplateWithoutPatternFailsBeforeShowingAnything)
{
    // The pattern is matched exactly: lower case does not count, nor does a blank inside it.
    for (std::string command_template : {"cat FILE", "cat *.gra", "*.GR A"}) {
        TempDir dir;
        dir.write("TEST.GRA", drawing);
        RunResult run = run_striper(dir, {"TEST"}, "",
                                    {"STRIPER=" + command_template, "COMSPEC=/bin/true"});
        // The report prefix follows the header lines directly, with no command line between them.
        // Only this much is compared as text; the location that ends the report is checked by its
        // form.
        std::string expected = console_before_command("TEST.GRA") + report_prefix(error_5);
        EXPECT_EQ(run.out.substr(0, expected.size()), expected) << command_template;
        EXPECT_TRUE(ends_with_report_location(run.out));
        EXPECT_EQ(run.status, 0);
        // The conversion was complete before the command was looked at.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.GRA"});
        EXPECT_EQ(dir.read("TEST.GRA"), drawing);
    }
}

TEST(FollowUpCommand, NothingRunsWithoutATemplate)
{
    // Only an entry named exactly STRIPER with a value that is not empty counts. The near misses
    // would each create the file "ran" if they were taken, and the directory listing would show
    // it.
    for (std::vector<std::string> env : std::vector<std::vector<std::string>>{
             {},
             {"STRIPER="},
             {"striper=touch ran *.GRA"},
             {"STRIPER =touch ran *.GRA"},
             {"STRIPERX=touch ran *.GRA"},
         }) {
        TempDir dir;
        dir.write("TEST.GRA", drawing);
        RunResult run = run_striper(dir, {"TEST"}, "", env);
        EXPECT_EQ(run.out, console_before_command("TEST.GRA"));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.GRA"});
    }
}

TEST(FollowUpCommand, RunsAfterTheConversionIsComplete)
{
    TempDir dir;
    // The dash type 1 becomes 0, and the line from 0 to 100 is cut to its one dash from 0 to 30,
    // so the copy shows whether the command saw the converted file.
    dir.write("TEST.GRA", "%H1\r\n%H2\r\n%,-1,Scale(Y),\r\nA,3,1,5,1,\r\nL,4,0,0,100,0,\r\n");
    RunResult run = run_striper(
        dir, {"TEST"}, "", {"STRIPER=cp *.GRA copy.txt; ls > listing.txt; exit 3"});
    // The command's own exit status, 3 here, is not passed on.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("copy.txt"), "%H1\r\n%H2\r\n%,-1,Scale(Y),\r\nA,3,0,5,1,\r\nL,4,0,0,30,0,\r\n");
    // No work file is listed, so it was deleted before the command started. The listing names
    // itself because the shell creates listing.txt before it starts ls.
    EXPECT_EQ(dir.read("listing.txt"), "TEST.GRA\ncopy.txt\nlisting.txt\n");
}

TEST(FollowUpCommand, FirstMatchingEntryWins)
{
    TempDir dir;
    dir.write("TEST.GRA", drawing);
    RunResult run = run_striper(dir, {"TEST"}, "",
                                {"STRIPER=touch first *.GRA", "STRIPER=touch second *.GRA"});
    EXPECT_TRUE(dir.exists("first"));
    EXPECT_FALSE(dir.exists("second"));
}

TEST(FollowUpCommand, InterpreterThatCannotStartIsError5)
{
    // A path that does not exist, a file that is not executable, and an empty value, which is not
    // replaced by a default shell.
    for (std::string interpreter : {"/nonexistent/sh", "/etc/passwd", ""}) {
        TempDir dir;
        dir.write("TEST.GRA", drawing);
        RunResult run = run_striper(dir, {"TEST"}, "",
                                    {"STRIPER=cat *.GRA", "COMSPEC=" + interpreter});
        // Unlike a template without the pattern, this failure comes after the completed command
        // has been shown.
        std::string expected =
            console_before_command("TEST.GRA") + "cat TEST.GRA\r\n" + report_prefix(error_5);
        EXPECT_EQ(run.out.substr(0, expected.size()), expected) << interpreter;
        EXPECT_TRUE(ends_with_report_location(run.out));
        EXPECT_EQ(run.status, 0);
    }
}

TEST(FollowUpCommand, CommandLineOf124BytesRunsAnd125Fails)
{
    // "touch " + padding + " TEST.GRA" with the padding chosen for the length.
    for (std::size_t size : {124u, 125u}) {
        TempDir dir;
        dir.write("TEST.GRA", drawing);
        // The fixed text takes 15 bytes, so the padding is 109 or 110 bytes long. The size meant
        // is that of the completed line; the template is 3 bytes shorter, as "*.GRA" stands for
        // "TEST.GRA".
        std::string padding(size - std::string("touch  TEST.GRA").size(), 'x');
        std::string line = "touch " + padding + " TEST.GRA";
        ASSERT_EQ(line.size(), size);
        RunResult run = run_striper(dir, {"TEST"}, "", {"STRIPER=touch " + padding + " *.GRA"});
        std::string shown = console_before_command("TEST.GRA") + line + "\r\n";
        EXPECT_EQ(run.out.substr(0, shown.size()), shown);
        // The padding is also a file name for touch, so a file of that name proves that the
        // command ran.
        EXPECT_EQ(dir.exists(padding), size == 124) << size;
        // touch prints nothing, so output beyond the command line appears only when the line is
        // too long.
        EXPECT_EQ(run.out.size() > shown.size(), size == 125);
    }
}

TEST(FollowUpCommand, FileNamesAreQuotedForTheShell)
{
    // A name made of letters, digits, "_", "-" and "." stays bare; the others go in single quotes.
    // A quote within the name closes the quoting, stands escaped, and opens it again: it's becomes
    // 'it'\''s.
    struct Case {
        std::string file;   // on disk
        std::string given;  // on the command line
        std::string shown;  // the completed command
    } cases[] = {
        {"x$(touch pwned).gra", "x$(touch pwned)", "cp 'x$(touch pwned).gra' copy"},
        {"it's.gra", "it's", "cp 'it'\\''s.gra' copy"},
        {"a b.gra", "a b", "cp 'a b.gra' copy"},
        {"x`touch pwned`.gra", "x`touch pwned`", "cp 'x`touch pwned`.gra' copy"},
        // ソ ends in 0x5C, a backslash for the shell.
        {"\x83\x5C.gra", "\x83\x5C", "cp '\x83\x5C.gra' copy"},
        // Found blind to case: the command gets the name on disk.
        {"test.gra", "TEST", "cp test.gra copy"},
        {"Plain_1-2.GRA", "plain_1-2", "cp Plain_1-2.GRA copy"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(c.file, drawing);
        RunResult run = run_striper(dir, {c.given}, "", {"STRIPER=cp *.GRA copy"});
        // Takes the last console line. The search starts 3 bytes before the end to pass over the
        // final line end: in "A\r\nB\r\n" it finds the one at 1 and returns "B\r\n" from 3.
        EXPECT_EQ(run.out.substr(run.out.rfind("\r\n", run.out.size() - 3) + 2),
                  c.shown + "\r\n")
            << c.file;
        EXPECT_FALSE(dir.exists("pwned")) << c.file;
        // cp finds its source only if the shell turns the quoted text back into the exact name on
        // disk.
        EXPECT_EQ(dir.read("copy"), drawing) << c.file;
    }
}

} // namespace
