// Plain integers and words take a short path, in splitting and in
// field_value; whatever the path, a field must get the value, or end the run
// with the error, that the general reading of numbers gives it.
//
// A blank behind a field keeps it off the short paths and changes nothing
// else, so each text is also read with one.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/split.h"
#include "support/death.h"
#include "text/number.h"

namespace {

struct PlainCase {
    std::string text;
    Int16 value;
};

// Both sides of every limit of the short paths: signs, digit counts, the
// 16-bit range, letters that are and are not exponent letters, bytes next
// to the digits and the letters.
const std::vector<PlainCase> converting = {
    {"0", 0}, {"-0", 0}, {"+0", 0}, {"7", 7}, {"+5", 5}, {"-5", -5}, {"007", 7},
    {"00000", 0}, {"000000000", 0}, {"0000000000", 0}, {"00032767", 32767},
    {"-000032768", -32768}, {"32767", 32767}, {"-32768", -32768}, {"32766", 32766},
    {"-32767", -32767}, {"012345", 12345}, {"1234", 1234}, {"12345", 12345},
    {"L", 0}, {"l", 0}, {"A", 0}, {"Helvetica", 0}, {"Z9", 0}, {"d", 0}, {"D5", 0},
    {"E", 0}, {"e3", 0}, {"@", 0}, {"[", 0}, {"`", 0}, {"{", 0}, {"/", 0}, {":", 0},
    {"-", 0}, {"+", 0}, {"-L", 0}, {"+-5", 0}, {"--5", 0}, {"5-", 5}, {"1.", 1},
    {"\x82\x50", 1}, // full-width 1
};

// Beyond the 16-bit range, on and off the short paths: error 6.
const std::vector<std::string> overflowing = {
    "32768", "-32769", "99999", "-99999", "123456789", "1234567890",
};

TEST(PlainFields, ConvertAsTheGeneralReading)
{
    for (const PlainCase& c : converting) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(round_to_int16(parse_number(c.text)), c.value); // the general reading
        EXPECT_EQ(field_value(c.text + " "), c.value);
        EXPECT_EQ(field_value(c.text), c.value);
        // Behind "E" (an exponent letter) and behind "L" (a word letter, so
        // that a record of digit fields takes the short way), alone and as
        // the first and the second of two fields that are read together.
        for (const std::string_view front : {"E,", "L,", "L,1,"}) {
            for (const std::string_view back : {",X", ",2,X"}) {
                const std::string record = std::string(front) + c.text + std::string(back);
                SCOPED_TRACE(record);
                run.current_record = record;
                split_record();
                const std::size_t at = front == "L,1," ? 2 : 1;
                EXPECT_EQ(run.field_table[at], c.text);
                EXPECT_EQ(run.value_table[at], c.value);
                EXPECT_EQ(run.value_table[0], 0);
            }
        }
        // A field ending the record is stored and not converted.
        run.value_table[1] = 1111;
        run.current_record = "E," + c.text;
        split_record();
        EXPECT_EQ(run.field_table[1], c.text);
        EXPECT_EQ(run.value_table[1], 1111);
    }
}

TEST(PlainFields, FailAsTheGeneralReading)
{
    for (const std::string& text : overflowing) {
        SCOPED_TRACE(text);
        EXPECT_ENDS_WITH_ERROR((void)round_to_int16(parse_number(text)), 6);
        EXPECT_ENDS_WITH_ERROR((void)field_value(text + " "), 6);
        EXPECT_ENDS_WITH_ERROR((void)field_value(text), 6);
        for (const std::string& record : {"E," + text + ",X", "L," + text + ",X",
                                          "L,1," + text + ",X", "L," + text + ",2,X"}) {
            SCOPED_TRACE(record);
            EXPECT_ENDS_WITH_ERROR(
                {
                    run.current_record = record;
                    split_record();
                },
                6);
        }
    }
}

} // namespace
