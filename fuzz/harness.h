// What the fuzz targets share.
//
// In the tool a failure writes its report and ends the process. Here the end
// of the process is an exception (run_end.cpp), so an input that makes the
// tool fail is one more input and not a crash. The report still goes to the
// console, which is captured, so a target can tell which error ended the run
// and check that it is one the step may raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

// Thrown where the tool would end the process.
struct RunEnded {};

// Fresh process-wide state for the next input, as at the start of a run:
// console capture emptied and the run's state as at start (its work file
// closed). The failure layer is re-armed after every report (ending_code),
// and nothing here sets a keyboard flag.
void start_input();

// Empties the console capture.
void clear_console();
// Everything written to the console since the capture was last emptied.
std::string console_output();

// Runs step; 0 when it returns, else the error code of the report it wrote.
// A run that ended without a well-formed report at the end of the console
// output is a finding. After a report the failure layer is re-armed and the
// console emptied.
template <class Step>
int ending_code(Step&& step);

// A property that does not hold: printed, then abort(), so that libFuzzer
// keeps the input.
[[noreturn]] void property_failed(const char* what, const char* file, int line,
                                  std::string_view detail = {});

#define REQUIRE(condition)                                                     \
    ((condition) ? void(0) : property_failed(#condition, __FILE__, __LINE__))
#define REQUIRE_BECAUSE(condition, detail)                                     \
    ((condition) ? void(0) : property_failed(#condition, __FILE__, __LINE__, (detail)))

// The characters of a text by the tool's rule: a lead byte (0x81-0x9F,
// 0xE0-0xFC) and the byte behind it form one character, whatever that byte
// is; a lead byte at the very end is no character.
std::vector<std::string_view> characters(std::string_view s);

// Blanks and full-width spaces off the end, the full-width space known by its
// two bytes alone.
std::string_view without_trailing_blanks(std::string_view s);

// Drops blanks and full-width spaces at the front, a character at a time.
std::string_view without_leading_blanks(std::string_view s);

// Opens a file in memory that holds bytes as run.work_file, the file that
// read_record reads.
void open_work_stream(std::string_view bytes);

// Printable form of bytes for messages.
std::string shown(std::string_view bytes);

// The code in the report at the end of the console output, 0 when the output
// does not end with a well-formed report.
int reported_code();

template <class Step>
int ending_code(Step&& step)
{
    // The console is emptied after each report, so the report at the end of
    // the output is always this step's own.
    try {
        step();
        return 0;
    } catch (const RunEnded&) {
        int code = reported_code();
        REQUIRE_BECAUSE(code != 0, shown(console_output()));
        rearm_failures();
        clear_console();
        return code;
    }
}
