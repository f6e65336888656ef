// Numbers and text as SVG writes them.
#pragma once

#include <string>
#include <string_view>

namespace gra2svg {

// The shortest decimal form that reads back as value.
std::string format(double value);

// UTF-8 text with the characters that XML gives a meaning escaped, for
// element text and attributes in double quotes.
std::string xml_escaped(std::string_view text);

} // namespace gra2svg
