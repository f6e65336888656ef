// Finding the bytes that need a decision, 32 at a time: the line-end bytes
// of the reader, and the commas and non-ASCII bytes of the splitter.
//
// Every block function reads the 32 bytes at p, whether or not they belong
// to the text at hand, and returns one bit per byte, bit k for p[k]; a
// caller masks off the bits past its text. So p + 32 must lie inside the
// memory the text is in (the reader's buffer has room behind its end for
// this). SSE2 where the machine has it, eight bytes a word otherwise.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_scan {

constexpr std::size_t block_bytes = 32;

// Bits 0 to n - 1 set (n <= 32).
constexpr std::uint32_t first_bits(std::size_t n)
{
    return n >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
}

#if defined(__SSE2__)

inline std::uint32_t equal_mask(__m128i low, __m128i high, char byte)
{
    const __m128i b = _mm_set1_epi8(byte);
    const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, b)));
    const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, b)));
    return lo | hi << 16;
}

// NUL, LF, CR and 0x1A.
inline std::uint32_t line_end_bytes(const unsigned char* p)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    auto any = [&](char byte) {
        const __m128i b = _mm_set1_epi8(byte);
        return std::pair{_mm_cmpeq_epi8(low, b), _mm_cmpeq_epi8(high, b)};
    };
    auto [nul_lo, nul_hi] = any(0x00);
    auto [lf_lo, lf_hi] = any(0x0A);
    auto [cr_lo, cr_hi] = any(0x0D);
    auto [eot_lo, eot_hi] = any(0x1A);
    const __m128i lo = _mm_or_si128(_mm_or_si128(nul_lo, lf_lo), _mm_or_si128(cr_lo, eot_lo));
    const __m128i hi = _mm_or_si128(_mm_or_si128(nul_hi, lf_hi), _mm_or_si128(cr_hi, eot_hi));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
}

struct FieldBytes {
    std::uint32_t commas;
    std::uint32_t non_ascii; // 0x80 and above: lead bytes among them
    std::uint32_t digits;    // "0" to "9"
    std::uint32_t signs;     // "-" and "+"
};

inline std::uint32_t mask_of(__m128i low, __m128i high)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
}

inline __m128i digit_bytes(__m128i v)
{
    // Signed comparisons: a byte of 0x80 and above is below every ASCII
    // byte, so it is no digit.
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                         _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
}

inline __m128i sign_bytes(__m128i v)
{
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
}

inline FieldBytes field_bytes(const unsigned char* p)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return {equal_mask(low, high, ','), mask_of(low, high),
            mask_of(digit_bytes(low), digit_bytes(high)),
            mask_of(sign_bytes(low), sign_bytes(high))};
}

#else

// Eight bytes, the first one lowest whatever the machine's byte order.
inline std::uint64_t load_word(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// One bit per byte of the word: the high bit of each byte that is zero.
inline std::uint64_t zero_bytes(std::uint64_t word)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    return ~(((word & low7) + low7) | word | low7);
}

// The high bits of a word, bytes in order, packed into eight bits.
inline std::uint32_t pack_high_bits(std::uint64_t highs)
{
    return static_cast<std::uint32_t>(((highs >> 7) * 0x0102040810204080) >> 56);
}

inline std::uint32_t equal_in_word(std::uint64_t word, unsigned char byte)
{
    return pack_high_bits(zero_bytes(word ^ (0x0101010101010101 * byte)));
}

inline std::uint32_t line_end_bytes(const unsigned char* p)
{
    std::uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        const std::uint32_t bits = equal_in_word(word, 0x00) | equal_in_word(word, 0x0A) |
                                   equal_in_word(word, 0x0D) | equal_in_word(word, 0x1A);
        mask |= bits << (8 * k);
    }
    return mask;
}

struct FieldBytes {
    std::uint32_t commas;
    std::uint32_t non_ascii;
    std::uint32_t digits;
    std::uint32_t signs;
};

inline FieldBytes field_bytes(const unsigned char* p)
{
    FieldBytes bytes{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t word = load_word(p + 8 * k);
        const int shift = 8 * k;
        std::uint32_t digits = 0;
        for (unsigned char digit = '0'; digit <= '9'; ++digit)
            digits |= equal_in_word(word, digit);
        bytes.commas |= equal_in_word(word, ',') << shift;
        bytes.non_ascii |= pack_high_bits(word & 0x8080808080808080) << shift;
        bytes.digits |= digits << shift;
        bytes.signs |= (equal_in_word(word, '-') | equal_in_word(word, '+')) << shift;
    }
    return bytes;
}

#endif

} // namespace byte_scan
