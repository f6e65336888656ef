// Signals and the terminal's keys, seen as one-byte flags.
//
// CTRL+C (SIGINT) is the interrupt key, CTRL+\ (SIGQUIT) stands for the STOP
// key, SIGTERM and SIGHUP are interrupt requests of their own, and CTRL+S on
// a terminal is the pause key. Handlers only set flags; the main flow reads
// them between steps. A signal that was ignored when the run began stays
// ignored; SIGPIPE and SIGXFSZ are ignored, so that a console reader that
// has gone or a file-size limit makes a write fail instead of ending the
// run.
#pragma once

#include <csignal>

namespace platform {

struct KeyboardFlags {
    volatile std::sig_atomic_t any;       // one of the others is set
    volatile std::sig_atomic_t interrupt; // CTRL+C
    volatile std::sig_atomic_t stop;      // STOP key, SIGTERM, SIGHUP
    volatile std::sig_atomic_t pause;     // CTRL+S
    volatile std::sig_atomic_t key;       // any other key, during a pause
};
extern KeyboardFlags keyboard_flags;

inline bool keyboard_request_pending() { return keyboard_flags.any != 0; }

// Notes whether standard input and output are terminals, installs the
// handlers and, on a terminal of which the run is the foreground job,
// switches off echo, line editing and XON/XOFF so that CTRL+S reaches the
// tool. Called once, first thing.
void take_over_console();

// Gives back everything take_over_console changed: terminal settings, file
// status flags, signal dispositions. The signals it handled stay blocked
// from then on: call it only when the process is about to end. Safe to call
// more than once.
void hand_back_console();

// Around a child process: the terminal as found at start, no watching, and
// the signal dispositions as found at start for the signals that are
// ignored, so that the child inherits them (the caught ones reach it with
// their default action); then the tool's own mode again with every request
// of meanwhile dropped.
void lend_console();
void take_back_console();

// From now on keys pressed on the terminal are taken out of its input and
// watched for CTRL+S; before, they wait there for the name prompt.
void watch_keyboard();

// True when number, one of the requests above, was ignored when the run
// began: its key does nothing where the tool reads keys itself.
bool ignored_at_start(int number);

// True once a SIGTERM or SIGHUP has come: the run was asked to end from
// outside, and nobody waits at the keyboard for a key prompt.
bool asked_to_end_from_outside();

// SIGTERM or SIGHUP when one has come since it was last taken, to be passed
// on to a child process; 0 when none is left. SIGTERM is taken first.
int take_signal_to_pass_on();

bool stdin_is_console();
bool stdout_is_console();

// While a pause lasts: sleeps until the next request arrives. Returns at
// once when one is already pending.
void wait_for_keyboard_request();

// Clears every flag.
void clear_keyboard_flags();

// Discards keys typed ahead on the terminal.
void discard_typed_ahead();

// The key prompt's wait: a short pause, typed-ahead keys discarded, then
// one key read without echo. A SIGTERM or SIGHUP at any time of the run, or
// a terminal that has gone, ends it without a key.
void wait_for_one_key();

} // namespace platform
