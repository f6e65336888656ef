// Process start and end: arguments, environment, the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// The environment entries as the process received them, in order.
char** environment_entries();

// Runs interpreter with "-c" and line and waits for it; the exit status is
// not looked at. A SIGTERM or SIGHUP for the run while it waits is passed
// on to the command. Fails with the errno of a start that did not happen.
SysError run_interpreter(const std::string& interpreter, const std::string& line);

// A number fixed for one run, derived from where the code was loaded.
std::uint16_t code_base();

[[noreturn]] void exit_process(int status);

} // namespace platform
