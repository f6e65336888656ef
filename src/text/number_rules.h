// The value of a field by the general grammar alone, without the short way
// of field_value: what every short way of reading a field, in number.h and
// in splitting, must agree with. It raises nothing: a value, or the code
// that field_value would end the run with.
#pragma once

#include <string_view>

#include "text/number.h"

IntegerReading field_value_by_rules(std::string_view text);
