// Writing the SVG picture.
#include "picture.h"

#include <algorithm>
#include <cmath>

#include "svg_text.h"

namespace gra2svg {

namespace {

// The longer side of a picture in pixels; the drawing is scaled to it.
constexpr double picture_pixels = 800;
constexpr double beside_pixels = 1000;
// Around and between the drawings side by side, and the height of their
// titles, as parts of the taller one's height.
constexpr double beside_margin = 0.04, beside_title = 0.06;

// What the picture of a drawing shows, in paper coordinates.
Box frame_of(const Drawing& drawing, Frame frame)
{
    if (frame == Frame::page && drawing.page)
        return *drawing.page;
    Box box = drawing.paper_extent();
    if (box.empty()) {
        box.add(0, 0);
        box.add(100, 100);
    }
    double side = std::max({box.right - box.left, box.bottom - box.top, 1.0});
    double margin = side / 20;
    box.left -= margin;
    box.top -= margin;
    box.right += margin;
    box.bottom += margin;
    return box;
}

double width_of(const Box& box) { return box.right - box.left; }
double height_of(const Box& box) { return box.bottom - box.top; }

std::string view_box(const Box& box)
{
    return format(box.left) + ' ' + format(box.top) + ' ' + format(width_of(box)) + ' ' +
           format(height_of(box));
}

// The paper, then the drawing on it; thin lines get the width of thin.
std::string content(const Drawing& drawing, const Box& frame, double thin)
{
    std::string svg = "<rect class=\"page\" x=\"" + format(frame.left) + "\" y=\"" +
                      format(frame.top) + "\" width=\"" + format(width_of(frame)) +
                      "\" height=\"" + format(height_of(frame)) + "\" fill=\"white\"/>\n";
    if (!drawing.defs.empty())
        svg += "<defs>\n" + drawing.defs + "</defs>\n";
    svg += "<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\"";
    if (drawing.margin_left != 0 || drawing.margin_top != 0 || drawing.zoom != 1)
        svg += " transform=\"translate(" + format(drawing.margin_left) + ' ' +
               format(drawing.margin_top) + ") scale(" + format(drawing.zoom) + ")\"";
    svg += ">\n";
    std::string width = format(thin / drawing.zoom);
    for (char c : drawing.body) {
        if (c == thin_width)
            svg += width;
        else
            svg += c;
    }
    svg += "</g>\n";
    return svg;
}

std::string start(double width, double height, double scale, const Box& view)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           format(std::round(width * scale)) + "\" height=\"" + format(std::round(height * scale)) +
           "\" viewBox=\"" + view_box(view) + "\">\n";
}

} // namespace

std::string picture(const Drawing& drawing, Frame frame)
{
    Box box = frame_of(drawing, frame);
    double scale = picture_pixels / std::max(width_of(box), height_of(box));
    // About one pixel at the picture's size.
    double thin = std::max(1.0, 1 / scale);
    return start(width_of(box), height_of(box), scale, box) + content(drawing, box, thin) +
           "</svg>\n";
}

std::string picture_beside(const Drawing& left, const std::string& left_title,
                           const Drawing& right, const std::string& right_title, Frame frame)
{
    Box boxes[] = {frame_of(left, frame), frame_of(right, frame)};
    double tallest = std::max(height_of(boxes[0]), height_of(boxes[1]));
    double margin = beside_margin * tallest, title = beside_title * tallest;
    double width = 3 * margin + width_of(boxes[0]) + width_of(boxes[1]);
    double height = 2 * margin + 1.5 * title + tallest;
    Box all;
    all.add(0, 0);
    all.add(width, height);
    double scale = beside_pixels / std::max(width, height);
    double thin = std::max(1.0, 1 / scale);

    std::string svg = start(width, height, scale, all);
    svg += "<rect x=\"0\" y=\"0\" width=\"" + format(width) + "\" height=\"" + format(height) +
           "\" fill=\"rgb(221,221,221)\"/>\n";
    const Drawing* drawings[] = {&left, &right};
    const std::string* titles[] = {&left_title, &right_title};
    double x = margin;
    for (int i = 0; i < 2; ++i) {
        const Box& box = boxes[i];
        svg += "<text class=\"name\" x=\"" + format(x) + "\" y=\"" + format(margin + title) +
               "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"" + format(title) +
               "\" fill=\"black\" xml:space=\"preserve\">" + xml_escaped(*titles[i]) + "</text>\n";
        svg += "<svg x=\"" + format(x) + "\" y=\"" + format(margin + 1.5 * title) + "\" width=\"" +
               format(width_of(box)) + "\" height=\"" + format(height_of(box)) + "\" viewBox=\"" +
               view_box(box) + "\">\n" + content(*drawings[i], box, thin) + "</svg>\n";
        x += width_of(box) + margin;
    }
    return svg + "</svg>\n";
}

} // namespace gra2svg
