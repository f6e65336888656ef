// The SVG picture of one drawing, or of two side by side.
#pragma once

#include <string>

#include "drawing.h"

namespace gra2svg {

enum class Frame {
    page,   // the page, when the drawing has one, else what is drawn
    extent, // what is drawn, with a margin, also when there is a page
};

struct PictureOptions {
    Frame frame = Frame::page;
    // Pixels to the inch of the paper; 0: the longer side of the picture
    // is a fixed number of pixels.
    double dpi = 0;
};

// The first comment of every picture, by which gra2svg knows a file that
// it may write over.
constexpr const char* picture_mark = "<!-- drawn by gra2svg -->";

struct Picture {
    std::string svg;
    double pixels_per_unit = 0; // the scale: pixels to one drawing unit
};

Picture picture(const Drawing& drawing, const PictureOptions& options);

// Both drawings at one scale, the first on the left, each with its title
// (a file name, in UTF-8) above it; a legend below names the highlight
// colour when the right one has highlighted elements. Every line is at
// least one pixel wide.
Picture picture_beside(const Drawing& left, const std::string& left_title, const Drawing& right,
                       const std::string& right_title, const PictureOptions& options);

} // namespace gra2svg
