// striper-one, end to end through the real programs: it runs striper on
// one drawing, decides by the files and the report, ends with a status for
// each way the drawing was not converted and writes one line, in the
// user's locale; the arguments reach striper unchanged, without a shell,
// and a signal for it reaches striper and then ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using test_support::PrintTo;

// A drawing with a dashed axis line, and what striper makes of it.
const std::string good = "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,1,5,1,\r\n"
                         "L,4,100,50,450,50,\r\n";
const std::string good_converted = "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,0,5,1,\r\n"
                                   "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
// Its lines end with LF alone: one long record, and error 62.
const std::string lf_only = "%Ngraph GRAF\n%Creator\nE,0,\n";

const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};

// Runs striper-one (or program) in dir; with path, under that PATH.
RunResult run_one(const TempDir& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = utf8,
                  const std::string& program = STRIPER_ONE_BINARY, const std::string& path = "")
{
    Launch launch;
    // The environment of a test run begins with a PATH of its own.
    if (!path.empty())
        launch.argv = {"/usr/bin/env", "PATH=" + path};
    launch.argv.push_back(program);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = env;
    return run_program(dir, launch);
}

std::string text_of(int code)
{
    // striper's error texts in UTF-8, as a UTF-8 locale shows them.
    switch (code) {
    case 5:
        return "引数が許される範囲ではありません(ERR=5)";
    case 6:
        return "計算結果がオーバーフローしました(ERR=6)";
    case 53:
        return "ファイルが見つかりません(ERR=53)";
    case 58:
        return "既にファイルが存在します(ERR=58)";
    case 62:
        return "ファイルの終わりに達しました(ERR=62)";
    case 64:
        return "ファイル名が不適切です(ERR=64)";
    }
    return "";
}

// --- The outcome: status, line and files ---------------------------------------

struct OutcomeCase {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out;  // standard output
    std::string err;  // standard error
    // Files afterwards, with their bytes.
    std::vector<std::pair<std::string, std::string>> files;
};

class Outcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, StatusLineAndFiles)
{
    const OutcomeCase& c = GetParam();
    TempDir dir;
    c.setup(dir);
    RunResult r = run_one(dir, c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : c.files) {
        ASSERT_TRUE(dir.exists(name)) << name;
        EXPECT_EQ(dir.read(name), bytes) << name;
    }
}

std::function<void(const TempDir&)> files(std::vector<std::pair<std::string, std::string>> list)
{
    return [list](const TempDir& dir) {
        for (const auto& [name, bytes] : list)
            dir.write(name, bytes);
    };
}

INSTANTIATE_TEST_SUITE_P(
    StriperOne, Outcome,
    testing::Values(
        OutcomeCase{"Converted", files({{"fig1.gra", good}}), {"fig1.gra"}, utf8, 0,
                    "fig1.gra: converted\n", "", {{"fig1.gra", good_converted}}},
        // Named as for striper: without the ending, in other letters.
        OutcomeCase{"ConvertedNamedWithoutItsEnding", files({{"fig1.gra", good}}), {"FIG1"}, utf8, 0,
                    "FIG1: converted\n", "", {{"fig1.gra", good_converted}}},
        OutcomeCase{"ConvertedInBlack",
                    files({{"fig1.gra", good}}),
                    {"fig1", "/c"},
                    utf8,
                    0,
                    "fig1: converted\n",
                    "",
                    {{"fig1.gra", "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,0,5,0,\r\n"
                                  "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n"}}},
        OutcomeCase{"ConvertedInBlackTheSwitchFirst",
                    files({{"fig1.gra", good}}),
                    {"/C", "fig1"},
                    utf8,
                    0,
                    "fig1: converted\n",
                    "",
                    {{"fig1.gra", "%Ngraph GRAF\r\n%Creator\r\n%,-1,Scale(Y),\r\nA,3,0,5,0,\r\n"
                                  "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n"}}},
        OutcomeCase{"ReportedErrorInputInTheWorkFile", files({{"lf.gra", lf_only}}), {"lf.gra"}, utf8,
                    1, "", "lf.gra: not converted: " + text_of(62) + "; the input is in lf.$$$\n",
                    {{"lf.$$$", lf_only}}},
        OutcomeCase{"ReportedErrorNothingChanged", files({{"my.fig.gra", good}}), {"my.fig.gra"},
                    utf8, 1, "", "my.fig.gra: not converted: " + text_of(64) + "\n",
                    {{"my.fig.gra", good}}},
        OutcomeCase{"NoSuchDrawing", files({}), {"nothere"}, utf8, 3, "",
                    "nothere: no such drawing: " + text_of(53) + "\n", {}},
        OutcomeCase{"ADirectoryIsNoDrawing",
                    [](const TempDir& dir) { mkdir(dir.file("fig1.gra").c_str(), 0755); },
                    {"fig1"}, utf8, 3, "", "fig1: no such drawing: " + text_of(53) + "\n", {}},
        OutcomeCase{"WorkFileInTheWay", files({{"left.gra", good}, {"left.$$$", "earlier\r\n"}}),
                    {"left.gra"}, utf8, 4, "",
                    "left.gra: not converted: a work file is already there, left.$$$: " +
                        text_of(58) + "\n",
                    {{"left.gra", good}, {"left.$$$", "earlier\r\n"}}},
        OutcomeCase{"WorkFileInTheWayInOtherLetters",
                    files({{"left.gra", good}, {"LEFT.$$$", "earlier\r\n"}}), {"left"}, utf8, 4, "",
                    "left: not converted: a work file is already there, LEFT.$$$: " + text_of(58) +
                        "\n",
                    {{"left.gra", good}}},
        // The report comes after the drawing is complete.
        OutcomeCase{"FollowUpCommandWithoutItsPattern", files({{"fig1.gra", good}}), {"fig1"},
                    {"LC_ALL=C.UTF-8", "STRIPER=echo no pattern"}, 0, "",
                    "fig1: converted; the follow-up command did not run: " + text_of(5) + "\n",
                    {{"fig1.gra", good_converted}}},
        OutcomeCase{"FollowUpCommandTooLong", files({{"fig1.gra", good}}), {"fig1"},
                    {"LC_ALL=C.UTF-8", "STRIPER=echo " + std::string(120, 'x') + " *.GRA"}, 0, "",
                    "fig1: converted; the follow-up command did not run: " + text_of(5) + "\n",
                    {{"fig1.gra", good_converted}}},
        OutcomeCase{"FollowUpInterpreterMissing", files({{"fig1.gra", good}}), {"fig1"},
                    {"LC_ALL=C.UTF-8", "STRIPER=echo *.GRA", "COMSPEC=/nonexistent/sh"}, 0, "",
                    "fig1: converted; the follow-up command did not run: " + text_of(5) + "\n",
                    {{"fig1.gra", good_converted}}},
        // Where the locale cannot show striper's texts, their glosses.
        OutcomeCase{"WithoutALocaleTheGloss", files({{"lf.gra", lf_only}}), {"lf.gra"}, {}, 1, "",
                    "lf.gra: not converted: end of file reached (ERR=62); the input is in lf.$$$\n",
                    {{"lf.$$$", lf_only}}},
        // A name cannot move the cursor or end the line.
        OutcomeCase{"ControlCharactersOfTheNameShown", files({}), {"a\x1b[2J\nb.gra"}, utf8, 1, "",
                    "a^[[2J^Jb.gra: not converted: " + text_of(64) + "\n", {}}),
    case_name<OutcomeCase>);

// --- Names: the file striper converts is the file striper-one looks at -----------

struct NameCase {
    const char* name;
    std::vector<std::string> drawings; // made with good
    std::vector<std::string> args;
    std::string converted;             // the one that must be converted
    std::string shown;
};

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, TheDrawingStriperConvertsCountsAsConverted)
{
    const NameCase& c = GetParam();
    TempDir dir;
    mkdir(dir.file("Sub").c_str(), 0755);
    for (const std::string& drawing : c.drawings)
        dir.write(drawing, good);
    RunResult r = run_one(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.shown + ": converted\n");
    EXPECT_EQ(r.err, "");
    for (const std::string& drawing : c.drawings)
        EXPECT_EQ(dir.read(drawing), drawing == c.converted ? good_converted : good) << drawing;
}

INSTANTIATE_TEST_SUITE_P(
    StriperOne, Names,
    testing::Values(
        NameCase{"Japanese", {"図面.gra"}, {"図面"}, "図面.gra", "図面"},
        NameCase{"BlanksInOneArgument", {"my fig.gra"}, {"my fig.gra"}, "my fig.gra", "my fig.gra"},
        NameCase{"BlanksBetweenArguments", {"my fig.gra"}, {"my", "fig.gra"}, "my fig.gra",
                 "my fig.gra"},
        NameCase{"FullWidthSpacesAround", {"fig.gra"}, {"\u3000fig.gra\u3000"}, "fig.gra", "fig.gra"},
        NameCase{"DashLed", {"-fig.gra"}, {"-fig.gra"}, "-fig.gra", "-fig.gra"},
        NameCase{"OptionLikeBehindDoubleDash", {"--help.gra"}, {"--", "--help"}, "--help.gra",
                 "--help"},
        NameCase{"ShellCharactersStayCharacters", {"a$(touch X)'b.gra"}, {"a$(touch X)'b.gra"},
                 "a$(touch X)'b.gra", "a$(touch X)'b.gra"},
        // Where names differ only in letter case, the spelling given first.
        NameCase{"TwinSpelledSmall", {"fig.gra", "FIG.GRA"}, {"fig.gra"}, "fig.gra", "fig.gra"},
        NameCase{"TwinSpelledInCapitals", {"fig.gra", "FIG.GRA"}, {"FIG.GRA"}, "FIG.GRA",
                 "FIG.GRA"},
        NameCase{"TwinSpelledOtherwise", {"fig.gra", "FIG.GRA"}, {"Fig.gra"}, "FIG.GRA", "Fig.gra"},
        NameCase{"TwinTypedWithoutItsEnding", {"fig.gra", "FIG.GRA"}, {"fig"}, "fig.gra", "fig"},
        NameCase{"FolderBlindToCase", {"Sub/Fig.gra"}, {"sub/fig"}, "Sub/Fig.gra", "sub/fig"},
        NameCase{"FolderByBackslash", {"Sub/Fig.gra"}, {"Sub\\Fig.gra"}, "Sub/Fig.gra",
                 "Sub\\Fig.gra"}),
    case_name<NameCase>);

TEST(StriperOne, RunsNoShell)
{
    TempDir dir;
    dir.write("a$(touch X)'b.gra", good);
    EXPECT_EQ(run_one(dir, {"a$(touch X)'b.gra"}).status, 0);
    EXPECT_FALSE(dir.exists("X"));
}

// A dialogue of many object names, far longer than what striper-one keeps
// of it: the report at its end, and the follow-up command's output behind
// it.
TEST(StriperOne, ReadsTheEndOfALongDialogue)
{
    std::string objects;
    for (int i = 0; i < 20000; ++i)
        objects += "%,-1,Frame,\r\n";
    const std::string failing = "%Ngraph GRAF\r\n%Creator\r\n" + objects + "L,1,99999,0,0,0,\r\n";
    TempDir dir;
    dir.write("long.gra", failing);
    RunResult r = run_one(dir, {"long"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "long: not converted: " + text_of(6) + "; the input is in long.$$$\n");
    dir.write("many.gra", "%Ngraph GRAF\r\n%Creator\r\n" + objects);
    r = run_one(dir, {"many"}, {"LC_ALL=C.UTF-8", "STRIPER=echo drew *.GRA"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "drew many.gra\nmany: converted\n");
}

// --- Its arguments and the standard streams reach striper as they are ----------

// A stand-in for striper that writes each argument it got on a line of its
// own, and what its standard input holds, and converts nothing.
void write_recording_striper(const TempDir& dir, const std::string& name)
{
    dir.write(name, "#!/bin/sh\n"
                    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >\"$0.args\"\n"
                    "cat >\"$0.input\"\n");
    chmod(dir.file(name).c_str(), 0755);
}

TEST(StriperOne, ArgumentsAndInputReachStriperUnchanged)
{
    TempDir dir;
    write_recording_striper(dir, "recorder");
    Launch launch;
    launch.argv = {STRIPER_ONE_BINARY, "--striper=" + dir.file("recorder"), "a  b", "-h", "x'y",
                   "/c", "--"};
    launch.input = "typed ahead\n";
    launch.env = utf8;
    RunResult r = run_program(dir, launch);
    EXPECT_EQ(dir.read("recorder.args"), "[a  b]\n[-h]\n[x'y]\n[/c]\n[--]\n");
    EXPECT_EQ(dir.read("recorder.input"), "typed ahead\n");
    // Nothing converted and nothing reported.
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.err,
              "a  b -h x'y    --: not converted: striper ended without converting it and without a "
              "report\n");
}

// The follow-up command gets the signals the run found: striper-one adds no
// ignored signal of its own (it ignores SIGPIPE while it waits).
TEST(StriperOne, StriperGetsTheSignalsItWouldHaveGot)
{
    TempDir dir;
    const std::string record = "STRIPER=grep -E '^Sig(Ign|Blk):' /proc/self/status >*.GRA.signals";
    dir.write("direct.gra", good);
    dir.write("through.gra", good);
    run_striper(dir, {"direct"}, "", {record});
    run_one(dir, {"through"}, {record});
    ASSERT_TRUE(dir.exists("direct.gra.signals"));
    ASSERT_TRUE(dir.exists("through.gra.signals"));
    EXPECT_EQ(dir.read("through.gra.signals"), dir.read("direct.gra.signals"));
}

// --- The follow-up command's output -----------------------------------------------

struct FollowUpCase {
    const char* name;
    std::string command; // STRIPER
    std::string out;     // standard output of striper-one
};

class FollowUpOutput : public testing::TestWithParam<FollowUpCase> {};

TEST_P(FollowUpOutput, PassesOnAsItIsAndTheDialogueDoesNot)
{
    const FollowUpCase& c = GetParam();
    TempDir dir;
    dir.write("図面.gra", good);
    RunResult r = run_one(dir, {"図面"}, {"LC_ALL=C.UTF-8", "STRIPER=" + c.command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("図面.gra"), good_converted);
}

INSTANTIATE_TEST_SUITE_P(
    StriperOne, FollowUpOutput,
    testing::Values(
        // In UTF-8, as the command wrote it: not taken for Shift-JIS.
        FollowUpCase{"Utf8Text", "echo 描いた *.GRA", "描いた 図面.gra\n図面: converted\n"},
        FollowUpCase{"NoOutput", ": *.GRA", "図面: converted\n"},
        // The name written for the quotes around the pattern; only the
        // first pattern stands for it.
        FollowUpCase{"PatternInQuotes", "echo \"drew *.GRA\" '*.GRA'",
                     "drew 図面.gra *.GRA\n図面: converted\n"},
        // Bytes that could begin a report of striper's, and do not.
        FollowUpCase{"LikeTheStartOfAReport", "printf '\\r\\n'; : *.GRA",
                     "\r\n図面: converted\n"},
        FollowUpCase{"LikeAReportWithoutItsPlace", "printf '\\r\\nX(ERR=5)\\r\\n'; : *.GRA",
                     "\r\nX(ERR=5)\r\n図面: converted\n"},
        FollowUpCase{"LikeBreak", "printf '*Brea'; : *.GRA", "*Brea図面: converted\n"}),
    case_name<FollowUpCase>);

// --- Finding striper -----------------------------------------------------------

// A copy of a program in dir/folder, runnable.
void copy_program(const TempDir& dir, const std::string& from, const std::string& to)
{
    dir.write(to, read_file(from));
    chmod(dir.file(to).c_str(), 0755);
}

TEST(FindingStriper, BesideItselfFirstThenOnPath)
{
    TempDir dir;
    mkdir(dir.file("bin").c_str(), 0755);
    mkdir(dir.file("path").c_str(), 0755);
    copy_program(dir, STRIPER_ONE_BINARY, "bin/striper-one");
    copy_program(dir, STRIPER_BINARY, "bin/striper");
    write_recording_striper(dir, "path/striper");
    dir.write("fig1.gra", good);
    RunResult beside = run_one(dir, {"fig1"}, utf8, dir.file("bin/striper-one"), dir.file("path"));
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_FALSE(dir.exists("path/striper.args"));
    EXPECT_EQ(dir.read("fig1.gra"), good_converted);

    unlink(dir.file("bin/striper").c_str());
    dir.write("fig2.gra", good);
    RunResult on_path = run_one(dir, {"fig2"}, utf8, dir.file("bin/striper-one"), dir.file("path"));
    EXPECT_EQ(on_path.status, 125);
    EXPECT_EQ(dir.read("path/striper.args"), "[fig2]\n");
}

TEST(FindingStriper, NamedByTheOption)
{
    TempDir dir;
    mkdir(dir.file("path").c_str(), 0755);
    copy_program(dir, STRIPER_BINARY, "path/my-striper");
    dir.write("fig1.gra", good);
    dir.write("fig2.gra", good);
    // A path as it is; a name on PATH.
    EXPECT_EQ(run_one(dir, {"--striper", dir.file("path/my-striper"), "fig1"}).status, 0);
    EXPECT_EQ(run_one(dir, {"--striper=my-striper", "fig2"}, utf8, STRIPER_ONE_BINARY,
                      dir.file("path"))
                  .status,
              0);
    EXPECT_EQ(dir.read("fig1.gra"), good_converted);
    EXPECT_EQ(dir.read("fig2.gra"), good_converted);
}

struct MissingCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
};

class StriperMissing : public testing::TestWithParam<MissingCase> {};

TEST_P(StriperMissing, EndsWithItsStatus)
{
    const MissingCase& c = GetParam();
    TempDir dir;
    mkdir(dir.file("bin").c_str(), 0755);
    copy_program(dir, STRIPER_ONE_BINARY, "bin/striper-one");
    dir.write("fig1.gra", good);
    dir.write("not-a-program", "#!/bin/sh\n");
    RunResult r = run_one(dir, c.args, {}, dir.file("bin/striper-one"), dir.file("empty"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("fig1.gra"), good);
}

INSTANTIATE_TEST_SUITE_P(
    StriperOne, StriperMissing,
    testing::Values(
        MissingCase{"Nowhere", {"fig1"}, 127,
                    "striper-one: striper is neither beside striper-one nor on PATH\n"},
        MissingCase{"NotOnPath", {"--striper=my-striper", "fig1"}, 127,
                    "striper-one: my-striper is not on PATH\n"},
        MissingCase{"NotRunnable", {"--striper=./not-a-program", "fig1"}, 126,
                    "striper-one: cannot start ./not-a-program: Permission denied\n"},
        MissingCase{"NoName", {"--striper=./not-a-program"}, 2,
                    "striper-one: needs the drawing's name (striper would ask for it)\n"
                    "usage: striper-one [--striper PROGRAM] FILE[.GRA] [/C]\n"},
        MissingCase{"OnlyTheSwitch", {"--striper=./not-a-program", "/C"}, 2,
                    "striper-one: needs the drawing's name (striper would ask for it)\n"
                    "usage: striper-one [--striper PROGRAM] FILE[.GRA] [/C]\n"},
        MissingCase{"OptionWithoutItsProgram", {"--striper"}, 2,
                    "striper-one: --striper needs the program\n"
                    "usage: striper-one [--striper PROGRAM] FILE[.GRA] [/C]\n"}),
    case_name<MissingCase>);

// --- Signals -------------------------------------------------------------------

// striper-one in a process group of its own, as a shell's job, with striper
// held at its first read of the work file (hold_read_shim).
class HeldRun {
public:
    HeldRun(const TempDir& dir, bool sigint_ignored) : dir_(dir)
    {
        dir.write("big.gra", good);
        if (pipe(out_) != 0 || pipe(err_) != 0)
            throw std::runtime_error("pipe failed");
        ExecVectors vectors({STRIPER_ONE_BINARY, "big.gra"},
                            {"LC_ALL=C.UTF-8", "HOLD_MARK=" + dir.file("held"),
                             "LD_PRELOAD=" + reachable_copy(HOLD_READ_SHIM_LIBRARY)});
        pid_ = start_program(dir, vectors, -1, out_[1], err_[1], [sigint_ignored] {
            if (sigint_ignored)
                signal(SIGINT, SIG_IGN);
            return setpgid(0, 0) == 0;
        });
        close(out_[1]);
        close(err_[1]);
    }
    ~HeldRun()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_[0]);
        close(err_[0]);
    }
    // Waits until striper holds in its conversion; its process id.
    pid_t striper_held()
    {
        if (!becomes([&] { return dir_.exists("held"); }))
            return -1;
        return std::stoi(dir_.read("held"));
    }
    int pid() const { return pid_; }
    // Waits for striper-one to end: the signal that ended it, or 0.
    int wait_for_signal()
    {
        out_text_ = read_to_end(out_[0]);
        err_text_ = read_to_end(err_[0]);
        waitpid(pid_, &status_, 0);
        return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    }
    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    const TempDir& dir_;
    int out_[2] = {-1, -1}, err_[2] = {-1, -1};
    pid_t pid_ = -1;
    int status_ = -1;
    std::string out_text_, err_text_;
};

// A set of signals in /proc/PID/status ("SigIgn", "SigCgt") holds signal.
bool in_signal_set(pid_t pid, const std::string& set, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(set + ":", 0) == 0)
            return (std::stoull(line.substr(set.size() + 1), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

const std::string break_line = "big.gra: not converted: *Break*; the input is in big.$$$\n";

struct SignalCase {
    const char* name;
    int signal;
    bool to_group; // as a terminal sends CTRL+C, to the whole job
};

class SignalDuringTheRun : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringTheRun, BreakThenEndsByTheSignal)
{
    const SignalCase& c = GetParam();
    TempDir dir;
    HeldRun run(dir, false);
    ASSERT_GT(run.striper_held(), 0);
    // A signal sent to striper-one alone must reach striper, or striper
    // holds for ever.
    kill(c.to_group ? -run.pid() : run.pid(), c.signal);
    EXPECT_EQ(run.wait_for_signal(), c.signal);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), break_line);
    EXPECT_EQ(dir.read("big.$$$"), good);
}

INSTANTIATE_TEST_SUITE_P(StriperOne, SignalDuringTheRun,
                         testing::Values(SignalCase{"Sigterm", SIGTERM, false},
                                         SignalCase{"Sighup", SIGHUP, false},
                                         SignalCase{"CtrlCToTheJob", SIGINT, true},
                                         SignalCase{"CtrlBackslashToTheJob", SIGQUIT, true}),
                         case_name<SignalCase>);

TEST(StriperOne, IgnoredSigintStaysIgnoredForBoth)
{
    TempDir dir;
    HeldRun run(dir, true);
    pid_t striper = run.striper_held();
    ASSERT_GT(striper, 0);
    EXPECT_TRUE(in_signal_set(striper, "SigIgn", SIGINT));
    EXPECT_TRUE(in_signal_set(striper, "SigCgt", SIGTERM));
    kill(-run.pid(), SIGINT); // discarded by both at once
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait_for_signal(), SIGTERM);
    EXPECT_EQ(run.err(), break_line);
}

} // namespace
