// What the block scans give, whatever their form: the masks of one block of
// 32 bytes, bit k for the k-th byte.
//
// Every block function reads the 32 bytes at p, whether or not they belong
// to the text at hand, and returns one bit per byte; a caller masks off the
// bits past its text. So p + 32 must lie inside the memory the text is in
// (the reader's buffer has room behind its end for this).
#pragma once

#include <cstddef>
#include <cstdint>

namespace byte_scan {

constexpr std::size_t block_bytes = 32;

// Bits 0 to n - 1 set.
constexpr std::uint32_t first_bits(std::size_t n)
{
    return n >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
}

// What the splitter looks at.
struct FieldBytes {
    std::uint32_t commas;
    std::uint32_t non_ascii; // 0x80 and above: lead bytes among them
    std::uint32_t digits;    // "0" to "9"
};

// What a run of line records of digit fields is made of.
struct LineBytes {
    std::uint32_t fields;      // digits and commas
    std::uint32_t commas;
    std::uint32_t line_feeds;  // LF
    std::uint32_t high_digits; // "3" to "9": the first digits of five that may write too much
};

} // namespace byte_scan
