// Field entries that outlive their record, while the reader moves on
// through the blocks of the work file under them.
#include "records/split.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"

namespace {

constexpr std::size_t block = platform::input_buffer_bytes;

// A path in the temporary directory that no other test process uses: ctest
// runs each test in a process of its own, several at a time.
std::string own_temp_path(const std::string& name)
{
    return ::testing::TempDir() + name + "." + std::to_string(::getpid());
}

// A work file that holds bytes, opened as the run's work file.
class WorkFile {
public:
    explicit WorkFile(const std::string& bytes)
        : path_(own_temp_path("field_texts_test_work_file"))
    {
        std::ofstream(path_, std::ios::binary) << bytes;
        run = Run{};
        EXPECT_FALSE(platform::open_input(run.work_file, path_));
    }
    ~WorkFile()
    {
        platform::close_input(run.work_file);
        std::remove(path_.c_str());
    }

private:
    std::string path_;
};

void expect_fields(const std::vector<std::string>& expected)
{
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(run.field_table[k], expected[k]) << "field " << k;
}

// The fields of "A,1,2,3,4,seven" from 2 on, which the records behind it
// leave alone.
const std::vector<std::string> fields_of_a = {"A", "1", "2", "3", "4", "seven"};

// One read that runs through several blocks: the NUL bytes of a record are
// dropped, so its bytes on disk may be many blocks long. The first block
// change keeps the block that the fields view; the ones after it, inside
// the same read, must not read into it again.
TEST(FieldTexts, OutliveARecordThatRunsThroughSeveralBlocks)
{
    const std::string long_record = "B" + std::string(3 * block + 100, '\0') + ",9";
    WorkFile work("A,1,2,3,4,seven\r\n" + long_record + "\r\nC\r\n");
    read_record();
    split_record();
    expect_fields(fields_of_a);
    read_record();
    EXPECT_EQ(current_record(), "B,9");
    split_record();
    expect_fields({"B", "9", "2", "3", "4", "seven"});
    read_record();
    split_record();
    expect_fields({"C", "9", "2", "3", "4", "seven"});
    EXPECT_TRUE(at_end_of_input());
}

// Records read without being split in between (as the header records are)
// take the reader through several blocks while the table still views the
// block of the last record split; then records split one by one take it
// through several more.
TEST(FieldTexts, OutliveRecordsReadWithoutSplitting)
{
    std::string drawing = "A,1,2,3,4,seven\r\n";
    int unsplit = 0;
    for (; drawing.size() < 3 * block; ++unsplit)
        drawing += "X,unsplit,record,of,a,drawing\r\n";
    drawing += "D,8\r\n";
    int split = 0;
    for (; drawing.size() < 6 * block; ++split)
        drawing += "E," + std::to_string(split % 100) + "\r\n";
    WorkFile work(drawing);
    read_record();
    split_record();
    for (int i = 0; i < unsplit; ++i)
        read_record();
    expect_fields(fields_of_a);
    read_record();
    split_record();
    expect_fields({"D", "8", "2", "3", "4", "seven"});
    for (int i = 0; i < split; ++i) {
        read_record();
        split_record();
    }
    expect_fields({"E", std::to_string((split - 1) % 100), "2", "3", "4", "seven"});
    EXPECT_TRUE(at_end_of_input());
}

// Records of every length around the end of a block, split one after the
// other: each record's entries from 2 on are those of the last record
// that set them, whichever block that record lay in.
TEST(FieldTexts, KeepTheTextsOfTheLastRecordThatSetThem)
{
    std::string drawing;
    std::vector<std::string> records;
    for (int n = 0; drawing.size() < 3 * block; ++n) {
        // Every third record sets entries 2 and 3, the others 0 and 1 only.
        std::string record = n % 3 == 0 ? "P," + std::to_string(n) + ",f" + std::to_string(n) +
                                              "," + std::string(n % 50, 'q')
                                        : "Q," + std::to_string(n % 7);
        records.push_back(record);
        drawing += record + "\r\n";
    }
    WorkFile work(drawing);
    std::string field_2, field_3;
    for (const std::string& record : records) {
        read_record();
        ASSERT_EQ(current_record(), record);
        split_record();
        if (record[0] == 'P') {
            field_2 = run.field_table[2];
            field_3 = run.field_table[3];
        }
        ASSERT_EQ(run.field_table[2], field_2) << record;
        ASSERT_EQ(run.field_table[3], field_3) << record;
    }
    EXPECT_TRUE(at_end_of_input());
}

// A fresh run is one assignment: the files of the run before are closed,
// the output with everything it had been given.
TEST(FreshRun, ClosesTheFilesOfTheRunBefore)
{
    const std::string input = own_temp_path("fresh_run_test_input");
    const std::string output = own_temp_path("fresh_run_test_output");
    std::ofstream(input, std::ios::binary) << "A\r\nB\r\n";
    std::remove(output.c_str());
    run = ::Run{};
    ASSERT_FALSE(platform::open_input(run.work_file, input));
    ASSERT_FALSE(platform::create_output(run.output_file, output, 0600));
    const int input_fd = run.work_file.fd;
    const int output_fd = run.output_file.fd;
    read_record();
    write_record(current_record());

    run = ::Run{};
    EXPECT_EQ(run.work_file.fd, -1);
    EXPECT_EQ(run.output_file.fd, -1);
    EXPECT_EQ(fcntl(input_fd, F_GETFD), -1) << "the work file is still open";
    EXPECT_EQ(fcntl(output_fd, F_GETFD), -1) << "the output file is still open";
    std::ifstream written(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "A\r\n");
    // The closed files are no longer the run's: a file opened now is the
    // only one the end of a run closes.
    ASSERT_FALSE(platform::open_input(run.work_file, input));
    read_record();
    EXPECT_EQ(current_record(), "A");
    platform::close_input(run.work_file);
    std::remove(input.c_str());
    std::remove(output.c_str());
}

} // namespace
