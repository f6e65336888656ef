// The character-counting text operations against their definitions, a
// character at a time: texts of bytes below 0x80 are taken eight bytes at
// a time and a match is searched for bytewise there, so every length
// across the words, with the first byte of 0x80 and above at each place,
// must give what the character walk gives.
#include "text/text_rules.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "text/text.h"

namespace {

std::string shown(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void expect_agree(const std::string& s)
{
    ASSERT_EQ(length(s), text_rules::length(s)) << shown(s);
    const auto n = static_cast<Int16>(s.size());
    for (Int16 start = 1; start <= n + 2; ++start) {
        for (Int16 count = 0; count <= n + 1; count = static_cast<Int16>(count + 1 + count / 4))
            ASSERT_EQ(substr_view(s, start, count), text_rules::substr_view(s, start, count))
                << shown(s) << " from " << start << ", " << count;
        for (const std::string_view pattern : {",", "a,", "\x82", "\x82\xA0", "b\x82", "",
                                               "\xA0", "a"})
            ASSERT_EQ(find(start, s, pattern), text_rules::find(start, s, pattern))
                << shown(s) << " from " << start << ", pattern " << shown(pattern);
    }
}

// A text of bytes below 0x80 of every length from 0 to 40, alone and with
// one byte of 0x80 and above (a lead byte, a byte that leads nothing, a
// lead byte at the very end) at every place.
TEST(TextRules, AsciiTextsWithOneByteAboveAtEveryPlace)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string s;
        for (std::size_t k = 0; k < size; ++k)
            s += "a,b "[k % 4];
        expect_agree(s);
        for (std::size_t place = 0; place < size; ++place) {
            for (const char above : {'\x82', '\xA0', '\x80', '\xFC'}) {
                std::string t = s;
                t[place] = above;
                expect_agree(t);
            }
        }
    }
}

// Seeded random texts, mostly bytes below 0x80 with double-byte
// characters among them, whose second byte may be a comma or a letter.
TEST(TextRules, RandomTexts)
{
    std::mt19937 random(31337);
    const char alphabet[] = {'a', 'b', ',', ' ', '\x82', '\xA0', '\x81', '\x40', '\xE0', '\xFF'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> size_of(0, 48);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 2000; ++round) {
        const int above = percent(random) / 10;
        std::string s;
        for (std::size_t k = size_of(random); k > 0; --k)
            s += percent(random) < above ? alphabet[pick(random)] : alphabet[pick(random) % 4];
        expect_agree(s);
    }
}

} // namespace
