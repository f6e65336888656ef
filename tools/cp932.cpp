// Shift-JIS (CP932) to UTF-8.
#include "cp932.h"

namespace gra2svg {

namespace {

// Turns Shift-JIS bytes into UTF-8 and counts characters by width. Conversion walks the bytes
// once: a lead byte pairs with its trail to look up a 16-bit code in cp932_double, other bytes are
// mapped by themselves, and each result is appended as UTF-8. Names are first checked as UTF-8,
// one sequence at a time, and fall back to that same conversion.
constexpr char32_t replacement = 0xFFFD;

bool lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int lead_index(unsigned char b)
{
    // The two lead ranges are packed without the gap between them: 0x9F gives row 30, 0xE0 row 31
    // and 0xFC row 59. Only bytes that lead_byte accepts give a valid row.
    return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0xA0 - 0x81);
}

void append_utf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A single byte of CP932: ASCII, half-width katakana, or nothing.
char32_t single_byte(unsigned char b)
{
    // These three lie below 0x20, so they must be tested before the control characters.
    if (b == '\t' || b == '\n' || b == '\r')
        return ' ';
    if (b < 0x20 || b == 0x7F)
        return replacement;
    if (b < 0x80)
        return b;
    if (b >= 0xA1 && b <= 0xDF)
        return 0xFF61 + (b - 0xA1);
    return replacement;
}

// The length of the UTF-8 sequence that starts at text[i] and its
// character, or 0 when the bytes there are not well-formed UTF-8.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& c)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                                      : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next >> 6) != 0x2)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, to refuse overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes need.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string utf8_from_sjis(std::string_view sjis)
{
    std::string out;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(sjis[i]);
        if (lead_byte(b)) {
            char32_t c = replacement;
            if (i + 1 < sjis.size()) {
                unsigned char trail = static_cast<unsigned char>(sjis[i + 1]);
                if (trail >= 0x40 && trail <= 0xFC) {
                    if (std::uint16_t code = cp932_double[lead_index(b)][trail - 0x40])
                        c = code;
                    // The trail is consumed even when the table holds 0, so such a pair gives one
                    // U+FFFD. A trail out of range stays for the next round: 81 0A gives U+FFFD
                    // and a blank.
                    ++i;
                }
            }
            append_utf8(c, out);
        } else {
            append_utf8(single_byte(b), out);
        }
    }
    return out;
}

std::string utf8_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        std::size_t length = utf8_sequence(name, i, c);
        // One failure sends the whole name, from its first byte, to the other reading, so the two
        // never mix.
        if (length == 0 || c < 0x20 || c == 0x7F)
            return utf8_from_sjis(name);
        i += length;
    }
    return std::string(name);
}

TextWidth measure_sjis(std::string_view sjis)
{
    TextWidth width;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(sjis[i]);
        if (lead_byte(b)) {
            ++width.wide;
            // A following byte below 0x40 is left to be counted by itself, as the conversion
            // leaves it.
            if (i + 1 < sjis.size() && static_cast<unsigned char>(sjis[i + 1]) >= 0x40)
                ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            ++width.half_width_kana;
        } else {
            width.narrow += static_cast<char>(b);
        }
    }
    return width;
}

} // namespace gra2svg
