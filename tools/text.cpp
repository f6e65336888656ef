// Fonts and text records: the font state they set, and the pieces of text
// they draw, which follow one another in one text element as Ngraph lays
// them out one after another.
#include <cmath>
#include <numbers>

#include "cp932.h"
#include "state.h"

namespace gra2svg {

namespace {

// How far text reaches above and below its baseline, in ems.
constexpr double text_ascent = 0.76, text_descent = 0.24;
// The text element being made is written out once it is this long.
constexpr std::size_t longest_text_element = std::size_t{1} << 16;
// Font names noted for want of a face.
constexpr std::size_t noted_fonts = 10;

// The older font names by font number times four plus style, as Ngraph
// reads them: Times, Helvetica, Mincho, Gothic and Courier in four styles
// each (Mincho and Gothic in none but their own), then Symbol. Any other
// number is Times.
constexpr std::string_view older_fonts[] = {
    "Times",   "TimesBold",     "TimesItalic",      "TimesBoldItalic",
    "Helvetica", "HelveticaBold", "HelveticaOblique", "HelveticaBoldOblique",
    "Mincho",  "Mincho",        "Mincho",           "Mincho",
    "Gothic",  "Gothic",        "Gothic",           "Gothic",
    "Courier", "CourierBold",   "CourierItalic",    "CourierBoldItalic",
    "Symbol"};

std::size_t characters_of(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The attributes of a piece of text that its element or span says.
void add_font_attributes(std::string& e, const TextRun& was, const TextRun& now, bool first)
{
    if (first || now.family != was.family)
        e += " font-family=\"" + xml_escaped(now.family) + '"';
    if (first || now.size != was.size)
        e += " font-size=\"" + format(now.size) + '"';
    if (now.bold != was.bold || (first && now.bold))
        e += now.bold ? " font-weight=\"bold\"" : " font-weight=\"normal\"";
    if (now.italic != was.italic || (first && now.italic))
        e += now.italic ? " font-style=\"italic\"" : " font-style=\"normal\"";
    if (now.space != was.space || (first && now.space != 0))
        e += " letter-spacing=\"" + format(now.space) + '"';
    if (first || now.fill != was.fill)
        e += " fill=\"" + now.fill + '"';
    if (now.opacity != was.opacity || (first && !now.opacity.empty()))
        e += " fill-opacity=\"" + (now.opacity.empty() ? std::string("1") : now.opacity) + '"';
}

// Text at the current point, its baseline through it; the current point
// moves on to where the text ends. A piece that follows another, with
// nothing but moves, font, colour and metrics records between them, is a
// span of the same text element.
void draw_text(State& r, const std::string& utf8)
{
    if (utf8.empty())
        return;
    const Font& f = r.font;
    if (r.text.open && r.text.turn != f.turn)
        r.end_text();
    r.count_drawn(r.highlight);
    if (r.drawing.smallest_text == 0 || f.size < r.drawing.smallest_text)
        r.drawing.smallest_text = f.size;

    if (!f.face.in_table && r.drawing.faceless_fonts.size() < noted_fonts &&
        std::find(r.drawing.faceless_fonts.begin(), r.drawing.faceless_fonts.end(), f.name) ==
            r.drawing.faceless_fonts.end())
        r.drawing.faceless_fonts.push_back(f.name);

    if (r.writing()) {
        Colour colour = r.newer() || r.drawing.uses_g ? r.g_colour : r.text_colour;
        TextRun now;
        now.family = f.face.family;
        now.size = f.size;
        now.space = f.space;
        now.bold = f.face.bold;
        now.italic = f.face.italic;
        now.fill = r.highlight ? std::string(highlight_colour) : rgb(colour);
        if (r.options.alpha && !r.highlight && colour.alpha < 255)
            now.opacity = format(colour.alpha / 255.0);
        // Pango lays out a piece from the right when its first letter is
        // of a right-to-left script: the piece is then a span of that
        // direction, set apart from what stands around it.
        std::string span;
        if (!r.text.open) {
            now.element = "<text x=\"" + format(r.x) + "\" y=\"" + format(r.y) + '"';
            add_font_attributes(now.element, now, now, true);
            now.element += " stroke=\"none\"";
            if (f.turn != 0)
                now.element += " transform=\"rotate(" + format(-f.turn) + ' ' + format(r.x) +
                               ' ' + format(r.y) + ")\"";
            now.element += " xml:space=\"preserve\">";
            now.open = true;
            now.turn = f.turn;
            r.text = std::move(now);
        } else {
            if (r.text.dx != 0)
                span += " dx=\"" + format(r.text.dx) + '"';
            if (r.text.dy != 0)
                span += " dy=\"" + format(r.text.dy) + '"';
            add_font_attributes(span, r.text, now, false);
            now.open = true;
            now.turn = r.text.turn;
            now.element = std::move(r.text.element);
            r.text = std::move(now);
        }
        if (starts_right_to_left(utf8))
            span += " direction=\"rtl\" unicode-bidi=\"isolate\"";
        std::string& e = r.text.element;
        if (!span.empty())
            e += "<tspan" + span + '>';
        // A long text goes out as it is made, a slice at a time.
        for (std::size_t at = 0; at < utf8.size(); at += longest_text_element) {
            append_xml_escaped(e, std::string_view(utf8).substr(at, longest_text_element));
            if (e.size() > longest_text_element) {
                r.out->write(e);
                e.clear();
            }
        }
        if (!span.empty())
            e += "</tspan>";
    } else {
        r.text.open = true;
        r.text.turn = f.turn;
    }

    // The corners of the text's box, turned about its starting point.
    double length = text_ems(utf8, f.face.shape, f.face.bold) * f.size +
                    f.space * static_cast<double>(characters_of(utf8));
    double em = f.size;
    double a = f.turn * std::numbers::pi / 180;
    double c = std::cos(a), s = std::sin(a);
    Box box;
    for (double dx : {0.0, length})
        for (double dy : {-text_ascent * em, text_descent * em})
            box.add(r.x + dx * c + dy * s, r.y - dx * s + dy * c);
    r.reach(box, 0);
    r.x += length * c;
    r.y -= length * s;
}

// The text of a text record, after Ngraph's escapes, in the font's letters.
std::string text_to_draw(const State& r, std::string text)
{
    show_escapes(text);
    if (r.font.face.greek)
        return greek_letters(text);
    return text;
}

} // namespace

// Older F: font number, style, size in points, space in points, 3-bit
// colour, direction (1 a quarter turn, else 1/100 degree, 2 and 3 so
// unturned; Ngraph turns a negative direction as its positive one). The
// font number times four plus the style names the font, as Ngraph reads
// it. An F,n with a font name in place of the number is read as name, size
// in 1/100 point, style, space, colour, direction.
bool take_older_font(State& r, const Record& record)
{
    if (value_count(record) == 0)
        return false;
    Font font;
    Values v = numbers(record);
    std::optional<double> size;
    double point_size = r.options.point_units;
    if (v[0]) {
        double index = *v[0] * 4 + v[1].value_or(0);
        bool listed = index >= 0 && index < static_cast<double>(std::size(older_fonts));
        font.name = older_fonts[listed ? static_cast<std::size_t>(index) : 0];
        size = v[2];
    } else {
        ValueReader values(record.values);
        std::string_view value;
        values.next(value);
        values.next(value);
        font.name = value;
        size = v[1];
        if (v[2])
            font.style = static_cast<int>(*v[2]);
        point_size /= 100;
    }
    font.face = r.face_for(font.name, font.style);
    if (size && *size > 0)
        font.size = *size * point_size;
    if (v[3])
        font.space = *v[3] * point_size;
    r.text_colour = v[4] ? three_bit_colour(*v[4]) : Colour{};
    if (v[5]) {
        double d = std::abs(*v[5]);
        font.turn = d == 1 ? 90 : d == 2 || d == 3 ? 0 : d / 100;
    }
    r.font = font;
    return true;
}

// Newer F: the font's name, the rest of the record.
void take_font_name(State& r, std::string_view name)
{
    r.font.name = name;
    r.font.face = r.face_for(r.font.name, r.font.style);
}

// Newer H: size and space in 1/100 point, direction in 1/100 degree
// counter-clockwise, and with four values the style bits (1 bold,
// 2 italic).
bool take_metrics(State& r, const Record& record)
{
    Values v = numbers(record);
    if (!all_there(v, 3))
        return false;
    if (*v[0] > 0)
        r.font.size = *v[0] / 100 * r.options.point_units;
    r.font.space = *v[1] / 100 * r.options.point_units;
    r.font.turn = *v[2] / 100;
    r.font.style.reset();
    if (v[3] && std::abs(*v[3]) < 1e6)
        r.font.style = static_cast<int>(*v[3]);
    r.font.face = r.face_for(r.font.name, r.font.style);
    return true;
}

bool take_older_text(State& r, const Record& record)
{
    std::optional<std::string_view> sjis = older_text(record.raw);
    if (!sjis)
        return false;
    draw_text(r, text_to_draw(r, utf8_from_sjis(older_unescaped(*sjis))));
    return true;
}

void draw_newer_text(State& r, std::string_view text)
{
    draw_text(r, text_to_draw(r, utf8_from_name(text)));
}

} // namespace gra2svg
