// The README's snippets that a user copies, run as they stand there: the
// commands of "Many drawings" (a loop, xargs, GNU parallel here and on
// machines that ssh reaches, played by a folder of this one) on a folder of
// good, broken and Japanese-named drawings, and the example of a STRIPER
// template. The manual page of striper-one shows the same commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using test_support::PrintTo;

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

// True when a line of a command goes on in the next (a "|" or a "\\" at
// its end).
bool goes_on(const std::string& line)
{
    return !line.empty() && (line.back() == '|' || line.back() == '\\');
}

// The command that holds token among lines: from its first line (behind a
// line that does not go on) to its last, each cut by cut(line).
std::string command_in(const std::vector<std::string>& lines, const std::string& token,
                       const std::function<bool(const std::string&)>& is_code)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_code(lines[i]) || lines[i].find(token) == std::string::npos)
            continue;
        std::size_t first = i;
        while (first > 0 && is_code(lines[first - 1]) && goes_on(lines[first - 1]))
            --first;
        std::size_t indent = lines[first].find_first_not_of(' ');
        std::string command;
        for (std::size_t j = first; j < lines.size(); ++j) {
            command += lines[j].substr(std::min(lines[j].size(), indent)) + "\n";
            if (!goes_on(lines[j]))
                break;
        }
        return command;
    }
    return "";
}

// The command of README.md's code lines that holds token, without the
// indentation of the code block.
std::string readme_command(const std::string& token)
{
    return command_in(readme_lines(), token,
                      [](const std::string& line) { return line.compare(0, 4, "    ") == 0; });
}

// The same command in a manual page, its roff escapes undone.
std::string manual_command(const std::string& page, const std::string& token)
{
    std::istringstream text(read_file(std::string(EXAMPLES_DIR) + "/../man/" + page));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        for (auto [escape, plain] : {std::pair<std::string, std::string>{"\\(aq", "'"},
                                     {"\\-", "-"}, {"\\e", "\\"}})
            for (std::size_t at = 0; (at = line.find(escape, at)) != std::string::npos;
                 at += plain.size())
                line.replace(at, escape.size(), plain);
        lines.push_back(line);
    }
    return command_in(lines, token,
                      [](const std::string& line) { return line.compare(0, 1, ".") != 0; });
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

// --- Many drawings -------------------------------------------------------------

const std::string good = "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,1,5,1,\r\n"
                         "L,4,100,50,450,50,\r\n";
const std::string good_converted = "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,0,5,1,\r\n"
                                   "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
// One long record: error 62.
const std::string broken = "%Ngraph GRAF\n%Creator\nE,0,\n";

// The commands of "Many drawings", each known by a piece of it.
const char* const folder_loop = "for f in *.gra; do striper-one";
const char* const with_xargs = "xargs -0 -P 4 -n 1 striper-one";
const char* const with_parallel = "parallel -0 --bar --joblog jobs.log striper-one";
const char* const on_machines = "parallel -S 4/host1,4/host2 --transfer";
const char* const on_a_shared_disk = "parallel -S 4/host1,4/host2 --workdir";

// A folder of good, broken and Japanese-named drawings, one with a work
// file left by an earlier run; with below, a folder below it whose name
// begins with c, as "/c" would be the switch.
void write_folder(const TempDir& dir, bool below, bool work_file = true)
{
    for (const char* name : {"good.gra", "cat.gra", "my fig.gra", "図面.gra"})
        dir.write(name, good);
    for (const char* name : {"lf.gra", "壊れ.gra"})
        dir.write(name, broken);
    if (work_file) {
        dir.write("left.gra", good);
        dir.write("left.$$$", "an earlier run's input\r\n");
    }
    if (below) {
        mkdir(dir.file("charts").c_str(), 0755);
        dir.write("charts/contour.gra", good);
        dir.write("charts/壊れた.gra", broken);
    }
}

void expect_converted(const TempDir& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        EXPECT_EQ(dir.read(name), good_converted) << name;
        std::string work = name.substr(0, name.size() - 4) + ".$$$";
        EXPECT_FALSE(dir.exists(work)) << work;
    }
}

void expect_not_converted(const TempDir& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        EXPECT_EQ(dir.read(name.substr(0, name.size() - 4) + ".$$$"), broken) << name;
}

// True when all of text is well-formed UTF-8.
bool is_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                     : b >= 0xF0 && b <= 0xF4   ? 4
                                                                : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The lines of a log, each to the drawing it names (what stands before
// the first ": ").
std::map<std::string, std::string> lines_by_name(const std::string& log)
{
    std::map<std::string, std::string> named;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            named[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return named;
}

bool has_program(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command of the README in dir with /bin/sh, striper and striper-one
// first on PATH, in a UTF-8 locale, HOME in dir and SHELL set, as in a
// user's session (parallel runs its jobs on other machines with SHELL);
// env adds to it.
RunResult run_command(const TempDir& dir, const std::string& command,
                      const std::vector<std::string>& env = {})
{
    EXPECT_FALSE(command.empty()) << "the command is not in README.md";
    mkdir(dir.file("home").c_str(), 0700);
    Launch launch;
    launch.argv = {"/usr/bin/env",
                   "PATH=" + directory_of_copy(STRIPER_ONE_BINARY) + ":" +
                       directory_of_copy(STRIPER_BINARY) + ":/usr/sbin:/usr/bin:/sbin:/bin",
                   "HOME=" + dir.file("home"), "SHELL=/bin/sh", "LC_ALL=C.UTF-8"};
    launch.argv.insert(launch.argv.end(), env.begin(), env.end());
    launch.argv.insert(launch.argv.end(), {"/bin/sh", "-c", command});
    return run_program(dir, launch);
}

TEST(ReadmeManyDrawings, AreTheManualPagesCommands)
{
    for (const char* token :
         {folder_loop, with_xargs, with_parallel, on_machines, on_a_shared_disk}) {
        std::string readme = readme_command(token);
        ASSERT_FALSE(readme.empty()) << token;
        EXPECT_EQ(manual_command("striper-one.1", token), readme);
    }
}

TEST(ReadmeFolderLoop, NamesEachDrawingNotConvertedWithItsErrorLine)
{
    TempDir dir;
    write_folder(dir, false);
    RunResult r = run_command(dir, readme_command(folder_loop));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string log = dir.read("failed.txt");
    EXPECT_TRUE(is_utf8(log)) << log;
    // In UTF-8, the names as they are and the reports' texts converted.
    EXPECT_EQ(lines_by_name(log),
              (std::map<std::string, std::string>{
                  {"left.gra", "not converted: a work file is already there, left.$$$: "
                               "既にファイルが存在します(ERR=58)"},
                  {"lf.gra",
                   "not converted: ファイルの終わりに達しました(ERR=62); the input is in lf.$$$"},
                  {"壊れ.gra", "not converted: ファイルの終わりに達しました(ERR=62); the input "
                               "is in 壊れ.$$$"},
              }));
    // The loop's output: the converted ones, then the list.
    EXPECT_EQ(r.out, "cat.gra: converted\ngood.gra: converted\nmy fig.gra: converted\n"
                     "図面.gra: converted\n" +
                         log);
    expect_converted(dir, {"cat.gra", "good.gra", "my fig.gra", "図面.gra"});
    expect_not_converted(dir, {"lf.gra", "壊れ.gra"});
    EXPECT_EQ(dir.read("left.$$$"), "an earlier run's input\r\n");
}

// A report that comes after the work file is gone (here the follow-up
// command's template lacks "*.GRA") ends a run whose conversion is
// complete: its line says converted.
TEST(ReadmeFolderLoop, AReportAfterACompleteConversionCountsAsConverted)
{
    TempDir dir;
    write_folder(dir, false);
    RunResult r = run_command(dir, readme_command(folder_loop),
                              {"STRIPER=echo a template without the pattern"});
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::string> named = lines_by_name(dir.read("failed.txt"));
    EXPECT_EQ(named["good.gra"],
              "converted; the follow-up command did not run: 引数が許される範囲ではありません(ERR=5)");
    EXPECT_EQ(named["lf.gra"].rfind("not converted: ", 0), 0u);
    expect_converted(dir, {"good.gra"});
}

TEST(ReadmeManyDrawings, XargsFourAtATimeBelowTheFolder)
{
    TempDir dir;
    write_folder(dir, true);
    RunResult r = run_command(dir, readme_command(with_xargs));
    // xargs: some command ended with a status from 1 to 125.
    EXPECT_EQ(r.status, 123);
    const std::string log = dir.read("failed.txt");
    EXPECT_TRUE(is_utf8(log)) << log;
    std::map<std::string, std::string> named = lines_by_name(log);
    std::vector<std::string> names;
    for (const auto& [name, line] : named)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{".\\charts\\壊れた.gra", ".\\left.gra", ".\\lf.gra",
                                               ".\\壊れ.gra"}))
        << log;
    EXPECT_EQ(named[".\\壊れ.gra"],
              "not converted: ファイルの終わりに達しました(ERR=62); the input is in ./壊れ.$$$");
    expect_converted(dir, {"cat.gra", "good.gra", "my fig.gra", "図面.gra", "charts/contour.gra"});
    expect_not_converted(dir, {"lf.gra", "壊れ.gra", "charts/壊れた.gra"});
}

// The status of each drawing from a joblog: its name, as parallel quotes
// it behind striper-one in the command, to its Exitval.
std::map<std::string, int> statuses_in_joblog(const std::string& joblog)
{
    std::map<std::string, int> statuses;
    std::istringstream lines(joblog);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() < 9)
            continue;
        const std::string program = "striper-one ";
        if (fields[8].rfind(program, 0) == 0)
            statuses[fields[8].substr(program.size())] = std::stoi(fields[6]);
    }
    return statuses;
}

TEST(ReadmeManyDrawings, ParallelWithABarAndAJoblog)
{
    if (!has_program("parallel"))
        GTEST_SKIP() << "GNU parallel is not installed (.ci/run installs it)";
    TempDir dir;
    write_folder(dir, true);
    RunResult r = run_command(dir, readme_command(with_parallel));
    EXPECT_EQ(r.status, 4) << r.err; // parallel: how many failed
    EXPECT_EQ(statuses_in_joblog(dir.read("jobs.log")),
              (std::map<std::string, int>{{"'.\\cat.gra'", 0},
                                          {"'.\\charts\\contour.gra'", 0},
                                          {"'.\\charts\\壊れた.gra'", 1},
                                          {"'.\\good.gra'", 0},
                                          {"'.\\left.gra'", 4},
                                          {"'.\\lf.gra'", 1},
                                          {"'.\\my fig.gra'", 0},
                                          {"'.\\図面.gra'", 0},
                                          {"'.\\壊れ.gra'", 1}}));
    EXPECT_NE(r.err.find(".\\壊れ.gra: not converted: ファイルの終わりに達しました(ERR=62)"),
              std::string::npos)
        << r.err;
    expect_converted(dir, {"cat.gra", "good.gra", "my fig.gra", "図面.gra", "charts/contour.gra"});
    expect_not_converted(dir, {"lf.gra", "壊れ.gra", "charts/壊れた.gra"});
}

// A stand-in for ssh that needs no network: each machine is a folder of
// this one, remote/HOST, its home, where the command runs.
void write_ssh_stand_in(const TempDir& dir)
{
    dir.write("ssh", "#!/bin/sh\n"
                     "while [ $# -gt 0 ]; do\n"
                     "    case $1 in\n"
                     "    -l|-p|-o|-i|-S|-F|-e) shift 2 ;;\n"
                     "    --) shift ;;\n"
                     "    -*) shift ;;\n"
                     "    *) break ;;\n"
                     "    esac\n"
                     "done\n"
                     "host=$1\n"
                     "shift\n"
                     "[ \"${1-}\" = -- ] && shift\n"
                     "mkdir -p \"$SSH_ROOT/$host\" && cd \"$SSH_ROOT/$host\" || exit 255\n"
                     "exec sh -c \"$*\"\n");
    chmod(dir.file("ssh").c_str(), 0755);
    mkdir(dir.file("remote").c_str(), 0755);
}

struct MachinesCase {
    const char* name;
    const char* token;
};

class ReadmeOnMachines : public testing::TestWithParam<MachinesCase> {};

TEST_P(ReadmeOnMachines, LeavesTheFolderAsARunHereDoes)
{
    for (const char* program : {"parallel", "rsync", "perl"})
        if (!has_program(program))
            GTEST_SKIP() << program << " is not installed (.ci/run installs it)";
    TempDir dir;
    write_ssh_stand_in(dir);
    write_folder(dir, false, false);
    RunResult r = run_command(dir, readme_command(GetParam().token),
                              {"PARALLEL_SSH=" + dir.file("ssh"), "SSH_ROOT=" + dir.file("remote")});
    EXPECT_EQ(r.status, 2) << r.err; // two not converted
    const std::string log = dir.read("failed.txt");
    EXPECT_TRUE(is_utf8(log)) << log;
    std::map<std::string, std::string> named = lines_by_name(log);
    EXPECT_EQ(named.size(), 2u) << log;
    EXPECT_EQ(named["壊れ.gra"],
              "not converted: ファイルの終わりに達しました(ERR=62); the input is in 壊れ.$$$");
    EXPECT_EQ(named["lf.gra"].rfind("not converted: ", 0), 0u) << log;
    expect_converted(dir, {"cat.gra", "good.gra", "my fig.gra", "図面.gra"});
    expect_not_converted(dir, {"lf.gra", "壊れ.gra"});
    // Nothing is left on the machines.
    EXPECT_EQ(std::system(("test -z \"$(find '" + dir.file("remote") + "' -type f)\"").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(ReadmeManyDrawings, ReadmeOnMachines,
                         testing::Values(MachinesCase{"FilesSentAndBrought", on_machines},
                                         MachinesCase{"OnASharedDisk", on_a_shared_disk}),
                         case_name<MachinesCase>);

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

namespace {

// The dialogue that README.md shows: its code block from the banner on,
// each line with the note beside it.
std::vector<std::string> readme_dialogue()
{
    std::vector<std::string> lines = readme_lines(), dialogue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) != banner_text)
            continue;
        for (std::size_t j = i; j < lines.size() && lines[j].compare(0, 4, "    ") == 0; ++j)
            dialogue.push_back(lines[j].substr(4));
        break;
    }
    return dialogue;
}

// The README's dialogue is the one of the example it speaks of: each line
// it shows of examples/demo.gra's run begins with that line of the run.
TEST(ReadmeDialogue, IsTheExamplesOwn)
{
    std::vector<std::string> shown = readme_dialogue();
    ASSERT_GE(shown.size(), 5u) << "the dialogue is not in README.md";
    TempDir dir;
    dir.write("demo.gra", read_file(std::string(EXAMPLES_DIR) + "/demo.gra"));
    RunResult r = run_striper(dir, {"demo"});
    std::istringstream run(r.out);
    for (std::size_t i = 0; i < 5; ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(run, line));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(shown[i].substr(0, line.size()), line) << "line " << i + 1;
        EXPECT_EQ(shown[i].find_first_not_of(' ', line.size()) == std::string::npos ||
                      shown[i].compare(line.size(), 2, "  ") == 0,
                  true)
            << "line " << i + 1 << ": " << shown[i];
    }
}

} // namespace
