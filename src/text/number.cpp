// Field texts read as numbers, rounded to 16 bits, and integers written back
// as decimal text.
#include "text/number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "failure/failure.h"

namespace {

// Of what follows the leading blanks, only this many characters take part.
constexpr int max_characters_looked_at = 255;

// What the cursor gives at the end of the number's text (text end, byte 0,
// comma, or the character limit).
constexpr char end_of_text = '\0';

// A double-byte character with no one-byte equivalent: it fits nowhere in a
// number and so ends it.
constexpr char fits_nowhere = '\x7F';

// The decimal exponent (written exponent less digits after the point) above
// which a number overflows, whatever its digits.
constexpr int max_decimal_exponent = 400;

// Below this decimal exponent the value is taken as 0, as for values too
// small for a double. Only a field with well over 200 digits could come out
// above that there, and it still rounds to the integer 0.
constexpr int min_decimal_exponent = -490;

// Written exponents are kept no larger than this; beyond it only the sign
// matters.
constexpr int exponent_ceiling = 1'000'000;

// Digits of prefix forms are kept no larger than this; beyond 32 bits only
// "too large" matters.
constexpr std::uint64_t prefix_ceiling = std::uint64_t{1} << 33;

constexpr std::uint64_t max_prefix_number = 0xFFFF'FFFF;
constexpr std::uint64_t max_int16_pattern = 0xFFFF;
constexpr std::uint64_t long_type_limit = std::uint64_t{1} << 31;
constexpr std::uint64_t negative_long_type_limit = std::uint64_t{1} << 32;

// The one-byte character a two-byte full-width form stands for, or
// fits_nowhere.
char full_width_equivalent(unsigned char lead, unsigned char trail)
{
    if (lead == 0x82) {
        if (trail >= 0x4F && trail <= 0x58)
            return static_cast<char>('0' + (trail - 0x4F));
        if (trail >= 0x60 && trail <= 0x79)
            return static_cast<char>('A' + (trail - 0x60));
        if (trail >= 0x81 && trail <= 0x9A)
            return static_cast<char>('a' + (trail - 0x81));
        return fits_nowhere;
    }
    if (lead == 0x81) {
        switch (trail) {
        case 0x40: return ' ';
        case 0x44: return '.';
        case 0x49: return '!';
        case 0x7B: return '+';
        case 0x7C: return '-';
        case 0x93: return '%';
        case 0x94: return '#';
        case 0x95: return '&';
        default: break;
        }
    }
    return fits_nowhere;
}

// The first failure of a reading; what the reading does after it no longer
// counts. The reading goes on to its end, so that no step needs a way out.
class Failure {
public:
    void note(ErrorCode code)
    {
        if (!m_code)
            m_code = code;
    }
    std::optional<ErrorCode> code() const { return m_code; }

private:
    std::optional<ErrorCode> m_code;
};

// Walks a field text one character at a time and gives each character as
// its one-byte equivalent, letters in upper case, so that the grammar below
// never sees bytes, full-width forms or case.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    char peek() const
    {
        if (m_left == 0 || m_position >= m_text.size())
            return end_of_text;
        char c = m_text[m_position];
        if (c == ',' || c == '\0')
            return end_of_text;
        if (char_bytes(m_text, m_position) == 2)
            c = full_width_equivalent(static_cast<unsigned char>(c),
                                      static_cast<unsigned char>(m_text[m_position + 1]));
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        return c;
    }

    void advance()
    {
        m_position += char_bytes(m_text, m_position);
        --m_left;
    }

    // Spaces, tabs and line feeds before the number; they do not count
    // towards the character limit.
    void skip_leading_blanks()
    {
        for (char c = peek(); c == ' ' || c == '\t' || c == '\n'; c = peek())
            m_position += char_bytes(m_text, m_position);
    }

    // Inside a decimal number a carriage return is passed over as well.
    void skip_blanks()
    {
        for (char c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
            advance();
    }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
    int m_left = max_characters_looked_at;
};

constexpr bool is_decimal_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of c as a digit of base 8, 10 or 16, or -1.
int digit_value(char c, int base)
{
    int value = -1;
    if (is_decimal_digit(c))
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The type character after a number (blanks in between passed over), or 0.
char read_type_character(Cursor& cursor)
{
    cursor.skip_blanks();
    char c = cursor.peek();
    return c == '#' || c == '!' || c == '%' || c == '&' ? c : '\0';
}

bool fits_long_type(std::uint64_t magnitude, bool negative)
{
    return magnitude < (negative ? negative_long_type_limit : long_type_limit);
}

// A decimal number as written, before it is converted.
struct DecimalText {
    bool negative = false;
    bool has_mantissa_digit = false;
    bool has_point = false;
    bool has_exponent = false;
    bool has_exponent_digit = false;
    int fraction_digits = 0;
    int exponent = 0;
    // The mantissa's digits without leading zeros; at most every character
    // looked at is one.
    std::array<char, max_characters_looked_at> digits{};
    int digit_count = 0;
    char type = '\0';

    void add_mantissa_digit(char c)
    {
        has_mantissa_digit = true;
        if (has_point)
            ++fraction_digits;
        if (c != '0' || digit_count > 0)
            digits[static_cast<std::size_t>(digit_count++)] = c;
    }

    // The mantissa digits as an integer, saturated above 32 bits; only
    // meaningful for numbers without point and exponent.
    std::uint64_t integer_digits() const
    {
        std::uint64_t value = 0;
        for (int i = 0; i < digit_count; ++i) {
            auto digit = static_cast<std::uint64_t>(digits[static_cast<std::size_t>(i)] - '0');
            value = value * 10 + digit;
            if (value > max_prefix_number)
                return max_prefix_number + 1;
        }
        return value;
    }
};

// Blanks are passed over everywhere in the decimal form, so every step
// below starts by skipping them.
DecimalText scan_decimal(Cursor& cursor)
{
    DecimalText number;
    cursor.skip_blanks();
    if (cursor.peek() == '-' || cursor.peek() == '+') {
        number.negative = cursor.peek() == '-';
        cursor.advance();
    }
    for (;;) {
        cursor.skip_blanks();
        char c = cursor.peek();
        if (is_decimal_digit(c))
            number.add_mantissa_digit(c);
        else if (c == '.' && !number.has_point)
            number.has_point = true;
        else
            break;
        cursor.advance();
    }
    // The letter always starts an exponent, even when no digit follows it.
    if (cursor.peek() == 'E' || cursor.peek() == 'D') {
        number.has_exponent = true;
        cursor.advance();
        cursor.skip_blanks();
        bool negative_exponent = false;
        if (cursor.peek() == '-' || cursor.peek() == '+') {
            negative_exponent = cursor.peek() == '-';
            cursor.advance();
        }
        for (;;) {
            cursor.skip_blanks();
            char c = cursor.peek();
            if (!is_decimal_digit(c))
                break;
            number.has_exponent_digit = true;
            number.exponent = std::min(number.exponent * 10 + (c - '0'), exponent_ceiling);
            cursor.advance();
        }
        if (negative_exponent)
            number.exponent = -number.exponent;
    }
    number.type = read_type_character(cursor);
    return number;
}

// "%" and "&" ask for a number written as an integer within their range.
void check_decimal_type(const DecimalText& number, Failure& failure)
{
    if (number.type != '%' && number.type != '&')
        return;
    std::uint64_t magnitude = number.integer_digits();
    bool fits = number.type == '%' ? magnitude <= (number.negative ? 32768u : 32767u)
                                   : fits_long_type(magnitude, number.negative);
    if (number.has_point || number.has_exponent || !fits)
        failure.note(ErrorCode::type_mismatch);
}

// Nearest double, correctly rounded: the digits go to from_chars as one
// normalised text "<digits>e<exponent>".
double decimal_value(const DecimalText& number, Failure& failure)
{
    if (!number.has_mantissa_digit || (number.has_exponent && !number.has_exponent_digit))
        return 0.0;
    int decimal_exponent = number.exponent - number.fraction_digits;
    if (decimal_exponent > max_decimal_exponent) {
        failure.note(ErrorCode::overflow);
        return 0.0;
    }
    if (number.digit_count == 0 || decimal_exponent < min_decimal_exponent)
        return 0.0;

    // Digits, "e", sign and the exponent's digits.
    std::array<char, max_characters_looked_at + 16> normalised{};
    char* digits_end = std::copy_n(number.digits.data(), number.digit_count, normalised.data());
    *digits_end++ = 'e';
    char* text_end =
        std::to_chars(digits_end, normalised.data() + normalised.size(), decimal_exponent).ptr;

    double value = 0.0;
    if (std::from_chars(normalised.data(), text_end, value).ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the power of ten of the
        // leading digit tells which.
        if (decimal_exponent + number.digit_count - 1 > 0)
            failure.note(ErrorCode::overflow);
        return 0.0;
    }
    if (std::isinf(value)) {
        failure.note(ErrorCode::overflow);
        return 0.0;
    }
    if (value < std::numeric_limits<double>::min())
        return 0.0;
    return number.negative ? -value : value;
}

// "&J" (hexadecimal) and "&K" (decimal) character codes: a row and a
// column of two digits each. The value, 256 to 9091, satisfies every type
// character, so what follows the four digits is not looked at.
double character_code_value(Cursor& cursor, int base, Failure& failure)
{
    int first = base == 16 ? 0x21 : 1;
    int last = base == 16 ? 0x7E : 94;
    auto read_group = [&] {
        int group = 0;
        for (int i = 0; i < 2; ++i) {
            int digit = digit_value(cursor.peek(), base);
            if (digit < 0) {
                failure.note(ErrorCode::syntax);
                return 0;
            }
            group = group * base + digit;
            cursor.advance();
        }
        if (group < first || group > last)
            failure.note(ErrorCode::syntax);
        return group - first;
    };
    int row = read_group();
    int column = read_group();
    return row * 94 + column + 256;
}

// "&H", "&O" and "&" followed by octal digits. Nothing is passed over after
// the "&": a blank ends the number.
double prefix_value(Cursor& cursor, Failure& failure)
{
    cursor.advance();
    char kind = cursor.peek();
    if (kind == 'J' || kind == 'K') {
        cursor.advance();
        return character_code_value(cursor, kind == 'J' ? 16 : 10, failure);
    }
    int base = 8;
    if (kind == 'H') {
        base = 16;
        cursor.advance();
    } else if (kind == 'O') {
        cursor.advance();
    }
    bool negative = false;
    if (cursor.peek() == '-' || cursor.peek() == '+') {
        negative = cursor.peek() == '-';
        cursor.advance();
    }
    bool has_digit = false;
    std::uint64_t magnitude = 0;
    for (int digit = digit_value(cursor.peek(), base); digit >= 0;
         digit = digit_value(cursor.peek(), base)) {
        has_digit = true;
        magnitude = std::min(magnitude * static_cast<std::uint64_t>(base) +
                                 static_cast<std::uint64_t>(digit),
                             prefix_ceiling);
        cursor.advance();
    }

    char type = read_type_character(cursor);
    if ((type == '%' && magnitude > max_int16_pattern) ||
        (type == '&' && !fits_long_type(magnitude, negative)))
        failure.note(ErrorCode::type_mismatch);

    if (!has_digit || magnitude > max_prefix_number)
        return 0.0;
    // Up to FFFF the digits are a 16-bit pattern; the sign applies to the
    // signed value, so "&H-FFFF" is 1.
    std::int64_t value = magnitude <= max_int16_pattern
        ? std::int64_t{static_cast<Int16>(static_cast<std::uint16_t>(magnitude))}
        : static_cast<std::int64_t>(magnitude);
    return static_cast<double>(negative ? -value : value);
}

} // namespace

NumberReading read_number(std::string_view text)
{
    Failure failure;
    Cursor cursor(text);
    cursor.skip_leading_blanks();
    double value = 0.0;
    if (cursor.peek() == '&') {
        value = prefix_value(cursor, failure);
    } else {
        DecimalText number = scan_decimal(cursor);
        check_decimal_type(number, failure);
        value = decimal_value(number, failure);
    }
    return {failure.code() ? 0.0 : value, failure.code()};
}

double parse_number(std::string_view text, Where where)
{
    const NumberReading reading = read_number(text);
    if (reading.failure)
        raise_error(*reading.failure, where);
    return reading.value;
}

IntegerReading round_to_nearest_int16(double x)
{
    double rounded = std::floor(x);
    // x - floor(x) is exact, so the halfway test is too.
    double fraction = x - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    // Written so that a NaN fails as well.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        return {0, ErrorCode::overflow};
    return {static_cast<Int16>(rounded), std::nullopt};
}

Int16 round_to_int16(double x, Where where)
{
    const IntegerReading reading = round_to_nearest_int16(x);
    if (reading.failure)
        raise_error(*reading.failure, where);
    return reading.value;
}

Int16 number_detail::field_value_in_full(std::string_view text, Where where)
{
    return round_to_int16(parse_number(text, where), where);
}
