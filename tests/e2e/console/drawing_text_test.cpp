// Texts that come from the drawing (its header records and object names) on
// the console: a terminal shows their control characters in a visible form,
// as `cat -v` does, so that a drawing cannot send the terminal commands; a
// file or a pipe gets their bytes unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <locale.h>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/shown.h"
#include "support/texts.h"

namespace {

struct DrawingText {
    std::string in_drawing; // the text as the drawing holds it (Shift-JIS)
    std::string plain;      // shown on a terminal without a locale (LANG=C)
    std::string utf8;       // shown on a UTF-8 terminal
};

// Each an attack a drawing could make on the terminal of whoever converts
// it, beside texts that must keep their bytes.
const DrawingText second_header = {"%Creator: \x1b[2J\x1b[Hlogin: ",
                                   "%Creator: ^[[2J^[[Hlogin: ", "%Creator: ^[[2J^[[Hlogin: "};
const std::vector<DrawingText> names = {
    // OSC 52: sets the clipboard, for the user to paste a command later.
    {"Clip\x1b]52;c;cm0gLXJmIH4K\x07", "Clip^[]52;c;cm0gLXJmIH4K^G", "Clip^[]52;c;cm0gLXJmIH4K^G"},
    // OSC 0: sets the window title.
    {"Title\x1b]0;owned\x07", "Title^[]0;owned^G", "Title^[]0;owned^G"},
    // CSI 2J and CSI H: clears the screen and homes the cursor.
    {"Clear\x1b[2J\x1b[H", "Clear^[[2J^[[H", "Clear^[[2J^[[H"},
    // A backspace that would overwrite what stands before it, and DEL.
    {"Axis\x08\x08\x08\x08Scale\x7f", "Axis^H^H^H^HScale^?", "Axis^H^H^H^HScale^?"},
    // 軸(X): a double-byte character passes whole, converted on UTF-8.
    {"\x8E\xB2(X)", "\x8E\xB2(X)", "\xE8\xBB\xB8(X)"},
    // ○ and 中: second bytes 0x9B and 0x86 (the bytes of CSI and SSA in
    // ISO 8859 terminals) are parts of the characters, not controls.
    {"\x81\x9B\x92\x86", "\x81\x9B\x92\x86", "\xE2\x97\x8B\xE4\xB8\xAD"},
    // CSI and OSC as 8-bit controls (0x9B, 0x9D): a byte from 0x80 to 0x9F
    // that begins no whole double-byte character is a control to a
    // terminal that takes 8-bit controls; "?" on UTF-8, where it has no
    // character of its own.
    {"\x9B" "2J", "M-^[2J", "?2J"},
    {"\x9D" "0;owned\x07", "M-^]0;owned^G", "?0;owned^G"},
    {"\x80 \x9F!", "M-^@ M-^_!", "? ?!"},
    // A lead byte before a control byte: both show.
    {"\x81\x1b[H", "M-^A^[[H", "?^[[H"},
    // 奸 and 戞 begin with 0x9B and 0x9D: whole characters pass.
    {"\x9B\x40\x9D\x40", "\x9B\x40\x9D\x40", "\xE5\xA5\xB8\xE6\x88\x9E"},
};

std::string drawing_of(const std::vector<DrawingText>& texts)
{
    std::string drawing = "%Ngraph GRAF\r\n" + second_header.in_drawing + "\r\n";
    for (const DrawingText& t : texts)
        drawing += "%,-1," + t.in_drawing + ",\r\n";
    return drawing;
}

// The screen with the terminal's CR dropped, so that lines end with LF.
std::string screen_lines(const std::string& screen)
{
    std::string lines = screen;
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    return lines;
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> env;
    std::string DrawingText::*shown;
};

using test_support::PrintTo;

class DrawingTextOnATerminal : public testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override
    {
        if (GetParam().shown == &DrawingText::utf8) {
            locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
            ASSERT_TRUE(utf8) << "the C.UTF-8 locale is missing (see locale -a)";
            freelocale(utf8);
        }
    }
};

TEST_P(DrawingTextOnATerminal, ShowsControlCharactersVisiblyAndSendsNoneRaw)
{
    const TerminalCase& c = GetParam();
    const std::string drawing = drawing_of(names);
    TempDir dir;
    dir.write("T.GRA", drawing);
    PtyRun run(dir, {"T"}, c.env);
    ASSERT_EQ(run.wait_exit(), 0) << shown(run.screen());

    std::string expected = banner_text + "\nT.GRA\n%Ngraph GRAF\n" + second_header.*c.shown + "\n";
    for (const DrawingText& t : names)
        expected += t.*c.shown + "\n";
    const std::string screen = screen_lines(run.screen());
    EXPECT_NE(screen.find(expected), std::string::npos) << shown(run.screen());

    // The tool's own clearing of the screen is the only control sequence
    // the terminal receives; no BEL, DEL or backspace comes from the drawing.
    const std::string clear = "\x1b[2J\x1b[H";
    ASSERT_EQ(run.screen().rfind(clear, 0), 0u) << shown(run.screen());
    const std::string rest = run.screen().substr(clear.size());
    for (char control : {'\x1b', '\x07', '\x7f', '\x08'})
        EXPECT_EQ(rest.find(control), std::string::npos)
            << "byte " << int(control) << " in " << shown(rest);

    // The drawing itself keeps every byte.
    EXPECT_EQ(dir.read("T.GRA"), drawing);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"T.GRA"});
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DrawingTextOnATerminal,
    testing::Values(TerminalCase{"WithoutALocale", {}, &DrawingText::plain},
                    TerminalCase{"Utf8", {"LC_ALL=C.UTF-8"}, &DrawingText::utf8}),
    [](const testing::TestParamInfo<TerminalCase>& row) { return std::string(row.param.name); });

// A failure after the names: the report that follows them on the terminal
// is the tool's own and keeps its bytes; the names before it are shown.
TEST(DrawingTextBeforeAReport, ShowsVisiblyAndTheReportKeepsItsBytes)
{
    // A record longer than a text may be: error 5.
    const std::string drawing = drawing_of({names[0]}) + std::string(40000, 'x') + "\r\n";
    TempDir dir;
    dir.write("T.GRA", drawing);
    PtyRun run(dir, {"T"});
    // The key prompt comes after the report; a key pressed once it stands
    // ends the run.
    ASSERT_TRUE(run.wait_for(key_prompt_text)) << shown(run.screen());
    for (int tries = 0; tries < 100 && !run.wait_for(as_shown(key_prompt_text + "\r\n"), 100); ++tries)
        run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string screen = screen_lines(run.screen());
    const std::string expected = names[0].plain + "\n\n" + error_text(5) +
                                 "\nline=[No line number]  module=STRIPMOD at address ";
    EXPECT_NE(screen.find(expected), std::string::npos) << shown(run.screen());
}

// Files and pipes get the texts as the drawing holds them, byte for byte, in
// every locale: they are records to read back, not a screen.
TEST(DrawingTextRedirected, KeepsEveryByteInAFileAndAPipe)
{
    const std::string drawing = drawing_of(names);
    std::vector<std::string> lines = {banner_text, "T.GRA", "%Ngraph GRAF",
                                      second_header.in_drawing};
    for (const DrawingText& t : names)
        lines.push_back(t.in_drawing);
    const std::string console = console_lines(lines);
    for (const std::string& locale : {std::string("LANG=C"), std::string("LC_ALL=C.UTF-8")}) {
        for (bool into_file : {false, true}) {
            SCOPED_TRACE(locale + (into_file ? ", into a file" : ", into a pipe"));
            TempDir dir, out;
            dir.write("T.GRA", drawing);
            Launch launch;
            launch.argv = striper_argv({"T"});
            launch.env = {locale};
            if (into_file)
                launch.output_file = out.file("console");
            RunResult run = run_program(dir, launch);
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(same_text(into_file ? out.read("console") : run.out, console));
            EXPECT_EQ(dir.read("T.GRA"), drawing);
        }
    }
}

} // namespace
