// A field's value by the general grammar alone.
#include "text/number_rules.h"

IntegerReading field_value_by_rules(std::string_view text)
{
    const NumberReading number = read_number(text);
    if (number.failure)
        return {0, number.failure};
    return round_to_nearest_int16(number.value);
}
