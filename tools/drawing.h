// Ngraph's drawing state: the records of a drawing taken in order, each
// changing the state (line style, colour, font, current point, viewport)
// or drawing an element in it. A drawing is read twice: first to learn
// what it holds (its page, its extent, what cannot be drawn), then to
// write its elements, as they are read, into the picture.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fonts.h"
#include "records.h"
#include "svg_text.h"

namespace gra2svg {

// A rectangle that grows to hold what is added; empty until then.
struct Box {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    bool empty() const { return left > right || top > bottom; }
    void add(double x, double y);
    void add(const Box& other);
};

// Drawing units (1/100 mm) to one typographic point (1/72 inch).
constexpr double units_per_point = 2540.0 / 72.0;

struct ReadOptions {
    // Drawing units to one point of font size.
    double point_units = units_per_point;
    // Ngraph's font table; none: the table Ngraph ships.
    const FontTable* fonts = nullptr;
    // Colours drawn with their alpha as opacity (Ngraph 6 draws them
    // opaque).
    bool alpha = false;
    // Lines (by index, the first line 0) drawn in the highlight colour:
    // those that a conversion added or rewrote.
    const std::vector<bool>* highlighted = nullptr;
};

// What a first reading finds in a drawing.
struct Drawing {
    Form form = Form::older;
    bool uses_g = false; // an older drawing whose colours come from G records
    // The paper from the page record, and its margins: Ngraph draws the
    // drawing's coordinates less the margins, so that a drawing written
    // with a margin (which its viewports hold) comes back to the paper's
    // corner.
    std::optional<Box> page;
    double margin_left = 0, margin_top = 0;
    Box extent;               // of all that is drawn, text included, in drawing coordinates
    long drawn = 0;           // elements drawn
    long highlighted = 0;     // of them, in the highlight colour
    double smallest_text = 0; // the smallest font size drawn, in drawing units (0: none)
    bool empty = true;        // the file has no byte

    // Records that were not drawn: of unknown letters, and of known letters
    // whose values are missing or bad, counted by their letter (the first
    // few unknown letters, and others together); and the records that
    // follow the end record.
    std::map<std::string, int> unknown;
    int unknown_others = 0;
    std::map<std::string, int> damaged;
    int after_end = 0;
    // The index of the line that the file ends inside of, when the last
    // line has no line end (and is not a whole end record).
    std::optional<std::size_t> cut_line;
    // Records skipped as longer than longest_record: how many, and the
    // indices of the first few.
    std::size_t too_long = 0;
    std::vector<std::size_t> too_long_lines;
    // Font names for which Ngraph's table has no face, nor one for
    // Sans-serif, so that Ngraph draws no text in them (the first few).
    std::vector<std::string> faceless_fonts;
};

// How the elements of a drawing go into a picture.
struct DrawTarget {
    std::string id_prefix; // of element ids, so that two drawings can share a picture
    double thin = 1;       // the stroke width of a line without one, drawing units
    double least = 0;      // the narrowest stroke
};

// The colour of what a conversion changed, in --beside pictures.
constexpr const char* highlight_colour = "rgb(230,0,126)";

// Reads the drawing whose lines start at lines (the two header records
// first, not drawn): what it holds.
Drawing measure_drawing(LineReader& lines, Form form, const ReadOptions& options);

// Reads the drawing again, from its first line, and writes its elements
// into out as they are read.
void draw_drawing(LineReader& lines, const Drawing& measured, const ReadOptions& options,
                  const DrawTarget& target, Output& out);

} // namespace gra2svg
