// gra2svg: draws the line records of a GRA drawing as an SVG picture, so a
// drawing can be looked at before and after striper has been over it.
//
// Only straight lines ("L") are drawn, each in the style of the attribute
// record ("A") and colour record ("G") in force when it comes. Coordinates
// stay in the drawing's units (1/100 mm, y growing downwards, as in SVG),
// so the dash patterns are written in those units too.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int header_records = 2;
// The longer side of the picture in pixels; the drawing is scaled to it.
constexpr double picture_pixels = 800;
// A line width above this (10 mm) is taken for a damaged field.
constexpr double widest_line = 1000;

struct Style {
    int dash_type = 0;
    std::optional<double> width; // none: a thin default, chosen by picture size
    int red = 0, green = 0, blue = 0;
};

struct Line {
    double x1, y1, x2, y2;
    Style style;
};

std::vector<std::string_view> split_fields(std::string_view record)
{
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t comma = record.find(',');
        fields.push_back(record.substr(0, comma));
        if (comma == std::string_view::npos)
            return fields;
        record.remove_prefix(comma + 1);
    }
}

std::optional<double> number(const std::vector<std::string_view>& fields, std::size_t index)
{
    if (index >= fields.size())
        return std::nullopt;
    std::string_view text = fields[index];
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

int colour_part(std::optional<double> value)
{
    return static_cast<int>(std::clamp(value.value_or(0), 0.0, 255.0));
}

// Applies one record to the style, or adds its line; other records are
// not drawn.
void take_record(std::string_view record, Style& style, std::vector<Line>& lines)
{
    std::vector<std::string_view> fields = split_fields(record);
    std::string_view letter = fields[0];
    while (!letter.empty() && letter.front() == ' ')
        letter.remove_prefix(1);

    if (letter == "A") {
        if (auto dash = number(fields, 2)) {
            // A type without a pattern is drawn solid.
            double type = std::nearbyint(*dash);
            style.dash_type = type >= 0 && type <= 3 ? static_cast<int>(type) : 0;
        }
        auto width = number(fields, 3);
        if (width && *width > 0 && *width <= widest_line)
            style.width = *width;
        else
            style.width.reset();
    } else if (letter == "G") {
        style.red = colour_part(number(fields, 2));
        style.green = colour_part(number(fields, 3));
        style.blue = colour_part(number(fields, 4));
    } else if (letter == "L") {
        auto x1 = number(fields, 2), y1 = number(fields, 3);
        auto x2 = number(fields, 4), y2 = number(fields, 5);
        if (x1 && y1 && x2 && y2)
            lines.push_back({*x1, *y1, *x2, *y2, style});
    }
}

// The dash patterns of the drawing's line types, in drawing units; type 0
// is solid.
std::string_view dash_array(int dash_type)
{
    switch (dash_type) {
    case 1:
        return "30 70";
    case 2:
        return "100 50";
    case 3:
        return "150 50 50 50";
    default:
        return "";
    }
}

std::string format(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string picture(const std::vector<Line>& lines)
{
    double left = 0, top = 0, right = 100, bottom = 100;
    if (!lines.empty()) {
        left = right = lines[0].x1;
        top = bottom = lines[0].y1;
    }
    for (const Line& l : lines) {
        left = std::min({left, l.x1, l.x2});
        right = std::max({right, l.x1, l.x2});
        top = std::min({top, l.y1, l.y2});
        bottom = std::max({bottom, l.y1, l.y2});
    }
    double side = std::max({right - left, bottom - top, 1.0});
    double margin = side / 20;
    left -= margin;
    top -= margin;
    double width = right - left + margin, height = bottom - top + margin;
    double scale = picture_pixels / std::max(width, height);
    // About one pixel at the picture's size.
    double thin = std::max(1.0, 1 / scale);

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << format(std::round(width * scale))
        << "\" height=\"" << format(std::round(height * scale)) << "\" viewBox=\"" << format(left)
        << ' ' << format(top) << ' ' << format(width) << ' ' << format(height) << "\">\n"
        << "<rect x=\"" << format(left) << "\" y=\"" << format(top) << "\" width=\""
        << format(width) << "\" height=\"" << format(height) << "\" fill=\"white\"/>\n"
        << "<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\">\n";
    for (const Line& l : lines) {
        svg << "<line x1=\"" << format(l.x1) << "\" y1=\"" << format(l.y1) << "\" x2=\""
            << format(l.x2) << "\" y2=\"" << format(l.y2) << "\" stroke-width=\""
            << format(l.style.width.value_or(thin)) << '"';
        if (std::string_view dashes = dash_array(l.style.dash_type); !dashes.empty())
            svg << " stroke-dasharray=\"" << dashes << '"';
        if (l.style.red || l.style.green || l.style.blue)
            svg << " stroke=\"rgb(" << l.style.red << ',' << l.style.green << ','
                << l.style.blue << ")\"";
        svg << "/>\n";
    }
    svg << "</g>\n</svg>\n";
    return svg.str();
}

int fail(const std::string& what, const char* name)
{
    std::cerr << "gra2svg: " << what << ' ' << name << ": " << std::strerror(errno) << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: gra2svg IN.GRA OUT.svg\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return fail("cannot read", argv[1]);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) // a directory, or a device that fails
        return fail("cannot read", argv[1]);

    Style style;
    std::vector<Line> lines;
    std::istringstream records(bytes);
    std::string record;
    for (int number_read = 0; std::getline(records, record); ++number_read) {
        if (!record.empty() && record.back() == '\r')
            record.pop_back();
        if (number_read >= header_records)
            take_record(record, style, lines);
    }

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out || !(out << picture(lines)) || !out.flush())
        return fail("cannot write", argv[2]);
    return 0;
}
