// Record splitting into the field table and the value table.
#include "records/split.h"

#include "driver/record_io.h"
#include "failure/failure.h"
#include "text/number.h"

std::array<Text, table_entries> field_table;
std::array<Int16, table_entries> value_table;

Text& field_entry(int index, Where where)
{
    if (index < 0 || index >= table_entries)
        raise_error(ErrorCode::bad_subscript, where);
    return field_table[static_cast<std::size_t>(index)];
}

Int16& value_entry(int index, Where where)
{
    if (index < 0 || index >= table_entries)
        raise_error(ErrorCode::bad_subscript, where);
    return value_table[static_cast<std::size_t>(index)];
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

// Splits at every comma that begins a character, in one pass over the
// bytes. Field texts are assigned into the table's strings so that their
// storage is reused from record to record. A record holds at most 32766
// bytes, so its character positions never leave the 16-bit range.
void split_fields(std::string_view record)
{
    int index = 0;
    std::size_t field_start = 0;
    std::size_t i = 0;
    bool dangling_lead_byte = false;
    while (i < record.size()) {
        std::size_t bytes = char_bytes(record, i);
        if (record[i] == ',') {
            Text& field = field_entry(index);
            field.assign(trim_left_view(record.substr(field_start, i - field_start)));
            // The text is stored before its value: a field that does not
            // convert ends the run with its text in the table.
            value_entry(index) = field_value(field);
            ++index;
            field_start = i + 1;
        } else if (bytes == 1 && is_lead_byte(static_cast<unsigned char>(record[i]))) {
            dangling_lead_byte = true;
        }
        i += bytes;
    }
    // The last field counts characters up to the record's length, which
    // leaves out a lead byte that has no second byte.
    std::size_t end = record.size() - (dangling_lead_byte ? 1 : 0);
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
