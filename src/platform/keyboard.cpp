// Signal handlers, the terminal's modes and the keyboard watcher.
//
// On a terminal the tool runs with echo, line editing and XON/XOFF off, so
// that CTRL+S arrives as a byte; the keyboard watcher reads those bytes when
// SIGIO says that some have come. CTRL+C and CTRL+\ stay signals.
#include "platform/keyboard.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console_state.h"

namespace platform {

KeyboardFlags keyboard_flags{};

namespace {

constexpr unsigned char pause_key = 0x13; // CTRL+S

bool stdin_tty = false;
bool stdout_tty = false;
bool taken_over = false;

termios saved_termios{};
bool termios_saved = false;

// The watcher reads the terminal through a descriptor of its own, so that
// the status flags of the shell's descriptor stay as they are.
int watch_fd = -1;

constexpr int handled_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGIO, SIGPIPE};
struct sigaction saved_actions[sizeof handled_signals / sizeof handled_signals[0]];

void on_interrupt(int)
{
    keyboard_flags.interrupt = 1;
    keyboard_flags.any = 1;
}

void on_stop(int)
{
    keyboard_flags.stop = 1;
    keyboard_flags.any = 1;
}

void on_keyboard_input(int)
{
    int saved_errno = errno;
    unsigned char keys[64];
    ssize_t n;
    while (watch_fd >= 0 && (n = read(watch_fd, keys, sizeof keys)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (keys[i] == pause_key)
                keyboard_flags.pause = 1;
            else
                keyboard_flags.key = 1;
        }
        keyboard_flags.any = 1;
    }
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), struct sigaction* saved)
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int s : handled_signals)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, saved);
}

void set_watching(bool on)
{
    if (watch_fd < 0)
        return;
    int flags = fcntl(watch_fd, F_GETFL);
    if (flags >= 0)
        fcntl(watch_fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC);
}

} // namespace

termios run_mode()
{
    termios mode = saved_termios;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    mode.c_lflag |= ISIG;
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void set_terminal_mode(const termios& mode)
{
    if (termios_saved)
        while (tcsetattr(STDIN_FILENO, TCSADRAIN, &mode) != 0 && errno == EINTR) {
        }
}

bool terminal_saved()
{
    return termios_saved;
}

void pause_watching()
{
    set_watching(false);
}

void resume_watching()
{
    set_watching(true);
}

void take_over_console()
{
    static bool first = true;
    if (first) {
        stdin_tty = isatty(STDIN_FILENO) == 1;
        stdout_tty = isatty(STDOUT_FILENO) == 1;
        termios_saved = stdin_tty && tcgetattr(STDIN_FILENO, &saved_termios) == 0;
        first = false;
    }
    if (taken_over)
        return;
    taken_over = true;

    install(SIGINT, on_interrupt, &saved_actions[0]);
    install(SIGQUIT, on_stop, &saved_actions[1]);
    install(SIGTERM, on_stop, &saved_actions[2]);
    install(SIGHUP, on_stop, &saved_actions[3]);
    install(SIGIO, on_keyboard_input, &saved_actions[4]);
    // A reader of the console output that went away must not end the run
    // in the middle of a record; console writes just fail then.
    install(SIGPIPE, SIG_IGN, &saved_actions[5]);

    if (termios_saved) {
        set_terminal_mode(run_mode());
        const char* name = ttyname(STDIN_FILENO);
        if (name)
            watch_fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (watch_fd >= 0) {
            fcntl(watch_fd, F_SETOWN, getpid());
            set_watching(true);
        }
    }
}

void hand_back_console()
{
    if (!taken_over)
        return;
    taken_over = false;
    if (watch_fd >= 0) {
        set_watching(false);
        close(watch_fd);
        watch_fd = -1;
    }
    set_terminal_mode(saved_termios);
    for (std::size_t i = 0; i < sizeof handled_signals / sizeof handled_signals[0]; ++i)
        sigaction(handled_signals[i], &saved_actions[i], nullptr);
}

void lend_console()
{
    set_watching(false);
    set_terminal_mode(saved_termios);
}

void take_back_console()
{
    set_terminal_mode(run_mode());
    set_watching(true);
    clear_keyboard_flags();
}

bool stdin_is_console()
{
    return stdin_tty;
}

bool stdout_is_console()
{
    return stdout_tty;
}

void wait_for_keyboard_request()
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : handled_signals)
        sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    while (!keyboard_flags.any)
        sigsuspend(&previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void clear_keyboard_flags()
{
    keyboard_flags.any = 0;
    keyboard_flags.interrupt = 0;
    keyboard_flags.stop = 0;
    keyboard_flags.pause = 0;
    keyboard_flags.key = 0;
}

void discard_typed_ahead()
{
    if (stdin_tty)
        tcflush(STDIN_FILENO, TCIFLUSH);
}

void wait_for_one_key()
{
    set_watching(false);
    timespec pause{0, 100'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    discard_typed_ahead();
    termios mode = run_mode();
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    set_terminal_mode(mode);
    unsigned char key;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // A signal that asks the process to go (SIGTERM, SIGHUP) ends the wait.
    while (!keyboard_flags.stop) {
        int ready = poll(&in, 1, -1);
        if (ready > 0) {
            if (read(STDIN_FILENO, &key, 1) != -1 || errno != EINTR)
                break;
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
    }
    set_terminal_mode(run_mode());
}

} // namespace platform
