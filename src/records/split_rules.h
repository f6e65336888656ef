// How a record is split into the field table and the value table, told a
// character at a time with no short way: what split_record, on each of its
// paths, must leave in the tables, entry for entry, and the code it must
// end the run with.
//
// - A character is one byte, or a Shift-JIS lead byte and the byte behind
//   it, whatever that byte is; a lead byte at the very end of the record is
//   no character.
// - A text record (first character "K", "%" or "S") sets field 0 to its
//   letter and field 1 to " -1"; under 6 characters it then fails with
//   error 5, else field 2 is characters 6 to the second-to-last. Nothing
//   else changes.
// - Any other record is cut at every comma that is a character of its own.
//   The field in front of each comma is stored with the blanks and
//   full-width spaces at its front dropped, then converted by the general
//   reading of numbers; a field that does not convert ends the split with
//   the reading's code, its text stored and its value unchanged. The text
//   behind the last comma is stored whole and not converted.
// - The tables have entries 0 to 200: storing a field past 200 ends the
//   split with error 9 before that field is stored or converted.
// - Entries that a record does not set keep what they held.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "state/run.h"

// The two tables, their texts held by value.
struct TablesByRules {
    std::array<std::string, table_entries> fields{};
    std::array<Int16, table_entries> values{};
};

// Splits record into tables; the code the split ends with, if it fails.
std::optional<ErrorCode> split_by_rules(std::string_view record, TablesByRules& tables);
