// Reading the process environment.
#pragma once

#include <string_view>

#include "text/text.h"

// The value of the first environment entry "name=..."; false when there is
// none. Names are compared byte for byte.
bool environment_entry(std::string_view name, Text& value);

// The value of the first environment entry "name=..."; empty when absent.
// Error 5 for an empty name or one that holds a blank or "=", and for a
// value over 32767 bytes.
Text environment_value(std::string_view name, Where where = Where::current());
