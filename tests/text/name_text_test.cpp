// The text operations on a file name, in the encoding the name came in.
#include <gtest/gtest.h>

#include <string>

#include "support/death.h"
#include "text/text.h"

namespace {

// あ ends in 0x82, a Shift-JIS lead byte; ぁ in 0x81, which with an "@"
// behind it makes the bytes of the Shift-JIS full-width space.
const std::string a = "\xE3\x81\x82";
const std::string small_a = "\xE3\x81\x81";
const std::string ideographic_space = "\xE3\x80\x80";
// é in ISO 8859-1, a Shift-JIS lead byte as well.
const std::string e_acute = "\xE9";

TEST(NameText, Utf8CharactersAreWhole)
{
    EXPECT_EQ(length(a + "B", Encoding::utf8), 2);
    EXPECT_EQ(find(1, a + ".GRA", ".GRA", Encoding::utf8), 2);
    EXPECT_EQ(find(1, a + "/C", "/C", Encoding::utf8), 2);
    EXPECT_EQ(find(3, a + "/C/C", "/C", Encoding::utf8), 4);
    EXPECT_EQ(substr(a + a + ".GRA", 1, 2, Encoding::utf8), a + a);
    EXPECT_EQ(substr(a + "X", 2, 1, Encoding::utf8), "X");
    Text t = a + "/C";
    overwrite(t, 2, 2, "  ", Encoding::utf8);
    EXPECT_EQ(t, a + "  ");
    // A replacement of several bytes counts as one character.
    t = "AB";
    overwrite(t, 1, 1, a + a, Encoding::utf8);
    EXPECT_EQ(t, a + "B");
    // Read as Shift-JIS the same bytes hide the dot: the operations above
    // are the ones of the drawing's texts there.
    EXPECT_EQ(find(1, a + ".GRA", ".GRA", Encoding::shift_jis), 0);
    EXPECT_EQ(find(1, a + ".GRA", ".GRA", Encoding::shift_jis), find(1, a + ".GRA", ".GRA"));
}

TEST(NameText, BytesThatAreNoUtf8CharacterAreCharactersOfTheirOwn)
{
    // A character cut short: no lead byte dangles, each byte counts.
    EXPECT_EQ(length("\xE3\x81", Encoding::utf8), 2);
    EXPECT_EQ(find(1, "\xE3\x81.GRA", ".GRA", Encoding::utf8), 3);
    EXPECT_EQ(find(1, "\x83.GRA", ".GRA", Encoding::utf8), 2);
    Text t = "X\xE3\x81";
    overwrite(t, 1, 1, "Y", Encoding::utf8);
    EXPECT_EQ(t, "Y\xE3\x81");
    // Overlong forms and surrogates are no characters.
    EXPECT_EQ(length("\xC0\xAE", Encoding::utf8), 2);
    EXPECT_EQ(length("\xED\xA0\x80", Encoding::utf8), 3);
}

TEST(NameText, ByteByByteEveryByteIsACharacter)
{
    EXPECT_EQ(find(1, e_acute + ".GRA", ".GRA", Encoding::single_byte), 2);
    EXPECT_EQ(length(e_acute + e_acute, Encoding::single_byte), 2);
    EXPECT_EQ(substr(e_acute + "X.GRA", 1, 2, Encoding::single_byte), e_acute + "X");
}

TEST(NameText, TrimsDropTheFullWidthSpaceOfTheEncoding)
{
    const std::string padded = ideographic_space + " " + a + " " + ideographic_space;
    EXPECT_EQ(trim_right(trim_left(padded, Encoding::utf8), Encoding::utf8), a);
    // The Shift-JIS full-width space is no space in UTF-8, and its bytes at
    // the end of ぁ@ are no space either.
    EXPECT_EQ(trim_right(small_a + "@", Encoding::utf8), small_a + "@");
    EXPECT_EQ(trim_right(small_a + "@", Encoding::shift_jis), "\xE3\x81");
    EXPECT_EQ(trim_left("\x81\x40X", Encoding::utf8), "\x81\x40X");
    EXPECT_EQ(trim_left("\x81\x40X", Encoding::shift_jis), "X");
    EXPECT_EQ(trim_right("X" + ideographic_space, Encoding::single_byte), "X" + ideographic_space);
    EXPECT_EQ(trim_right("X  ", Encoding::single_byte), "X");
}

TEST(NameText, EndsTheRunOnBadArgumentsInEveryEncoding)
{
    for (Encoding e : {Encoding::utf8, Encoding::single_byte}) {
        SCOPED_TRACE(e == Encoding::utf8 ? "UTF-8" : "byte by byte");
        EXPECT_ENDS_WITH_ERROR(substr(a, 0, 1, e), 5);
        EXPECT_ENDS_WITH_ERROR(substr(a, 1, -1, e), 5);
        EXPECT_ENDS_WITH_ERROR(find(0, "", ",", e), 5);
        EXPECT_ENDS_WITH_ERROR({ Text t = "A,B"; overwrite(t, 4, 1, "0", e); }, 5);
        EXPECT_ENDS_WITH_ERROR({ Text t; overwrite(t, 1, 1, "0", e); }, 5);
    }
    // Past the one character of あ, in UTF-8.
    EXPECT_ENDS_WITH_ERROR({ Text t = a; overwrite(t, 2, 1, "0", Encoding::utf8); }, 5);
}

} // namespace
