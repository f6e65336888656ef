// A drawing's texts on terminals of other character sets: EUC-JP, whose kana
// begin with the byte 0x8E (SS2 in ISO 8859 terms), ISO 8859-1, and
// Shift-JIS itself. Control characters show in a visible form in each; the
// bytes of the set's own characters pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/shown.h"
#include "support/texts.h"

namespace {

struct CharsetCase {
    const char* name;
    const char* locale;
    const char* source;  // localedef's sources of the locale
    const char* charset;
    std::string shown; // the object name's line on the screen
};

using test_support::PrintTo;

// Locales made for these tests with localedef in a directory of their own
// (LOCPATH): the system may lack them.
class OtherCharsetTerminal : public testing::TestWithParam<CharsetCase> {
protected:
    static void SetUpTestSuite()
    {
        locales_ = new TempDir;
        // The C library keeps the list of LOCPATH for the life of the
        // process; a checked build would call that a leak of the tool.
        locales_->write("leaks.supp", "leak:__argz_add_sep\n");
    }
    // Makes the locale of the case; false when localedef cannot.
    static bool make(const CharsetCase& c)
    {
        // Shift-JIS is no superset of ASCII to localedef (0x5C and 0x7E),
        // which warns and makes the locale all the same.
        std::string command = std::string("localedef -c --no-warnings=ascii -i ") + c.source +
                              " -f " + c.charset + " '" + locales_->file(c.locale) +
                              "' >/dev/null 2>&1";
        return std::system(command.c_str()) != -1 && locales_->exists(std::string(c.locale) + "/LC_CTYPE");
    }
    static void TearDownTestSuite()
    {
        delete locales_;
        locales_ = nullptr;
    }
    static std::vector<std::string> in_locale(const std::string& name)
    {
        return {"LOCPATH=" + locales_->path(), "LC_ALL=" + name,
                "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                    locales_->file("leaks.supp")};
    }
    static TempDir* locales_;
};

TempDir* OtherCharsetTerminal::locales_ = nullptr;

std::string screen_lines(const std::string& screen)
{
    std::string lines = screen;
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    return lines;
}

// ｱ軸 (a half-width kana and a kanji), then CSI 2J and BEL, then CSI as an
// 8-bit control (0x9B) and 2J.
const std::string object_name = "\xB1\x8E\xB2\x1b[2J\x07\x9B" "2J";

TEST_P(OtherCharsetTerminal, ShowsControlsVisiblyAndPassesTheSetsOwnCharacters)
{
    const CharsetCase& c = GetParam();
    if (!make(c))
        GTEST_SKIP() << "localedef could not make the locale " << c.locale;
    const std::string drawing = "%Ngraph GRAF\r\n%Creator: \x1b]0;owned\x07\r\n%,-1," +
                                object_name + ",\r\n";
    TempDir dir;
    dir.write("T.GRA", drawing);
    PtyRun run(dir, {"T"}, in_locale(c.locale));
    ASSERT_EQ(run.wait_exit(), 0) << shown(run.screen());
    const std::string expected = "%Ngraph GRAF\n%Creator: ^[]0;owned^G\n" + c.shown + "\n";
    EXPECT_NE(screen_lines(run.screen()).find(expected), std::string::npos)
        << shown(run.screen());
    const std::string after_clear = run.screen().substr(std::string("\x1b[2J\x1b[H").size());
    EXPECT_EQ(after_clear.find_first_of(std::string("\x1b\x07", 2)), std::string::npos)
        << shown(run.screen());
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, OtherCharsetTerminal,
    testing::Values(
        // The kana is 8E B1: its first byte is no control here.
        CharsetCase{"EucJp", "ja_JP.EUC-JP", "ja_JP", "EUC-JP", "\x8E\xB1\xBC\xB4^[[2J^G?2J"},
        // Neither character exists in ISO 8859-1.
        CharsetCase{"Latin1", "en_US.ISO-8859-1", "en_US", "ISO-8859-1", "??^[[2J^G?2J"},
        // No conversion: the Shift-JIS bytes as they are, but for a byte
        // from 0x80 to 0x9F that begins no whole double-byte character.
        CharsetCase{"ShiftJis", "ja_JP.SJIS", "ja_JP", "SHIFT_JIS", "\xB1\x8E\xB2^[[2J^GM-^[2J"}),
    [](const testing::TestParamInfo<CharsetCase>& row) { return std::string(row.param.name); });

} // namespace
