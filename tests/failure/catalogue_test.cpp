// The message catalogue, the error report and how a run ends, checked inside
// the process: each ending is a death test whose standard output goes to a
// file that the test reads afterwards.
#include "failure/catalogue_numbers.h"
#include "failure/failure.h"
#include "failure/interrupt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

struct CatalogueCase {
    std::uint8_t group;
    std::uint8_t code;
    std::string text;
};

// The texts as Shift-JIS bytes, written out independently of the table in
// the tool.
const std::vector<CatalogueCase> catalogue_cases = {
    // 構文に誤りがあります(ERR=2)
    {0x10, 2, "\x8D\\\x95\xB6\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(ERR=2)"},
    // 引数が許される範囲ではありません(ERR=5)
    {0x10, 5, "\x88\xF8\x90\x94\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC5\x82\xCD"
              "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=5)"},
    // 計算結果がオーバーフローしました(ERR=6)
    {0x10, 6, "\x8Cv\x8EZ\x8C\x8B\x89\xCA\x82\xAA\x83I\x81[\x83o\x81[\x83t\x83\x8D\x81[\x82\xB5\x82\xDC"
              "\x82\xB5\x82\xBD(ERR=6)"},
    // メモリが足りません(ERR=7)
    {0x10, 7, "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=7)"},
    // 配列の添字が許される範囲にありません(ERR=9)
    {0x10, 9, "\x94z\x97\xF1\x82\xCC\x93Y\x8E\x9A\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD"
              "\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=9)"},
    // 変数,式の型が一致しません(ERR=13)
    {0x10, 13, "\x95\xCF\x90\x94,\x8E\xAE\x82\xCC\x8C^\x82\xAA\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1"
               "(ERR=13)"},
    // 文字領域が足りません(ERR=14)
    {0x10, 14, "\x95\xB6\x8E\x9A\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=14)"},
    // デバイスから応答がありません(ERR=24)
    {0x10, 24, "\x83" "f\x83o\x83" "C\x83X\x82\xA9\x82\xE7\x89\x9E\x93\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
               "\x82\xB9\x82\xF1(ERR=24)"},
    // デバイスが異常です(ERR=25)
    {0x10, 25, "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=25)"},
    // 用紙がありません(ERR=27)
    {0x10, 27, "\x97p\x8E\x86\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=27)"},
    // ファイルが見つかりません(ERR=53)
    {0x10, 53, "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
               "(ERR=53)"},
    // I/O デバイス に異常があります(ERR=57)
    {0x10, 57, "I/O \x83" "f\x83o\x83" "C\x83X \x82\xC9\x88\xD9\x8F\xED\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"
               "(ERR=57)"},
    // 既にファイルが存在します(ERR=58)
    {0x10, 58, "\x8A\xF9\x82\xC9\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7"
               "(ERR=58)"},
    // ディスクに書き込むスペースがありません(ERR=61)
    {0x10, 61, "\x83" "f\x83" "B\x83X\x83N\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDE\x83X\x83y\x81[\x83X\x82\xAA"
               "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=61)"},
    // ファイルの終わりに達しました(ERR=62)
    {0x10, 62, "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8FI\x82\xED\x82\xE8\x82\xC9\x92" "B\x82\xB5\x82\xDC\x82\xB5"
               "\x82\xBD(ERR=62)"},
    // ファイル名が不適切です(ERR=64)
    {0x10, 64, "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=64)"},
    // ファイルが多すぎます(ERR=67)
    {0x10, 67, "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7(ERR=67)"},
    // デバイスが準備されていません(ERR=68)
    {0x10, 68, "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC"
               "\x82\xB9\x82\xF1(ERR=68)"},
    // ファイル･ディスクが書き込み禁止です(ERR=70); the dot is the half-width one
    {0x10, 70, "\x83t\x83@\x83" "C\x83\x8B\xA5\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDD"
               "\x8B\xD6\x8E~\x82\xC5\x82\xB7(ERR=70)"},
    // ディスクが準備されていません(ERR=71)
    {0x10, 71, "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC"
               "\x82\xB9\x82\xF1(ERR=71)"},
    // ディスクが異常です(ERR=72)
    {0x10, 72, "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=72)"},
    // パス名が不適切です(ERR=75)
    {0x10, 75, "\x83p\x83X\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=75)"},
    // パス名が見つかりません(ERR=76)
    {0x10, 76, "\x83p\x83X\x96\xBC\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=76)"},
    // 未定義のエラーが発生しました(ERR=??)
    {0x10, 255, "\x96\xA2\x92\xE8\x8B`\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC"
                "\x82\xB5\x82\xBD(ERR=?" "?)"},
    // 再入力してください
    {0x80, 0, "\x8D\xC4\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"},
    // 何かキーを押してください
    {0x80, 7, "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"},
    {0x80, 8, "\r\n"},
    {0x80, 10, "line="},
    {0x80, 11, "module="},
    {0x80, 12, " at address "},
    {0x80, 13, "*Break*"},
    // 文字列領域が不正です
    {0x90, 0, "\x95\xB6\x8E\x9A\x97\xF1\x97\xCC\x88\xE6\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"},
    // スタック領域が足りません
    {0x90, 7, "\x83X\x83^\x83" "b\x83N\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // Two blanks at the end.
    {0x94, 0, "[No line number]  "},
};

const std::string& text_of(std::uint8_t group, std::uint8_t code)
{
    for (const CatalogueCase& c : catalogue_cases)
        if (c.group == group && c.code == code)
            return c.text;
    throw std::logic_error("no such case");
}

const std::string& undefined_text()
{
    return text_of(0x10, 255);
}

// Call sites that the compiler takes for lines of two other source files;
// defined at the end of this file.
std::vector<Where> sites_in_other_files();

std::string hex4(unsigned value)
{
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFF);
    return digits;
}

// Heap taken in small pieces, kept where the compiler must leave it.
struct Piece {
    Piece* next;
};
Piece* volatile kept_pieces = nullptr;

// Takes heap until not even a small piece is left, with the address space
// limited to a little more than the process holds now.
[[noreturn]] void exhaust_heap()
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    rlimit limit{room, room};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
    for (;;)
        kept_pieces = new Piece{kept_pieces};
}

// Standard output of the statements, run in a child process that must end
// with status 0.
class EndingTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/striper-ending-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { unlink(path_.c_str()); }

    // Called first thing in the child: standard output into the file, and
    // standard input away from any terminal, so that no key prompt waits.
    void redirect() const
    {
        int out = open(path_.c_str(), O_WRONLY | O_TRUNC);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, STDOUT_FILENO);
        dup2(in, STDIN_FILENO);
        platform::take_over_console();
    }

    std::string output() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string path_;
};

} // namespace

TEST(MessageText, EveryCatalogueTextByteForByte)
{
    for (const CatalogueCase& c : catalogue_cases)
        EXPECT_EQ(message_text(c.group, c.code), c.text)
            << "group " << hex4(c.group) << " code " << int(c.code);
}

TEST(MessageText, KeysWithoutEntryGiveTheUndefinedErrorText)
{
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> keys = {
        {0x10, 0},  {0x10, 1},  {0x10, 3},  {0x10, 26}, {0x10, 52}, {0x10, 99}, {0x10, 254},
        {0x80, 1},  {0x80, 9},  {0x80, 14}, {0x90, 1},  {0x94, 1},  {0x00, 2},  {0x11, 53},
        {0x20, 13}, {0xFF, 255},
    };
    for (auto [group, code] : keys)
        EXPECT_EQ(message_text(group, code), undefined_text())
            << "group " << hex4(group) << " code " << int(code);
}

TEST(ErrorText, EveryCodeHasItsTextAndNoOtherHasOne)
{
    // Every number an ErrorCode can hold: the codes of the catalogue give
    // their own texts, each ending with its number; any other gives the
    // undefined error's text, as the lookup by numbers does.
    for (int number = 0; number < 256; ++number) {
        auto code = static_cast<ErrorCode>(number);
        bool listed = false;
        for (const CatalogueCase& c : catalogue_cases)
            listed = listed || (c.group == 0x10 && c.code == number && number != 255);
        const std::string& expected = listed ? text_of(0x10, static_cast<std::uint8_t>(number))
                                             : undefined_text();
        EXPECT_EQ(error_text(code), expected) << "code " << number;
        EXPECT_EQ(message_text(0x10, static_cast<std::uint8_t>(number)), expected) << "code " << number;
        if (listed) {
            EXPECT_TRUE(expected.ends_with("(ERR=" + std::to_string(number) + ")")) << "code " << number;
        }
    }
}

TEST(ConsoleText, EveryKeyGivesTheTextOfItsNumber)
{
    const std::vector<std::pair<ConsoleText, std::uint8_t>> keys = {
        {ConsoleText::redo_request, 0}, {ConsoleText::key_prompt, 7},     {ConsoleText::line_end, 8},
        {ConsoleText::line_label, 10},  {ConsoleText::module_label, 11},  {ConsoleText::address_label, 12},
        {ConsoleText::break_text, 13},
    };
    for (auto [key, number] : keys)
        EXPECT_EQ(console_text(key), text_of(0x80, number)) << "number " << int(number);
    // The console ends the lines it writes itself, the typed line among
    // them, with the catalogue's line end.
    EXPECT_EQ(platform::console_line_end, console_text(ConsoleText::line_end));
}

TEST(FailurePoint, TellsApartEveryCallSite)
{
    // Several on one line and several lines of this file, and call sites
    // of two other files on the same lines.
    std::vector<Where> sites = {
        Where::current(), Where::current(), Where::current(),
        Where::current(),
        Where::current(),
    };
    for (const Where& site : sites_in_other_files())
        sites.push_back(site);
    std::set<std::uint16_t> points;
    for (const Where& site : sites)
        points.insert(failure_point(site));
    EXPECT_EQ(points.size(), sites.size());
}

TEST(FailurePoint, SameCallSiteGivesTheSameNumber)
{
    std::vector<std::uint16_t> points;
    for (int i = 0; i < 3; ++i)
        points.push_back(failure_point(Where::current()));
    EXPECT_EQ(points[0], points[1]);
    EXPECT_EQ(points[1], points[2]);
}

TEST_F(EndingTest, ReportOfCodeWithoutEntry)
{
    const Where here = Where::current();
    EXPECT_EXIT(
        {
            redirect();
            raise_error(static_cast<ErrorCode>(99), here);
        },
        testing::ExitedWithCode(0), "");
    // The child is a copy of this process: the same load address.
    EXPECT_EQ(output(), "\r\n" + undefined_text() + "\r\nline=[No line number]  module=STRIPMOD at address " +
                            hex4(platform::code_base()) + ":" + hex4(failure_point(here)) + "\r\n");
}

TEST_F(EndingTest, ReportOfCatalogueCode)
{
    const Where here = Where::current();
    EXPECT_EXIT(
        {
            redirect();
            raise_error(ErrorCode::disk_full, here);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "\r\n" + text_of(0x10, 61) +
                            "\r\nline=[No line number]  module=STRIPMOD at address " +
                            hex4(platform::code_base()) + ":" + hex4(failure_point(here)) + "\r\n");
}

TEST_F(EndingTest, ExhaustedTextStorageIsReportedAsError14)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator refuses the request itself";
#endif
    // The report must be put together without the heap that has run out.
    EXPECT_EXIT(
        {
            redirect();
            take_over_failures();
            exhaust_heap();
        },
        testing::ExitedWithCode(0), "");
    std::string out = output();
    EXPECT_EQ(out.substr(0, out.size() - 11),
              "\r\n" + text_of(0x10, 14) + "\r\nline=[No line number]  module=STRIPMOD at address ");
}

TEST_F(EndingTest, NormalEndWritesNothing)
{
    EXPECT_EXIT(
        {
            redirect();
            end_run();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "");
}

TEST_F(EndingTest, PendingInterruptEndsWithBreakAndNoLineEnd)
{
    EXPECT_EXIT(
        {
            redirect();
            kill(getpid(), SIGINT);
            check_interrupt();
            std::fputs("went on", stderr);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "*Break*");
}

TEST_F(EndingTest, PauseAndInterruptBetweenTwoChecksEndTheRun)
{
    // The pause is taken first and the interrupt clears it.
    EXPECT_EXIT(
        {
            redirect();
            platform::keyboard_flags.pause = 1;
            kill(getpid(), SIGTERM);
            check_interrupt();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "*Break*");
}

TEST_F(EndingTest, CheckWithNothingPendingGoesOn)
{
    EXPECT_EXIT(
        {
            redirect();
            check_interrupt();
            check_interrupt();
            end_run();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(output(), "");
}

namespace {

std::vector<Where> sites_in_other_files()
{
    std::vector<Where> sites;
#line 200 "elsewhere/other_file.cpp"
    sites.push_back(Where::current());
#line 201 "elsewhere/other_file.cpp"
    sites.push_back(Where::current()); sites.push_back(Where::current());
#line 200 "elsewhere/third_file.cpp"
    sites.push_back(Where::current());
#line 201 "elsewhere/third_file.cpp"
    sites.push_back(Where::current());
    return sites;
}

} // namespace
