// Running the real binary on a pseudo-terminal, as a person at a terminal
// would meet it.
#pragma once

#include <functional>
#include <string>
#include <termios.h>
#include <vector>

#include "support/run_tool.h"

class PtyRun {
public:
    // Starts the tool in dir on a new terminal whose settings are the usual
    // ones of an interactive shell (canonical, echo, signals, XON/XOFF).
    PtyRun(const TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {});
    // As a job of a shell with job control: the tool runs in a process group
    // of its own in the foreground, below a session leader that waits for it.
    struct AsJob {};
    PtyRun(AsJob, const TempDir& dir, const std::vector<std::string>& args);
    // How else the tool is started: its environment, as a job or not, and
    // what runs in its process right before the program (signal
    // dispositions, limits), as a shell would have left them.
    struct Start {
        std::vector<std::string> env;
        bool as_job = false;
        std::function<void()> prepare;
    };
    PtyRun(const TempDir& dir, const std::vector<std::string>& args, const Start& how);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Types bytes at the keyboard.
    void send(const std::string& bytes);
    // Reads the screen until text has appeared; false after timeout_ms.
    bool wait_for(const std::string& text, int timeout_ms = 5000);
    // Everything the tool has written to the terminal so far.
    const std::string& screen() const { return screen_; }
    // Reads on until the tool has ended; its exit status, -1 for a signal,
    // -2 when it was still running after timeout_ms (it is killed then).
    int wait_exit(int timeout_ms = 10000);
    // Sends a signal to the tool.
    void signal(int number);
    // Sends a signal to the terminal's foreground process group.
    void signal_foreground(int number);
    // The terminal's foreground process group: for a run as a job, the
    // tool's own process id.
    int foreground_group() const;
    // The terminal's settings now, and as they were before the tool ran.
    termios settings() const;
    const termios& settings_before() const { return before_; }

private:
    void start(const TempDir& dir, const std::vector<std::string>& args, const Start& how);
    void read_available(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;
    int pid_ = -1;
    bool exited_ = false;
    int status_ = -2;
    std::string screen_;
    termios before_{};
};

// What the screen receives for bytes the tool writes: the terminal turns
// each LF into CR LF on its way out.
std::string as_shown(const std::string& bytes);

// True when the two settings agree in the flags and control keys that the
// tool changes.
bool same_terminal_settings(const termios& a, const termios& b);

// The mode of the name prompt and of the key prompt: no line editing, no
// echo, and keys that do not raise signals.
inline bool reads_keys_itself(const termios& mode)
{
    return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}
