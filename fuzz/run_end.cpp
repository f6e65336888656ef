// The end of a run, for the fuzz build: the process layer is replaced, so
// that exit_process throws instead of ending the process, and nothing is
// ever started.
#include <cerrno>

#include "harness.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

char** environment_entries()
{
    return environ;
}

SysError run_interpreter(const std::string&, const std::string&)
{
    return SysError{ENOSYS, "posix_spawn"};
}

std::uint16_t code_base()
{
    return 0x1234;
}

void exit_process(int)
{
    throw RunEnded{};
}

} // namespace platform
