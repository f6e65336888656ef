// Start-up: command tail, the "/C" switch, the name prompt, the base name,
// and the console's line output.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

// The input file name without ".GRA"; set once by start_up.
extern Text base_name;

// The raw command tail: the arguments joined by single blanks.
extern Text raw_command_tail;

void start_up();

// The command tail with leading blanks skipped, cut at CR or NUL, ASCII
// letters upper-cased except the second byte of a double-byte character.
Text read_command_tail();

// Shows prompt, reads one line and returns its single item; asks again,
// with "再入力してください", while a line holds more than one item.
Text ask_for_name(std::string_view prompt);

// The item of a prompt line; false when more than the item is on the line.
bool read_line_item(std::string_view line, Text& item);

void clear_text_window();

// The text and the console's line end (CR LF).
void show_line(std::string_view text);
