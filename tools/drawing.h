// A GRA drawing read into SVG elements.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    // Records (by line number, the first line 0) drawn in the highlight
    // colour: those that a conversion added or rewrote.
    std::set<std::size_t> highlighted;
};

// A stroke width in the body is written as width_start, the width in
// drawing units (nothing: about one pixel), width_end; the picture puts in
// the width it draws, which depends on its scale.
constexpr char width_start = '\x01', width_end = '\x02';

// The two forms of the format: the older one (CR LF, trailing commas,
// text records "S,-1,text,", 3-bit colours) and the one Ngraph 6 writes
// ("%Ngraph GRAF", LF, "Stext", G colours, H font metrics).
enum class Form { older, newer };

struct Drawing {
    Form form = Form::older;
    std::string defs; // clip paths of the viewports
    std::string body; // the drawn elements, in drawing coordinates
    // The paper from the page record, and its margins: Ngraph draws the
    // drawing's coordinates less the margins, so that a drawing written
    // with a margin (which its viewports hold) comes back to the paper's
    // corner.
    std::optional<Box> page;
    double margin_left = 0, margin_top = 0;
    Box extent; // of all that is drawn, text included, in drawing coordinates
    int drawn = 0;               // elements drawn
    int highlighted = 0;         // of them, in the highlight colour
    double smallest_text = 0;    // the smallest font size drawn, in drawing units (0: none)

    // Records that were not drawn: of unknown letters, and of known letters
    // whose values are missing or bad, counted by their letter; and the
    // records that follow the end record.
    std::map<std::string, int> unknown;
    std::map<std::string, int> damaged;
    int after_end = 0;
};

// The colour of what a conversion changed, in --beside pictures.
constexpr const char* highlight_colour = "rgb(230,0,126)";

// Reads the records of a drawing (the two header records first, not
// drawn). Element ids start with id_prefix, so that two drawings can share
// one picture.
Drawing read_drawing(std::string_view bytes, const std::string& id_prefix,
                     const ReadOptions& options);

// The lines of a drawing, without their line ends.
std::vector<std::string_view> lines_of(std::string_view bytes);

} // namespace gra2svg
