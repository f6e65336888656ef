// Record splitting: the current record's fields into the field table and
// their values into the value table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/run.h"
#include "text/byte_scan.h"

// The tables are run.field_table and run.value_table, never cleared: an
// entry that a record does not set keeps its old value. A field entry views
// its text where splitting found it; the texts of entries that outlive
// their record are kept in run.field_storage: splitting keeps them before
// the bytes they view are used again.

// Ends the run with error 9.
[[noreturn]] void raise_bad_subscript(Where where);

// Checked access; error 9 for an index outside 0..200. Inline, since every
// field of every record goes through them. Every entry but entry 0 settles
// the pending record first (EntryTable).
inline std::string_view& field_entry(int index, Where where = Where::current())
{
    if (index < 0 || index >= table_entries)
        raise_bad_subscript(where);
    return run.field_table[static_cast<std::size_t>(index)];
}

inline Int16& value_entry(int index, Where where = Where::current())
{
    if (index < 0 || index >= table_entries)
        raise_bad_subscript(where);
    return run.value_table[static_cast<std::size_t>(index)];
}

// Splits the current record. Text records ("K", "%", "S" first) keep their text
// part whole. Ends the run with the code of a field that does not convert
// (2, 6, 13), 9 past 200 commas, 5 for a text record under 6 characters.
void split_record();

// The bits set in a mask, without a library call on machines that count
// them in no single instruction.
inline int comma_count(std::uint64_t mask)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    mask -= mask >> 1 & 0x55 * ones;
    mask = (mask & 0x33 * ones) + (mask >> 2 & 0x33 * ones);
    mask = (mask + (mask >> 4)) & 0x0F * ones;
    return static_cast<int>(mask * ones >> 56);
}

// True when the five digits at first write at most 32767: five digits
// compare as their text does, the first byte highest. The bytes lie in the
// read buffer, which has room behind them for a word.
inline bool five_digits_fit(const unsigned char* first)
{
    constexpr std::uint64_t largest = std::uint64_t{'3'} << 32 | std::uint64_t{'2'} << 24 |
                                      std::uint64_t{'7'} << 16 | std::uint64_t{'6'} << 8 | '7';
    return *first < '3' ||
           __builtin_bswap64(byte_scan::words::load_word(first)) >> 24 <= largest;
}

// Bit k set where five digits begin at byte k, of a mask of digits.
template <class Mask>
Mask five_digit_starts(Mask digits)
{
    return digits & digits >> 1 & digits >> 2 & digits >> 3 & digits >> 4;
}

// Splits a record of digit fields that cannot fail by leaving it pending
// (PendingFields): its letter is entry 0 at once, and a record pending
// before it that sets entries this one leaves alone is cut first.
void leave_record_pending(const unsigned char* bytes, std::size_t size, int last_entry);
