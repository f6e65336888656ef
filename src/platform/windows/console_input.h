// The console's input on Windows, shared by the keyboard watcher and the
// line editor.
#pragma once

#include <windows.h>

namespace platform::windows {

// The console's input handle; valid when standard input is a console.
HANDLE console_input();
// Set whenever a request flag is set, so that a wait for keys can end.
HANDLE request_event();

// The input mode the tool runs in: no echo, no line editing, CTRL+C and
// CTRL+Break to the control handler. processed false: CTRL+C comes as a
// key, for the line editor and the key prompt.
void set_run_input_mode(bool processed = true);

// The line editor and the key prompt read the console themselves while the
// watcher rests.
void pause_watching();
void resume_watching();

} // namespace platform::windows
