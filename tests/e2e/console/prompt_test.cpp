// The name prompt, met at a terminal and with standard input from a pipe.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string prompt = "Ngraph GRA File name Key in :";
// 再入力してください
const std::string redo_request = "\x8D\xC4\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// 何かキーを押してください
const std::string key_prompt =
    "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
const std::string error_53 = error_text(53);
const std::string error_64 = error_text(64);
const char bell = '\x07';
const std::string records = "A\r\nB\r\n";

using Names = std::vector<std::string>;

// The screen behind the clearing of the text window; the clearing itself
// must be there, in either order of its two sequences.
std::string after_clear(const std::string& screen)
{
    for (const std::string clear : {"\x1b[2J\x1b[H", "\x1b[H\x1b[2J"})
        if (screen.compare(0, clear.size(), clear) == 0)
            return screen.substr(clear.size());
    return "(no clear-screen sequence) " + screen;
}

// Keys typed before the line editor has the terminal would meet the
// keyboard watcher instead; the editor reads with signals off, so wait for
// that (at most a second, in case it reads some other way).
void wait_for_line_editor(const PtyRun& run)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while ((run.settings().c_lflag & ISIG) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Types keys once the prompt has been shown count times.
void type_at_prompt(PtyRun& run, const std::string& keys, int count = 1)
{
    auto prompts_shown = [&] {
        int n = 0;
        for (std::size_t at = run.screen().find(prompt); at != std::string::npos;
             at = run.screen().find(prompt, at + prompt.size()))
            ++n;
        return n;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waiting for a byte the tool never writes reads the screen meanwhile.
    while (prompts_shown() < count && std::chrono::steady_clock::now() < deadline)
        run.wait_for("\x01", 20);
    ASSERT_GE(prompts_shown(), count) << run.screen();
    wait_for_line_editor(run);
    run.send(keys);
}

// The key prompt discards keys typed during its short pause, so keep
// pressing a key until the line end behind the prompt shows that one was
// taken; then the run ends.
int answer_key_prompt(PtyRun& run)
{
    for (int i = 0; i < 50; ++i) {
        run.send("x");
        if (run.wait_for(as_shown(key_prompt + "\r\n"), 200))
            break;
    }
    return run.wait_exit();
}

// The bytes the console shows for a good two-record file under name.
std::string converted(const std::string& shown_name)
{
    return banner_text + "\r\n" + shown_name + "\r\nA\r\nB\r\n";
}

} // namespace

// --- At a terminal ----------------------------------------------------------

TEST(NamePromptOnTerminal, ShowsPromptEchoesKeysAndConverts)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {});
    ASSERT_TRUE(run.wait_for(prompt));
    // Nothing stands behind the colon before the first key.
    EXPECT_EQ(after_clear(run.screen()), prompt);
    type_at_prompt(run, "t");
    EXPECT_TRUE(run.wait_for(prompt + "t"));
    run.send("\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(after_clear(run.screen()), as_shown(prompt + "t\r\n" + converted("t.GRA")));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), records);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

TEST(NamePromptOnTerminal, RefusedLinesAreAskedAgain)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {});
    type_at_prompt(run, "A,B\r", 1);
    type_at_prompt(run, "\"A\" B\r", 2);
    type_at_prompt(run, "T\r", 3);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(after_clear(run.screen()),
              as_shown(prompt + "A,B\r\n" + redo_request + "\r\n" + prompt + "\"A\" B\r\n" +
                       redo_request + "\r\n" + prompt + "T\r\n" + converted("T.GRA")));
    EXPECT_EQ(dir.read("T.GRA"), records);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

struct TypedName {
    const char* name;
    std::string keys;      // typed before Enter
    std::string echo;      // shown behind the prompt
    std::string on_disk;   // the file the line names
};

using test_support::PrintTo;

class TypedNames : public testing::TestWithParam<TypedName> {};

TEST_P(TypedNames, LineEditorGivesTheName)
{
    const TypedName& c = GetParam();
    TempDir dir;
    dir.write(c.on_disk, records);
    PtyRun run(dir, {});
    type_at_prompt(run, c.keys + "\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(after_clear(run.screen()), as_shown(prompt + c.echo + "\r\n" + converted(c.on_disk)));
    EXPECT_EQ(dir.entries(), Names{c.on_disk});
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedNames,
    testing::Values(
        TypedName{"QuotedBlanks", "\"  X  \"", "\"  X  \"", "  X  .GRA"},
        TypedName{"UnclosedQuote", "\"MY FILE", "\"MY FILE", "MY FILE.GRA"},
        TypedName{"BlanksAroundTrimmed", "  X  ", "  X  ", "X.GRA"},
        // Tab fills up to the next multiple of eight bytes.
        TypedName{"TabAfterOne", "A\tB", "A       B", "A       B.GRA"},
        TypedName{"TabAfterSeven", "ABCDEFG\tH", "ABCDEFG H", "ABCDEFG H.GRA"},
        TypedName{"TabAfterEight", "ABCDEFGH\tI", "ABCDEFGH        I", "ABCDEFGH        I.GRA"},
        TypedName{"TwoTabs", "AB\t\tC", "AB              C", "AB              C.GRA"},
        TypedName{"ShiftJisName", "\x83" "f\x81[\x83^", "\x83" "f\x81[\x83^",
                  "\x83" "f\x81[\x83^.GRA"}), // データ
    case_name<TypedName>);

struct EditedLine {
    const char* name;
    std::string keys;
    std::string on_disk;
};

class EditedLines : public testing::TestWithParam<EditedLine> {};

TEST_P(EditedLines, LineHoldsWhatTheKeysLeft)
{
    const EditedLine& c = GetParam();
    TempDir dir;
    dir.write(c.on_disk, records);
    PtyRun run(dir, {});
    type_at_prompt(run, c.keys + "\r");
    EXPECT_EQ(run.wait_exit(), 0);
    // How the screen is mended is the editor's own; the name line shows
    // what the line held.
    std::string screen = after_clear(run.screen());
    EXPECT_NE(screen.find(as_shown("\r\n" + converted(c.on_disk))), std::string::npos) << screen;
    EXPECT_EQ(dir.entries(), Names{c.on_disk});
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditedLines,
    testing::Values(EditedLine{"Delete", "XY\x7F\x7FT", "T.GRA"},
                    EditedLine{"CtrlH", "X\bT", "T.GRA"},
                    EditedLine{"OnEmptyLine", "\x7F\x7FT", "T.GRA"},
                    EditedLine{"AfterTab", "T\t\x7FU", "T      U.GRA"},
                    // Both bytes of "デ" go at once.
                    EditedLine{"DoubleByteCharacter", "T\x83" "f\x7FU", "TU.GRA"},
                    // Cursor keys move nothing, and their letters stay out.
                    EditedLine{"CursorKeys", "T\x1B[D\x1B[A\x1BOBU\x1B[1;5C", "TU.GRA"},
                    EditedLine{"LoneEscape", "\x1BT", "T.GRA"},
                    // A lead byte with no second byte behind it is dropped.
                    EditedLine{"LoneLeadByte", "T\x83", "T.GRA"}),
    case_name<EditedLine>);

TEST(NamePromptOnTerminal, KeysBeyond255BytesRingTheBell)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {});
    // 251 bytes; a Tab would add five blanks, four blanks fill the line,
    // then neither a blank nor a double-byte character fits.
    type_at_prompt(run, "T" + std::string(250, ' ') + "\t" + "    " + " " + "\x82\xA0" + "\r");
    EXPECT_EQ(run.wait_exit(), 0);
    std::string echo = "T" + std::string(250, ' ') + bell + "    " + bell + bell;
    EXPECT_EQ(after_clear(run.screen()), as_shown(prompt + echo + "\r\n" + converted("T.GRA")));
    EXPECT_EQ(dir.read("T.GRA"), records);
}

TEST(NamePromptOnTerminal, DoubleByteCharacterThatWouldOverflowIsRefusedWhole)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {});
    // 254 bytes: the lead byte alone would fit, the character does not.
    type_at_prompt(run, "T" + std::string(253, ' ') + "\x82\xA0" + "\r"); // あ
    EXPECT_EQ(run.wait_exit(), 0);
    std::string echo = "T" + std::string(253, ' ') + bell;
    EXPECT_EQ(after_clear(run.screen()), as_shown(prompt + echo + "\r\n" + converted("T.GRA")));
    EXPECT_EQ(dir.read("T.GRA"), records);
}

struct BreakCase {
    const char* name;
    std::string keys;      // typed at the prompt; empty: a SIGINT instead
    std::string echo;
};

class BreakAtPrompt : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakAtPrompt, EndsTheRunWithNoFileTouched)
{
    const BreakCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {});
    if (c.keys.empty()) {
        type_at_prompt(run, "");
        run.signal(SIGINT);
    } else {
        type_at_prompt(run, c.keys);
    }
    // Standard input and output are the terminal: the key prompt follows,
    // and the run waits there for a key.
    ASSERT_TRUE(run.wait_for(key_prompt)) << run.screen();
    EXPECT_FALSE(run.wait_for(as_shown(key_prompt + "\r\n"), 300)) << "did not wait for a key";
    EXPECT_EQ(answer_key_prompt(run), 0);
    EXPECT_EQ(after_clear(run.screen()),
              as_shown(prompt + c.echo + "*Break*" + "\r\n" + key_prompt + "\r\n"));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), records);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakAtPrompt,
                         testing::Values(BreakCase{"CtrlC", "\x03", ""},
                                         BreakCase{"CtrlCAfterKeys", "T.G\x03", "T.G"},
                                         BreakCase{"StopKey", "AB\x1C", "AB"},
                                         BreakCase{"Signal", "", ""}),
                         case_name<BreakCase>);

TEST(ConsoleOnTerminal, NameFromTheTailIsConvertedWithoutPrompt)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {"t"});
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(after_clear(run.screen()), as_shown(converted("T.GRA")));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), records);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

TEST(NamePromptOnTerminal, SettingsRestoredAfterAFailure)
{
    TempDir dir;
    PtyRun run(dir, {});
    type_at_prompt(run, "NONE\r");
    ASSERT_TRUE(run.wait_for(key_prompt)) << run.screen();
    EXPECT_EQ(answer_key_prompt(run), 0);
    std::string screen = after_clear(run.screen());
    std::string head = as_shown(prompt + "NONE\r\n" + banner_text + "\r\nNONE.GRA\r\n" +
                                report_prefix(error_53));
    EXPECT_EQ(screen.substr(0, head.size()), head);
    std::string tail = as_shown("\r\n\r\n" + key_prompt + "\r\n");
    EXPECT_EQ(screen.substr(screen.size() - std::min(tail.size(), screen.size())), tail);
    EXPECT_EQ(dir.entries(), Names{});
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
}

// --- Standard input from a pipe -------------------------------------------

struct PipedCase {
    const char* name;
    std::string input;       // standard input
    std::string dialogue;    // what the console shows before the banner
};

class NamePromptFromPipe : public testing::TestWithParam<PipedCase> {};

TEST_P(NamePromptFromPipe, LineIsEchoedBehindThePrompt)
{
    const PipedCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", records);
    RunResult run = run_striper(dir, {}, c.input);
    EXPECT_EQ(run.out, c.dialogue + converted("T.GRA"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NamePromptFromPipe,
    testing::Values(
        PipedCase{"LineFeed", "T\n", prompt + "T\r\n"},
        PipedCase{"CrBeforeLfDropped", "T\r\n", prompt + "T\r\n"},
        PipedCase{"WithoutLineEnd", "T", prompt + "T\r\n"},
        PipedCase{"OnlyTheFirstLine", "T\nU\n", prompt + "T\r\n"},
        PipedCase{"ExtensionCut", "T.GRA\n", prompt + "T.GRA\r\n"},
        PipedCase{"RefusedThenAccepted", "A,B\nT\n",
                  prompt + "A,B\r\n" + redo_request + "\r\n" + prompt + "T\r\n"},
        PipedCase{"TextBehindQuoteRefused", "\"A\" B\n\"T\"\n",
                  prompt + "\"A\" B\r\n" + redo_request + "\r\n" + prompt + "\"T\"\r\n"},
        PipedCase{"CommaAloneRefused", ",\nT,\n T \n",
                  prompt + ",\r\n" + redo_request + "\r\n" + prompt + "T,\r\n" + redo_request +
                      "\r\n" + prompt + " T \r\n"},
        // At most 255 bytes of a line are kept, and shown.
        PipedCase{"LongLineCut", "T" + std::string(299, ' ') + "X\n",
                  prompt + "T" + std::string(254, ' ') + "\r\n"},
        PipedCase{"FullLineWithCrLf", "T" + std::string(254, ' ') + "\r\n",
                  prompt + "T" + std::string(254, ' ') + "\r\n"},
        PipedCase{"ByteBeyondFullLineDropped", "T" + std::string(254, ' ') + "X\r\n",
                  prompt + "T" + std::string(254, ' ') + "\r\n"}),
    case_name<PipedCase>);

struct PipedItem {
    const char* name;
    std::string line;
    std::string base_name;  // shown with ".GRA" behind it
    std::string error_text;
};

class PromptItems : public testing::TestWithParam<PipedItem> {};

TEST_P(PromptItems, ItemBecomesTheBaseName)
{
    const PipedItem& c = GetParam();
    TempDir dir;
    RunResult run = run_striper(dir, {}, c.line + "\n");
    std::string head =
        prompt + c.line + "\r\n" + banner_text + "\r\n" + c.base_name + ".GRA\r\n" +
        report_prefix(c.error_text);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(ends_with_report_location(run.out));
    EXPECT_EQ(run.out.size(), head.size() + 11);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.entries(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Items, PromptItems,
    testing::Values(
        PipedItem{"BlanksTrimmed", "  X  ", "X", error_53},
        PipedItem{"QuotedBlanksKept", "\"  X  \"", "  X  ", error_53},
        PipedItem{"UnclosedQuote", " \"  X", "  X", error_53},
        PipedItem{"BlanksBehindQuote", "\"X\" \t ", "X", error_53},
        PipedItem{"LeadingTabSkipped", "\tX", "X", error_53},
        PipedItem{"TrailingTabKept", "X\t", "X\t", error_64},
        PipedItem{"FullWidthSpacesTrimmed", "\x81\x40X\x81\x40", "X", error_53},
        PipedItem{"FullWidthCommaOrdinary", "A\x81\x43" "B", "A\x81\x43" "B", error_53},
        PipedItem{"FullWidthQuoteOrdinary", "\x81\x68" "A\x81\x68", "\x81\x68" "A\x81\x68",
                  error_53},
        PipedItem{"CommaInsideQuotes", "\"A,B\"", "A,B", error_64},
        // A lead byte takes the byte behind it, whatever it is, into one
        // character: that comma and that quote delimit nothing.
        PipedItem{"CommaBehindLeadByte", "A\x81,B", "A\x81,B", error_53},
        PipedItem{"QuoteBehindLeadByte", "\"A\x81\"B\"", "A\x81\"B", error_53},
        PipedItem{"LowerCaseKept", "x.gra", "x.gra", error_64},
        PipedItem{"UpperCaseExtensionCut", "x.GRA.old", "x", error_53},
        PipedItem{"EmptyLine", "", "", error_64},
        PipedItem{"BlanksOnly", "    ", "", error_64}),
    case_name<PipedItem>);

TEST(NamePromptFromPipeTail, BlankTailAsksForTheName)
{
    TempDir dir;
    dir.write("T.GRA", records);
    RunResult run = run_striper(dir, {" ", "", "  "}, "T\n");
    EXPECT_EQ(run.out, prompt + "T\r\n" + converted("T.GRA"));
    EXPECT_EQ(run.status, 0);
}

TEST(NamePromptFromPipeEnd, EndOfInputGivesTheEmptyName)
{
    for (const std::string& input : {std::string(), std::string("A,B\n")}) {
        SCOPED_TRACE("standard input: " + input);
        TempDir dir;
        dir.write(".GRA", records);
        RunResult run = run_striper(dir, {}, input);
        std::string dialogue = input.empty() ? prompt + "\r\n"
                                             : prompt + "A,B\r\n" + redo_request + "\r\n" + prompt +
                                                   "\r\n";
        std::string head = dialogue + banner_text + "\r\n.GRA\r\n" + report_prefix(error_64);
        EXPECT_EQ(run.out.substr(0, head.size()), head);
        EXPECT_TRUE(ends_with_report_location(run.out));
        EXPECT_EQ(run.out.size(), head.size() + 11);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.entries(), Names{".GRA"});
        EXPECT_EQ(dir.read(".GRA"), records);
    }
}
