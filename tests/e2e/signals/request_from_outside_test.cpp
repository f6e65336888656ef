// A run ended by SIGTERM or SIGHUP (kill, timeout, a session that closes)
// does not wait for a key: nobody is at the keyboard for it. CTRL+C and
// CTRL+\ at the terminal keep the key prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {


bool settles_in(PtyRun& run, bool (*mode)(const termios&))
{
    return becomes([&] { return mode(run.settings()); });
}

struct EndCase {
    const char* name;
    std::string key; // typed; empty: the signal is sent
    int signal;
    bool key_prompt;
};

using test_support::PrintTo;

class EndAtTheNamePrompt : public testing::TestWithParam<EndCase> {};

TEST_P(EndAtTheNamePrompt, WaitsForAKeyOnlyAfterAKey)
{
    const EndCase& c = GetParam();
    TempDir dir;
    PtyRun run(dir, {});
    ASSERT_TRUE(run.wait_for(name_prompt_text, 30000));
    ASSERT_TRUE(settles_in(run, reads_keys_itself));
    if (c.key.empty())
        run.signal(c.signal);
    else
        run.send(c.key);
    const std::string before_end = "\x1b[2J\x1b[H" + name_prompt_text + "*Break*";
    if (c.key_prompt) {
        ASSERT_TRUE(run.wait_for(key_prompt_text, 30000)) << run.screen();
        ASSERT_TRUE(settles_in(run, reads_keys_itself));
        run.send("k");
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_EQ(run.screen(), before_end + as_shown("\r\n" + key_prompt_text + "\r\n"));
    } else {
        // No key is typed: the run must end by itself.
        EXPECT_EQ(run.wait_exit(30000), 0);
        EXPECT_EQ(run.screen(), before_end);
    }
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EndAtTheNamePrompt,
    testing::Values(EndCase{"Sigterm", "", SIGTERM, false},
                    EndCase{"Sighup", "", SIGHUP, false},
                    EndCase{"CtrlC", "\x03", 0, true},
                    EndCase{"StopKey", "\x1c", 0, true}),
    case_name<EndCase>);

} // namespace
