// The text console: standard output, and the line the name prompt reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sjis/sjis.h"

namespace platform {

// The end of every console line: carriage return and line feed, on a
// terminal and in a file alike. The message catalogue gives this text as
// its line end.
inline constexpr std::string_view console_line_end = "\r\n";

// Console output goes to a terminal at once. Into a file, a pipe or a
// device such as /dev/null it is gathered and written in one go by
// flush_console, which the run calls before it sets the drawing aside,
// whenever it reads on in the drawing, and before anything that waits or
// ends the run; the lines and the report stay in the order written. A
// reader of a pipe thus gets the lines of each block of the drawing
// together; one that stops reading holds the run in such a write, and a
// signal sent then ends the run at its next step, right behind the lines
// written.

// Writes all bytes to standard output: unchanged, except on a terminal whose
// locale has another character set than Shift-JIS, which gets the texts in
// its own (a character without an equivalent shows as "?").
void console_write(std::string_view bytes);

// Writes all bytes to standard output as they are, on every console: for
// what the user gave (a file name, the keys typed), which is already in the
// terminal's own character set.
void console_write_as_given(std::string_view bytes);

// Writes a line whose first text_bytes bytes are a text that may come from
// a drawing (a header record, an object name), the rest its line end: as
// console_write, except that on a terminal the text's control characters
// show in a visible form, as `cat -v` shows them ("^[" for ESC), so that a
// drawing cannot talk to the terminal (set its title or clipboard, clear
// the screen). A file or a pipe gets the line's bytes unchanged.
void console_show_line(std::string_view line, std::size_t text_bytes);

// Writes out what has been gathered for a file or a pipe.
void flush_console();

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing otherwise.
void clear_screen();

// The name prompt's line. Its editing rules are the line editor's
// (io/line_editor); the platform gives it the keys and shows what it
// writes.

enum class LineEnd { entered, interrupted };

// True when the line is typed at the console key by key: standard input is
// a terminal (a console) that the run has taken over. Otherwise it comes
// whole, from a file or a pipe (read_piped_line).
bool line_typed_key_by_key();

// Reads one line from standard input that is no console: up to LF (a CR in
// front of it dropped), at most max_bytes of it, echoed as it is. encoding
// is set to the encoding the line is in (see user_text_encoding).
LineEnd read_piped_line(std::string& line, std::size_t max_bytes, Encoding& encoding);

// A key typed at the console, as the line editor gets it.
struct LineKey {
    enum class Kind {
        character, // a character of the user's character set: bytes, columns, encoding
        control,   // a control key: code
        refused,   // a character the user's character set cannot hold
        none,      // a key that does nothing here: a cursor or function key,
                   // the key of a signal the run ignores, a key the console
                   // does not have (CTRL+Z and CTRL+\ on Windows)
    };
    Kind kind = Kind::none;
    // A control key's code: 0x00 to 0x1F, and 0x7F for the Backspace of a
    // terminal that sends DEL.
    unsigned char code = 0;
    // A character's bytes as typed, the columns it takes on the screen, and
    // for a character from 0x80 up the encoding it was read in (nothing
    // where the console does not say).
    std::string bytes;
    int columns = 1;
    std::optional<Encoding> encoding;
};

// The keys of one line. While it lives, the console gives the keys one by
// one, without echo, CTRL+C among them, and the keyboard watcher rests.
class LineKeys {
public:
    LineKeys();
    ~LineKeys();
    LineKeys(const LineKeys&) = delete;
    LineKeys& operator=(const LineKeys&) = delete;

    // Waits for the next key; false when a request to end the run comes
    // first, or ends a character begun. line_encoding: the encoding of the
    // line's characters from 0x80 up, while it has any, which a character
    // of the same bytes is read in.
    bool next(LineKey& key, std::optional<Encoding> line_encoding);

private:
    // What the keys of each system carry from one key to the next: bytes
    // read behind a character or an escape (a terminal), the first half of
    // a surrogate pair (a Windows console).
    std::string pending_;
    std::uint16_t high_surrogate_ = 0;
};

// Stops the run at the prompt as CTRL+Z stops it elsewhere (the shell gets
// its terminal as it was); when it goes on, the screen may hold anything,
// and the cursor is at the start of an empty line.
void suspend_at_prompt();

} // namespace platform
