// The README's snippets that a user copies, run as they stand there: the
// loop that converts a folder and names each drawing that was not
// converted (the exit status is 0 in every case), and the example of a
// STRIPER template.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

std::vector<std::string> readme_lines()
{
    std::istringstream readme(read_file(std::string(EXAMPLES_DIR) + "/../README.md"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);)
        lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& line)
{
    std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
}

// The folder loop: from its "for f in *.gra; do" line whose next line takes
// the drawing's inode number, to the line that begins with "done".
std::string readme_loop()
{
    std::vector<std::string> lines = readme_lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (trimmed(lines[i]) != "for f in *.gra; do" ||
            lines[i + 1].find("before=$(stat") == std::string::npos)
            continue;
        std::string snippet;
        for (std::size_t j = i; j < lines.size(); ++j) {
            snippet += lines[j] + "\n";
            if (trimmed(lines[j]).compare(0, 4, "done") == 0)
                return snippet;
        }
    }
    return "";
}

// The same loop in the manual page, its roff escapes undone.
std::string manual_loop()
{
    std::istringstream page(read_file(std::string(EXAMPLES_DIR) + "/../man/striper.1"));
    std::string snippet;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        inside = inside || line == "for f in *.gra; do";
        if (!inside)
            continue;
        for (auto [escape, plain] : {std::pair<std::string, std::string>{"\\(aq", "'"},
                                     {"\\-", "-"}, {"\\e", "\\"}})
            for (std::size_t at = 0; (at = line.find(escape, at)) != std::string::npos;
                 at += plain.size())
                line.replace(at, escape.size(), plain);
        snippet += line + "\n";
        if (line.compare(0, 4, "done") == 0)
            return snippet;
    }
    return "";
}

// The code line of the README that sets STRIPER to run gra2svg.
std::string readme_template_example()
{
    for (const std::string& line : readme_lines())
        if (line.compare(0, 4, "    ") == 0 && trimmed(line).compare(0, 17, "STRIPER='gra2svg ") == 0)
            return trimmed(line);
    return "";
}

// The directory of a copy of a program under a plain path: the build
// tree's path may hold blanks, quotes or colons, which PATH and the shell
// do not take as they are.
std::string directory_of_copy(const std::string& program)
{
    const std::string& path = reachable_copy(program);
    return path.substr(0, path.rfind('/'));
}

const std::string good = "%Ngraph GRAF\r\n%Creator\r\nE,0,\r\n";

// Drawings that fail at each end of the run: after the rename (a work file
// stays), and before it (nothing changes, no work file either).
void write_folder(const TempDir& dir)
{
    dir.write("good.gra", good);
    dir.write("lf.gra", "%Ngraph GRAF\n%Creator\nE,0,\n");  // one long record: error 62
    dir.write("left.gra", good);
    dir.write("left.$$$", "a work file left behind\r\n");   // error 58
    dir.write("my.fig.gra", good);                          // a dot in the base name: error 64
}

RunResult run_loop(const TempDir& dir, const std::vector<std::string>& env = {})
{
    std::string snippet = readme_loop();
    EXPECT_FALSE(snippet.empty()) << "the folder loop is not in README.md";
    Launch launch;
    launch.argv = {"/bin/sh", "-c",
                   "PATH='" + directory_of_copy(STRIPER_BINARY) + "':$PATH\n" + snippet};
    launch.env = env;
    return run_program(dir, launch);
}

// The "striper: NAME not converted: LINE" lines of the loop's output.
std::map<std::string, std::string> not_converted(const std::string& out)
{
    std::map<std::string, std::string> named;
    std::istringstream lines(out);
    const std::string start = "striper: ", middle = " not converted: ";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, start.size(), start) != 0)
            continue;
        std::size_t end = line.find(middle);
        if (end == std::string::npos)
            continue;
        named[line.substr(start.size(), end - start.size())] = line.substr(end + middle.size());
    }
    return named;
}

TEST(ReadmeFolderLoop, NamesEachDrawingNotConvertedWithItsErrorLine)
{
    TempDir dir;
    write_folder(dir);
    RunResult r = run_loop(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    // The error line of each report, in UTF-8, whichever end of the run it
    // came from; the drawing that converted is not named.
    EXPECT_EQ(not_converted(r.out), (std::map<std::string, std::string>{
                                        {"left.gra", "既にファイルが存在します(ERR=58)"},
                                        {"lf.gra", "ファイルの終わりに達しました(ERR=62)"},
                                        {"my.fig.gra", "ファイル名が不適切です(ERR=64)"},
                                    }))
        << r.out;
    EXPECT_EQ(dir.read("good.gra"), good);
    EXPECT_FALSE(dir.exists("good.$$$"));
    EXPECT_TRUE(dir.exists("lf.$$$"));
    EXPECT_EQ(dir.read("my.fig.gra"), good);

    // Every run met a pipe, not a terminal: no screen was cleared, no key
    // asked for, and the whole dialogue is in the log as on the screen.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GOOD.GRA\n%Ngraph GRAF\n%Creator\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("striper.log"), r.out);
}

// A report that comes after the work file is gone (here the follow-up
// command's template lacks "*.GRA") ends a run whose conversion is
// complete: the loop goes by the files and does not name that drawing.
TEST(ReadmeFolderLoop, AReportAfterACompleteConversionCountsAsConverted)
{
    TempDir dir;
    write_folder(dir);
    RunResult r = run_loop(dir, {"STRIPER=echo a template without the pattern"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("GOOD.GRA\n%Ngraph GRAF\n%Creator\n\n引数が許される範囲ではありません(ERR=5)\n"),
              std::string::npos)
        << r.out;
    std::map<std::string, std::string> named = not_converted(r.out);
    EXPECT_EQ(named.count("good.gra"), 0u) << r.out;
    EXPECT_EQ(named.count("lf.gra"), 1u) << r.out;
    EXPECT_FALSE(dir.exists("good.$$$"));
}

// The manual page shows the loop too: the same lines, so that what is
// tested here is what its readers copy.
TEST(ReadmeFolderLoop, IsTheManualPagesLoop)
{
    // The README's lines without the indentation of the code block.
    std::string readme;
    std::istringstream lines(readme_loop());
    std::size_t indent = std::string::npos;
    for (std::string line; std::getline(lines, line);) {
        if (indent == std::string::npos)
            indent = line.find_first_not_of(' ');
        readme += line.substr(std::min(line.size(), indent)) + "\n";
    }
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(manual_loop(), readme);
}

TEST(ReadmeTemplateExample, DrawsTheConvertedDrawingAndGoesOn)
{
    std::string example = readme_template_example();
    ASSERT_FALSE(example.empty()) << "the STRIPER example is not in README.md";
    TempDir dir;
    dir.write("fig1.gra", "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,1,5,1,\r\n"
                          "L,4,100,50,450,50,\r\n");
    Launch launch;
    launch.argv = {"/bin/sh", "-c",
                   "PATH='" + directory_of_copy(STRIPER_BINARY) + "':'" +
                       directory_of_copy(GRA2SVG_BINARY) + "':$PATH\n" + example + " </dev/null"};
    RunResult r = run_program(dir, launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("gra2svg fig1.gra out.svg; echo drawn\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("drawn\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERR="), std::string::npos) << r.out;
    ASSERT_TRUE(dir.exists("out.svg"));
    EXPECT_NE(dir.read("out.svg").find("<svg"), std::string::npos);
    EXPECT_FALSE(dir.exists("fig1.$$$"));
    EXPECT_NE(dir.read("fig1.gra").find("L,4,100,50,130,50,\r\n"), std::string::npos);
}

} // namespace
