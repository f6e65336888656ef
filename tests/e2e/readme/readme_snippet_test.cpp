// The README's loop that tells a script which drawings were not converted
// (the exit status is 0 in every case), run as it stands there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

// The shell loop of the README's caveats: from its "for f in *.gra; do" line
// whose next line runs the tool, to its "done".
std::string readme_snippet()
{
    std::istringstream readme(read_file(std::string(EXAMPLES_DIR) + "/../README.md"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);)
        lines.push_back(line);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].find("for f in *.gra; do") == std::string::npos ||
            lines[i + 1].find("last=$(striper") == std::string::npos)
            continue;
        std::string snippet;
        for (std::size_t j = i; j < lines.size(); ++j) {
            snippet += lines[j] + "\n";
            if (lines[j].find_first_not_of(' ') != std::string::npos &&
                lines[j].substr(lines[j].find_first_not_of(' ')) == "done")
                return snippet;
        }
    }
    return "";
}

// The directory of a copy of the tool under a plain path: the build tree's
// path may hold blanks, quotes or colons, which PATH and the shell do not
// take as they are.
std::string binary_dir()
{
    const std::string& path = reachable_copy(STRIPER_BINARY);
    return path.substr(0, path.rfind('/'));
}

TEST(ReadmeSnippet, NamesTheDrawingsThatWereNotConverted)
{
    std::string snippet = readme_snippet();
    ASSERT_FALSE(snippet.empty()) << "the loop is not in README.md";

    TempDir dir;
    const std::string good = "%Ngraph GRAF\r\n%Creator\r\nE,0,\r\n";
    dir.write("good.gra", good);
    dir.write("lf.gra", "%Ngraph GRAF\n%Creator\nE,0,\n"); // one long record: error 62
    dir.write("left.gra", good);
    dir.write("left.$$$", "a work file left behind\r\n"); // error 58
    Launch launch;
    launch.argv = {"/bin/sh", "-c", "PATH='" + binary_dir() + "':$PATH\n" + snippet};
    RunResult r = run_program(dir, launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    const std::string prefix = "line=[No line number]  module=STRIPMOD at address ";
    std::istringstream err(r.err);
    std::vector<std::string> named;
    for (std::string line; std::getline(err, line);) {
        std::string start = "striper: ";
        ASSERT_EQ(line.compare(0, start.size(), start), 0) << r.err;
        std::size_t end = line.find(" not converted: ");
        ASSERT_NE(end, std::string::npos) << r.err;
        named.push_back(line.substr(start.size(), end - start.size()));
        EXPECT_EQ(line.compare(end + 16, prefix.size(), prefix), 0) << line;
    }
    EXPECT_EQ(named, (std::vector<std::string>{"left.gra", "lf.gra"})) << r.err;
    EXPECT_EQ(dir.read("good.gra"), good);
    EXPECT_FALSE(dir.exists("good.$$$"));
}

} // namespace
