// Record splitting into the field table and the value table.
#include "records/split.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "failure/failure.h"
#include "io/record_io.h"
#include "state/run.h"
#include "text/byte_scan.h"
#include "text/number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void raise_bad_subscript(Where where)
{
    raise_error(ErrorCode::bad_subscript, where);
}

namespace {

constexpr Int16 text_part_start = 6;

bool is_text_record(std::string_view record)
{
    if (record.empty())
        return false;
    const char letter = record[0];
    return letter == 'K' || letter == '%' || letter == 'S';
}

// A text record keeps its text part whole, from character 6 to the
// second-to-last; characters 2 to 5 and the last one are framing.
void split_text_record(std::string_view record)
{
    field_entry(0) = substr_view(record, 1, 1);
    field_entry(1) = " -1";
    // Under 6 characters the count is negative and the cut ends the run
    // with error 5, after fields 0 and 1 are set.
    field_entry(2) =
        substr_view(record, text_part_start, sub16(length(record), text_part_start));
}

// The number that the eight digits of word write, the first one lowest;
// leading zero bytes count as zeros. Pairs, fours and the eight are summed
// with one multiplication each, without a branch per digit.
std::uint32_t eight_digits_value(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    word &= 0x0F * ones;
    word = (word * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FF;
    word = (word * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>((word * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32);
}

// The lowest `digits` bytes of word (1 to 8 of them) moved up to be the
// last of eight, the bytes below them zero.
std::uint64_t last_of_eight(std::uint64_t word, std::size_t digits)
{
    return word << (8 * (8 - digits));
}

// The numbers of two words of eight digits, as eight_digits_value reads
// each: with SSE2 both at once, the same steps on both halves of one
// register.
void two_eight_digit_values(std::uint64_t first, std::uint64_t second, std::uint32_t& first_value,
                            std::uint32_t& second_value)
{
#if defined(__SSE2__)
    const __m128i digits = _mm_and_si128(
        _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first)),
        _mm_set1_epi8(0x0F));
    // The earlier digit of a pair is the low byte of its 16-bit lane, the
    // earlier pair of a four the low lane of its 32 bits, the earlier four
    // of the eight the low half of its 64 bits.
    const __m128i pairs =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0x00FF)),
                                      _mm_set1_epi16(10)),
                      _mm_srli_epi16(digits, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | 100));
    const __m128i eights = _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)),
                                         _mm_srli_epi64(fours, 32));
    first_value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    second_value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(eights, 2)));
#else
    first_value = eight_digits_value(first);
    second_value = eight_digits_value(second);
#endif
}

// A field in front of a comma: stored left-trimmed, then converted. The
// text is stored before its value, so a field that does not convert ends
// the run with its text in the table.
void store_field(int index, std::string_view piece)
{
    // Most fields begin with neither a blank nor a full-width space.
    if (!piece.empty() && (piece[0] == ' ' || piece[0] == '\x81'))
        piece = trim_left_view(piece);
    field_entry(index) = piece;
    value_entry(index) = field_value(piece);
}

// A record of at most one block whose letter is a word letter (any letter
// but the exponent letters) and whose fields up to the last comma are one
// to five digits each: nearly every record of a drawing. Its letter is 0,
// and each field is read from one eight-byte load. False for any other
// record, and for a field past 32767: then the general splitting sets the
// same entries again and decides.
bool split_digit_record(const unsigned char* bytes, std::size_t size,
                        const byte_scan::FieldBytes& found)
{
    std::uint32_t commas = found.commas & byte_scan::first_bits(size);
    // The letter and a comma.
    if ((commas & 3) != 2 || !number_detail::is_word_letter(bytes[0]))
        return false;
    // Then digits and commas alone, up to the last comma; the field behind
    // it is not converted.
    const std::uint32_t up_to_last_comma = ~std::uint32_t{0} >> std::countl_zero(commas);
    if ((~found.digits & ~commas & up_to_last_comma & ~std::uint32_t{3}) != 0)
        return false;
    const auto* text = reinterpret_cast<const char*>(bytes);
    std::string_view* field = run.field_table.raw();
    Int16* value = run.value_table.raw();
    *field++ = std::string_view(text, 1);
    *value++ = 0;
    commas &= commas - 1;
    std::size_t start = 2;
    // The field from start to the next comma, its digits moved up to the
    // last of eight. False when it is empty or longer than five digits.
    auto next_field = [&](std::string_view& piece, std::uint64_t& digits) {
        const auto comma = static_cast<std::size_t>(std::countr_zero(commas));
        commas &= commas - 1;
        const std::size_t n = comma - start;
        if (n - 1 >= 5)
            return false;
        digits = last_of_eight(byte_scan::words::load_word(bytes + start), n);
        piece = std::string_view(text + start, n);
        start = comma + 1;
        return true;
    };
    // Two fields at a time, converted together. An entry is set only when
    // every field in front of it has converted: the general splitting that
    // takes over at a field it must decide on stops there, with the error
    // of that field, and the entries behind it keep their texts.
    while (commas != 0) {
        std::string_view first_piece, second_piece;
        std::uint64_t first, second;
        if (!next_field(first_piece, first))
            return false;
        if (commas == 0) {
            const std::uint32_t number = eight_digits_value(first);
            if (number > 32767)
                return false;
            *field++ = first_piece;
            *value++ = static_cast<Int16>(number);
            break;
        }
        if (!next_field(second_piece, second))
            return false;
        std::uint32_t first_number, second_number;
        two_eight_digit_values(first, second, first_number, second_number);
        if ((first_number | second_number) > 32767)
            return false;
        field[0] = first_piece;
        field[1] = second_piece;
        field += 2;
        value[0] = static_cast<Int16>(first_number);
        value[1] = static_cast<Int16>(second_number);
        value += 2;
    }
    *field = std::string_view(text + start, size - start);
    return true;
}

// True for a line record under a dash type without a pattern: it is
// written as it stands, and no rule is likely to read its fields but its
// letter. Any record may be left pending; for others it would only cost
// time, since their fields are read at once.
bool is_line_without_dash_pattern(const unsigned char* bytes)
{
    return bytes[0] == 'L' && (run.dash_type < 1 || run.dash_type > 3);
}

// True when the digit runs of a block of digit fields all convert, the
// fields being the runs between the commas: none is empty (no two commas
// side by side, the letter's comma and the one behind it included), none
// is longer than five digits, and none of five digits writes more than
// 32767. digits and commas: the block's masks, cut to the fields meant.
bool digit_runs_convert(const unsigned char* bytes, std::uint32_t digits,
                        std::uint32_t commas)
{
    if ((commas & commas << 1) != 0)
        return false;
    const std::uint32_t five = five_digit_starts(digits);
    if (five == 0) [[likely]]
        return true;
    // Six in a row are too many.
    if ((five & five >> 1) != 0)
        return false;
    for (std::uint32_t at = five; at != 0; at &= at - 1)
        if (!five_digits_fit(bytes + std::countr_zero(at)))
            return false;
    return true;
}

// A record of at most one block, lying in the read buffer, whose letter is
// a word letter and whose fields up to the last comma are one to five
// digits each, none past 32767, with no byte of 0x80 or above: cutting it
// cannot fail. The number of its last entry (its commas), found from the
// block's masks; 0 for any other record.
int sure_digit_record_entries(const unsigned char* bytes, std::size_t size,
                              const byte_scan::FieldBytes& found)
{
    const std::uint32_t in_record = byte_scan::first_bits(size);
    const std::uint32_t commas = found.commas & in_record;
    // A lead byte would take the byte behind it into its character.
    if ((found.non_ascii & in_record) != 0)
        return 0;
    if ((commas & 3) != 2 || !number_detail::is_word_letter(bytes[0]))
        return 0;
    const std::uint32_t up_to_last_comma = ~std::uint32_t{0} >> std::countl_zero(commas);
    const std::uint32_t digits = found.digits & up_to_last_comma;
    // Digits and commas alone behind the letter's comma, up to the last.
    if ((~digits & ~commas & up_to_last_comma & ~std::uint32_t{3}) != 0)
        return 0;
    if (!digit_runs_convert(bytes, digits, commas))
        return 0;
    return comma_count(commas);
}

} // namespace

namespace {

// Cuts the pending record into the tables. It is a word letter, a comma,
// and fields of one to five digits up to its last comma, each within
// 32767: entry k is the field in front of the k-th comma behind the
// letter's, its value the number its digits write, and the entry behind
// the last comma is the rest of the record, its value untouched.
void cut_pending_record()
{
    PendingFields& pending = run.pending_fields;
    std::string_view* const fields = run.field_table.raw();
    Int16* const values = run.value_table.raw();
    const std::string_view record(pending.bytes, pending.size);
    int index = 1;
    std::size_t start = 2;
    int number = 0;
    for (std::size_t k = start; index < pending.last_entry; ++k) {
        if (record[k] != ',') {
            number = 10 * number + (record[k] - '0');
            continue;
        }
        fields[index] = record.substr(start, k - start);
        values[index] = static_cast<Int16>(number);
        ++index;
        start = k + 1;
        number = 0;
    }
    fields[index] = record.substr(start);
    pending.last_entry = 0;
}

} // namespace

void leave_record_pending(const unsigned char* bytes, std::size_t size, int last_entry)
{
    PendingFields& pending = run.pending_fields;
    if (pending.last_entry > last_entry)
        cut_pending_record();
    run.field_table.raw()[0] = std::string_view(reinterpret_cast<const char*>(bytes), 1);
    run.value_table.raw()[0] = 0;
    pending = {reinterpret_cast<const char*>(bytes), size, last_entry, cut_pending_record};
}

namespace {

// The digit records of split_digit_record whose fields cannot fail are
// left to be cut when one of their fields is looked at. False for any
// other record, which is then split at once.
bool leave_digit_record_pending(const unsigned char* bytes, std::size_t size,
                                const byte_scan::FieldBytes& found)
{
    const int last_entry = sure_digit_record_entries(bytes, size, found);
    if (last_entry == 0)
        return false;
    leave_record_pending(bytes, size, last_entry);
    return true;
}

// Splits at every comma that begins a character. The scan takes the commas
// and the bytes of 0x80 and above of 32 bytes at a time: in a block of
// ASCII bytes every comma ends a field, and a lead byte takes the byte
// behind it into its character, a comma included. The bytes behind the
// record must be readable up to the next whole block. A record holds at
// most 32766 bytes, so its character positions never leave the 16-bit
// range.
void split_fields(const unsigned char* bytes, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    std::string_view* const fields = run.field_table.raw();
    Int16* const values = run.value_table.raw();
    int index = 0;
    std::size_t start = 0;
    // The first byte that begins a character; bytes before it are the
    // second bytes of double-byte characters.
    std::size_t next_character = 0;
    for (std::size_t base = 0; base < size; base += byte_scan::block_bytes) {
        const byte_scan::FieldBytes found = byte_scan::field_bytes(bytes + base);
        const std::uint32_t in_record = byte_scan::first_bits(size - base);
        std::uint32_t commas = found.commas & in_record;
        const std::uint32_t non_ascii = found.non_ascii & in_record;
        if (non_ascii == 0 && next_character <= base &&
            index + static_cast<int>(byte_scan::block_bytes) < table_entries) {
            // Every comma ends a field, and the table has room for them all.
            for (; commas != 0; commas &= commas - 1) {
                const std::size_t comma = base + static_cast<std::size_t>(std::countr_zero(commas));
                const std::string_view piece(text + start, comma - start);
                Int16 value;
                if (number_detail::read_plain_field(piece, value)) {
                    fields[index] = piece;
                    values[index] = value;
                } else {
                    store_field(index, piece);
                }
                ++index;
                start = comma + 1;
            }
            continue;
        }
        for (std::uint32_t events = commas | non_ascii; events != 0; events &= events - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(events));
            if (at < next_character)
                continue;
            if (bytes[at] == ',') {
                store_field(index, std::string_view(text + start, at - start));
                ++index;
                start = at + 1;
                continue;
            }
            if (!is_lead_byte(bytes[at]))
                continue;
            // The last field counts characters up to the record's length,
            // which leaves out a lead byte that has no second byte.
            if (at + 1 == size) {
                field_entry(index) = std::string_view(text + start, at - start);
                return;
            }
            next_character = at + 2;
        }
    }
    field_entry(index) = std::string_view(text + start, size - start);
}

// Entries of the field table that view any of the bytes from begin to end
// get their texts kept in storage of their own: those bytes are about to
// be used again.
void keep_field_texts_in(const void* begin, const void* end)
{
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const auto to = reinterpret_cast<std::uintptr_t>(end);
    for (std::size_t k = 0; k < table_entries; ++k) {
        std::string_view& entry = run.field_table[k];
        const auto at = reinterpret_cast<std::uintptr_t>(entry.data());
        if (at < from || at >= to)
            continue;
        Text& kept = run.field_storage.kept_texts[k];
        kept.assign(entry);
        entry = kept;
    }
}

// The reader has moved on to a new block of the work file, and the next
// block it reads goes where the block it left lies: the entries that still
// view that block keep their texts first.
[[gnu::noinline]] void keep_field_texts_of_left_block()
{
    const BlockLeft left = block_left();
    keep_field_texts_in(left.begin, left.end);
    release_left_block();
}

// The record's bytes, with room behind them for whole blocks: where they
// lie when that is the work file's buffer, else in a copy of their own.
const unsigned char* bytes_to_split(const Record& record)
{
    const auto* data = reinterpret_cast<const unsigned char*>(record.bytes().data());
    if (record.in_read_buffer())
        return data;
    std::vector<unsigned char>& copy = run.field_storage.record_copy;
    keep_field_texts_in(copy.data(), copy.data() + copy.size());
    copy.assign(data, data + record.size());
    copy.resize(record.size() + byte_scan::block_bytes);
    return copy.data();
}

} // namespace

namespace {

// Every record that is not left pending.
void split_record_at_once(const unsigned char* bytes, std::size_t size)
{
    if (run.pending_fields.last_entry != 0) [[unlikely]]
        cut_pending_record();
    const std::string_view record(reinterpret_cast<const char*>(bytes), size);
    if (is_text_record(record)) {
        split_text_record(record);
        return;
    }
    if (size <= byte_scan::block_bytes) {
        const byte_scan::FieldBytes found = byte_scan::field_bytes(bytes);
        if ((found.non_ascii & byte_scan::first_bits(size)) == 0 &&
            split_digit_record(bytes, size, found))
            return;
    }
    split_fields(bytes, size);
}

} // namespace

void split_record()
{
    if (reader_left_block()) [[unlikely]]
        keep_field_texts_of_left_block();
    const Record& current = current_record();
    const std::size_t size = current.size();
    const unsigned char* bytes = bytes_to_split(current);
    // A line record first: it is most records, and most of them are left
    // pending.
    if (size <= byte_scan::block_bytes && is_line_without_dash_pattern(bytes) && current.in_read_buffer()) {
        if (leave_digit_record_pending(bytes, size, byte_scan::field_bytes(bytes)))
            return;
    }
    split_record_at_once(bytes, size);
}
