// The command interpreter, the environment, and the end of the process.
#include "platform/process.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/keyboard.h"

extern char** environ;

namespace platform {

char** environment_entries()
{
    return environ;
}

const char* default_interpreter()
{
    return "/bin/sh";
}

namespace {

bool safe_in_shell(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '/' || c == ':' || c == '-';
}

} // namespace

std::string quoted_for_interpreter(std::string_view name)
{
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && safe_in_shell(static_cast<unsigned char>(c));
    if (plain)
        return std::string(name);
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

SysError run_interpreter(const std::string& interpreter, const std::string& line)
{
    std::string dash_c = "-c";
    char* argv[] = {const_cast<char*>(interpreter.c_str()), dash_c.data(),
                    const_cast<char*>(line.c_str()), nullptr};
    // The command gets the terminal settings and the signal dispositions that
    // the tool found at start; keys pressed while it runs are its own.
    lend_console();
    pid_t child;
    int error = posix_spawn(&child, interpreter.c_str(), nullptr, nullptr, argv, environ);
    if (error == 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    take_back_console();
    if (error != 0)
        return SysError{error, "posix_spawn"};
    return {};
}

std::uint16_t code_base()
{
    auto address = reinterpret_cast<std::uintptr_t>(&code_base);
    return static_cast<std::uint16_t>(address >> 12);
}

void exit_process(int status)
{
    std::exit(status);
}

} // namespace platform
