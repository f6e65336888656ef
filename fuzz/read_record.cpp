// Fuzz target: read_record and at_end_of_input over a byte stream.
//
// The work file's bytes come from the input; the records read must be the
// ones the line rules (text/line_rules.h) give for the same stream. The
// first input byte may put the rest of the input behind a prefix that
// crosses the reader's 64 KiB buffer, so that a record or a CR LF pair is
// cut by a refill, or behind a record close to the longest one allowed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "io/record_io.h"
#include "text/line_rules.h"

namespace {

constexpr std::size_t buffer_bytes = 64 * 1024;
constexpr std::size_t longest_record = 32766;

// The records of a stream by the reading rules; `too_long` is the index of
// the first record longer than the longest allowed, or records.size().
struct Reading {
    std::vector<std::string> records;
    std::size_t too_long = 0;
};

Reading read_by_rules(std::string_view bytes)
{
    Reading reading;
    reading.records = records_by_rules(bytes);
    reading.too_long = reading.records.size();
    for (std::size_t k = 0; k < reading.records.size(); ++k) {
        if (reading.records[k].size() > longest_record) {
            reading.too_long = k;
            break;
        }
    }
    return reading;
}

std::string prefix_for(std::uint8_t mode)
{
    std::size_t shift = mode >> 2;
    switch (mode & 3) {
    case 1:
    case 3: {
        // Three long records, then bytes up to just before the buffer's end.
        std::string prefix;
        for (int k = 0; k < 3; ++k)
            prefix += std::string(16382, 'X') + "\r\n";
        prefix += std::string(buffer_bytes - shift - prefix.size(), 'Y');
        if ((mode & 3) == 3)
            prefix.back() = '\r';
        return prefix;
    }
    case 2:
        return std::string(longest_record - shift, 'Z');
    default:
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    if (size == 0)
        return 0;
    std::string stream = prefix_for(data[0]);
    stream.append(reinterpret_cast<const char*>(data) + 1, size - 1);

    open_work_stream(stream);

    Reading expected = read_by_rules(stream);
    for (std::size_t k = 0;; ++k) {
        bool at_end = true;
        int code = ending_code([&] { at_end = at_end_of_input(); });
        REQUIRE(code == 0);
        if (at_end) {
            REQUIRE_BECAUSE(k == expected.records.size(),
                            "ended after " + std::to_string(k) + " records");
            // Once ended, the input stays ended: reading is error 62.
            REQUIRE(ending_code([] { read_record(); }) == 62);
            REQUIRE(ending_code([] { read_record(); }) == 62);
            break;
        }
        REQUIRE_BECAUSE(k < expected.records.size(), "more than " + std::to_string(k));
        code = ending_code([] { read_record(); });
        if (k == expected.too_long) {
            REQUIRE_BECAUSE(code == 5, "record " + std::to_string(k));
            break;
        }
        REQUIRE_BECAUSE(code == 0, "record " + std::to_string(k));
        REQUIRE_BECAUSE(run.current_record == expected.records[k],
                        "record " + std::to_string(k) + ": " + shown(run.current_record) +
                            " instead of " + shown(expected.records[k]));
    }
    platform::close_input(run.work_file);
    return 0;
}
