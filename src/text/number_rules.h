// Numbers by the rules alone, for the definitions the fast forms are held
// to.
#pragma once

#include <string_view>

#include "text/number.h"
#include "text/text.h"

// The value of a field by the general grammar alone, without the short way
// of field_value: what every short way of reading a field, in number.h and
// in splitting, must agree with. It raises nothing: a value, or the code
// that field_value would end the run with.
IntegerReading field_value_by_rules(std::string_view text);

// Decimal digits with "-" before negative numbers and a blank before the
// others, as the library writes them: what the dash expansion's coordinates
// are, the blank left out. Never fails.
Text format_int(Int16 n);
