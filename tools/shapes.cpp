// Lines and shapes: the element each drawing record makes in the state
// the records before it left, and how far it reaches.
#include <cmath>
#include <numbers>

#include "state.h"

namespace gra2svg {

bool take_line(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 4))
        return false;
    if (r.writing()) {
        std::string& e = r.element;
        e = "<line x1=\"";
        append_number(e, *v[0]);
        e += "\" y1=\"";
        append_number(e, *v[1]);
        e += "\" x2=\"";
        append_number(e, *v[2]);
        e += "\" y2=\"";
        append_number(e, *v[3]);
        e += '"';
        r.finish_shape(false);
    } else {
        r.count_drawn(r.highlight);
    }
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    r.reach(box, r.stroke_pad());
    return true;
}

bool take_line_to(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 2))
        return false;
    if (r.writing()) {
        if (r.path.empty()) {
            r.path = "M";
            append_number(r.path, r.x);
            r.path += ' ';
            append_number(r.path, r.y);
        }
        r.path += " L";
        append_number(r.path, *v[0]);
        r.path += ' ';
        append_number(r.path, *v[1]);
    } else if (r.path.empty()) {
        r.path = "M"; // a path is being drawn
    }
    r.path_highlighted = r.path_highlighted || r.highlight;
    Box box;
    box.add(r.x, r.y);
    box.add(*v[0], *v[1]);
    r.reach(box, r.stroke_pad());
    r.x = *v[0];
    r.y = *v[1];
    return true;
}

namespace {

std::string point_on(double cx, double cy, double rx, double ry, double degrees)
{
    double a = degrees * std::numbers::pi / 180;
    return format(cx + rx * std::cos(a)) + ' ' + format(cy - ry * std::sin(a));
}

// An ellipse or an arc of one: centre, radii, start and sweep in degrees
// counter-clockwise as seen on the page; fill 0 the arc, 1 a filled
// slice, 2 a filled chord, 3 an outlined slice, 4 an outlined chord.
void draw_ellipse(State& r, double cx, double cy, double rx, double ry, double start,
                  double sweep, int fill)
{
    bool filled = fill == 1 || fill == 2;
    double pad = filled ? 0 : r.stroke_pad();
    Box box;
    if (std::abs(sweep) >= 360) {
        if (rx == ry)
            r.element = "<circle cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" r=\"" +
                        format(rx) + '"';
        else
            r.element = "<ellipse cx=\"" + format(cx) + "\" cy=\"" + format(cy) + "\" rx=\"" +
                        format(rx) + "\" ry=\"" + format(ry) + '"';
        box.add(cx - rx, cy - ry);
        box.add(cx + rx, cy + ry);
    } else {
        if (sweep == 0)
            return;
        bool slice = fill == 1 || fill == 3, chord = fill == 2 || fill == 4;
        std::string d = slice ? "M" + format(cx) + ' ' + format(cy) + " L" : "M";
        d += point_on(cx, cy, rx, ry, start) + " A" + format(rx) + ' ' + format(ry) + " 0 " +
             (std::abs(sweep) > 180 ? "1 " : "0 ") + (sweep > 0 ? "0 " : "1 ") +
             point_on(cx, cy, rx, ry, start + sweep);
        if (slice || chord)
            d += " Z";
        if (slice)
            box.add(cx, cy);
        r.element = "<path d=\"" + d + '"';
        constexpr int steps = 90;
        for (int i = 0; i <= steps; ++i) {
            double a = (start + sweep * i / steps) * std::numbers::pi / 180;
            box.add(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
    }
    r.finish_shape(filled);
    r.reach(box, pad);
}

} // namespace

// Newer C,7: centre, radii, start and sweep in 1/100 degree, fill 0-4.
bool take_ellipse(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 6))
        return false;
    double fill = v[6].value_or(0);
    draw_ellipse(r, *v[0], *v[1], std::abs(*v[2]), std::abs(*v[3]), *v[4] / 100, *v[5] / 100,
                 fill >= 0 && fill <= 4 ? static_cast<int>(fill) : 0);
    return true;
}

// Older C: C,3 a circle (centre, radius), C,4 one that fill 1 fills, and
// C,7 an ellipse or arc with angles in 0.1 degree and fill 1 for a slice.
bool take_older_circle(State& r, const Record& record)
{
    bool arc_form = value_count(record) >= 7;
    Values v = numbers(record);
    if (!all_there(v, arc_form ? 6 : 3))
        return false;
    double rx = std::abs(*v[2]);
    double ry = arc_form ? std::abs(*v[3]) : rx;
    std::optional<double> fill_value = arc_form ? v[6] : v[3];
    int fill = fill_value.value_or(0) != 0 ? 1 : 0;
    double start = arc_form ? *v[4] / 10 : 0, sweep = arc_form ? *v[5] / 10 : 360;
    draw_ellipse(r, *v[0], *v[1], rx, ry, start, sweep, fill);
    return true;
}

bool take_box(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 4))
        return false;
    Box box;
    box.add(*v[0], *v[1]);
    box.add(*v[2], *v[3]);
    bool filled = v[4].value_or(0) != 0;
    r.element = "<rect x=\"" + format(box.left) + "\" y=\"" + format(box.top) + "\" width=\"" +
                format(box.right - box.left) + "\" height=\"" + format(box.bottom - box.top) + '"';
    r.finish_shape(filled);
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

// P: one point, a dot of the line's width.
bool take_point(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 2))
        return false;
    double side = r.line.width.value_or(1);
    r.element = "<rect x=\"" + format(*v[0] - side / 2) + "\" y=\"" + format(*v[1] - side / 2) +
                "\" width=\"" + format(side) + "\" height=\"" + format(side) + '"';
    r.finish_shape(true);
    Box box;
    box.add(*v[0], *v[1]);
    r.reach(box, side / 2);
    return true;
}

// R: a polyline of n points; D: a polygon of n points, outlined (fill 0)
// or filled by the even-odd (1) or the non-zero rule (2).
bool take_polygon(State& r, const Record& record, bool closed)
{
    ValueReader values(record.values);
    std::string_view value;
    values.next(value); // the record's own count
    std::optional<double> count_value = values.next(value) ? number(value) : std::nullopt;
    if (!count_value || *count_value < 0 || *count_value > most_points)
        return false;
    std::optional<double> fill_value;
    if (closed) {
        fill_value = values.next(value) ? number(value) : std::nullopt;
        if (!fill_value)
            return false;
    }
    auto count = static_cast<std::size_t>(*count_value);
    std::string& d = r.element;
    d = "<path d=\"";
    if (r.writing())
        d.reserve(record.values.size() + record.values.size() / 4 + 256);
    Box box;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> px = values.next(value) ? number(value) : std::nullopt;
        std::optional<double> py = px && values.next(value) ? number(value) : std::nullopt;
        if (!py)
            return false;
        if (r.writing()) {
            d += i == 0 ? "M" : " L";
            append_number(d, *px);
            d += ' ';
            append_number(d, *py);
        }
        box.add(*px, *py);
    }
    if (count == 0)
        return true;
    int fill = closed ? static_cast<int>(*fill_value) : 0;
    if (closed)
        d += " Z";
    d += '"';
    bool filled = fill == 1 || fill == 2;
    r.finish_shape(filled, filled ? (fill == 1 ? "evenodd" : "nonzero") : nullptr);
    r.reach(box, filled ? 0 : r.stroke_pad());
    return true;
}

} // namespace gra2svg
