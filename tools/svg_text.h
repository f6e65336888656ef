// Numbers and text as SVG writes them, and where the picture's text goes.
#pragma once

#include <string>
#include <string_view>

namespace gra2svg {

// The shortest decimal form that reads back as value.
std::string format(double value);

// UTF-8 text with the characters that XML gives a meaning escaped, for
// element text and attributes in double quotes.
std::string xml_escaped(std::string_view text);

// Appends the escaped text to out.
void append_xml_escaped(std::string& out, std::string_view text);

// Appends the shortest decimal form of value to out.
void append_number(std::string& out, double value);

// Where the text of a picture goes, piece by piece.
class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::string_view text) = 0;
};

} // namespace gra2svg
