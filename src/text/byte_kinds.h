// The kinds of byte that the block scans of byte_scan.h find, told one byte
// at a time: what each of their forms (words, SSE2, and AVX2 for the line
// scan) must give, bit for bit.
//
// The reader stops at control bytes (below 0x20), among them the line-end
// bytes it decides on: NUL (dropped), LF, CR and 0x1A (the end of input).
// The splitter looks at commas, at bytes of 0x80 and above (Shift-JIS lead
// bytes are among them) and at the digits "0" to "9". A run of line records
// of digit fields is digits and commas between LF bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_scan_masks.h"

namespace byte_scan::bytewise {

constexpr bool is_line_end_byte(unsigned char b)
{
    return b == 0x00 || b == 0x0A || b == 0x0D || b == 0x1A;
}

constexpr bool is_nul(unsigned char b)
{
    return b == 0x00;
}

constexpr bool is_control_byte(unsigned char b)
{
    return b < 0x20;
}

constexpr bool is_comma(unsigned char b)
{
    return b == ',';
}

constexpr bool is_non_ascii(unsigned char b)
{
    return b >= 0x80;
}

constexpr bool is_digit(unsigned char b)
{
    return b >= '0' && b <= '9';
}

// Bit k for p[k], k from 0 to 31, set when the byte is of the kind.
template <class Kind>
std::uint32_t block_mask(const unsigned char* p, Kind is_of_kind)
{
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < block_bytes; ++k)
        if (is_of_kind(p[k]))
            mask |= std::uint32_t{1} << k;
    return mask;
}

inline std::uint32_t line_end_bytes(const unsigned char* p)
{
    return block_mask(p, is_line_end_byte);
}

inline std::uint32_t nul_bytes(const unsigned char* p)
{
    return block_mask(p, is_nul);
}

inline std::uint32_t control_bytes(const unsigned char* p)
{
    return block_mask(p, is_control_byte);
}

inline FieldBytes field_bytes(const unsigned char* p)
{
    return {block_mask(p, is_comma), block_mask(p, is_non_ascii), block_mask(p, is_digit)};
}

constexpr bool is_line_feed(unsigned char b)
{
    return b == 0x0A;
}

constexpr bool is_digit_or_comma(unsigned char b)
{
    return is_digit(b) || is_comma(b);
}

constexpr bool is_high_digit(unsigned char b)
{
    return b >= '3' && b <= '9';
}

inline LineBytes line_bytes(const unsigned char* p)
{
    return {block_mask(p, is_digit_or_comma), block_mask(p, is_comma),
            block_mask(p, is_line_feed), block_mask(p, is_high_digit)};
}

} // namespace byte_scan::bytewise
