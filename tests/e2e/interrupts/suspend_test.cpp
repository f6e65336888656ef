// CTRL+Z: while the run is stopped the shell has its terminal as it was; when
// the run goes on it has its own mode back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "support/processes.h"
#include "support/pty.h"
#include "support/texts.h"

namespace {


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
