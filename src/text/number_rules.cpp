// Numbers by the rules alone.
#include "text/number_rules.h"

#include <array>
#include <charconv>

IntegerReading field_value_by_rules(std::string_view text)
{
    const NumberReading number = read_number(text);
    if (number.failure)
        return {0, number.failure};
    // A text that reads without failure can still fail here: "40000" gives overflow, while "2.5"
    // ties to 2.
    return round_to_nearest_int16(number.value);
}

Text format_int(Int16 n)
{
    // A blank, then at most "-32768".
    std::array<char, 8> digits{};
    digits[0] = ' ';
    // The number is written from the second byte on, so 5 gives " 5" and -5 skips the blank.
    char* start = n < 0 ? digits.data() + 1 : digits.data();
    char* end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), int{n}).ptr;
    return Text(start, end);
}
