// The line scan thirty-two bytes a register, with AVX2, and whether the
// running machine has it: said by the machine, not by the build, so that one
// build runs everywhere. The runs of lines take it where the machine has it
// (byte_scan::line_scan_form). Only on x86-64 builds with GCC or clang,
// which then define BYTE_SCAN_AVX2.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cstdint>
#include <immintrin.h>

#include "text/byte_scan_masks.h"

#define BYTE_SCAN_AVX2 1

namespace byte_scan::avx2 {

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

// True when the running machine has AVX2, and the bit instructions that
// come with it (POPCNT, BMI1, BMI2).
inline bool usable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

} // namespace byte_scan::avx2

#endif
