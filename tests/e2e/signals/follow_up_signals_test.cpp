// A follow-up command that does not end: SIGTERM and SIGHUP sent to the run
// are passed on to the command, and the run ends as usual once the command
// has gone. The conversion is complete by then.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;

const std::string drawing = "%H1\r\n%H2\r\nE\r\n";

// A process id that a command wrote into a file of dir, once it is there
// whole; 0 until then.
int written_pid(const TempDir& dir, const std::string& name)
{
    std::string text = dir.exists(name) ? dir.read(name) : "";
    return !text.empty() && text.back() == '\n' ? std::stoi(text) : 0;
}

// The command interpreter of the run: a script that writes its process id
// to cmd.pid and then does not end by itself.
void write_interpreter(const TempDir& dir, const std::string& body)
{
    dir.write("cmd.sh", "#!/bin/sh\n" + body);
    chmod(dir.file("cmd.sh").c_str(), 0755);
}

// Ends what a failed test left running: the command and what it started.
// A passed test left nothing, and its ids may be another's by now.
class Leftovers {
public:
    explicit Leftovers(const TempDir& dir) : dir_(dir) {}
    ~Leftovers()
    {
        if (!::testing::Test::HasFailure())
            return;
        for (const char* name : {"cmd.pid", "sleep.pid"})
            if (int pid = written_pid(dir_, name); pid > 0)
                kill(pid, SIGKILL);
    }

private:
    const TempDir& dir_;
};

// The run started with no terminal: standard input from /dev/null, its
// console into a file, in a process group of its own.
class QuietRun {
public:
    QuietRun(const TempDir& dir) : console_(dir.path() + ".console")
    {
        ExecVectors vectors(striper_argv({"T"}),
                            {"STRIPER=*.GRA", "COMSPEC=" + dir.file("cmd.sh")});
        int in = open("/dev/null", O_RDONLY);
        int out = open(console_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_ = start_program(dir, vectors, in, out, out, [] { return setpgid(0, 0) == 0; });
        close(in);
        close(out);
    }
    // A run still going is ended with its whole group, its command among
    // them.
    ~QuietRun()
    {
        if (!ended_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(console_.c_str());
    }
    int pid() const { return pid_; }
    bool running()
    {
        int status;
        if (ended_ || waitpid(pid_, &status, WNOHANG) != pid_)
            return !ended_;
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // The exit status once the run has ended; -2 when it still runs after
    // the deadline.
    int wait_exit() { return becomes([&] { return !running(); }) ? status_ : -2; }
    std::string console() const { return read_file(console_); }

private:
    std::string console_;
    int pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

const std::string shown_before_command = console_lines({banner_text, "T.GRA", "%H1", "%H2", "T.GRA"});

struct PassOnCase {
    const char* name;
    int signal;
};

using test_support::PrintTo;

class SignalDuringTheCommand : public testing::TestWithParam<PassOnCase> {};

TEST_P(SignalDuringTheCommand, IsPassedOnAndTheRunEnds)
{
    TempDir dir;
    Leftovers leftovers(dir);
    dir.write("T.GRA", drawing);
    write_interpreter(dir, "echo $$ > cmd.pid\nexec sleep 1000\n");
    QuietRun run(dir);
    ASSERT_TRUE(becomes([&] { return written_pid(dir, "cmd.pid") > 0; })) << run.console();
    kill(run.pid(), GetParam().signal);
    EXPECT_EQ(run.wait_exit(), 0) << "the run still waits for the command";
    EXPECT_EQ(run.console(), shown_before_command);
    EXPECT_EQ(dir.entries(), (Names{"T.GRA", "cmd.pid", "cmd.sh"}));
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringTheCommand,
    testing::Values(PassOnCase{"Sigterm", SIGTERM}, PassOnCase{"Sighup", SIGHUP}),
    case_name<PassOnCase>);

TEST(SignalDuringTheCommand, CommandThatOutlivesOneSigtermGetsTheNext)
{
    TempDir dir;
    Leftovers leftovers(dir);
    dir.write("T.GRA", drawing);
    // The command notes each SIGTERM and ends at the second. It sleeps in
    // short steps in the foreground and looks at the count between them:
    // a SIGTERM sent to it reaches the shell itself, whose trap runs when
    // the step ends. (A sleep in the background, killed by the trap, may
    // take the kill before it has become the sleep and so never end.)
    write_interpreter(dir,
                      "n=0\n"
                      "trap 'n=$((n+1)); echo TERM >> got.txt' TERM\n"
                      "echo $$ > cmd.pid\n"
                      "while [ $n -lt 2 ]; do\n"
                      "    sleep 0.1\n"
                      "done\n");
    QuietRun run(dir);
    ASSERT_TRUE(becomes([&] { return written_pid(dir, "cmd.pid") > 0; })) << run.console();
    auto got = [&] { return dir.exists("got.txt") ? dir.read("got.txt") : ""; };
    kill(run.pid(), SIGTERM);
    ASSERT_TRUE(becomes([&] { return got() == "TERM\n"; })) << "not passed on: " << got();
    EXPECT_TRUE(run.running()) << "the run did not wait for the command";
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << "the run still waits for the command";
    EXPECT_EQ(got(), "TERM\nTERM\n");
    EXPECT_EQ(run.console(), shown_before_command);
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

TEST(SignalDuringTheCommand, ReachesTheGroupOfACommandThatLeadsOne)
{
    TempDir dir;
    Leftovers leftovers(dir);
    dir.write("T.GRA", drawing);
    // The command makes itself the leader of a group (of a session) and
    // waits for a process it started.
    write_interpreter(dir, "exec setsid sh -c 'echo $$ > cmd.pid; sleep 1000 </dev/null >/dev/null 2>&1 &\n"
                           "echo $! > sleep.pid; wait'\n");
    QuietRun run(dir);
    ASSERT_TRUE(becomes([&] { return written_pid(dir, "sleep.pid") > 0; })) << run.console();
    const int sleeper = written_pid(dir, "sleep.pid");
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << "the run still waits for the command";
    EXPECT_TRUE(becomes([&] {
        char state = process_state(sleeper);
        return state == 'Z' || state == '?';
    })) << "the command's group did not get the signal";
    EXPECT_EQ(run.console(), shown_before_command);
}

// On a terminal: the run ends with the usual console once the command has
// gone, without "*Break*" and without the key prompt.
TEST(SignalDuringTheCommand, OnATerminalEndsWithTheUsualConsole)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        TempDir dir;
        Leftovers leftovers(dir);
        dir.write("T.GRA", drawing);
        write_interpreter(dir, "echo $$ > cmd.pid\nexec sleep 1000\n");
        PtyRun::Start how;
        how.env = {"STRIPER=*.GRA", "COMSPEC=" + dir.file("cmd.sh")};
        PtyRun run(dir, {"T"}, how);
        ASSERT_TRUE(becomes([&] { return written_pid(dir, "cmd.pid") > 0; })) << run.screen();
        run.signal(signal);
        EXPECT_EQ(run.wait_exit(30000), 0) << "the run still waits for the command";
        EXPECT_EQ(run.screen(), "\x1b[2J\x1b[H" + as_shown(shown_before_command));
        EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
        EXPECT_EQ(dir.read("T.GRA"), drawing);
    }
}

} // namespace
