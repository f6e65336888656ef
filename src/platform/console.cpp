// Standard output as the console, and the line input of the name prompt.
#include "platform/console.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/console_state.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr char bell = 0x07;
constexpr unsigned char interrupt_key = 0x03; // CTRL+C
constexpr unsigned char stop_key = 0x1C;      // CTRL+\ stands for STOP
constexpr unsigned char backspace = 0x08;
constexpr unsigned char delete_key = 0x7F;
constexpr unsigned char tab = 0x09;

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the console cannot be written; nothing is to be done
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Byte length of the last character of line.
std::size_t last_char_bytes(const std::string& line)
{
    std::size_t i = 0, last = 0;
    while (i < line.size()) {
        last = i;
        i += lead_byte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    }
    return line.size() - last;
}

// Waits for one byte of the terminal; false when a signal asked the run to
// end meanwhile.
bool read_key(unsigned char& key)
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (keyboard_flags.stop || keyboard_flags.interrupt)
            return false;
        int ready = poll(&in, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        ssize_t n = read(STDIN_FILENO, &key, 1);
        if (n == 1)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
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
    for (;;) {
        if (!read_key(key)) {
            end = LineEnd::interrupted;
            break;
        }
        if (key == interrupt_key || key == stop_key) {
            end = LineEnd::interrupted;
            break;
        }
        if (key == '\r' || key == '\n')
            break;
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
        if (key == tab)
            insert.assign(8 - line.size() % 8, ' ');
        else if (key < 0x20)
            continue; // other control keys do nothing here
        else
            insert.assign(1, static_cast<char>(key));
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
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (keyboard_flags.stop || keyboard_flags.interrupt)
                return LineEnd::interrupted;
            continue;
        }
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
    write_all(STDOUT_FILENO, bytes);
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
