// The text of a segment's coordinates as the dash expansion writes them:
// plain decimal from small tables, without a division by ten. Each file
// that includes this has the tables of its own (constants of namespace
// scope), which the compiler reaches as directly as a file's own tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace segment_text {

// The decimal digits of 0 to 99, two bytes each.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
        pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

// A number of at most three digits as text, and how many bytes of it count.
struct ShortDecimal {
    std::array<char, 3> digits;
    std::uint8_t size;
};
static_assert(sizeof(ShortDecimal) == 4);

// Every number from 0 to 327 without leading zeros: a magnitude of 32768
// at most is its hundreds and two digits.
constexpr auto short_decimals = [] {
    std::array<ShortDecimal, 328> table{};
    for (std::size_t n = 0; n < table.size(); ++n) {
        ShortDecimal& d = table[n];
        if (n >= 100)
            d.digits[d.size++] = static_cast<char>('0' + n / 100);
        if (n >= 10)
            d.digits[d.size++] = static_cast<char>('0' + n / 10 % 10);
        d.digits[d.size++] = static_cast<char>('0' + n % 10);
    }
    return table;
}();

// value in plain decimal, a minus sign in front of a negative one, and a
// comma; returns the end. At most 7 bytes, and up to 3 bytes behind the
// end may be written over: a table entry is copied whole, its size too.
[[gnu::always_inline]] inline char* put_decimal_and_comma(char* out, int value)
{
    *out = '-';
    out += value < 0;
    const auto n = static_cast<unsigned>(value < 0 ? -value : value);
    const unsigned h = n / 100;
    const unsigned l = n - 100 * h;
    if (h == 0) {
        std::memcpy(out, &short_decimals[l], sizeof(ShortDecimal));
        out += short_decimals[l].size;
    } else {
        std::memcpy(out, &short_decimals[h], sizeof(ShortDecimal));
        out += short_decimals[h].size;
        std::memcpy(out, &digit_pairs[2 * l], 2);
        out += 2;
    }
    *out = ',';
    return out + 1;
}

// The bytes of a record with room behind them for whole copies.
using SegmentBuffer = std::array<char, 64>;

} // namespace segment_text
