// The message catalogue, the error report and the end of the run.
#include "failure/failure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

struct CatalogueEntry {
    std::uint8_t group;
    std::uint8_t code;
    const char* text;
};

// Searched in this order; texts are Shift-JIS.
constexpr std::array catalogue = {
    CatalogueEntry{0x10, 2, "\x8D\x5C\x95\xB6\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(ERR=2)"}, // 構文に誤りがあります(ERR=2)
    CatalogueEntry{0x10, 5, "\x88\xF8\x90\x94\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=5)"}, // 引数が許される範囲ではありません(ERR=5)
    CatalogueEntry{0x10, 6, "\x8Cv\x8EZ\x8C\x8B\x89\xCA\x82\xAA\x83I\x81[\x83o\x81[\x83t\x83\x8D\x81[\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=6)"}, // 計算結果がオーバーフローしました(ERR=6)
    CatalogueEntry{0x10, 7, "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=7)"}, // メモリが足りません(ERR=7)
    CatalogueEntry{0x10, 9, "\x94z\x97\xF1\x82\xCC\x93Y\x8E\x9A\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=9)"}, // 配列の添字が許される範囲にありません(ERR=9)
    CatalogueEntry{0x10, 13, "\x95\xCF\x90\x94,\x8E\xAE\x82\xCC\x8C^\x82\xAA\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1(ERR=13)"}, // 変数,式の型が一致しません(ERR=13)
    CatalogueEntry{0x10, 14, "\x95\xB6\x8E\x9A\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=14)"}, // 文字領域が足りません(ERR=14)
    CatalogueEntry{0x10, 24, "\x83" "f\x83o\x83" "C\x83X\x82\xA9\x82\xE7\x89\x9E\x93\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=24)"}, // デバイスから応答がありません(ERR=24)
    CatalogueEntry{0x10, 25, "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=25)"}, // デバイスが異常です(ERR=25)
    CatalogueEntry{0x10, 27, "\x97p\x8E\x86\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=27)"}, // 用紙がありません(ERR=27)
    CatalogueEntry{0x10, 53, "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=53)"}, // ファイルが見つかりません(ERR=53)
    CatalogueEntry{0x10, 57, "I/O \x83" "f\x83o\x83" "C\x83X \x82\xC9\x88\xD9\x8F\xED\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(ERR=57)"}, // I/O デバイス に異常があります(ERR=57)
    CatalogueEntry{0x10, 58, "\x8A\xF9\x82\xC9\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7(ERR=58)"}, // 既にファイルが存在します(ERR=58)
    CatalogueEntry{0x10, 61, "\x83" "f\x83" "B\x83X\x83N\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDE\x83X\x83y\x81[\x83X\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=61)"}, // ディスクに書き込むスペースがありません(ERR=61)
    CatalogueEntry{0x10, 62, "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8FI\x82\xED\x82\xE8\x82\xC9\x92" "B\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=62)"}, // ファイルの終わりに達しました(ERR=62)
    CatalogueEntry{0x10, 64, "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=64)"}, // ファイル名が不適切です(ERR=64)
    CatalogueEntry{0x10, 67, "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7(ERR=67)"}, // ファイルが多すぎます(ERR=67)
    CatalogueEntry{0x10, 68, "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1(ERR=68)"}, // デバイスが準備されていません(ERR=68)
    CatalogueEntry{0x10, 70, "\x83t\x83@\x83" "C\x83\x8B\xA5\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8B\xD6\x8E~\x82\xC5\x82\xB7(ERR=70)"}, // ファイル･ディスクが書き込み禁止です(ERR=70)
    CatalogueEntry{0x10, 71, "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1(ERR=71)"}, // ディスクが準備されていません(ERR=71)
    CatalogueEntry{0x10, 72, "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=72)"}, // ディスクが異常です(ERR=72)
    CatalogueEntry{0x10, 75, "\x83p\x83X\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=75)"}, // パス名が不適切です(ERR=75)
    CatalogueEntry{0x10, 76, "\x83p\x83X\x96\xBC\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=76)"}, // パス名が見つかりません(ERR=76)
    CatalogueEntry{0x10, 255, "\x96\xA2\x92\xE8\x8B`\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=?" "?)"}, // 未定義のエラーが発生しました(ERR=??)
    CatalogueEntry{0x80, 0, "\x8D\xC4\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"}, // 再入力してください
    CatalogueEntry{0x80, 7, "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"}, // 何かキーを押してください
    CatalogueEntry{0x80, 8, "\x0D\x0A"}, // CR LF
    CatalogueEntry{0x80, 10, "line="}, // line=
    CatalogueEntry{0x80, 11, "module="}, // module=
    CatalogueEntry{0x80, 12, " at address "}, // at address
    CatalogueEntry{0x80, 13, "*Break*"}, // *Break*
    CatalogueEntry{0x90, 0, "\x95\xB6\x8E\x9A\x97\xF1\x97\xCC\x88\xE6\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"}, // 文字列領域が不正です
    CatalogueEntry{0x90, 7, "\x83X\x83^\x83" "b\x83N\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"}, // スタック領域が足りません
    CatalogueEntry{0x94, 0, "[No line number]  "}, // [No line number]
};

constexpr std::uint8_t undefined_code = 255;
constexpr std::uint8_t line_label = 10, module_label = 11, address_label = 12, break_text = 13;
constexpr std::string_view module_name = "STRIPMOD";

enum class EndReason { normal, error, interrupt };

// Set when the end of the run has begun, so that a failure while ending
// (memory running out while the report is put together, say) cannot start a
// second ending.
bool ending = false;

// Where the stretch of the run began that a failure of memory is reported
// at; until the first stretch, here.
const Where before_any_stretch = Where::current();
Where memory_stretch = before_any_stretch;

// The report is put together here rather than on the heap: error 14 is
// raised when the heap is exhausted, and its report must not need the heap.
class ReportBuffer {
public:
    void add(std::string_view text)
    {
        std::size_t n = std::min(text.size(), bytes_.size() - size_);
        text.copy(bytes_.data() + size_, n);
        size_ += n;
    }
    void add_hex4(std::uint16_t value)
    {
        for (int shift = 12; shift >= 0; shift -= 4)
            add(std::string_view(&"0123456789ABCDEF"[(value >> shift) & 0xF], 1));
    }
    std::string_view text() const { return {bytes_.data(), size_}; }

private:
    std::array<char, 256> bytes_{};
    std::size_t size_ = 0;
};

[[noreturn]] void finish_run(EndReason reason)
{
    ending = true;
    platform::close_all_files();
    if (reason != EndReason::normal && platform::stdin_is_console() &&
        platform::stdout_is_console()) {
        platform::console_write(message_text(console_group, line_end));
        platform::console_write(message_text(console_group, key_prompt));
        platform::wait_for_one_key();
        platform::console_write(message_text(console_group, line_end));
    }
    platform::hand_back_console();
    platform::exit_process(0);
}

// Any object of this file: call sites are counted from it.
constexpr char point_origin = 0;

} // namespace

std::string_view message_text(std::uint8_t group, std::uint8_t code)
{
    for (const CatalogueEntry& entry : catalogue)
        if (entry.group == group && entry.code == code)
            return entry.text;
    return message_text(error_group, undefined_code);
}

std::uint16_t failure_point(const Where& where)
{
    // The compiler gives every call site a constant object of its own that
    // holds file, line and column; a place is that object's address. Counted
    // in eight-byte steps from an object of this program, it is the same in
    // every run, and two places, even two on one line, never share it: the
    // objects are larger than eight bytes and lie within far less than
    // 8 x 65536 bytes of each other.
    static_assert(sizeof(Where) == sizeof(std::uintptr_t) &&
                      std::is_trivially_copyable_v<Where>,
                  "a place in the code is known by one pointer");
    auto place = std::bit_cast<std::uintptr_t>(where);
    auto origin = reinterpret_cast<std::uintptr_t>(&point_origin);
    return static_cast<std::uint16_t>((place - origin) >> 3);
}

void raise_error(ErrorCode code, Where where)
{
    if (ending) {
        platform::hand_back_console();
        platform::exit_process(0);
    }
    ending = true;
    ReportBuffer report;
    report.add(message_text(console_group, line_end));
    report.add(message_text(error_group, static_cast<std::uint8_t>(code)));
    report.add(message_text(console_group, line_end));
    report.add(message_text(console_group, line_label));
    report.add(message_text(line_group, 0));
    report.add(message_text(console_group, module_label));
    report.add(module_name);
    report.add(message_text(console_group, address_label));
    report.add_hex4(platform::code_base());
    report.add(":");
    report.add_hex4(failure_point(where));
    report.add(message_text(console_group, line_end));
    platform::console_write(report.text());
    finish_run(EndReason::error);
}

void end_run()
{
    finish_run(EndReason::normal);
}

void end_run_by_interrupt()
{
    if (ending) {
        platform::hand_back_console();
        platform::exit_process(0);
    }
    platform::clear_keyboard_flags();
    platform::discard_typed_ahead();
    platform::console_write(message_text(console_group, break_text));
    finish_run(EndReason::interrupt);
}

void take_over_failures()
{
    // Text storage is the heap: running out of it is error 14.
    std::set_new_handler([] { raise_error(ErrorCode::out_of_string_space, memory_stretch); });
}

void enter_memory_stretch(Where where)
{
    memory_stretch = where;
}

void rearm_failures()
{
    ending = false;
    memory_stretch = before_any_stretch;
}
