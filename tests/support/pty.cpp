/*
 * Runs the tool in a child process on a fresh pseudo-terminal while the test holds the master
 * side. The constructors all end in start(), which opens the terminal and forks; the test then
 * types through send() and waits with wait_for() or wait_exit(). Output reaches screen_ only while
 * one of those two waits is reading, so screen() is as fresh as the last wait. The test also keeps
 * its own slave descriptor, through which settings() can still be asked after the tool has ended.
 */
#include "support/pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

PtyRun::PtyRun(const TempDir& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& env)
{
    start(dir, args, Start{env, false, {}});
}

PtyRun::PtyRun(AsJob, const TempDir& dir, const std::vector<std::string>& args)
{
    start(dir, args, Start{{}, true, {}});
}

PtyRun::PtyRun(const TempDir& dir, const std::vector<std::string>& args, const Start& how)
{
    start(dir, args, how);
}

void PtyRun::start(const TempDir& dir, const std::vector<std::string>& args, const Start& how)
{
    termios mode{};
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD | B38400;
    mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    // Control codes by key: 3 is Ctrl-C and octal 032 is 26, Ctrl-Z. Entries not listed keep the 0
    // from mode{}, which on Linux switches that key off.
    const cc_t defaults[][2] = {{VINTR, 3},  {VQUIT, 034}, {VERASE, 0177}, {VKILL, 025},
                                {VEOF, 4},   {VSTART, 021}, {VSTOP, 023}, {VSUSP, 032},
                                {VMIN, 1},   {VTIME, 0}};
    for (const auto& d : defaults)
        mode.c_cc[d[0]] = d[1];
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, &mode, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Taken before the fork, so the tool cannot have changed anything yet.
    tcgetattr(slave_, &before_);

    std::vector<std::string> environment = {"TERM=xterm"};
    environment.insert(environment.end(), how.env.begin(), how.env.end());
    ExecVectors vectors(striper_argv(args), environment);

    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so
        // setsid has to come first.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        close(master_);
        // If the slave already was descriptor 0, 1 or 2, closing it would take away a standard
        // stream just set up.
        if (slave_ > 2)
            close(slave_);
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        if (how.as_job) {
            pid_t job = fork();
            if (job > 0) {
                int status;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                // The leader passes the job's status on: exit 3 stays 3, but a job killed by a
                // signal becomes 126, so wait_exit() does not give -1 for it.
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
            }
            // The new group starts in the background, where tcsetpgrp raises SIGTTOU and would
            // stop the job. The signal is ignored for that call and then reset, since an ignored
            // signal stays ignored across execve.
            setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(0, getpid());
            ::signal(SIGTTOU, SIG_DFL);
        }
        if (how.prepare)
            how.prepare();
        execve(vectors.argv()[0], vectors.argv(), vectors.envp());
        _exit(127);
    }
}

PtyRun::~PtyRun()
{
    // After wait_exit() has collected the child its id may belong to another process, so exited_
    // must prevent a second kill.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

void PtyRun::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("write to terminal failed");
        done += static_cast<std::size_t>(n);
    }
}

// Does at most one read; a timeout or a failed poll leaves screen_ as it was.
void PtyRun::read_available(int timeout_ms)
{
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, timeout_ms) <= 0)
        return;
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0)
        screen_.append(buffer, static_cast<std::size_t>(n));
}

// Searches the whole screen since the start, so text that appeared before the call counts at once.
bool PtyRun::wait_for(const std::string& text, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (screen_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        read_available(static_cast<int>(std::min<long>(left.count(), 50)));
    }
    return true;
}

int PtyRun::wait_exit(int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!exited_) {
        int status;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            exited_ = true;
            status_ = -2;
            break;
        }
        // Reading between the checks keeps the terminal's buffer from filling, which would block
        // the tool in a write and keep it from ending.
        read_available(20);
    }
    // What the tool wrote last is still on its way through the terminal.
    for (int i = 0; i < 5; ++i)
        read_available(10);
    return status_;
}

void PtyRun::signal(int number)
{
    kill(pid_, number);
}

void PtyRun::signal_foreground(int number)
{
    pid_t group = tcgetpgrp(master_);
    // tcgetpgrp gives -1 on failure, and kill(-group) would then signal process 1.
    if (group > 0)
        kill(-group, number);
}

int PtyRun::foreground_group() const
{
    return tcgetpgrp(master_);
}

termios PtyRun::settings() const
{
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

bool same_terminal_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A CR already there is kept, as ONLCR does: "a\r\n" becomes "a\r\r\n".
std::string as_shown(const std::string& bytes)
{
    std::string shown;
    for (char c : bytes) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}
