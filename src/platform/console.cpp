// Standard output as the console, and the line input of the name prompt.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "platform/console_charset.h"
#include "platform/console_state.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "sjis/sjis.h"

namespace platform {

namespace {

// The keys whose signals the run may have found ignored at its start; they
// do nothing then.
constexpr unsigned char interrupt_key = 0x03; // CTRL+C
constexpr unsigned char stop_key = 0x1C;      // CTRL+\ (STOP)
constexpr unsigned char suspend_key = 0x1A;   // CTRL+Z
constexpr unsigned char escape = 0x1B;
constexpr unsigned char delete_key = 0x7F;

// Waits for one byte of the terminal; false when a signal asked the run to
// end meanwhile.
bool read_key(unsigned char& key)
{
    for (;;) {
        if (!wait_for_input_or_request())
            return false;
        ssize_t n = read(STDIN_FILENO, &key, 1);
        if (n == 1)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Cursor and function keys send escape sequences; the editor has no use
// for them, and their letters must not reach the line. Reads the rest of
// the sequence behind ESC; a key that cannot belong to it is left in key,
// with pending set. False when the run is to end meanwhile.
template <typename NextKey>
bool skip_escape_sequence(NextKey& next_key, unsigned char& key, bool& pending)
{
    unsigned char introducer;
    if (!next_key(introducer))
        return false;
    if (introducer != '[' && introducer != 'O') {
        key = introducer;
        pending = true;
        return true;
    }
    // ESC O takes one more byte; ESC [ runs to a byte from 0x40 to 0x7E.
    for (;;) {
        unsigned char c;
        if (!next_key(c))
            return false;
        if (c < 0x20) {
            key = c;
            pending = true;
            return true;
        }
        if (introducer == 'O' || (c >= 0x40 && c <= 0x7E))
            return true;
    }
}

// The key of a signal that was ignored at start.
bool key_of_ignored_signal(unsigned char key)
{
    return (key == interrupt_key && ignored_at_start(SIGINT)) ||
           (key == stop_key && ignored_at_start(SIGQUIT)) ||
           (key == suspend_key && ignored_at_start(SIGTSTP));
}

// The encoding of a line cut to its first bytes: a character of several
// bytes that the cut broke does not make it any other.
Encoding piped_line_encoding(std::string_view line, bool cut)
{
    std::size_t whole = line.size();
    if (cut) {
        std::size_t start = whole;
        while (start > 0 && whole - start < 3 &&
               is_utf8_continuation(static_cast<unsigned char>(line[start - 1])))
            --start;
        if (start > 0 &&
            utf8_length(static_cast<unsigned char>(line[start - 1])) > whole - start + 1)
            whole = start - 1;
    }
    return user_text_encoding(line.substr(0, whole));
}

} // namespace

LineEnd read_piped_line(std::string& line, std::size_t max_bytes, Encoding& encoding)
{
    line.clear();
    char c;
    for (;;) {
        if (!wait_for_input_or_request())
            return LineEnd::interrupted;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        if (line.size() < max_bytes + 1)
            line += c;
    }
    if (!line.empty() && line.back() == '\r' && line.size() <= max_bytes + 1)
        line.pop_back();
    bool cut = line.size() > max_bytes;
    if (cut)
        line.resize(max_bytes);
    encoding = piped_line_encoding(line, cut);
    console_write_as_given(line);
    return LineEnd::entered;
}

namespace {

// What has been written for a file or a pipe and not yet written out. A
// fixed buffer: a report written when memory has run out is gathered too.
constexpr std::size_t gathered_capacity = 16 * 1024;
char gathered[gathered_capacity];
std::size_t gathered_size = 0;

// Standard output is anything but a terminal (a file, a pipe, a socket, a
// device such as /dev/null): looked at once, at the first output.
bool gathering()
{
    static const bool gathers = isatty(STDOUT_FILENO) != 1;
    return gathers;
}

void put(std::string_view bytes)
{
    if (!gathering()) {
        write_all(STDOUT_FILENO, bytes);
        return;
    }
    if (bytes.size() > gathered_capacity - gathered_size) {
        flush_console();
        if (bytes.size() > gathered_capacity) {
            write_all(STDOUT_FILENO, bytes);
            return;
        }
    }
    std::copy(bytes.begin(), bytes.end(), gathered + gathered_size);
    gathered_size += bytes.size();
}

} // namespace

void console_write(std::string_view bytes)
{
    // Kept from call to call, so that a report written when memory has run
    // out needs no new memory for its conversion.
    static std::string scratch;
    if (scratch.capacity() < 4096 && console_charset_active())
        scratch.reserve(4096);
    put(console_bytes(bytes, scratch));
}

void console_write_as_given(std::string_view bytes)
{
    put(bytes);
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
    write_all(STDOUT_FILENO, shown);
}

void flush_console()
{
    if (gathered_size == 0)
        return;
    const std::size_t size = gathered_size;
    gathered_size = 0;
    write_all(STDOUT_FILENO, std::string_view(gathered, size));
}

void clear_screen()
{
    if (stdout_is_console())
        console_write("\x1b[2J\x1b[H");
}

bool line_typed_key_by_key()
{
    return terminal_saved();
}

LineKeys::LineKeys()
{
    termios mode = run_mode();
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    pause_watching();
    set_terminal_mode(mode);
}

LineKeys::~LineKeys()
{
    set_terminal_mode(run_mode());
    resume_watching();
}

bool LineKeys::next(LineKey& key, std::optional<Encoding> line_encoding)
{
    // Bytes read ahead come first.
    auto next_byte = [this](unsigned char& b) {
        if (pending_.empty())
            return read_key(b);
        b = static_cast<unsigned char>(pending_.front());
        pending_.erase(0, 1);
        return true;
    };
    key = LineKey{};
    for (;;) {
        unsigned char b;
        if (!next_byte(b))
            return false;
        if (b == escape) {
            bool held = false;
            if (!skip_escape_sequence(next_byte, b, held))
                return false;
            if (held)
                pending_.insert(pending_.begin(), static_cast<char>(b));
            continue;
        }
        if (key_of_ignored_signal(b))
            return true;
        if (b < 0x20 || b == delete_key) {
            key.kind = LineKey::Kind::control;
            key.code = b;
            return true;
        }
        // A character of several bytes is taken, or refused, whole: half of
        // one would leave a broken character in the name.
        std::string bytes(1, static_cast<char>(b));
        TypedReading reading;
        TypedChar typed;
        while ((typed = read_typed_char(bytes, line_encoding, reading)) == TypedChar::incomplete) {
            unsigned char more;
            if (!next_byte(more))
                return false;
            bytes += static_cast<char>(more);
        }
        // The bytes behind the character, or behind a first byte that
        // begins none, are keys of their own; that first byte is dropped.
        const std::size_t taken = typed == TypedChar::complete ? reading.bytes : 1;
        pending_.insert(0, bytes, taken);
        if (typed == TypedChar::invalid)
            continue;
        bytes.resize(taken);
        key.kind = LineKey::Kind::character;
        key.bytes = std::move(bytes);
        key.columns = reading.columns;
        if (b >= 0x80)
            key.encoding = reading.encoding;
        return true;
    }
}

// The terminal's own CTRL+Z: the run stops (the shell gets its terminal as
// it was, see keyboard.cpp); when it goes on, the line the cursor is on is
// emptied.
void suspend_at_prompt()
{
    kill(0, SIGTSTP);
    console_write("\r\x1b[K");
}

} // namespace platform
