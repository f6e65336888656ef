// The one run of the process.
#include "state/run.h"

#include <cstdint>

Run run;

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
