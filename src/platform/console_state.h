// Terminal modes shared by the keyboard watcher and the line editor.
#pragma once

#include <termios.h>

namespace platform {

// The tool's own mode: no echo, no line editing, no XON/XOFF, signals on
// without flushing the terminal's queues.
termios run_mode();
void set_terminal_mode(const termios& mode);
// True when standard input is a terminal whose settings were saved.
bool terminal_saved();

// The line editor reads the terminal itself while the watcher rests.
void pause_watching();
void resume_watching();

// Waits until standard input has a byte to read; false when an interrupt or
// stop request comes first. Reads restart after a signal, this wait does not.
bool wait_for_input_or_request();

} // namespace platform
