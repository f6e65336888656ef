// Shift-JIS text (the CP932 form) turned into UTF-8 for the picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gra2svg {

constexpr int cp932_leads = 60;   // 0x81-0x9F and 0xE0-0xFC
constexpr int cp932_trails = 189; // 0x40-0xFC
extern const std::uint16_t cp932_double[cp932_leads][cp932_trails];

// The UTF-8 form of Shift-JIS bytes. A code without a character, a lead
// byte at the end, and a control character that XML does not allow all
// become U+FFFD; tab, line feed and carriage return become blanks.
std::string utf8_from_sjis(std::string_view sjis);

// The text unchanged when it is valid UTF-8 without control characters
// (a file name, as a rule), else read as Shift-JIS.
std::string utf8_from_name(std::string_view name);

// The number of characters of Shift-JIS text that are double-byte
// (wide) and single-byte (narrow), for estimating how much room it takes.
struct TextWidth {
    int wide = 0;
    int half_width_kana = 0;
    std::string narrow; // the single-byte characters other than kana
};
TextWidth measure_sjis(std::string_view sjis);

} // namespace gra2svg
