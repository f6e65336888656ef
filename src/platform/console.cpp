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
#include "platform/console_text.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "sjis/sjis.h"

namespace platform {

namespace {

constexpr char bell = 0x07;
constexpr unsigned char interrupt_key = 0x03; // CTRL+C
constexpr unsigned char stop_key = 0x1C;      // CTRL+\ stands for STOP
constexpr unsigned char backspace = 0x08;
constexpr unsigned char delete_key = 0x7F;
constexpr unsigned char tab = 0x09;
constexpr unsigned char escape = 0x1B;
constexpr unsigned char erase_line_key = 0x15; // CTRL+U
constexpr unsigned char erase_word_key = 0x17; // CTRL+W
constexpr unsigned char suspend_key = 0x1A;    // CTRL+Z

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

// Takes the last count characters off the line and off the screen.
void erase_chars(std::string& line, std::vector<EditedChar>& chars, std::size_t count)
{
    std::string back, blanks;
    for (; count > 0 && !chars.empty(); --count) {
        line.resize(line.size() - chars.back().bytes);
        back.append(chars.back().columns, '\b');
        chars.pop_back();
    }
    blanks.assign(back.size(), ' ');
    console_write(back + blanks + back);
}

// CTRL+Z: the run stops as it does on CTRL+Z elsewhere (the shell gets its
// terminal as it was, see keyboard.cpp); when it goes on, the screen may hold
// anything, so the prompt and the line are shown again on a line of their
// own.
void suspend_at_prompt(std::string_view prompt, const std::string& line)
{
    kill(0, SIGTSTP);
    console_write("\r\x1b[K");
    console_write(prompt);
    console_write_as_given(line);
}

LineEnd edit_line(std::string& line, std::size_t max_bytes, std::string_view prompt,
                  Encoding& encoding)
{
    termios mode = run_mode();
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    pause_watching();
    set_terminal_mode(mode);
    LineEnd end = LineEnd::entered;
    std::vector<EditedChar> chars;
    // The encoding of the line's characters from 0x80 up, while it has any.
    std::optional<Encoding> line_encoding;
    unsigned char key;
    // Bytes read ahead, behind a character begun or an escape, still to be
    // handled as keys.
    std::string pending;
    auto next_key = [&](unsigned char& k) {
        if (pending.empty())
            return read_key(k);
        k = static_cast<unsigned char>(pending.front());
        pending.erase(0, 1);
        return true;
    };
    auto erase = [&](std::size_t count) {
        erase_chars(line, chars, count);
        if (std::none_of(chars.begin(), chars.end(),
                         [](const EditedChar& c) { return c.non_ascii; }))
            line_encoding.reset();
    };
    for (;;) {
        if (!next_key(key)) {
            end = LineEnd::interrupted;
            break;
        }
        // The keys of signals that were ignored at start do nothing.
        if ((key == interrupt_key && !ignored_at_start(SIGINT)) ||
            (key == stop_key && !ignored_at_start(SIGQUIT))) {
            end = LineEnd::interrupted;
            break;
        }
        if (key == '\r' || key == '\n')
            break;
        if (key == escape) {
            bool held = false;
            if (!skip_escape_sequence(next_key, key, held)) {
                end = LineEnd::interrupted;
                break;
            }
            if (held)
                pending.insert(pending.begin(), static_cast<char>(key));
            continue;
        }
        if (key == backspace || key == delete_key) {
            erase(1);
            continue;
        }
        if (key == erase_line_key) {
            erase(chars.size());
            continue;
        }
        if (key == erase_word_key) {
            erase(word_before_cursor(line, chars));
            continue;
        }
        if (key == suspend_key && !ignored_at_start(SIGTSTP)) {
            suspend_at_prompt(prompt, line);
            continue;
        }
        std::string insert;
        TypedReading reading;
        if (key == tab) {
            insert.assign(8 - line.size() % 8, ' ');
        } else if (key < 0x20) {
            continue; // other control keys do nothing here
        } else {
            // A character of several bytes is taken, or refused, whole: half
            // of one would leave a broken character in the name.
            insert.assign(1, static_cast<char>(key));
            TypedChar typed;
            while ((typed = read_typed_char(insert, line_encoding, reading)) ==
                   TypedChar::incomplete) {
                unsigned char more;
                if (!next_key(more))
                    break;
                insert += static_cast<char>(more);
            }
            if (typed == TypedChar::incomplete) {
                end = LineEnd::interrupted;
                break;
            }
            // The bytes behind the character, or behind a first byte that
            // begins none, are keys of their own; that first byte is dropped.
            std::size_t taken = typed == TypedChar::complete ? reading.bytes : 1;
            pending.insert(0, insert, taken);
            insert.resize(taken);
            if (typed == TypedChar::invalid)
                continue;
        }
        if (line.size() + insert.size() > max_bytes) {
            console_write(std::string_view(&bell, 1));
            continue;
        }
        line += insert;
        if (key == tab) {
            chars.insert(chars.end(), insert.size(), EditedChar{1, 1});
        } else {
            bool non_ascii = key >= 0x80;
            chars.push_back({static_cast<std::uint16_t>(insert.size()),
                             static_cast<std::uint8_t>(reading.columns), non_ascii});
            if (non_ascii && !line_encoding)
                line_encoding = reading.encoding;
        }
        console_write_as_given(insert);
    }
    set_terminal_mode(run_mode());
    resume_watching();
    encoding = line_encoding ? *line_encoding : user_text_encoding(line);
    return end;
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

LineEnd read_piped_line(std::string& line, std::size_t max_bytes, Encoding& encoding)
{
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

LineEnd read_console_line(std::string& line, std::size_t max_bytes, std::string_view prompt,
                          Encoding& encoding)
{
    line.clear();
    // The prompt is out before the wait for the line.
    flush_console();
    LineEnd end = terminal_saved() ? edit_line(line, max_bytes, prompt, encoding)
                                   : read_piped_line(line, max_bytes, encoding);
    if (end == LineEnd::entered)
        console_write(console_line_end);
    return end;
}

} // namespace platform
