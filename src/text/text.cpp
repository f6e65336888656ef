// The nine text operations and checked 16-bit arithmetic.
#include "text/text.h"

#include <algorithm>

#include "failure/failure.h"

namespace {

// Byte offset just behind the first n characters of s (or s.size()).
std::size_t skip_chars(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    while (n > 0 && i < s.size()) {
        i += char_bytes(s, i);
        --n;
    }
    return i;
}

// Number of characters, each dangling lead byte counted as one.
std::size_t char_count(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += char_bytes(s, i))
        ++n;
    return n;
}

bool is_full_width_space(std::string_view s, std::size_t i)
{
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 &&
           static_cast<unsigned char>(s[i + 1]) == 0x40;
}

} // namespace

Int16 length(std::string_view s)
{
    std::size_t n = char_count(s);
    // A lone lead byte at the end has no second byte and is not a character.
    if (!s.empty()) {
        std::size_t last = 0;
        for (std::size_t i = 0; i < s.size(); i += char_bytes(s, i))
            last = i;
        if (is_lead_byte(static_cast<unsigned char>(s[last])) && last + 1 == s.size())
            --n;
    }
    return static_cast<Int16>(n);
}

Text concat(std::string_view a, std::string_view b, Where where)
{
    if (a.size() + b.size() > max_text_bytes)
        raise_error(ErrorCode::out_of_range, where);
    Text result;
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

std::string_view substr_view(std::string_view s, Int16 start, Int16 count, Where where)
{
    if (count < 0 || start < 1)
        raise_error(ErrorCode::out_of_range, where);
    std::size_t from = skip_chars(s, static_cast<std::size_t>(start - 1));
    std::string_view rest = s.substr(from);
    return rest.substr(0, skip_chars(rest, static_cast<std::size_t>(count)));
}

Text substr(std::string_view s, Int16 start, Int16 count, Where where)
{
    return Text(substr_view(s, start, count, where));
}

Text left(std::string_view s, Int16 n, Where where)
{
    if (n < 0)
        raise_error(ErrorCode::out_of_range, where);
    return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Int16 find(Int16 start, std::string_view s, std::string_view pattern, Where where)
{
    if (start < 1)
        raise_error(ErrorCode::out_of_range, where);
    if (s.empty())
        return 0;
    // An empty pattern is found at every start up to the byte length (not
    // the number of characters), and nowhere beyond.
    if (pattern.empty())
        return static_cast<std::size_t>(start) <= s.size() ? start : 0;
    std::size_t i = 0;
    std::size_t skipped = 0;
    while (skipped < static_cast<std::size_t>(start - 1)) {
        if (i >= s.size())
            return 0;
        i += char_bytes(s, i);
        ++skipped;
    }
    for (std::size_t position = skipped + 1; i < s.size(); ++position) {
        if (s.compare(i, pattern.size(), pattern) == 0 && i + pattern.size() <= s.size())
            return static_cast<Int16>(position);
        i += char_bytes(s, i);
    }
    return 0;
}

void overwrite(Text& target, Int16 start, Int16 count, std::string_view replacement,
               Where where)
{
    if (start < 1 || count < 0)
        raise_error(ErrorCode::out_of_range, where);
    Int16 t = length(target);
    if (start > t)
        raise_error(ErrorCode::out_of_range, where);
    std::size_t n = std::min({static_cast<std::size_t>(count),
                              static_cast<std::size_t>(t - start + 1),
                              static_cast<std::size_t>(length(replacement))});
    std::size_t from = skip_chars(target, static_cast<std::size_t>(start - 1));
    std::size_t replaced_end = from + skip_chars(std::string_view(target).substr(from), n);
    // Only whole characters remain: a dangling lead byte at the end goes.
    std::size_t kept_end = skip_chars(target, static_cast<std::size_t>(t));
    Text result;
    result.reserve(target.size() + n);
    result.append(target, 0, from);
    result.append(replacement.substr(0, skip_chars(replacement, n)));
    result.append(target, replaced_end, kept_end - std::min(kept_end, replaced_end));
    target = std::move(result);
}

std::string_view trim_left_view(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ')
            ++i;
        else if (is_full_width_space(s, i))
            i += 2;
        else
            break;
    }
    return s.substr(i);
}

std::string_view trim_right_view(std::string_view s)
{
    std::size_t n = s.size();
    // From the end a full-width space is known by its two bytes alone.
    while (n > 0) {
        if (s[n - 1] == ' ')
            --n;
        else if (n >= 2 && is_full_width_space(s, n - 2))
            n -= 2;
        else
            break;
    }
    return s.substr(0, n);
}

Text trim_left(std::string_view s)
{
    return Text(trim_left_view(s));
}

Text trim_right(std::string_view s)
{
    return Text(trim_right_view(s));
}

namespace {

Int16 checked(int result, const Where& where)
{
    if (result < -32768 || result > 32767)
        raise_error(ErrorCode::overflow, where);
    return static_cast<Int16>(result);
}

} // namespace

Int16 add16(Int16 a, Int16 b, Where where)
{
    return checked(a + b, where);
}

Int16 sub16(Int16 a, Int16 b, Where where)
{
    return checked(a - b, where);
}

Int16 inc16(Int16 a, Where where)
{
    return checked(a + 1, where);
}
