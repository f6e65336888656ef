// Standard output as the console on Windows, and the line input of the name
// prompt. A console is written in UTF-16 with WriteConsoleW, so the tool's
// Shift-JIS texts and the user's names show whatever the console's code
// page; a file or a pipe gets the bytes unchanged.
#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/console_charset.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/windows/console_input.h"
#include "platform/windows/windows_support.h"

namespace platform {

namespace {

using windows::user_code_page;

// Keys that a Windows console has no use for: there is no STOP key, and a
// run is not stopped and continued by job control.
constexpr wchar_t stop_key = 0x1C;    // CTRL+\ (STOP)
constexpr wchar_t suspend_key = 0x1A; // CTRL+Z

HANDLE output()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// What has been written for a file or a pipe and not yet written out. A
// fixed buffer: a report written when memory has run out is gathered too.
constexpr std::size_t gathered_capacity = 16 * 1024;
char gathered[gathered_capacity];
std::size_t gathered_size = 0;

// Standard output is anything but a console (a file, a pipe, a device such
// as NUL): looked at once, at the first output.
bool gathering()
{
    static const bool gathers = !stdout_is_console();
    return gathers;
}

void put(std::string_view bytes)
{
    if (!gathering()) {
        write_all(windows::descriptor_of(output()), bytes);
        return;
    }
    if (bytes.size() > gathered_capacity - gathered_size) {
        flush_console();
        if (bytes.size() > gathered_capacity) {
            write_all(windows::descriptor_of(output()), bytes);
            return;
        }
    }
    std::copy(bytes.begin(), bytes.end(), gathered + gathered_size);
    gathered_size += bytes.size();
}

// Writes bytes of code_page: as UTF-16 on a console, unchanged elsewhere.
void write_in(std::string_view bytes, UINT code_page)
{
    if (!stdout_is_console()) {
        put(bytes);
        return;
    }
    // Kept from call to call, so that a report written when memory has run
    // out needs no new memory for its conversion.
    static std::wstring text;
    if (text.capacity() < 4096)
        text.reserve(4096);
    const int size = static_cast<int>(bytes.size());
    int n = bytes.empty() ? 0 : MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    text.resize(static_cast<std::size_t>(n));
    if (n > 0)
        MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), n);
    const wchar_t* at = text.data();
    DWORD left = static_cast<DWORD>(n);
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(output(), at, left, &written, nullptr) || written == 0)
            return;
        at += written;
        left -= written;
    }
}

// The bytes of c in the user's code page; false when it has none for it, or
// only a look-alike.
bool in_user_code_page(std::wstring_view c, std::string& bytes)
{
    return windows::narrow_exactly(c, user_code_page(), bytes);
}

// The next character typed on the console; false when a request to end the
// run (CTRL+Break, the window's close) comes first.
bool next_char(wchar_t& c)
{
    static WORD repeats = 0;
    static wchar_t repeated = 0;
    if (repeats > 0) {
        --repeats;
        c = repeated;
        return true;
    }
    for (;;) {
        HANDLE waits[] = {windows::console_input(), windows::request_event()};
        DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (keyboard_flags.interrupt || keyboard_flags.stop)
            return false;
        if (woken != WAIT_OBJECT_0)
            continue;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(windows::console_input(), &record, 1, &got))
            return false;
        if (got != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown ||
            record.Event.KeyEvent.uChar.UnicodeChar == 0)
            continue;
        c = record.Event.KeyEvent.uChar.UnicodeChar;
        WORD count = record.Event.KeyEvent.wRepeatCount;
        if (count > 1) {
            repeats = static_cast<WORD>(count - 1);
            repeated = c;
        }
        return true;
    }
}

} // namespace

LineEnd read_piped_line(std::string& line, std::size_t max_bytes, Encoding& encoding)
{
    line.clear();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char c;
        DWORD n = 0;
        if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0 || c == '\n')
            break;
        if (line.size() < max_bytes + 1)
            line += c;
    }
    if (!line.empty() && line.back() == '\r' && line.size() <= max_bytes + 1)
        line.pop_back();
    if (line.size() > max_bytes)
        line.resize(max_bytes);
    encoding = user_text_encoding(line);
    console_write_as_given(line);
    return LineEnd::entered;
}

void console_write(std::string_view bytes)
{
    write_in(bytes, windows::tool_code_page);
}

void console_write_as_given(std::string_view bytes)
{
    write_in(bytes, user_code_page());
}

void console_show_line(std::string_view line, std::size_t text_bytes)
{
    if (!stdout_is_console()) {
        put(line);
        return;
    }
    static std::string scratch;
    std::string shown(shown_console_bytes(line.substr(0, text_bytes), scratch));
    shown += line.substr(text_bytes);
    write_in(shown, windows::tool_code_page);
}

void flush_console()
{
    if (gathered_size == 0)
        return;
    const std::size_t size = gathered_size;
    gathered_size = 0;
    write_all(windows::descriptor_of(output()), std::string_view(gathered, size));
}

void clear_screen()
{
    if (!stdout_is_console())
        return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output(), &info))
        return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done;
    FillConsoleOutputCharacterW(output(), L' ', cells, home, &done);
    FillConsoleOutputAttribute(output(), info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output(), home);
}

bool line_typed_key_by_key()
{
    return stdin_is_console();
}

LineKeys::LineKeys()
{
    windows::pause_watching();
    windows::set_run_input_mode(false);
}

LineKeys::~LineKeys()
{
    windows::set_run_input_mode();
    windows::resume_watching();
}

bool LineKeys::next(LineKey& key, std::optional<Encoding>)
{
    key = LineKey{};
    for (;;) {
        wchar_t c;
        if (!next_char(c))
            return false;
        if (c == stop_key || c == suspend_key)
            return true;
        if (c < 0x20) {
            key.kind = LineKey::Kind::control;
            key.code = static_cast<unsigned char>(c);
            return true;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            high_surrogate_ = c;
            continue;
        }
        std::wstring typed;
        if (c >= 0xDC00 && c <= 0xDFFF && high_surrogate_ != 0)
            typed += static_cast<wchar_t>(high_surrogate_);
        typed += c;
        high_surrogate_ = 0;
        // A character that the user's code page cannot hold, or holds only
        // as a look-alike, could not name the file.
        if (!in_user_code_page(typed, key.bytes)) {
            key.kind = LineKey::Kind::refused;
            return true;
        }
        key.kind = LineKey::Kind::character;
        TypedReading reading;
        if (read_typed_char(key.bytes, std::nullopt, reading) == TypedChar::complete)
            key.columns = reading.columns;
        return true;
    }
}

// A Windows console has no job control: CTRL+Z never comes as a key.
void suspend_at_prompt() {}

} // namespace platform
