// Lines to the console, each with the console's line end.
#include "io/console_lines.h"

#include "failure/failure.h"
#include "platform/console.h"
#include "text/text.h"

void clear_text_window()
{
    platform::clear_screen();
}

void show_line(std::string_view text)
{
    Text line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append(console_text(ConsoleText::line_end));
    platform::console_show_line(line, text.size());
}

void show_as_given(std::string_view text)
{
    platform::console_write_as_given(text);
}
