// The follow-up command named by the environment variable STRIPER.
#pragma once

#include "text/text.h"

// Completes the template with file_name, written as the command interpreter
// must read it where the first "*.GRA" stands, going by the characters of
// the template's encoding; raises error 5 when it holds no "*.GRA" or when
// the name cannot be written safely there. Exposed for tests.
Text complete_command_template(Text command_template, std::string_view file_name,
                               Encoding encoding);

// Error 5 for a line over 124 bytes or an interpreter that cannot start,
// 7 when memory is lacking for it; each failure names its own place.
void run_command_line(std::string_view command_line);

// Runs the command template of STRIPER, completed with the converted file's
// name as it stands on disk, and ends the run.
[[noreturn]] void run_follow_up_command(std::string_view converted_file_name);
