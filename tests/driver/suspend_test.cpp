// CTRL+Z: while the run is stopped the shell has its terminal as it was; when
// the run goes on it has its own mode back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/pty.h"

namespace {

// Polls every 5 ms for up to 3 seconds, because the other process changes the terminal at a moment
// the test cannot know. The steady clock keeps the limit unaffected by changes of the system time.
bool settings_become(const PtyRun& run, bool (*wanted)(const termios&, const termios&),
                     const termios& reference)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!wanted(run.settings(), reference)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives the comparison the exact signature that settings_become takes as a function pointer.
bool same(const termios& a, const termios& b)
{
    return same_terminal_settings(a, b);
}

// The second parameter is there only to fit that signature; all three flags must be off.
bool line_editing_off(const termios& a, const termios&)
{
    return (a.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

TEST(Suspend, GivesTheTerminalBackWhileStopped)
{
    TempDir dir;
    PtyRun run(PtyRun::AsJob{}, dir, {});
    ASSERT_TRUE(run.wait_for("Key in :"));
    // The tool's own mode must be seen first, or the check after SIGTSTP could pass on settings
    // that had never changed.
    ASSERT_TRUE(settings_become(run, line_editing_off, run.settings_before()));

    run.signal_foreground(SIGTSTP);
    EXPECT_TRUE(settings_become(run, same, run.settings_before())) << "stopped in the tool's mode";
    run.signal_foreground(SIGCONT);
    EXPECT_TRUE(settings_become(run, line_editing_off, run.settings_before()))
        << "went on without its own mode";

    run.send("X\r");
    ASSERT_TRUE(run.wait_for("(ERR=53)"));
    ASSERT_TRUE(run.wait_for("\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD"
                             "\x82\xBE\x82\xB3\x82\xA2")); // 何かキーを押してください
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.send("k");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

} // namespace
