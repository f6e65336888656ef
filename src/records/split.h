// Record splitting: the current record's fields into the field table and
// their values into the value table.
#pragma once

#include <string_view>

#include "state/run.h"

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
