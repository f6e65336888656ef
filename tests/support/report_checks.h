// Checks on what a failed run of the tool leaves: the report on the console
// and the drawing's bytes on disk.
#pragma once

#include <string>
#include <vector>

#include "support/run_tool.h"

// The run ended with the three-line report of error_text right behind the
// given console output, and with status 0.
void expect_report_after(const RunResult& run, const std::string& console_before,
                         const std::string& error_text);

// The same behind the given console lines, each with CR LF.
void expect_report(const RunResult& run, const std::vector<std::string>& lines,
                   const std::string& error_text);

// Bad input loses nothing: its bytes are under the input name or in the
// work file.
void expect_input_kept(const TempDir& dir, const std::string& input_name,
                       const std::string& work_name, const std::string& bytes);
