// Writing the SVG picture.
#include "picture.h"

#include <algorithm>
#include <cmath>

#include "svg_text.h"

namespace gra2svg {

namespace {

// The longer side of a picture in pixels, without a resolution.
constexpr double picture_pixels = 800;
constexpr double beside_pixels = 1000;
// Around and between the drawings side by side, and the height of their
// titles and of the legend, as parts of the taller one's height.
constexpr double beside_margin = 0.04, beside_title = 0.05;
constexpr double units_per_inch = 2540;

// What the picture of a drawing shows, in drawing coordinates.
Box frame_of(const Drawing& drawing, Frame frame)
{
    if (frame == Frame::page && drawing.page)
        return *drawing.page;
    Box box = drawing.extent;
    // The extent is measured before the translation, so the margins come off here. With a left
    // margin of 1000, an extent that begins at 1500 gives a frame from 500.
    if (!box.empty()) {
        box.left -= drawing.margin_left;
        box.right -= drawing.margin_left;
        box.top -= drawing.margin_top;
        box.bottom -= drawing.margin_top;
    }
    // Nothing drawn still needs a frame with a size. This square of 100 becomes -5 to 105 both
    // ways once the margin is added.
    if (box.empty()) {
        box.add(0, 0);
        box.add(100, 100);
    }
    // The longer side sets one margin for all four edges: 200 by 100 gives 10, hence 220 by 120.
    // The floor of 1.0 keeps a box without width and height from ending up with a side of zero, by
    // which scale_for would divide.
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

// The paper, and the opening of the group that holds the drawing.
std::string content_start(const Drawing& drawing, const Box& frame)
{
    // The rectangle takes the frame's own coordinates and so must come before the group with its
    // translation. The group is left open; content_end has to follow the drawing's elements.
    std::string svg = "<rect class=\"page\" x=\"" + format(frame.left) + "\" y=\"" +
                      format(frame.top) + "\" width=\"" + format(width_of(frame)) +
                      "\" height=\"" + format(height_of(frame)) + "\" fill=\"white\"/>\n";
    svg += "<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\" stroke-miterlimit=\"10\"";
    if (drawing.margin_left != 0 || drawing.margin_top != 0)
        svg += " transform=\"translate(" + format(-drawing.margin_left) + ' ' +
               format(-drawing.margin_top) + ")\"";
    svg += ">\n";
    return svg;
}

constexpr const char* content_end = "</g>\n";

std::string start(double width, double height, double scale, const Box& view)
{
    // The size is in whole pixels while the viewBox stays in drawing units, so everything inside
    // can be written unscaled. The svg element is left open for the plan's end to close.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           format(std::round(width * scale)) + "\" height=\"" + format(std::round(height * scale)) +
           "\" viewBox=\"" + view_box(view) + "\">\n" + picture_mark + "\n";
}

// A resolution takes precedence over longest, and the picture then grows with the paper. Without
// one, a frame of 21000 by 29700 and a longest of 800 give 800 / 29700, about 0.027.
double scale_for(double width, double height, double longest, const PictureOptions& options)
{
    if (options.dpi > 0)
        return options.dpi / units_per_inch;
    return longest / std::max(width, height);
}

} // namespace

PicturePlan plan_picture(const Drawing& drawing, const PictureOptions& options)
{
    Box box = frame_of(drawing, options.frame);
    double scale = scale_for(width_of(box), height_of(box), picture_pixels, options);
    PicturePlan plan;
    plan.pixels_per_unit = scale;
    plan.before.push_back(start(width_of(box), height_of(box), scale, box) +
                          content_start(drawing, box));
    // A line without a width is about one pixel wide at the picture's size.
    plan.targets.push_back({"", 1 / scale, 0});
    plan.after.emplace_back(content_end);
    plan.end = "</svg>\n";
    return plan;
}

PicturePlan plan_beside(const Drawing& left, const std::string& left_title, const Drawing& right,
                        const std::string& right_title, const PictureOptions& options)
{
    // Each drawing gets its own frame, but one scale is worked out for the whole sheet, so the two
    // can be compared by eye.
    Box boxes[] = {frame_of(left, options.frame), frame_of(right, options.frame)};
    double tallest = std::max(height_of(boxes[0]), height_of(boxes[1]));
    double margin = beside_margin * tallest, title = beside_title * tallest;
    bool legend = right.highlighted > 0 || left.highlighted > 0;
    // For a tallest of 1000 and two frames 800 wide, the margin is 40 and the title 50: the sheet
    // is 120 + 1600 = 1720 wide and 80 + 75 + 1000 = 1155 high, or 1230 with the legend.
    double width = 3 * margin + width_of(boxes[0]) + width_of(boxes[1]);
    double height = 2 * margin + 1.5 * title + tallest + (legend ? 1.5 * title : 0);
    Box all;
    all.add(0, 0);
    all.add(width, height);
    double scale = scale_for(width, height, beside_pixels, options);
    double pixel = 1 / scale;

    PicturePlan plan;
    plan.pixels_per_unit = scale;
    // The text gathered in svg is handed over piece by piece: the sheet's start goes out with the
    // first drawing's title, and what is left after the loop becomes part of the end.
    std::string svg = start(width, height, scale, all);
    svg += "<rect x=\"0\" y=\"0\" width=\"" + format(width) + "\" height=\"" + format(height) +
           "\" fill=\"rgb(221,221,221)\"/>\n";
    const Drawing* drawings[] = {&left, &right};
    const std::string* titles[] = {&left_title, &right_title};
    double x = margin;
    for (int i = 0; i < 2; ++i) {
        const Box& box = boxes[i];
        // y is the baseline, so the letters stand above it and half a title's height stays free
        // below. Titles are escaped because a file name may hold characters such as & that XML
        // reserves.
        svg += "<text class=\"name\" x=\"" + format(x) + "\" y=\"" + format(margin + title) +
               "\" font-family=\"sans-serif\" font-size=\"" + format(title) +
               "\" fill=\"black\" xml:space=\"preserve\">" + xml_escaped(*titles[i]) + "</text>\n";
        // The inner svg gives the drawing its own coordinates. Its width and height equal those of
        // its viewBox, so it adds no scaling and the sheet's scale holds. Both drawings start at
        // the same height; a shorter one leaves its space below.
        svg += "<svg x=\"" + format(x) + "\" y=\"" + format(margin + 1.5 * title) + "\" width=\"" +
               format(width_of(box)) + "\" height=\"" + format(height_of(box)) + "\" viewBox=\"" +
               view_box(box) + "\">\n" + content_start(*drawings[i], box);
        plan.before.push_back(std::move(svg));
        plan.targets.push_back({"drawing" + std::to_string(i + 1) + "-", pixel, pixel});
        plan.after.push_back(std::string(content_end) + "</svg>\n");
        // A string that was moved from has an unspecified value, so it is emptied before the next
        // piece is added.
        svg.clear();
        x += width_of(box) + margin;
    }
    if (legend) {
        // With the numbers above y is 1140: the swatch runs from 1150 to 1175, and 1175 is also
        // the baseline of the text beside it.
        double y = margin + 1.5 * title + tallest + 0.5 * title;
        svg += "<g class=\"legend\">\n<rect x=\"" + format(margin) + "\" y=\"" +
               format(y + 0.2 * title) + "\" width=\"" + format(1.5 * title) + "\" height=\"" +
               format(0.5 * title) + "\" fill=\"" + highlight_colour + "\"/>\n<text x=\"" +
               format(margin + 2 * title) + "\" y=\"" + format(y + 0.7 * title) +
               "\" font-family=\"sans-serif\" font-size=\"" + format(0.65 * title) +
               "\" fill=\"black\">records the conversion added or rewrote</text>\n</g>\n";
    }
    plan.end = svg + "</svg>\n";
    return plan;
}

} // namespace gra2svg
