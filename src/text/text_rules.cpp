// The character-counting text operations, a character at a time.
#include "text/text_rules.h"

#include <cstddef>
#include <vector>

#include "sjis/sjis.h"

namespace {

// Where each character of s begins, and s.size() behind the last.
std::vector<std::size_t> character_starts(std::string_view s)
{
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < s.size()) {
        starts.push_back(i);
        const bool pair = is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
        i += pair ? 2 : 1;
    }
    starts.push_back(s.size());
    return starts;
}

} // namespace

namespace text_rules {

// character_starts always ends with s.size(), so one less than its size is the number of
// characters, and an empty s gives 0.
Int16 length(std::string_view s)
{
    const std::vector<std::size_t> starts = character_starts(s);
    std::size_t n = starts.size() - 1;
    // The width is tested as well as the value, because a second byte can lie in the lead range
    // too: 0x88 0x9F ends in 0x9F but is two bytes wide and stays counted.
    if (n > 0 && starts[n] - starts[n - 1] == 1 &&
        is_lead_byte(static_cast<unsigned char>(s.back())))
        --n;
    return static_cast<Int16>(n);
}

std::string_view substr_view(std::string_view s, Int16 start, Int16 count)
{
    const std::vector<std::size_t> starts = character_starts(s);
    const std::size_t characters = starts.size() - 1;
    // Positions past the end are clamped, not refused: on "abc", start 2 and count 5 give first 1
    // and last 6, cut to 3, hence "bc".
    std::size_t first = static_cast<std::size_t>(start - 1);
    if (first > characters)
        first = characters;
    std::size_t last = first + static_cast<std::size_t>(count);
    if (last > characters)
        last = characters;
    return s.substr(starts[first], starts[last] - starts[first]);
}

Int16 find(Int16 start, std::string_view s, std::string_view pattern)
{
    const std::vector<std::size_t> starts = character_starts(s);
    const std::size_t characters = starts.size() - 1;
    if (s.empty())
        return 0;
    // An empty pattern is found at every start up to the byte length.
    if (pattern.empty())
        return static_cast<std::size_t>(start) <= s.size() ? start : 0;
    // Only character starts are tried, so "A" is not found in 0x83 0x41, where it is merely the
    // second byte.
    for (std::size_t k = static_cast<std::size_t>(start - 1); k < characters; ++k)
        if (s.substr(starts[k]).starts_with(pattern))
            return static_cast<Int16>(k + 1);
    return 0;
}

} // namespace text_rules
