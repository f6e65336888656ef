// The example drawing, converted: its expected output was worked out by hand
// from the rules, record by record.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

// Splits at LF only and leaves a CR in place: "a\r\nb\r\n" gives "a\r" and "b\r", with no empty
// entry behind the last LF.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ExampleDrawing, ConvertsByteForByte)
{
    TempDir dir;
    const std::string input = read_file(TEST_DATA_DIR "/demo.gra");
    dir.write("demo.gra", input);
    RunResult run = run_striper(dir, {"demo.gra"});

    std::vector<std::string> input_lines = lines_of(input);
    // The two header records are shown without their line end, so the last byte, the CR left by
    // lines_of, is cut off; at() throws if the drawing has fewer than two lines.
    std::vector<std::string> console = {banner_text, "DEMO.GRA",
                                        input_lines.at(0).substr(0, input_lines[0].size() - 1),
                                        input_lines.at(1).substr(0, input_lines[1].size() - 1)};
    // Nothing is cut off here: a CR in this list would end up in the expected name.
    for (const std::string& name : lines_of(read_file(TEST_DATA_DIR "/demo.console.txt")))
        console.push_back(name);

    EXPECT_EQ(run.out, console_lines(console));
    EXPECT_EQ(run.status, 0);
    // The name keeps its lower case on disk, and no work file remains.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gra"});
    EXPECT_EQ(dir.read("demo.gra"), read_file(TEST_DATA_DIR "/demo.out.gra"));
}

} // namespace
