// Finding the bytes that need a decision, 32 at a time: the control bytes,
// line-end bytes and NUL bytes of the reader, and the commas, non-ASCII bytes and
// digits of the splitter, and what line records of digit fields are made of.
//
// Every block function reads the 32 bytes at p, whether or not they belong
// to the text at hand, and returns one bit per byte, bit k for p[k]; a
// caller masks off the bits past its text. So p + 32 must lie inside the
// memory the text is in (the reader's buffer has room behind its end for
// this). The SSE2 form where the machine has it, the word form otherwise;
// both are always there, so that each can be checked against a plain
// reading of the bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace byte_scan {

constexpr std::size_t block_bytes = 32;

// Bits 0 to n - 1 set.
constexpr std::uint32_t first_bits(std::size_t n)
{
    return n >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
}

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

// Eight bytes a word.
namespace words {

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

} // namespace words

#if defined(__SSE2__)

// Sixteen bytes a register.
namespace vectors {

inline __m128i load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint32_t mask_of(__m128i low, __m128i high)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
}

inline __m128i equal(__m128i v, char byte)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(byte));
}

inline __m128i line_ends(__m128i v)
{
    return _mm_or_si128(_mm_or_si128(equal(v, 0x00), equal(v, 0x0A)),
                        _mm_or_si128(equal(v, 0x0D), equal(v, 0x1A)));
}

// Signed comparisons: a byte of 0x80 and above is below every ASCII byte,
// so it is no digit.
inline __m128i digits(__m128i v)
{
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                         _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
}

inline std::uint32_t line_end_bytes(const unsigned char* p)
{
    return mask_of(line_ends(load(p)), line_ends(load(p + 16)));
}

inline std::uint32_t nul_bytes(const unsigned char* p)
{
    return mask_of(equal(load(p), 0x00), equal(load(p + 16), 0x00));
}

// Bytes below 0x20: those the unsigned minimum with 0x1F leaves alone.
inline std::uint32_t control_bytes(const unsigned char* p)
{
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i low = load(p);
    const __m128i high = load(p + 16);
    return mask_of(_mm_cmpeq_epi8(_mm_min_epu8(low, limit), low),
                   _mm_cmpeq_epi8(_mm_min_epu8(high, limit), high));
}

inline FieldBytes field_bytes(const unsigned char* p)
{
    const __m128i low = load(p);
    const __m128i high = load(p + 16);
    return {mask_of(equal(low, ','), equal(high, ',')), mask_of(low, high),
            mask_of(digits(low), digits(high))};
}

inline LineBytes line_bytes(const unsigned char* p)
{
    const __m128i low = load(p);
    const __m128i high = load(p + 16);
    const __m128i low_commas = equal(low, ',');
    const __m128i high_commas = equal(high, ',');
    auto high_digits = [](__m128i v) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('3' - 1)),
                             _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    };
    return {mask_of(_mm_or_si128(digits(low), low_commas), _mm_or_si128(digits(high), high_commas)),
            mask_of(low_commas, high_commas), mask_of(equal(low, 0x0A), equal(high, 0x0A)),
            mask_of(high_digits(low), high_digits(high))};
}

} // namespace vectors

#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Thirty-two bytes a register, for the line scan, where the machine has
// AVX2: said by the running machine, not by the build, so that one build
// runs everywhere (line_scan_avx2_usable).
#define BYTE_SCAN_AVX2 1
namespace avx2 {

[[gnu::target("avx2")]] inline LineBytes line_bytes(const unsigned char* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Digits are the bytes that taking '0' away leaves below 10.
    const __m256i from_zero = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i digits =
        _mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, _mm256_set1_epi8(9)), from_zero);
    const __m256i commas = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(','));
    const __m256i line_feeds = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A));
    // Of the digits, those that taking '0' away leaves at 3 or more.
    const __m256i high_digits = _mm256_and_si256(
        digits, _mm256_cmpeq_epi8(_mm256_max_epu8(from_zero, _mm256_set1_epi8(3)), from_zero));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(digits, commas))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(commas)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(line_feeds)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(high_digits))};
}

} // namespace avx2

// True when the running machine has AVX2, and the bit instructions that
// come with it (POPCNT, BMI1, BMI2).
inline bool line_scan_avx2_usable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

#endif

#if defined(__SSE2__)

using vectors::control_bytes;
using vectors::field_bytes;
using vectors::line_bytes;
using vectors::line_end_bytes;
using vectors::nul_bytes;

#else

using words::control_bytes;
using words::field_bytes;
using words::line_bytes;
using words::line_end_bytes;
using words::nul_bytes;

#endif

} // namespace byte_scan
