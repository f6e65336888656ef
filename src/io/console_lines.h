// Lines to the console.
#pragma once

#include <string_view>

// Clears the console's text window and homes the cursor.
void clear_text_window();

// Writes text and the console's line end.
void show_line(std::string_view text);
