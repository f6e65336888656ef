// The text console: standard output, and the line the name prompt reads.
#pragma once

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

enum class LineEnd { entered, interrupted };

// Reads one line of at most max_bytes. On a terminal: a small editor that
// echoes what it accepts as it was typed, rings the bell for a key that
// would overflow the line, expands Tab, handles Backspace, CTRL+U (erase the
// line) and CTRL+W (erase the word before the cursor), ends at Enter and
// ends early on CTRL+C or CTRL+\. CTRL+Z stops the run; when it goes on, the
// prompt (already shown by the caller) and the line are shown again.
// Otherwise one line up to LF (CR before it dropped), echoed behind the
// prompt. The line end is written in both cases. encoding is set to the
// encoding the line is in (see read_typed_char and user_text_encoding).
LineEnd read_console_line(std::string& line, std::size_t max_bytes, std::string_view prompt,
                          Encoding& encoding);

} // namespace platform
