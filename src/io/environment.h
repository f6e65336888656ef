// Reading the process environment.
#pragma once

#include <string_view>

#include "text/text.h"

// The value of the first environment entry "name=..."; false when there is
// none. Names are compared byte for byte.
bool environment_entry(std::string_view name, Text& value);

// False when the first entry "name=..." has a character that the user's code
// page lacks or holds only as a look-alike (Windows): its value is not the
// text the user set.
bool environment_entry_exact(std::string_view name);

// The value of the first environment entry "name=..."; empty when absent.
// Error 5 for an empty name or one that holds a blank or "=", and for a
// value over 32767 bytes.
Text environment_value(std::string_view name, Where where = Where::current());
