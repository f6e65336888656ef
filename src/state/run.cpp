// The one run of the process.
#include "state/run.h"

Run run;

// The pending record is a word letter, a comma, and fields of one to five
// digits up to its last comma, each within 32767: entry k is the field in
// front of the k-th comma behind the letter's, its value the number its
// digits write, and the entry behind the last comma is the rest of the
// record, its value untouched.
void settle_pending_fields_now()
{
    PendingFields& pending = run.pending_fields;
    std::string_view* const fields = run.field_table.unsettled();
    Int16* const values = run.value_table.unsettled();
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
