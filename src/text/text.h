// Text values: Shift-JIS byte strings and the nine operations that measure,
// compare, join, cut, search, change and trim them.
//
// A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one
// character. length, substr, find and overwrite count characters from 1;
// left, concat, equals and the trims work on bytes. Every operation that can
// fail ends the run through raise_error with the caller's place in the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "sjis/sjis.h"

using Text = std::string;
using Int16 = std::int16_t;

// The longest text value, in bytes.
constexpr std::size_t max_text_bytes = 32767;

// Bytes taken by the character that begins at byte i of s: 2 for a lead
// byte with a byte behind it, else 1 (a dangling lead byte counts as 1).
constexpr std::size_t char_bytes(std::string_view s, std::size_t i)
{
    return is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Number of characters; a dangling lead byte is not counted.
Int16 length(std::string_view s);
// The bytes in front of the first byte of 0x80 and above: a character
// each, whatever the encoding.
std::size_t ascii_prefix_bytes(std::string_view s);

inline bool equals(std::string_view a, std::string_view b)
{
    return a == b;
}

// Ends the run with error 5 when the result would exceed 32767 bytes.
Text concat(std::string_view a, std::string_view b, Where where = Where::current());

// count characters from character start. Error 5 when count < 0, then when
// start < 1.
Text substr(std::string_view s, Int16 start, Int16 count, Where where = Where::current());
// The same cut as a view into s.
std::string_view substr_view(std::string_view s, Int16 start, Int16 count,
                             Where where = Where::current());

// The first n bytes. Error 5 when n < 0.
Text left(std::string_view s, Int16 n, Where where = Where::current());

// Character position of the first match at or after character start, 0 when
// there is none. Error 5 when start < 1.
Int16 find(Int16 start, std::string_view s, std::string_view pattern,
           Where where = Where::current());

// Replaces up to count characters from character start with the first
// characters of replacement; the number of characters stays. Error 5 when
// start < 1, count < 0 or start > length(target); target is then unchanged.
void overwrite(Text& target, Int16 start, Int16 count, std::string_view replacement,
               Where where = Where::current());

// Drop blanks and full-width spaces (0x81 0x40) at the front or the end.
Text trim_left(std::string_view s);
Text trim_right(std::string_view s);

// The same trims as views into s, for loops that must not copy.
std::string_view trim_left_view(std::string_view s);
std::string_view trim_right_view(std::string_view s);

// --- The user's own texts ---------------------------------------------------
//
// A file name comes in the encoding of the user's system (see Encoding); the
// operations on it count that encoding's characters, with the same rules and
// errors as the operations above, and its full-width space is U+3000 in
// UTF-8 (none byte by byte). For Shift-JIS they are the operations above. In
// UTF-8 and byte by byte every byte belongs to a character: a byte that
// begins no well-formed character is one of its own, and nothing dangles.

constexpr std::size_t char_bytes(std::string_view s, std::size_t i, Encoding encoding)
{
    return char_bytes_in(encoding, s.data(), s.size(), i);
}

Int16 length(std::string_view s, Encoding encoding);
Text substr(std::string_view s, Int16 start, Int16 count, Encoding encoding,
            Where where = Where::current());
Int16 find(Int16 start, std::string_view s, std::string_view pattern, Encoding encoding,
           Where where = Where::current());
void overwrite(Text& target, Int16 start, Int16 count, std::string_view replacement,
               Encoding encoding, Where where = Where::current());
Text trim_left(std::string_view s, Encoding encoding);
Text trim_right(std::string_view s, Encoding encoding);
std::string_view trim_right_view(std::string_view s, Encoding encoding);
// The bytes of the encoding's full-width space when one begins at s[i], else 0.
std::size_t full_width_space_bytes(std::string_view s, std::size_t i, Encoding encoding);

// Signed 16-bit arithmetic that ends the run with error 6 on overflow.
Int16 add16(Int16 a, Int16 b, Where where = Where::current());
Int16 sub16(Int16 a, Int16 b, Where where = Where::current());
Int16 inc16(Int16 a, Where where = Where::current());
