// Console lines into a pipe are gathered as into a file and written out
// whenever the run reads on in the drawing: a reader of the pipe gets the
// names of each block of the drawing before the run goes past it, in whole
// lines, long before the run ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string headers = "%Ngraph GRAF\r\n%Creator: piped console\r\n";

// A drawing of many read blocks, whose objects each have a name and some
// line records that pass unchanged; with every record, where it ends in the
// drawing and the console line it is shown with (nothing for a line).
struct Drawing {
    std::string bytes;
    std::vector<std::size_t> record_ends;
    std::vector<std::string> shown;
};

Drawing named_objects(int count)
{
    Drawing d;
    auto add = [&](const std::string& record, const std::string& shown) {
        d.bytes += record;
        d.record_ends.push_back(d.bytes.size());
        d.shown.push_back(shown);
    };
    add("%Ngraph GRAF\r\n", "%Ngraph GRAF\r\n");
    add("%Creator: piped console\r\n", "%Creator: piped console\r\n");
    for (int k = 1; k <= count; ++k) {
        const std::string name = "Object " + std::to_string(k);
        add("%,-1," + name + ",\r\n", name + "\r\n");
        for (int j = 0; j < 20; ++j)
            add("L,4," + std::to_string(100 * j) + ",200," + std::to_string(k) + ",900,\r\n", "");
    }
    return d;
}

// The console once the run has done every record that lies whole in the
// first `read` bytes of the drawing.
std::string console_of_records_read(const Drawing& d, std::size_t read)
{
    std::string console = console_lines({banner_text, "T.GRA"});
    for (std::size_t k = 0; k < d.record_ends.size() && d.record_ends[k] <= read; ++k)
        console += d.shown[k];
    return console;
}

int queued_bytes(int read_end)
{
    int queued = 0;
    ioctl(read_end, FIONREAD, &queued);
    return queued;
}

enum class RunState { held, ended, lost };

// Waits until the run is held in a console write, with bytes in the pipe
// it waits to have read, or has ended (its status in status).
RunState wait_held_or_ended(pid_t pid, int read_end, int& status)
{
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (first_line_of(wchan).find("pipe_write") != std::string::npos &&
            queued_bytes(read_end) > 0)
            return RunState::held;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return RunState::ended;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return RunState::lost;
}

// A reader that reads the pipe only while the run waits for it to: each time
// the run is held, everything it wrote before is in the pipe, in whole lines
// of a complete run: the lines of every record it read before its last
// refill but one, and none of a record it has not read yet.
TEST(PipedConsole, ReaderGetsTheNamesOfEachBlockBeforeTheRunReadsOn)
{
    const Drawing d = named_objects(1500);
    ASSERT_GT(d.bytes.size(), 8u * 65536) << "the drawing must span several blocks";
    const std::string complete = console_of_records_read(d, d.bytes.size());
    TempDir dir;
    dir.write("T.GRA", d.bytes);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096), 4096) << "the pipe's size cannot be set";
    ASSERT_LT(4096u * 3, complete.size());
    ExecVectors vectors(striper_argv({"T"}), {});
    const int nothing = open("/dev/null", O_RDWR);
    const pid_t pid = start_program(dir, vectors, nothing, pipe_ends[1], nothing);
    close(nothing);
    close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    Reaper reaper{pid};

    std::string received;
    std::size_t read_before = 0; // the work file's offset when the run was last held
    int times_held_with_names = 0;
    int status = -1;
    for (;;) {
        const RunState state = wait_held_or_ended(pid, pipe_ends[0], status);
        ASSERT_NE(state, RunState::lost) << "the run neither waited for the reader nor ended";
        if (state == RunState::ended)
            break;
        const long long offset = work_file_offset(pid);
        std::string chunk(static_cast<std::size_t>(queued_bytes(pipe_ends[0])), '\0');
        ASSERT_EQ(read(pipe_ends[0], chunk.data(), chunk.size()),
                  static_cast<ssize_t>(chunk.size()));
        received += chunk;
        SCOPED_TRACE("held after " + std::to_string(offset) + " bytes of the drawing");
        // Whole lines of a complete run, in its order.
        ASSERT_TRUE(received.size() >= 2 && received.ends_with("\r\n")) << received;
        ASSERT_EQ(received, complete.substr(0, received.size()));
        if (offset < 0) {
            // Before the drawing is set aside: the banner and its name.
            EXPECT_EQ(received, console_lines({banner_text, "T.GRA"}));
            continue;
        }
        const auto read = static_cast<std::size_t>(offset);
        EXPECT_LE(received.size(), console_of_records_read(d, read).size())
            << "a line of a record not read yet";
        EXPECT_GE(received.size(), console_of_records_read(d, read_before).size())
            << "the lines of a block the run has gone past are missing";
        if (received.find("Object ") != std::string::npos)
            ++times_held_with_names;
        read_before = read;
    }
    reaper.reaped = true;
    received += read_to_end(pipe_ends[0]);
    close(pipe_ends[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(same_text(received, complete));
    EXPECT_TRUE(same_text(dir.read("T.GRA"), d.bytes));
    // The names came out block by block while the run went on: the run was
    // held with names read several times before it ended.
    EXPECT_GE(times_held_with_names, 3);
}

} // namespace
