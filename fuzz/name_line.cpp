// Fuzz target: the name prompt's reading of a typed line (read_line_item),
// by what the item of a line must be rather than by a second reading.
//
// On any line: the reading never ends the run, and the item is a piece of
// the line's bytes. An accepted item typed again is read as itself: a plain
// one as it stands, a quoted one between double quotes.
//
// On lines made from parts of the input: blanks (spaces, tabs, line feeds,
// full-width spaces) in front, then an item, then what may follow it. A
// plain item that begins and ends with no blank and holds no comma is read
// whole, whatever blanks and full-width spaces stand behind it, and the
// line is refused when a comma follows. A text that holds no double quote is read whole between
// double quotes, or behind a double quote that is never closed; the line is
// accepted when only blanks follow the closing quote and refused when
// anything else does. A comma or double quote that is the second byte of a
// double-byte character delimits nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/startup.h"
#include "harness.h"

namespace {

// The bytes of s are characters of their own to the end: no lead byte at
// the very end takes what is written behind s into its character.
bool ends_whole(std::string_view s)
{
    std::size_t bytes = 0;
    for (std::string_view c : characters(s))
        bytes += c.size();
    return bytes == s.size();
}

bool holds_character(std::string_view s, std::string_view wanted)
{
    for (std::string_view c : characters(s))
        if (c == wanted)
            return true;
    return false;
}

bool is_leading_blank(std::string_view c)
{
    return c == " " || c == "\t" || c == "\n" || c == "\x81\x40";
}

// The run of blanks at the end of an item is taken off by its bytes: a
// blank, or the two bytes of a full-width space, whatever character they
// belong to.
bool ends_with_blank(std::string_view s)
{
    return (!s.empty() && s.back() == ' ') ||
           (s.size() >= 2 && s.substr(s.size() - 2) == "\x81\x40");
}

// The input taken apart: each part is a run of bytes up to a 0xFF byte.
struct Parts {
    std::string_view rest;
    std::string_view next()
    {
        const std::size_t cut = rest.find('\xFF');
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        return part;
    }
};

// Blanks, one for each byte of the part.
std::string blanks_from(std::string_view part, bool leading)
{
    static const char* const all[] = {" ", "\x81\x40", "\t", "\n"};
    // Behind an item only what its end is trimmed of.
    std::string blanks;
    for (unsigned char b : part)
        blanks += all[b % (leading ? 4 : 2)];
    return blanks;
}

struct Reading {
    bool accepted;
    std::string item;
};

Reading read(std::string_view line)
{
    Text item;
    bool accepted = false;
    const int code = ending_code([&] { accepted = read_line_item(line, item); });
    REQUIRE_BECAUSE(code == 0, shown(line));
    return {accepted, std::string(item)};
}

void check_any_line(std::string_view line)
{
    const Reading reading = read(line);
    REQUIRE_BECAUSE(line.find(reading.item) != std::string_view::npos,
                    shown(line) + " gave " + shown(reading.item));
    if (!reading.accepted || !ends_whole(reading.item))
        return;
    const std::string& item = reading.item;
    const std::string quoted = "\"" + item + "\"";
    if (!holds_character(item, "\"")) {
        const Reading again = read(quoted);
        REQUIRE_BECAUSE(again.accepted && again.item == item, shown(line) + " item " + shown(item));
    }
    const std::vector<std::string_view> chars = characters(item);
    const bool plain_again = !holds_character(item, ",") && !ends_with_blank(item) &&
                             (chars.empty() || (!is_leading_blank(chars.front()) &&
                                                chars.front() != "\""));
    if (plain_again) {
        const Reading again = read(item);
        REQUIRE_BECAUSE(again.accepted && again.item == item, shown(line) + " item " + shown(item));
    }
}

void check_made_lines(std::string_view input)
{
    Parts parts{input};
    const std::string front = blanks_from(parts.next(), true);
    const std::string item(parts.next());
    const std::string back = blanks_from(parts.next(), false);
    const std::string around = blanks_from(parts.next(), true);
    const std::string other(parts.next());
    const std::string detail = shown(front) + " " + shown(item) + " " + shown(back);

    const std::vector<std::string_view> chars = characters(item);
    const bool plain = !chars.empty() && ends_whole(item) && !holds_character(item, ",") &&
                       !is_leading_blank(chars.front()) && chars.front() != "\"" &&
                       !ends_with_blank(item);
    if (plain) {
        Reading r = read(front + item + back);
        REQUIRE_BECAUSE(r.accepted && r.item == item, detail + " gave " + shown(r.item));
        r = read(front + item + back + "," + other);
        REQUIRE_BECAUSE(!r.accepted && r.item == item, detail + " and a comma");
    }
    if (ends_whole(item) && !holds_character(item, "\"")) {
        Reading r = read(front + "\"" + item + "\"" + around);
        REQUIRE_BECAUSE(r.accepted && r.item == item, detail + " quoted gave " + shown(r.item));
        r = read(front + "\"" + item);
        REQUIRE_BECAUSE(r.accepted && r.item == item, detail + " unclosed gave " + shown(r.item));
        // Anything but blanks behind the closing quote refuses the line.
        const std::vector<std::string_view> behind = characters(other);
        bool only_blanks = ends_whole(other);
        for (std::string_view c : behind)
            only_blanks = only_blanks && is_leading_blank(c);
        r = read(front + "\"" + item + "\"" + around + other);
        REQUIRE_BECAUSE(r.accepted == only_blanks && r.item == item,
                        detail + " then " + shown(other));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_any_line(input);
    check_made_lines(input);
    return 0;
}
