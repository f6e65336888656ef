// Fonts and text as Ngraph has them: its font table (the [gra2cairo]
// section of Ngraph.ini), the face a font name and style lead to, and the
// text of a text record as Ngraph shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gra2svg {

// The style bits of a font record.
constexpr int style_bold = 1, style_italic = 2;

// Which of Ngraph's three font names a face stands for, for estimating
// how far text reaches.
enum class Shape { sans, serif, mono };

// Ngraph's font table: each font name of the drawings (Ngraph calls it an
// alias) and the list of families that Ngraph asks Pango, and so
// fontconfig, for: a face and its alternatives, separated by commas.
class FontTable {
public:
    // The table of the Ngraph.ini that Ngraph ships: Sans-serif, Serif and
    // Monospace as Liberation Sans, Liberation Serif and Liberation Mono.
    static FontTable shipped();

    // The "font=alias,face[,alternatives]" lines of the [gra2cairo] section
    // of an Ngraph.ini, read as Ngraph reads them; a later line for an
    // alias replaces an earlier one.
    static FontTable read(std::string_view ini);

    void add(std::string alias, std::string families);
    // The families of an alias (matched exactly), none when it has no entry.
    const std::string* families(std::string_view alias) const;
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// What a font name and style are drawn in.
struct Face {
    std::string family; // the CSS font-family of the face's families
    bool bold = false, italic = false;
    bool greek = false; // the Symbol font: Latin letters are drawn as Greek
    Shape shape = Shape::sans;
    // false when the table has an entry neither for the name nor for
    // Sans-serif, so that Ngraph draws no text in it; the face is then the
    // shipped table's.
    bool in_table = true;
};

// The face of a font name and style bits (none: the older form's metrics
// record, which has no style) as Ngraph finds it: the table's entry for
// the name, with the style bits; else, for an older name such as
// TimesBold or Courier, the entry of the name it stands for, with the
// older name's own style; else the entry for Sans-serif.
Face face_of(const FontTable& table, std::string_view name, std::optional<int> style);

// The CSS font-family value that names the families of a comma-separated
// list in order, as fontconfig gets them from Pango.
std::string css_families(std::string_view list);

// The text of a text record made what Ngraph shows: \xHH is the character
// U+00HH, a backslash before any other character stands for that
// character, and a backslash at the end stands for nothing. (The text only
// gets shorter, so it is done in place.)
void show_escapes(std::string& text);

// The text of an older text record after Ngraph's first reading of it: a
// backslash before n or r takes both away, before any other byte leaves
// that byte. The second byte of a double-byte Shift-JIS character is part
// of the character, never a backslash.
std::string older_unescaped(std::string_view sjis);

// The Symbol font's letters: A-Z and a-z as the Greek letters of their
// keys.
std::string greek_letters(std::string_view text);

// True when the first character of the text with a strong direction is
// one of a right-to-left script (Hebrew, Arabic and their kin), so that
// Pango lays the text out from the right.
bool starts_right_to_left(std::string_view utf8);

// How far UTF-8 text reaches along its baseline, in ems of its font.
double text_ems(std::string_view utf8, Shape shape, bool bold);

} // namespace gra2svg
