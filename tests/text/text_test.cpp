// The text operations: character and byte units, dangling lead bytes, the
// argument checks that end the run.
#include "text/text.h"

#include <gtest/gtest.h>

#include "support/death.h"

namespace {

// 漢字A: two double-byte characters and one single-byte one, five bytes.
const Text kanji_a = "\x8A\xBF\x8E\x9A" "A";
const Text ji = "\x8E\x9A"; // 字

TEST(Length, CountsCharactersNotBytes)
{
    struct Case {
        Text s;
        Int16 length;
    } cases[] = {
        {"", 0},
        {kanji_a, 3},
        {"A\x81", 1},       // a dangling lead byte is not counted
        {"\x81", 0},
        {"\x81\x2C", 1},    // a comma as second byte belongs to the character
        {"\xA0\xFD\xFF", 3}, // bytes outside the lead ranges are characters of their own
    };
    for (const Case& c : cases)
        EXPECT_EQ(length(c.s), c.length) << c.s;
}

TEST(Equals, ComparesBytesExactly)
{
    EXPECT_TRUE(equals("", ""));
    EXPECT_TRUE(equals("A", "A"));
    EXPECT_FALSE(equals("A", "A "));
    EXPECT_FALSE(equals("a", "A"));
}

TEST(Substr, CutsAtCharacters)
{
    struct Case {
        Text s;
        Int16 start, count;
        Text result;
    } cases[] = {
        {kanji_a, 2, 1, ji},
        {kanji_a, 1, 0, ""},
        {kanji_a, 3, 9, "A"},
        {"ABC", 4, 1, ""},
        {"ABC", 9, 2, ""},
        {"A\x81", 2, 1, "\x81"}, // a dangling lead byte is taken as one character
        {"ABC", 1, 32767, "ABC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substr(c.s, c.start, c.count), c.result) << c.s << " " << c.start;
}

TEST(Left, CutsAtBytes)
{
    EXPECT_EQ(left(kanji_a, 1), "\x8A");
    EXPECT_EQ(left("ABC", 9), "ABC");
    EXPECT_EQ(left("ABC", 0), "");
}

TEST(Find, ReturnsCharacterPositions)
{
    struct Case {
        Int16 start;
        Text s, pattern;
        Int16 position;
    } cases[] = {
        {1, kanji_a.substr(0, 4) + ",A", ",", 3},
        {4, kanji_a.substr(0, 4) + ",A", ",", 0},
        {1, "", ",", 0},
        {1, "\x81,", ",", 0},        // the comma is the second byte of a character
        {1, "\x81,,", ",", 2},
        {7, "A,B", ",", 0},
        {2, "A,B,", ",", 2},
        {3, "A,B,", ",", 4},
        {1, "AB", "ABC", 0},         // the pattern must lie inside the text
        {2, "ABC", "", 2},           // an empty pattern gives the start ...
        {4, "ABC", "", 0},           // ... while it is within the byte length
        {1, "X*.GRA*.GRA", "*.GRA", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.start, c.s, c.pattern), c.position) << c.s << " " << c.start;
}

TEST(Overwrite, KeepsTheNumberOfCharacters)
{
    struct Case {
        Text target;
        Int16 start, count;
        Text replacement, result;
    } cases[] = {
        {"A,B", 3, 1, "0", "A,0"},
        {"ABCD", 2, 2, "XYZ", "AXYD"},
        {"ABCD", 2, 5, "XYZ", "AXYZ"},
        {kanji_a, 1, 1, "0", "0" + ji + "A"},
        {"ABC", 2, 1, ji, "A" + ji + "C"},
        {"ABC", 2, 0, "X", "ABC"},
        {"ABC", 2, 1, "", "ABC"},
        {"AB\x81", 1, 1, "X", "XB"}, // a dangling lead byte at the end goes
    };
    for (Case c : cases) {
        overwrite(c.target, c.start, c.count, c.replacement);
        EXPECT_EQ(c.target, c.result);
    }
}

TEST(Trim, DropsBlanksAndFullWidthSpacesOnly)
{
    const Text mixed = "  \x81\x40" "A B \x81\x40 ";
    EXPECT_EQ(trim_left(mixed), "A B \x81\x40 ");
    EXPECT_EQ(trim_right(mixed), "  \x81\x40" "A B");
    EXPECT_EQ(trim_left("\tA"), "\tA");
    EXPECT_EQ(trim_right("A\t"), "A\t");
    EXPECT_EQ(trim_left(" \x81\x40 "), "");
    EXPECT_EQ(trim_right(" \x81\x40 "), "");
    EXPECT_EQ(trim_left(""), "");
    // From the end, 0x81 0x40 is a full-width space whatever stands before.
    EXPECT_EQ(trim_right("\x81\x81\x40"), "\x81");
}

TEST(TextOperations, EndTheRunOnBadArguments)
{
    EXPECT_ENDS_WITH_ERROR(substr("ABC", 0, 1), 5);
    EXPECT_ENDS_WITH_ERROR(substr("ABC", 1, -1), 5);
    EXPECT_ENDS_WITH_ERROR(left("ABC", -1), 5);
    EXPECT_ENDS_WITH_ERROR(find(0, "", ","), 5);
    EXPECT_ENDS_WITH_ERROR({ Text t = "A,B"; overwrite(t, 4, 1, "0"); }, 5);
    EXPECT_ENDS_WITH_ERROR({ Text t = "A,B"; overwrite(t, 0, 1, "0"); }, 5);
    EXPECT_ENDS_WITH_ERROR({ Text t; overwrite(t, 1, 1, "0"); }, 5);
    EXPECT_ENDS_WITH_ERROR({ Text t = "A"; overwrite(t, 1, -1, "0"); }, 5);
    EXPECT_ENDS_WITH_ERROR(concat(Text(16384, 'a'), Text(16384, 'b')), 5);
}

TEST(Concat, JoinsUpToTheLimit)
{
    EXPECT_EQ(concat("AB", "C"), "ABC");
    EXPECT_EQ(concat(Text(16384, 'a'), Text(16383, 'b')).size(), 32767u);
}

TEST(CheckedArithmetic, EndsTheRunOnOverflow)
{
    EXPECT_EQ(add16(32766, 1), 32767);
    EXPECT_EQ(sub16(-32767, 1), -32768);
    EXPECT_EQ(inc16(-1), 0);
    EXPECT_ENDS_WITH_ERROR(add16(32767, 1), 6);
    EXPECT_ENDS_WITH_ERROR(sub16(-32700, 100), 6);
    EXPECT_ENDS_WITH_ERROR(inc16(32767), 6);
}

} // namespace
