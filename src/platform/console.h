// The text console: standard output, and the line the name prompt reads.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes all bytes to standard output: unchanged, except on a terminal whose
// locale has another character set than Shift-JIS, which gets the texts in
// its own (a character without an equivalent shows as "?").
void console_write(std::string_view bytes);

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing otherwise.
void clear_screen();

enum class LineEnd { entered, interrupted };

// Reads one line of at most max_bytes. On a terminal: a small editor that
// echoes what it accepts, rings the bell for a key that would overflow the
// line, expands Tab, handles Backspace, ends at Enter and ends early on
// CTRL+C or CTRL+\. Otherwise one line up to LF (CR before it dropped), echoed
// behind the prompt. The line end is written in both cases.
LineEnd read_console_line(std::string& line, std::size_t max_bytes);

} // namespace platform
