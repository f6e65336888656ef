// Line records whose fields are left to be cut until someone looks at them
// (PendingFields): read from a work file, where they lie in the read
// buffer, and split among records of other kinds, under dash types with
// and without a pattern. The tables are looked at only now and then, so
// that a pending record is dropped by the next one, cut by a record that
// sets fewer entries, by a text record, by the reader leaving its block,
// or by a look at one entry; whenever they are looked at, every entry is
// the one the rules give.
#include "records/split_rules.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/split.h"
#include "support/death.h"
#include "support/shown.h"
#include "text/line_rules.h"

namespace {

using Random = std::mt19937;

std::size_t below(Random& random, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// Numbers of one to five digits, the edges of 16 bits among them, and now
// and then one the short ways leave to the general splitting: six digits,
// a sign, an empty field.
std::string line_field(Random& random)
{
    static const char* const edges[] = {"32767", "32766", "29999", "30000", "09999", "00000",
                                        "0",     "10000", "31999", "32700", "32760"};
    switch (below(random, 10)) {
    case 0: return edges[below(random, sizeof edges / sizeof *edges)];
    case 1:
        switch (below(random, 6)) {
        case 0: return "000001";
        case 1: return "-5";
        case 2: return "";
        default: break;
        }
        [[fallthrough]];
    default: {
        std::string number = std::to_string(below(random, 32768));
        return number.substr(0, 1 + below(random, number.size()));
    }
    }
}

// Mostly line records of zero to seven fields and whatever stands behind
// the last comma, at most a block long or a little longer; between them
// records of other letters and kinds.
std::string next_record(Random& random)
{
    static const char* const others[] = {"A,0,1,2,3,", "A,3,0,30,0,", "M,2,100,200,", "K,-1,text,",
                                         "%,-1,Scale(X),", "F,6,3,0,18,0,0,0,", "L", "L,",
                                         "L,1.5,2,", "V,4,0,0,21000,29700,", "L,\x8a\xbf,1,"};
    if (below(random, 6) == 0)
        return others[below(random, sizeof others / sizeof *others)];
    std::string record = "L";
    const std::size_t fields = below(random, 8);
    for (std::size_t k = 0; k < fields; ++k)
        record += "," + line_field(random);
    const std::size_t last = below(random, 4);
    record += last == 0 ? "," : last == 1 ? "," + line_field(random) : last == 2 ? ",w" : "";
    return record;
}

// The tables agree with the rules, entry for entry; entry 0 is looked at
// first, the way dispatch looks at the letter without cutting anything.
::testing::AssertionResult tables_agree(const TablesByRules& want, const std::string& record)
{
    if (field_entry(0) != want.fields[0])
        return ::testing::AssertionFailure() << "letter of \"" << shown(record) << "\"";
    for (std::size_t e = 0; e < table_entries; ++e) {
        if (run.field_table[e] != want.fields[e])
            return ::testing::AssertionFailure()
                   << "after \"" << shown(record) << "\": field " << e << " is \""
                   << shown(run.field_table[e]) << "\" instead of \"" << shown(want.fields[e])
                   << "\"";
        if (run.value_table[e] != want.values[e])
            return ::testing::AssertionFailure()
                   << "after \"" << shown(record) << "\": value " << e << " is "
                   << run.value_table[e] << " instead of " << want.values[e];
    }
    return ::testing::AssertionSuccess();
}

struct WorkFile {
    std::string path;
    explicit WorkFile(const std::string& bytes)
        : path(::testing::TempDir() + "pending_fields_test_" + std::to_string(getpid()))
    {
        std::ofstream file(path, std::ios::binary);
        file << bytes;
    }
    ~WorkFile() { std::remove(path.c_str()); }
};

TEST(PendingFields, LineRecordsReadAsTheRulesSplitThem)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        std::string stream;
        TablesByRules probe;
        while (stream.size() < 3 * platform::input_buffer_bytes) {
            const std::string record = next_record(random);
            if (!split_by_rules(record, probe))
                stream += record + "\r\n";
        }
        const WorkFile work(stream);
        run = ::Run{};
        ASSERT_FALSE(platform::open_input(run.work_file, work.path));
        TablesByRules want;
        int pending = 0;
        for (const std::string& record : records_by_rules(stream)) {
            // A patterned dash type at times: then lines are split at once.
            if (below(random, 50) == 0)
                run.dash_type = static_cast<Int16>(below(random, 5));
            read_record();
            split_record();
            ASSERT_FALSE(split_by_rules(record, want));
            if (run.pending_fields.last_entry != 0)
                ++pending;
            // A look at one entry now and then, at all of them more seldom.
            if (below(random, 16) == 0) {
                const int e = static_cast<int>(below(random, 8));
                ASSERT_EQ(value_entry(e), want.values[static_cast<std::size_t>(e)])
                    << shown(record) << ", value " << e;
                ASSERT_EQ(field_entry(e), want.fields[static_cast<std::size_t>(e)])
                    << shown(record) << ", field " << e;
            }
            if (below(random, 8) == 0) {
                ASSERT_TRUE(tables_agree(want, record));
            }
        }
        ASSERT_TRUE(tables_agree(want, "the last record"));
        EXPECT_GT(pending, 2000) << "most line records are left pending";
        platform::close_input(run.work_file);
    }
}

// A line record of many fields, pending when the reader leaves its block,
// at every place up to the block's end; behind it only records of fewer
// fields, for two blocks more, so that its last entries must outlive the
// bytes they were cut from.
TEST(PendingFields, EntriesOfARecordOfTheBlockLeftOutliveIt)
{
    const std::string line = "L,1,22,333,4444,25555,6,7,";
    for (std::size_t short_of_end = 0; short_of_end < 40; ++short_of_end) {
        std::string stream;
        const std::size_t line_at = platform::input_buffer_bytes - short_of_end - line.size() - 2;
        while (stream.size() + 40 < line_at)
            stream += "L,1,2,3,\r\n";
        stream += std::string(line_at - stream.size(), 'M') + "\r\n";
        stream += line + "\r\n";
        while (stream.size() < 3 * platform::input_buffer_bytes + 100)
            stream += "M,1,\r\n";
        const WorkFile work(stream);
        run = ::Run{};
        ASSERT_FALSE(platform::open_input(run.work_file, work.path));
        TablesByRules want;
        std::string last;
        for (const std::string& record : records_by_rules(stream)) {
            read_record();
            split_record();
            ASSERT_FALSE(split_by_rules(record, want));
            last = record;
        }
        ASSERT_TRUE(tables_agree(want, last)) << short_of_end << " bytes short of the end";
        platform::close_input(run.work_file);
    }
}

// A line record of the read buffer whose field does not convert ends the
// run with the code the rules give, as any other does.
TEST(PendingFields, AFieldPast16BitsEndsTheRunFromTheReadBuffer)
{
    for (const std::string record : {"L,4,32768,0,0,0,", "L,4,1,2,3,99999,", "L,4,40000,2",
                                     "L,4,100000,1,", "L,4,1,2,3,4,5,6,7,8,9,10,11,12,32768,"}) {
        TablesByRules tables;
        ASSERT_EQ(split_by_rules(record, tables), ErrorCode::overflow) << record;
        const WorkFile work("L,1,2,3,4,5,\r\nL,4,32767,1,\r\n" + record + "\r\n");
        EXPECT_ENDS_WITH_ERROR(
            {
                run = ::Run{};
                if (!platform::open_input(run.work_file, work.path)) {
                    for (int k = 0; k < 3; ++k) {
                        read_record();
                        split_record();
                    }
                }
            },
            6);
    }
}

} // namespace
