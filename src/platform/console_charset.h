// What the console shows, in the terminal's own character set.
//
// The tool's texts are Shift-JIS bytes. On a terminal whose locale uses
// another character set (UTF-8, as a rule) those bytes are converted for the
// screen; files, pipes and a terminal that is Shift-JIS, or has no locale
// set at all, get the bytes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Looks at the locale (LC_CTYPE from the environment) once, at start, and
// turns the conversion on when standard output is a terminal whose
// character set is neither Shift-JIS nor plain ASCII and the C library can
// convert to it. Otherwise, or when called again, it changes nothing.
void init_console_charset(bool stdout_is_terminal);

// True when init_console_charset turned the conversion on.
bool console_charset_active();

// The bytes to write for sjis: sjis itself when no conversion is on, else
// the converted text, built in scratch. ASCII bytes (CR LF, escape
// sequences, the bell) pass unchanged; a character that the terminal's
// character set cannot show becomes "?".
std::string_view console_bytes(std::string_view sjis, std::string& scratch);

// What the user types comes in the terminal's own character set. Reads the
// first bytes of one typed character: complete, with the number of columns
// it takes on the screen; incomplete, more bytes belong to it; or invalid,
// no character starts so. Without a conversion the bytes are Shift-JIS
// (a double-byte character is two columns wide).
enum class TypedChar { complete, incomplete, invalid };
TypedChar read_typed_char(std::string_view bytes, int& columns);

} // namespace platform
