// striper-one's system steps on POSIX.
#include "striper_one_steps.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs striper as a child with its standard output in a pipe, and holds the searches and writes
// around that run. run_striper is the centre: its signal handlers only note a number and write a
// byte to a second pipe, and its one loop polls both pipes, passes signals on, hands output to the
// caller and reaps the child. The handlers and the loop share caught_signal, signal_to_pass and
// wake_fd. The lookups return plain values or nothing and keep no state.
extern char** environ;

namespace striper_one {

const char* const striper_file_name = "striper";

// Asks /proc first and resolves argv0 only if that fails. An argv0 without a slash says nothing
// about the place, so the result is then "".
std::string own_directory(const char* argv0)
{
    std::string path;
    char link[4096];
    ssize_t n = readlink("/proc/self/exe", link, sizeof link);
    // readlink adds no terminating zero and cuts a long target silently, so a completely filled
    // buffer counts as a failure.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof link) {
        path.assign(link, static_cast<std::size_t>(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        char* real = realpath(argv0, nullptr);
        if (real) {
            path = real;
            std::free(real);
        }
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    // "/usr/bin/x" gives "/usr/bin"; for "/x" the slash is at 0 and must stay, or the root would
    // turn into "", which means unknown.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_program(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> path_directories()
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/bin:/usr/bin";
    std::vector<std::string> directories;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = list.find(':', start);
        // At the last entry colon is npos, and substr cuts the huge count down to the end of the
        // list. Empty entries are kept: "/bin::/opt" gives "/bin", "" and "/opt", and in_directory
        // reads "" as the working directory.
        directories.push_back(list.substr(start, colon - start));
        if (colon == std::string::npos)
            return directories;
        start = colon + 1;
    }
}

bool has_directory(const std::string& name)
{
    return name.find('/') != std::string::npos;
}

std::optional<std::string> follow_up_template()
{
    constexpr std::string_view name = "STRIPER=";
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text = *entry;
        if (text.substr(0, name.size()) == name) {
            // An empty value ends the search as well: a later duplicate entry is not looked at.
            if (text.size() == name.size())
                return std::nullopt;
            return std::string(text.substr(name.size()));
        }
    }
    return std::nullopt;
}

std::string in_directory(const std::string& directory, const std::string& file)
{
    return (directory.empty() ? "." : directory) + "/" + file;
}

std::optional<FileId> regular_file_id(const std::string& path, Encoding)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // An inode number is unique only within its device, so both are needed. Two hard links to one
    // file compare equal.
    return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

// The signals that would end this program while striper runs, and the
// ones of them that are passed on to it: a terminal sends CTRL+C and
// CTRL+\ to striper itself, a kill or hang-up comes to this program alone.
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile sig_atomic_t caught_signal = 0;
volatile sig_atomic_t signal_to_pass = 0;
int wake_fd = -1; // the write end of a pipe that wakes the wait

void wake()
{
    // A handler can run between a failed call and the check of its errno, so the write here must
    // leave errno as it was.
    int saved = errno;
    char byte = 0;
    if (wake_fd >= 0)
        (void)!write(wake_fd, &byte, 1);
    errno = saved;
}

void on_ending_signal(int signal)
{
    // The first signal is the one reported at the end; signal_to_pass below takes the latest
    // instead.
    if (caught_signal == 0)
        caught_signal = signal;
    if (signal == SIGTERM || signal == SIGHUP)
        signal_to_pass = signal;
    wake();
}

void on_child(int)
{
    wake();
}

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a reader that has gone: nothing to tell it
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads what the pipe holds now; false at its end or on an error.
bool read_available(int fd, const std::function<void(std::string_view)>& take, int& error)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            take(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // This return needs a descriptor with O_NONBLOCK set; on a blocking one, read would wait
        // for as long as some process holds the write end.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0)
            error = errno;
        return false;
    }
}

// A descriptor at 3 or above, so that the child's dup2 onto 0, 1 or 2
// never meets it there.
int above_standard(int fd)
{
    if (fd > 2)
        return fd;
    // If the program was started with descriptor 1 closed, a pipe end may land there; it moves to
    // the lowest free number from 3 on and stays close-on-exec.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

} // namespace

RunEnd run_striper(const std::string& program, int argc, char** argv, int first,
                   const std::function<void(std::string_view)>& take)
{
    RunEnd end;
    int output[2], waker[2];
    // Close-on-exec leaves the child only the copy made on its descriptor 1. The waker does not
    // block at either end: a full pipe cannot hang a handler, and the draining loop stops when the
    // pipe is empty.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(waker, O_CLOEXEC | O_NONBLOCK) != 0) {
        end.way = RunEnd::Way::lost;
        end.number = errno;
        return end;
    }
    output[0] = above_standard(output[0]);
    output[1] = above_standard(output[1]);
    wake_fd = waker[1];

    // Signals: the ones that would end this program are noted (unless they
    // were ignored at the start, which striper keeps too); SIGPIPE is
    // ignored here, so that a reader gone away does not end the wait. The
    // child starts with the dispositions and the mask found at the start.
    sigset_t original_mask, blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    for (int signal : ending_signals)
        sigaddset(&blocked, signal);
    // A signal that comes before the child's pid is known stays pending until the mask is restored
    // after the start, and so can still be passed on.
    sigprocmask(SIG_BLOCK, &blocked, &original_mask);
    sigset_t to_default;
    sigemptyset(&to_default);
    struct sigaction noting {}, on_exit {}, ignoring {}, saved[4] {}, saved_child {}, saved_pipe {};
    noting.sa_handler = on_ending_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; ++i) {
        sigaction(ending_signals[i], nullptr, &saved[i]);
        if (saved[i].sa_handler != SIG_IGN) {
            sigaction(ending_signals[i], &noting, nullptr);
            sigaddset(&to_default, ending_signals[i]);
        }
    }
    on_exit.sa_handler = on_child;
    sigemptyset(&on_exit.sa_mask);
    // SA_NOCLDSTOP keeps a child that is merely stopped from waking the wait.
    on_exit.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &on_exit, &saved_child);
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    sigaction(SIGPIPE, &ignoring, &saved_pipe);
    // An ignored signal stays ignored across exec, unlike a caught one, so without this the child
    // would inherit the SIG_IGN set just above.
    if (saved_pipe.sa_handler != SIG_IGN)
        sigaddset(&to_default, SIGPIPE);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &original_mask);
    posix_spawnattr_setsigdefault(&attributes, &to_default);
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    // With argc 5 and first 2, the child gets program, argv[2], argv[3] and argv[4], then the null
    // pointer that ends the list.
    for (int i = first; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    pid_t child = -1;
    int started = posix_spawn(&child, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held a write end itself, the pipe would never report its end.
    close(output[1]);
    sigprocmask(SIG_SETMASK, &original_mask, nullptr);

    if (started != 0) {
        end.way = RunEnd::Way::not_started;
        end.number = started;
    } else {
        bool open = true;
        int lost = 0;
        for (;;) {
            // Passing on comes before waitpid: the child is not reaped yet, so its pid cannot
            // belong to another process.
            if (signal_to_pass != 0) {
                kill(child, signal_to_pass);
                signal_to_pass = 0;
            }
            int status = 0;
            // A child that ends between this check and poll is not missed: its SIGCHLD leaves a
            // byte in the waker, and poll returns at once.
            pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                // What striper wrote is in the pipe now; a process that it
                // started and left running may hold the pipe open, and is not
                // waited for.
                if (open) {
                    fcntl(output[0], F_SETFL, O_NONBLOCK);
                    read_available(output[0], take, lost);
                }
                if (WIFSIGNALED(status)) {
                    end.way = RunEnd::Way::killed;
                    end.number = WTERMSIG(status);
                } else {
                    end.number = WEXITSTATUS(status);
                }
                break;
            }
            // poll skips a negative descriptor. Once the output has ended it must be left out, or
            // its hang-up would make every poll return immediately.
            pollfd waits[2] = {{waker[0], POLLIN, 0}, {open ? output[0] : -1, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 && errno != EINTR)
                break;
            if (waits[0].revents != 0) {
                char drained[64];
                // The waker is emptied before the loop goes back to its checks. Emptying it
                // between the checks and poll could swallow the byte of a signal not yet handled.
                while (read(waker[0], drained, sizeof drained) > 0) {
                }
            }
            if (open && waits[1].revents != 0) {
                char buffer[65536];
                // One read a round, so that signals and the child's end are still looked at while
                // striper writes without a pause.
                ssize_t n = read(output[0], buffer, sizeof buffer);
                if (n > 0)
                    take(std::string_view(buffer, static_cast<std::size_t>(n)));
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    open = false;
            }
        }
        // A failed read replaces only a success; a non-zero status or a killing signal tells more
        // and is kept.
        if (lost != 0 && end.way == RunEnd::Way::exited && end.number == 0) {
            end.way = RunEnd::Way::lost;
            end.number = lost;
        }
    }
    close(output[0]);

    // Back to the dispositions of the start, but for the ones noted.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // The signals are blocked again so that no handler runs while the pipe it writes to is taken
    // down. SIGPIPE is not put back: later writes to a reader that has gone fail with an error,
    // and write_all returns.
    for (int i = 0; i < 4; ++i)
        sigaction(ending_signals[i], &saved[i], nullptr);
    sigaction(SIGCHLD, &saved_child, nullptr);
    wake_fd = -1;
    close(waker[0]);
    close(waker[1]);
    // A signal that came during the restoring is delivered here, under the disposition of the
    // start.
    sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    end.caught = caught_signal;
    return end;
}

void pass_on(std::string_view bytes)
{
    write_all(1, bytes);
}

void write_line(bool to_error, const std::vector<Piece>& pieces)
{
    write_all(to_error ? 2 : 1, line_in_user_charset(pieces) + '\n');
}

std::string error_text(int number)
{
    return std::strerror(number);
}

std::string signal_text(int number)
{
    const char* text = strsignal(number);
    return text ? text : "an unknown signal";
}

// The default action must be set and the signal unblocked before raise, or it would be caught,
// ignored or left pending. _exit is reached only if the signal did not end the process: 2 would
// give status 130.
void end_by_signal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

} // namespace striper_one
