// Fuzz target: the name prompt's reading of a typed line (read_line_item).
//
// The line holds one item: a name, or a name in double quotes. The result
// must be the one the prompt's rules give, and an accepted plain item read
// again must give itself. The line is read a character at a time (a lead
// byte and the byte behind it are one character, whatever that byte is), so
// a comma or double quote behind a lead byte delimits nothing.
#include <cstdint>
#include <string>

#include "driver/startup.h"
#include "harness.h"

namespace {

bool is_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character at i; a lead byte at the very end stands alone.
std::size_t width_at(std::string_view s, std::size_t i)
{
    return is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

bool item_blank_at(std::string_view s, std::size_t i)
{
    return s[i] == ' ' || s[i] == '\t' || s[i] == '\n' ||
           (width_at(s, i) == 2 && s[i] == '\x81' && s[i + 1] == '\x40');
}

std::size_t past_blanks(std::string_view s, std::size_t i)
{
    while (i < s.size() && item_blank_at(s, i))
        i += width_at(s, i);
    return i;
}

// The first character c from i, or npos.
std::size_t find_single(std::string_view s, std::size_t i, char c)
{
    for (; i < s.size(); i += width_at(s, i))
        if (s[i] == c)
            return i;
    return std::string_view::npos;
}

bool read_by_rules(std::string_view line, std::string& item)
{
    std::size_t i = past_blanks(line, 0);
    if (i < line.size() && line[i] == '"') {
        std::size_t close = find_single(line, i + 1, '"');
        if (close == std::string_view::npos) {
            item = line.substr(i + 1);
            return true;
        }
        item = line.substr(i + 1, close - i - 1);
        return past_blanks(line, close + 1) == line.size();
    }
    std::size_t comma = find_single(line, i, ',');
    item = without_trailing_blanks(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
    return comma == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    std::string line(reinterpret_cast<const char*>(data), size);
    Text item;
    bool accepted = false;
    int code = ending_code([&] { accepted = read_line_item(line, item); });
    REQUIRE_BECAUSE(code == 0, shown(line));

    std::string expected;
    bool expected_accepted = read_by_rules(line, expected);
    REQUIRE_BECAUSE(accepted == expected_accepted, shown(line));
    if (accepted)
        REQUIRE_BECAUSE(item == expected, shown(line) + " gave " + shown(item) +
                                              " instead of " + shown(expected));

    // A plain item that was accepted reads as itself.
    std::size_t first = past_blanks(line, 0);
    bool quoted = first < line.size() && line[first] == '"';
    if (accepted && !quoted) {
        Text again;
        REQUIRE_BECAUSE(read_line_item(item, again) && again == item, shown(line));
    }
    return 0;
}
