// What the console shows, in the terminal's own character set.
//
// The tool's texts are Shift-JIS bytes. On a terminal whose locale uses
// another character set (UTF-8, as a rule) those bytes are converted for the
// screen; files, pipes and a terminal that is Shift-JIS, or has no locale
// set at all, get the bytes unchanged. What the user gives (a file name, the
// keys typed) is read in the locale's character set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sjis/sjis.h"

namespace platform {

// Called once, at start. When standard output is a terminal it looks at the
// locale (LC_CTYPE from the environment) and turns the conversion on if the
// locale's character set is neither Shift-JIS nor plain ASCII and the C
// library can convert to it; otherwise the locale is looked at only when the
// user gives a byte from 0x80 up. Called again, it changes nothing.
void init_console_charset(bool stdout_is_terminal);

// True when init_console_charset turned the conversion on.
bool console_charset_active();

// The bytes to write for sjis: sjis itself when no conversion is on, else
// the converted text, built in scratch. ASCII bytes (CR LF, escape
// sequences, the bell) pass unchanged; a character that the terminal's
// character set cannot show becomes "?".
std::string_view console_bytes(std::string_view sjis, std::string& scratch);

// The bytes to write on a terminal for a text that comes from a drawing (a
// header record, an object name): console_bytes of it, except that every
// control character of the terminal's character set shows in a visible
// form, as `cat -v` shows it, and never reaches the terminal as itself:
// "^[" for ESC, "^G" for BEL, "^?" for DEL, "M-^[" for the C1 control 0x9B
// (U+009B on a UTF-8 terminal). Without a conversion the terminal is taken
// to read Shift-JIS, whose bytes from 0x81 to 0x9F are lead bytes: a
// double-byte character passes whole, and any other byte from 0x80 to 0x9F
// is shown as the C1 control it is to a terminal that takes 8-bit controls.
// Built in scratch when anything needs showing.
std::string_view shown_console_bytes(std::string_view sjis, std::string& scratch);

// The encoding of a text the user gave (the program's arguments, a line from
// a pipe): Shift-JIS in a Shift-JIS locale; in a UTF-8 locale, or without
// any, UTF-8 when the bytes are well-formed UTF-8, else Shift-JIS; in a
// locale of another character set that one, read byte by byte. Before
// init_console_charset: Shift-JIS. ASCII alone reads alike in all of them.
Encoding user_text_encoding(std::string_view bytes);

// A text of the tool's (Shift-JIS) in the character set of the user's
// locale, whole, for a program that passes the tool's texts on to the user
// and has other words to show where they cannot be shown: the bytes
// themselves in a Shift-JIS locale, converted in another that holds every
// character of the text, nothing where the locale holds no characters
// beyond ASCII or lacks one of the text's. ASCII text is itself everywhere.
std::optional<std::string> text_in_user_charset(std::string_view sjis);

// What the user types comes in the terminal's own character set. Reads the
// first bytes of one typed character: complete, with the number of bytes it
// takes (more may follow; they begin the next key), the columns it takes on
// the screen and its encoding; incomplete, more bytes belong to it; or
// invalid, no character starts so.
//
// In a Shift-JIS locale a lead byte begins a double-byte character two
// columns wide; in a UTF-8 locale or another the locale reads it. Without a
// locale the terminal's character set is unknown: bytes that can be UTF-8
// are, others are Shift-JIS, and line, the encoding of the characters from
// 0x80 up already on the line, when it has any, holds for the next one too.
enum class TypedChar { complete, incomplete, invalid };
struct TypedReading {
    std::size_t bytes = 1;
    int columns = 1;
    Encoding encoding = Encoding::shift_jis;
};
TypedChar read_typed_char(std::string_view bytes, std::optional<Encoding> line,
                          TypedReading& reading);

} // namespace platform
