// The byte classes of Shift-JIS, the character set of every text the tool
// reads and writes, and of the other encodings a file name may come in.
//
// In Shift-JIS a lead byte and the byte behind it form one double-byte
// character; every other byte is a character of its own.
#pragma once

constexpr bool is_lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that can stand second in a double-byte character.
constexpr bool is_trail_byte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// --- The encodings of the user's own texts. ---------------------------------
//
// The drawing's texts and the tool's own are Shift-JIS; a file name comes in
// the character set of the user's system: Shift-JIS, UTF-8, or a character
// set whose bytes from 0x80 up never stand for ASCII characters (the EUC
// sets, ISO 8859 and the like), which is read byte by byte.
enum class Encoding : unsigned char { shift_jis, utf8, single_byte };

constexpr bool is_utf8_continuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

// The bytes of a UTF-8 character that begins with b, 0 when none does.
constexpr unsigned utf8_length(unsigned char b)
{
    return b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4   ? 4
                                                 : 0;
}

// True when b can follow first as the second byte of a UTF-8 character:
// no overlong form, no surrogate, nothing above U+10FFFF.
constexpr bool utf8_second_byte(unsigned char first, unsigned char b)
{
    unsigned char low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
    unsigned char high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
    return b >= low && b <= high;
}

// How many of the n bytes at s, at most one character's, are a beginning of
// a well-formed UTF-8 character; so the character is complete when this is
// utf8_length(s[0]).
constexpr unsigned utf8_valid_prefix(const char* s, decltype(sizeof 0) n)
{
    const unsigned char first = static_cast<unsigned char>(s[0]);
    const unsigned length = utf8_length(first);
    unsigned k = n == 0 || length == 0 ? 0 : 1;
    for (; k < length && k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[k]);
        if (k == 1 ? !utf8_second_byte(first, b) : !is_utf8_continuation(b))
            break;
    }
    return k;
}

// Bytes of the well-formed UTF-8 character that begins at s[i] (n bytes in
// all), or 0 when none begins there or the end cuts it short.
constexpr unsigned utf8_char_bytes(const char* s, decltype(sizeof 0) n, decltype(sizeof 0) i)
{
    const unsigned length = utf8_length(static_cast<unsigned char>(s[i]));
    return length != 0 && utf8_valid_prefix(s + i, n - i) == length ? length : 0;
}

// Bytes taken by the character that begins at s[i] in a text of n bytes in
// the given encoding. Shift-JIS: 2 for a lead byte with a byte behind it,
// else 1. UTF-8: the bytes of a well-formed character; any other byte is a
// character of its own. Byte by byte: always 1.
constexpr decltype(sizeof 0) char_bytes_in(Encoding encoding, const char* s, decltype(sizeof 0) n,
                                           decltype(sizeof 0) i)
{
    switch (encoding) {
    case Encoding::shift_jis:
        return is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < n ? 2 : 1;
    case Encoding::utf8: {
        unsigned length = utf8_char_bytes(s, n, i);
        return length == 0 ? 1 : length;
    }
    case Encoding::single_byte:
        break;
    }
    return 1;
}

// True when all n bytes are well-formed UTF-8.
constexpr bool is_utf8(const char* s, decltype(sizeof 0) n)
{
    for (decltype(sizeof 0) i = 0; i < n;) {
        unsigned length = utf8_char_bytes(s, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
