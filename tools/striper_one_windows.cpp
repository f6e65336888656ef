// striper-one's system steps on Windows. Names and paths are in the ANSI
// code page, as the program's arguments arrive; striper's texts are
// Shift-JIS (code page 932). A console is written in UTF-16, so it shows
// every text.
#include "striper_one_steps.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "platform/windows/windows_support.h"

namespace striper_one {

// Runs striper as a child process with its output in a pipe, and does the searches and console
// writes around that run. run_striper cuts its own command line behind the arguments it used,
// starts the child with the rest, then alternates between emptying the pipe and a short wait on
// the process. A console handler on another thread records CTRL+C or CTRL+Break in caught_event,
// which run_striper reports at its end. Paths are widened for the system calls, and output goes
// out as UTF-16 to a console and as bytes elsewhere.
const char* const striper_file_name = "striper.exe";

namespace {

using platform::windows::narrow;
using platform::windows::widen;

std::wstring wide(std::string_view text)
{
    return widen(text, CP_ACP);
}

} // namespace

std::string own_directory(const char*)
{
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer's size returned, so n equal to the size is a
    // failure too.
    if (n == 0 || n >= path.size())
        return "";
    path.resize(n);
    std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return "";
    std::string directory;
    return platform::windows::narrow_exactly(path.substr(0, separator), CP_ACP, directory)
               ? directory
               : "";
}

bool is_program(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // Existence is all that is tested, apart from directories: neither the extension nor the
    // content is looked at.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> path_directories()
{
    std::vector<std::string> directories;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    std::size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop. An unset PATH runs it once on an
    // empty entry and gives no directories.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string directory = list.substr(start, end - start);
        // Quotes around an entry are not part of the directory's name. The size test keeps a lone
        // quote from counting as both ends.
        if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"')
            directory = directory.substr(1, directory.size() - 2);
        if (!directory.empty())
            directories.push_back(directory);
        start = end + 1;
    }
    return directories;
}

bool has_directory(const std::string& name)
{
    // The colon counts because "C:striper.exe" already names a place, on drive C, and is not a
    // name to look for on PATH.
    return name.find_first_of("/\\:") != std::string::npos;
}

std::string in_directory(const std::string& directory, const std::string& file)
{
    if (directory.empty())
        return ".\\" + file;
    char last = directory.back();
    // No backslash goes behind a colon: "C:" means the current directory of that drive, while
    // "C:\" would be its root.
    return directory + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + file;
}

std::optional<std::string> follow_up_template()
{
    // striper finds its variable blind to case, as Windows does.
    for (char** entry = _environ; entry && *entry; ++entry) {
        std::string_view text = *entry;
        // The size is tested first, so that substr(8) stays in range. An entry of exactly 8
        // characters has an empty value and gives nothing, and the search stops there.
        if (text.size() >= 8 && _strnicmp(text.data(), "STRIPER=", 8) == 0)
            return text.size() == 8 ? std::nullopt : std::optional<std::string>(text.substr(8));
    }
    return std::nullopt;
}

std::optional<FileId> regular_file_id(const std::string& path, Encoding encoding)
{
    // Access 0 is enough to ask for a file's identity, and full sharing keeps the open from
    // getting in the way of other users of the file. FILE_FLAG_BACKUP_SEMANTICS lets directories
    // open as well; the attribute test below turns them away.
    HANDLE file = CreateFileW(widen(path, platform::windows::code_page_of(encoding)).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(file, &info) != 0 &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    // The index comes in two halves: high 1 and low 5 make 4294967301. It is unique only within a
    // volume, hence the serial number beside it.
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

volatile LONG caught_event = 0;

// CTRL+C and CTRL+Break reach striper too, which ends with *Break*; this
// program waits for it and then ends as one ended by the key.
BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // The exchange stores only over 0, so the first key pressed is kept. 2 and 3 are the
        // numbers that end_by_signal treats as console keys.
        InterlockedCompareExchange(&caught_event, event == CTRL_C_EVENT ? 2 : 3, 0);
        // TRUE ends the handling here; otherwise the default handler would end this program before
        // striper is done.
        return TRUE;
    }
    return FALSE;
}

// Where the command line's rest begins behind its first count arguments
// (the program's name first), read as the C runtime reads them.
std::size_t rest_of_command_line(std::wstring_view line, int count)
{
    // For the line: one.exe -x "a b" c, and count 2, the name ends at 7, -x is passed from 8 to
    // 10, and the result is 11, where the quote before a begins.
    std::size_t i = 0;
    // The program's name: up to a blank, quotes taken away, no escapes.
    bool quoted = false;
    for (; i < line.size(); ++i) {
        if (line[i] == L'"')
            quoted = !quoted;
        else if (!quoted && (line[i] == L' ' || line[i] == L'\t'))
            break;
    }
    for (int argument = 1; argument < count; ++argument) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        quoted = false;
        while (i < line.size()) {
            if (line[i] == L'\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++backslashes;
                    ++i;
                }
                // Backslashes matter only before a quote. After an odd number the quote is literal
                // and is stepped over; after an even number it is left for the next round, where
                // it opens or closes a quoted part.
                if (i < line.size() && line[i] == L'"' && backslashes % 2 == 1)
                    ++i; // an escaped quote
                continue;
            }
            if (line[i] == L'"') {
                // Both quotes are passed, one here and one below, and quoted stays true, so a
                // blank after them still belongs to the argument.
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"')
                    ++i; // "" inside quotes stands for one
                else
                    quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (line[i] == L' ' || line[i] == L'\t'))
                break;
            ++i;
        }
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
        ++i;
    return i;
}

// Makes a copy that a child can inherit, whatever the original allows. The caller closes it;
// nullptr means there was no usable handle.
HANDLE inheritable(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

void write_all(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so longer output goes in pieces of at most 1 GiB.
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return;
        bytes.remove_prefix(written);
    }
}

} // namespace

RunEnd run_striper(const std::string& program, int, char**, int first,
                   const std::function<void(std::string_view)>& take)
{
    RunEnd end;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &security, 0)) {
        end.way = RunEnd::Way::lost;
        end.number = platform::windows::errno_of(GetLastError());
        return end;
    }
    // The pipe was created with both ends inheritable. A read end held by the child would keep its
    // writes from failing once this program had closed its own.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    // The arguments as they were given: the rest of this program's command
    // line, unchanged, behind striper's own name.
    std::wstring_view own_line = GetCommandLineW();
    std::wstring application = wide(program);
    // The quotes keep a path with blanks together as the first argument. The rest is appended as
    // raw text, so no argument has to be quoted anew.
    std::wstring line = L"\"" + application + L"\" ";
    line += own_line.substr(rest_of_command_line(own_line, first));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
    startup.hStdOutput = write_end;
    startup.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION process{};
    // Set before the start, so that a key pressed as soon as striper runs does not end this
    // program first.
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With the
    // application named separately, the program is not searched for on PATH.
    BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    // Read at once, since the CloseHandle calls below may change the last error.
    DWORD start_error = started ? 0 : GetLastError();
    CloseHandle(write_end);
    if (startup.hStdInput)
        CloseHandle(startup.hStdInput);
    if (startup.hStdError)
        CloseHandle(startup.hStdError);

    if (!started) {
        end.way = RunEnd::Way::not_started;
        end.number = platform::windows::errno_of(start_error);
    } else {
        CloseHandle(process.hThread);
        char buffer[65536];
        auto read_what_is_there = [&]() {
            for (;;) {
                DWORD available = 0;
                // ReadFile would block on an empty pipe while another process holds the write end;
                // peeking first means that only bytes already there are asked for.
                if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) ||
                    available == 0)
                    return;
                DWORD got = 0;
                DWORD wanted = available < sizeof buffer ? available : sizeof buffer;
                if (!ReadFile(read_end, buffer, wanted, &got, nullptr) || got == 0)
                    return;
                take(std::string_view(buffer, got));
            }
        };
        // A process that striper started and left running may hold the
        // pipe open: the wait is for striper, and what it wrote is read
        // meanwhile.
        for (;;) {
            read_what_is_there();
            // The 20 ms are also the pace of reading: output that comes during the wait is taken
            // at most about that much later, unless striper ends sooner.
            if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0)
                break;
        }
        // Takes what striper wrote between the last look at the pipe and its end.
        read_what_is_there();
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        // The status is unsigned 32-bit, so a high one turns negative: 0xC000013A becomes
        // -1073741510.
        end.number = static_cast<int>(status);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    end.caught = static_cast<int>(caught_event);
    return end;
}

void pass_on(std::string_view bytes)
{
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void write_line(bool to_error, const std::vector<Piece>& pieces)
{
    HANDLE handle = GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // Succeeds only for a console. A file or pipe gets bytes in the user's character set instead,
    // and only there can a gloss replace striper's text.
    if (GetConsoleMode(handle, &mode)) {
        std::wstring line;
        for (const Piece& piece : pieces)
            line += piece.from_striper ? widen(piece.text, platform::windows::tool_code_page)
                                       : wide(piece.text);
        line += L"\r\n";
        DWORD written = 0;
        WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    write_all(handle, line_in_user_charset(pieces) + "\r\n");
}

std::string error_text(int number)
{
    return std::strerror(number);
}

std::string signal_text(int)
{
    return "a signal";
}

// Both console keys give the same status; any other number is added to 128, so 15 gives 143.
void end_by_signal(int signal)
{
    // As a console program that CTRL+C ends (STATUS_CONTROL_C_EXIT).
    ExitProcess(signal == 2 || signal == 3 ? 0xC000013AU : 128U + static_cast<unsigned>(signal));
}

} // namespace striper_one
