// The nine text operations and checked 16-bit arithmetic.
#include "text/text.h"

#include <algorithm>
#include <cstring>

#include "failure/failure.h"

std::size_t ascii_prefix_bytes(std::string_view s)
{
    // Eight bytes at a time while they are all below 0x80, the last eight
    // taken whole as well; the word with a byte above them is gone through
    // one byte at a time.
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto word_at = [&s](std::size_t i) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        return word;
    };
    std::size_t i = 0;
    if (s.size() >= 8) {
        for (; i + 8 <= s.size(); i += 8) {
            if ((word_at(i) & highs) != 0)
                break;
        }
        if (i + 8 > s.size() && (word_at(s.size() - 8) & highs) == 0)
            return s.size();
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

namespace {

// Byte offset just behind the first n characters of s (or s.size()). The
// bytes below 0x80 at the front are a character each.
std::size_t skip_chars(std::string_view s, std::size_t n)
{
    std::size_t i = ascii_prefix_bytes(s.substr(0, n));
    n -= i;
    while (n > 0 && i < s.size()) {
        i += char_bytes(s, i);
        --n;
    }
    return i;
}

bool is_full_width_space(std::string_view s, std::size_t i)
{
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 &&
           static_cast<unsigned char>(s[i + 1]) == 0x40;
}

} // namespace

Int16 length(std::string_view s)
{
    // The bytes below 0x80 at the front are a character each; from the
    // first byte above them on, characters are counted one by one.
    std::size_t i = ascii_prefix_bytes(s);
    std::size_t n = i;
    for (; i < s.size(); ++n) {
        const std::size_t bytes = char_bytes(s, i);
        // A lone lead byte at the end has no second byte and is not a
        // character.
        if (bytes == 1 && i + 1 == s.size() && is_lead_byte(static_cast<unsigned char>(s[i])))
            break;
        i += bytes;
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

namespace {

// find, stepping from one character to the next with char_length (the
// bytes of the character at a byte offset).
template <typename CharLength>
Int16 find_by(Int16 start, std::string_view s, std::string_view pattern, CharLength char_length,
              const Where& where)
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
        i += char_length(i);
        ++skipped;
    }
    for (std::size_t position = skipped + 1; i < s.size(); ++position) {
        if (s.compare(i, pattern.size(), pattern) == 0 && i + pattern.size() <= s.size())
            return static_cast<Int16>(position);
        i += char_length(i);
    }
    return 0;
}

} // namespace

Int16 find(Int16 start, std::string_view s, std::string_view pattern, Where where)
{
    // In a text of bytes below 0x80 every byte is a character, and a match
    // may begin at any of them.
    if (start >= 1 && !pattern.empty() && ascii_prefix_bytes(s) == s.size()) {
        const auto from = static_cast<std::size_t>(start - 1);
        if (from >= s.size())
            return 0;
        const std::size_t at = s.find(pattern, from);
        return at == std::string_view::npos ? 0 : static_cast<Int16>(at + 1);
    }
    return find_by(start, s, pattern, [s](std::size_t i) { return char_bytes(s, i); }, where);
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

// --- The user's own texts ----------------------------------------------------

namespace {

constexpr std::string_view utf8_full_width_space = "\xE3\x80\x80";

// Byte offset just behind the first n characters of s (or s.size()).
std::size_t skip_chars(std::string_view s, std::size_t n, Encoding encoding)
{
    std::size_t i = 0;
    while (n > 0 && i < s.size()) {
        i += char_bytes(s, i, encoding);
        --n;
    }
    return i;
}

} // namespace

std::size_t full_width_space_bytes(std::string_view s, std::size_t i, Encoding encoding)
{
    switch (encoding) {
    case Encoding::shift_jis:
        return is_full_width_space(s, i) ? 2 : 0;
    case Encoding::utf8:
        return s.substr(i, utf8_full_width_space.size()) == utf8_full_width_space
                   ? utf8_full_width_space.size()
                   : 0;
    case Encoding::single_byte:
        break;
    }
    return 0;
}

// In UTF-8 and byte by byte every byte belongs to a character: there is no
// dangling lead byte to leave out.
Int16 length(std::string_view s, Encoding encoding)
{
    if (encoding == Encoding::shift_jis)
        return length(s);
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += char_bytes(s, i, encoding))
        ++n;
    return static_cast<Int16>(n);
}

Text substr(std::string_view s, Int16 start, Int16 count, Encoding encoding, Where where)
{
    if (encoding == Encoding::shift_jis)
        return substr(s, start, count, where);
    if (count < 0 || start < 1)
        raise_error(ErrorCode::out_of_range, where);
    std::string_view rest = s.substr(skip_chars(s, static_cast<std::size_t>(start - 1), encoding));
    return Text(rest.substr(0, skip_chars(rest, static_cast<std::size_t>(count), encoding)));
}

Int16 find(Int16 start, std::string_view s, std::string_view pattern, Encoding encoding,
           Where where)
{
    if (encoding == Encoding::shift_jis)
        return find(start, s, pattern, where);
    return find_by(start, s, pattern,
                   [s, encoding](std::size_t i) { return char_bytes(s, i, encoding); }, where);
}

void overwrite(Text& target, Int16 start, Int16 count, std::string_view replacement,
               Encoding encoding, Where where)
{
    if (encoding == Encoding::shift_jis)
        return overwrite(target, start, count, replacement, where);
    if (start < 1 || count < 0)
        raise_error(ErrorCode::out_of_range, where);
    Int16 t = length(target, encoding);
    if (start > t)
        raise_error(ErrorCode::out_of_range, where);
    std::size_t n = std::min({static_cast<std::size_t>(count),
                              static_cast<std::size_t>(t - start + 1),
                              static_cast<std::size_t>(length(replacement, encoding))});
    std::size_t from = skip_chars(target, static_cast<std::size_t>(start - 1), encoding);
    std::size_t replaced_end =
        from + skip_chars(std::string_view(target).substr(from), n, encoding);
    Text result;
    result.reserve(target.size() + n);
    result.append(target, 0, from);
    result.append(replacement.substr(0, skip_chars(replacement, n, encoding)));
    result.append(target, replaced_end);
    target = std::move(result);
}

Text trim_left(std::string_view s, Encoding encoding)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ')
            ++i;
        else if (std::size_t n = full_width_space_bytes(s, i, encoding))
            i += n;
        else
            break;
    }
    return Text(s.substr(i));
}

std::string_view trim_right_view(std::string_view s, Encoding encoding)
{
    if (encoding == Encoding::shift_jis)
        return trim_right_view(s);
    // In UTF-8 a full-width space at the end is always a whole character:
    // its first byte is never the continuation of another.
    std::size_t n = s.size();
    for (;;) {
        if (n > 0 && s[n - 1] == ' ')
            --n;
        else if (encoding == Encoding::utf8 && n >= utf8_full_width_space.size() &&
                 s.substr(n - utf8_full_width_space.size(), utf8_full_width_space.size()) ==
                     utf8_full_width_space)
            n -= utf8_full_width_space.size();
        else
            break;
    }
    return s.substr(0, n);
}

Text trim_right(std::string_view s, Encoding encoding)
{
    return Text(trim_right_view(s, encoding));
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
