// Field text to signed 16-bit integer, and integer to decimal text.
#pragma once

#include <cstdint>

#include "text/text.h"

// Reads a field text as a number: decimal with optional exponent and type
// character, or one of the "&" prefix forms. Ends the run with error 6 (too
// large), 13 (type character not satisfied) or 2 (bad "&J"/"&K" form).
double parse_number(std::string_view text, Where where = Where::current());

// Nearest integer, ties to even. Error 6 outside -32768..32767.
Int16 round_to_int16(double x, Where where = Where::current());

namespace number_detail {

// Nearly every field of a drawing is a plain integer or a word, and every
// field is converted, so those two are read here, inline, without the
// general grammar. True for a sign and one to nine digits (value: the
// integer) and for a text that begins with a one-byte letter other than the
// exponent letters (value: 0, as the number in front of the letter is empty
// whatever follows it). False for any other text.
inline bool read_plain_field(std::string_view text, std::int32_t& value)
{
    const std::size_t size = text.size();
    if (size == 0)
        return false;
    const bool sign = text[0] == '-' || text[0] == '+';
    const std::size_t digits = size - (sign ? 1 : 0);
    if (digits >= 1 && digits <= 9) {
        std::int32_t n = 0;
        std::size_t i = sign ? 1 : 0;
        for (; i < size; ++i) {
            unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (digit > 9)
                break;
            n = n * 10 + static_cast<std::int32_t>(digit);
        }
        if (i == size) {
            value = text[0] == '-' ? -n : n;
            return true;
        }
    }
    char c = static_cast<char>(text[0] | 0x20);
    if (c >= 'a' && c <= 'z' && c != 'd' && c != 'e') {
        value = 0;
        return true;
    }
    return false;
}

Int16 field_value_in_full(std::string_view text, Where where);

} // namespace number_detail

// round_to_int16(parse_number(text)).
inline Int16 field_value(std::string_view text, Where where = Where::current())
{
    std::int32_t plain = 0;
    if (number_detail::read_plain_field(text, plain) && plain >= -32768 && plain <= 32767)
        return static_cast<Int16>(plain);
    return number_detail::field_value_in_full(text, where);
}

// Decimal digits with "-" before negative numbers and a blank before the
// others. Never fails.
Text format_int(Int16 n);
