// The message catalogue, the error report and the end of the run.
#include "failure/failure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

// The catalogue is kept as switches over the keys of each group, without a
// default: a key added to ErrorCode or ConsoleText without its text does not
// compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"

std::optional<std::string_view> error_entry(ErrorCode code)
{
    switch (code) {
    case ErrorCode::syntax: // 構文に誤りがあります(ERR=2)
        return "\x8D\x5C\x95\xB6\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(ERR=2)";
    case ErrorCode::out_of_range: // 引数が許される範囲ではありません(ERR=5)
        return "\x88\xF8\x90\x94\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=5)";
    case ErrorCode::overflow: // 計算結果がオーバーフローしました(ERR=6)
        return "\x8Cv\x8EZ\x8C\x8B\x89\xCA\x82\xAA\x83I\x81[\x83o\x81[\x83t\x83\x8D\x81[\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=6)";
    case ErrorCode::out_of_memory: // メモリが足りません(ERR=7)
        return "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=7)";
    case ErrorCode::bad_subscript: // 配列の添字が許される範囲にありません(ERR=9)
        return "\x94z\x97\xF1\x82\xCC\x93Y\x8E\x9A\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=9)";
    case ErrorCode::type_mismatch: // 変数,式の型が一致しません(ERR=13)
        return "\x95\xCF\x90\x94,\x8E\xAE\x82\xCC\x8C^\x82\xAA\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1(ERR=13)";
    case ErrorCode::out_of_string_space: // 文字領域が足りません(ERR=14)
        return "\x95\xB6\x8E\x9A\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=14)";
    case ErrorCode::device_timeout: // デバイスから応答がありません(ERR=24)
        return "\x83" "f\x83o\x83" "C\x83X\x82\xA9\x82\xE7\x89\x9E\x93\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=24)";
    case ErrorCode::device_fault: // デバイスが異常です(ERR=25)
        return "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=25)";
    case ErrorCode::out_of_paper: // 用紙がありません(ERR=27)
        return "\x97p\x8E\x86\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=27)";
    case ErrorCode::file_not_found: // ファイルが見つかりません(ERR=53)
        return "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=53)";
    case ErrorCode::device_io_error: // I/O デバイス に異常があります(ERR=57)
        return "I/O \x83" "f\x83o\x83" "C\x83X \x82\xC9\x88\xD9\x8F\xED\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(ERR=57)";
    case ErrorCode::file_exists: // 既にファイルが存在します(ERR=58)
        return "\x8A\xF9\x82\xC9\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7(ERR=58)";
    case ErrorCode::disk_full: // ディスクに書き込むスペースがありません(ERR=61)
        return "\x83" "f\x83" "B\x83X\x83N\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDE\x83X\x83y\x81[\x83X\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=61)";
    case ErrorCode::end_of_file: // ファイルの終わりに達しました(ERR=62)
        return "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8FI\x82\xED\x82\xE8\x82\xC9\x92" "B\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=62)";
    case ErrorCode::bad_file_name: // ファイル名が不適切です(ERR=64)
        return "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=64)";
    case ErrorCode::too_many_files: // ファイルが多すぎます(ERR=67)
        return "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7(ERR=67)";
    case ErrorCode::device_unavailable: // デバイスが準備されていません(ERR=68)
        return "\x83" "f\x83o\x83" "C\x83X\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1(ERR=68)";
    case ErrorCode::write_protected: // ファイル･ディスクが書き込み禁止です(ERR=70)
        return "\x83t\x83@\x83" "C\x83\x8B\xA5\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8B\xD6\x8E~\x82\xC5\x82\xB7(ERR=70)";
    case ErrorCode::disk_not_ready: // ディスクが準備されていません(ERR=71)
        return "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x8F\x80\x94\xF5\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1(ERR=71)";
    case ErrorCode::disk_media_error: // ディスクが異常です(ERR=72)
        return "\x83" "f\x83" "B\x83X\x83N\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7(ERR=72)";
    case ErrorCode::path_access_error: // パス名が不適切です(ERR=75)
        return "\x83p\x83X\x96\xBC\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7(ERR=75)";
    case ErrorCode::path_not_found: // パス名が見つかりません(ERR=76)
        return "\x83p\x83X\x96\xBC\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1(ERR=76)";
    }
    return std::nullopt;
}

std::optional<std::string_view> console_entry(ConsoleText text)
{
    switch (text) {
    case ConsoleText::redo_request: // 再入力してください
        return "\x8D\xC4\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
    case ConsoleText::key_prompt: // 何かキーを押してください
        return "\x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
    case ConsoleText::line_end:
        return platform::console_line_end;
    case ConsoleText::line_label:
        return "line=";
    case ConsoleText::module_label:
        return "module=";
    case ConsoleText::address_label:
        return " at address ";
    case ConsoleText::break_text:
        return "*Break*";
    }
    return std::nullopt;
}

#pragma GCC diagnostic pop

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
    platform::flush_console();
    platform::close_all_files();
    // After a SIGTERM or SIGHUP (a kill, a closing session) nobody is at the
    // keyboard to answer the key prompt.
    if (reason != EndReason::normal && platform::stdin_is_console() &&
        platform::stdout_is_console() && !platform::asked_to_end_from_outside()) {
        platform::console_write(console_text(ConsoleText::line_end));
        platform::console_write(console_text(ConsoleText::key_prompt));
        platform::wait_for_one_key();
        platform::console_write(console_text(ConsoleText::line_end));
    }
    platform::hand_back_console();
    platform::exit_process(0);
}

// Any object of this file: call sites are counted from it.
constexpr char point_origin = 0;

} // namespace

std::string_view error_text(ErrorCode code)
{
    return error_entry(code).value_or(undefined_error_text);
}

std::string_view console_text(ConsoleText text)
{
    return console_entry(text).value_or(undefined_error_text);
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
    report.add(console_text(ConsoleText::line_end));
    report.add(error_text(code));
    report.add(console_text(ConsoleText::line_end));
    report.add(console_text(ConsoleText::line_label));
    report.add(no_line_number);
    report.add(console_text(ConsoleText::module_label));
    report.add(module_name);
    report.add(console_text(ConsoleText::address_label));
    report.add_hex4(platform::code_base());
    report.add(":");
    report.add_hex4(failure_point(where));
    report.add(console_text(ConsoleText::line_end));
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
    platform::console_write(console_text(ConsoleText::break_text));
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
