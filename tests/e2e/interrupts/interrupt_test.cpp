// How a run ends at a terminal: the key prompt after a failure or an
// interrupt, the interrupt keys and signals between two steps, and the pause.
//
// A big drawing of axis objects keeps the run busy. Every object name goes
// to the console, so while the test does not read the terminal the run soon
// blocks on its console output and cannot finish: a key typed then is sure
// to arrive in the middle of the conversion.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string clear_screen = "\x1b[2J\x1b[H";
// 何かキーを押してください
const std::string key_prompt =
    "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
const std::string error_53 = error_text(53);

const char ctrl_c = '\x03';
const char ctrl_s = '\x13';
const char ctrl_backslash = '\x1C'; // stands for the STOP key

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last n bytes of s, for messages.
std::string last_bytes(const std::string& s, std::size_t n)
{
    return s.substr(s.size() - std::min(s.size(), n));
}

// --- The big drawing ---------------------------------------------------------

const std::string big_name = "BIG.GRA";
const std::string big_work_name = "BIG.$$$";

struct BigDrawing {
    std::string input;
    std::string output; // the output file of a complete run
};

// 100000 objects "Scale(Y)" with a dashed line type and four lines each:
// about 11 MB in, 27 MB out, and a console line per object.
const BigDrawing& big_drawing()
{
    static const BigDrawing drawing = [] {
        const std::string header = "%Ngraph GRAF\r\n%Creator: interrupt test\r\n";
        const std::string line = "L,4,100,50,450,50,\r\n";
        // The dash type 1 of the attribute record becomes a solid line, and
        // each line is drawn as three dashes of 30 in its period of 100.
        const std::string dashes =
            "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
        std::string block_in = "%,-1,Scale(Y),\r\nA,3,1,10,0,\r\n";
        std::string block_out = "%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n";
        for (int i = 0; i < 4; ++i) {
            block_in += line;
            block_out += dashes;
        }
        BigDrawing d;
        d.input = header;
        d.output = header;
        d.input.reserve(header.size() + 100000 * block_in.size());
        d.output.reserve(header.size() + 100000 * block_out.size());
        for (int i = 0; i < 100000; ++i) {
            d.input += block_in;
            d.output += block_out;
        }
        return d;
    }();
    return drawing;
}

long file_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Waits, without reading the terminal, until the first block of the new
// file has been written.
::testing::AssertionResult conversion_has_begun(const TempDir& dir)
{
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // Before the rename the input bears the name; the new file under it is
    // empty until its first block.
    while (!dir.exists(big_work_name) || file_size(dir.file(big_name)) <= 0) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure() << "no output file written";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
}

// The output of an interrupted run: only whole records, each as a complete
// run writes it, and fewer than a complete run writes.
::testing::AssertionResult complete_records_of_a_part(const std::string& out)
{
    const std::string& full = big_drawing().output;
    if (out.empty() || out.size() >= full.size())
        return ::testing::AssertionFailure()
               << out.size() << " bytes written, a complete run writes " << full.size();
    if (full.compare(0, out.size(), out) != 0)
        return ::testing::AssertionFailure() << "the output differs from a complete run's";
    if (!ends_with(out, "\r\n"))
        return ::testing::AssertionFailure()
               << "the last record is cut: ..." << last_bytes(out, 30);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_as_complete_run(const std::string& out)
{
    if (out.size() != big_drawing().output.size() || out != big_drawing().output)
        return ::testing::AssertionFailure()
               << out.size() << " bytes written, a complete run writes " << big_drawing().output.size();
    return ::testing::AssertionSuccess();
}

// The work file still holds the input's bytes.
::testing::AssertionResult work_file_holds_the_input(const TempDir& dir)
{
    if (!dir.exists(big_work_name))
        return ::testing::AssertionFailure() << "no work file";
    std::string work = dir.read(big_work_name);
    if (work != big_drawing().input)
        return ::testing::AssertionFailure()
               << "work file of " << work.size() << " bytes, the input has " << big_drawing().input.size();
    return ::testing::AssertionSuccess();
}

// --- Key prompt ----------------------------------------------------------------

// The key prompt reads its key with the terminal's signals off, after its
// pause and after discarding the keys typed ahead: a key sent earlier
// would be lost.
::testing::AssertionResult key_awaited(PtyRun& run)
{
    if (!run.wait_for(key_prompt, 30000))
        return ::testing::AssertionFailure() << "no key prompt: " << last_bytes(run.screen(), 300);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (run.settings().c_lflag & ISIG) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure() << "the key prompt does not read a key";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
}

// Reads the screen for a while; true when nothing new came.
bool screen_stays(PtyRun& run, int ms)
{
    std::size_t before = run.screen().size();
    run.wait_for("\x01 never shown", ms);
    return run.screen().size() == before;
}

struct KeyPromptAnswer {
    const char* name;
    std::string keys; // typed at the prompt; empty: signal instead
    int signal;
};

using test_support::PrintTo;

class KeyPromptAfterFailure : public testing::TestWithParam<KeyPromptAnswer> {};

TEST_P(KeyPromptAfterFailure, WaitsThenEnds)
{
    const KeyPromptAnswer& c = GetParam();
    TempDir dir;
    PtyRun run(dir, {"NONE"});
    ASSERT_TRUE(key_awaited(run));
    // The run waits for its key and shows nothing more meanwhile.
    EXPECT_TRUE(screen_stays(run, 300)) << run.screen();
    if (c.keys.empty())
        run.signal(c.signal);
    else
        run.send(c.keys);
    EXPECT_EQ(run.wait_exit(), 0);

    std::string head =
        clear_screen + as_shown(banner_text + "\r\nNONE.GRA\r\n" + report_prefix(error_53));
    std::string tail = as_shown("\r\n\r\n" + key_prompt + "\r\n");
    const std::string& screen = run.screen();
    ASSERT_TRUE(screen.size() > head.size() + tail.size()) << screen;
    EXPECT_EQ(screen.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(screen.substr(head.size(), screen.size() - head.size() - tail.size()),
                                 std::regex("[0-9A-F]{4}:[0-9A-F]{4}")))
        << screen;
    // One key ends the wait, without an echo.
    EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);
    EXPECT_EQ(dir.entries(), Names{});
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KeyPromptAfterFailure,
    testing::Values(KeyPromptAnswer{"OrdinaryKey", "x", 0},
                    // At the prompt CTRL+C is just a key.
                    KeyPromptAnswer{"CtrlC", std::string(1, ctrl_c), 0},
                    KeyPromptAnswer{"Enter", "\r", 0},
                    // A run asked to go does not wait for a key.
                    KeyPromptAnswer{"Sigterm", "", SIGTERM},
                    KeyPromptAnswer{"Sighup", "", SIGHUP}),
    case_name<KeyPromptAnswer>);

// --- Interrupts in the middle of the conversion ----------------------------

struct InterruptCase {
    const char* name;
    std::string keys; // typed; empty: signal instead
    int signal;
    // SIGTERM and SIGHUP come from no one at the keyboard: no key prompt.
    bool key_prompt = true;
};

// What the console shows at the end of an interrupted conversion: the last
// object name, "*Break*" with no line end of its own, then the key prompt
// when the run waits for a key.
const std::string interrupted_screen_end =
    as_shown("Scale(Y)\r\n*Break*\r\n" + key_prompt + "\r\n");
const std::string interrupted_screen_end_without_prompt = as_shown("Scale(Y)\r\n*Break*");

std::size_t count(const std::string& s, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size()))
        ++n;
    return n;
}

void expect_interrupted_run(PtyRun& run, const TempDir& dir, bool waits_for_key = true)
{
    if (waits_for_key) {
        ASSERT_TRUE(key_awaited(run));
        run.send("x");
    }
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string& screen = run.screen();
    EXPECT_TRUE(ends_with(screen, waits_for_key ? interrupted_screen_end
                                             : interrupted_screen_end_without_prompt))
        << last_bytes(screen, 100);
    EXPECT_EQ(screen.find("*Break*"), screen.rfind("*Break*"));
    std::string out = dir.read(big_name);
    EXPECT_TRUE(complete_records_of_a_part(out));
    // Every object whose name the console showed is in the file, and at most
    // one more: its record is written before its name is shown.
    std::size_t objects = count(out, "%,-1,Scale(Y),\r\n");
    std::size_t shown = count(screen, "Scale(Y)\r\r\n");
    EXPECT_TRUE(objects == shown || objects == shown + 1)
        << objects << " objects written, " << shown << " shown";
    EXPECT_TRUE(work_file_holds_the_input(dir));
    EXPECT_EQ(dir.entries(), (Names{big_work_name, big_name}));
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

class InterruptDuringConversion : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptDuringConversion, LeavesCompleteRecordsAndTheWorkFile)
{
    const InterruptCase& c = GetParam();
    TempDir dir;
    dir.write(big_name, big_drawing().input);
    PtyRun run(dir, {big_name});
    ASSERT_TRUE(conversion_has_begun(dir));
    if (c.keys.empty())
        run.signal(c.signal);
    else
        run.send(c.keys);
    expect_interrupted_run(run, dir, c.key_prompt);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InterruptDuringConversion,
    testing::Values(InterruptCase{"CtrlC", std::string(1, ctrl_c), 0},
                    InterruptCase{"StopKey", std::string(1, ctrl_backslash), 0},
                    InterruptCase{"Sigint", "", SIGINT},
                    InterruptCase{"Sigterm", "", SIGTERM, false},
                    InterruptCase{"Sighup", "", SIGHUP, false}),
    case_name<InterruptCase>);

// --- The pause ---------------------------------------------------------------

// Reads the terminal until the output file has kept its size for a while;
// the size then.
long wait_until_output_stands(PtyRun& run, const TempDir& dir)
{
    long size = file_size(dir.file(big_name));
    int unchanged = 0;
    for (int round = 0; round < 200 && unchanged < 4; ++round) {
        run.wait_for("\x01 never shown", 200);
        long now = file_size(dir.file(big_name));
        unchanged = now == size ? unchanged + 1 : 0;
        size = now;
    }
    return size;
}

struct PauseCase {
    const char* name;
    std::string pause_keys;   // typed in the middle of the conversion
    std::string during_pause; // typed while paused; empty: signal instead
    int signal;
    bool ends_with_break;
    bool key_prompt = true; // after "*Break*"
};

class PauseDuringConversion : public testing::TestWithParam<PauseCase> {};

TEST_P(PauseDuringConversion, StopsBetweenTwoStepsUntilAKey)
{
    const PauseCase& c = GetParam();
    TempDir dir;
    dir.write(big_name, big_drawing().input);
    PtyRun run(dir, {big_name});
    ASSERT_TRUE(conversion_has_begun(dir));
    run.send(c.pause_keys);

    // Paused: with the console read again, the output stands still short
    // of the end, and the console shows nothing new.
    long paused_size = wait_until_output_stands(run, dir);
    EXPECT_GT(paused_size, 0);
    EXPECT_LT(paused_size, static_cast<long>(big_drawing().output.size()));
    EXPECT_TRUE(dir.exists(big_work_name));
    EXPECT_TRUE(screen_stays(run, 500));
    EXPECT_EQ(file_size(dir.file(big_name)), paused_size);
    EXPECT_EQ(run.screen().find("*Break*"), std::string::npos);

    // CTRL+S during the pause is taken and changes nothing.
    run.send(std::string(1, ctrl_s));
    EXPECT_TRUE(screen_stays(run, 500));
    EXPECT_EQ(file_size(dir.file(big_name)), paused_size);

    if (c.during_pause.empty())
        run.signal(c.signal);
    else
        run.send(c.during_pause);

    if (c.ends_with_break) {
        expect_interrupted_run(run, dir, c.key_prompt);
        return;
    }
    EXPECT_EQ(run.wait_exit(60000), 0);
    EXPECT_TRUE(same_as_complete_run(dir.read(big_name)));
    EXPECT_EQ(dir.entries(), Names{big_name});
    EXPECT_TRUE(ends_with(run.screen(), as_shown("Scale(Y)\r\n")));
    EXPECT_EQ(run.screen().find("*Break*"), std::string::npos);
    EXPECT_EQ(run.screen().find(key_prompt), std::string::npos);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

const std::string pause_key(1, ctrl_s);

INSTANTIATE_TEST_SUITE_P(
    Keys, PauseDuringConversion,
    testing::Values(
        PauseCase{"OrdinaryKeyResumes", pause_key, "x", 0, false},
        PauseCase{"EnterResumes", pause_key, "\r", 0, false},
        // During a pause CTRL+C is a key like any other.
        PauseCase{"CtrlCResumes", pause_key, std::string(1, ctrl_c), 0, false},
        PauseCase{"StopKeyEnds", pause_key, std::string(1, ctrl_backslash), 0, true},
        // A run asked to go does not wait for the end of the pause.
        PauseCase{"SigtermEnds", pause_key, "", SIGTERM, true, false},
        PauseCase{"SighupEnds", pause_key, "", SIGHUP, true, false},
        // Two presses between two steps count once.
        PauseCase{"TwoPausePressesCountOnce", pause_key + pause_key, "x", 0, false}),
    case_name<PauseCase>);

// --- Standard input or output not the terminal --------------------------------

enum class Stream { terminal, null_device, file, pipe };

// The tool with standard input and output each on the terminal or not, and
// standard error on the terminal.
class SplitRun {
public:
    SplitRun(const TempDir& dir, const std::vector<std::string>& args, Stream in, Stream out)
        : SplitRun(dir, STRIPER_BINARY, args, in, out)
    {
    }

    // Runs program instead of the tool.
    SplitRun(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
             Stream in, Stream out)
        : out_path_(dir.path() + ".out")
    {
        termios mode{};
        mode.c_iflag = ICRNL | IXON;
        mode.c_oflag = OPOST | ONLCR;
        mode.c_cflag = CS8 | CREAD;
        mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        const cc_t keys[][2] = {{VINTR, 3},  {VQUIT, 034},  {VERASE, 0177}, {VKILL, 025},
                                {VEOF, 4},   {VSTART, 021}, {VSTOP, 023},   {VSUSP, 032},
                                {VMIN, 1},   {VTIME, 0}};
        for (const auto& k : keys)
            mode.c_cc[k[0]] = k[1];
        cfsetispeed(&mode, B38400);
        cfsetospeed(&mode, B38400);
        if (openpty(&master_, &slave_, nullptr, &mode, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        tcgetattr(slave_, &before_);
        int out_pipe[2] = {-1, -1};
        if (out == Stream::pipe && pipe(out_pipe) != 0)
            throw std::runtime_error("pipe failed");
        int in_pipe[2] = {-1, -1};
        if (in == Stream::pipe && pipe(in_pipe) != 0)
            throw std::runtime_error("pipe failed");

        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        ExecVectors vectors(argv, {"TERM=xterm"});

        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(in == Stream::terminal ? slave_ : in == Stream::pipe ? in_pipe[0] : null_fd, 0);
            if (out == Stream::terminal)
                dup2(slave_, 1);
            else if (out == Stream::pipe)
                dup2(out_pipe[1], 1);
            else if (out == Stream::file)
                dup2(open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            else
                dup2(null_fd, 1);
            dup2(slave_, 2);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            if (chdir(dir.path().c_str()) != 0)
                _exit(127);
            execve(vectors.argv()[0], vectors.argv(), vectors.envp());
            _exit(127);
        }
        if (out == Stream::pipe) {
            close(out_pipe[1]);
            pipe_ = out_pipe[0];
        }
        if (in == Stream::pipe) {
            close(in_pipe[0]);
            input_pipe_ = in_pipe[1];
        }
    }

    ~SplitRun()
    {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
        if (pipe_ >= 0)
            close(pipe_);
        if (input_pipe_ >= 0)
            close(input_pipe_);
        unlink(out_path_.c_str());
    }

    void send(const std::string& keys) { static_cast<void>(!write(master_, keys.data(), keys.size())); }
    void signal(int number) { kill(pid_, number); }

    // Reads the terminal and the pipe until the tool has ended; its exit
    // status, -2 when it was still running after timeout_ms (then killed).
    int wait_exit(int timeout_ms = 30000)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                exited_ = true;
                return -2;
            }
            drain(20);
        }
        exited_ = true;
        for (int i = 0; i < 5; ++i)
            drain(10);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the terminal and the pipe for a while.
    void read_for(int ms)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline)
            drain(20);
    }

    const std::string& screen() const { return screen_; }
    const std::string& piped() const { return piped_; }
    std::string out_file() const { return read_file(out_path_); }
    termios settings() const
    {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    const termios& settings_before() const { return before_; }

private:
    void drain(int timeout_ms)
    {
        pollfd fds[2] = {{master_, POLLIN, 0}, {pipe_, POLLIN, 0}};
        if (poll(fds, pipe_ >= 0 ? 2 : 1, timeout_ms) <= 0)
            return;
        char buffer[65536];
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0)
                screen_.append(buffer, static_cast<std::size_t>(n));
        }
        if (pipe_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = read(pipe_, buffer, sizeof buffer);
            if (n > 0)
                piped_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string out_path_;
    int master_ = -1;
    int slave_ = -1;
    int pipe_ = -1;
    int input_pipe_ = -1; // kept open and never written: standard input waits
    int pid_ = -1;
    bool exited_ = false;
    std::string screen_;
    std::string piped_;
    termios before_{};
};

struct SplitCase {
    const char* name;
    Stream in;
    Stream out;
};

class ReportWithoutKeyPrompt : public testing::TestWithParam<SplitCase> {};

TEST_P(ReportWithoutKeyPrompt, EndsWithoutWaiting)
{
    const SplitCase& c = GetParam();
    TempDir dir;
    SplitRun run(dir, {"NONE"}, c.in, c.out);
    EXPECT_EQ(run.wait_exit(), 0);
    std::string console = c.out == Stream::terminal ? run.screen()
                          : c.out == Stream::pipe   ? run.piped()
                                                    : run.out_file();
    std::string head = c.out == Stream::terminal
                           ? clear_screen + as_shown(banner_text + "\r\nNONE.GRA\r\n" + report_prefix(error_53))
                           : banner_text + "\r\nNONE.GRA\r\n" + report_prefix(error_53);
    EXPECT_EQ(console.substr(0, head.size()), head);
    EXPECT_EQ(console.size(), head.size() + (c.out == Stream::terminal ? 12 : 11)) << console;
    EXPECT_EQ(run.screen().find(key_prompt), std::string::npos);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReportWithoutKeyPrompt,
    testing::Values(SplitCase{"OutputToFile", Stream::terminal, Stream::file},
                    SplitCase{"OutputToPipe", Stream::terminal, Stream::pipe},
                    SplitCase{"InputFromNullDevice", Stream::null_device, Stream::terminal}),
    case_name<SplitCase>);

TEST(ReportWithoutKeyPrompt, NeitherStreamATerminal)
{
    TempDir dir;
    RunResult run = run_striper(dir, {"NONE"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.size() - 11),
              banner_text + "\r\nNONE.GRA\r\n" + report_prefix(error_53));
    EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
    EXPECT_EQ(dir.entries(), Names{});
}

TEST(InterruptAtPipedNamePrompt, SignalEndsTheWaitForALine)
{
    // Standard input is a pipe that stays open and empty: the name prompt
    // waits for its line until a signal asks the run to end.
    TempDir dir;
    SplitRun run(dir, {}, Stream::pipe, Stream::file);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (run.out_file().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(run.out_file(), "Ngraph GRA File name Key in :");
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.out_file(), "Ngraph GRA File name Key in :*Break*");
    EXPECT_EQ(dir.entries(), Names{});
}

TEST(InterruptWithOutputRedirected, BreakIsTheLastThingWritten)
{
    // The keyboard is the terminal, the console output a pipe that is only
    // read after the interrupt.
    TempDir dir;
    dir.write(big_name, big_drawing().input);
    SplitRun run(dir, {big_name}, Stream::terminal, Stream::pipe);
    ASSERT_TRUE(conversion_has_begun(dir));
    run.send(std::string(1, ctrl_c));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(ends_with(run.piped(), "Scale(Y)\r\n*Break*"))
        << last_bytes(run.piped(), 100);
    EXPECT_EQ(run.screen(), "");
    EXPECT_TRUE(complete_records_of_a_part(dir.read(big_name)));
    EXPECT_TRUE(work_file_holds_the_input(dir));
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

TEST(PauseWithOutputRedirected, KeyboardStillPauses)
{
    TempDir dir;
    dir.write(big_name, big_drawing().input);
    SplitRun run(dir, {big_name}, Stream::terminal, Stream::pipe);
    ASSERT_TRUE(conversion_has_begun(dir));
    run.send(std::string(1, ctrl_s));
    long size = file_size(dir.file(big_name));
    for (int round = 0, unchanged = 0; round < 200 && unchanged < 4; ++round) {
        run.read_for(200);
        long now = file_size(dir.file(big_name));
        unchanged = now == size ? unchanged + 1 : 0;
        size = now;
    }
    EXPECT_LT(size, static_cast<long>(big_drawing().output.size()));
    EXPECT_TRUE(dir.exists(big_work_name));
    run.send("x");
    EXPECT_EQ(run.wait_exit(60000), 0);
    EXPECT_TRUE(ends_with(run.piped(), "Scale(Y)\r\n"));
    EXPECT_TRUE(same_as_complete_run(dir.read(big_name)));
    EXPECT_EQ(dir.entries(), Names{big_name});
}

TEST(KeysDuringConversion, OtherCommandsOfAPipelineAreLeftAlone)
{
    // The tool and a reader of its console output in one process group on
    // the terminal: the keyboard watcher's signals are for the tool alone.
    TempDir dir;
    dir.write(big_name, big_drawing().input);
    // The tool's path goes to the shell as an argument of its own, so that
    // blanks or quotes in it stay as they are.
    SplitRun run(dir, "/bin/sh", {"-c", "\"$1\" BIG.GRA | cat > console.txt", "sh", STRIPER_BINARY},
                 Stream::terminal, Stream::null_device);
    ASSERT_TRUE(conversion_has_begun(dir));
    for (int i = 0; i < 5; ++i)
        run.send("x");
    EXPECT_EQ(run.wait_exit(60000), 0);
    std::string console = dir.read("console.txt");
    EXPECT_TRUE(ends_with(console, "Scale(Y)\r\n")) << console.size() << " bytes shown";
    EXPECT_TRUE(same_as_complete_run(dir.read(big_name)));
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

} // namespace
