// CTRL+Z: while the run is stopped the shell has its terminal as it was; when
// the run goes on it has its own mode back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "support/pty.h"
#include "support/texts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until condition() holds; false when it still does not after a
// deadline long enough for a busy machine.
template <typename Condition>
bool becomes(Condition condition)
{
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The state letter of a process in /proc: 'T' while stopped by a signal.
char process_state(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    std::size_t end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < stat.size() ? stat[end_of_name + 2]
                                                                             : '?';
}

// The mode of the name prompt and of the key prompt: no line editing, no
// echo, and keys that do not raise signals.
bool reads_keys_itself(const termios& mode)
{
    return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

TEST(Suspend, GivesTheTerminalBackWhileStopped)
{
    TempDir dir;
    PtyRun run(PtyRun::AsJob{}, dir, {});
    ASSERT_TRUE(run.wait_for("Key in :", 30000));
    ASSERT_TRUE(becomes([&] { return reads_keys_itself(run.settings()); }));
    const int tool = run.foreground_group();
    ASSERT_GT(tool, 0);

    run.signal_foreground(SIGTSTP);
    // The tool puts the shell's settings back before it stops: once it is
    // stopped they must be there.
    ASSERT_TRUE(becomes([&] { return process_state(tool) == 'T'; })) << "the tool did not stop";
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()))
        << "stopped in the tool's mode";

    kill(tool, SIGCONT);
    EXPECT_TRUE(becomes([&] { return process_state(tool) != 'T' && reads_keys_itself(run.settings()); }))
        << "went on without its own mode";

    run.send("X\r");
    ASSERT_TRUE(run.wait_for("(ERR=53)", 30000)) << run.screen();
    ASSERT_TRUE(run.wait_for(key_prompt_text, 30000)) << run.screen();
    // The key prompt discards what was typed ahead, then sets its mode: a
    // key typed once the mode is set is read.
    ASSERT_TRUE(becomes([&] { return reads_keys_itself(run.settings()); }))
        << "the key prompt does not read a key";
    run.send("k");
    EXPECT_EQ(run.wait_exit(30000), 0);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

} // namespace
