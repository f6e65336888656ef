// Ngraph's drawing state, and the elements each record draws in it.
//
// Each record kind has its own function; they share the state of the
// drawing read so far (line style, colours, font, current point, viewport).
// Both forms of the format are read: the newer one that Ngraph 6 writes and
// the older one of CR LF records with trailing commas. Where a record means
// something else in the older form, its function says so.
//
// The same reading serves both passes over a drawing: the first only
// measures (out is null, no element is made), the second writes each
// element as soon as it is complete.
#include "drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "cp932.h"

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

namespace {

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
// A text element of pieces is closed once it is this long; the next
// piece starts a new one where the current point is reckoned to be.
constexpr std::size_t longest_text_element = std::size_t{1} << 16;
// Font names noted for want of a face.
constexpr std::size_t noted_fonts = 10;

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

struct Font {
    std::string name = "Sans-serif"; // as the records name it
    std::optional<int> style;        // the style bits of the metrics record
    Face face;
    double size = default_points * units_per_point; // drawing units
    double space = 0;                               // between characters, drawing units
    double turn = 0;                                // degrees, counter-clockwise
};

// The pieces of text drawn one after another from one starting point: one
// text element, whose first piece gives its attributes; each later piece
// is a span that says what differs, and the renderer moves on from each
// piece to the next by the width it gives the piece, as Ngraph does.
struct TextRun {
    bool open = false;
    double turn = 0;
    std::string family;
    double size = 0, space = 0;
    bool bold = false, italic = false;
    std::string fill, opacity;
    double dx = 0, dy = 0; // a move since the last piece, along and across the text
    bool lit = false;      // a piece in the highlight colour
    std::string element;
};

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

// The older font names by font number times four plus style, as Ngraph
// reads them: Times, Helvetica, Mincho, Gothic and Courier in four styles
// each (Mincho and Gothic in none but their own), then Symbol. Any other
// number is Times.
constexpr std::string_view older_fonts[] = {
    "Times",   "TimesBold",     "TimesItalic",      "TimesBoldItalic",
    "Helvetica", "HelveticaBold", "HelveticaOblique", "HelveticaBoldOblique",
    "Mincho",  "Mincho",        "Mincho",           "Mincho",
    "Gothic",  "Gothic",        "Gothic",           "Gothic",
    "Courier", "CourierBold",   "CourierItalic",    "CourierBoldItalic",
    "Symbol"};

using Values = std::array<std::optional<double>, 8>;

// The numbers of a record's values after its count (the first value);
// none where a value is missing or not a number. At most eight.
Values numbers(const Record& record)
{
    Values result;
    ValueReader values(record.values);
    std::string_view value;
    if (!values.next(value))
        return result;
    for (std::size_t i = 0; i < result.size() && values.next(value); ++i)
        result[i] = number(value);
    return result;
}

bool all_there(const Values& values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!values[i])
            return false;
    return true;
}

// How many values follow the count.
std::size_t value_count(const Record& record)
{
    ValueReader values(record.values);
    std::string_view value;
    std::size_t count = 0;
    while (values.next(value))
        ++count;
    return count == 0 ? 0 : count - 1;
}

std::optional<double> line_width(std::optional<double> value)
{
    if (value && *value > 0 && *value <= widest_line)
        return value;
    return std::nullopt;
}

struct Reader {
    Reader(const ReadOptions& read_options, Drawing& summary, const DrawTarget* draw_target,
           Output* output)
        : options(read_options), fonts(read_options.fonts ? *read_options.fonts : shipped),
          drawing(summary), target(draw_target), out(output)
    {
        font.face = face_for(font.name, std::nullopt);
    }

    const ReadOptions& options;
    const FontTable shipped = FontTable::shipped();
    const FontTable& fonts;
    Drawing& drawing;
    const DrawTarget* target; // null while measuring
    Output* out;              // null while measuring
    bool highlight = false;   // the record being read is one of options.highlighted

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
    TextRun text;
    std::string element; // the element being made

    bool newer() const { return drawing.form == Form::newer; }
    bool writing() const { return out != nullptr; }

    Face face_for(std::string_view name, std::optional<int> style) const
    {
        return face_of(fonts, name, style);
    }

    Colour stroke_colour() const { return newer() || drawing.uses_g ? g_colour : line_colour; }
    Colour filling_colour() const
    {
        return newer() || drawing.uses_g ? g_colour : fill_colour.value_or(line_colour);
    }

    std::string opacity(const char* what, const Colour& c) const
    {
        if (!options.alpha || c.alpha >= 255)
            return "";
        return std::string(" ") + what + "-opacity=\"" + format(c.alpha / 255.0) + '"';
    }

    void add_stroke_attributes(std::string& a, bool lit) const
    {
        a += " stroke-width=\"";
        append_number(a, line.width ? std::max(*line.width, target->least) : target->thin);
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
    }

    void add_fill_attributes(std::string& a, const char* rule = nullptr) const
    {
        Colour c = filling_colour();
        a += " fill=\"" + (highlight ? std::string(highlight_colour) : rgb(c)) + '"';
        if (!highlight)
            a += opacity("fill", c);
        if (rule)
            a += std::string(" fill-rule=\"") + rule + '"';
        a += " stroke=\"none\"";
    }

    // Ends the element being made with the paint of a filled or a stroked
    // shape, and writes it.
    void finish_shape(bool filled, const char* rule = nullptr)
    {
        if (!out) {
            count_drawn(highlight);
            return;
        }
        if (filled)
            add_fill_attributes(element, rule);
        else
            add_stroke_attributes(element, highlight);
        element += "/>";
        emit(element, highlight);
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

    // Counts an element and writes it when writing.
    void emit(const std::string& made, bool lit)
    {
        count_drawn(lit);
        if (out) {
            out->write(made);
            out->write("\n");
        }
    }

    void count_drawn(bool lit)
    {
        ++drawing.drawn;
        if (lit)
            ++drawing.highlighted;
    }

    void end_path()
    {
        if (path.empty())
            return;
        if (out) {
            element = "<path d=\"" + path + '"';
            add_stroke_attributes(element, path_highlighted);
            element += "/>";
            out->write(element);
            out->write("\n");
        }
        count_drawn(path_highlighted);
        path.clear();
        path_highlighted = false;
    }

    void end_text()
    {
        if (!text.open)
            return;
        text.open = false;
        if (out) {
            text.element += "</text>\n";
            out->write(text.element);
        }
    }

    void end_viewport()
    {
        if (out)
            out->write(close_viewport);
        close_viewport.clear();
    }
};

// I: margins, paper width and height, zoom. The drawing's coordinates
// already hold the margins and the zoom (the viewport records carry them);
// the margins are taken off again, as Ngraph does when it draws a drawing.
bool take_page(Reader& r, const Record& record)
{
    Values v = numbers(record);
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
// its last value is not 0. V,4 of the older form does not clip. The clip
// path stands just before the group that it clips.
bool take_viewport(Reader& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 4))
        return false;
    r.end_path();
    r.end_viewport();
    double x1 = *v[0], y1 = *v[1], x2 = *v[2], y2 = *v[3];
    r.origin_x = x1;
    r.origin_y = y1;
    r.clip.reset();
    std::string open;
    if (v[4] && *v[4] != 0) {
        Box clip;
        clip.add(x1, y1);
        clip.add(x2, y2);
        r.clip = clip;
        std::string id = (r.target ? r.target->id_prefix : "") + "viewport" +
                          std::to_string(++r.viewports);
        open = "<clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"" +
               format(clip.left) + "\" y=\"" + format(clip.top) + "\" width=\"" +
               format(clip.right - clip.left) + "\" height=\"" + format(clip.bottom - clip.top) +
               "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
        r.close_viewport = "</g>\n";
    }
    if (x1 != 0 || y1 != 0) {
        open += "<g transform=\"translate(" + format(x1) + ' ' + format(y1) + ")\">\n";
        r.close_viewport = "</g>\n" + r.close_viewport;
    }
    if (r.out)
        r.out->write(open);
    return true;
}

// Older A: dash type, width, 3-bit colour, and in A,4 the cap.
bool take_older_line_style(Reader& r, const Record& record)
{
    if (value_count(record) == 0)
        return false;
    Values v = numbers(record);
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
    Values v = numbers(record);
    if (!all_there(v, 5) || *v[0] < 0 || *v[0] > most_points)
        return false;
    auto count = static_cast<std::size_t>(*v[0]);
    ValueReader values(record.values);
    std::string_view value;
    for (int skip = 0; skip < 6; ++skip)
        values.next(value); // the count and the five values above
    std::string dashes;
    bool any_length = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> length = values.next(value) ? number(value) : std::nullopt;
        if (!length)
            return false;
        any_length = any_length || *length > 0;
        if (i > 0)
            dashes += ' ';
        append_number(dashes, std::max(0.0, *length));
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
    Values v = numbers(record);
    if (!all_there(v, 4))
        return false;
    if (r.writing()) {
        std::string& e = r.element;
        e = "<line x1=\"";
        append_number(e, *v[0]);
        e += "\" y1=\"";
        append_number(e, *v[1]);
        e += "\" x2=\"";
        append_number(e, *v[2]);
        e += "\" y2=\"";
        append_number(e, *v[3]);
        e += '"';
        r.finish_shape(false);
    } else {
        r.count_drawn(r.highlight);
    }
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    r.reach(box, r.stroke_pad());
    return true;
}

// A length that rounding left a hair from a whole number of units, made
// whole (a move along a turned text, say).
double snapped(double value)
{
    double whole = std::nearbyint(value);
    return std::abs(value - whole) < 1e-9 ? whole : value;
}

// M and N: the current point, or a move of it. A move between pieces of
// text keeps them one text element: the next piece is moved by as much,
// along and across the text.
bool take_move(Reader& r, const Record& record, bool relative)
{
    Values v = numbers(record);
    if (!all_there(v, 2))
        return false;
    r.end_path();
    if (relative && r.text.open) {
        double a = r.text.turn * std::numbers::pi / 180;
        r.text.dx = snapped(r.text.dx + *v[0] * std::cos(a) - *v[1] * std::sin(a));
        r.text.dy = snapped(r.text.dy + *v[0] * std::sin(a) + *v[1] * std::cos(a));
    } else {
        r.end_text();
    }
    r.x = relative ? r.x + *v[0] : *v[0];
    r.y = relative ? r.y + *v[1] : *v[1];
    return true;
}

bool take_line_to(Reader& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 2))
        return false;
    if (r.writing()) {
        if (r.path.empty()) {
            r.path = "M";
            append_number(r.path, r.x);
            r.path += ' ';
            append_number(r.path, r.y);
        }
        r.path += " L";
        append_number(r.path, *v[0]);
        r.path += ' ';
        append_number(r.path, *v[1]);
    } else if (r.path.empty()) {
        r.path = "M"; // a path is being drawn
    }
    r.path_highlighted = r.path_highlighted || r.highlight;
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
    double pad = filled ? 0 : r.stroke_pad();
    Box box;
    if (std::abs(sweep) >= 360) {
        if (rx == ry)
            r.element = "<circle cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" r=\"" +
                        format(rx) + '"';
        else
            r.element = "<ellipse cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" rx=\"" +
                        format(rx) + "\" ry=\"" + format(ry) + '"';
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
        r.element = "<path d=\"" + d + '"';
        constexpr int steps = 90;
        for (int i = 0; i <= steps; ++i) {
            double a = (start + sweep * i / steps) * std::numbers::pi / 180;
            box.add(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
    }
    r.finish_shape(filled);
    r.reach(box, pad);
}

// Newer C,7: centre, radii, start and sweep in 1/100 degree, fill 0-4.
bool take_ellipse(Reader& r, const Record& record)
{
    Values v = numbers(record);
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
    Values v = numbers(record);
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
    Values v = numbers(record);
    if (!all_there(v, 4))
        return false;
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    bool filled = v[4].value_or(0) != 0;
    r.element = "<rect x=\"" + format(box.left) + "\" y=\"" + format(box.top) + "\" width=\"" +
                format(box.right - box.left) + "\" height=\"" + format(box.bottom - box.top) + '"';
    r.finish_shape(filled);
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

// P: one point, a dot of the line's width.
bool take_point(Reader& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 2))
        return false;
    double side = r.line.width.value_or(1);
    r.element = "<rect x=\"" + format(*v[0] - side / 2) + "\" y=\"" + format(*v[1] - side / 2) +
                "\" width=\"" + format(side) + "\" height=\"" + format(side) + '"';
    r.finish_shape(true);
    Box box;
    box.add(*v[0], *v[1]);
    r.reach(box, side / 2);
    return true;
}

// R: a polyline of n points; D: a polygon of n points, outlined (fill 0)
// or filled by the even-odd (1) or the non-zero rule (2).
bool take_polygon(Reader& r, const Record& record, bool closed)
{
    ValueReader values(record.values);
    std::string_view value;
    values.next(value); // the record's own count
    std::optional<double> count_value = values.next(value) ? number(value) : std::nullopt;
    if (!count_value || *count_value < 0 || *count_value > most_points)
        return false;
    std::optional<double> fill_value;
    if (closed) {
        fill_value = values.next(value) ? number(value) : std::nullopt;
        if (!fill_value)
            return false;
    }
    auto count = static_cast<std::size_t>(*count_value);
    std::string& d = r.element;
    d = "<path d=\"";
    Box box;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> px = values.next(value) ? number(value) : std::nullopt;
        std::optional<double> py = px && values.next(value) ? number(value) : std::nullopt;
        if (!py)
            return false;
        if (r.writing()) {
            d += i == 0 ? "M" : " L";
            append_number(d, *px);
            d += ' ';
            append_number(d, *py);
        }
        box.add(*px, *py);
    }
    if (count == 0)
        return true;
    int fill = closed ? static_cast<int>(*fill_value) : 0;
    if (closed)
        d += " Z";
    d += '"';
    bool filled = fill == 1 || fill == 2;
    r.finish_shape(filled, filled ? (fill == 1 ? "evenodd" : "nonzero") : nullptr);
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

// Older F: font number, style, size in points, space in points, 3-bit
// colour, direction (1 a quarter turn, else 1/100 degree, 2 and 3 so
// unturned; Ngraph turns a negative direction as its positive one). The
// font number times four plus the style names the font, as Ngraph reads
// it. An F,n with a font name in place of the number is read as name, size
// in 1/100 point, style, space, colour, direction.
bool take_older_font(Reader& r, const Record& record)
{
    if (value_count(record) == 0)
        return false;
    Font font;
    Values v = numbers(record);
    std::optional<double> size;
    double point_size = r.options.point_units;
    if (v[0]) {
        double index = *v[0] * 4 + v[1].value_or(0);
        bool listed = index >= 0 && index < static_cast<double>(std::size(older_fonts));
        font.name = older_fonts[listed ? static_cast<std::size_t>(index) : 0];
        size = v[2];
    } else {
        ValueReader values(record.values);
        std::string_view value;
        values.next(value);
        values.next(value);
        font.name = value;
        size = v[1];
        if (v[2])
            font.style = static_cast<int>(*v[2]);
        point_size /= 100;
    }
    font.face = r.face_for(font.name, font.style);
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
void take_font_name(Reader& r, std::string_view name)
{
    r.font.name = name;
    r.font.face = r.face_for(r.font.name, r.font.style);
}

// Newer H: size and space in 1/100 point, direction in 1/100 degree
// counter-clockwise, and with four values the style bits (1 bold,
// 2 italic).
bool take_metrics(Reader& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 3))
        return false;
    if (*v[0] > 0)
        r.font.size = *v[0] / 100 * r.options.point_units;
    r.font.space = *v[1] / 100 * r.options.point_units;
    r.font.turn = *v[2] / 100;
    r.font.style.reset();
    if (v[3] && std::abs(*v[3]) < 1e6)
        r.font.style = static_cast<int>(*v[3]);
    r.font.face = r.face_for(r.font.name, r.font.style);
    return true;
}

std::size_t characters_of(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The attributes of a piece of text that its element or span says.
void add_font_attributes(std::string& e, const TextRun& was, const TextRun& now, bool first)
{
    if (first || now.family != was.family)
        e += " font-family=\"" + xml_escaped(now.family) + '"';
    if (first || now.size != was.size)
        e += " font-size=\"" + format(now.size) + '"';
    if (now.bold != was.bold || (first && now.bold))
        e += now.bold ? " font-weight=\"bold\"" : " font-weight=\"normal\"";
    if (now.italic != was.italic || (first && now.italic))
        e += now.italic ? " font-style=\"italic\"" : " font-style=\"normal\"";
    if (now.space != was.space || (first && now.space != 0))
        e += " letter-spacing=\"" + format(now.space) + '"';
    if (first || now.fill != was.fill)
        e += " fill=\"" + now.fill + '"';
    if (now.opacity != was.opacity || (first && !now.opacity.empty()))
        e += " fill-opacity=\"" + (now.opacity.empty() ? std::string("1") : now.opacity) + '"';
}

// Text at the current point, its baseline through it; the current point
// moves on to where the text ends. A piece that follows another, with
// nothing but moves, font, colour and metrics records between them, is a
// span of the same text element.
void draw_text(Reader& r, const std::string& utf8)
{
    if (utf8.empty())
        return;
    const Font& f = r.font;
    if (r.text.open && (r.text.turn != f.turn || r.text.element.size() > longest_text_element))
        r.end_text();
    r.count_drawn(r.highlight);
    if (r.drawing.smallest_text == 0 || f.size < r.drawing.smallest_text)
        r.drawing.smallest_text = f.size;

    if (!f.face.in_table && r.drawing.faceless_fonts.size() < noted_fonts &&
        std::find(r.drawing.faceless_fonts.begin(), r.drawing.faceless_fonts.end(), f.name) ==
            r.drawing.faceless_fonts.end())
        r.drawing.faceless_fonts.push_back(f.name);

    if (r.writing()) {
        Colour colour = r.newer() || r.drawing.uses_g ? r.g_colour : r.text_colour;
        TextRun now;
        now.family = f.face.family;
        now.size = f.size;
        now.space = f.space;
        now.bold = f.face.bold;
        now.italic = f.face.italic;
        now.fill = r.highlight ? std::string(highlight_colour) : rgb(colour);
        if (r.options.alpha && !r.highlight && colour.alpha < 255)
            now.opacity = format(colour.alpha / 255.0);
        // Pango lays out a piece from the right when its first letter is
        // of a right-to-left script: the piece is then a span of that
        // direction, set apart from what stands around it.
        std::string span;
        if (!r.text.open) {
            now.element = "<text x=\"" + format(r.x) + "\" y=\"" + format(r.y) + '"';
            add_font_attributes(now.element, now, now, true);
            now.element += " stroke=\"none\"";
            if (f.turn != 0)
                now.element += " transform=\"rotate(" + format(-f.turn) + ' ' + format(r.x) +
                               ' ' + format(r.y) + ")\"";
            now.element += " xml:space=\"preserve\">";
            now.open = true;
            now.turn = f.turn;
            r.text = std::move(now);
        } else {
            if (r.text.dx != 0)
                span += " dx=\"" + format(r.text.dx) + '"';
            if (r.text.dy != 0)
                span += " dy=\"" + format(r.text.dy) + '"';
            add_font_attributes(span, r.text, now, false);
            now.open = true;
            now.turn = r.text.turn;
            now.element = std::move(r.text.element);
            r.text = std::move(now);
        }
        if (starts_right_to_left(utf8))
            span += " direction=\"rtl\" unicode-bidi=\"isolate\"";
        std::string& e = r.text.element;
        if (!span.empty())
            e += "<tspan" + span + '>';
        append_xml_escaped(e, utf8);
        if (!span.empty())
            e += "</tspan>";
    } else {
        r.text.open = true;
        r.text.turn = f.turn;
    }

    // The corners of the text's box, turned about its starting point.
    double length = text_ems(utf8, f.face.shape, f.face.bold) * f.size +
                    f.space * static_cast<double>(characters_of(utf8));
    double em = f.size;
    double a = f.turn * std::numbers::pi / 180;
    double c = std::cos(a), s = std::sin(a);
    Box box;
    for (double dx : {0.0, length})
        for (double dy : {-text_ascent * em, text_descent * em})
            box.add(r.x + dx * c + dy * s, r.y - dx * s + dy * c);
    r.reach(box, 0);
    r.x += length * c;
    r.y -= length * s;
}

// The text of a text record, after Ngraph's escapes, in the font's letters.
std::string text_to_draw(const Reader& r, std::string text)
{
    text = shown_text(text);
    return r.font.face.greek ? greek_letters(text) : text;
}

bool take_older_text(Reader& r, const Record& record)
{
    std::optional<std::string_view> sjis = older_text(record.raw);
    if (!sjis)
        return false;
    draw_text(r, text_to_draw(r, utf8_from_sjis(older_unescaped(*sjis))));
    return true;
}

bool take_fill_colour(Reader& r, const Record& record)
{
    Values v = numbers(record);
    if (!v[0])
        return false;
    r.fill_colour = three_bit_colour(*v[0]);
    return true;
}

// G,3 red, green, blue; G,4 and alpha, each 0-255.
bool take_colour(Reader& r, const Record& record)
{
    Values v = numbers(record);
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

// Records that draw, move the current point absolutely or change the
// viewport end a text element of pieces; the others leave it open.
bool ends_text(std::string_view letter)
{
    return letter.size() == 1 && std::string_view("IVLMTCBPRDE").find(letter[0]) != std::string_view::npos;
}

// A last line without its line end that is nothing but an end record or
// the DOS end-of-file mark is whole.
bool whole_at_end(const Record& record)
{
    if (record.blank || record.raw == "\x1A")
        return true;
    std::string_view value;
    ValueReader values(record.values);
    return record.letter == "E" && values.next(value);
}

void read_records(Reader& r, LineReader& lines)
{
    bool newer = r.newer(), ended = false;
    Line line;
    while (lines.next(line)) {
        if (line.index < header_records)
            continue;
        char first = line.text.empty() ? '\0' : line.text[0];
        bool string_record = newer && (first == '%' || first == 'F' || first == 'S');
        Record record = string_record ? string_record_of(line) : record_of(line);
        if (!line.ended && !r.writing() && !whole_at_end(record))
            r.drawing.cut_line = line.index;
        if (record.blank)
            continue;
        std::string_view letter = record.letter;
        if (letter == "G")
            r.drawing.uses_g = r.drawing.uses_g || !r.writing();
        if (ended) {
            ++r.drawing.after_end;
            continue;
        }
        const std::vector<bool>* lit = r.options.highlighted;
        r.highlight = lit && line.index < lit->size() && (*lit)[line.index];
        if (letter != "T" && letter != "%")
            r.end_path();
        if (ends_text(letter))
            r.end_text();
        if (letter == "E") {
            ended = true;
            continue;
        }
        if (!known(letter, r.drawing.form)) {
            ++r.drawing.unknown[std::string(letter)];
        } else if (newer && letter == "F") {
            take_font_name(r, record.values);
        } else if (newer && letter == "S") {
            draw_text(r, text_to_draw(r, utf8_from_name(record.values)));
        } else if (!take_record(r, record, letter[0])) {
            ++r.drawing.damaged[std::string(letter)];
        }
    }
    r.end_path();
    r.end_text();
    r.end_viewport();
}

} // namespace

Drawing measure_drawing(LineReader& lines, Form form, const ReadOptions& options)
{
    Drawing drawing;
    drawing.form = form;
    Reader r(options, drawing, nullptr, nullptr);
    read_records(r, lines);
    drawing.empty = !lines.any_byte();
    drawing.too_long = lines.too_long;
    drawing.too_long_lines = lines.too_long_lines;
    return drawing;
}

void draw_drawing(LineReader& lines, const Drawing& measured, const ReadOptions& options,
                  const DrawTarget& target, Output& out)
{
    Drawing again;
    again.form = measured.form;
    again.uses_g = measured.uses_g;
    Reader r(options, again, &target, &out);
    read_records(r, lines);
}

} // namespace gra2svg
