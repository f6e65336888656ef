// Numbers and text as SVG writes them.
#include "svg_text.h"

#include <charconv>

namespace gra2svg {

std::string format(double value)
{
    std::string out;
    append_number(out, value);
    return out;
}

void append_number(std::string& out, double value)
{
    if (value == 0) {
        out += '0'; // not "-0"
        return;
    }
    // The shortest form of a finite double needs at most 24 characters, as in
    // -2.2250738585072014e-308, so it fits.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null; result.ptr marks the end.
    out.append(buffer, result.ptr);
}

std::string xml_escaped(std::string_view text)
{
    std::string out;
    append_xml_escaped(out, text);
    return out;
}

void append_xml_escaped(std::string& out, std::string_view text)
{
    // Bytes of multi-byte UTF-8 characters never equal these ASCII ones, so draw_text can pass
    // slices cut inside a character.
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
}

} // namespace gra2svg
