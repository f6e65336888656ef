// Ngraph's drawing state while a drawing is read: line style, colours,
// font, current point and viewport, and the path and the text being drawn.
// The parts that take the records share it: drawing.cpp (the state and
// the viewport), shapes.cpp (lines and shapes), text.cpp (fonts and text);
// the rest of gra2svg knows only drawing.h.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "drawing.h"
#include "fonts.h"
#include "records.h"
#include "svg_text.h"

namespace gra2svg {

// Font size before the first font record, in points.
constexpr double default_points = 10;
// The points of a polygon record, or the lengths of a dash list, beyond
// which the record is taken for damaged.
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
    std::string element;
};

Colour three_bit_colour(double value);
int colour_part(std::optional<double> value);
std::string rgb(const Colour& c);

struct State {
    State(const ReadOptions& read_options, Drawing& summary, const DrawTarget* draw_target,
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

// Lines and shapes (shapes.cpp): each draws its element; false when its
// values do not make one.
bool take_line(State& r, const Record& record);
bool take_line_to(State& r, const Record& record);
bool take_ellipse(State& r, const Record& record);
bool take_older_circle(State& r, const Record& record);
bool take_box(State& r, const Record& record);
bool take_point(State& r, const Record& record);
bool take_polygon(State& r, const Record& record, bool closed);

// Fonts and text (text.cpp).
bool take_older_font(State& r, const Record& record);
void take_font_name(State& r, std::string_view name);
bool take_metrics(State& r, const Record& record);
bool take_older_text(State& r, const Record& record);
// Text of a newer text record, after Ngraph's escapes, at the current point.
void draw_newer_text(State& r, std::string_view text);

} // namespace gra2svg
