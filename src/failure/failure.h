// The one way a run ends: the error report, the interrupt check between
// steps, and the normal end.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

// A place in the code: the call site of the step that failed.
using Where = std::source_location;

enum class ErrorCode : std::uint8_t {
    syntax = 2,
    out_of_range = 5,
    overflow = 6,
    out_of_memory = 7,
    bad_subscript = 9,
    type_mismatch = 13,
    out_of_string_space = 14,
    device_timeout = 24,
    device_fault = 25,
    out_of_paper = 27,
    file_not_found = 53,
    device_io_error = 57,
    file_exists = 58,
    disk_full = 61,
    end_of_file = 62,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    write_protected = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    path_access_error = 75,
    path_not_found = 76,
};

// The message catalogue: Shift-JIS texts, each with a group and a number
// within its group (failure/catalogue_numbers.h looks them up by the
// numbers). The error group is keyed by ErrorCode, the console group by
// ConsoleText; the line group has one text.

// The text of a key without an entry: 未定義のエラーが発生しました(ERR=??).
inline constexpr std::string_view undefined_error_text = "\x96\xA2\x92\xE8\x8B`\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD(ERR=?" "?)";

// The one text of the line group, the report's line number: the tool keeps
// no line numbers. It ends with two blanks.
inline constexpr std::string_view no_line_number = "[No line number]  ";

// The report pieces and console texts of the console group.
enum class ConsoleText : std::uint8_t {
    redo_request = 0,   // "再入力してください"
    key_prompt = 7,     // "何かキーを押してください"
    line_end = 8,       // the console's line end, platform::console_line_end
    line_label = 10,    // "line="
    module_label = 11,  // "module="
    address_label = 12, // " at address "
    break_text = 13,    // "*Break*"
};

// The error text of code, ending with "(ERR=", the code and ")";
// "未定義のエラーが発生しました(ERR=??)" for a code without a text.
std::string_view error_text(ErrorCode code);

std::string_view console_text(ConsoleText text);

// Writes the three-line report for code, naming where in the code the
// failure arose, and ends the run.
[[noreturn]] void raise_error(ErrorCode code, Where where = Where::current());

// The normal end: open files closed, status 0.
[[noreturn]] void end_run();

// Ends the run after an interrupt: typed-ahead keys discarded, "*Break*"
// written with no line end, then the ending every run shares.
[[noreturn]] void end_run_by_interrupt();

// Makes running out of memory error 14. Called once at start.
void take_over_failures();

// Memory can run out anywhere, and the allocation does not know where it
// was asked for: the run names the stretch it is in instead (start-up, the
// pass before the first record, the record loop, ...), and a failure of
// memory reports the place where that stretch began.
void enter_memory_stretch(Where where = Where::current());

// The failure layer as at start: no ending begun, no stretch entered. For
// drivers that run the tool's steps more than once in one process.
void rearm_failures();

// The second number of the report for a place in the code: the same for one
// call site in every run of a build, different for any two call sites.
std::uint16_t failure_point(const Where& where);
