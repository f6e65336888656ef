// Reading the records of a GRA drawing into SVG elements.
//
// Each record kind has its own function; they share the state of the
// drawing read so far (line style, colours, font, current point, viewport).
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

Box Drawing::paper_extent() const
{
    Box paper;
    if (!extent.empty()) {
        paper.add(margin_left + zoom * extent.left, margin_top + zoom * extent.top);
        paper.add(margin_left + zoom * extent.right, margin_top + zoom * extent.bottom);
    }
    return paper;
}

namespace {

constexpr int header_records = 2;
// A value beyond this (10 km) is taken for a damaged field.
constexpr double largest_value = 1e9;
// A line width above this (10 mm) is taken for a damaged field.
constexpr double widest_line = 1000;
// The paper's height to its width when the page record gives only the
// width: A4 portrait.
constexpr double a4_height_per_width = 297.0 / 210.0;
// The zoom of the page record is in 1/100 percent.
constexpr double full_zoom = 10000;
// Font size before the first font record: 10 points.
constexpr double default_font_size = 1000;
// How far text reaches above and below its baseline, in ems.
constexpr double text_ascent = 0.8, text_descent = 0.22;

struct Colour {
    int red = 0, green = 0, blue = 0;
    bool black() const { return red == 0 && green == 0 && blue == 0; }
};

struct LineStyle {
    int dash_type = 0;
    std::optional<double> width; // none: about one pixel
    int cap = 0;                 // 0 butt, 1 round, 2 square
};

struct Font {
    std::string family = "Helvetica, Arial, sans-serif";
    bool monospace = false;
    bool bold = false, italic = false;
    double size = default_font_size; // 1/100 point
    double space = 0;                // between characters, 1/100 point
    double turn = 0;                 // degrees, counter-clockwise
};

// A record cut into its values: blanks, tabs and commas all separate.
struct Record {
    std::string_view raw;
    std::vector<std::string_view> values; // values[0] the letter, [1] the count
};

Record cut_record(std::string_view raw)
{
    Record record{raw, {}};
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

// The text of a text record: what follows its second comma, less one
// closing comma.
std::optional<std::string_view> record_text(std::string_view raw)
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
    return {bits & 4 ? 255 : 0, bits & 2 ? 255 : 0, bits & 1 ? 255 : 0};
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

// The width of a single-byte character in ems, roughly as the common
// proportional faces have it.
double narrow_width(char c, bool monospace)
{
    if (monospace)
        return 0.6;
    std::string_view narrowest = "il.,:;'|!`", narrow = " fjrt()[]{}-/\\\"I";
    if (narrowest.find(c) != std::string_view::npos)
        return 0.25;
    if (narrow.find(c) != std::string_view::npos)
        return 0.33;
    if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@')
        return 0.85;
    if (c >= 'A' && c <= 'Z')
        return 0.67;
    return c >= '0' && c <= '9' ? 0.556 : 0.5;
}

struct Reader {
    Reader(const ReadOptions& read_options, std::string id_prefix)
        : options(read_options), prefix(std::move(id_prefix))
    {
    }

    const ReadOptions& options;
    std::string prefix;
    bool uses_g = false; // the drawing's colours come from G records
    Drawing drawing;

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

    Colour stroke_colour() const { return uses_g ? g_colour : line_colour; }
    Colour filling_colour() const
    {
        return uses_g ? g_colour : fill_colour.value_or(line_colour);
    }

    double em() const { return font.size / 100 * options.point_units; }

    std::string stroke_attributes() const
    {
        std::string a = " stroke-width=\"";
        if (line.width)
            a += format(*line.width);
        else
            a += thin_width;
        a += '"';
        if (std::string_view dashes = dash_array(line.dash_type); !dashes.empty())
            a += " stroke-dasharray=\"" + std::string(dashes) + '"';
        if (Colour c = stroke_colour(); !c.black())
            a += " stroke=\"" + rgb(c) + '"';
        if (line.cap == 1)
            a += " stroke-linecap=\"round\"";
        else if (line.cap == 2)
            a += " stroke-linecap=\"square\"";
        return a;
    }

    std::string fill_attributes() const
    {
        return " fill=\"" + rgb(filling_colour()) + "\" stroke=\"none\"";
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

    void emit(const std::string& element) { drawing.body += element + "\n"; }

    void end_path()
    {
        if (path.empty())
            return;
        emit("<path d=\"" + path + '"' + stroke_attributes() + "/>");
        path.clear();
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
    r.drawing.zoom = (v[4] && *v[4] > 0 ? *v[4] : full_zoom) / full_zoom;
    return true;
}

bool take_viewport(Reader& r, const Record& record)
{
    Values v = numbers(record, 5);
    if (!all_there(v, 4))
        return false;
    r.end_viewport();
    double x1 = *v[0], y1 = *v[1], x2 = *v[2], y2 = *v[3];
    r.origin_x = x1;
    r.origin_y = y1;
    r.clip.reset();
    if (!v[4] || *v[4] != 0) {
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

bool take_line_style(Reader& r, const Record& record)
{
    Values v = numbers(record, 4);
    if (value_count(record) == 0)
        return false;
    if (v[0]) {
        // A type without a pattern is drawn solid.
        double type = std::nearbyint(*v[0]);
        r.line.dash_type = type >= 0 && type <= 3 ? static_cast<int>(type) : 0;
    }
    if (v[1] && *v[1] > 0 && *v[1] <= widest_line)
        r.line.width = *v[1];
    else
        r.line.width.reset();
    if (v[2])
        r.line_colour = three_bit_colour(*v[2]);
    r.line.cap = v[3] && *v[3] >= 0 && *v[3] <= 2 ? static_cast<int>(*v[3]) : 0;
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

bool take_move(Reader& r, const Record& record)
{
    Values v = numbers(record, 2);
    if (!all_there(v, 2))
        return false;
    r.x = *v[0];
    r.y = *v[1];
    return true;
}

bool take_line_to(Reader& r, const Record& record)
{
    Values v = numbers(record, 2);
    if (!all_there(v, 2))
        return false;
    if (r.path.empty())
        r.path = "M" + format(r.x) + ' ' + format(r.y);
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

// C,4 is a circle (centre, radius, fill); C,7 an ellipse or an arc of one
// (centre, radii, start angle and angle swept in 0.1 degree, fill).
bool take_circle(Reader& r, const Record& record)
{
    bool arc_form = value_count(record) >= 7;
    Values v = numbers(record, 7);
    if (!all_there(v, arc_form ? 6 : 3))
        return false;
    double cx = *v[0], cy = *v[1], rx = std::abs(*v[2]);
    double ry = arc_form ? std::abs(*v[3]) : rx;
    std::optional<double> fill_value = arc_form ? v[6] : v[3];
    bool filled = fill_value.value_or(0) != 0;
    std::string paint = filled ? r.fill_attributes() : r.stroke_attributes();
    double pad = filled ? 0 : r.stroke_pad();
    Box box;
    double sweep = arc_form ? *v[5] / 10 : 360;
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
            return true;
        double start = *v[4] / 10;
        std::string d = filled ? "M" + format(cx) + ' ' + format(cy) + " L" : "M";
        d += point_on(cx, cy, rx, ry, start) + " A" + format(rx) + ' ' + format(ry) + " 0 " +
             (std::abs(sweep) > 180 ? "1 " : "0 ") + (sweep > 0 ? "0 " : "1 ") +
             point_on(cx, cy, rx, ry, start + sweep);
        if (filled) {
            d += " Z";
            box.add(cx, cy);
        }
        r.emit("<path d=\"" + d + '"' + paint + "/>");
        constexpr int steps = 90;
        for (int i = 0; i <= steps; ++i) {
            double a = (start + sweep * i / steps) * std::numbers::pi / 180;
            box.add(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
    }
    r.reach(box, pad);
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
    std::string_view svg;
};
constexpr Family families[] = {
    {"times", "Times, 'Times New Roman', serif"},
    {"helvetica", "Helvetica, Arial, sans-serif"},
    {"mincho", "'IPAMincho', 'MS Mincho', 'Noto Serif CJK JP', serif"},
    {"gothic", "'IPAGothic', 'MS Gothic', 'Noto Sans CJK JP', sans-serif"},
    {"courier", "Courier, 'Courier New', monospace"},
};

// The font by its number: 0 Times, 1 Helvetica, 2 Mincho, 3 Gothic,
// 4 Courier, any other Helvetica.
void font_by_number(Font& font, double n)
{
    int index = n >= 0 && n < std::size(families) ? static_cast<int>(n) : 1;
    font.family = families[index].svg;
    font.monospace = index == 4;
}

void font_by_name(Font& font, std::string_view name)
{
    for (const Family& f : families) {
        if (starts_blind_to_case(name, f.name)) {
            font.family = f.svg;
            font.monospace = f.name == "courier";
            break;
        }
    }
    if (font.family.empty()) {
        std::string own;
        for (char c : name)
            if (c != '\'' && c != '"')
                own += c;
        font.family = "'" + utf8_from_sjis(own) + "', sans-serif";
    }
    font.bold = contains_blind_to_case(name, "bold");
    font.italic = contains_blind_to_case(name, "italic") || contains_blind_to_case(name, "oblique");
}

// F,6,font,style,size,space,colour,direction with a font number;
// F,n,name,size,style,space,colour,direction with a font name.
bool take_font(Reader& r, const Record& record)
{
    if (value_count(record) == 0)
        return false;
    Font font;
    font.family.clear();
    Values v = numbers(record, 6);
    std::optional<double> style, size;
    if (v[0]) {
        font_by_number(font, *v[0]);
        style = v[1];
        size = v[2];
    } else {
        font_by_name(font, record.values[2]);
        size = v[1];
        style = v[2];
    }
    int style_bits = style && *style > 0 && *style <= 3 ? static_cast<int>(*style) : 0;
    font.bold = font.bold || (style_bits & 1);
    font.italic = font.italic || (style_bits & 2);
    if (size && *size > 0)
        font.size = *size;
    if (v[3])
        font.space = *v[3];
    if (v[4])
        r.text_colour = three_bit_colour(*v[4]);
    else
        r.text_colour = {};
    if (v[5]) {
        // Quarter turns, or hundredths of a degree.
        double d = *v[5];
        font.turn = d >= 0 && d <= 3 && d == std::floor(d) ? d * 90 : d / 100;
    }
    r.font = font;
    return true;
}

// How far text reaches from its starting point along the baseline, in
// drawing units.
double text_length(const Reader& r, std::string_view sjis)
{
    TextWidth width = measure_sjis(sjis);
    double ems = width.wide + 0.5 * width.half_width_kana;
    for (char c : width.narrow)
        ems += narrow_width(c, r.font.monospace);
    int characters = width.wide + width.half_width_kana + static_cast<int>(width.narrow.size());
    double space = r.font.space / 100 * r.options.point_units;
    return ems * r.em() + space * std::max(0, characters - 1);
}

bool take_text(Reader& r, const Record& record)
{
    std::optional<std::string_view> sjis = record_text(record.raw);
    if (!sjis)
        return false;
    if (sjis->empty())
        return true;
    Colour colour = r.uses_g ? r.g_colour : r.text_colour;
    std::string element = "<text x=\"" + format(r.x) + "\" y=\"" + format(r.y) +
                          "\" font-family=\"" + xml_escaped(r.font.family) + "\" font-size=\"" +
                          format(r.em()) + '"';
    if (r.font.bold)
        element += " font-weight=\"bold\"";
    if (r.font.italic)
        element += " font-style=\"italic\"";
    if (r.font.space != 0)
        element += " letter-spacing=\"" + format(r.font.space / 100 * r.options.point_units) + '"';
    element += " fill=\"" + rgb(colour) + "\" stroke=\"none\"";
    if (r.font.turn != 0)
        element += " transform=\"rotate(" + format(-r.font.turn) + ' ' + format(r.x) + ' ' +
                   format(r.y) + ")\"";
    element += " xml:space=\"preserve\">" + xml_escaped(utf8_from_sjis(*sjis)) + "</text>";
    r.emit(element);

    // The corners of the text's box, turned about its starting point.
    double length = text_length(r, *sjis), em = r.em();
    double a = r.font.turn * std::numbers::pi / 180;
    double c = std::cos(a), s = std::sin(a);
    Box box;
    for (double dx : {0.0, length})
        for (double dy : {-text_ascent * em, text_descent * em})
            box.add(r.x + dx * c + dy * s, r.y - dx * s + dy * c);
    r.reach(box, 0);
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

bool take_colour(Reader& r, const Record& record)
{
    Values v = numbers(record, 3);
    if (!all_there(v, 3))
        return false;
    r.g_colour = {colour_part(v[0]), colour_part(v[1]), colour_part(v[2])};
    return true;
}

// Takes one record; false when it is of a known kind but its values do not
// make a drawing.
bool take_record(Reader& r, const Record& record, std::string_view letter)
{
    switch (letter.size() == 1 ? letter[0] : '\0') {
    case 'I':
        return take_page(r, record);
    case 'V':
        return take_viewport(r, record);
    case 'A':
        return take_line_style(r, record);
    case 'L':
        return take_line(r, record);
    case 'M':
        return take_move(r, record);
    case 'T':
        return take_line_to(r, record);
    case 'C':
        return take_circle(r, record);
    case 'B':
        return take_box(r, record);
    case 'F':
        return take_font(r, record);
    case 'S':
    case 'K':
        return take_text(r, record);
    case 'O':
        return take_fill_colour(r, record);
    case 'G':
        return take_colour(r, record);
    default:
        return true;
    }
}

bool known(std::string_view letter)
{
    return letter.size() == 1 && std::string_view("%IVALMTCBFSKOGE").find(letter[0]) !=
                                     std::string_view::npos;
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

} // namespace

Drawing read_drawing(std::string_view bytes, const std::string& id_prefix,
                     const ReadOptions& options)
{
    Reader r(options, id_prefix);
    std::vector<std::string_view> lines = lines_of(bytes);
    std::vector<Record> records;
    for (std::size_t i = header_records; i < lines.size(); ++i) {
        records.push_back(cut_record(lines[i]));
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
        if (letter != "T")
            r.end_path();
        if (letter == "E") {
            ended = true;
            continue;
        }
        if (!known(letter))
            ++r.drawing.unknown[std::string(letter)];
        else if (!take_record(r, record, letter))
            ++r.drawing.damaged[std::string(letter)];
    }
    r.end_path();
    r.end_viewport();
    return r.drawing;
}

} // namespace gra2svg
