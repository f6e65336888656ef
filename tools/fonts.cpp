// Fonts and text as Ngraph has them.
#include "fonts.h"

#include <array>
#include <cstdint>

namespace gra2svg {

namespace {

// The font that Ngraph falls back to for a name its table lacks.
constexpr std::string_view default_font = "Sans-serif";

// An older font name: one of Ngraph's names for a face in a style (Times,
// HelveticaBoldOblique, CourI, ...), which it draws in the face of one of
// its three font names with the style of the older name.
struct OlderFamily {
    std::string_view name, short_name; // "Helvetica", "Helv"
    std::string_view font;             // the font name it stands for
    bool oblique;                      // also spelt with Oblique, O
    bool greek;                        // the Symbol font
};
// No stem here is the beginning of another family's stem, so the order of the rows does not decide
// which family a name finds. A new row should keep that.
constexpr OlderFamily older_families[] = {
    {"Times", "Tim", "Serif", false, false},
    {"Helvetica", "Helv", "Sans-serif", true, false},
    {"Courier", "Cour", "Monospace", true, false},
    {"Symbol", "Sym", "Serif", false, true},
    {"Mincho", "Min", "Serif", false, false},
    {"Gothic", "Goth", "Sans-serif", false, false},
};

// What older_name finds. The family points into older_families, which lasts as long as the
// program, so the result may be copied and kept freely.
struct OlderName {
    const OlderFamily* family = nullptr;
    int style = 0;
};

// The style a suffix of an older name gives: "", Bold, Italic, BoldItalic
// (Oblique for Italic where the family has it), or their short forms.
std::optional<int> older_style(std::string_view suffix, const OlderFamily& family, bool shortened)
{
    // Bold is taken off the front first and what remains must be a whole slant word. BoldItalic
    // therefore gives both bits, while ItalicBold is refused. Long and short forms do not mix:
    // with shortened false, a suffix of B is no style.
    std::string_view bold = shortened ? "B" : "Bold";
    int style = 0;
    if (suffix.substr(0, bold.size()) == bold) {
        style = style_bold;
        suffix.remove_prefix(bold.size());
    }
    // Nothing left means a plain or a merely bold face; style is 0 or style_bold here.
    if (suffix.empty())
        return style;
    bool italic = suffix == (shortened ? "I" : "Italic");
    bool oblique = family.oblique && suffix == (shortened ? "O" : "Oblique");
    if (italic || oblique)
        return style | style_italic;
    return std::nullopt;
}

std::optional<OlderName> older_name(std::string_view name)
{
    for (const OlderFamily& family : older_families) {
        for (bool shortened : {false, true}) {
            std::string_view stem = shortened ? family.short_name : family.name;
            if (name.substr(0, stem.size()) != stem)
                continue;
            // A stem whose suffix is no style does not end the search: the loop goes on to the
            // short stem and the other families, and the name is refused when none fits.
            if (std::optional<int> style = older_style(name.substr(stem.size()), family, shortened))
                return OlderName{&family, *style};
        }
    }
    return std::nullopt;
}

// The shape serves the width estimate in narrow_width. It is judged by the font name, not by the
// families behind it, so an alias of the user's own counts as sans.
Shape shape_of(std::string_view font)
{
    return font == "Serif" ? Shape::serif : font == "Monospace" ? Shape::mono : Shape::sans;
}

Face face_with(const std::string& families, std::string_view font, int style, bool greek)
{
    Face face;
    face.family = css_families(families);
    // A style of -1 stands for none given. It has all its bits set, so without the test for more
    // than 0 it would come out both bold and italic.
    face.bold = style > 0 && (style & style_bold) != 0;
    face.italic = style > 0 && (style & style_italic) != 0;
    face.greek = greek;
    face.shape = shape_of(font);
    return face;
}

// Lines of a file as Ngraph reads them: LF, CR LF, CR and NUL end one.
template <typename Take>
void each_line(std::string_view text, Take take)
{
    // The loop runs one step past the text and sees a line feed there, so that a last line without
    // its end is handed over too.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (c != '\n' && c != '\r' && c != '\0')
            continue;
        // At that extra step an empty rest is not a line: "a\n" gives one line, not two. Empty
        // lines inside the text are still handed over.
        if (i < text.size() || i > start)
            take(text.substr(start, i - start));
        // The line feed of a CR LF pair is passed over here; otherwise each such pair would give
        // an additional empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
}

// Ngraph's token: what follows any delimiters, up to the next one; the
// text is moved past it.
std::string_view token(std::string_view& text, std::string_view delimiters)
{
    // Leading delimiters are skipped, so empty fields vanish: ",,A,B" gives A. The delimiter that
    // ends the token stays at the front of the text, where the next call skips it or the caller
    // removes it.
    std::size_t start = text.find_first_not_of(delimiters);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    std::size_t end = delimiters.empty() ? text.size() : text.find_first_of(delimiters, start);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view found = text.substr(start, end - start);
    text.remove_prefix(end);
    return found;
}

bool ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A family name that CSS may write without quotes: identifiers separated
// by single blanks, none of them a keyword of CSS.
bool plain_family(std::string_view name)
{
    if (name == "inherit" || name == "initial" || name == "unset" || name == "default" ||
        name == "revert")
        return false;
    // True while the next character must begin a word. A second blank in a row, or a digit at the
    // start of a word, then fails the letter test, and a blank at the end leaves the flag set for
    // the last check.
    bool word_start = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool letter = ascii_letter(static_cast<char>(c)) || c == '_' || c >= 0x80;
        if (word_start) {
            // A word may begin with one hyphen if a letter, an underscore or a non-ASCII byte
            // follows. The flag stays set, so that next character is still checked as the
            // beginning of the word.
            if (c == '-' && i + 1 < name.size()) {
                auto n = static_cast<unsigned char>(name[i + 1]);
                if (!(ascii_letter(static_cast<char>(n)) || n == '_' || n >= 0x80))
                    return false;
                continue;
            }
            if (!letter)
                return false;
            word_start = false;
        } else if (c == ' ') {
            word_start = true;
        } else if (!letter && !(c >= '0' && c <= '9') && c != '-') {
            return false;
        }
    }
    return !name.empty() && !word_start;
}

// Takes blanks and tabs off both ends; a text of nothing else becomes empty. Once a first other
// character is found, the search for the last one cannot fail.
std::string_view trimmed(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Writes at most three bytes, so c must be below 0x10000. The callers keep to that: they pass two
// hex digits or a 16-bit table entry. For 0x03B1 the bytes are 0xCE 0xB1.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The value of a hex digit in either letter case, or -1 for another character, which show_escapes
// uses as its test.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A lead byte of a double-byte Shift-JIS (CP932) character.
bool sjis_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The code point of the UTF-8 character at text[i]; i moves past it.
std::uint32_t code_point(std::string_view text, std::size_t& i)
{
    // The caller must have i inside the text. At least one byte is consumed, so a loop over the
    // text ends even on malformed input; a character cut off at the end gives the bits read so
    // far. E3 81 82 becomes 0x3042.
    auto b = static_cast<unsigned char>(text[i++]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    std::uint32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
    for (; more > 0 && i < text.size(); --more, ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

enum class Strength { neutral, left, right };

// Both ends belong to the range.
struct Range {
    std::uint32_t first, last;
};

// Right-to-left letters, in the blocks of Hebrew, Arabic and the scripts
// akin to them, less their marks and digits.
constexpr Range right_letters[] = {
    {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6},
    {0x05D0, 0x05FF}, {0x0608, 0x0608}, {0x060B, 0x060B}, {0x060D, 0x060D},
    {0x061B, 0x064A}, {0x066D, 0x066F}, {0x0671, 0x06D5}, {0x06E5, 0x06E6},
    {0x06EE, 0x06EF}, {0x06FA, 0x0710}, {0x0712, 0x072F}, {0x074D, 0x07A5},
    {0x07B1, 0x07EA}, {0x07F4, 0x07F5}, {0x07FA, 0x0815}, {0x081A, 0x081A},
    {0x0824, 0x0824}, {0x0828, 0x0828}, {0x0830, 0x0858}, {0x085E, 0x0897},
    {0x08A0, 0x08C9}, {0x200F, 0x200F}, {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28},
    {0xFB2A, 0xFD3D}, {0xFD40, 0xFDFF}, {0xFE70, 0xFEFE}, {0x10800, 0x10FFF},
    {0x1E800, 0x1EFFF},
};

// Characters without a direction of their own, among those that could
// come before the first letter: marks, digits, punctuation and symbols.
constexpr Range neutral_characters[] = {
    {0x0000, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x00BF}, {0x00D7, 0x00D7},
    {0x00F7, 0x00F7}, {0x02B9, 0x02FF}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0590, 0x05FF}, {0x0600, 0x08FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x2000, 0x200D}, {0x2010, 0x2070}, {0x2074, 0x207E}, {0x2080, 0x208E},
    {0x20A0, 0x20FF}, {0x2190, 0x2335}, {0x237B, 0x2394}, {0x2396, 0x249B},
    {0x24EA, 0x27FF}, {0x2900, 0x2BFF}, {0x2E00, 0x2FFF}, {0x3000, 0x3004},
    {0x3008, 0x3020}, {0x302A, 0x3030}, {0x3036, 0x3037}, {0x303D, 0x303F},
    {0x3099, 0x309C}, {0x30A0, 0x30A0}, {0x30FB, 0x30FB}, {0xFE00, 0xFE6F},
    {0xFEFF, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE0, 0xFFFF},
    {0x1F000, 0x1FFFF},
};

template <std::size_t n>
bool in(const Range (&ranges)[n], std::uint32_t c)
{
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

Strength strength(std::uint32_t c)
{
    // The right-to-left letters must be looked up first, because neutral_characters holds whole
    // blocks that contain them: 0x05D0 lies in both tables and has to come out as right.
    if (in(right_letters, c))
        return Strength::right;
    if (in(neutral_characters, c))
        return Strength::neutral;
    // What neither table lists counts as left-to-right, kana and Greek letters among them.
    return Strength::left;
}

// The advance of an ASCII character in DejaVu Sans, in 1/2048 em: a
// generous reckoning for Liberation Sans and the faces that stand in for
// it.
constexpr short sans_advance[95] = {
    651,  823,  946,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};

// The estimated advance of one character in ems. Bold does not widen the monospaced shape. For 'A'
// the table gives 1401 / 2048, about 0.68; serif makes it 0.65 and bold sans 0.75.
double narrow_width(char c, Shape shape, bool bold)
{
    if (shape == Shape::mono)
        return 0.602;
    // The test keeps the index within 0 to 94; control characters take the flat 0.6.
    double width = c >= 0x20 && c < 0x7F ? sans_advance[c - 0x20] / 2048.0 : 0.6;
    if (shape == Shape::serif)
        width *= 0.95;
    return bold ? width * 1.1 : width;
}

} // namespace

// face_of falls back to this table, and its recursion ends there because Sans-serif is present.
FontTable FontTable::shipped()
{
    FontTable table;
    table.add("Sans-serif", "Liberation Sans");
    table.add("Serif", "Liberation Serif");
    table.add("Monospace", "Liberation Mono");
    return table;
}

// An alias occurs once in the table: adding it again replaces its families, so the last line of an
// Ngraph.ini for an alias wins.
void FontTable::add(std::string alias, std::string families)
{
    for (auto& entry : entries_) {
        if (entry.first == alias) {
            entry.second = std::move(families);
            return;
        }
    }
    entries_.emplace_back(std::move(alias), std::move(families));
}

// Null when the alias is missing. The pointer leads into the table itself, so it must not be used
// after the table is changed or gone.
const std::string* FontTable::families(std::string_view alias) const
{
    for (const auto& entry : entries_)
        if (entry.first == alias)
            return &entry.second;
    return nullptr;
}

// Goes through the lines with two flags: before the section, inside it, and after it. For
// "font=Serif,Liberation Serif" the key is font, the alias Serif and the face Liberation Serif. A
// text without the section gives an empty table.
FontTable FontTable::read(std::string_view ini)
{
    FontTable table;
    bool in_section = false, after_section = false;
    each_line(ini, [&](std::string_view line) {
        // each_line cannot be stopped early, so the lines after the section are ignored one by
        // one. A second section of the same name is ignored with them.
        if (after_section)
            return;
        if (!in_section) {
            in_section = line == "[gra2cairo]";
            return;
        }
        if (!line.empty() && line[0] == '[') {
            after_section = true;
            return;
        }
        if (!line.empty() && (line[0] == ';' || line[0] == '#'))
            return;
        std::string_view rest = line;
        std::string_view key = token(rest, "=");
        if (key != "font")
            return;
        // token left the equals sign at the front; unless it is removed, it would become part of
        // the alias.
        if (!rest.empty() && rest[0] == '=')
            rest.remove_prefix(1);
        std::string_view alias = token(rest, ",");
        std::string_view face = token(rest, ",");
        // What follows the face is kept whole, commas included, less the separators before it:
        // "font=X,A, B,C" gives the families "A,B,C".
        std::size_t more = rest.find_first_not_of(" \t,");
        std::string_view alternatives = more == std::string_view::npos ? "" : rest.substr(more);
        if (alias.empty() || face.empty())
            return;
        std::string families(face);
        if (!alternatives.empty())
            families += "," + std::string(alternatives);
        table.add(std::string(alias), std::move(families));
    });
    return table;
}

// Tries the name as an alias, then as an older name, then the default font, and last the shipped
// table. An alias goes first, so a table can redefine a name such as Times.
Face face_of(const FontTable& table, std::string_view name, std::optional<int> style)
{
    int bits = style.value_or(-1);
    if (const std::string* families = table.families(name))
        return face_with(*families, name, bits, false);
    if (std::optional<OlderName> older = older_name(name)) {
        // The style comes from the older name itself; the style argument is not used on this path.
        if (const std::string* families = table.families(older->family->font))
            return face_with(*families, older->family->font, older->style, older->family->greek);
    }
    if (const std::string* families = table.families(default_font))
        return face_with(*families, default_font, bits, false);
    // Reached when the table has no Sans-serif either. The caller still gets a usable face, and
    // in_table tells it that the table had none.
    Face face = face_of(FontTable::shipped(), name, style);
    face.in_table = false;
    return face;
}

// Turns a comma-separated list into a CSS font-family value, dropping empty names and quoting
// those that plain_family refuses: "Liberation Sans, 7 Seg" becomes Liberation Sans,'7 Seg'.
std::string css_families(std::string_view list)
{
    std::string css;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view name = trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty())
            continue;
        if (!css.empty())
            css += ',';
        if (plain_family(name)) {
            css += name;
            continue;
        }
        css += '\'';
        for (char c : name) {
            // A quote or a backslash within the name would otherwise end the string or change the
            // character after it.
            if (c == '\'' || c == '\\')
                css += '\\';
            css += c;
        }
        css += '\'';
    }
    return css;
}

void show_escapes(std::string& text)
{
    // The text is rewritten in place. This works because an escape never grows: the four bytes of
    // \xB0 become two, so out stays at or behind i.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            text[out++] = text[i];
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex_value(text[i + 2]) >= 0 &&
            hex_value(text[i + 3]) >= 0) {
            int value = hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]);
            if (value == 0)
                break; // the text ends there
            std::string character;
            append_utf8(character, static_cast<std::uint32_t>(value));
            for (char c : character)
                text[out++] = c;
            i += 3;
        } else if (i + 1 < text.size()) {
            // Any other escaped character stands for itself, so a doubled backslash gives one. A
            // lone backslash at the end of the text is dropped.
            text[out++] = text[++i];
        }
    }
    text.resize(out);
}

std::string older_unescaped(std::string_view sjis)
{
    std::string out;
    out.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        auto b = static_cast<unsigned char>(sjis[i]);
        // A double-byte character is copied whole, since its second byte may be 0x5C, the code of
        // the backslash, as in 0x95 0x5C. This is why the text must still be Shift-JIS here.
        if (sjis_lead(b) && i + 1 < sjis.size()) {
            out += sjis[i];
            out += sjis[++i];
        } else if (b != '\\') {
            out += sjis[i];
        } else if (i + 1 < sjis.size()) {
            char next = sjis[++i];
            // For \n and \r both characters disappear; after another backslash the next character
            // is kept.
            if (next != 'n' && next != 'r')
                out += next;
        }
    }
    return out;
}

// Replaces ASCII letters by their place in the alphabet: 'b' has index 1 and becomes 0x03B2. Other
// bytes pass unchanged, so UTF-8 characters in the text survive.
std::string greek_letters(std::string_view text)
{
    static constexpr std::array<std::uint16_t, 26> upper = {
        0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
        0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1,
        0x03A3, 0x03A4, 0x03A5, 0x03DB, 0x03A9, 0x039E, 0x03A8, 0x0396};
    static constexpr std::array<std::uint16_t, 26> lower = {
        0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03D5, 0x03B3, 0x03B7, 0x03B9,
        0x03C6, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1,
        0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
    std::string out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            append_utf8(out, upper[static_cast<std::size_t>(c - 'A')]);
        else if (c >= 'a' && c <= 'z')
            append_utf8(out, lower[static_cast<std::size_t>(c - 'a')]);
        else
            out += c;
    }
    return out;
}

// The first character with a direction decides: digits and blanks before a Hebrew letter do not
// matter. Text without any such character, empty text included, counts as left-to-right.
bool starts_right_to_left(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 && ascii_letter(static_cast<char>(b)))
            return false;
        std::uint32_t c = code_point(utf8, i);
        Strength s = strength(c);
        if (s != Strength::neutral)
            return s == Strength::right;
    }
    return false;
}

// Estimates the width of a text in ems by adding up its characters. Shape and weight affect ASCII
// characters only. 'A' and one kana in plain sans come to about 1.68.
double text_ems(std::string_view utf8, Shape shape, bool bold)
{
    double ems = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes are skipped, so that a character is counted once, at its lead byte.
        if ((b & 0xC0) == 0x80)
            continue;
        if (b < 0x80) {
            ems += narrow_width(static_cast<char>(b), shape, bold);
        } else if (b == 0xEF && i + 2 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0xBD &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0xBE &&
                   (static_cast<unsigned char>(utf8[i + 1]) == 0xBE ||
                    static_cast<unsigned char>(utf8[i + 2]) >= 0xA1)) {
            ems += 0.5; // half-width katakana
        } else {
            // Characters of three or four bytes, mostly East Asian here, take a full em; those of
            // two bytes, such as Greek, take 0.6.
            ems += b >= 0xE0 ? 1.0 : 0.6;
        }
    }
    return ems;
}

} // namespace gra2svg
