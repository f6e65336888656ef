// Process start and end: arguments, environment, the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// The program's arguments behind its name, as the user gave them. Windows
// holds them in UTF-16 and the tool takes them in the ANSI code page:
// `exact` becomes false when one has a character that the code page lacks
// or holds only as a look-alike (a best-fit character, such as "1" for
// "¹"), which stands as "?" in it. On POSIX they are argv's bytes.
std::vector<std::string> program_arguments(int argc, char** argv, bool& exact);

// The environment entries as the process received them, in order.
char** environment_entries();

// False for an entry of environment_entries whose text has a character that
// the ANSI code page lacks or holds only as a look-alike, given as "?"
// (Windows); always true on POSIX.
bool entry_exact(const char* entry);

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
