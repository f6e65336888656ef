// Signal handlers, the terminal's modes and the keyboard watcher.
//
// On a terminal the tool runs with echo, line editing and XON/XOFF off, so
// that CTRL+S arrives as a byte; the keyboard watcher reads those bytes when
// SIGIO says that some have come. CTRL+C and CTRL+\ stay signals.
#include "platform/keyboard.h"

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console_charset.h"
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
// The watcher takes keys only while this is set: the line editor and the key
// prompt read the terminal themselves, and so does a child process.
volatile std::sig_atomic_t watching = 0;
// Set once the conversion has begun; until then keys typed ahead stay on
// the terminal for the name prompt.
volatile std::sig_atomic_t watch_wanted = 0;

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

// SIGTERM and SIGHUP come from outside the terminal's keys: a kill, a
// service manager, a session that has closed. Besides the stop request
// they note that nobody waits at the keyboard, and which signal a child
// process is to be given.
volatile std::sig_atomic_t asked_from_outside = 0;
volatile std::sig_atomic_t term_to_pass_on = 0;
volatile std::sig_atomic_t hangup_to_pass_on = 0;

void on_request_from_outside(int number)
{
    if (number == SIGTERM)
        term_to_pass_on = 1;
    else
        hangup_to_pass_on = 1;
    asked_from_outside = 1;
    keyboard_flags.stop = 1;
    keyboard_flags.any = 1;
}

void on_keyboard_input(int)
{
    int saved_errno = errno;
    unsigned char keys[64];
    ssize_t n;
    while (watching && watch_fd >= 0 && (n = read(watch_fd, keys, sizeof keys)) > 0) {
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

void on_suspend(int);

struct HandledSignal {
    int number;
    void (*handler)(int);
    // A request the user may have switched off: ignored at start, it stays
    // ignored (nohup ignores SIGHUP, a shell starts a background job with
    // SIGINT and SIGQUIT ignored).
    bool user_may_ignore;
};

// A reader of the console output that went away must not end the run in
// the middle of a record: SIGPIPE is ignored and console writes just fail.
// So is SIGXFSZ, whose default action would end the run at a file-size
// limit (ulimit -f): the write fails and is reported like a full disk.
// SIGIO belongs to the keyboard watcher alone.
const HandledSignal handled_signals[] = {
    {SIGINT, on_interrupt, true},
    {SIGQUIT, on_stop, true},
    {SIGTERM, on_request_from_outside, true},
    {SIGHUP, on_request_from_outside, true},
    {SIGTSTP, on_suspend, true},
    {SIGIO, on_keyboard_input, false},
    {SIGPIPE, SIG_IGN, false},
    {SIGXFSZ, SIG_IGN, false},
};
constexpr std::size_t handled_count = std::size(handled_signals);
struct sigaction saved_actions[handled_count];

bool found_ignored(std::size_t i)
{
    return saved_actions[i].sa_handler == SIG_IGN;
}

// Every signal of handled_signals.
sigset_t handled_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const HandledSignal& s : handled_signals)
        sigaddset(&set, s.number);
    return set;
}

void install_handlers(bool save)
{
    for (std::size_t i = 0; i < handled_count; ++i) {
        if (save)
            sigaction(handled_signals[i].number, nullptr, &saved_actions[i]);
        if (handled_signals[i].user_may_ignore && found_ignored(i))
            continue;
        struct sigaction action{};
        action.sa_handler = handled_signals[i].handler;
        action.sa_mask = handled_set();
        action.sa_flags = SA_RESTART;
        sigaction(handled_signals[i].number, &action, nullptr);
    }
}

// CTRL+Z: the shell gets its terminal back as it was while the run is
// stopped, and the run gets its own mode back when it goes on.
void on_suspend(int)
{
    int saved_errno = errno;
    termios current{};
    bool restore = termios_saved && tcgetattr(STDIN_FILENO, &current) == 0;
    if (restore)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    struct sigaction stop_now{}, ours{};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP); // the process stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &suspend, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (restore)
        tcsetattr(STDIN_FILENO, TCSANOW, &current);
    errno = saved_errno;
}

void start_watcher()
{
    const char* name = ttyname(STDIN_FILENO);
    if (!name)
        return;
    watch_fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (watch_fd < 0)
        return;
    // Some systems make a terminal signal its whole foreground process
    // group when O_ASYNC is switched on, other commands of a pipeline
    // included, whom SIGIO would end: the signals are claimed for this
    // process before and right after. O_ASYNC then stays on until the end.
    fcntl(watch_fd, F_SETOWN, getpid());
    int flags = fcntl(watch_fd, F_GETFL);
    if (flags < 0 || fcntl(watch_fd, F_SETFL, flags | O_ASYNC) != 0) {
        close(watch_fd);
        watch_fd = -1;
        return;
    }
    fcntl(watch_fd, F_SETOWN, getpid());
    watching = watch_wanted;
}

void stop_watcher()
{
    watching = 0;
    if (watch_fd < 0)
        return;
    int flags = fcntl(watch_fd, F_GETFL);
    if (flags >= 0)
        fcntl(watch_fd, F_SETFL, flags & ~O_ASYNC);
    close(watch_fd);
    watch_fd = -1;
}

} // namespace

termios run_mode()
{
    termios mode = saved_termios;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    // With NOFLSH the terminal keeps the console output on CTRL+C: the lines
    // written before the interrupt are shown whole, as the tool wrote them.
    mode.c_lflag |= ISIG | NOFLSH;
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void set_terminal_mode(const termios& mode)
{
    // At once rather than after the output has drained: output that the
    // terminal holds back must not keep the run from ending.
    if (termios_saved)
        while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0 && errno == EINTR) {
        }
}

bool terminal_saved()
{
    return termios_saved;
}

void pause_watching()
{
    watching = 0;
}

void resume_watching()
{
    watching = watch_wanted;
    // Keys that came while the watcher rested have had their signal.
    if (watching && watch_fd >= 0)
        raise(SIGIO);
}

void watch_keyboard()
{
    watch_wanted = 1;
    resume_watching();
}

void take_over_console()
{
    if (taken_over)
        return;
    taken_over = true;
    stdin_tty = isatty(STDIN_FILENO) == 1;
    stdout_tty = isatty(STDOUT_FILENO) == 1;
    init_console_charset(stdout_tty);
    // Only the foreground job may set the terminal or read from it; a run
    // started in the background leaves the terminal as it is.
    termios_saved = stdin_tty && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
                    tcgetattr(STDIN_FILENO, &saved_termios) == 0;
    install_handlers(true);
    if (termios_saved) {
        set_terminal_mode(run_mode());
        start_watcher();
    }
}

void hand_back_console()
{
    if (!taken_over)
        return;
    taken_over = false;
    // The run is over, and the process ends right behind this: a request
    // that comes now finds nothing left to interrupt, and must not end the
    // process by the default action that is put back. The signals stay
    // blocked until the process has ended.
    const sigset_t blocked = handled_set();
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    stop_watcher();
    set_terminal_mode(saved_termios);
    for (std::size_t i = 0; i < handled_count; ++i)
        sigaction(handled_signals[i].number, &saved_actions[i], nullptr);
}

void lend_console()
{
    watching = 0;
    set_terminal_mode(saved_termios);
    // The command inherits what was ignored at start, and what this
    // process ignores for itself as it was found; the signals caught here
    // reach it with their default action. This process goes on catching
    // them, so that keys meant for the command do not end it.
    for (std::size_t i = 0; i < handled_count; ++i) {
        if (found_ignored(i) || handled_signals[i].handler == SIG_IGN)
            sigaction(handled_signals[i].number, &saved_actions[i], nullptr);
    }
}

void take_back_console()
{
    install_handlers(false);
    set_terminal_mode(run_mode());
    clear_keyboard_flags();
    watching = watch_wanted;
}

bool ignored_at_start(int number)
{
    for (std::size_t i = 0; i < handled_count; ++i)
        if (handled_signals[i].number == number)
            return taken_over && handled_signals[i].user_may_ignore && found_ignored(i);
    return false;
}

bool asked_to_end_from_outside()
{
    return asked_from_outside != 0;
}

int take_signal_to_pass_on()
{
    if (term_to_pass_on) {
        term_to_pass_on = 0;
        return SIGTERM;
    }
    if (hangup_to_pass_on) {
        hangup_to_pass_on = 0;
        return SIGHUP;
    }
    return 0;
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
    const sigset_t blocked = handled_set();
    sigset_t previous;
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
    if (termios_saved)
        tcflush(STDIN_FILENO, TCIFLUSH);
}

bool wait_for_input_or_request()
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&blocked, s);
    // With these blocked between the look at the flags and the wait, a
    // request cannot slip in unseen.
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    bool ready = false;
    while (!keyboard_flags.interrupt && !keyboard_flags.stop) {
        if (ppoll(&in, 1, nullptr, &previous) >= 0 || errno != EINTR) {
            ready = true;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ready;
}

void wait_for_one_key()
{
    watching = 0;
    timespec pause{0, 100'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    discard_typed_ahead();
    termios mode = run_mode();
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    set_terminal_mode(mode);
    // Only a request made while the prompt stands ends the wait without a
    // key (a SIGTERM, say), and so does a terminal that has gone. A SIGTERM
    // or SIGHUP that came before means that nobody waits at the keyboard;
    // one that comes after the flags are cleared sets them again.
    keyboard_flags.interrupt = 0;
    keyboard_flags.stop = 0;
    unsigned char key;
    while (!asked_to_end_from_outside() && wait_for_input_or_request() &&
           read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    set_terminal_mode(run_mode());
}

} // namespace platform
