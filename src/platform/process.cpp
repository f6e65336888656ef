// The command interpreter, the environment, and the end of the process.
#include "platform/process.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/keyboard.h"

extern char** environ;

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv, bool& exact)
{
    exact = true;
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

char** environment_entries()
{
    return environ;
}

bool entry_exact(const char*)
{
    return true;
}

const char* default_interpreter()
{
    return "/bin/sh";
}

namespace {

// Only wakes the wait for the child: its end is then seen by waitpid.
void on_child_end(int) {}

// SIGTERM or SIGHUP for the run goes on to the command, which it concerns
// now: to its process, or to its process group when the command has made
// one of its own. The command stays in the run's group otherwise, as the
// terminal's foreground, so that it reads the terminal and gets its keys.
void pass_on(pid_t child, int number)
{
    kill(getpgid(child) == child ? -child : child, number);
}

// Waits until the child has ended, passing on every SIGTERM and SIGHUP that
// comes meanwhile. SIGCHLD, SIGTERM and SIGHUP are blocked on entry; they
// come in only inside sigsuspend, so that none slips in between a look and
// the wait.
void wait_for_child(pid_t child, const sigset_t& found_mask)
{
    struct sigaction on_end{}, found{};
    on_end.sa_handler = on_child_end;
    sigemptyset(&on_end.sa_mask);
    on_end.sa_flags = SA_NOCLDSTOP | SA_RESTART;
    sigaction(SIGCHLD, &on_end, &found);
    sigset_t waiting = found_mask;
    sigdelset(&waiting, SIGCHLD);
    for (;;) {
        int status;
        pid_t done = waitpid(child, &status, WNOHANG);
        // ECHILD: with SIGCHLD ignored at start, a child that ended before
        // the handler came leaves no status.
        if (done == child || (done < 0 && errno != EINTR))
            break;
        for (int number = take_signal_to_pass_on(); number != 0; number = take_signal_to_pass_on())
            pass_on(child, number);
        if (done == 0)
            sigsuspend(&waiting);
    }
    sigaction(SIGCHLD, &found, nullptr);
}

} // namespace

const char* working_directory_prefix()
{
    return "./";
}

SysError run_interpreter(const std::string& interpreter, const std::string& line)
{
    std::string dash_c = "-c";
    char* argv[] = {const_cast<char*>(interpreter.c_str()), dash_c.data(),
                    const_cast<char*>(line.c_str()), nullptr};
    // What the tool has shown comes before what the command shows.
    flush_console();
    // The command gets the terminal settings and the signal dispositions that
    // the tool found at start, and the signal mask; keys pressed while it
    // runs are its own.
    lend_console();
    sigset_t wake, found_mask;
    sigemptyset(&wake);
    for (int number : {SIGCHLD, SIGTERM, SIGHUP})
        sigaddset(&wake, number);
    sigprocmask(SIG_BLOCK, &wake, &found_mask);
    posix_spawnattr_t attributes;
    int error = posix_spawnattr_init(&attributes);
    if (error == 0) {
        posix_spawnattr_setsigmask(&attributes, &found_mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t child;
        error = posix_spawn(&child, interpreter.c_str(), nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        if (error == 0)
            wait_for_child(child, found_mask);
    }
    sigprocmask(SIG_SETMASK, &found_mask, nullptr);
    take_back_console();
    if (error != 0)
        return SysError{error, "posix_spawn"};
    return {};
}

std::uint16_t code_base()
{
    auto address = reinterpret_cast<std::uintptr_t>(&code_base);
    return static_cast<std::uint16_t>(address >> 12);
}

void exit_process(int status)
{
    std::exit(status);
}

} // namespace platform
