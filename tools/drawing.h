// A GRA drawing read into SVG elements.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

struct ReadOptions {
    // Drawing units (1/100 mm) to one point of font size: the size of the
    // font records is in 1/100 point.
    double point_units = 6.25;
};

// Stands for the width of a line drawn about one pixel wide, which is
// known only when the picture's scale is: the picture replaces it.
constexpr char thin_width = '\x01';

struct Drawing {
    std::string defs; // clip paths of the viewports
    std::string body; // the drawn elements, in drawing coordinates
    // The paper from the page record, in paper coordinates, and where the
    // drawing lies on it: paper = margin + zoom × drawing.
    std::optional<Box> page;
    double margin_left = 0, margin_top = 0, zoom = 1;
    Box extent; // of all that is drawn, text included, in drawing coordinates

    // Records that were not drawn: of unknown letters, and of known letters
    // whose values are missing or bad, counted by their letter; and the
    // records that follow the end record.
    std::map<std::string, int> unknown;
    std::map<std::string, int> damaged;
    int after_end = 0;

    // The extent in paper coordinates.
    Box paper_extent() const;
};

// Reads the records of a drawing (the two header records first, not
// drawn). Element ids start with id_prefix, so that two drawings can share
// one picture.
Drawing read_drawing(std::string_view bytes, const std::string& id_prefix,
                     const ReadOptions& options);

} // namespace gra2svg
