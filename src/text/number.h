// Field text to signed 16-bit integer, and integer to decimal text.
#pragma once

#include "text/text.h"

// Reads a field text as a number: decimal with optional exponent and type
// character, or one of the "&" prefix forms. Ends the run with error 6 (too
// large), 13 (type character not satisfied) or 2 (bad "&J"/"&K" form).
double parse_number(std::string_view text, Where where = Where::current());

// Nearest integer, ties to even. Error 6 outside -32768..32767.
Int16 round_to_int16(double x, Where where = Where::current());

// round_to_int16(parse_number(text)).
Int16 field_value(std::string_view text, Where where = Where::current());

// Decimal digits with "-" before negative numbers and a blank before the
// others. Never fails.
Text format_int(Int16 n);
