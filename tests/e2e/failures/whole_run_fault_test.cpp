// A run that fails or is interrupted, wherever that happens, leaves the
// input's bytes whole, under the input's name or in the work file, and an
// output of whole records only, each the line a complete run writes there.
//
// Failures come from crafted drawings, one for every error the pass can
// raise. Interrupts come as signals: at chosen steps, by keeping the run
// blocked on its console output while the signal arrives, and at moments
// spread over a large conversion.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/processes.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string header = "%Ngraph GRAF\r\n%Creator: fault test\r\n";

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// True when out ends with the three-line report of error `code`.
::testing::AssertionResult ends_with_report(const std::string& out, int code)
{
    const std::string report = report_prefix(error_text(code));
    const std::size_t location = std::string("XXXX:XXXX\r\n").size();
    if (out.size() < report.size() + location ||
        out.compare(out.size() - location - report.size(), report.size(), report) != 0 ||
        !ends_with_report_location(out))
        return ::testing::AssertionFailure()
               << "no report of error " << code << " at the end of: ..."
               << out.substr(out.size() - std::min<std::size_t>(out.size(), 160));
    return ::testing::AssertionSuccess();
}

// The output a complete run writes for input, with the same arguments.
std::string complete_output(const std::string& input, const std::vector<std::string>& args)
{
    TempDir dir;
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, args);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"}) << "the run on the good part failed: " << run.out;
    return dir.read("T.GRA");
}

// out is made of whole lines of complete, from its start.
::testing::AssertionResult whole_records_of(const std::string& out, const std::string& complete)
{
    if (out.size() > complete.size() || complete.compare(0, out.size(), out) != 0)
        return ::testing::AssertionFailure()
               << "the output (" << out.size() << " bytes) is not the start of a complete run's ("
               << complete.size() << " bytes)";
    if (!out.empty() && !ends_with(out, "\r\n"))
        return ::testing::AssertionFailure()
               << "the last record is cut: ..." << out.substr(out.size() - std::min<std::size_t>(out.size(), 40));
    return ::testing::AssertionSuccess();
}

// --- Failures in the pass --------------------------------------------------------

// Records of every kind that come through whole, ending inside an axis object
// with dash type 1 whose last record set value 2 to a non-zero number.
const std::string good_records = "%,-1,Frame,\r\n"
                                 "A,3,0,20,0,\r\n"
                                 "L,4,4000,3000,5200,3000,\r\n"
                                 "O,1,3,7,\r\n"
                                 "F,6,Helvetica,900,0,0,0,0,\r\n"
                                 "K,-1,text, with a comma,\r\n"
                                 "M,2,3980,2850,\r\n"
                                 "%,-1,Scale(Y),\r\n"
                                 "A,3,1,5,1,\r\n"
                                 "L,4,100,50,450,50,\r\n";
// Behind the failing record: never reached.
const std::string records_behind = "L,4,1,1,2,2,\r\nE\r\n";

struct LoopFailure {
    const char* name;
    std::vector<std::string> args;
    std::string failing_record;
    int code;
};

using test_support::PrintTo;

class FailureInTheLoop : public testing::TestWithParam<LoopFailure> {};

TEST_P(FailureInTheLoop, LeavesTheInputInTheWorkFileAndTheRecordsBeforeIt)
{
    const LoopFailure& c = GetParam();
    const std::string input = header + good_records + c.failing_record + "\r\n" + records_behind;
    const std::string expected = complete_output(header + good_records, c.args);

    TempDir dir;
    dir.write("T.GRA", input);
    RunResult run = run_striper(dir, c.args);
    EXPECT_TRUE(ends_with_report(run.out, c.code));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.$$$"), input));
    // Everything written before the failing record, and nothing of it.
    EXPECT_TRUE(same_text(dir.read("T.GRA"), expected));
}

INSTANTIATE_TEST_SUITE_P(
    EveryErrorOfARecord, FailureInTheLoop,
    testing::Values(
        LoopFailure{"RecordLongerThan32766Bytes", {"T"}, "M,2," + std::string(32763, '1'), 5},
        LoopFailure{"MalformedCharacterCode", {"T"}, "L,4,&K0001,0,0,0,", 2},
        LoopFailure{"FieldBeyond16Bits", {"T"}, "L,4,99999,0,0,0,", 6},
        LoopFailure{"TypeCharacterNotMet", {"T"}, "M,2,2.5%,0,", 13},
        LoopFailure{"MoreThan200Commas", {"T"}, "E" + std::string(201, ','), 9},
        LoopFailure{"TextRecordUnder6Characters", {"T"}, "K,-1", 5},
        LoopFailure{"DashLoopLimitBeyond16Bits", {"T"}, "L,4,-32767,0,-32700,0,", 6},
        LoopFailure{"ShortAttributeOfAnAxis", {"T"}, "A,1", 5},
        LoopFailure{"AttributeSwitchPositionPastTheEnd", {"T", "/C"}, "A,3,1,5,", 5},
        LoopFailure{"ORecordUnder5CharactersWithSwitch", {"T", "/C"}, "O,1", 5},
        LoopFailure{"FRecordWithFourCommasWithSwitch", {"T", "/C"}, "F,1,2,3,", 5},
        LoopFailure{"FRecordEndingInItsSixthCommaWithSwitch", {"T", "/C"}, "F,1,2,3,4,5,", 5}),
    case_name<LoopFailure>);

struct HeaderFailure {
    const char* name;
    std::string input;
    int code;
    std::string written; // the output file afterwards
};

class FailureAtTheHeader : public testing::TestWithParam<HeaderFailure> {};

TEST_P(FailureAtTheHeader, LeavesTheInputInTheWorkFile)
{
    const HeaderFailure& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", c.input);
    RunResult run = run_striper(dir, {"T"});
    EXPECT_TRUE(ends_with_report(run.out, c.code));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(same_text(dir.read("T.$$$"), c.input));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), c.written));
}

INSTANTIATE_TEST_SUITE_P(
    EveryErrorBeforeTheLoop, FailureAtTheHeader,
    testing::Values(HeaderFailure{"EmptyFile", "", 62, ""},
                    HeaderFailure{"EndOfTextFirst", "\x1A" "%Ngraph GRAF\r\n", 62, ""},
                    HeaderFailure{"OneRecord", "%Ngraph GRAF\r\n", 62, "%Ngraph GRAF\r\n"},
                    HeaderFailure{"OneRecordWithoutLineEnd", "%Ngraph GRAF", 62,
                                  "%Ngraph GRAF\r\n"},
                    HeaderFailure{"LongFirstRecord", std::string(32767, 'X') + "\r\nB\r\n", 5, ""},
                    HeaderFailure{"LongSecondRecord", "A\r\n" + std::string(40000, 'X'), 5,
                                  "A\r\n"}),
    case_name<HeaderFailure>);

// --- Failures at the rename: nothing changes ----------------------------------

struct RenameFailure {
    const char* name;
    std::string argument;
    std::vector<std::pair<std::string, std::string>> files; // before the run
    int code;
};

class FailureAtTheRename : public testing::TestWithParam<RenameFailure> {};

TEST_P(FailureAtTheRename, ChangesNoFile)
{
    const RenameFailure& c = GetParam();
    TempDir dir;
    Names before;
    for (const auto& [name, bytes] : c.files) {
        dir.write(name, bytes);
        before.push_back(name);
    }
    std::sort(before.begin(), before.end());
    RunResult run = run_striper(dir, {c.argument});
    EXPECT_TRUE(ends_with_report(run.out, c.code));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), before);
    for (const auto& [name, bytes] : c.files)
        EXPECT_EQ(dir.read(name), bytes) << name;
}

const std::string drawing = header + good_records;

INSTANTIATE_TEST_SUITE_P(
    EveryErrorOfTheRename, FailureAtTheRename,
    testing::Values(
        RenameFailure{"NoSuchFile", "T", {{"OTHER.GRA", drawing}}, 53},
        RenameFailure{"WorkFileLeftOver", "T", {{"T.GRA", drawing}, {"T.$$$", "old"}}, 58},
        RenameFailure{"WorkFileLeftOverInOtherCase", "T", {{"T.GRA", drawing}, {"t.$$$", "old"}},
                      58},
        RenameFailure{"RefusedCharacterInTheName", "T+X", {{"T+X.GRA", drawing}}, 64},
        RenameFailure{"DotInTheBaseName", "T.BAK", {{"T.BAK.GRA", drawing}}, 64},
        RenameFailure{"DriveLetter", "Q:T", {{"T.GRA", drawing}}, 68},
        RenameFailure{"DriveLetterAndRoot", "Q:\\T", {{"T.GRA", drawing}}, 76},
        RenameFailure{"MissingDirectory", "NODIR/T", {{"T.GRA", drawing}}, 76}),
    case_name<RenameFailure>);

// --- Interrupts ---------------------------------------------------------------

// Object j: a plain object with many lines, then an axis whose line becomes
// thirty dashes. Every object name goes to the console.
std::string interrupt_drawing(int objects)
{
    std::string block_end = "%,-1,Scale(X),\r\nA,3,1,10,0,\r\nL,4,1000,0,1000,3000,\r\n";
    std::string lines;
    for (int k = 0; k < 30; ++k)
        lines += "L,4," + std::to_string(100 * k) + ",200,"
                 + std::to_string(100 * k + 50) + ",900,\r\n";
    std::string input = header;
    for (int j = 1; j <= objects; ++j)
        input += "%,-1,Object " + std::to_string(j) + ",\r\nA,3,0,10,0,\r\n" + lines + block_end;
    return input;
}

struct Started {
    pid_t pid = -1;
};

// Starts the tool in dir with standard output on console_fd, standard input
// empty and standard error into a file beside dir.
Started start_tool(const TempDir& dir, const std::vector<std::string>& args, int console_fd)
{
    ExecVectors vectors(striper_argv(args), {});
    std::string errors = dir.path() + ".stderr";

    const int nothing = open("/dev/null", O_RDONLY);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Started started;
    started.pid = start_program(dir, vectors, nothing, console_fd, err);
    close(nothing);
    close(err);
    return started;
}

// Exit status, -1 when ended by a signal.
int wait_for_end(const Started& started)
{
    int status = 0;
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at + 2));
    return lines;
}

// The state an ended run may leave, after a failure or an interrupt at any
// point: the input whole under its name (nothing begun, or all done and the
// work file deleted), or in the work file with whole records written.
::testing::AssertionResult input_kept_and_whole_records(const TempDir& dir,
                                                        const std::string& input,
                                                        const std::string& complete)
{
    Names entries = dir.entries();
    if (entries == Names{"T.GRA"}) {
        std::string under_name = dir.read("T.GRA");
        if (under_name == input || under_name == complete)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no work file, and T.GRA (" << under_name.size()
               << " bytes) is neither the input nor the complete output";
    }
    if (entries != Names{"T.$$$"} && entries != Names{"T.$$$", "T.GRA"}) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "files left:";
        for (const std::string& name : entries)
            failure << " " << name;
        return failure;
    }
    if (dir.read("T.$$$") != input)
        return ::testing::AssertionFailure() << "the work file does not hold the input";
    return entries.size() == 2 ? whole_records_of(dir.read("T.GRA"), complete)
                               : ::testing::AssertionSuccess();
}

// Waits until the tool is stuck writing to the full pipe: the kernel names
// the pipe's write as what it waits in, or, where it does not tell, the tool
// sleeps and the pipe's contents have stopped changing.
::testing::AssertionResult blocked_on_console(pid_t pid, int read_end)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    auto deadline = Clock::now() + std::chrono::seconds(60);
    int last = -1;
    auto steady_since = Clock::now();
    while (Clock::now() < deadline) {
        if (first_line_of(proc + "/wchan").find("pipe_write") != std::string::npos)
            return ::testing::AssertionSuccess();
        int queued = 0;
        ioctl(read_end, FIONREAD, &queued);
        std::string stat = first_line_of(proc + "/stat");
        std::size_t state_at = stat.rfind(')');
        bool sleeping = state_at != std::string::npos && state_at + 2 < stat.size() &&
                        stat[state_at + 2] == 'S';
        if (queued != last || !sleeping) {
            last = queued;
            steady_since = Clock::now();
        } else if (Clock::now() - steady_since > std::chrono::seconds(1)) {
            return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionFailure() << "the tool never blocked on its console";
}

struct Interrupted {
    std::string console;
    int status = -1;
    // How far the run had read in its work file while it was held: the
    // offset of its descriptor of T.$$$, or -1 while it had none open.
    long long work_file_read = -1;
};

// Runs the tool with a console pipe of one page that already holds `filled`
// bytes, so that the run blocks on the first console write that does not
// fit; sends the signal while it is blocked, then reads the console to its
// end.
Interrupted interrupt_while_showing(const TempDir& dir, std::size_t filled, int signal_number)
{
    Interrupted result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    int capacity = fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
    EXPECT_EQ(capacity, 4096) << "the pipe's size cannot be set";
    std::string filler(filled, '#');
    EXPECT_EQ(write(pipe_ends[1], filler.data(), filler.size()),
              static_cast<ssize_t>(filler.size()));
    Started started = start_tool(dir, {"T"}, pipe_ends[1]);
    close(pipe_ends[1]);
    EXPECT_TRUE(blocked_on_console(started.pid, pipe_ends[0]));
    result.work_file_read = work_file_offset(started.pid);
    kill(started.pid, signal_number);
    // The run goes on to the end of what it is writing, then stops.
    result.console = read_to_end(pipe_ends[0]);
    close(pipe_ends[0]);
    result.status = wait_for_end(started);
    EXPECT_EQ(result.console.substr(0, filled), filler);
    result.console.erase(0, filled);
    unlink((dir.path() + ".stderr").c_str());
    return result;
}

// A record of the drawing, with what a complete run makes of it.
struct RecordDone {
    std::size_t input_start;    // where it begins in the input
    std::size_t input_end;      // and its end, behind CR LF
    std::string shown;          // its console line, or nothing
    bool expanded;              // an axis line, written as dash segments
    std::size_t output_before;  // the complete output's size in front of it
    std::size_t output_after;   // and behind it
};

// The records of interrupt_drawing, matched with the complete output: the
// header records and the object names are shown; the line records of the
// axis objects, whose line type is dashed, become the segments up to the
// next object.
std::vector<RecordDone> records_done(const std::string& input, const std::string& complete)
{
    std::vector<RecordDone> done;
    const std::vector<std::string> out = lines_of(complete);
    std::size_t input_end = 0, out_line = 0, output = 0;
    bool in_axis = false;
    for (const std::string& record : lines_of(input)) {
        RecordDone r{input_end, input_end + record.size(), "", false, output, output};
        input_end = r.input_end;
        if (done.size() < 2) {
            r.shown = record;
        } else if (record.starts_with("%,-1,")) {
            std::string name = record.substr(5, record.size() - 5 - 3);
            r.shown = name + "\r\n";
            in_axis = name.find("Scale") != std::string::npos;
        } else {
            r.expanded = in_axis && record.starts_with("L,");
        }
        do {
            if (out_line == out.size()) {
                ADD_FAILURE() << "the complete output ends before record " << done.size();
                return done;
            }
            output += out[out_line++].size();
        } while (r.expanded && out_line < out.size() && !out[out_line].starts_with("%"));
        r.output_after = output;
        done.push_back(r);
    }
    EXPECT_EQ(output, complete.size()) << "records and complete output do not match";
    return done;
}

// Where the first refill of the input falls.
enum class Refill { as_it_falls, inside_an_object_name, inside_an_axis_line };

struct StepCase {
    const char* name;
    int console_line; // a line in the write the run is held in
    int signal_number;
    Refill first_refill = Refill::as_it_falls;
};

constexpr std::size_t input_block = 64 * 1024;

// Line records that pass unchanged and show nothing, of `bytes` bytes in
// all (at least 28): each of 14 to 26 bytes, as its coordinates have one to
// four digits.
std::string padding_lines(std::size_t bytes)
{
    auto line_of = [](std::size_t size) {
        std::string record = "L,4,";
        for (int k = 0; k < 4; ++k) {
            std::size_t digits = std::min<std::size_t>(4, 1 + (size - 14) / 4 + ((size - 14) % 4 > static_cast<std::size_t>(k)));
            record += std::string(digits, '1') + ",";
        }
        return record + "\r\n";
    };
    std::string lines;
    for (; bytes > 52; bytes -= 14)
        lines += line_of(14);
    const std::size_t first = std::min<std::size_t>(26, bytes - 14);
    return lines + line_of(first) + line_of(bytes - first);
}

bool is_axis_line(const std::string& record, bool in_axis)
{
    return in_axis && record.starts_with("L,");
}

// interrupt_drawing, with line records in front of the first object that
// move the first refill inside a record of the kind asked for: the work
// file is read in blocks of 64 KiB.
std::string step_drawing(Refill first_refill)
{
    std::string input = interrupt_drawing(300);
    if (first_refill == Refill::as_it_falls)
        return input;
    std::size_t start = 0;
    bool in_axis = false;
    for (const std::string& record : lines_of(input)) {
        if (record.starts_with("%,-1,"))
            in_axis = record.find("Scale") != std::string::npos;
        const bool aimed_at = first_refill == Refill::inside_an_object_name
                                  ? record.starts_with("%,-1,Object")
                                  : is_axis_line(record, in_axis);
        if (aimed_at && start + 2000 >= input_block && start + 3 + 28 <= input_block) {
            // Its third byte becomes the last of the first block.
            input.insert(header.size(), padding_lines(input_block - 3 - start));
            return input;
        }
        start += record.size();
    }
    ADD_FAILURE() << "no record to move the refill into";
    return input;
}

class InterruptAtAStep : public testing::TestWithParam<StepCase> {};

// The console lines into a pipe are gathered and written before the drawing
// is set aside and at each refill of the input. The run checks for an
// interrupt after each step, so a signal that arrives while it is held in
// such a write ends it right behind the lines gathered: before the rename
// for the banner and the file name; at a refill, with the lines of every
// record read before it, and the output of those records and of the record
// read into, which the run finishes up to its first step (the first segment
// of an axis line waits for that check, so none is written).
TEST_P(InterruptAtAStep, EndsRightBehindTheLinesWritten)
{
    const StepCase& c = GetParam();
    const std::string input = step_drawing(c.first_refill);
    const std::string complete = complete_output(input, {"T"});
    const std::vector<std::string> shown = [&] {
        TempDir dir;
        dir.write("T.GRA", input);
        return lines_of(run_striper(dir, {"T"}).out);
    }();
    const std::vector<RecordDone> records = records_done(input, complete);
    ASSERT_GT(shown.size(), static_cast<std::size_t>(c.console_line));
    std::string shown_before;
    for (int k = 0; k < c.console_line; ++k)
        shown_before += shown[static_cast<std::size_t>(k)];
    const std::string& line = shown[static_cast<std::size_t>(c.console_line)];
    ASSERT_LT(shown_before.size() + line.size(), 4096u) << "the line lies beyond one page";

    TempDir dir;
    dir.write("T.GRA", input);
    Interrupted run = interrupt_while_showing(dir, 4096 - shown_before.size() - line.size() + 1,
                                              c.signal_number);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(input_kept_and_whole_records(dir, input, complete));

    // The lines of a complete run up to a line behind the one that did not
    // fit, then the break.
    const std::string break_text = "*Break*";
    ASSERT_TRUE(ends_with(run.console, break_text)) << run.console;
    const std::string written = run.console.substr(0, run.console.size() - break_text.size());
    std::string lines;
    std::size_t lines_written = 0;
    while (lines_written < shown.size() && lines.size() < written.size())
        lines += shown[lines_written++];
    EXPECT_EQ(written, lines) << "not the lines of a complete run";
    EXPECT_GT(lines_written, static_cast<std::size_t>(c.console_line));

    if (run.work_file_read < 0) {
        // Held before the drawing was set aside: nothing has changed.
        EXPECT_LT(c.console_line, 2);
        EXPECT_EQ(run.console, console_lines({banner_text, "T.GRA"}) + break_text);
        EXPECT_EQ(dir.entries(), Names{"T.GRA"});
        return;
    }
    ASSERT_GE(c.console_line, 2) << "the work file was open before the file name was out";
    // Held at a refill, after `read` bytes of the work file.
    const auto read = static_cast<std::size_t>(run.work_file_read);
    std::string expected_console = console_lines({banner_text, "T.GRA"});
    std::size_t expected_output = 0;
    for (const RecordDone& r : records) {
        if (r.input_end <= read) {
            expected_console += r.shown;
            expected_output = r.output_after;
            continue;
        }
        // The record read into, if the refill fell inside one.
        if (r.input_start < read && !r.expanded)
            expected_output = r.output_after;
        if (c.first_refill != Refill::as_it_falls && read == input_block) {
            EXPECT_LT(r.input_start, read);
            EXPECT_EQ(r.expanded, c.first_refill == Refill::inside_an_axis_line);
            EXPECT_EQ(r.shown.empty(), c.first_refill == Refill::inside_an_axis_line);
        }
        break;
    }
    EXPECT_EQ(run.console, expected_console + break_text);
    EXPECT_TRUE(same_text(dir.read("T.GRA"), complete.substr(0, expected_output)));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfStep, InterruptAtAStep,
    testing::Values(StepCase{"AtTheBanner", 0, SIGTERM},
                    StepCase{"AtTheFileName", 1, SIGTERM},
                    StepCase{"AtTheFirstHeaderRecord", 2, SIGTERM},
                    StepCase{"AtTheSecondHeaderRecord", 3, SIGHUP},
                    StepCase{"AtTheFirstObject", 4, SIGTERM},
                    StepCase{"AtAnAxisObject", 5, SIGINT},
                    StepCase{"AfterTheFirstFlush", 120, SIGTERM},
                    StepCase{"DeepInTheLoop", 241, SIGQUIT},
                    // The refill inside a record whose step shows a line or
                    // writes a segment behind a check for an interrupt.
                    StepCase{"AtARefillInsideAnObjectName", 4, SIGTERM,
                             Refill::inside_an_object_name},
                    StepCase{"AtARefillInsideAnAxisLine", 5, SIGINT,
                             Refill::inside_an_axis_line}),
    case_name<StepCase>);

// Signals at moments spread over a whole conversion, from before the handlers
// are in place to after the end: whatever the moment, the files are in one of
// the states a run may leave.
TEST(InterruptAtAnyMoment, LeavesTheInputWholeAndWholeRecords)
{
    const std::string input = interrupt_drawing(6000);
    TempDir console_dir;
    const std::string console_path = console_dir.file("console");

    auto run_once = [&](const TempDir& dir, double delay_seconds, int signal_number) {
        int console = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        auto begin = Clock::now();
        Started started = start_tool(dir, {"T"}, console);
        close(console);
        if (signal_number != 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay_seconds));
            kill(started.pid, signal_number);
        }
        int status = wait_for_end(started);
        unlink((dir.path() + ".stderr").c_str());
        return std::make_pair(status, std::chrono::duration<double>(Clock::now() - begin).count());
    };

    std::string complete;
    double duration = 0;
    {
        TempDir dir;
        dir.write("T.GRA", input);
        auto [status, seconds] = run_once(dir, 0, 0);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(dir.entries(), Names{"T.GRA"});
        complete = dir.read("T.GRA");
        duration = seconds;
    }

    const double fractions[] = {0.0, 0.001, 0.003, 0.01, 0.03, 0.06, 0.1, 0.2,
                                0.35, 0.5, 0.65, 0.8, 0.95, 1.2};
    const int signals[] = {SIGTERM, SIGTERM, SIGHUP, SIGINT};
    int k = 0;
    for (double fraction : fractions) {
        int signal_number = signals[k++ % 4];
        SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " +
                     std::to_string(fraction) + " of a run");
        TempDir dir;
        dir.write("T.GRA", input);
        auto [status, seconds] = run_once(dir, fraction * duration, signal_number);
        (void)seconds;
        std::string console = read_file(console_path);
        // Ended by the signal itself (before the tool took the signals over,
        // or after it handed them back at the end of a complete run) or by
        // the tool: either way the files are in a state a run may leave.
        EXPECT_TRUE(input_kept_and_whole_records(dir, input, complete));
        if (status == -1)
            continue;
        EXPECT_EQ(status, 0);
        // A run that left the work file was interrupted and said so.
        if (dir.exists("T.$$$")) {
            EXPECT_TRUE(ends_with(console, "*Break*"))
                << console.substr(console.size() - std::min<std::size_t>(console.size(), 40));
        }
    }
}

} // namespace
