// The block scans eight bytes a word, in plain integer arithmetic: the
// form of every machine, which the tool takes where the build has no SSE2.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/byte_scan_masks.h"

namespace byte_scan::words {

// Eight bytes, the first one lowest whatever the machine's byte order.
inline std::uint64_t load_word(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

// The high bit of each byte that is zero, and no other bit.
inline std::uint64_t zero_bytes(std::uint64_t word)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    return ~(((word & low7) + low7) | word | low7);
}

// The high bits of the bytes of a word, in order, as eight bits.
inline std::uint32_t pack_high_bits(std::uint64_t word)
{
    return static_cast<std::uint32_t>((((word & highs) >> 7) * 0x0102040810204080) >> 56);
}

inline std::uint32_t equal(std::uint64_t word, unsigned char byte)
{
    return pack_high_bits(zero_bytes(word ^ (ones * byte)));
}

// Bytes from 0x30 to 0x39: below 0x80, and neither adding 0x46 nor taking
// 0x30 away (from a byte with its high bit set, so that nothing borrows
// from the next one) leaves the high bit as it should be.
inline std::uint32_t digits(std::uint64_t word)
{
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t not_below = (low7 | highs) - ones * 0x30;
    const std::uint64_t above = low7 + ones * 0x46;
    return pack_high_bits(~word & not_below & ~above);
}

inline std::uint32_t line_end_bytes(const unsigned char* p)
{
    std::uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        const std::uint32_t bits =
            equal(word, 0x00) | equal(word, 0x0A) | equal(word, 0x0D) | equal(word, 0x1A);
        mask |= bits << (8 * k);
    }
    return mask;
}

// NUL bytes, which the reader drops.
inline std::uint32_t nul_bytes(const unsigned char* p)
{
    std::uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        mask |= pack_high_bits(zero_bytes(load_word(p + 8 * k))) << (8 * k);
    return mask;
}

// Bytes below 0x20: the line-end bytes among them.
inline std::uint32_t control_bytes(const unsigned char* p)
{
    std::uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        // A byte below 0x80 is below 0x20 when adding 0x60 leaves its high
        // bit clear.
        const std::uint64_t low7 = word & ~highs;
        mask |= pack_high_bits(~word & ~(low7 + ones * 0x60)) << (8 * k);
    }
    return mask;
}

inline FieldBytes field_bytes(const unsigned char* p)
{
    FieldBytes bytes{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        const int shift = 8 * k;
        bytes.commas |= equal(word, ',') << shift;
        bytes.non_ascii |= pack_high_bits(word) << shift;
        bytes.digits |= digits(word) << shift;
    }
    return bytes;
}

// Bytes from 0x33 to 0x39, told as digits are.
inline std::uint32_t high_digits(std::uint64_t word)
{
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t not_below = (low7 | highs) - ones * 0x33;
    const std::uint64_t above = low7 + ones * 0x46;
    return pack_high_bits(~word & not_below & ~above);
}

inline LineBytes line_bytes(const unsigned char* p)
{
    LineBytes bytes{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        const int shift = 8 * k;
        const std::uint32_t commas = equal(word, ',');
        bytes.fields |= (commas | digits(word)) << shift;
        bytes.commas |= commas << shift;
        bytes.line_feeds |= equal(word, 0x0A) << shift;
        bytes.high_digits |= high_digits(word) << shift;
    }
    return bytes;
}

} // namespace byte_scan::words
