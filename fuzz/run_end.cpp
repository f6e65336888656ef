// The end of a run, for the fuzz build.
//
// The failure layer is compiled here whole, as it is in the tool, so that
// its guard against a second ending can be re-armed for the next input. The
// process layer is replaced: exit_process throws instead of ending the
// process, and nothing is ever started.
#include "failure/failure.cpp"

#include <cerrno>

#include "harness.h"
#include "platform/process.h"

extern char** environ;

void rearm_failures()
{
    ending = false;
}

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
