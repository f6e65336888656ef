// Field text to signed 16-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "failure/failure.h"
#include "text/text.h"

// Reads a field text as a number: decimal with optional exponent and type
// character, or one of the "&" prefix forms. Ends the run with error 6 (too
// large), 13 (type character not satisfied) or 2 (bad "&J"/"&K" form).
double parse_number(std::string_view text, Where where = Where::current());

// Nearest integer, ties to even. Error 6 outside -32768..32767.
Int16 round_to_int16(double x, Where where = Where::current());

// The same readings with the failure named instead of the run ended: a
// value, or the code that parse_number and round_to_int16 would end the
// run with (the value is then 0).
struct NumberReading {
    double value;
    std::optional<ErrorCode> failure;
};
struct IntegerReading {
    Int16 value;
    std::optional<ErrorCode> failure;
};
NumberReading read_number(std::string_view text);
IntegerReading round_to_nearest_int16(double x);

namespace number_detail {

// A one-byte letter other than the exponent letters: a field that begins
// with one is a word, whose value is 0.
inline bool is_word_letter(unsigned char b)
{
    const unsigned letter = b | 0x20u;
    return letter - 'a' < 26 && letter != 'd' && letter != 'e';
}

// Nearly every field of a drawing is a plain integer or a word, and every
// field is converted, so those two are read without the general grammar.
// True for a sign and one to nine digits whose value lies within
// -32768..32767 (value: the integer) and for a text that begins with a
// one-byte letter other than the exponent letters (value: 0, as the number
// in front of the letter is empty whatever follows it). False for any other
// text, which the general grammar decides.
inline bool read_plain_field(std::string_view text, Int16& value)
{
    const std::size_t size = text.size();
    if (size == 0)
        return false;
    if (is_word_letter(static_cast<unsigned char>(text[0]))) {
        value = 0;
        return true;
    }
    const bool sign = text[0] == '-' || text[0] == '+';
    const std::size_t digits = size - (sign ? 1 : 0);
    if (digits < 1 || digits > 9)
        return false;
    std::int32_t n = 0;
    for (std::size_t i = sign ? 1 : 0; i < size; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9)
            return false;
        n = n * 10 + static_cast<std::int32_t>(digit);
    }
    if (text[0] == '-')
        n = -n;
    if (n < -32768 || n > 32767)
        return false;
    value = static_cast<Int16>(n);
    return true;
}

Int16 field_value_in_full(std::string_view text, Where where);

} // namespace number_detail

// round_to_int16(parse_number(text)).
inline Int16 field_value(std::string_view text, Where where = Where::current())
{
    Int16 plain = 0;
    if (number_detail::read_plain_field(text, plain))
        return plain;
    return number_detail::field_value_in_full(text, where);
}
