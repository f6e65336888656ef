// The Shift-JIS text operations that count characters, told a character
// at a time with no short way: what length, substr_view and find must
// give, whatever short way they take over bytes below 0x80.
//
// A character is a lead byte and the byte behind it, or any other single
// byte; a lead byte at the very end is a character of its own for cutting
// and searching, but length leaves it out. Positions count characters
// from 1. The arguments are those the operations accept (start at least 1,
// count at least 0): the definitions raise nothing.
#pragma once

#include <string_view>

#include "text/text.h"

namespace text_rules {

Int16 length(std::string_view s);
std::string_view substr_view(std::string_view s, Int16 start, Int16 count);
Int16 find(Int16 start, std::string_view s, std::string_view pattern);

} // namespace text_rules
