// The name prompt's editing keys at a terminal (CTRL+U, CTRL+W, CTRL+Z), and
// names typed on a UTF-8 terminal, which are shown as they were typed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string prompt = "Ngraph GRA File name Key in :";
const std::string records = "A\r\nB\r\n";
const std::string utf8_locale = "LC_ALL=C.UTF-8";

// データ in the two character sets.
const std::string data_sjis = "\x83\x66\x81\x5B\x83\x5E";
const std::string data_utf8 = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";

using Names = std::vector<std::string>;

// How often text stands on the screen.
int times_shown(const PtyRun& run, const std::string& text)
{
    int n = 0;
    for (std::size_t at = run.screen().find(text); at != std::string::npos;
         at = run.screen().find(text, at + text.size()))
        ++n;
    return n;
}

// Waits until the screen shows text count times; it reads the screen
// meanwhile by waiting for a byte the tool never writes.
bool wait_shown(PtyRun& run, const std::string& text, int count = 1)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (times_shown(run, text) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        run.wait_for("\x01", 20);
    }
    return true;
}

// Waits until the terminal's settings satisfy wanted.
template <typename Wanted>
bool settings_become(const PtyRun& run, Wanted wanted)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!wanted(run.settings())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The line editor reads the terminal with signals off; keys typed before
// that would meet the terminal's own line discipline.
bool editor_reads(const PtyRun& run)
{
    return settings_become(run, [](const termios& t) { return (t.c_lflag & ISIG) == 0; });
}

void type_at_prompt(PtyRun& run, const std::string& keys)
{
    ASSERT_TRUE(wait_shown(run, prompt)) << run.screen();
    ASSERT_TRUE(editor_reads(run));
    run.send(keys);
}

// What the console shows for a good two-record drawing under shown_name.
std::string converted(const std::string& shown_name)
{
    return as_shown(banner_text + "\r\n" + shown_name + "\r\n" + records);
}

struct EditCase {
    const char* name;
    std::string keys;    // typed before Enter
    std::string on_disk; // the file the line names
    std::vector<std::string> env = {};
};

class EditingKeys : public testing::TestWithParam<EditCase> {};

using test_support::PrintTo;

// The name line shows what the line held, and that file was converted.
void expect_line_named(PtyRun& run, const TempDir& dir, const std::string& on_disk,
                       const std::string& shown = "")
{
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.screen().find(as_shown("\r\n") + converted(shown.empty() ? on_disk : shown)),
              std::string::npos)
        << run.screen();
    EXPECT_EQ(run.screen().find("(ERR="), std::string::npos) << run.screen();
    EXPECT_EQ(dir.entries(), Names{on_disk});
    EXPECT_EQ(dir.read(on_disk), records);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

TEST_P(EditingKeys, LineHoldsWhatTheKeysLeft)
{
    const EditCase& c = GetParam();
    TempDir dir;
    dir.write(c.on_disk, records);
    PtyRun run(dir, {}, c.env);
    type_at_prompt(run, c.keys + "\r");
    expect_line_named(run, dir, c.on_disk);
}

INSTANTIATE_TEST_SUITE_P(
    ShiftJisTerminal, EditingKeys,
    testing::Values(
        EditCase{"CtrlUErasesTheLine", "XY Z\x15T", "T.GRA"},
        EditCase{"CtrlUOnEmptyLine", "\x15\x15T", "T.GRA"},
        EditCase{"CtrlUThenMore", "X\x15Y\x15T", "T.GRA"},
        EditCase{"CtrlWErasesTheLastWord", "A BC\x17" "D", "A D.GRA"},
        EditCase{"CtrlWTakesTheBlanksInFront", "A BC  \x17" "D", "A D.GRA"},
        EditCase{"CtrlWTwice", "A B C\x17\x17" "D", "A D.GRA"},
        EditCase{"CtrlWOnASingleWord", "ABC\x17T", "T.GRA"},
        EditCase{"CtrlWOnEmptyLine", "\x17T", "T.GRA"},
        // The blanks of a Tab are blanks like any other.
        EditCase{"CtrlWAfterTab", "T\tXY\x17U", "T       U.GRA"},
        EditCase{"CtrlWOverTabBlanks", "T X\t\x17U", "T U.GRA"},
        // Double-byte characters go whole, and are part of the word.
        EditCase{"CtrlWTakesDoubleByteCharactersWhole", "T " + data_sjis + "\x17U", "T U.GRA"},
        EditCase{"CtrlWMixedWord", "T X" + data_sjis + "Y\x17U", "T U.GRA"},
        EditCase{"CtrlUTakesDoubleByteCharacters", data_sjis + "\x15T", "T.GRA"}),
    case_name<EditCase>);

INSTANTIATE_TEST_SUITE_P(
    Utf8Terminal, EditingKeys,
    testing::Values(
        // A character of three bytes goes at once, with Backspace too.
        EditCase{"BackspaceTakesACharacterWhole", data_utf8 + "\x7F" + "T",
                 "\xE3\x83\x87\xE3\x83\xBCT.GRA", {utf8_locale}},
        EditCase{"CtrlWTakesTheWord", "T " + data_utf8 + "\x17U", "T U.GRA", {utf8_locale}},
        EditCase{"CtrlUTakesTheLine", "X" + data_utf8 + "\x15T", "T.GRA", {utf8_locale}},
        // A byte that cannot continue the character begun is a key of its own.
        EditCase{"BrokenCharacterIsDropped", "T\xE3\x83U", "TU.GRA", {utf8_locale}}),
    case_name<EditCase>);

TEST(EditingKeysOnScreen, ErasedCharactersLeaveTheScreenAsTheirColumnsWere)
{
    struct Case {
        std::vector<std::string> env;
        std::string wide; // one character two columns wide
    };
    for (const Case& c : {Case{{}, "\x83\x66"}, Case{{utf8_locale}, "\xE3\x83\x87"}}) {
        SCOPED_TRACE(c.env.empty() ? "Shift-JIS" : "UTF-8");
        TempDir dir;
        dir.write("T.GRA", records);
        PtyRun run(dir, {}, c.env);
        // CTRL+W takes the wide character (two columns) and CTRL+U the
        // three columns of "AB ".
        type_at_prompt(run, "AB " + c.wide + "\x17\x15T\r");
        EXPECT_EQ(run.wait_exit(), 0);
        std::string expected = prompt + "AB " + c.wide + "\b\b  \b\b" + "\b\b\b   \b\b\b" + as_shown("T\r\n");
        EXPECT_NE(run.screen().find(expected), std::string::npos) << run.screen();
        EXPECT_EQ(dir.read("T.GRA"), records);
    }
}

// --- Names given on a UTF-8 terminal ----------------------------------------

// 日本, a text of the drawing: converted for the screen.
const std::string header_sjis = "%Ngraph \x93\xFA\x96{";
const std::string header_utf8 = "%Ngraph \xE6\x97\xA5\xE6\x9C\xAC";

TEST(NamesOnUtf8Terminal, TypedNameIsEchoedAndShownAsTyped)
{
    TempDir dir;
    dir.write(data_utf8 + ".GRA", header_sjis + "\r\nB\r\n");
    PtyRun run(dir, {}, {utf8_locale});
    type_at_prompt(run, data_utf8);
    EXPECT_TRUE(wait_shown(run, prompt + data_utf8)) << run.screen();
    run.send("\r");
    EXPECT_EQ(run.wait_exit(), 0);
    std::string expected = as_shown(prompt + data_utf8 + "\r\n" + banner_text + "\r\n" + data_utf8 +
                                    ".GRA\r\n" + header_utf8 + "\r\nB\r\n");
    EXPECT_NE(run.screen().find(expected), std::string::npos) << run.screen();
    EXPECT_EQ(dir.entries(), Names{data_utf8 + ".GRA"});
    EXPECT_EQ(dir.read(data_utf8 + ".GRA"), header_sjis + "\r\nB\r\n");
}

TEST(NamesOnUtf8Terminal, NameFromTheCommandLineIsShownAsGiven)
{
    TempDir dir;
    dir.write(data_utf8 + ".gra", header_sjis + "\r\nB\r\n");
    PtyRun run(dir, {data_utf8 + ".gra"}, {utf8_locale});
    EXPECT_EQ(run.wait_exit(), 0);
    // The command tail's letters are upper-cased; its other bytes stay.
    std::string expected =
        as_shown(banner_text + "\r\n" + data_utf8 + ".GRA\r\n" + header_utf8 + "\r\nB\r\n");
    EXPECT_NE(run.screen().find(expected), std::string::npos) << run.screen();
    EXPECT_EQ(dir.entries(), Names{data_utf8 + ".gra"});
}

TEST(NamesOnUtf8Terminal, FollowUpCommandLineIsShownAsGiven)
{
    // The template is the user's and the name the one on disk: neither is
    // converted; the drawing's texts still are.
    TempDir dir;
    dir.write(data_utf8 + ".gra", header_sjis + "\r\nB\r\n");
    PtyRun run(dir, {data_utf8}, {utf8_locale, "STRIPER=: " + data_utf8 + " *.GRA"});
    EXPECT_EQ(run.wait_exit(), 0);
    std::string expected = as_shown(data_utf8 + ".GRA\r\n" + header_utf8 + "\r\nB\r\n: " +
                                    data_utf8 + " '" + data_utf8 + ".gra'\r\n");
    EXPECT_NE(run.screen().find(expected), std::string::npos) << run.screen();
    EXPECT_EQ(dir.entries(), Names{data_utf8 + ".gra"});
}

TEST(NamesOnUtf8Terminal, NameFromAPipeIsEchoedAsGiven)
{
    // Off a terminal nothing is converted at all; the echo is the line.
    TempDir dir;
    dir.write(data_sjis + ".GRA", records);
    RunResult r = run_striper(dir, {}, data_sjis + "\n", {utf8_locale});
    EXPECT_EQ(r.out, prompt + data_sjis + "\r\n" + banner_text + "\r\n" + data_sjis + ".GRA\r\n" +
                         records);
}

// --- CTRL+Z at the prompt ----------------------------------------------------

// The state letter of the tool's process in /proc, found by its working
// directory: 'T' while it is stopped; empty when there is none.
char tool_state(const TempDir& dir)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    char state = 0;
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char cwd[4096];
        ssize_t n = readlink(("/proc/" + pid + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (n <= 0 || std::string(cwd, static_cast<std::size_t>(n)) != dir.path())
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::stringstream text;
        text << stat.rdbuf();
        std::string s = text.str();
        // pid (comm) state ...
        std::size_t close = s.rfind(')');
        if (s.find("(striper)") == std::string::npos || close == std::string::npos ||
            close + 2 >= s.size())
            continue;
        state = s[close + 2];
    }
    closedir(proc);
    return state;
}

bool tool_becomes(const TempDir& dir, char state)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tool_state(dir) != state) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SuspendAtPrompt, CtrlZStopsTheRunAndTheLineIsShownAgainAfterwards)
{
    TempDir dir;
    dir.write("demo.gra", records);
    PtyRun run(PtyRun::AsJob{}, dir, {});
    type_at_prompt(run, "de");
    ASSERT_TRUE(wait_shown(run, prompt + "de")) << run.screen();
    run.send("\x1A");
    ASSERT_TRUE(tool_becomes(dir, 'T')) << "CTRL+Z did not stop the run";
    // Stopped, the shell has its terminal as it was.
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));

    run.signal_foreground(SIGCONT); // fg
    ASSERT_TRUE(wait_shown(run, prompt + "de", 2)) << "prompt and line not shown again\n"
                                                   << run.screen();
    ASSERT_TRUE(editor_reads(run));
    // What is typed after CTRL+Z goes on the same line; CTRL+Z itself is
    // not part of it.
    run.send("mo\r");
    expect_line_named(run, dir, "demo.gra", "demo.GRA");
    EXPECT_NE(run.screen().find(prompt + as_shown("demo\r\n")), std::string::npos)
        << run.screen();
}

TEST(SuspendAtPrompt, TwiceOnAnEditedLine)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(PtyRun::AsJob{}, dir, {});
    type_at_prompt(run, "XY\x7F");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(wait_shown(run, prompt + "X", round)) << run.screen();
        run.send("\x1A");
        ASSERT_TRUE(tool_becomes(dir, 'T'));
        run.signal_foreground(SIGCONT);
        ASSERT_TRUE(tool_becomes(dir, 'S'));
    }
    ASSERT_TRUE(wait_shown(run, prompt + "X", 3)) << run.screen();
    ASSERT_TRUE(editor_reads(run));
    run.send("\x15T\r");
    expect_line_named(run, dir, "T.GRA");
}

} // namespace
