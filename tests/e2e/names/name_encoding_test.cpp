// File names in the encoding of the user's system. A UTF-8 name is read by
// its UTF-8 characters: the byte that ends one (0x80 to 0x9F in the last
// place) is no Shift-JIS lead byte that would take the byte behind it, a dot
// or a slash, as its second. The drawing's own texts stay Shift-JIS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <wchar.h>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;

const std::string prompt = "Ngraph GRA File name Key in :";
const std::string records = "A\r\nB\r\n";
const std::string utf8_locale = "LC_ALL=C.UTF-8";
// The tests' runs have LANG=C already; no entry adds nothing.
const std::string no_locale = "";

std::vector<std::string> environment(const std::string& locale)
{
    return locale.empty() ? std::vector<std::string>{} : std::vector<std::string>{locale};
}

const char* locale_name(const std::string& locale)
{
    return locale.empty() ? "LANG=C" : "LC_ALL=C.UTF-8";
}

// --- A terminal's screen -----------------------------------------------------

// What a terminal of 80 columns shows for the bytes it receives: characters
// of its character set take one or two columns, BS moves left, CR to the
// start of the row, LF down; the clearing sequences of the tool are known.
class Screen {
public:
    enum class Charset { utf8, shift_jis };
    explicit Screen(Charset charset) : charset_(charset) {}

    void receive(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                i = escape(bytes, i);
                continue;
            }
            if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                ++row_;
            } else if (c == '\b') {
                column_ = column_ > 0 ? column_ - 1 : 0;
            } else if (c >= 0x20) {
                std::size_t n = 1;
                int width = character(bytes, i, n);
                put(bytes.substr(i, n), width);
                i += n;
                continue;
            }
            ++i;
        }
    }

    // The text of a row, without the blanks at its end.
    std::string row(std::size_t r) const
    {
        if (r >= rows_.size())
            return "";
        std::string text;
        for (const Cell& cell : rows_[r])
            if (!cell.continuation)
                text += cell.text.empty() ? " " : cell.text;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The first row that begins with text, or -1.
    int row_beginning(const std::string& text) const
    {
        for (std::size_t r = 0; r < rows_.size(); ++r)
            if (row(r).rfind(text, 0) == 0)
                return static_cast<int>(r);
        return -1;
    }

private:
    struct Cell {
        std::string text;
        bool continuation = false; // the right half of a wide character
    };
    static constexpr std::size_t columns = 80;

    std::vector<Cell>& line()
    {
        if (rows_.size() <= row_)
            rows_.resize(row_ + 1, std::vector<Cell>(columns));
        return rows_[row_];
    }

    // A cell written over: the other half of a wide character goes too.
    void blank_around(std::size_t col)
    {
        std::vector<Cell>& cells = line();
        if (cells[col].continuation && col > 0)
            cells[col - 1] = Cell{};
        if (col + 1 < columns && cells[col + 1].continuation)
            cells[col + 1] = Cell{};
        cells[col] = Cell{};
    }

    void put(const std::string& text, int width)
    {
        if (column_ + static_cast<std::size_t>(width) > columns) {
            column_ = 0;
            ++row_;
        }
        blank_around(column_);
        if (width == 2)
            blank_around(column_ + 1);
        std::vector<Cell>& cells = line();
        cells[column_].text = text;
        if (width == 2)
            cells[column_ + 1].continuation = true;
        column_ += static_cast<std::size_t>(width);
    }

    // ESC [ 2 J clears, ESC [ H homes, ESC [ K clears to the end of the row.
    std::size_t escape(const std::string& bytes, std::size_t i)
    {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
            ++end;
        std::string sequence = bytes.substr(i, end + 1 - i);
        if (sequence == "\x1b[2J") {
            rows_.clear();
        } else if (sequence == "\x1b[H") {
            row_ = 0;
            column_ = 0;
        } else if (sequence == "\x1b[K") {
            for (std::size_t col = column_; col < columns; ++col)
                line()[col] = Cell{};
        }
        return end + 1;
    }

    // The columns of the character at i; n is set to its bytes.
    int character(const std::string& bytes, std::size_t i, std::size_t& n) const
    {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        n = 1;
        if (c < 0x80)
            return 1;
        if (charset_ == Charset::shift_jis) {
            bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (lead && i + 1 < bytes.size()) {
                n = 2;
                return 2;
            }
            return 1;
        }
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        locale_t previous = uselocale(utf8);
        mbstate_t state{};
        wchar_t wide;
        std::size_t used = mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
        int width = 1;
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            n = 1; // shown as one replacement character
        } else {
            n = used;
            width = wcwidth(wide) < 0 ? 1 : wcwidth(wide);
        }
        uselocale(previous);
        return width;
    }

    Charset charset_;
    std::vector<std::vector<Cell>> rows_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

// --- At the name prompt --------------------------------------------------------

// Waits until the terminal's settings show that the line editor reads it:
// keys typed before would meet the terminal's own line discipline.
bool editor_reads(const PtyRun& run)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((run.settings().c_lflag & ISIG) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void type_at_prompt(PtyRun& run, const std::string& keys)
{
    ASSERT_TRUE(run.wait_for(prompt)) << run.screen();
    ASSERT_TRUE(editor_reads(run));
    run.send(keys);
}

// --- Names ending in each byte that Shift-JIS takes for a lead byte ------------

struct NameCase {
    std::string name;
    std::string character; // UTF-8
};

using test_support::PrintTo;

std::string hex(unsigned value)
{
    const char digits[] = "0123456789ABCDEF";
    return std::string{digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// Characters whose last byte is each of 0x80 to 0x9F: of three bytes behind
// a lead byte that Shift-JIS pairs with the second, and of two behind a
// byte that Shift-JIS takes alone. Then a character beginning with each of
// the bytes 0xE0 to 0xF4 that begin UTF-8 characters and are Shift-JIS lead
// bytes too, ending so that its last byte falls where a Shift-JIS character
// would begin, and is a lead byte there.
std::vector<NameCase> name_cases()
{
    std::vector<NameCase> cases;
    for (unsigned last = 0x80; last <= 0x9F; ++last) {
        cases.push_back({"ThreeBytesEndingIn" + hex(last),
                         std::string{'\xE3', '\x81', static_cast<char>(last)}});
        cases.push_back({"TwoBytesEndingIn" + hex(last),
                         std::string{'\xD0', static_cast<char>(last)}});
    }
    for (unsigned first = 0xE0; first <= 0xEF; ++first)
        cases.push_back({"ThreeBytesBeginningWith" + hex(first),
                         std::string{static_cast<char>(first), first == 0xE0 ? '\xA0' : '\x80',
                                     '\x81'}});
    for (unsigned first = 0xF0; first <= 0xF4; ++first)
        cases.push_back({"FourBytesBeginningWith" + hex(first),
                         std::string{static_cast<char>(first), first == 0xF0 ? '\x90' : '\x80',
                                     '\x80', '\x81'}});
    return cases;
}

class NameEndingInLeadByte : public testing::TestWithParam<NameCase> {};

// The drawing is X<character>.gra. Given as an argument (upper-cased to
// .GRA), typed or piped as X<character>.GRA, its name is found and it is
// converted in place; without the right reading the dot went into the last
// character, ".GRA" was added once more and the run ended with error 53.
TEST_P(NameEndingInLeadByte, IsFoundAndConvertedGivenTypedAndPiped)
{
    const std::string stem = "X" + GetParam().character;
    const std::string on_disk = stem + ".gra";
    const std::string shown = console_lines({banner_text, stem + ".GRA", "A", "B"});
    for (const std::string& locale : {utf8_locale, no_locale}) {
        SCOPED_TRACE(locale_name(locale));
        {
            SCOPED_TRACE("as the argument");
            TempDir dir;
            dir.write(on_disk, records);
            RunResult r = run_striper(dir, {on_disk}, "", environment(locale));
            EXPECT_EQ(r.out, shown);
            EXPECT_EQ(dir.entries(), Names{on_disk});
            EXPECT_EQ(dir.read(on_disk), records);
        }
        {
            SCOPED_TRACE("piped");
            TempDir dir;
            dir.write(on_disk, records);
            RunResult r = run_striper(dir, {}, stem + ".GRA\n", environment(locale));
            EXPECT_EQ(r.out, prompt + stem + ".GRA\r\n" + shown);
            EXPECT_EQ(dir.entries(), Names{on_disk});
        }
        {
            SCOPED_TRACE("typed");
            TempDir dir;
            dir.write(on_disk, records);
            PtyRun run(dir, {}, environment(locale));
            type_at_prompt(run, stem + ".GRA\r");
            EXPECT_EQ(run.wait_exit(), 0);
            EXPECT_NE(run.screen().find(prompt + as_shown(stem + ".GRA\r\n" + shown)),
                      std::string::npos)
                << run.screen();
            EXPECT_EQ(run.screen().find("(ERR="), std::string::npos) << run.screen();
            EXPECT_EQ(dir.entries(), Names{on_disk});
            EXPECT_EQ(dir.read(on_disk), records);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8Names, NameEndingInLeadByte, testing::ValuesIn(name_cases()),
                         case_name<NameCase>);

// --- What the name's characters decide -----------------------------------------

// あ, whose last byte 0x82 is a Shift-JIS lead byte.
const std::string a_utf8 = "\xE3\x81\x82";
// é in ISO 8859-1, a Shift-JIS lead byte as well.
const std::string e_acute_latin1 = "\xE9";
// 表 in Shift-JIS: its second byte is a backslash.
const std::string hyo_sjis = "\x95\x5C";

struct RuleCase {
    const char* name;
    std::vector<std::string> args;
    std::string on_disk; // the drawing, made first
    std::string shown;   // the name line
    int error;           // 0: converted in place
    bool zeroing = false;
    std::string directory = {}; // made first, for on_disk to lie in
};

const std::string drawing = "H1\r\nH2\r\nO,1,3,7,\r\n";
const std::string zeroed = "H1\r\nH2\r\nO,1,0,7,\r\n";

// Names of the entries of a directory, sorted.
Names entries_in(const std::string& path)
{
    Names names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class NameRules : public testing::TestWithParam<RuleCase> {};

TEST_P(NameRules, GoByTheCharactersOfTheName)
{
    const RuleCase& c = GetParam();
    for (const std::string& locale : {utf8_locale, no_locale}) {
        SCOPED_TRACE(locale_name(locale));
        TempDir dir;
        if (!c.directory.empty())
            mkdir(dir.file(c.directory).c_str(), 0755);
        dir.write(c.on_disk, drawing);
        RunResult r = run_striper(dir, c.args, "", environment(locale));
        if (c.error == 0) {
            EXPECT_EQ(r.out, console_lines({banner_text, c.shown, "H1", "H2"}));
            EXPECT_EQ(dir.read(c.on_disk), c.zeroing ? zeroed : drawing);
        } else {
            std::string head =
                console_lines({banner_text, c.shown}) + report_prefix(error_text(c.error));
            EXPECT_EQ(r.out.substr(0, head.size()), head);
            EXPECT_TRUE(ends_with_report_location(r.out)) << r.out;
            EXPECT_EQ(dir.read(c.on_disk), drawing);
        }
        EXPECT_EQ(dir.entries(), Names{c.directory.empty() ? c.on_disk : c.directory});
        if (!c.directory.empty()) {
            // No work file is left beside the drawing.
            EXPECT_EQ(entries_in(dir.file(c.directory)),
                      Names{c.on_disk.substr(c.directory.size() + 1)});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Utf8Names, NameRules,
    testing::Values(
        // The letters behind あ are upper-cased, and the lower-case name on
        // disk is found blind to case.
        RuleCase{"LettersBehindAreUpperCased", {a_utf8 + "b.gra"}, a_utf8 + "b.gra",
                 a_utf8 + "B.GRA", 0},
        RuleCase{"SwitchBehindIsFound", {a_utf8 + "/c"}, a_utf8 + ".GRA", a_utf8 + ".GRA", 0,
                 true},
        // In a directory named あ: the slash behind it separates.
        RuleCase{"SlashBehindSeparates", {a_utf8 + "/t"}, a_utf8 + "/t.gra", a_utf8 + "/T.GRA",
                 0, false, a_utf8},
        // The refused characters and a dot in the base name are refused
        // behind あ too.
        RuleCase{"RefusedCharacterBehind", {a_utf8 + "+x"}, a_utf8 + "+X.GRA", a_utf8 + "+X.GRA",
                 64},
        RuleCase{"DotBehindInTheBaseName", {a_utf8 + ".x.gra"}, a_utf8 + ".X.GRA",
                 a_utf8 + ".X.GRA", 64},
        // U+3000 is the full-width space of a UTF-8 name, trimmed like a
        // blank.
        RuleCase{"FullWidthSpacesTrimmed", {"\xE3\x80\x80" + a_utf8 + "\xE3\x80\x80"},
                 a_utf8 + ".gra", a_utf8 + ".GRA", 0},
        // Bytes that are no UTF-8 are a Shift-JIS name: the backslash of 表
        // does not separate, and its second byte is no letter.
        RuleCase{"ShiftJisNameKeepsItsCharacters", {hyo_sjis + "a/c"}, hyo_sjis + "A.GRA",
                 hyo_sjis + "A.GRA", 0, true}),
    case_name<RuleCase>);

TEST(PipedName, CutToTheLongestLineKeepsItsEncoding)
{
    // The line is cut at 255 bytes, in the middle of its last あ. The cut
    // does not make the line Shift-JIS: the "+" behind the first あ is
    // still a character of its own, and refused.
    const std::string directory = a_utf8 + "+";
    std::string file = "XY";
    for (int i = 0; i < 82; ++i)
        file += a_utf8;
    file += "\xE3\x81";
    const std::string name = directory + "/" + file;
    ASSERT_EQ(name.size(), 255u);
    for (const std::string& locale : {utf8_locale, no_locale}) {
        SCOPED_TRACE(locale_name(locale));
        TempDir dir;
        mkdir(dir.file(directory).c_str(), 0755);
        dir.write(directory + "/" + file + ".GRA", drawing);
        RunResult r = run_striper(dir, {}, name + "\x82" + a_utf8 + "\n", environment(locale));
        std::string head = prompt + name + "\r\n" + console_lines({banner_text, name + ".GRA"}) +
                           report_prefix(error_text(64));
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        EXPECT_EQ(dir.read(directory + "/" + file + ".GRA"), drawing);
    }
}

// --- The name line and the longest text ---------------------------------------

TEST(NameLine, LongerThanTheLongestTextEndsTheRunBeforeItIsShown)
{
    // 32,764 bytes and ".GRA" make 32,768: no text holds the name line.
    TempDir dir;
    RunResult r = run_striper(dir, {std::string(32764, 'A')});
    EXPECT_EQ(r.out.substr(0, console_lines({banner_text}).size()),
              console_lines({banner_text}));
    EXPECT_EQ(r.out.substr(console_lines({banner_text}).size(),
                           report_prefix(error_text(5)).size()),
              report_prefix(error_text(5)));
    EXPECT_TRUE(ends_with_report_location(r.out));
    EXPECT_EQ(r.out.find("AAAA"), std::string::npos);
    EXPECT_EQ(dir.entries(), Names{});

    // One byte less, and the name line is shown; no file system takes it.
    RunResult shorter = run_striper(dir, {std::string(32763, 'A')});
    const std::string shown = console_lines({banner_text, std::string(32763, 'A') + ".GRA"});
    EXPECT_EQ(shorter.out.substr(0, shown.size()), shown);
}

// --- Typed names keep their case ---------------------------------------------

TEST(TypedUtf8Name, KeepsItsCaseLikeAnyTypedName)
{
    // テスト ends in 0x88. Typed, ".gra" stays lower-case and is no ".GRA":
    // the base name holds a dot, as with "test.gra", and is refused.
    const std::string test_utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    for (const std::string& typed : {std::string("test"), test_utf8}) {
        SCOPED_TRACE(typed);
        TempDir dir;
        dir.write(typed + ".gra", records);
        RunResult r = run_striper(dir, {}, typed + ".gra\n", {utf8_locale});
        std::string head = prompt + typed + ".gra\r\n" +
                           console_lines({banner_text, typed + ".gra.GRA"}) +
                           report_prefix(error_text(64));
        EXPECT_EQ(r.out.substr(0, head.size()), head);

        r = run_striper(dir, {}, typed + ".GRA\n", {utf8_locale});
        EXPECT_EQ(r.out, prompt + typed + ".GRA\r\n" +
                             console_lines({banner_text, typed + ".GRA", "A", "B"}));
        EXPECT_EQ(dir.entries(), Names{typed + ".gra"});
    }
}

// --- The line editor's screen and line in every locale -------------------------

struct EditorCase {
    const char* name;
    std::string locale;
    Screen::Charset terminal;
    std::string keys;   // typed before Enter
    std::string line;   // what the line holds then: the file's base name
};

class ScreenAndLine : public testing::TestWithParam<EditorCase> {};

// The prompt's row shows the prompt and the line, the line names the file
// converted: after every edit the screen and the line agree, and the
// prompt's " :" stays.
TEST_P(ScreenAndLine, AgreeAfterTheEdits)
{
    const EditorCase& c = GetParam();
    TempDir dir;
    dir.write(c.line + ".GRA", records);
    PtyRun run(dir, {}, environment(c.locale));
    type_at_prompt(run, c.keys + "\r");
    EXPECT_EQ(run.wait_exit(), 0);
    Screen screen(c.terminal);
    screen.receive(run.screen());
    int row = screen.row_beginning(prompt.substr(0, 10));
    ASSERT_GE(row, 0) << run.screen();
    EXPECT_EQ(screen.row(static_cast<std::size_t>(row)), prompt + c.line) << run.screen();
    EXPECT_EQ(screen.row(static_cast<std::size_t>(row) + 2), c.line + ".GRA") << run.screen();
    EXPECT_EQ(dir.entries(), Names{c.line + ".GRA"});
    EXPECT_EQ(dir.read(c.line + ".GRA"), records);
}

// 図面 in the two character sets.
const std::string zumen_utf8 = "\xE5\x9B\xB3\xE9\x9D\xA2";
const std::string zu_utf8 = "\xE5\x9B\xB3";
const std::string zumen_sjis = "\x90\x7D\x96\xCA";
const std::string zu_sjis = "\x90\x7D";
// A Shift-JIS character whose two bytes also begin a UTF-8 character of
// three: the byte typed behind it tells.
const std::string ambiguous_sjis = "\xE8\xA6";

constexpr auto utf8_terminal = Screen::Charset::utf8;
constexpr auto sjis_terminal = Screen::Charset::shift_jis;

INSTANTIATE_TEST_SUITE_P(
    EveryLocale, ScreenAndLine,
    testing::Values(
        // Without a locale, on a UTF-8 terminal: the UTF-8 characters typed
        // are read as UTF-8, two columns wide.
        EditorCase{"NoLocaleCtrlWTwice", no_locale, utf8_terminal,
                   "ab " + zumen_utf8 + "\x17\x17T", "T"},
        EditorCase{"NoLocaleCtrlWOnce", no_locale, utf8_terminal, "ab " + zumen_utf8 + "\x17T",
                   "ab T"},
        EditorCase{"NoLocaleBackspaceThenCtrlU", no_locale, utf8_terminal,
                   "ab " + zumen_utf8 + "\x7F\x15T", "T"},
        EditorCase{"NoLocaleBackspace", no_locale, utf8_terminal,
                   "ab " + zumen_utf8 + "\x7FT", "ab " + zu_utf8 + "T"},
        // On a Shift-JIS terminal the same keys come as Shift-JIS.
        EditorCase{"NoLocaleShiftJisCtrlWTwice", no_locale, sjis_terminal,
                   "ab " + zumen_sjis + "\x17\x17T", "T"},
        EditorCase{"NoLocaleShiftJisBackspace", no_locale, sjis_terminal,
                   "ab " + zumen_sjis + "\x7FT", "ab " + zu_sjis + "T"},
        EditorCase{"NoLocaleShiftJisBackspaceThenCtrlU", no_locale, sjis_terminal,
                   "ab " + zumen_sjis + "\x7F\x15T", "T"},
        EditorCase{"NoLocaleAmbiguousThenLetter", no_locale, sjis_terminal,
                   "T" + ambiguous_sjis + "X", "T" + ambiguous_sjis + "X"},
        EditorCase{"NoLocaleAmbiguousThenBackspace", no_locale, sjis_terminal,
                   "T" + ambiguous_sjis + "\x7FU", "TU"},
        EditorCase{"NoLocaleAmbiguousAtTheEnd", no_locale, sjis_terminal,
                   "T" + ambiguous_sjis, "T" + ambiguous_sjis},
        // A line is one character set: behind a Shift-JIS character the
        // ambiguous bytes are Shift-JIS at once.
        EditorCase{"NoLocaleShiftJisLineStaysShiftJis", no_locale, sjis_terminal,
                   zu_sjis + ambiguous_sjis + "\x82\xA0", zu_sjis + ambiguous_sjis + "\x82\xA0"},
        // In a UTF-8 locale.
        EditorCase{"Utf8CtrlWTwice", utf8_locale, utf8_terminal,
                   "ab " + zumen_utf8 + "\x17\x17T", "T"},
        EditorCase{"Utf8BackspaceThenCtrlU", utf8_locale, utf8_terminal,
                   "ab " + zumen_utf8 + "\x7F\x15T", "T"},
        EditorCase{"Utf8Backspace", utf8_locale, utf8_terminal, "ab " + zumen_utf8 + "\x7FT",
                   "ab " + zu_utf8 + "T"}),
    case_name<EditorCase>);

// --- Locales of other character sets -------------------------------------------

// Locales that the system may lack, made for the tests with localedef in a
// directory of their own (LOCPATH).
class OtherLocales : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        locales_ = new TempDir;
        struct Made {
            const char* source;
            const char* charset;
            const char* name;
        };
        for (const Made& m : {Made{"en_US", "ISO-8859-1", "en_US.ISO-8859-1"},
                              Made{"ja_JP", "SHIFT_JIS", "ja_JP.SJIS"}}) {
            // The output is a path, so that localedef writes the locale into
            // that directory and not into the system's locale archive.
            // Shift-JIS is no superset of ASCII to localedef (0x5C and
            // 0x7E), which warns and makes the locale all the same.
            std::string command = std::string("localedef -c --no-warnings=ascii -i ") +
                                  m.source + " -f " + m.charset + " '" +
                                  locales_->file(m.name) + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == -1)
                break;
        }
        // The C library keeps the list of LOCPATH for the life of the
        // process; a checked build would call that a leak of the tool.
        locales_->write("leaks.supp", "leak:__argz_add_sep\n");
    }
    static void TearDownTestSuite()
    {
        delete locales_;
        locales_ = nullptr;
    }
    void SetUp() override
    {
        for (const char* name : {"en_US.ISO-8859-1", "ja_JP.SJIS"})
            if (!locales_->exists(std::string(name) + "/LC_CTYPE"))
                GTEST_SKIP() << "localedef could not make the locale " << name;
    }
    static std::vector<std::string> in_locale(const std::string& name)
    {
        return {"LOCPATH=" + locales_->path(), "LC_ALL=" + name,
                "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                    locales_->file("leaks.supp")};
    }
    static TempDir* locales_;
};

TempDir* OtherLocales::locales_ = nullptr;

const std::string latin1 = "en_US.ISO-8859-1";
const std::string shift_jis_locale = "ja_JP.SJIS";

TEST_F(OtherLocales, ByteByByteNameEndingInALeadByteIsFound)
{
    // é in ISO 8859-1 is 0xE9, a Shift-JIS lead byte.
    const std::string stem = "X" + e_acute_latin1;
    const std::string shown = console_lines({banner_text, stem + ".GRA", "A", "B"});
    TempDir dir;
    dir.write(stem + ".gra", records);
    EXPECT_EQ(run_striper(dir, {stem + ".gra"}, "", in_locale(latin1)).out, shown);
    EXPECT_EQ(run_striper(dir, {}, stem + ".GRA\n", in_locale(latin1)).out,
              prompt + stem + ".GRA\r\n" + shown);
    PtyRun run(dir, {}, in_locale(latin1));
    type_at_prompt(run, stem + ".GRA\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.screen().find(prompt + stem + as_shown(".GRA\r\n")), std::string::npos)
        << run.screen();
    EXPECT_EQ(run.screen().find("(ERR="), std::string::npos) << run.screen();
    EXPECT_EQ(dir.entries(), Names{stem + ".gra"});
    EXPECT_EQ(dir.read(stem + ".gra"), records);
}

TEST_F(OtherLocales, ShiftJisLocaleReadsEveryNameAsShiftJis)
{
    // The bytes of あ in UTF-8 are Shift-JIS there: 0x82 takes the dot.
    TempDir dir;
    dir.write(a_utf8 + ".gra", records);
    RunResult r = run_striper(dir, {a_utf8 + ".gra"}, "", in_locale(shift_jis_locale));
    std::string head = console_lines({banner_text, a_utf8 + ".GRA.GRA"}) +
                       report_prefix(error_text(53));
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_EQ(dir.entries(), Names{a_utf8 + ".gra"});

    // 表 keeps its backslash, and the switch behind it is found.
    dir.write(hyo_sjis + "A.GRA", drawing);
    r = run_striper(dir, {hyo_sjis + "a/c"}, "", in_locale(shift_jis_locale));
    EXPECT_EQ(r.out, console_lines({banner_text, hyo_sjis + "A.GRA", "H1", "H2"}));
    EXPECT_EQ(dir.read(hyo_sjis + "A.GRA"), zeroed);
}

TEST_F(OtherLocales, ShiftJisLocaleEditorTakesDoubleByteCharacters)
{
    TempDir dir;
    dir.write("T.GRA", records);
    PtyRun run(dir, {}, in_locale(shift_jis_locale));
    type_at_prompt(run, "ab " + zumen_sjis + "\x17\x17T\r");
    EXPECT_EQ(run.wait_exit(), 0);
    Screen screen(Screen::Charset::shift_jis);
    screen.receive(run.screen());
    int row = screen.row_beginning(prompt.substr(0, 10));
    ASSERT_GE(row, 0) << run.screen();
    EXPECT_EQ(screen.row(static_cast<std::size_t>(row)), prompt + "T") << run.screen();
    EXPECT_EQ(dir.read("T.GRA"), records);
}

} // namespace
