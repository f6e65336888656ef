// The records of a byte stream by the reading rules, a byte at a time.
#include "text/line_rules.h"

namespace {

constexpr char end_of_input = '\x1A';
constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char nul = '\0';

} // namespace

std::vector<std::string> records_by_rules(std::string_view bytes)
{
    // Without a 0x1A, find returns npos and substr keeps the whole input.
    const std::string_view input = bytes.substr(0, bytes.find(end_of_input));
    std::vector<std::string> records;
    std::size_t i = 0;
    while (i < input.size()) {
        std::string record;
        bool behind_line_feed = false;
        while (i < input.size()) {
            const char b = input[i++];
            // Skipped before the flag is updated, so LF NUL CR still keeps its CR.
            if (b == nul)
                continue;
            if (b == carriage_return && !behind_line_feed) {
                if (i < input.size() && input[i] == line_feed)
                    ++i;
                break;
            }
            record += b;
            // A kept CR clears the flag, so LF CR CR gives one record, LF CR.
            behind_line_feed = b == line_feed;
        }
        // "A\r\r" gives "A" and an empty record; "A\r" gives only "A".
        records.push_back(std::move(record));
    }
    return records;
}
