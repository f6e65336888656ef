// field_value takes a short way for plain integers and words; whatever way
// it takes, a text gets the value, or ends the run with the code, of the
// general reading alone (field_value_by_rules).
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/death.h"
#include "text/number.h"
#include "text/number_rules.h"

namespace {

// Short texts of the characters that decide where the short way ends and
// the general reading begins: digits, signs, the exponent letters and the
// letters beside them, the type characters, blanks, a full-width digit.
std::vector<std::string> random_texts()
{
    static const std::vector<std::string> pieces = {
        "0", "1", "3", "9", "-", "+", "d", "D", "e", "E", "c", "f", "L", "z", "@",
        "[", "%", "&", "#", "!", ".", " ", "/", ":", "\x82\x50", "H", "32767", "32768"};
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 6);
    std::vector<std::string> texts;
    for (int k = 0; k < 20000; ++k) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        texts.push_back(text);
    }
    return texts;
}

TEST(FieldValueRules, ShortWayGivesTheValueOfTheGeneralReading)
{
    int converted = 0;
    for (const std::string& text : random_texts()) {
        const IntegerReading want = field_value_by_rules(text);
        if (want.failure)
            continue;
        ASSERT_EQ(field_value(text), want.value) << '"' << text << '"';
        ++converted;
    }
    EXPECT_GT(converted, 10000);
}

// Texts on both sides of every limit of the short way that the general
// reading fails on: the short way must leave them to it.
struct FailingText {
    const char* name;
    std::string text;
    ErrorCode code;
};

using test_support::PrintTo;

const FailingText failing_texts[] = {
    {"PastTheLargestInteger", "32768", ErrorCode::overflow},
    {"BelowTheSmallestInteger", "-32769", ErrorCode::overflow},
    {"NineDigits", "123456789", ErrorCode::overflow},
    {"TenDigits", "1234567890", ErrorCode::overflow},
    {"ExponentLetterWithType", "E%", ErrorCode::type_mismatch},
    {"LowerExponentLetterWithType", "d%", ErrorCode::type_mismatch},
    {"DigitsWithTypeAndPoint", "1.%", ErrorCode::type_mismatch},
    {"BadCharacterCode", "&K0001", ErrorCode::syntax},
};

class FailingTextTest : public ::testing::TestWithParam<FailingText> {};

TEST_P(FailingTextTest, EndsTheRunWithTheCodeOfTheGeneralReading)
{
    const FailingText& c = GetParam();
    ASSERT_EQ(field_value_by_rules(c.text).failure, c.code);
    const std::string report =
        "\\(ERR=" + std::to_string(static_cast<int>(c.code)) + "\\)\r\nline=";
    EXPECT_EXIT(
        {
            send_report_to_stderr();
            (void)field_value(c.text);
        },
        ::testing::ExitedWithCode(0), report);
}

INSTANTIATE_TEST_SUITE_P(FieldValueRules, FailingTextTest, ::testing::ValuesIn(failing_texts),
                         [](const ::testing::TestParamInfo<FailingText>& c) {
                             return std::string(c.param.name);
                         });

// The readings that name their failure agree with the ones that end the
// run, on the values they give.
TEST(FieldValueRules, NamedFailuresReadAsTheRunEndingOnes)
{
    for (const char* text : {"12.5", "13.5", "-1.5", "1E3", "&HFFFF", "&17", "50%", "1E-400",
                             "\x82\x50\x82\x51", "abc", ""}) {
        const NumberReading number = read_number(text);
        ASSERT_FALSE(number.failure) << text;
        EXPECT_EQ(number.value, parse_number(text)) << text;
        EXPECT_EQ(field_value_by_rules(text).value, round_to_int16(parse_number(text))) << text;
    }
    EXPECT_EQ(round_to_nearest_int16(32767.5).failure, ErrorCode::overflow);
    EXPECT_EQ(round_to_nearest_int16(-32768.5).value, -32768);
    EXPECT_EQ(read_number("1E400").failure, ErrorCode::overflow);
    EXPECT_EQ(read_number("70000%").failure, ErrorCode::type_mismatch);
    EXPECT_EQ(read_number("&J2021").failure, ErrorCode::syntax);
}

} // namespace
