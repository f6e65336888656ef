// Field texts read as numbers, rounding to 16 bits, and decimal text.
//
// Readings chosen where the number rules leave room:
//
// - A sign after a prefix applies to the 16-bit value. Digits up to FFFF
//   are first read as a signed 16-bit pattern and the sign is applied to
//   that, so "&H-FFFF" is 1, "&H-8001" is 32767 and "&H-8000" is 32768
//   (error 6 in round_to_int16). Digits above FFFF keep their value, so
//   "&H-10000" is -65536.
// - An "E" or "D" always counts as an exponent, also when no digit follows
//   it: "1E%" and "1E&" end the run with error 13 (a number written with an
//   exponent), while "1E#" and "1E!" read as 0. The same holds for a number
//   without digits: "%" alone is 0, ".%" is error 13.
// - The type character is checked before the value is converted, so "1E401%"
//   is error 13, not 6.
// - "%" and "&" after a prefix form are checked against the digits as
//   written: "&H10000%" and "&H100000000&" are error 13.
// - A decimal exponent (written exponent less the digits after the point)
//   below -490 gives 0, as a value too small for a double does.
// - "&J" and "&K" take no sign and exactly four digits; what follows them is
//   ignored ("&K01011" is 256).
#include "text/number.h"
#include "text/number_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "support/death.h"

namespace {

struct FieldCase {
    std::string text;
    Int16 expected;
};

std::string blanks(std::size_t count)
{
    return std::string(count, ' ');
}

// count full-width spaces: count characters, twice as many bytes.
std::string full_width_blanks(std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += "\x81\x40";
    return s;
}

} // namespace

TEST(FieldValue, Values)
{
    const std::vector<FieldCase> cases = {
        {"", 0},
        {"12.5", 12},
        {"13.5", 14},
        {"-0.5", 0},
        {"-1.5", -2},
        {" 7", 7},
        {"7 ", 7},
        {"1E3", 1000},
        {"1.5D2", 150},
        {"1e+2", 100},
        {"1E", 0},
        {"abc", 0},
        {"L", 0},
        {"12abc", 12},
        {"12def", 0},
        {"1 2", 12},
        {"-- 5", 0},
        {"+ 5", 5},
        {"1.2.3", 1},
        {"50%", 50},
        {"32767.4", 32767},
        {"-32768.5", -32768},
        {"1E-400", 0},
        {"&H10", 16},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H100000000", 0},
        {"&17", 15},
        {"&O8", 0},
        {"&K0101", 256},
        {"\x82\x50\x82\x51", 12},

        // Decimal form: blanks anywhere, signs, mantissas, exponents.
        {"   ", 0},
        {"-", 0},
        {".", 0},
        {".5", 0},
        {"-.5", 0},
        {"1.", 1},
        {"- 5", -5},
        {"1\t2\r\n3", 123},
        {"\r5", 5},
        {"1 . 5", 2},
        {"25 E - 1", 2},
        {"1E2E3", 100},
        {"1E2.5", 100},
        {"5-3", 5},
        {"1E+", 0},
        {"1.5D-", 0},
        {"0E400", 0},
        {"0.0E401", 0},
        {"1E-99999999999", 0},
        {"0.0E-99999", 0},
        {"0." + std::string(240, '0') + "1E240", 0},
        {"32767", 32767},
        {"-32768", -32768},
        {"12.500000000000001", 13},
        {"12.5000000000000001", 12},

        // Type characters.
        {"12#", 12},
        {"1.5!", 2},
        {"1E2#", 100},
        {"5 %", 5},
        {"-32768%", -32768},
        {"32767%", 32767},
        {"100&", 100},
        {"%", 0},
        {"-%", 0},
        {"1E#", 0},
        {"1E-!", 0},

        // Prefix forms.
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&H0000FFFF", -1},
        {"&H1G", 1},
        {"&H", 0},
        {"&", 0},
        {"&8", 0},
        {"& 17", 0},
        {"&H 10", 0},
        {"&O17", 15},
        {"&o-7", -7},
        {"&-17", -15},
        {"&H+10", 16},
        {"&H-1", -1},
        {"&H-7FFF", -32767},
        {"&H-8001", 32767},
        {"&H-FFFF", 1},
        {"&HFFFF%", -1},
        {"&H10%", 16},
        {"&H10 #", 16},
        {"\t\n&H10", 16},
        {"\r&H10", 0}, // a carriage return is no leading blank: decimal form
        {"&K9494", 9091},
        {"&J2121", 256},
        {"&J7E7E", 9091},
        {"&j7e21", 8998},
        {"&K01011", 256},

        // Full-width forms and other double-byte characters.
        {"\x81\x7c\x82\x54", -5},                                 // －５
        {"\x81\x7b\x82\x54", 5},                                  // ＋５
        {"\x82\x50\x81\x44\x82\x54", 2},                          // １．５
        {"\x82\x50\x82\x85\x82\x51", 100},                        // １ｅ２
        {"\x81\x95\x82\x67\x82\x50\x82\x4f", 16},                 // ＆Ｈ１０
        {"\x81\x95\x82\x88\x82\x86\x82\x86", 255},                // ＆ｈｆｆ
        {"&K\x82\x4f\x82\x50\x82\x4f\x82\x50", 256},              // &K０１０１
        {"\x82\x50\x82\x51\x81\x93", 12},                         // １２％
        {"12\x81\x94", 12},                                       // 12＃
        {"\x81\x40" "7", 7},                                      // leading full-width space
        {"1\x81\x40" "2", 12},                                    // full-width space inside
        {"12\x8a\xbf" "3", 12},                                   // 12漢3
        {"\x8a\xbf" "12", 0},
        {"1\x82", 1},                                             // dangling lead byte
        {"5\x82,3", 5},                                           // comma as second byte

        // Where the text ends.
        {"12,34", 12},
        {",5", 0},
        {std::string("1\0" "2", 3), 1},

        // At most 255 characters after the leading blanks, a double-byte
        // character counting as one.
        {"1" + blanks(253) + "2", 12},
        {"1" + blanks(254) + "2", 1},
        {"1" + full_width_blanks(253) + "2", 12},
        {blanks(300) + "5", 5},
        {"1.5" + blanks(252) + "%", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_value(c.text), c.expected) << ::testing::PrintToString(c.text);
}

TEST(FieldValue, Failures)
{
    const std::vector<std::string> syntax_errors = {
        "&K0001", "&K9501", "&K0195", "&K010", "&K01A1", "&K", "&J2020",
        "&J7F21", "&J21G1", "&J-2121", "&J212,1",
    };
    const std::vector<std::string> overflows = {
        "32767.5", "-32768.6", "99999", "40000", "1E400", "0E401", "0E99999999999",
        "&H10000", "&HFFFFFFFF", "&H-8000", "&H-10000", "1E5",
        "-4294967295&", "2147483647&", "&H-FFFFFFFF&", "&H10000&",
        "1" + std::string(200, '0') + "E300",
    };
    const std::vector<std::string> type_mismatches = {
        "1.0%", "2.5%", "70000%", "32768%", "-32769%", "1E2%", ".%",
        "1E%", "1E&", "1E401%", "1.5&", "2147483648&", "-4294967296&",
        "&H10000%", "&HFFFFFFFF&", "&H100000000&",
        "\x82\x50\x81\x44\x82\x54\x81\x93", // １．５％
        "1.5" + blanks(251) + "%",
    };
    for (const auto& text : syntax_errors)
        EXPECT_ENDS_WITH_ERROR(field_value(text), 2) << ::testing::PrintToString(text);
    for (const auto& text : overflows)
        EXPECT_ENDS_WITH_ERROR(field_value(text), 6) << ::testing::PrintToString(text);
    for (const auto& text : type_mismatches)
        EXPECT_ENDS_WITH_ERROR(field_value(text), 13) << ::testing::PrintToString(text);
}

// What the 16-bit results cannot show: the double is the correctly rounded
// one, and the limits of the double range.
TEST(ParseNumber, NearestDouble)
{
    const struct {
        std::string text;
        double expected;
    } cases[] = {
        {"0.1", 0.1},
        {"-2.5E-3", -0.0025},
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993.0000000001", 9007199254740994.0},
        {"1.7976931348623157E308", DBL_MAX},
        {"2.2250738585072014E-308", DBL_MIN},
        {"2.2250738585072009E-308", 0.0},
        {"-1E-310", 0.0},
        {"1E" + std::string(240, '0') + "5", 100000.0},
        // Below a decimal exponent of -490 the value is 0 even where the
        // digits would keep it in range.
        {"1" + std::string(239, '0') + "E-490", 1e-251},
        {"1" + std::string(239, '0') + "E-491", 0.0},
        {"&HFFFFFFFF", 4294967295.0},
        {"&H-10000", -65536.0},
        {"&H-8000", 32768.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_number(c.text), c.expected) << ::testing::PrintToString(c.text);
    for (const char* text : {"1.7976931348623159E308", "1E309", "-1E309", "0E401"})
        EXPECT_ENDS_WITH_ERROR(parse_number(text), 6) << text;
}

TEST(RoundToInt16, NearestTiesToEven)
{
    const struct {
        double x;
        Int16 expected;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {12.5, 12},
        {13.5, 14},
        {2.4, 2},
        {-2.6, -3},
        {32767.4, 32767},
        {-32768.5, -32768},
        // The largest double below 0.5: adding 0.5 and flooring would give 1.
        {0.49999999999999994, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_to_int16(c.x), c.expected) << c.x;
    for (double x : {32767.5, -32768.6, 1e300, -1e300})
        EXPECT_ENDS_WITH_ERROR(round_to_int16(x), 6) << x;
}

TEST(FormatInt, BlankOrMinusThenDigits)
{
    const struct {
        Int16 n;
        const char* text;
    } cases[] = {
        {0, " 0"}, {7, " 7"}, {10, " 10"}, {32767, " 32767"},
        {-1, "-1"}, {-10, "-10"}, {-32768, "-32768"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_int(c.n), c.text);
}
