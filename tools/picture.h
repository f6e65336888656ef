// Writing the picture: the SVG around the elements of one drawing, or of
// two side by side, at the scale that the frame and the resolution give.
#pragma once

#include <string>
#include <vector>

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

// A picture as it is written: before[i], the elements of drawing i as
// draw_drawing writes them for targets[i], after[i], and at the end end.
struct PicturePlan {
    double pixels_per_unit = 0; // the scale: pixels to one drawing unit
    std::vector<std::string> before;
    std::vector<DrawTarget> targets;
    std::vector<std::string> after;
    std::string end;
};

// The picture of one drawing.
PicturePlan plan_picture(const Drawing& drawing, const PictureOptions& options);

// Both drawings at one scale, the first on the left, each with its title
// (a file name, in UTF-8) above it; a legend below names the highlight
// colour when the right one has highlighted elements. Every line is at
// least one pixel wide.
PicturePlan plan_beside(const Drawing& left, const std::string& left_title, const Drawing& right,
                        const std::string& right_title, const PictureOptions& options);

} // namespace gra2svg
