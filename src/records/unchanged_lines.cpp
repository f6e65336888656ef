// Line records that pass through unchanged, taken a run at a time: nearly
// every record of a drawing is a line of a curve, which the conversion
// copies as it stands, and only the last of a run can be looked at later.
#include "records/unchanged_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/record_io.h"
#include "platform/keyboard.h"
#include "records/expand.h"
#include "records/split.h"
#include "state/run.h"
#include "text/byte_scan.h"

namespace {

// Records copied with one append, at most.
constexpr std::size_t lines_per_copy = 256;

// The window of the read buffer that the records of one step are found in:
// a record taken is at most 62 bytes long, its line end included.
constexpr std::size_t window_bytes = 2 * byte_scan::block_bytes;

// The masks of the 64 bytes at p, bit k for p[k].
struct WindowBytes {
    std::uint64_t fields; // digits and commas
    std::uint64_t commas;
    std::uint64_t line_feeds;
    std::uint64_t high_digits; // "3" to "9"
};

template <byte_scan::LineBytes (*line_bytes)(const unsigned char*)>
[[gnu::always_inline]] inline WindowBytes window_bytes_at(const unsigned char* p)
{
    const byte_scan::LineBytes low = line_bytes(p);
    const byte_scan::LineBytes high = line_bytes(p + byte_scan::block_bytes);
    auto joined = [](std::uint32_t first, std::uint32_t second) {
        return std::uint64_t{first} | std::uint64_t{second} << 32;
    };
    return {joined(low.fields, high.fields), joined(low.commas, high.commas),
            joined(low.line_feeds, high.line_feeds), joined(low.high_digits, high.high_digits)};
}

// The two ways of finding the records: the line scan of the build's own
// form (byte_scan::built_form), and, where the machine has AVX2, its scan
// and its bit instructions.
struct PlainScan {
    [[gnu::always_inline]] static WindowBytes window(const unsigned char* p)
    {
        return window_bytes_at<byte_scan::line_bytes>(p);
    }
    [[gnu::always_inline]] static int commas_in(std::uint64_t mask) { return comma_count(mask); }
};

#if defined(BYTE_SCAN_AVX2)
struct Avx2Scan {
    [[gnu::always_inline]] static WindowBytes window(const unsigned char* p)
    {
        return window_bytes_at<byte_scan::avx2::line_bytes>(p);
    }
    [[gnu::always_inline]] static int commas_in(std::uint64_t mask)
    {
        return std::popcount(mask);
    }
};
#endif

// Bits from `from` up to but not including `to`, both at most 63.
[[gnu::always_inline]] inline std::uint64_t bits_between(std::size_t from, std::size_t to)
{
    return (std::uint64_t{1} << to) - (std::uint64_t{1} << from);
}

// The lines from the bytes ahead on, where a run may begin, found the
// scan's way. Inlined into each way's own function, so that the AVX2 one
// is compiled for AVX2 throughout.
template <class Scan>
[[gnu::always_inline]] inline void copy_lines(BytesAhead ahead)
{
    static_assert(ahead_slack_bytes >= window_bytes);
    // Where each record ends, from the start of the run copied.
    std::uint32_t ends[lines_per_copy];
    int last_entry = run.pending_fields.last_entry;
    for (;;) {
        const unsigned char* const bytes = ahead.bytes;
        const std::size_t room = room_to_take();
        std::size_t pos = 0;
        std::size_t count = 0;
        // A window at a time: the records that end in it, each "L," and
        // then digits and commas alone, ending at a CR and a LF that have
        // been read. The record that runs past the window's end begins the
        // next window; a record of any other kind ends the run.
        bool taking = true;
        while (taking && pos < ahead.size) {
            const unsigned char* window = bytes + pos;
            const WindowBytes found = Scan::window(window);
            std::uint64_t line_feeds = found.line_feeds;
            if (const std::size_t readable = ahead.size - pos; readable < window_bytes)
                line_feeds &= (std::uint64_t{1} << readable) - 1;
            // Bytes that no record taken may hold between its letter and
            // its CR: any but digits and commas, the second of two commas
            // side by side, the first digit of six in a row or of five that
            // write more than 32767.
            const std::uint64_t digits = found.fields & ~found.commas;
            const std::uint64_t five = five_digit_starts(digits);
            std::uint64_t refused =
                ~found.fields | (found.commas & found.commas << 1) | (five & five >> 1);
            // Five digits that begin with "0" to "2" always fit.
            for (std::uint64_t at = five & found.high_digits; at != 0; at &= at - 1)
                if (!five_digits_fit(window + std::countr_zero(at)))
                    refused |= at & -at;
            // Most windows have room for all their records, at most one in
            // four bytes ("L," and its line end); the others are measured
            // record by record.
            const bool roomy =
                pos + window_bytes <= room && count + window_bytes / 4 <= lines_per_copy;
            std::size_t begin = 0; // of the record, in the window
            for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
                const auto line_feed = static_cast<std::size_t>(std::countr_zero(line_feeds));
                // "L," first and a CR last: three bytes at least, so that
                // the letter's comma comes before the CR.
                if (std::memcmp(window + begin, "L,", 2) != 0 || window[line_feed - 1] != 0x0D)
                    break;
                const std::uint64_t inside = bits_between(begin + 1, line_feed - 1);
                if ((refused & inside) != 0)
                    break;
                // A record of fewer entries than the one before it would
                // leave that one's last entries standing: the steps take it.
                const int entries = Scan::commas_in(found.commas & inside);
                const std::size_t next = pos + line_feed + 1;
                if (entries < last_entry ||
                    (!roomy && (next > room || count == lines_per_copy)) ||
                    platform::keyboard_request_pending())
                    break;
                last_entry = entries;
                ends[count++] = static_cast<std::uint32_t>(next);
                begin = line_feed + 1;
            }
            // Every record that ended in the window was taken: the next
            // window begins where the record behind them does.
            taking = begin != 0 && line_feeds == 0;
            pos += begin;
        }
        if (count == 0)
            return;
        take_whole_records(ends, count);
        const Record& last = current_record();
        leave_record_pending(reinterpret_cast<const unsigned char*>(last.bytes().data()),
                             last.size(), last_entry);
        if (count < lines_per_copy || pos >= ahead.size)
            return;
        ahead = bytes_ahead();
    }
}

[[gnu::noinline]] void copy_lines_plainly()
{
    copy_lines<PlainScan>(bytes_ahead());
}

#if defined(BYTE_SCAN_AVX2)
[[gnu::noinline, gnu::target("avx2,popcnt,bmi,bmi2")]] void copy_lines_with_avx2()
{
    copy_lines<Avx2Scan>(bytes_ahead());
}
#else
void copy_lines_with_avx2()
{
    copy_lines_plainly();
}
#endif

} // namespace

void unchanged_lines_detail::copy_lines_with(byte_scan::Form form)
{
    if (form == byte_scan::Form::avx2)
        copy_lines_with_avx2();
    else
        copy_lines_plainly();
}

namespace {

// The run with the form the machine takes, asked only once a run may
// begin: most records are followed by none, and for them the check costs
// less without the question.
[[gnu::noinline]] void copy_lines_in_the_machines_form()
{
    unchanged_lines_detail::copy_lines_with(byte_scan::line_scan_form());
}

} // namespace

void copy_unchanged_lines()
{
    if (unchanged_lines_detail::run_may_begin())
        copy_lines_in_the_machines_form();
}
