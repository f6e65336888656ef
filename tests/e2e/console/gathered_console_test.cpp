// Console output into a file is gathered and written when the run reads on
// in the drawing and before it waits or ends: the file receives the same
// bytes in the same order as a pipe or a terminal, the report after every
// line, a follow-up command's own output after the lines the tool showed,
// and a pause leaves the lines shown so far in the file for its reader.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string headers = "%Ngraph GRAF\r\n%Creator: gathered console\r\n";

// A drawing of several read blocks: objects whose records pass unchanged.
struct Drawing {
    std::string bytes;
    std::vector<std::string> names;
};

Drawing many_objects(int count)
{
    Drawing d{headers, {}};
    for (int k = 1; k <= count; ++k) {
        std::string name = "Object " + std::to_string(k);
        d.names.push_back(name);
        d.bytes += "%,-1," + name + ",\r\nL,4,0,0," + std::to_string(k) + ",10,\r\n";
    }
    return d;
}

std::vector<std::string> shown_lines(const Drawing& d)
{
    std::vector<std::string> lines = {banner_text, "T.GRA", "%Ngraph GRAF",
                                      "%Creator: gathered console"};
    lines.insert(lines.end(), d.names.begin(), d.names.end());
    return lines;
}

RunResult run_into_file(const TempDir& dir, const TempDir& out,
                        const std::vector<std::string>& env = {})
{
    Launch launch;
    launch.argv = striper_argv({"T"});
    launch.env = env;
    launch.output_file = out.file("console");
    return run_program(dir, launch);
}

struct EndCase {
    const char* name;
    std::string tail;                // added behind the objects
    std::vector<std::string> env;    // the follow-up command, where there is one
    std::string after_lines;         // what follows the lines in the console
};

using test_support::PrintTo;

class GatheredConsole : public testing::TestWithParam<EndCase> {};

// The same bytes into a file as into a pipe, whichever way the run ends.
TEST_P(GatheredConsole, FileGetsWhatAPipeGetsInTheSameOrder)
{
    const EndCase& c = GetParam();
    Drawing d = many_objects(6000);
    ASSERT_GT(d.bytes.size(), 3u * 65536) << "the drawing must span several blocks";
    d.bytes += c.tail;
    const std::string lines = console_lines(shown_lines(d));

    TempDir piped;
    piped.write("T.GRA", d.bytes);
    RunResult pipe_run = run_striper(piped, {"T"}, "", c.env);
    ASSERT_EQ(pipe_run.status, 0);

    TempDir dir, out;
    dir.write("T.GRA", d.bytes);
    RunResult file_run = run_into_file(dir, out, c.env);
    ASSERT_EQ(file_run.status, 0);
    std::string console = out.read("console");
    // A report's location differs from run to run.
    if (ends_with_report_location(console) && ends_with_report_location(pipe_run.out)) {
        console.resize(console.size() - 11);
        pipe_run.out.resize(pipe_run.out.size() - 11);
    }

    EXPECT_TRUE(same_text(console, pipe_run.out));
    ASSERT_GE(console.size(), lines.size());
    EXPECT_TRUE(same_text(console.substr(0, lines.size()), lines));
    EXPECT_EQ(console.substr(lines.size(), c.after_lines.size()), c.after_lines);
    EXPECT_TRUE(same_text(dir.read("T.GRA"), piped.read("T.GRA")));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GatheredConsole,
    testing::Values(
        EndCase{"Normal", "", {}, ""},
        // A record longer than a text may be, in the last block: error 5,
        // whose report follows every name shown.
        EndCase{"Failure", std::string(40000, 'x') + "\r\n", {}, "\r\n" + error_text(5) + "\r\n"},
        // The command's output comes after the lines and its command line.
        EndCase{"FollowUpCommand", "", {"STRIPER=echo converted *.GRA", "COMSPEC=/bin/sh"},
                "echo converted T.GRA\r\nconverted T.GRA\n"}),
    [](const testing::TestParamInfo<EndCase>& row) { return std::string(row.param.name); });

using Clock = std::chrono::steady_clock;

// Polls for a condition that the tool brings about, until a generous
// deadline; true when it came.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A person at a terminal who sent the console into a file and pauses the
// run with CTRL+S finds in the file every line shown so far.
TEST(GatheredConsolePause, LeavesTheLinesShownSoFarInTheFile)
{
    const Drawing d = many_objects(3000);
    TempDir dir, out;
    dir.write("T.GRA", d.bytes);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int console = open(out.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(console, 0);
    // CTRL+S typed ahead, on a terminal that passes it on as a key: it
    // waits there until the run watches the keyboard, as the conversion
    // begins, and pauses the run at its first step.
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
    ASSERT_EQ(write(master, "\x13", 1), 1);
    ExecVectors vectors(striper_argv({"T"}), {"TERM=xterm"});
    // The terminal becomes the run's own, as a shell's is.
    const pid_t pid = start_program(dir, vectors, slave, console, slave, [] {
        return setsid() >= 0 && ioctl(STDIN_FILENO, TIOCSCTTY, 0) == 0;
    });
    close(console);
    ASSERT_GT(pid, 0);
    // A run left paused by a failed check is ended with the test.
    Reaper reaper{pid};

    // The run pauses before it sets the drawing aside, with the banner and
    // the file name gathered: they are in the file meanwhile.
    const std::string shown_before_pause = console_lines({banner_text, "T.GRA"});
    EXPECT_TRUE(eventually([&] { return out.read("console") == shown_before_pause; }))
        << out.read("console");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run did not pause";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"T.GRA"});

    // Any key goes on.
    ASSERT_EQ(write(master, "x", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.reaped = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(same_text(out.read("console"), console_lines(shown_lines(d))));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), d.bytes));
    close(master);
    close(slave);
}

} // namespace
