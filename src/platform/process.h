// Process start and end: arguments, environment, the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// The environment entries as the process received them, in order.
char** environment_entries();

// The command interpreter when COMSPEC names none: /bin/sh on POSIX,
// cmd.exe on Windows.
const char* default_interpreter();

// What goes before a name of the working directory so that no command takes
// the name for an option: "./" on POSIX, ".\" on Windows.
const char* working_directory_prefix();

// Runs interpreter with line and waits for it: "-c" and line on POSIX, "/C"
// and line on Windows. The exit status is not looked at. A SIGTERM or SIGHUP
// for the run while it waits (on Windows, a close, logoff or shutdown
// event) is passed on to the command. Fails with the errno of a start that
// did not happen.
SysError run_interpreter(const std::string& interpreter, const std::string& line);

// A number fixed for one run, derived from where the code was loaded.
std::uint16_t code_base();

[[noreturn]] void exit_process(int status);

} // namespace platform
