// The command interpreter, the environment and the end of the process on
// Windows: COMSPEC (cmd.exe when it names none) runs the command line with
// "/C", started by CreateProcessW.
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/windows/console_input.h"
#include "platform/windows/windows_support.h"

#include <shellapi.h>

namespace platform {

namespace {

// The environment as the tool reads it, made once.
struct Environment {
    std::vector<std::string> entries;
    std::vector<bool> exact;
    std::vector<char*> pointers;
};

Environment& environment()
{
    static Environment environment;
    if (!environment.pointers.empty())
        return environment;
    // Windows keeps the names as they were set ("ComSpec", "striper") and
    // finds them blind to case; DOS kept them in upper case. The entries are
    // given with their names in upper case, so that COMSPEC and STRIPER are
    // found however they were written.
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
        std::string text;
        environment.exact.push_back(
            windows::narrow_exactly(entry, windows::user_code_page(), text));
        // Entries such as "=C:=C:\drawings" hold the current directory
        // of a drive; their names begin behind the first "=".
        std::size_t end = text.find('=', 1);
        for (std::size_t i = 0; i < end && i < text.size(); ++i)
            if (text[i] >= 'a' && text[i] <= 'z')
                text[i] = static_cast<char>(text[i] - 'a' + 'A');
        environment.entries.push_back(std::move(text));
    }
    if (block)
        FreeEnvironmentStringsW(block);
    for (std::string& entry : environment.entries)
        environment.pointers.push_back(entry.data());
    environment.pointers.push_back(nullptr);
    return environment;
}

} // namespace

std::vector<std::string> program_arguments(int, char**, bool& exact)
{
    // The arguments that the C runtime gives main are converted with
    // look-alikes: "a¹" would reach the tool as "a1", another file.
    exact = true;
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        std::string argument;
        if (!windows::narrow_exactly(wide[i], windows::user_code_page(), argument))
            exact = false;
        arguments.push_back(std::move(argument));
    }
    if (wide)
        LocalFree(wide);
    return arguments;
}

char** environment_entries()
{
    return environment().pointers.data();
}

bool entry_exact(const char* entry)
{
    Environment& all = environment();
    for (std::size_t i = 0; i < all.entries.size(); ++i)
        if (all.pointers[i] == entry)
            return all.exact[i];
    return true;
}

const char* default_interpreter()
{
    return "cmd.exe";
}

const char* working_directory_prefix()
{
    // cmd.exe's own commands take a slash for the start of a switch.
    return ".\\";
}

SysError run_interpreter(const std::string& interpreter, const std::string& line)
{
    // cmd.exe takes the text behind /C for the command line; in double
    // quotes of its own, the line's quotes stay as the line has them (cmd
    // takes away the first and the last quote of such a text).
    std::wstring command = L"\"" + windows::widen(interpreter, windows::user_code_page()) +
                           L"\" /C \"" + windows::widen(line, windows::user_code_page()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // What the tool has shown comes before what the command shows.
    flush_console();
    // The command gets the console as the tool found it; keys pressed while
    // it runs are its own.
    lend_console();
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &child);
    SysError error;
    if (started) {
        // The close of the console (or the system's shutdown) ends the
        // wait: Windows gives the command the same event, and ends the run
        // a few seconds after it unless the run has ended by then.
        HANDLE waits[] = {child.hProcess, windows::request_event()};
        const DWORD count = waits[1] ? 2 : 1;
        while (WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 &&
               !asked_to_end_from_outside()) {
        }
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    } else {
        error = windows::last_error("CreateProcessW");
        // Every reason but a lack of memory is a command that cannot start.
        if (error.number != ENOMEM)
            error.number = ENOENT;
    }
    take_back_console();
    return error;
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
