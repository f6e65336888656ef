// Start-up: command tail, the "/C" switch, the name prompt, the base name.
#pragma once

#include <string_view>

#include "text/text.h"

// Sets run.base_name and run.zeroing_switch_flag from run.raw_command_tail
// or the name prompt, and shows the banner and the file name.
void start_up();

// The command tail with leading blanks skipped, cut at CR or NUL, and its
// letters upper-cased: the ASCII letters that are characters of their own in
// the encoding of the tail, which it notes in run.name_encoding.
Text read_command_tail();

// Shows prompt, reads one line and returns its single item; asks again,
// with "再入力してください", while a line holds more than one item. Notes
// the encoding of the line taken in run.name_encoding.
Text ask_for_name(std::string_view prompt);

// The item of a prompt line in the given encoding; false when more than the
// item is on the line.
bool read_line_item(std::string_view line, Text& item,
                    Encoding encoding = Encoding::shift_jis);
