// Record splitting into the field table and the value table.
#include "records/split.h"

#include <cstdint>

#include "driver/record_io.h"
#include "failure/failure.h"
#include "text/number.h"

std::array<Text, table_entries> field_table;
std::array<Int16, table_entries> value_table;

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
void split_text_record(const Text& record)
{
    field_entry(0) = substr(record, 1, 1);
    field_entry(1) = " -1";
    // Under 6 characters the count is negative and substr ends the run with
    // error 5, after fields 0 and 1 are set.
    field_entry(2) = substr(record, text_part_start, sub16(length(record), text_part_start));
}

// Where the scan for commas stops: a comma, or a lead byte, which takes the
// byte behind it into its character, a comma included.
struct CommaScan {
    bool stop[256] = {};
    constexpr CommaScan()
    {
        stop[static_cast<unsigned char>(',')] = true;
        for (int b = 0; b < 256; ++b)
            stop[b] = stop[b] || is_lead_byte(static_cast<unsigned char>(b));
    }
};
constexpr CommaScan comma_scan{};

// A field in front of a comma: stored left-trimmed, then converted. The
// text is stored before its value, so a field that does not convert ends
// the run with its text in the table.
void store_field(int index, std::string_view piece)
{
    // Most fields begin with neither a blank nor a full-width space.
    if (!piece.empty() && (piece[0] == ' ' || piece[0] == '\x81'))
        piece = trim_left_view(piece);
    Text& field = field_entry(index);
    field.assign(piece);
    value_entry(index) = field_value(field);
}

// Splits at every comma that begins a character, in one pass over the
// bytes. Field texts are assigned into the table's strings so that their
// storage is reused from record to record. A record holds at most 32766
// bytes, so its character positions never leave the 16-bit range.
void split_fields(std::string_view record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    const std::size_t size = record.size();
    int index = 0;
    std::size_t field_start = 0;
    // The last field counts characters up to the record's length, which
    // leaves out a lead byte that has no second byte.
    std::size_t end = size;
    for (std::size_t i = 0;;) {
        if (i == field_start) {
            // Most fields are a sign and a few digits: their value is read
            // on the way, as field_value would give it.
            std::size_t j = i + (i < size && (bytes[i] == '-' || bytes[i] == '+') ? 1 : 0);
            const std::size_t first_digit = j;
            std::int32_t n = 0;
            for (; j < size && j - first_digit < 5 && static_cast<unsigned>(bytes[j] - '0') <= 9; ++j)
                n = n * 10 + (bytes[j] - '0');
            if (j > first_digit && j < size && bytes[j] == ',') {
                n = bytes[i] == '-' ? -n : n;
                if (n >= -32768 && n <= 32767) {
                    field_entry(index).assign(record.substr(i, j - i));
                    value_entry(index) = static_cast<Int16>(n);
                    ++index;
                    i = field_start = j + 1;
                    continue;
                }
            }
        }
        while (i < size && !comma_scan.stop[bytes[i]])
            ++i;
        if (i == size)
            break;
        if (bytes[i] != ',') {
            if (i + 1 == size) {
                end = i;
                break;
            }
            i += 2;
            continue;
        }
        store_field(index, record.substr(field_start, i - field_start));
        ++index;
        field_start = ++i;
    }
    field_entry(index).assign(record.substr(field_start, end - field_start));
}

} // namespace

void split_record()
{
    if (is_text_record(current_record))
        split_text_record(current_record);
    else
        split_fields(current_record);
}
