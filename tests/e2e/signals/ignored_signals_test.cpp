// Signals that were ignored when the run began stay ignored: nohup ignores
// SIGHUP, a shell starts a background job with SIGINT and SIGQUIT ignored,
// a user may ignore SIGTERM or SIGTSTP. The follow-up command gets the
// dispositions the run found.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;

long file_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Every disposition at its default and no signal blocked, then the given
// signals ignored: what a shell or nohup leaves to the program it starts.
void ignore_only(const std::vector<int>& ignored)
{
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : ignored)
        signal(s, SIG_IGN);
}

// Reads the terminal until the tool has ended. It fails when the tool stops
// instead, or breaks off (it would then wait at the key prompt); the tool is
// ended then.
::testing::AssertionResult ends_by_itself(PtyRun& run, int tool)
{
    char state = '?';
    bool ended = becomes([&] {
        run.wait_for("\x01 never shown", 5);
        state = process_state(tool);
        return state == 'T' || state == 'Z' || state == '?' ||
               run.screen().find("*Break*") != std::string::npos;
    });
    if (ended && (state == 'Z' || state == '?'))
        return ::testing::AssertionSuccess();
    kill(tool, SIGKILL);
    if (!ended)
        return ::testing::AssertionFailure() << "the run did not end";
    return ::testing::AssertionFailure() << (state == 'T' ? "the run stopped" : "the run broke off");
}

// --- During the conversion ---------------------------------------------------

// 20000 objects "Scale(Y)" with a dashed line: a console line each, so that
// the run soon waits for the terminal while the test does not read it.
struct AxisDrawing {
    std::string input;
    std::string output;
};

const AxisDrawing& axis_drawing()
{
    static const AxisDrawing d = [] {
        AxisDrawing a;
        a.input = a.output = "%Ngraph GRAF\r\n%Creator: signal test\r\n";
        for (int i = 0; i < 20000; ++i) {
            a.input += "%,-1,Scale(Y),\r\nA,3,1,10,0,\r\nL,4,100,50,450,50,\r\n";
            a.output += "%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n"
                        "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
        }
        return a;
    }();
    return d;
}

struct IgnoredCase {
    const char* name;
    int ignored;
    std::string key; // typed at the terminal; empty: the signal is sent instead
};

using test_support::PrintTo;

class IgnoredAtStart : public testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredAtStart, ConversionGoesOn)
{
    const IgnoredCase& c = GetParam();
    TempDir dir;
    dir.write("BIG.GRA", axis_drawing().input);
    PtyRun::Start how;
    how.as_job = true;
    const int ignored = c.ignored;
    how.prepare = [ignored] { ignore_only({ignored}); };
    PtyRun run(dir, {"BIG"}, how);
    ASSERT_TRUE(becomes([&] { return dir.exists("BIG.$$$") && file_size(dir.file("BIG.GRA")) > 0; }))
        << "the conversion did not begin";
    // The job is the terminal's foreground by the time the tool runs.
    const int tool = run.foreground_group();
    ASSERT_GT(tool, 0);
    if (c.key.empty())
        kill(tool, c.ignored);
    else
        run.send(c.key);
    // The run ends, or it stops: either is seen on the process.
    ASSERT_TRUE(ends_by_itself(run, tool));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.screen().find("*Break*"), std::string::npos);
    EXPECT_TRUE(same_text(dir.read("BIG.GRA"), axis_drawing().output));
    EXPECT_EQ(dir.entries(), Names{"BIG.GRA"});
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredAtStart,
    testing::Values(IgnoredCase{"HangupUnderNohup", SIGHUP, ""},
                    IgnoredCase{"Sigterm", SIGTERM, ""},
                    IgnoredCase{"CtrlCOfABackgroundJob", SIGINT, "\x03"},
                    IgnoredCase{"StopKeyOfABackgroundJob", SIGQUIT, "\x1c"},
                    IgnoredCase{"CtrlZ", SIGTSTP, "\x1a"}),
    case_name<IgnoredCase>);

// The name prompt reads CTRL+C, CTRL+\ and CTRL+Z as keys: an ignored
// signal makes its key do nothing there either.
class IgnoredAtTheNamePrompt : public testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredAtTheNamePrompt, KeyDoesNothing)
{
    const IgnoredCase& c = GetParam();
    TempDir dir;
    const std::string drawing = "%H1\r\n%H2\r\nE\r\n";
    dir.write("T.GRA", drawing);
    PtyRun::Start how;
    how.as_job = true;
    const int ignored = c.ignored;
    how.prepare = [ignored] { ignore_only({ignored}); };
    PtyRun run(dir, {}, how);
    ASSERT_TRUE(run.wait_for(name_prompt_text, 30000));
    const int tool = run.foreground_group();
    // The prompt reads keys itself once the terminal's signals are off.
    ASSERT_TRUE(becomes([&] { return (run.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    run.send(c.key + "T\r");
    ASSERT_TRUE(ends_by_itself(run, tool));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.screen(), "\x1b[2J\x1b[H" + name_prompt_text +
                                as_shown("T\r\n" + console_lines({banner_text, "T.GRA", "%H1", "%H2"})));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IgnoredAtTheNamePrompt,
    testing::Values(IgnoredCase{"CtrlC", SIGINT, "\x03"},
                    IgnoredCase{"StopKey", SIGQUIT, "\x1c"},
                    IgnoredCase{"CtrlZ", SIGTSTP, "\x1a"}),
    case_name<IgnoredCase>);

// --- The follow-up command -----------------------------------------------------

// The standard signals of a mask in /proc/PID/status ("SigIgn:\t0000000000001000").
// The real-time signals are left out: the C library keeps some for itself.
std::vector<int> signals_of_mask(const std::string& status, const std::string& field)
{
    std::istringstream lines(status);
    std::vector<int> found;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) != 0)
            continue;
        unsigned long long mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
        for (int s = 1; s < 32; ++s)
            if (mask & (1ULL << (s - 1)))
                found.push_back(s);
    }
    return found;
}

struct FoundCase {
    const char* name;
    std::vector<int> ignored;
};

class DispositionsForTheCommand : public testing::TestWithParam<FoundCase> {};

TEST_P(DispositionsForTheCommand, AreTheOnesTheRunFound)
{
    const FoundCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", "%H1\r\n%H2\r\n");
    Launch launch;
    launch.argv = striper_argv({"T"});
    launch.env = {"STRIPER=cat /proc/self/status > status.txt; : *.GRA"};
    const std::vector<int> ignored = c.ignored;
    launch.prepare = [ignored] {
        ignore_only(ignored);
        return true;
    };
    RunResult run = run_program(dir, launch);
    EXPECT_EQ(run.status, 0);
    std::string status = dir.read("status.txt");
    ASSERT_FALSE(status.empty()) << "the command did not run: " << run.out;
    EXPECT_EQ(signals_of_mask(status, "SigIgn"), c.ignored);
    EXPECT_EQ(signals_of_mask(status, "SigBlk"), std::vector<int>{});
    EXPECT_EQ(dir.entries(), (Names{"T.GRA", "status.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Found, DispositionsForTheCommand,
    testing::Values(FoundCase{"NoneIgnored", {}},
                    FoundCase{"Nohup", {SIGHUP}},
                    FoundCase{"BackgroundJob", {SIGINT, SIGQUIT}},
                    FoundCase{"Sigterm", {SIGTERM}},
                    FoundCase{"Suspend", {SIGTSTP}},
                    FoundCase{"BrokenPipeAndFileSize", {SIGPIPE, SIGXFSZ}}),
    case_name<FoundCase>);

// With SIGCHLD ignored the end of the command leaves no status to wait for
// (and the shell catches SIGCHLD for itself, so the command cannot show
// what it inherited): the run still waits for the command, then ends.
TEST(DispositionsForTheCommand, RunEndsAfterItsCommandWithChildEndsIgnored)
{
    TempDir dir;
    dir.write("T.GRA", "%H1\r\n%H2\r\n");
    for (const char* command : {"touch done.txt; : *.GRA", "sleep 1; touch done.txt; : *.GRA"}) {
        SCOPED_TRACE(command);
        unlink(dir.file("done.txt").c_str());
        dir.write("T.GRA", "%H1\r\n%H2\r\n");
        Launch launch;
        launch.argv = striper_argv({"T"});
        launch.env = {std::string("STRIPER=") + command};
        launch.output_file = dir.path() + ".console";
        launch.prepare = [] {
            ignore_only({SIGCHLD});
            return true;
        };
        RunResult run = run_program(dir, launch);
        unlink(launch.output_file.c_str());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.entries(), (Names{"T.GRA", "done.txt"}));
    }
}

} // namespace
