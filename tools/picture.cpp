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
// One drawing unit is thus a hundredth of a millimetre; at 96 dpi the scale is 96 / 2540, about
// 0.038 pixels to the unit.
constexpr double units_per_inch = 2540;

// What the picture of a drawing shows, in drawing coordinates.
Box frame_of(const Drawing& drawing, Frame frame)
{
    // A page is taken as it stands, with neither the shift nor the added margin below.
    if (frame == Frame::page && drawing.page)
        return *drawing.page;
    Box box = drawing.extent;
    if (!box.empty()) {
        // The extent is in the coordinates of the body, which content() moves by minus these
        // margins; the box has to move by the same amount, or the frame would miss the drawing.
        box.left -= drawing.margin_left;
        box.right -= drawing.margin_left;
        box.top -= drawing.margin_top;
        box.bottom -= drawing.margin_top;
    }
    // Nothing drawn still gives a picture: the 100 by 100 square, with its margin of 5, becomes a
    // frame from -5 to 105.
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

// The body with its stroke widths put in: a width as given, but at least
// least (in drawing units); a line without a width gets thin.
std::string widths_put_in(const std::string& body, double thin, double least)
{
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        std::size_t start = body.find(width_start, i);
        if (start == std::string::npos) {
            out.append(body, i, std::string::npos);
            break;
        }
        out.append(body, i, start - i);
        std::size_t end = body.find(width_end, start);
        // This counts on width_start being a single character, and on a width_end following it.
        std::string given = body.substr(start + 1, end - start - 1);
        // An empty width takes thin without being held to least, so callers pass a thin that is no
        // smaller. std::stod throws if the text between the markers is not a number.
        double width = given.empty() ? thin : std::max(std::stod(given), least);
        out += format(width);
        i = end + 1;
    }
    return out;
}

// The paper, then the drawing on it.
std::string content(const Drawing& drawing, const Box& frame, double thin, double least)
{
    // The paper stays outside the group below, since frame is already in shifted coordinates and
    // the translation must not move it again.
    std::string svg = "<rect class=\"page\" x=\"" + format(frame.left) + "\" y=\"" +
                      format(frame.top) + "\" width=\"" + format(width_of(frame)) +
                      "\" height=\"" + format(height_of(frame)) + "\" fill=\"white\"/>\n";
    if (!drawing.defs.empty())
        svg += "<defs>\n" + drawing.defs + "</defs>\n";
    svg += "<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\" stroke-miterlimit=\"10\"";
    if (drawing.margin_left != 0 || drawing.margin_top != 0)
        svg += " transform=\"translate(" + format(-drawing.margin_left) + ' ' +
               format(-drawing.margin_top) + ")\"";
    svg += ">\n";
    // Only the body goes through this step; defs are written as they are, so a width marker there
    // would stay in the output.
    svg += widths_put_in(drawing.body, thin, least);
    svg += "</g>\n";
    return svg;
}

std::string start(double width, double height, double scale, const Box& view)
{
    // The size is in whole pixels but the viewBox in drawing units, so everything inside can be
    // written unscaled.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           format(std::round(width * scale)) + "\" height=\"" + format(std::round(height * scale)) +
           "\" viewBox=\"" + view_box(view) + "\">\n" + picture_mark + "\n";
}

double scale_for(double width, double height, double longest, const PictureOptions& options)
{
    // A resolution overrides longest, and the picture then grows with the drawing. Otherwise a
    // frame 2000 by 1000 with longest 800 gets the scale 0.4, so 800 by 400 pixels.
    if (options.dpi > 0)
        return options.dpi / units_per_inch;
    return longest / std::max(width, height);
}

} // namespace

Picture picture(const Drawing& drawing, const PictureOptions& options)
{
    Box box = frame_of(drawing, options.frame);
    double scale = scale_for(width_of(box), height_of(box), picture_pixels, options);
    // About one pixel at the picture's size.
    double thin = 1 / scale;
    // With least at 0 a given width is kept even when it comes out thinner than a pixel.
    return {start(width_of(box), height_of(box), scale, box) + content(drawing, box, thin, 0) +
                "</svg>\n",
            scale};
}

Picture picture_beside(const Drawing& left, const std::string& left_title, const Drawing& right,
                       const std::string& right_title, const PictureOptions& options)
{
    Box boxes[] = {frame_of(left, options.frame), frame_of(right, options.frame)};
    // Margins and text follow the taller drawing, so they keep their proportion to it at any size.
    double tallest = std::max(height_of(boxes[0]), height_of(boxes[1]));
    double margin = beside_margin * tallest, title = beside_title * tallest;
    bool legend = right.highlighted > 0 || left.highlighted > 0;
    double width = 3 * margin + width_of(boxes[0]) + width_of(boxes[1]);
    // With tallest 1000, margin is 40 and title 50: 80 + 75 + 1000 makes 1155, and a legend adds
    // 75 to give 1230.
    double height = 2 * margin + 1.5 * title + tallest + (legend ? 1.5 * title : 0);
    Box all;
    all.add(0, 0);
    all.add(width, height);
    double scale = scale_for(width, height, beside_pixels, options);
    double pixel = 1 / scale;

    std::string svg = start(width, height, scale, all);
    svg += "<rect x=\"0\" y=\"0\" width=\"" + format(width) + "\" height=\"" + format(height) +
           "\" fill=\"rgb(221,221,221)\"/>\n";
    const Drawing* drawings[] = {&left, &right};
    const std::string* titles[] = {&left_title, &right_title};
    double x = margin;
    for (int i = 0; i < 2; ++i) {
        const Box& box = boxes[i];
        svg += "<text class=\"name\" x=\"" + format(x) + "\" y=\"" + format(margin + title) +
               "\" font-family=\"sans-serif\" font-size=\"" + format(title) +
               "\" fill=\"black\" xml:space=\"preserve\">" + xml_escaped(*titles[i]) + "</text>\n";
        // The inner width and height equal those of its viewBox, so a unit inside is a unit
        // outside and pixel holds for both drawings; the viewBox only moves the frame's corner to
        // x and the line below the title.
        svg += "<svg x=\"" + format(x) + "\" y=\"" + format(margin + 1.5 * title) + "\" width=\"" +
               format(width_of(box)) + "\" height=\"" + format(height_of(box)) + "\" viewBox=\"" +
               view_box(box) + "\">\n" + content(*drawings[i], box, pixel, pixel) + "</svg>\n";
        x += width_of(box) + margin;
    }
    if (legend) {
        // Half a title of space under the taller drawing; the remaining title height of the
        // legend's 1.5 ends at the bottom margin.
        double y = margin + 1.5 * title + tallest + 0.5 * title;
        svg += "<g class=\"legend\">\n<rect x=\"" + format(margin) + "\" y=\"" +
               format(y + 0.2 * title) + "\" width=\"" + format(1.5 * title) + "\" height=\"" +
               format(0.5 * title) + "\" fill=\"" + highlight_colour + "\"/>\n<text x=\"" +
               format(margin + 2 * title) + "\" y=\"" + format(y + 0.7 * title) +
               "\" font-family=\"sans-serif\" font-size=\"" + format(0.65 * title) +
               "\" fill=\"black\">records the conversion added or rewrote</text>\n</g>\n";
    }
    return {svg + "</svg>\n", scale};
}

} // namespace gra2svg
