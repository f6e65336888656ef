// What the tool does with every kind of file it is handed, with signals at
// any moment, with the owner of the drawing and with a disk that fills up:
// special files are refused before anything is renamed, an endless record
// can be interrupted, a finished run is never ended by a late signal, the
// new file keeps the drawing's owner, and a failed write leaves whole
// records only.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <ostream>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string error_53 = error_text(53);
const std::string error_61 = error_text(61);
// 何かキーを押してください
const std::string key_prompt =
    "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

// A small drawing with one axis line, and what a complete run makes of it.
const std::string drawing =
    "%Ngraph GRAF\r\n%Creator: hostile test\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\nL,4,100,50,450,50,\r\n";
const std::string converted =
    "%Ngraph GRAF\r\n%Creator: hostile test\r\n%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n"
    "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
const std::string converted_console =
    console_lines({banner_text, "T.GRA", "%Ngraph GRAF", "%Creator: hostile test", "Scale(Y)"});

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The console output of a run that showed lines and then failed with the
// report of error_text.
::testing::AssertionResult shows_then_reports(const std::string& out,
                                              const std::vector<std::string>& lines,
                                              const std::string& error_text)
{
    std::string head = console_lines(lines) + report_prefix(error_text);
    if (out.size() != head.size() + 11 || out.compare(0, head.size(), head) != 0 ||
        !ends_with_report_location(out))
        return ::testing::AssertionFailure() << "console output: " << out;
    return ::testing::AssertionSuccess();
}

struct stat status_of(const std::string& path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        info.st_mode = 0;
    return info;
}

// Every entry of dir with its kind, and a link with its target: what must
// stay as it was when a name is refused.
std::string snapshot(const TempDir& dir)
{
    std::string text;
    for (const std::string& name : dir.entries()) {
        struct stat info = status_of(dir.file(name));
        text += name;
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            ssize_t n = readlink(dir.file(name).c_str(), target, sizeof target);
            text += " -> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISREG(info.st_mode)) {
            text += " file " + std::to_string(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            text += " directory";
        } else {
            text += " special";
        }
        text += "\n";
    }
    return text;
}

// --- A run whose console output is read as it comes --------------------------

// The tool started in dir with standard input from /dev/null and standard
// output into a pipe that the test reads while the run goes on.
class WatchedRun {
public:
    WatchedRun(const TempDir& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {})
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        ExecVectors vectors(striper_argv(args), env);
        const int nothing = open("/dev/null", O_RDONLY);
        pid_ = start_program(dir, vectors, nothing, out[1], -1);
        close(nothing);
        close(out[1]);
        out_ = out[0];
    }
    ~WatchedRun()
    {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

    // Reads the output until it holds text; false after timeout_ms.
    bool wait_for(const std::string& text, int timeout_ms = 30000)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out_text_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !read_some(deadline))
                return out_text_.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int number) { kill(pid_, number); }

    // Reads the output to its end and waits for the tool: its exit status,
    // -1 when a signal ended it, -2 when it still ran after timeout_ms (it
    // is killed then).
    int wait_exit(int timeout_ms = 60000)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (read_some(deadline)) {
        }
        // The end of the output comes a moment before the end of the process.
        int status;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& out() const { return out_text_; }

private:
    // False at the end of the output or at the deadline.
    bool read_some(Clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{out_, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            return true;
        char buffer[65536];
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        out_text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string out_text_;
};

// --- Special files ---------------------------------------------------------

struct SpecialCase {
    const char* name;
    void (*make)(const TempDir& dir); // puts something other than a drawing at T.GRA
};

using test_support::PrintTo;

void link_to(const TempDir& dir, const std::string& target, const std::string& name = "T.GRA")
{
    ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0) << target;
}

void make_fifo(const TempDir& dir, const std::string& name)
{
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
}

void make_socket(const TempDir& dir)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = dir.file("T.GRA");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

class SpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFile, RefusedWithError53BeforeAnythingIsRenamed)
{
    TempDir dir;
    GetParam().make(dir);
    if (HasFatalFailure())
        return;
    const std::string before = snapshot(dir);
    // A FIFO would have the tool wait for a writer, a device read forever.
    WatchedRun run(dir, {"T"});
    EXPECT_EQ(run.wait_exit(), 0) << "the run did not end by itself";
    EXPECT_TRUE(shows_then_reports(run.out(), {banner_text, "T.GRA"}, error_53));
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFile,
    testing::Values(
        SpecialCase{"Fifo", [](const TempDir& d) { make_fifo(d, "T.GRA"); }},
        // The name is matched blind to case.
        SpecialCase{"FifoSpelledInLowerCase", [](const TempDir& d) { make_fifo(d, "t.gra"); }},
        SpecialCase{"Socket", make_socket},
        SpecialCase{"LinkToDevZero", [](const TempDir& d) { link_to(d, "/dev/zero"); }},
        SpecialCase{"LinkToDevNull", [](const TempDir& d) { link_to(d, "/dev/null"); }},
        SpecialCase{"LinkToAFifo",
                    [](const TempDir& d) {
                        make_fifo(d, "PIPE");
                        link_to(d, "PIPE");
                    }},
        SpecialCase{"DanglingLink", [](const TempDir& d) { link_to(d, "MISSING.GRA"); }},
        SpecialCase{"LinkThroughAMissingDirectory",
                    [](const TempDir& d) { link_to(d, "NOWHERE/T.GRA"); }},
        SpecialCase{"LinkToItself", [](const TempDir& d) { link_to(d, "T.GRA"); }},
        SpecialCase{"Directory", [](const TempDir& d) { mkdir(d.file("T.GRA").c_str(), 0755); }},
        SpecialCase{"LinkToADirectory",
                    [](const TempDir& d) {
                        mkdir(d.file("SUB").c_str(), 0755);
                        link_to(d, "SUB");
                    }}),
    case_name<SpecialCase>);

// --- Links to drawings ---------------------------------------------------------

// A link named like the drawing is replaced by a regular file with the
// converted drawing; the file it led to keeps the input, as sed -i does it.
TEST(LinkedDrawing, SymbolicLinkBecomesAFileAndItsTargetStays)
{
    TempDir dir;
    mkdir(dir.file("REAL").c_str(), 0755);
    dir.write("REAL/DRAW.GRA", drawing);
    chmod(dir.file("REAL/DRAW.GRA").c_str(), 0640);
    link_to(dir, "REAL/DRAW.GRA");
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, converted_console);
    EXPECT_EQ(dir.entries(), (Names{"REAL", "T.GRA"}));
    struct stat info = status_of(dir.file("T.GRA"));
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "T.GRA is no regular file";
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the mode of the file the link led to";
    EXPECT_EQ(dir.read("T.GRA"), converted);
    EXPECT_EQ(dir.read("REAL/DRAW.GRA"), drawing);
}

// Another user who can write the directory plants a symbolic link under
// the drawing's name in the moment between setting the input aside and
// creating the new file: the link is never followed, its target never
// emptied, and the input stays in the work file.
TEST(LinkedDrawing, LinkPlantedBeforeTheCreateIsNeverWrittenThrough)
{
    TempDir dir;
    dir.write("T.GRA", drawing);
    dir.write("VICTIM", "another user's file\n");
    RunResult run = run_striper(dir, {"T"}, "",
                                {"LD_PRELOAD=" + reachable_copy(PLANT_LINK_SHIM_LIBRARY),
                                 "PLANT_LINK=" + dir.file("T.GRA"),
                                 "PLANT_TARGET=" + dir.file("VICTIM")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
    EXPECT_NE(run.out.find(report_prefix(error_text(58))), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("VICTIM"), "another user's file\n");
    EXPECT_EQ(dir.read("T.$$$"), drawing);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("T.GRA").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the planted link was replaced";
}

// Another user who can write the directory moves the work file away in the
// moment before the tool opens it, and puts a link to a file that only the
// tool's user may read in its place: the file opened is not the drawing set
// aside, so the run ends with error 53 before anything of it is read, shown
// or written, and every file stays where it is.
struct SwappedWorkFileCase {
    const char* name;
    bool hard_link;
};

class SwappedWorkFile : public testing::TestWithParam<SwappedWorkFileCase> {};

TEST_P(SwappedWorkFile, NothingOfTheFileOpenedIsRead)
{
    TempDir dir;
    dir.write("T.GRA", drawing);
    const std::string secret = "%Ngraph GRAF\r\n%Creator: only mine\r\nA,3,1,10,0,\r\n";
    dir.write("SECRET", secret);
    ASSERT_EQ(chmod(dir.file("SECRET").c_str(), 0600), 0);
    std::vector<std::string> env = {"LD_PRELOAD=" + reachable_copy(PLANT_LINK_SHIM_LIBRARY),
                                    "PLANT_LINK=" + dir.file("T.$$$"),
                                    "PLANT_TARGET=" + dir.file("SECRET"),
                                    "PLANT_AWAY=" + dir.file("MOVED")};
    if (GetParam().hard_link)
        env.push_back("PLANT_HARD=1");
    RunResult run = run_striper(dir, {"T"}, "", env);
    EXPECT_TRUE(shows_then_reports(run.out, {banner_text, "T.GRA"}, error_text(53)));
    EXPECT_EQ(dir.entries(), (Names{"MOVED", "SECRET", "T.$$$"}));
    EXPECT_EQ(dir.read("MOVED"), drawing);
    EXPECT_EQ(dir.read("SECRET"), secret);
    struct stat info = status_of(dir.file("T.$$$"));
    if (GetParam().hard_link) {
        EXPECT_EQ(info.st_ino, status_of(dir.file("SECRET")).st_ino) << "the link was replaced";
    } else {
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SwappedWorkFile,
                         testing::Values(SwappedWorkFileCase{"HardLink", true},
                                         SwappedWorkFileCase{"SymbolicLink", false}),
                         case_name<SwappedWorkFileCase>);

TEST(LinkedDrawing, HardLinkIsSplit)
{
    TempDir dir;
    dir.write("OTHER.GRA", drawing);
    ASSERT_EQ(link(dir.file("OTHER.GRA").c_str(), dir.file("T.GRA").c_str()), 0);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, converted_console);
    EXPECT_EQ(dir.entries(), (Names{"OTHER.GRA", "T.GRA"}));
    EXPECT_EQ(dir.read("T.GRA"), converted);
    EXPECT_EQ(dir.read("OTHER.GRA"), drawing);
    EXPECT_EQ(status_of(dir.file("T.GRA")).st_nlink, 1u);
    EXPECT_EQ(status_of(dir.file("OTHER.GRA")).st_nlink, 1u);
}

// --- An endless record ---------------------------------------------------------

// A drawing whose first record is followed by NUL bytes to a size that no
// run reads through (a file with a hole costs no disk): the second record
// never ends, as with a link to /dev/zero.
const std::string endless_head = "%Ngraph GRAF\r\n";

off_t make_endless_drawing(const TempDir& dir)
{
    dir.write("T.GRA", endless_head);
    int fd = open(dir.file("T.GRA").c_str(), O_WRONLY);
    off_t size = 0;
    for (off_t candidate : {off_t{1} << 40, off_t{1} << 36, off_t{1} << 33}) {
        if (ftruncate(fd, candidate) == 0) {
            size = candidate;
            break;
        }
    }
    close(fd);
    return size;
}

std::string first_bytes(const std::string& path, std::size_t n)
{
    std::string bytes(n, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t got = fd >= 0 ? pread(fd, bytes.data(), n, 0) : -1;
    if (fd >= 0)
        close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// How far a process that has path open has read in it; -1 while none has.
long long read_position(const std::string& path)
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return -1;
    long long position = -1;
    while (dirent* p = readdir(processes)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        const std::string process = std::string("/proc/") + p->d_name;
        DIR* fds = opendir((process + "/fd").c_str());
        if (!fds)
            continue;
        while (dirent* f = readdir(fds)) {
            char target[4096];
            ssize_t n = readlink((process + "/fd/" + f->d_name).c_str(), target, sizeof target);
            if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != path)
                continue;
            std::string info = read_file(process + "/fdinfo/" + f->d_name);
            if (info.rfind("pos:", 0) == 0)
                position = std::max(position, std::stoll(info.substr(4)));
        }
        closedir(fds);
    }
    closedir(processes);
    return position;
}

// Waits until the tool has read far into the endless record of the work
// file in dir. Where /proc cannot tell, the console line shown before the
// record has to do.
::testing::AssertionResult deep_in_the_record(const TempDir& dir)
{
    if (access("/proc/self/fdinfo", R_OK) != 0)
        return ::testing::AssertionSuccess();
    char* real = realpath(dir.path().c_str(), nullptr);
    const std::string work = std::string(real ? real : dir.path().c_str()) + "/T.$$$";
    std::free(real);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (read_position(work) < (1 << 20)) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure() << "the tool does not read the work file";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

struct EndlessCase {
    const char* name;
    int signal;
};

class EndlessRecord : public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessRecord, SignalEndsTheRunInsideIt)
{
    TempDir dir;
    const off_t size = make_endless_drawing(dir);
    ASSERT_GT(size, 0) << "no file with a hole can be made here";
    WatchedRun run(dir, {"T"});
    const std::string shown = console_lines({banner_text, "T.GRA", "%Ngraph GRAF"});
    // The first record has been shown: the run reads the second one.
    ASSERT_TRUE(run.wait_for(shown)) << run.out();
    ASSERT_TRUE(deep_in_the_record(dir));
    run.signal(GetParam().signal);
    ASSERT_EQ(run.wait_exit(), 0) << "the run did not end on the signal";
    EXPECT_EQ(run.out(), shown + "*Break*");
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_EQ(dir.read("T.GRA"), endless_head);
    EXPECT_EQ(status_of(dir.file("T.$$$")).st_size, size) << "the work file holds the input";
    EXPECT_EQ(first_bytes(dir.file("T.$$$"), endless_head.size() + 4),
              endless_head + std::string(4, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndlessRecord,
                         testing::Values(EndlessCase{"Sigterm", SIGTERM},
                                         EndlessCase{"Sigint", SIGINT},
                                         EndlessCase{"Sighup", SIGHUP},
                                         EndlessCase{"Sigquit", SIGQUIT}),
                         case_name<EndlessCase>);

// At a terminal the interrupt keys end it the same way, with the key prompt.
TEST(EndlessRecord, InterruptKeysAtTheTerminalEndTheRunInsideIt)
{
    for (char key : {'\x03', '\x1C'}) { // CTRL+C, CTRL+\ (the STOP key)
        SCOPED_TRACE(key == '\x03' ? "CTRL+C" : "CTRL+\\");
        TempDir dir;
        const off_t size = make_endless_drawing(dir);
        ASSERT_GT(size, 0) << "no file with a hole can be made here";
        PtyRun run(dir, {"T"});
        ASSERT_TRUE(run.wait_for(as_shown("%Ngraph GRAF\r\n"))) << run.screen();
        ASSERT_TRUE(deep_in_the_record(dir));
        run.send(std::string(1, key));
        ASSERT_TRUE(run.wait_for(key_prompt, 60000)) << "the run did not end on the key";
        // The prompt reads its key with the terminal's signals off.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while ((run.settings().c_lflag & ISIG) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run.send("x");
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_TRUE(ends_with(run.screen(), as_shown("%Ngraph GRAF\r\n*Break*\r\n" + key_prompt + "\r\n")))
            << run.screen();
        EXPECT_EQ(dir.read("T.GRA"), endless_head);
        EXPECT_EQ(status_of(dir.file("T.$$$")).st_size, size);
        EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
    }
}

// --- Signals at the end of a run -------------------------------------------------

const std::string all_requests = "EXIT_SIGNALS=TERM,INT,HUP,QUIT,PIPE";

struct LateSignalCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out; // the console output of the run
};

class SignalsAtTheExit : public testing::TestWithParam<LateSignalCase> {};

// The signals come while the process ends, after the run's work is done:
// they find nothing to interrupt and must not end it.
TEST_P(SignalsAtTheExit, FinishedRunEndsWithStatus0)
{
    const LateSignalCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", drawing);
    std::vector<std::string> env = {"LD_PRELOAD=" + reachable_copy(EXIT_SIGNAL_SHIM_LIBRARY), all_requests};
    env.insert(env.end(), c.env.begin(), c.env.end());
    RunResult run = run_striper(dir, c.args, "", env);
    EXPECT_NE(run.err.find("exit signals sent"), std::string::npos) << "no signal was sent";
    EXPECT_EQ(run.status, 0) << "the finished run was ended by a signal";
    if (c.out.empty()) {
        EXPECT_TRUE(shows_then_reports(run.out, {banner_text, "NONE.GRA"}, error_53));
        EXPECT_EQ(dir.read("T.GRA"), drawing);
        return;
    }
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), converted);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SignalsAtTheExit,
    testing::Values(LateSignalCase{"CompleteConversion", {"T"}, {}, converted_console},
                    LateSignalCase{"AfterTheFollowUpCommand",
                                   {"T"},
                                   {"STRIPER=: *.GRA", "COMSPEC=/bin/true"},
                                   converted_console + ": T.GRA\r\n"},
                    // An empty expected output stands for the report of error 53.
                    LateSignalCase{"FailedRun", {"NONE"}, {}, ""}),
    case_name<LateSignalCase>);

TEST(SignalsAtTheExit, FinishedRunAtATerminalLeavesItsNormalSettings)
{
    TempDir dir;
    dir.write("T.GRA", drawing);
    PtyRun run(dir, {"T"}, {"LD_PRELOAD=" + reachable_copy(EXIT_SIGNAL_SHIM_LIBRARY), all_requests});
    EXPECT_EQ(run.wait_exit(), 0) << "the finished run was ended by a signal";
    EXPECT_NE(run.screen().find("exit signals sent"), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("*Break*"), std::string::npos);
    EXPECT_EQ(run.screen().find(key_prompt), std::string::npos);
    EXPECT_EQ(dir.read("T.GRA"), converted);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

// A SIGTERM sent as the run comes to its end, again and again: it either
// interrupts the run, whose files are then as an interrupt at that point
// leaves them, or comes too late and changes nothing. The process always
// ends with status 0.
TEST(SignalsAtTheEnd, SigtermRacingTheEndOfARun)
{
    // The rounds send the signal when another line has been shown, or when
    // the work file has just gone and the process is about to end.
    const std::vector<std::string> lines = {"%Ngraph GRAF\r\n", "%Creator: hostile test\r\n",
                                            "Scale(Y)\r\n", ""};
    int interrupted = 0, interrupted_complete = 0, finished = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string& line = lines[static_cast<std::size_t>(round) % lines.size()];
        TempDir dir;
        dir.write("T.GRA", drawing);
        WatchedRun run(dir, {"T"});
        ASSERT_TRUE(run.wait_for(line.empty() ? lines[0] : line)) << run.out();
        if (line.empty()) {
            auto deadline = Clock::now() + std::chrono::seconds(30);
            while (dir.exists("T.$$$") && Clock::now() < deadline) {
            }
        }
        run.signal(SIGTERM);
        ASSERT_EQ(run.wait_exit(), 0) << "console output: " << run.out();
        if (!ends_with(run.out(), "*Break*")) {
            ++finished;
            ASSERT_EQ(run.out(), converted_console);
            ASSERT_EQ(dir.entries(), Names{"T.GRA"});
            ASSERT_EQ(dir.read("T.GRA"), converted);
        } else if (dir.exists("T.$$$")) {
            ++interrupted;
            ASSERT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
            ASSERT_EQ(dir.read("T.$$$"), drawing);
            std::string out = dir.read("T.GRA");
            ASSERT_TRUE(converted.compare(0, out.size(), out) == 0 && ends_with(out, "\r\n"))
                << out;
        } else {
            // Between the delete of the work file and the end of the run.
            ++interrupted_complete;
            ASSERT_EQ(dir.entries(), Names{"T.GRA"});
            ASSERT_EQ(dir.read("T.GRA"), converted);
        }
    }
    std::cout << "[ figures  ] " << interrupted << " runs interrupted with the work file, "
              << interrupted_complete << " after it had gone, " << finished
              << " finished before the signal\n";
}

// --- Owner and group -------------------------------------------------------------

struct OwnerCase {
    const char* name;
    uid_t uid;
    gid_t gid;
    unsigned mode;
};

class OwnerKept : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerKept, RootConvertingAnotherUsersDrawing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const OwnerCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", drawing);
    ASSERT_EQ(chown(dir.file("T.GRA").c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(dir.file("T.GRA").c_str(), c.mode), 0);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, converted_console);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), converted);
    struct stat info = status_of(dir.file("T.GRA"));
    EXPECT_EQ(info.st_uid, c.uid);
    EXPECT_EQ(info.st_gid, c.gid);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerKept,
    testing::Values(OwnerCase{"OwnerReadsOnly", 65534, 65534, 0640},
                    OwnerCase{"OwnerAndOthers", 65534, 65534, 0604},
                    OwnerCase{"GroupOnly", 0, 65534, 0640},
                    // A change of owner clears these bits; the new file has
                    // them again.
                    OwnerCase{"SetUserId", 65534, 65534, 04755},
                    OwnerCase{"SetGroupId", 65534, 65534, 02750}),
    case_name<OwnerCase>);

// A user who may not give a file away gets it as its own, with the
// drawing's mode, and no word about it.
TEST(OwnerKept, RefusedChangeOfOwnerIsNoFailure)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the tool must run as another user than the drawing's owner";
    TempDir dir;
    dir.write("T.GRA", drawing);
    chmod(dir.file("T.GRA").c_str(), 0644);
    chmod(dir.path().c_str(), 0777);
    Launch launch;
    launch.argv = reachable_striper_argv({"T"});
    launch.prepare = as_nobody();
    RunResult run = run_program(dir, launch);
    chmod(dir.path().c_str(), 0755);
    ASSERT_NE(run.status, 126) << "cannot run the tool as user nobody";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, converted_console);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), converted);
    const passwd* nobody = getpwnam("nobody");
    struct stat info = status_of(dir.file("T.GRA"));
    EXPECT_EQ(info.st_uid, nobody ? nobody->pw_uid : 65534);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// --- A write that fails --------------------------------------------------------

// Records that pass unchanged, of many lengths, with line feeds and a CR
// behind a line feed inside some of them: a record's own bytes may hold
// CR LF, so only the tool knows where its records end.
struct Records {
    std::string input;
    std::vector<std::size_t> ends; // where each record ends in the output
    std::string output;
};

Records plain_records(int count)
{
    Records r;
    auto add = [&r](const std::string& text, const std::string& line_end) {
        r.input += text + line_end;
        r.output += text + "\r\n";
        r.ends.push_back(r.output.size());
    };
    add("%H1", "\r\n");
    add("%H2", "\r\n");
    for (int i = 0; i < count; ++i) {
        std::string text = "K,-1,record " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x');
        if (i % 5 == 0)
            text += "\n\r\nmore,"; // read as one record: the CR is behind a line feed
        add(text, "\r\n");
    }
    return r;
}

// The output of a run that stopped at byte limit: the records that end at
// or before it.
std::string whole_records_within(const Records& r, std::size_t limit)
{
    std::size_t keep = 0;
    for (std::size_t end : r.ends)
        if (end <= limit)
            keep = end;
    return r.output.substr(0, keep);
}

struct LimitCase {
    const char* name;
    int records;
    // The file-size limit, from where the records end in the output.
    std::size_t (*limit)(const Records& r);
};

class WriteStopsAtALimit : public testing::TestWithParam<LimitCase> {};

TEST_P(WriteStopsAtALimit, OutputKeepsOnlyWholeRecords)
{
    const LimitCase& c = GetParam();
    const Records r = plain_records(c.records);
    const rlim_t limit = c.limit(r);
    ASSERT_LT(limit, r.output.size());
    TempDir dir;
    dir.write("T.GRA", r.input);
    Launch launch;
    launch.argv = striper_argv({"T"});
    launch.prepare = [limit] {
        rlimit lower{limit, limit};
        // Ignored here, ignored in the tool: the write then fails.
        return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lower) == 0;
    };
    RunResult run = run_program(dir, launch);
    ASSERT_NE(run.status, 126) << "setrlimit failed";
    EXPECT_TRUE(shows_then_reports(run.out, {banner_text, "T.GRA", "%H1", "%H2"}, error_61));
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(dir.read("T.$$$") == r.input) << "the work file does not hold the input";
    std::string out = dir.read("T.GRA");
    std::string expected = whole_records_within(r, limit);
    EXPECT_TRUE(out == expected) << out.size() << " bytes left, " << expected.size()
                                 << " expected; the last ones: "
                                 << out.substr(out.size() - std::min<std::size_t>(out.size(), 40));
}

// Where the CR LF inside record n (counted from 0, the header records
// included) ends in the output; records 2, 7, 12, ... hold one.
std::size_t inner_cr_lf_end(const Records& r, std::size_t n)
{
    return r.output.find("\n\r\n", r.ends[n - 1]) + 3;
}

std::size_t inside_the_first_record(const Records&)
{
    return 3;
}
std::size_t behind_an_inner_cr_lf(const Records& r)
{
    return inner_cr_lf_end(r, 2);
}
std::size_t at_a_record_end(const Records& r)
{
    return r.ends[6];
}
std::size_t in_the_middle_of_a_record(const Records& r)
{
    return r.ends[9] + 7;
}
// With thousands of records the buffer is written out in the middle of
// the run, and the limit falls into a later one.
std::size_t behind_an_inner_cr_lf_far_on(const Records& r)
{
    return inner_cr_lf_end(r, 2 + 5 * 2000);
}
std::size_t in_a_record_far_on(const Records& r)
{
    return r.ends[4000] + 5;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WriteStopsAtALimit,
    testing::Values(LimitCase{"InsideTheFirstRecord", 20, inside_the_first_record},
                    LimitCase{"BehindACrLfInsideARecord", 20, behind_an_inner_cr_lf},
                    LimitCase{"AtTheEndOfARecord", 20, at_a_record_end},
                    LimitCase{"InTheMiddleOfARecord", 20, in_the_middle_of_a_record},
                    LimitCase{"BehindACrLfInsideARecordFarOn", 12000, behind_an_inner_cr_lf_far_on},
                    LimitCase{"InTheMiddleOfARecordFarOn", 12000, in_a_record_far_on}),
    case_name<LimitCase>);

// An axis drawing whose output is three times its size, with records of
// many lengths so that the disk fills at a different place in each case.
Records axis_records()
{
    Records r;
    r.input = "%H1\r\n%H2\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\n";
    for (int i = 0; i < 1500; ++i)
        r.input += "L,4,100,50," + std::to_string(450 + i % 500) + ",50,\r\n";
    return r;
}

class FullDisk : public testing::TestWithParam<const char*> {};

TEST_P(FullDisk, OutputKeepsOnlyWholeRecords)
{
    TempDir dir;
    const Records r = axis_records();
    RunResult run = run_on_small_disk(dir, r.input, GetParam());
    if (!dir.exists("entries.txt"))
        GTEST_SKIP() << "no file system of its own can be mounted here: " << run.out;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        shows_then_reports(run.out, {banner_text, "T.GRA", "%H1", "%H2", "Scale(Y)"}, error_61));
    EXPECT_EQ(dir.read("entries.txt"), "T.$$$\nT.GRA\n");
    EXPECT_TRUE(dir.read("after/T.$$$") == r.input) << "the work file does not hold the input";
    // What is left is the start of the new file, up to the end of a record.
    TempDir reference;
    reference.write("T.GRA", r.input);
    ASSERT_EQ(run_striper(reference, {"T"}).status, 0);
    const std::string complete = reference.read("T.GRA");
    const std::string out = dir.read("after/T.GRA");
    EXPECT_LT(out.size(), complete.size());
    EXPECT_TRUE(complete.compare(0, out.size(), out) == 0) << "not the start of the new file";
    EXPECT_TRUE(out.empty() || ends_with(out, "\r\n"))
        << "the last record is cut: ..." << out.substr(out.size() - std::min<std::size_t>(out.size(), 30));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDisk, testing::Values("40k", "52k", "64k", "76k"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string("Size") + row.param;
                         });

} // namespace
