// Numbers and text as SVG writes them.
#include "svg_text.h"

#include <charconv>

namespace gra2svg {

std::string format(double value)
{
    // Negative zero compares equal to 0 and is caught here too.
    if (value == 0)
        return "0"; // not "-0"
    // The shortest form of a double takes at most 24 characters, so the buffer suffices.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string xml_escaped(std::string_view text)
{
    std::string out;
    // Going by bytes is enough: those of a longer UTF-8 character never equal an ASCII one.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace gra2svg
