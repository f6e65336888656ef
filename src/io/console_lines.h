// Lines to the console.
#pragma once

#include <string_view>

// Clears the console's text window and homes the cursor.
void clear_text_window();

// Writes text and the console's line end. On a terminal the text's control
// characters show in a visible form ("^[" for ESC): the header records and
// object names come from the drawing, and must not reach the terminal as
// commands. A file or a pipe gets the bytes unchanged.
void show_line(std::string_view text);

// Writes text exactly as given, without a line end: for what the user gave
// (a file name, a command template), which is in the terminal's own
// character set already and is not converted like the tool's texts.
void show_as_given(std::string_view text);
