// The name prompt's line: typed at the console with a small editor, or
// read whole from a file or a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "sjis/sjis.h"

// Reads one line of at most max_bytes behind the prompt the caller has
// shown. Typed at the console (platform::line_typed_key_by_key): an editor
// that echoes what it takes as it was typed, rings the bell for a key that
// would make the line longer than max_bytes and for a character the user's
// character set cannot hold, turns Tab into blanks up to the next multiple
// of 8 bytes, takes a character off with Backspace, the whole line with
// CTRL+U and the word before the cursor with CTRL+W, ends at Enter and ends
// early on CTRL+C or CTRL+\ (STOP); other control keys do nothing. CTRL+Z
// stops the run; when it goes on, the prompt and the line are shown again.
// Otherwise the line as platform::read_piped_line reads it. The line end is
// written behind a line entered. encoding is set to the encoding the line
// is in: that of its first character from 0x80 up where the console said,
// else as platform::user_text_encoding reads the line.
platform::LineEnd read_name_line(std::string& line, std::size_t max_bytes,
                                 std::string_view prompt, Encoding& encoding);
