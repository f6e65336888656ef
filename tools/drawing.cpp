// Reading the records of a GRA drawing into SVG elements.
//
// Each record kind has its own function; they share the state of the
// drawing read so far (line style, colours, font, current point, viewport).
// Both forms of the format are read: the newer one that Ngraph 6 writes and
// the older one of CR LF records with trailing commas. Where a record means
// something else in the older form, its function says so.
#include "drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "cp932.h"
#include "svg_text.h"

namespace gra2svg {

void Box::add(double x, double y)
{
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

void Box::add(const Box& other)
{
    if (other.empty())
        return;
    add(other.left, other.top);
    add(other.right, other.bottom);
}

std::vector<std::string_view> lines_of(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

constexpr std::size_t header_records = 2;
// A value beyond this (10 km) is taken for a damaged field.
constexpr double largest_value = 1e9;
// A line width above this (10 mm) is taken for a damaged field.
constexpr double widest_line = 1000;
// The paper's height to its width when the page record gives only the
// width: A4 portrait.
constexpr double a4_height_per_width = 297.0 / 210.0;
// Font size before the first font record, in points.
constexpr double default_points = 10;
// How far text reaches above and below its baseline, in ems.
constexpr double text_ascent = 0.76, text_descent = 0.24;
// The points of a polygon record beyond which it is taken for damaged.
constexpr double most_points = 1e6;

struct Colour {
    int red = 0, green = 0, blue = 0;
    int alpha = 255;
    bool black() const { return red == 0 && green == 0 && blue == 0; }
};

struct LineStyle {
    std::string dashes;          // SVG dash array, empty: solid
    std::optional<double> width; // none: about one pixel
    int cap = 0;                 // 0 butt, 1 round, 2 square
    int join = 0;                // 0 miter, 1 round, 2 bevel
    double miter_limit = 10;
};

enum class Face { sans, serif, mono };

struct Font {
    Face face = Face::sans;
    std::string family = "sans-serif";
    bool named_bold = false, named_italic = false; // by the font's name
    bool styled_bold = false, styled_italic = false; // by a style value
    bool bold() const { return named_bold || styled_bold; }
    bool italic() const { return named_italic || styled_italic; }
    double size = default_points * units_per_point; // drawing units
    double space = 0;                               // between characters, drawing units
    double turn = 0;                                // degrees, counter-clockwise
};

// A record cut into its values: blanks, tabs and commas all separate.
struct Record {
    std::string_view raw;
    std::size_t line = 0;
    std::vector<std::string_view> values; // values[0] the letter, [1] the count
};

Record cut_record(std::string_view raw, std::size_t line)
{
    Record record{raw, line, {}};
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The letter is what comes before the first separator, empty when the
    // record starts with a comma.
    std::size_t i = 0;
    while (i < raw.size() && blank(raw[i]))
        ++i;
    if (i == raw.size())
        return record;
    std::size_t letter = i;
    while (i < raw.size() && !separator(raw[i]))
        ++i;
    record.values.push_back(raw.substr(letter, i - letter));
    while (i < raw.size()) {
        while (i < raw.size() && separator(raw[i]))
            ++i;
        std::size_t start = i;
        while (i < raw.size() && !separator(raw[i]))
            ++i;
        if (i > start)
            record.values.push_back(raw.substr(start, i - start));
    }
    return record;
}

std::optional<double> number(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(std::abs(value) <= largest_value))
        return std::nullopt;
    return value;
}

// The text of an older text record: what follows its second comma, less
// one closing comma.
std::optional<std::string_view> older_text(std::string_view raw)
{
    std::size_t first = raw.find(',');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t second = raw.find(',', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view text = raw.substr(second + 1);
    if (!text.empty() && text.back() == ',')
        text.remove_suffix(1);
    return text;
}

Colour three_bit_colour(double value)
{
    int bits = value >= 0 && value < 8 ? static_cast<int>(value) : 0;
    return {bits & 4 ? 255 : 0, bits & 2 ? 255 : 0, bits & 1 ? 255 : 0, 255};
}

int colour_part(std::optional<double> value)
{
    return static_cast<int>(std::clamp(value.value_or(0), 0.0, 255.0));
}

std::string rgb(const Colour& c)
{
    return "rgb(" + std::to_string(c.red) + ',' + std::to_string(c.green) + ',' +
           std::to_string(c.blue) + ')';
}

// The dash patterns of the older line types, in drawing units; type 0 is
// solid, and so is a type without a pattern.
std::string older_dashes(int dash_type)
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

// The advance of an ASCII character in DejaVu Sans, the face that the
// generic sans-serif family comes to, in 1/2048 em.
constexpr short sans_advance[95] = {
    651,  823,  946,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};

// The width of a single-byte character in ems.
double narrow_width(char c, Face face, bool bold)
{
    if (face == Face::mono)
        return 0.602;
    double width = c >= 0x20 && c < 0x7F ? sans_advance[c - 0x20] / 2048.0 : 0.6;
    if (face == Face::serif)
        width *= 0.95;
    return bold ? width * 1.1 : width;
}

struct Reader {
    Reader(const ReadOptions& read_options, std::string id_prefix)
        : options(read_options), prefix(std::move(id_prefix))
    {
    }

    const ReadOptions& options;
    std::string prefix;
    bool uses_g = false; // an older drawing's colours come from G records
    Drawing drawing;
    bool highlight = false; // the record being read is one of options.highlighted

    LineStyle line;
    Colour line_colour, text_colour, g_colour;
    std::optional<Colour> fill_colour;
    Font font;
    double x = 0, y = 0; // the current point

    // The viewport: its origin, its clip in drawing coordinates, and the
    // tags that close its group.
    double origin_x = 0, origin_y = 0;
    std::optional<Box> clip;
    std::string close_viewport;
    int viewports = 0;

    std::string path; // the line-to path being drawn
    bool path_highlighted = false;

    bool newer() const { return drawing.form == Form::newer; }

    Colour stroke_colour() const { return newer() || uses_g ? g_colour : line_colour; }
    Colour filling_colour() const
    {
        return newer() || uses_g ? g_colour : fill_colour.value_or(line_colour);
    }

    static std::string opacity(const char* what, const Colour& c)
    {
        if (c.alpha >= 255)
            return "";
        return std::string(" ") + what + "-opacity=\"" + format(c.alpha / 255.0) + '"';
    }

    std::string stroke_attributes(bool lit) const
    {
        std::string a = " stroke-width=\"";
        a += width_start;
        if (line.width)
            a += format(*line.width);
        a += width_end;
        a += '"';
        if (!line.dashes.empty())
            a += " stroke-dasharray=\"" + line.dashes + '"';
        Colour c = stroke_colour();
        if (lit)
            a += std::string(" stroke=\"") + highlight_colour + '"';
        else if (!c.black())
            a += " stroke=\"" + rgb(c) + '"';
        if (!lit)
            a += opacity("stroke", c);
        if (line.cap == 1)
            a += " stroke-linecap=\"round\"";
        else if (line.cap == 2)
            a += " stroke-linecap=\"square\"";
        if (line.join == 1)
            a += " stroke-linejoin=\"round\"";
        else if (line.join == 2)
            a += " stroke-linejoin=\"bevel\"";
        else if (newer() && line.miter_limit != 10)
            a += " stroke-miterlimit=\"" + format(line.miter_limit) + '"';
        return a;
    }

    std::string stroke_attributes() const { return stroke_attributes(highlight); }

    std::string fill_attributes(const std::string& rule = "") const
    {
        Colour c = filling_colour();
        std::string a = " fill=\"" + (highlight ? std::string(highlight_colour) : rgb(c)) + '"';
        if (!highlight)
            a += opacity("fill", c);
        if (!rule.empty())
            a += " fill-rule=\"" + rule + '"';
        return a + " stroke=\"none\"";
    }

    double stroke_pad() const { return line.width.value_or(0) / 2; }

    // Adds a box of the viewport's coordinates to the extent, as far as
    // the clip lets it show.
    void reach(Box box, double pad)
    {
        if (box.empty())
            return;
        box.left += origin_x - pad;
        box.right += origin_x + pad;
        box.top += origin_y - pad;
        box.bottom += origin_y + pad;
        if (clip) {
            box.left = std::max(box.left, clip->left);
            box.top = std::max(box.top, clip->top);
            box.right = std::min(box.right, clip->right);
            box.bottom = std::min(box.bottom, clip->bottom);
        }
        drawing.extent.add(box);
    }

    void emit(const std::string& element, bool lit)
    {
        drawing.body += element + "\n";
        ++drawing.drawn;
        if (lit)
            ++drawing.highlighted;
    }
    void emit(const std::string& element) { emit(element, highlight); }

    void end_path()
    {
        if (path.empty())
            return;
        emit("<path d=\"" + path + '"' + stroke_attributes(path_highlighted) + "/>",
             path_highlighted);
        path.clear();
        path_highlighted = false;
    }

    void end_viewport()
    {
        drawing.body += close_viewport;
        close_viewport.clear();
    }
};

using Values = std::vector<std::optional<double>>;

// The numbers of record values from index 2 on; none where a value is
// missing or not a number.
Values numbers(const Record& record, std::size_t count)
{
    Values result(count);
    for (std::size_t i = 0; i < count && i + 2 < record.values.size(); ++i)
        result[i] = number(record.values[i + 2]);
    return result;
}

bool all_there(const Values& values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!values[i])
            return false;
    return true;
}

std::size_t value_count(const Record& record)
{
    return record.values.size() < 2 ? 0 : record.values.size() - 2;
}

// I: margins, paper width and height, zoom. The drawing's coordinates
// already hold the margins and the zoom (the viewport records carry them);
// the margins are taken off again, as Ngraph does when it draws a drawing.
bool take_page(Reader& r, const Record& record)
{
    Values v = numbers(record, 5);
    if (!all_there(v, 3) || *v[2] <= 0)
        return false;
    double width = *v[2];
    double height = v[3] && *v[3] > 0 ? *v[3] : width * a4_height_per_width;
    Box page;
    page.add(0, 0);
    page.add(width, height);
    r.drawing.page = page;
    r.drawing.margin_left = *v[0];
    r.drawing.margin_top = *v[1];
    return true;
}

// V: the origin moves to (x1, y1); V,5 clips to (x1, y1)-(x2, y2) when
// its last value is not 0. V,4 of the older form does not clip.
bool take_viewport(Reader& r, const Record& record)
{
    Values v = numbers(record, 5);
    if (!all_there(v, 4))
        return false;
    r.end_path();
    r.end_viewport();
    double x1 = *v[0], y1 = *v[1], x2 = *v[2], y2 = *v[3];
    r.origin_x = x1;
    r.origin_y = y1;
    r.clip.reset();
    if (v[4] && *v[4] != 0) {
        Box clip;
        clip.add(x1, y1);
        clip.add(x2, y2);
        r.clip = clip;
        std::string id = r.prefix + "viewport" + std::to_string(++r.viewports);
        r.drawing.defs += "<clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"" +
                          format(clip.left) + "\" y=\"" + format(clip.top) + "\" width=\"" +
                          format(clip.right - clip.left) + "\" height=\"" +
                          format(clip.bottom - clip.top) + "\"/></clipPath>\n";
        r.drawing.body += "<g clip-path=\"url(#" + id + ")\">\n";
        r.close_viewport = "</g>\n";
    }
    if (x1 != 0 || y1 != 0) {
        r.drawing.body += "<g transform=\"translate(" + format(x1) + ' ' + format(y1) + ")\">\n";
        r.close_viewport = "</g>\n" + r.close_viewport;
    }
    return true;
}

std::optional<double> line_width(std::optional<double> value)
{
    if (value && *value > 0 && *value <= widest_line)
        return value;
    return std::nullopt;
}

// Older A: dash type, width, 3-bit colour, and in A,4 the cap.
bool take_older_line_style(Reader& r, const Record& record)
{
    Values v = numbers(record, 4);
    if (value_count(record) == 0)
        return false;
    if (v[0]) {
        double type = std::nearbyint(*v[0]);
        r.line.dashes = older_dashes(type >= 0 && type <= 3 ? static_cast<int>(type) : 0);
    }
    r.line.width = line_width(v[1]);
    if (v[2])
        r.line_colour = three_bit_colour(*v[2]);
    r.line.cap = v[3] && *v[3] >= 0 && *v[3] <= 2 ? static_cast<int>(*v[3]) : 0;
    r.line.join = 0;
    return true;
}

// Newer A: the number of dash lengths, width, cap, join, miter limit in
// 1/100, then the dash lengths in drawing units.
bool take_line_style(Reader& r, const Record& record)
{
    Values v = numbers(record, 5);
    if (!all_there(v, 2) || *v[0] < 0 || *v[0] > most_points)
        return false;
    std::size_t count = static_cast<std::size_t>(*v[0]);
    Values all = numbers(record, 5 + count);
    if (!all_there(all, 5 + count))
        return false;
    std::string dashes;
    bool any_length = false;
    for (std::size_t i = 0; i < count; ++i) {
        double length = std::max(0.0, *all[5 + i]);
        any_length = any_length || length > 0;
        dashes += (i == 0 ? "" : " ") + format(length);
    }
    r.line.dashes = any_length ? dashes : "";
    r.line.width = line_width(v[1]);
    r.line.cap = *v[2] >= 0 && *v[2] <= 2 ? static_cast<int>(*v[2]) : 0;
    r.line.join = *v[3] >= 0 && *v[3] <= 2 ? static_cast<int>(*v[3]) : 0;
    r.line.miter_limit = *v[4] >= 100 ? *v[4] / 100 : 1;
    return true;
}

bool take_line(Reader& r, const Record& record)
{
    Values v = numbers(record, 4);
    if (!all_there(v, 4))
        return false;
    r.emit("<line x1=\"" + format(*v[0]) + "\" y1=\"" + format(*v[1]) + "\" x2=\"" +
           format(*v[2]) + "\" y2=\"" + format(*v[3]) + '"' + r.stroke_attributes() + "/>");
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    r.reach(box, r.stroke_pad());
    return true;
}

bool take_move(Reader& r, const Record& record, bool relative)
{
    Values v = numbers(record, 2);
    if (!all_there(v, 2))
        return false;
    r.end_path();
    r.x = relative ? r.x + *v[0] : *v[0];
    r.y = relative ? r.y + *v[1] : *v[1];
    return true;
}

bool take_line_to(Reader& r, const Record& record)
{
    Values v = numbers(record, 2);
    if (!all_there(v, 2))
        return false;
    if (r.path.empty())
        r.path = "M" + format(r.x) + ' ' + format(r.y);
    r.path_highlighted = r.path_highlighted || r.highlight;
    r.path += " L" + format(*v[0]) + ' ' + format(*v[1]);
    Box box;
    box.add(r.x, r.y);
    box.add(*v[0], *v[1]);
    r.reach(box, r.stroke_pad());
    r.x = *v[0];
    r.y = *v[1];
    return true;
}

std::string point_on(double cx, double cy, double rx, double ry, double degrees)
{
    double a = degrees * std::numbers::pi / 180;
    return format(cx + rx * std::cos(a)) + ' ' + format(cy - ry * std::sin(a));
}

// An ellipse or an arc of one: centre, radii, start and sweep in degrees
// counter-clockwise as seen on the page; fill 0 the arc, 1 a filled
// slice, 2 a filled chord, 3 an outlined slice, 4 an outlined chord.
void draw_ellipse(Reader& r, double cx, double cy, double rx, double ry, double start,
                  double sweep, int fill)
{
    bool filled = fill == 1 || fill == 2;
    std::string paint = filled ? r.fill_attributes() : r.stroke_attributes();
    double pad = filled ? 0 : r.stroke_pad();
    Box box;
    if (std::abs(sweep) >= 360) {
        if (rx == ry)
            r.emit("<circle cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" r=\"" + format(rx) +
                   '"' + paint + "/>");
        else
            r.emit("<ellipse cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" rx=\"" +
                   format(rx) + "\" ry=\"" + format(ry) + '"' + paint + "/>");
        box.add(cx - rx, cy - ry);
        box.add(cx + rx, cy + ry);
    } else {
        if (sweep == 0)
            return;
        bool slice = fill == 1 || fill == 3, chord = fill == 2 || fill == 4;
        std::string d = slice ? "M" + format(cx) + ' ' + format(cy) + " L" : "M";
        d += point_on(cx, cy, rx, ry, start) + " A" + format(rx) + ' ' + format(ry) + " 0 " +
             (std::abs(sweep) > 180 ? "1 " : "0 ") + (sweep > 0 ? "0 " : "1 ") +
             point_on(cx, cy, rx, ry, start + sweep);
        if (slice || chord)
            d += " Z";
        if (slice)
            box.add(cx, cy);
        r.emit("<path d=\"" + d + '"' + paint + "/>");
        constexpr int steps = 90;
        for (int i = 0; i <= steps; ++i) {
            double a = (start + sweep * i / steps) * std::numbers::pi / 180;
            box.add(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
    }
    r.reach(box, pad);
}

// Newer C,7: centre, radii, start and sweep in 1/100 degree, fill 0-4.
bool take_ellipse(Reader& r, const Record& record)
{
    Values v = numbers(record, 7);
    if (!all_there(v, 6))
        return false;
    double fill = v[6].value_or(0);
    draw_ellipse(r, *v[0], *v[1], std::abs(*v[2]), std::abs(*v[3]), *v[4] / 100, *v[5] / 100,
                 fill >= 0 && fill <= 4 ? static_cast<int>(fill) : 0);
    return true;
}

// Older C: C,3 a circle (centre, radius), C,4 one that fill 1 fills, and
// C,7 an ellipse or arc with angles in 0.1 degree and fill 1 for a slice.
bool take_older_circle(Reader& r, const Record& record)
{
    bool arc_form = value_count(record) >= 7;
    Values v = numbers(record, 7);
    if (!all_there(v, arc_form ? 6 : 3))
        return false;
    double rx = std::abs(*v[2]);
    double ry = arc_form ? std::abs(*v[3]) : rx;
    std::optional<double> fill_value = arc_form ? v[6] : v[3];
    int fill = fill_value.value_or(0) != 0 ? 1 : 0;
    double start = arc_form ? *v[4] / 10 : 0, sweep = arc_form ? *v[5] / 10 : 360;
    draw_ellipse(r, *v[0], *v[1], rx, ry, start, sweep, fill);
    return true;
}

bool take_box(Reader& r, const Record& record)
{
    Values v = numbers(record, 5);
    if (!all_there(v, 4))
        return false;
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    bool filled = v[4].value_or(0) != 0;
    r.emit("<rect x=\"" + format(box.left) + "\" y=\"" + format(box.top) + "\" width=\"" +
           format(box.right - box.left) + "\" height=\"" + format(box.bottom - box.top) + '"' +
           (filled ? r.fill_attributes() : r.stroke_attributes()) + "/>");
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

// P: one point, a dot of the line's width.
bool take_point(Reader& r, const Record& record)
{
    Values v = numbers(record, 2);
    if (!all_there(v, 2))
        return false;
    double side = r.line.width.value_or(1);
    r.emit("<rect x=\"" + format(*v[0] - side / 2) + "\" y=\"" + format(*v[1] - side / 2) +
           "\" width=\"" + format(side) + "\" height=\"" + format(side) + '"' +
           r.fill_attributes() + "/>");
    Box box;
    box.add(*v[0], *v[1]);
    r.reach(box, side / 2);
    return true;
}

// R: a polyline of n points; D: a polygon of n points, outlined (fill 0)
// or filled by the even-odd (1) or the non-zero rule (2).
bool take_polygon(Reader& r, const Record& record, bool closed)
{
    Values head = numbers(record, 2);
    if (!head[0] || *head[0] < 0 || *head[0] > most_points || (closed && !head[1]))
        return false;
    std::size_t count = static_cast<std::size_t>(*head[0]);
    std::size_t first = closed ? 2 : 1;
    Values v = numbers(record, first + 2 * count);
    if (!all_there(v, first + 2 * count))
        return false;
    if (count == 0)
        return true;
    std::string d;
    Box box;
    for (std::size_t i = 0; i < count; ++i) {
        double px = *v[first + 2 * i], py = *v[first + 2 * i + 1];
        d += (i == 0 ? "M" : " L") + format(px) + ' ' + format(py);
        box.add(px, py);
    }
    int fill = closed ? static_cast<int>(*head[1]) : 0;
    if (closed)
        d += " Z";
    bool filled = fill == 1 || fill == 2;
    r.emit("<path d=\"" + d + '"' +
           (filled ? r.fill_attributes(fill == 1 ? "evenodd" : "nonzero") : r.stroke_attributes()) +
           "/>");
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

bool starts_blind_to_case(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != start[i])
            return false;
    }
    return true;
}

bool contains_blind_to_case(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (starts_blind_to_case(text.substr(i), part))
            return true;
    return false;
}

struct Family {
    std::string_view name;
    Face face;
};
// The font names of both forms and the generic families Ngraph draws them
// in; fontconfig finds the faces, for Ngraph and for the renderer of the
// picture alike. A name Ngraph does not know it draws in sans-serif.
constexpr Family families[] = {
    {"sans-serif", Face::sans}, {"serif", Face::serif},   {"monospace", Face::mono},
    {"times", Face::serif},     {"helvetica", Face::sans}, {"courier", Face::mono},
    {"mincho", Face::serif},    {"gothic", Face::sans},
};

std::string family_of(Face face)
{
    return face == Face::serif ? "serif" : face == Face::mono ? "monospace" : "sans-serif";
}

void font_by_name(Font& font, std::string_view name)
{
    font.face = Face::sans;
    for (const Family& f : families) {
        if (starts_blind_to_case(name, f.name)) {
            font.face = f.face;
            break;
        }
    }
    font.family = family_of(font.face);
    // Ngraph's names of styled faces: TimesBold, HelveticaBoldOblique, ...
    font.named_bold = contains_blind_to_case(name, "bold");
    font.named_italic =
        contains_blind_to_case(name, "italic") || contains_blind_to_case(name, "oblique");
}

// The older font by its number, as Ngraph takes it: 1 Helvetica, 2 Mincho,
// 3 Gothic, 4 Courier, any other Times. Ngraph gives Mincho and Gothic no
// bold or italic faces; true when the font has them.
bool font_by_number(Font& font, double n)
{
    static constexpr std::string_view names[] = {"Times", "Helvetica", "Mincho", "Gothic",
                                                 "Courier"};
    int index = n >= 1 && n <= 4 ? static_cast<int>(n) : 0;
    font_by_name(font, names[index]);
    return index != 2 && index != 3;
}

// Older F: font number, style (1 bold, 2 italic), size in points, space
// in points, 3-bit colour, direction (1 a quarter turn, else 1/100 degree,
// 2 and 3 so unturned; Ngraph turns a negative direction as its positive
// one). An F,n with a font name in place of the number is read as
// name, size in 1/100 point, style, space, colour, direction.
bool take_older_font(Reader& r, const Record& record)
{
    if (value_count(record) == 0)
        return false;
    Font font;
    Values v = numbers(record, 6);
    std::optional<double> style, size;
    double point_size = r.options.point_units;
    bool styled = true;
    if (v[0]) {
        styled = font_by_number(font, *v[0]);
        style = v[1];
        size = v[2];
    } else {
        font_by_name(font, record.values[2]);
        size = v[1];
        style = v[2];
        point_size /= 100;
    }
    int style_bits = styled && style && *style > 0 && *style <= 3 ? static_cast<int>(*style) : 0;
    font.styled_bold = (style_bits & 1) != 0;
    font.styled_italic = (style_bits & 2) != 0;
    if (size && *size > 0)
        font.size = *size * point_size;
    if (v[3])
        font.space = *v[3] * point_size;
    r.text_colour = v[4] ? three_bit_colour(*v[4]) : Colour{};
    if (v[5]) {
        double d = std::abs(*v[5]);
        font.turn = d == 1 ? 90 : d == 2 || d == 3 ? 0 : d / 100;
    }
    r.font = font;
    return true;
}

// Newer F: the font's name, the rest of the record.
bool take_font_name(Reader& r, std::string_view name)
{
    Font font = r.font;
    font_by_name(font, name);
    r.font = font;
    return true;
}

// Newer H: size and space in 1/100 point, direction in 1/100 degree
// counter-clockwise, style (1 bold, 2 italic).
bool take_metrics(Reader& r, const Record& record)
{
    Values v = numbers(record, 4);
    if (!all_there(v, 3))
        return false;
    if (*v[0] > 0)
        r.font.size = *v[0] / 100 * r.options.point_units;
    r.font.space = *v[1] / 100 * r.options.point_units;
    r.font.turn = *v[2] / 100;
    int style = v[3] && *v[3] >= 0 && *v[3] <= 3 ? static_cast<int>(*v[3]) : 0;
    r.font.styled_bold = (style & 1) != 0;
    r.font.styled_italic = (style & 2) != 0;
    return true;
}

// How far UTF-8 text reaches along its baseline, in drawing units.
double text_length(const Reader& r, std::string_view utf8)
{
    double ems = 0;
    int characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        ++characters;
        if (b < 0x80) {
            ems += narrow_width(static_cast<char>(b), r.font.face, r.font.bold());
        } else if (b == 0xEF && i + 2 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0xBD &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0xBE &&
                   (static_cast<unsigned char>(utf8[i + 1]) == 0xBE ||
                    static_cast<unsigned char>(utf8[i + 2]) >= 0xA1)) {
            ems += 0.5; // half-width katakana
        } else {
            ems += b >= 0xE0 ? 1.0 : 0.6;
        }
    }
    return ems * r.font.size + r.font.space * characters;
}

// Text at the current point, its baseline through it; the current point
// moves on to where the text ends.
void draw_text(Reader& r, const std::string& utf8)
{
    if (utf8.empty())
        return;
    Colour colour = r.newer() || r.uses_g ? r.g_colour : r.text_colour;
    std::string element = "<text x=\"" + format(r.x) + "\" y=\"" + format(r.y) +
                          "\" font-family=\"" + xml_escaped(r.font.family) + "\" font-size=\"" +
                          format(r.font.size) + '"';
    if (r.font.bold())
        element += " font-weight=\"bold\"";
    if (r.font.italic())
        element += " font-style=\"italic\"";
    if (r.font.space != 0)
        element += " letter-spacing=\"" + format(r.font.space) + '"';
    element += " fill=\"" + (r.highlight ? std::string(highlight_colour) : rgb(colour)) + '"';
    if (!r.highlight)
        element += Reader::opacity("fill", colour);
    element += " stroke=\"none\"";
    if (r.font.turn != 0)
        element += " transform=\"rotate(" + format(-r.font.turn) + ' ' + format(r.x) + ' ' +
                   format(r.y) + ")\"";
    element += " xml:space=\"preserve\">" + xml_escaped(utf8) + "</text>";
    r.emit(element);
    if (r.drawing.smallest_text == 0 || r.font.size < r.drawing.smallest_text)
        r.drawing.smallest_text = r.font.size;

    // The corners of the text's box, turned about its starting point.
    double length = text_length(r, utf8), em = r.font.size;
    double a = r.font.turn * std::numbers::pi / 180;
    double c = std::cos(a), s = std::sin(a);
    Box box;
    for (double dx : {0.0, length})
        for (double dy : {-text_ascent * em, text_descent * em})
            box.add(r.x + dx * c + dy * s, r.y - dx * s + dy * c);
    r.reach(box, 0);
    r.x += length * c;
    r.y -= length * s;
}

bool take_older_text(Reader& r, const Record& record)
{
    std::optional<std::string_view> sjis = older_text(record.raw);
    if (!sjis)
        return false;
    draw_text(r, utf8_from_sjis(*sjis));
    return true;
}

bool take_fill_colour(Reader& r, const Record& record)
{
    Values v = numbers(record, 1);
    if (!v[0])
        return false;
    r.fill_colour = three_bit_colour(*v[0]);
    return true;
}

// G,3 red, green, blue; G,4 and opacity, each 0-255.
bool take_colour(Reader& r, const Record& record)
{
    Values v = numbers(record, 4);
    if (!all_there(v, 3))
        return false;
    r.g_colour = {colour_part(v[0]), colour_part(v[1]), colour_part(v[2]),
                  v[3] ? colour_part(v[3]) : 255};
    return true;
}

// Takes one record; false when it is of a known kind but its values do not
// make a drawing.
bool take_record(Reader& r, const Record& record, char letter)
{
    bool newer = r.newer();
    switch (letter) {
    case 'I':
        return take_page(r, record);
    case 'V':
        return take_viewport(r, record);
    case 'A':
        return newer ? take_line_style(r, record) : take_older_line_style(r, record);
    case 'L':
        return take_line(r, record);
    case 'M':
        return take_move(r, record, false);
    case 'N':
        return take_move(r, record, true);
    case 'T':
        return take_line_to(r, record);
    case 'C':
        return newer ? take_ellipse(r, record) : take_older_circle(r, record);
    case 'B':
        return take_box(r, record);
    case 'P':
        return take_point(r, record);
    case 'R':
        return take_polygon(r, record, false);
    case 'D':
        return take_polygon(r, record, true);
    case 'H':
        return take_metrics(r, record);
    case 'F':
        return take_older_font(r, record);
    case 'S':
    case 'K':
        return take_older_text(r, record);
    case 'O':
        return take_fill_colour(r, record);
    case 'G':
        return take_colour(r, record);
    default:
        return true;
    }
}

bool known(std::string_view letter, Form form)
{
    std::string_view letters = form == Form::newer ? "%IEVAGMNLTCBPRDHFS" : "%IVALMNTCBPRDFSKOGE";
    return letter.size() == 1 && letters.find(letter[0]) != std::string_view::npos;
}

// The newer form begins with "%Ngraph GRAF" and its records of numbers
// end without a comma; everything else is read as the older form. (A text
// ends as it likes, so a record that may hold one counts only when it has
// the older form's count after its letter.)
Form form_of(const std::vector<std::string_view>& lines)
{
    if (lines.empty() || lines[0] != "%Ngraph GRAF")
        return Form::older;
    int looked_at = 0;
    for (std::size_t i = header_records; i < lines.size() && looked_at < 8; ++i) {
        std::string_view line = lines[i];
        if (line.empty())
            continue;
        if (std::string_view("%FSK").find(line[0]) != std::string_view::npos) {
            // An older text record has its count: "S,-1,text,".
            if (line.size() > 1 && line[1] == ',')
                return Form::older;
            continue;
        }
        ++looked_at;
        if (line.back() == ',')
            return Form::older;
    }
    return Form::newer;
}

} // namespace

Drawing read_drawing(std::string_view bytes, const std::string& id_prefix,
                     const ReadOptions& options)
{
    Reader r(options, id_prefix);
    std::vector<std::string_view> lines = lines_of(bytes);
    r.drawing.form = form_of(lines);
    bool newer = r.newer();
    std::vector<Record> records;
    for (std::size_t i = header_records; i < lines.size(); ++i) {
        char first = lines[i].empty() ? '\0' : lines[i][0];
        if (newer && (first == '%' || first == 'F' || first == 'S')) {
            // A letter and the string that follows it.
            records.push_back({lines[i], i, {lines[i].substr(0, 1)}});
            continue;
        }
        records.push_back(cut_record(lines[i], i));
        const Record& record = records.back();
        if (!record.values.empty() && record.values[0] == "G")
            r.uses_g = true;
    }
    bool ended = false;
    for (const Record& record : records) {
        if (record.values.empty())
            continue;
        if (ended) {
            ++r.drawing.after_end;
            continue;
        }
        std::string_view letter = record.values[0];
        r.highlight = options.highlighted.count(record.line) != 0;
        if (letter != "T" && letter != "%")
            r.end_path();
        if (letter == "E") {
            ended = true;
            continue;
        }
        if (!known(letter, r.drawing.form)) {
            ++r.drawing.unknown[std::string(letter)];
        } else if (newer && letter == "F") {
            take_font_name(r, record.raw.substr(1));
        } else if (newer && letter == "S") {
            draw_text(r, utf8_from_name(record.raw.substr(1)));
        } else if (!take_record(r, record, letter[0])) {
            ++r.drawing.damaged[std::string(letter)];
        }
    }
    r.end_path();
    r.end_viewport();
    return r.drawing;
}

} // namespace gra2svg
