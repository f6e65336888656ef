// The block scans sixteen bytes a register, with SSE2: the form the tool
// takes wherever the build has SSE2 (every x86-64 build). Empty elsewhere.
#pragma once

#if defined(__SSE2__)

#include <cstdint>
#include <emmintrin.h>

#include "text/byte_scan_masks.h"

namespace byte_scan::sse2 {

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

} // namespace byte_scan::sse2

#endif
