// Record splitting into the field table and the value table.
#include "records/split.h"

#include <cstdint>

#include "failure/failure.h"
#include "state/run.h"
#include "text/number.h"

namespace {

// Splitting works on a copy of the record, since dispatch rewrites the
// record itself, and the copies of the last two records are kept: entries
// view the copy of the record that set them until the next record leaves
// them alone, and then their texts move to storage of their own, before
// that copy is used again.
const Text& copy_of_record(std::string_view record)
{
    FieldStorage& storage = run.field_storage;
    storage.current_copy ^= 1;
    Text& copy = storage.record_copies[storage.current_copy];
    copy.assign(record);
    return copy;
}

// Entries from `set` on that still view the other copy get texts of their own.
void keep_entries_left_alone(int set)
{
    FieldStorage& storage = run.field_storage;
    for (int k = set; k < storage.entries_in_copy; ++k) {
        const auto entry = static_cast<std::size_t>(k);
        Text& kept = storage.kept_texts[entry];
        kept.assign(run.field_table[entry]);
        run.field_table[entry] = kept;
    }
    storage.entries_in_copy = set;
}

} // namespace

void raise_bad_subscript(Where where)
{
    raise_error(ErrorCode::bad_subscript, where);
}

namespace {

constexpr Int16 text_part_start = 6;

bool is_text_record(std::string_view record)
{
    return !record.empty() && (record[0] == 'K' || record[0] == '%' || record[0] == 'S');
}

// A text record keeps its text part whole, from character 6 to the
// second-to-last; characters 2 to 5 and the last one are framing.
int split_text_record(std::string_view record)
{
    field_entry(0) = substr_view(record, 1, 1);
    field_entry(1) = " -1";
    // Under 6 characters the count is negative and the cut ends the run
    // with error 5, after fields 0 and 1 are set.
    field_entry(2) =
        substr_view(record, text_part_start, sub16(length(record), text_part_start));
    return 3;
}

// Where the scan for commas stops: a comma, a lead byte, which takes the
// byte behind it into its character, a comma included, and NUL, which the
// copy of the record has behind its last byte.
struct CommaScan {
    bool stop[256] = {};
    constexpr CommaScan()
    {
        stop[0] = stop[static_cast<unsigned char>(',')] = true;
        for (int b = 0; b < 256; ++b)
            stop[b] = stop[b] || is_lead_byte(static_cast<unsigned char>(b));
    }
};
constexpr CommaScan comma_scan{};

constexpr bool is_digit(unsigned char b)
{
    return static_cast<unsigned>(b - '0') <= 9;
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

// Splits at every comma that begins a character, in one pass over the
// bytes; returns the number of entries set. The scans stop at the NUL that
// a string keeps behind its last byte, and only then ask whether it is the
// end. A record holds at most 32766 bytes, so its character positions never
// leave the 16-bit range.
int split_fields(const Text& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.c_str());
    const std::size_t size = record.size();
    const std::string_view view = record;
    // Fields from positions the scan found inside the record, without the
    // range check of substr.
    auto piece = [&view](std::size_t from, std::size_t to) {
        return std::string_view(view.data() + from, to - from);
    };
    int index = 0;
    std::size_t start = 0;
    for (;;) {
        // Most fields are a sign and a few digits: their value is read on
        // the way, as field_value would give it.
        std::size_t j = start + (bytes[start] == '-' || bytes[start] == '+' ? 1 : 0);
        const std::size_t first_digit = j;
        std::int32_t n = 0;
        for (; j - first_digit < 5 && is_digit(bytes[j]); ++j)
            n = n * 10 + (bytes[j] - '0');
        if (j > first_digit && bytes[j] == ',') {
            n = bytes[start] == '-' ? -n : n;
            if (n >= -32768 && n <= 32767) {
                field_entry(index) = piece(start, j);
                value_entry(index) = static_cast<Int16>(n);
                ++index;
                start = j + 1;
                continue;
            }
        }
        std::size_t i = j;
        for (;;) {
            while (!comma_scan.stop[bytes[i]])
                ++i;
            if (bytes[i] == ',')
                break;
            if (bytes[i] == 0) {
                if (i == size)
                    break;
                ++i;
                continue;
            }
            // The last field counts characters up to the record's length,
            // which leaves out a lead byte that has no second byte.
            if (i + 1 == size)
                break;
            i += 2;
        }
        if (bytes[i] != ',') {
            field_entry(index) = piece(start, i);
            return index + 1;
        }
        store_field(index, piece(start, i));
        ++index;
        start = i + 1;
    }
}

} // namespace

void split_record()
{
    const Text& record = copy_of_record(run.current_record);
    keep_entries_left_alone(is_text_record(record) ? split_text_record(record)
                                                   : split_fields(record));
}
