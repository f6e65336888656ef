// Finding the bytes that need a decision, 32 at a time: the control bytes,
// line-end bytes and NUL bytes of the reader, the commas, non-ASCII bytes
// and digits of the splitter, and what line records of digit fields are
// made of (byte_scan_masks.h says what each scan gives).
//
// Each instruction set's form lies in a file of its own: eight-byte words
// (byte_scan_words.h, every machine), SSE2 (byte_scan_sse2.h) and, for the
// line scan, AVX2 (byte_scan_avx2.h). All that the build has are always
// compiled, so that each can be held to the plain reading of the bytes
// (byte_kinds.h); this file is the one place that chooses among them.
#pragma once

#include "text/byte_scan_avx2.h"
#include "text/byte_scan_masks.h"
#include "text/byte_scan_sse2.h"
#include "text/byte_scan_words.h"

namespace byte_scan {

enum class Form { words, sse2, avx2 };

// The form the build takes for every scan, chosen when it is compiled: SSE2
// where the build has it, words elsewhere.
#if defined(__SSE2__)
constexpr Form built_form = Form::sse2;
using sse2::control_bytes;
using sse2::field_bytes;
using sse2::line_bytes;
using sse2::line_end_bytes;
using sse2::nul_bytes;
#else
constexpr Form built_form = Form::words;
using words::control_bytes;
using words::field_bytes;
using words::line_bytes;
using words::line_end_bytes;
using words::nul_bytes;
#endif

// The form of the line scan that the runs of lines take on the running
// machine: AVX2 where the machine has it, whatever the build was compiled
// for, and the build's own form elsewhere. The machine does not change
// while it runs, so it is asked once.
inline Form line_scan_form()
{
#if defined(BYTE_SCAN_AVX2)
    static const Form form = avx2::usable() ? Form::avx2 : built_form;
    return form;
#else
    return built_form;
#endif
}

} // namespace byte_scan
