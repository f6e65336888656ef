// Standard output as the console, and the line input of the name prompt.
#include "platform/console.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/console_charset.h"
#include "platform/console_state.h"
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

// Byte length of the last character of line.
std::size_t last_char_bytes(const std::string& line)
{
    std::size_t i = 0, last = 0;
    while (i < line.size()) {
        last = i;
        i += is_lead_byte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    }
    return line.size() - last;
}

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
bool skip_escape_sequence(unsigned char& key, bool& pending)
{
    unsigned char introducer;
    if (!read_key(introducer))
        return false;
    if (introducer != '[' && introducer != 'O') {
        key = introducer;
        pending = true;
        return true;
    }
    // ESC O takes one more byte; ESC [ runs to a byte from 0x40 to 0x7E.
    for (;;) {
        unsigned char c;
        if (!read_key(c))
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

LineEnd edit_line(std::string& line, std::size_t max_bytes)
{
    termios mode = run_mode();
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    pause_watching();
    set_terminal_mode(mode);
    LineEnd end = LineEnd::entered;
    unsigned char key;
    // A key read ahead, behind a lead byte or an escape, still to be handled.
    bool key_pending = false;
    for (;;) {
        if (!key_pending && !read_key(key)) {
            end = LineEnd::interrupted;
            break;
        }
        key_pending = false;
        if (key == interrupt_key || key == stop_key) {
            end = LineEnd::interrupted;
            break;
        }
        if (key == '\r' || key == '\n')
            break;
        if (key == escape) {
            if (!skip_escape_sequence(key, key_pending)) {
                end = LineEnd::interrupted;
                break;
            }
            continue;
        }
        if (key == backspace || key == delete_key) {
            if (!line.empty()) {
                std::size_t n = last_char_bytes(line);
                line.resize(line.size() - n);
                // A double-byte character takes two columns on the screen.
                for (std::size_t i = 0; i < n; ++i)
                    console_write("\b \b");
            }
            continue;
        }
        std::string insert;
        if (key == tab) {
            insert.assign(8 - line.size() % 8, ' ');
        } else if (is_lead_byte(key)) {
            // A double-byte character is taken, or refused, whole: half of
            // one would leave a dangling lead byte in the name.
            unsigned char second;
            if (!read_key(second)) {
                end = LineEnd::interrupted;
                break;
            }
            if (!is_trail_byte(second)) {
                key = second;
                key_pending = true;
                continue;
            }
            insert = {static_cast<char>(key), static_cast<char>(second)};
        } else if (key < 0x20) {
            continue; // other control keys do nothing here
        } else {
            insert.assign(1, static_cast<char>(key));
        }
        if (line.size() + insert.size() > max_bytes) {
            console_write(std::string_view(&bell, 1));
            continue;
        }
        line += insert;
        console_write(insert);
    }
    set_terminal_mode(run_mode());
    resume_watching();
    return end;
}

LineEnd read_piped_line(std::string& line, std::size_t max_bytes)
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
    if (line.size() > max_bytes)
        line.resize(max_bytes);
    console_write(line);
    return LineEnd::entered;
}

} // namespace

void console_write(std::string_view bytes)
{
    // Kept from call to call, so that a report written when memory has run
    // out needs no new memory for its conversion.
    static std::string scratch;
    if (scratch.capacity() < 4096 && console_charset_active())
        scratch.reserve(4096);
    // A console that cannot be written to leaves nothing to be done.
    write_all(STDOUT_FILENO, console_bytes(bytes, scratch));
}

void clear_screen()
{
    if (stdout_is_console())
        console_write("\x1b[2J\x1b[H");
}

LineEnd read_console_line(std::string& line, std::size_t max_bytes)
{
    line.clear();
    LineEnd end = terminal_saved() ? edit_line(line, max_bytes) : read_piped_line(line, max_bytes);
    if (end == LineEnd::entered)
        console_write("\r\n");
    return end;
}

} // namespace platform
