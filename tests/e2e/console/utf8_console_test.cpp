// The console on a terminal whose locale is UTF-8: the tool's Shift-JIS texts
// are shown there in UTF-8, and stay Shift-JIS bytes everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string utf8_locale = "LC_ALL=C.UTF-8";

struct Shown {
    std::string sjis; // as the drawing and the tool hold it
    std::string utf8; // as a UTF-8 terminal must show it
};

// A lead byte without its second byte, right before the line end.
const Shown first_header = {"%Ngraph GRAF \x88", "%Ngraph GRAF ?"};
// %Creator: 日本語 ｱ \ ~ ①: a half-width kana, the two ASCII bytes that
// plain Shift-JIS reads as yen sign and overline, and a vendor character.
const Shown second_header = {"%Creator: \x93\xFA\x96{\x8C\xEA \xB1 \\ ~ \x87@",
                             "%Creator: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xEF\xBD\xB1 \\ ~ "
                             "\xE2\x91\xA0"};
// 軸(X)
const Shown axis_name = {"\x8E\xB2(X)", "\xE8\xBB\xB8(X)"};
// A code that stands for no character (0x85 0x40), then 軸.
const Shown broken_name = {"\x85@\x8E\xB2", "?\xE8\xBB\xB8"};
// ファイルが見つかりません(ERR=53)
const Shown error_53 = {"\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82"
                        "\xDC\x82\xB9\x82\xF1(ERR=53)",
                        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE8\xA6\x8B"
                        "\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
                        "(ERR=53)"};
// 何かキーを押してください
const Shown key_prompt = {"\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82"
                          "\xBE\x82\xB3\x82\xA2",
                          "\xE4\xBD\x95\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC\xE3\x82\x92\xE6\x8A"
                          "\xBC\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3"
                          "\x81\x84"};
// 再入力してください
const Shown redo_request = {"\x8D\xC4\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82"
                            "\xA2",
                            "\xE5\x86\x8D\xE5\x85\xA5\xE5\x8A\x9B\xE3\x81\x97\xE3\x81\xA6\xE3\x81"
                            "\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84"};

const std::string drawing = first_header.sjis + "\r\n" + second_header.sjis + "\r\n" +
                            "%,-1," + axis_name.sjis + ",\r\n" + "%,-1," + broken_name.sjis +
                            ",\r\n" + "E\r\n";

// The screen with the terminal's CR dropped, so that lines end with LF.
std::string screen_lines(const std::string& screen)
{
    std::string lines = screen;
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    return lines;
}

// Reads the screen until text, with lines ending in LF, has appeared.
bool wait_for_lines(PtyRun& run, const std::string& text, int timeout_ms = 5000)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (screen_lines(run.screen()).find(text) != std::string::npos)
            return true;
        run.wait_for("\x01", 50); // only reads on; the tool never writes this byte
    }
    return screen_lines(run.screen()).find(text) != std::string::npos;
}

// Types a line at the name prompt. Keys that come before the line editor
// reads the terminal are taken by the keyboard watcher, so the line is typed
// again until the editor has echoed it.
bool type_at_prompt(PtyRun& run, const std::string& line)
{
    for (int tries = 0; tries < 20; ++tries) {
        run.send(line + "\r");
        if (wait_for_lines(run, "Key in :" + line + "\n", 250))
            return true;
    }
    return false;
}

class Utf8Terminal : public testing::Test {
protected:
    void SetUp() override
    {
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        ASSERT_TRUE(utf8) << "the C.UTF-8 locale is missing (see locale -a)";
        freelocale(utf8);
    }
};

TEST_F(Utf8Terminal, ShowsHeaderRecordsAndObjectNamesInUtf8)
{
    TempDir dir;
    dir.write("TEST.GRA", drawing);
    PtyRun run(dir, {"TEST"}, {utf8_locale});
    ASSERT_EQ(run.wait_exit(), 0) << run.screen();
    std::string expected = banner_text + "\nTEST.GRA\n" + first_header.utf8 + "\n" +
                           second_header.utf8 + "\n" + axis_name.utf8 + "\n" + broken_name.utf8 +
                           "\n";
    std::string screen = screen_lines(run.screen());
    EXPECT_NE(screen.find(expected), std::string::npos) << run.screen();
    // The clearing sequence goes through as it is.
    EXPECT_EQ(run.screen().rfind("\x1b[2J\x1b[H", 0), 0u) << run.screen();
    EXPECT_EQ(screen.find(axis_name.sjis), std::string::npos);
    // The drawing itself stays Shift-JIS.
    EXPECT_EQ(dir.read("TEST.GRA"), drawing);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.GRA"});
}

TEST_F(Utf8Terminal, ShowsTheErrorReportAndKeyPromptInUtf8)
{
    TempDir dir;
    PtyRun run(dir, {"MISSING"}, {utf8_locale});
    ASSERT_TRUE(run.wait_for(key_prompt.utf8)) << run.screen();
    // Keys typed before the prompt's short pause is over are discarded:
    // press one until the tool has taken it.
    for (int tries = 0; tries < 50 && !run.wait_for(key_prompt.utf8 + "\r", 200); ++tries)
        run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    std::string screen = screen_lines(run.screen());
    std::string report =
        "\n\n" + error_53.utf8 + "\nline=[No line number]  module=STRIPMOD at address ";
    EXPECT_NE(screen.find(banner_text + "\nMISSING.GRA" + report), std::string::npos)
        << run.screen();
    EXPECT_EQ(screen.find(key_prompt.sjis), std::string::npos);
    EXPECT_EQ(screen.find(error_53.sjis), std::string::npos);
}

TEST_F(Utf8Terminal, ShowsTheRedoRequestOfTheNamePromptInUtf8)
{
    TempDir dir;
    dir.write("TEST.GRA", drawing);
    PtyRun run(dir, {}, {utf8_locale});
    ASSERT_TRUE(run.wait_for("Ngraph GRA File name Key in :")) << run.screen();
    ASSERT_TRUE(type_at_prompt(run, "A,B")) << run.screen();
    ASSERT_TRUE(wait_for_lines(run, redo_request.utf8 + "\nNgraph GRA File name Key in :"))
        << run.screen();
    ASSERT_TRUE(type_at_prompt(run, "TEST")) << run.screen();
    ASSERT_EQ(run.wait_exit(), 0) << run.screen();
    std::string screen = screen_lines(run.screen());
    std::string expected = "Key in :A,B\n" + redo_request.utf8 +
                           "\nNgraph GRA File name Key in :TEST\n" + banner_text + "\nTEST.GRA\n" +
                           first_header.utf8 + "\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << run.screen();
}

TEST(PlainTerminal, GetsTheShiftJisBytesWithoutALocale)
{
    // LANG=C, as the terminal runs set it: no character set to convert to.
    TempDir dir;
    dir.write("TEST.GRA", drawing);
    PtyRun run(dir, {"TEST"});
    ASSERT_EQ(run.wait_exit(), 0) << run.screen();
    // But for the lead byte 0x88 without its second byte: a byte from 0x80
    // to 0x9F alone is shown as the C1 control it is to a terminal that
    // takes 8-bit controls.
    std::string expected = "%Ngraph GRAF M-^H\n" + second_header.sjis + "\n" +
                           axis_name.sjis + "\n" + broken_name.sjis + "\n";
    EXPECT_NE(screen_lines(run.screen()).find(expected), std::string::npos) << run.screen();
}

// Runs the tool with standard output into a file; the file's bytes.
std::string run_into_file(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env)
{
    TempDir console;
    Launch launch;
    launch.argv = striper_argv(args);
    launch.env = env;
    launch.output_file = console.file("out");
    EXPECT_EQ(run_program(dir, launch).status, 0);
    return console.read("out");
}

TEST(RedirectedConsole, StaysShiftJisByteForByteInAUtf8Locale)
{
    const std::string converted =
        console_lines({banner_text, "TEST.GRA", first_header.sjis, second_header.sjis,
                       axis_name.sjis, broken_name.sjis});
    const std::string missing =
        console_lines({banner_text, "MISSING.GRA"}) + report_prefix(error_53.sjis);
    for (const std::string& locale : {utf8_locale, std::string("LC_CTYPE=C.UTF-8")}) {
        for (bool into_file : {false, true}) {
            SCOPED_TRACE(locale + (into_file ? ", into a file" : ", into a pipe"));
            TempDir dir;
            dir.write("TEST.GRA", drawing);
            std::string out = into_file ? run_into_file(dir, {"TEST"}, {locale})
                                        : run_striper(dir, {"TEST"}, "", {locale}).out;
            EXPECT_EQ(out, converted);
            EXPECT_EQ(dir.read("TEST.GRA"), drawing);

            TempDir empty;
            out = into_file ? run_into_file(empty, {"MISSING"}, {locale})
                            : run_striper(empty, {"MISSING"}, "", {locale}).out;
            EXPECT_EQ(out.substr(0, missing.size()), missing);
            EXPECT_TRUE(ends_with_report_location(out));
            EXPECT_EQ(out.find(key_prompt.sjis), std::string::npos);
        }
    }
}

} // namespace
