// Start-up: command tail, the "/C" switch, the name prompt, the base name.
#pragma once

#include <string_view>

#include "text/text.h"

// Sets run.base_name and run.zeroing_switch_flag from run.raw_command_tail
// or the name prompt, and shows the banner and the file name.
void start_up();

// The command tail with leading blanks skipped, cut at CR or NUL, ASCII
// letters upper-cased except the second byte of a double-byte character.
Text read_command_tail();

// Shows prompt, reads one line and returns its single item; asks again,
// with "再入力してください", while a line holds more than one item.
Text ask_for_name(std::string_view prompt);

// The item of a prompt line; false when more than the item is on the line.
bool read_line_item(std::string_view line, Text& item);
