// On a terminal console output is written at once, each piece as it is
// shown, and never gathered: a run whose output the terminal holds back
// (output stopped, as CTRL+S does on a terminal that handles it) waits in
// that one write, and a signal sent meanwhile ends it right behind it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/pty.h"
#include "support/run_tool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the process sleeps in a write to a terminal.
bool held_in_terminal_write(pid_t pid)
{
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        const std::string waits_in = first_line_of(wchan);
        if (waits_in.find("n_tty_write") != std::string::npos ||
            waits_in.find("wait_woken") != std::string::npos)
            return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The first thing a run shows on a terminal is the clearing of the screen,
// on its own: were it gathered with the banner and the file name, the
// signal would end the run behind those.
TEST(TerminalConsole, SignalWhileTheFirstWriteIsHeldEndsTheRunRightBehindIt)
{
    const std::string drawing = "%Ngraph GRAF\r\n%Creator: terminal console\r\n"
                                "%,-1,Frame,\r\nL,4,0,0,10,10,\r\n";
    TempDir dir;
    dir.write("T.GRA", drawing);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
    ExecVectors vectors(striper_argv({"T"}), {"TERM=xterm"});
    // The terminal becomes the run's own, as a shell's is.
    const pid_t pid = start_program(dir, vectors, slave, slave, slave, [] {
        return setsid() >= 0 && ioctl(STDIN_FILENO, TIOCSCTTY, 0) == 0;
    });
    ASSERT_GT(pid, 0);
    Reaper reaper{pid};

    ASSERT_TRUE(held_in_terminal_write(pid)) << "the run never waited for the terminal";
    kill(pid, SIGTERM);
    ASSERT_EQ(tcflow(slave, TCOON), 0);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.reaped = true;
    close(slave);
    std::string screen;
    char buffer[4096];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0)
            break;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        screen.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // SIGTERM comes from no one at the keyboard: no key is asked for.
    EXPECT_EQ(screen, as_shown("\x1b[2J\x1b[H*Break*"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

} // namespace
