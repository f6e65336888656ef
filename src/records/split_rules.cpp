// Splitting a record by the rules, a character at a time.
#include "records/split_rules.h"

#include <cstddef>
#include <vector>

#include "sjis/sjis.h"
#include "text/number_rules.h"

namespace {

// The characters of a text; a lead byte at the very end is none.
std::vector<std::string_view> characters_of(std::string_view text)
{
    // The characters are views into text, so its bytes must outlive the result.
    std::vector<std::string_view> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_lead_byte(static_cast<unsigned char>(text[i]))) {
            characters.push_back(text.substr(i, 1));
            i += 1;
        } else if (i + 1 < text.size()) {
            // The second byte is taken whatever it is, so a comma there belongs to the character
            // and ends no field.
            characters.push_back(text.substr(i, 2));
            i += 2;
        } else {
            break;
        }
    }
    return characters;
}

std::string joined(const std::vector<std::string_view>& characters, std::size_t from,
                   std::size_t to)
{
    std::string text;
    for (std::size_t k = from; k < to; ++k)
        text += characters[k];
    return text;
}

bool is_blank(std::string_view character)
{
    return character == " " || character == "\x81\x40";
}

bool is_text_record(const std::vector<std::string_view>& characters)
{
    if (characters.empty())
        return false;
    const std::string_view first = characters[0];
    return first == "K" || first == "%" || first == "S";
}

// Characters 6 to the second-to-last, counted from 1.
constexpr std::size_t text_part_start = 6;

} // namespace

std::optional<ErrorCode> split_by_rules(std::string_view record, TablesByRules& tables)
{
    const std::vector<std::string_view> characters = characters_of(record);
    if (is_text_record(characters)) {
        tables.fields[0] = characters[0];
        tables.fields[1] = " -1";
        // Fields 0 and 1 stay set on this failure. Six characters are enough and give an empty
        // field 2; "K,-1,AB," has eight and gives "AB".
        if (characters.size() < text_part_start)
            return ErrorCode::out_of_range;
        tables.fields[2] = joined(characters, text_part_start - 1, characters.size() - 1);
        return std::nullopt;
    }
    std::size_t index = 0;
    std::size_t field_start = 0;
    for (std::size_t at = 0; at < characters.size(); ++at) {
        if (characters[at] != ",")
            continue;
        // Checked before the field is stored or converted, so a comma too many gives this error
        // even if its field would not convert.
        if (index >= table_entries)
            return ErrorCode::bad_subscript;
        std::size_t first = field_start;
        // Stops at the comma, so a field of blanks alone becomes empty and is still handed to the
        // conversion.
        while (first < at && is_blank(characters[first]))
            ++first;
        // Stored before the conversion: a field that fails leaves its text in the table beside the
        // old value.
        tables.fields[index] = joined(characters, first, at);
        const IntegerReading reading = field_value_by_rules(tables.fields[index]);
        if (reading.failure)
            return reading.failure;
        tables.values[index] = reading.value;
        ++index;
        field_start = at + 1;
    }
    // The field behind the last comma needs an entry too, even when it is empty.
    if (index >= table_entries)
        return ErrorCode::bad_subscript;
    // Neither trimmed nor converted, and its value keeps what it held. A record without a comma
    // lands whole in field 0.
    tables.fields[index] = joined(characters, field_start, characters.size());
    return std::nullopt;
}
