// The SVG picture of one drawing, or of two side by side.
#pragma once

#include <string>

#include "drawing.h"

namespace gra2svg {

enum class Frame {
    page,   // the page, when the drawing has one, else what is drawn
    extent, // what is drawn, with a margin, also when there is a page
};

std::string picture(const Drawing& drawing, Frame frame);

// Both drawings at one scale, the first on the left, each with its title
// (a file name, in UTF-8) above it.
std::string picture_beside(const Drawing& left, const std::string& left_title,
                           const Drawing& right, const std::string& right_title, Frame frame);

} // namespace gra2svg
