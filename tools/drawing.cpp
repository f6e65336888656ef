// Ngraph's drawing state, and the records that change it: the page, the
// viewport, line styles, colours and moves; each record handed to the part
// that takes it, in both passes over a drawing.
//
// Both forms of the format are read: the newer one that Ngraph 6 writes and
// the older one of CR LF records with trailing commas. Where a record means
// something else in the older form, its function says so. The first pass
// only measures (no element is made), the second writes each element as
// soon as it is complete.
#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "state.h"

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

namespace {

// A line width above this (10 mm) is taken for a damaged field.
constexpr double widest_line = 1000;
// The paper's height to its width when the page record gives only the
// width: A4 portrait.
constexpr double a4_height_per_width = 297.0 / 210.0;
// Unknown letters counted each on its own: how many, how long.
constexpr std::size_t noted_letters = 32, noted_letter_length = 32;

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

std::optional<double> line_width(std::optional<double> value)
{
    if (value && *value > 0 && *value <= widest_line)
        return value;
    return std::nullopt;
}

// I: margins, paper width and height, zoom. The drawing's coordinates
// already hold the margins and the zoom (the viewport records carry them);
// the margins are taken off again, as Ngraph does when it draws a drawing.
bool take_page(State& r, const Record& record)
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
bool take_viewport(State& r, const Record& record)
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
bool take_older_line_style(State& r, const Record& record)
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
bool take_line_style(State& r, const Record& record)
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
bool take_move(State& r, const Record& record, bool relative)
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

bool take_fill_colour(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!v[0])
        return false;
    r.fill_colour = three_bit_colour(*v[0]);
    return true;
}

// G,3 red, green, blue; G,4 and alpha, each 0-255.
bool take_colour(State& r, const Record& record)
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
bool take_record(State& r, const Record& record, char letter)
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
    return letter.size() == 1 &&
           std::string_view("IVLMTCBPRDE").find(letter[0]) != std::string_view::npos;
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

// Counts a record of a letter not drawn; past a few letters, or for a
// long one, among the others.
void count_unknown(Drawing& drawing, std::string_view letter)
{
    auto found = drawing.unknown.find(std::string(letter.substr(0, noted_letter_length + 1)));
    if (found != drawing.unknown.end())
        ++found->second;
    else if (drawing.unknown.size() < noted_letters && letter.size() <= noted_letter_length)
        drawing.unknown.emplace(letter, 1);
    else
        ++drawing.unknown_others;
}

void read_records(State& r, LineReader& lines)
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
            count_unknown(r.drawing, letter);
        } else if (newer && letter == "F") {
            take_font_name(r, record.values);
        } else if (newer && letter == "S") {
            draw_newer_text(r, record.values);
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
    State r(options, drawing, nullptr, nullptr);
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
    State r(options, again, &target, &out);
    read_records(r, lines);
}

} // namespace gra2svg
