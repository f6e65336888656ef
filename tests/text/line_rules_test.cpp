// How bytes fall into records: the line rules told a byte at a time, and
// the reader, with its block scans, its short ways and its buffer that is
// refilled, held to them record for record.
#include "text/line_rules.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "platform/files.h"
#include "text/byte_scan.h"
#include "support/case_names.h"
#include "support/shown.h"

namespace {

using Records = std::vector<std::string>;

// The records the reader gives for a work file of these bytes.
Records read_by_the_reader(const std::string& bytes)
{
    const std::string path =
        ::testing::TempDir() + "line_rules_test_work_file_" + std::to_string(getpid());
    {
        std::ofstream file(path, std::ios::binary);
        file << bytes;
    }
    run = Run{};
    Records records;
    if (platform::open_input(run.work_file, path)) {
        ADD_FAILURE() << "cannot open " << path;
        return records;
    }
    while (!at_end_of_input()) {
        read_record();
        records.emplace_back(run.current_record.bytes());
    }
    platform::close_input(run.work_file);
    std::remove(path.c_str());
    return records;
}

// The first record where two readings part, or success.
::testing::AssertionResult same_records(const Records& got, const Records& want)
{
    for (std::size_t k = 0; k < got.size() && k < want.size(); ++k)
        if (got[k] != want[k])
            return ::testing::AssertionFailure() << "record " << k << ": \"" << shown(got[k])
                                                 << "\" instead of \"" << shown(want[k]) << "\"";
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " records instead of " << want.size();
    return ::testing::AssertionSuccess();
}

struct RuleCase {
    const char* name;
    std::string bytes;
    Records records;
};

using test_support::PrintTo;

const std::string CR = "\r", LF = "\n", NUL = std::string(1, '\0'), EOI = "\x1A";

const RuleCase rule_cases[] = {
    {"CrLfEndsRecords", "A" + CR + LF + "B" + CR + LF, {"A", "B"}},
    {"CrAloneEndsARecord", "A" + CR + "B" + CR + LF, {"A", "B"}},
    {"CrCrLfGivesAnEmptyRecord", "A" + CR + CR + LF, {"A", ""}},
    {"LfAloneEndsNothing", "A" + LF + "B" + CR + LF, {"A\nB"}},
    {"CrBehindLfIsKept", "A" + LF + CR + "B" + CR + LF, {"A\n\rB"}},
    {"CrBehindARunOfLfsIsKept", "A" + LF + LF + CR + CR + LF, {"A\n\n\r"}},
    {"NoLineEndAtTheEnd", "A" + CR + LF + "B", {"A", "B"}},
    {"EndOfInputByteEndsTheInput", "A" + CR + LF + "B" + EOI + "C" + CR + LF, {"A", "B"}},
    {"EndOfInputByteAtTheStart", EOI + "A" + CR + LF, {}},
    {"EndOfInputByteAfterTheLastLineEnd", "A" + CR + LF + EOI, {"A"}},
    {"NulBytesAreDropped", "A" + NUL + "B" + NUL + CR + LF, {"AB"}},
    {"NulBetweenLfAndCrKeepsTheCr", "A" + LF + NUL + CR + CR + LF, {"A\n\r"}},
    {"NulBetweenCrAndLfLeavesTheLf", "A" + CR + NUL + LF + "B" + CR + LF, {"A", "\nB"}},
    {"EmptyInput", "", {}},
    {"OnlyNulBytes", NUL + NUL, {""}},
    {"LongNulRunIsDropped", "A" + std::string(100, '\0') + "B" + CR + LF, {"AB"}},
    {"LongNulRunBetweenLfAndCrKeepsTheCr", "A" + LF + std::string(70, '\0') + CR + CR + LF,
     {"A\n\r"}},
    {"ControlBytesAreKept", "A\t\x01\x1F" + CR + LF, {"A\t\x01\x1F"}},
    {"ShiftJisBytesAreKept", "\x81\x0D" + LF, {"\x81"}},
};

class LineRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LineRuleTest, DefinitionAndReaderGiveTheRecords)
{
    const RuleCase& c = GetParam();
    EXPECT_TRUE(same_records(records_by_rules(c.bytes), c.records)) << "by the rules";
    EXPECT_TRUE(same_records(read_by_the_reader(c.bytes), c.records)) << "by the reader";
}

INSTANTIATE_TEST_SUITE_P(LineRules, LineRuleTest, ::testing::ValuesIn(rule_cases),
                         [](const ::testing::TestParamInfo<RuleCase>& c) {
                             return std::string(c.param.name);
                         });

// Random records of bytes that the reader decides on, mostly short ones
// (the short ways of the reader), some past a block, some long.
std::string random_stream(std::mt19937& random, std::size_t size)
{
    static const std::string alphabet = std::string("AL,0123456789 -%\x81\x40\xE0\t") + NUL;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string stream;
    while (stream.size() < size) {
        const int kind = percent(random);
        const std::size_t length =
            kind < 70 ? random() % 34 : kind < 95 ? 34 + random() % 100 : 200 + random() % 3000;
        for (std::size_t k = 0; k < length; ++k) {
            const int odd = percent(random);
            stream += odd < 2 ? '\n' : odd < 3 ? '\r' : alphabet[pick(random)];
        }
        const int end = percent(random);
        stream += end < 80 ? CR + LF : end < 88 ? CR : end < 94 ? LF + CR + LF : CR + NUL + LF;
    }
    return stream;
}

// A stream of some thousands of records that crosses many refills of the
// read buffer at places the records decide.
TEST(LineRules, ReaderKeepsToTheRulesOverRandomRecords)
{
    std::mt19937 random(1234567);
    for (int round = 0; round < 4; ++round) {
        const std::string stream = random_stream(random, 3 * platform::input_buffer_bytes);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(same_records(read_by_the_reader(stream), records_by_rules(stream)));
    }
}

// Every pair of bytes the reader decides on, placed so that the buffer
// ends right behind the pair, between its two bytes, one byte before it or
// two,
// behind records that end at a CR, at CR LF, or do not end before the pair.
TEST(LineRules, ReaderKeepsToTheRulesAtTheEndOfItsBuffer)
{
    const std::string bytes[] = {CR, LF, NUL, EOI, "A", ","};
    const std::string record_ends[] = {CR + LF, CR, ""};
    for (const std::string& last_end : record_ends) {
        for (const std::string& first : bytes) {
            for (const std::string& second : bytes) {
                // The pair's first byte is the buffer's second-to-last,
                // last, first behind it and second behind it.
                for (const std::size_t behind_end : {0u, 1u, 2u, 3u}) {
                    for (const std::size_t record_length : {0u, 5u, 31u, 32u, 33u}) {
                        // Records of "F" up to the record in front of the pair.
                        const std::size_t pair_at = platform::input_buffer_bytes - 2 + behind_end;
                        std::string stream;
                        const std::size_t head = pair_at - record_length - last_end.size();
                        while (stream.size() + 40 < head)
                            stream += std::string(36, 'F') + CR + LF;
                        stream += std::string(head - stream.size(), 'G');
                        stream += last_end + std::string(record_length, 'H');
                        stream += first + second + "Z" + CR + LF + "Y";
                        SCOPED_TRACE(shown(first + second) + " after " + shown(last_end) +
                                     " and " + std::to_string(record_length) +
                                     " bytes, at buffer byte " + std::to_string(pair_at));
                        ASSERT_TRUE(
                            same_records(read_by_the_reader(stream), records_by_rules(stream)));
                    }
                }
            }
        }
    }
}

// Runs of NUL bytes of every length up to past two blocks, and long ones,
// begun at every place of a block, inside records, between a LF and a CR
// and between a CR and its LF, some of them across the end of the buffer:
// the reader passes them a block at a time.
TEST(LineRules, ReaderDropsRunsOfNulBytesAsTheRulesDo)
{
    std::mt19937 random(4242);
    const std::string between[] = {"", LF, CR, LF + CR};
    std::string stream;
    for (std::size_t run_length = 1; run_length <= 70; ++run_length) {
        for (std::size_t place = 0; place < byte_scan::block_bytes; ++place) {
            const std::string& around = between[(run_length + place) % 4];
            const std::size_t first = around.empty() ? 0 : 1;
            stream += std::string(place, 'L') + around.substr(0, first) +
                      std::string(run_length, '\0') + around.substr(first) + "7," + CR + LF;
        }
    }
    for (int k = 0; k < 40; ++k)
        stream += "L,4," + std::string(1 + random() % 5000, '\0') + "1," + CR + LF;
    // The same records again behind every offset into the first block, so
    // that runs meet the buffer's end at every place.
    for (std::size_t shift = 0; shift < 40; ++shift) {
        const std::string shifted = std::string(shift, 'S') + CR + LF + stream;
        SCOPED_TRACE("shifted by " + std::to_string(shift));
        ASSERT_TRUE(same_records(read_by_the_reader(shifted), records_by_rules(shifted)));
    }
    // A run that the end of the file ends, in a last block shorter than the
    // blocks read before it, and one that 0x1A ends.
    for (const std::string& end : {std::string(), EOI + "L,4,"}) {
        const std::string cut = stream + "L,4," + std::string(3000, '\0') + end;
        ASSERT_TRUE(same_records(read_by_the_reader(cut), records_by_rules(cut)));
    }
}

} // namespace
