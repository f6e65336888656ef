// The follow-up command: the template from STRIPER completed with the file
// name, shown, and run through the command interpreter.
#include "driver/follow_up.h"

#include "failure/interrupt.h"
#include "failure/system_errors.h"
#include "io/console_lines.h"
#include "io/environment.h"
#include "platform/command_quoting.h"
#include "platform/console_charset.h"
#include "platform/process.h"

namespace {

constexpr std::string_view template_variable = "STRIPER";
constexpr std::string_view interpreter_variable = "COMSPEC";
constexpr std::string_view pattern = "*.GRA";
constexpr Int16 pattern_length = 5;
constexpr std::size_t max_command_bytes = 124;

} // namespace

Text complete_command_template(Text command_template, std::string_view file_name,
                               Encoding encoding)
{
    Int16 template_length = length(command_template, encoding);
    Int16 pattern_position = find(1, command_template, pattern, encoding);
    // Without a pattern the search below starts at 0 and fails with error 5.
    Int16 marker_position = find(pattern_position, command_template, "&", encoding);
    if (marker_position != 0)
        overwrite(command_template, marker_position, 1, "%", encoding);
    Text before = substr(command_template, 1, sub16(pattern_position, 1), encoding);
    Text after =
        substr(command_template, add16(pattern_position, pattern_length),
               sub16(template_length, add16(pattern_position, sub16(pattern_length, 1))), encoding);
    // A name that begins with "-" would be taken for an option: from the
    // working directory, it is the same file behind "./" (".\" on Windows).
    const bool option_like = !file_name.empty() && file_name.front() == '-';
    const std::string name = option_like
                                 ? platform::working_directory_prefix() + std::string(file_name)
                                 : std::string(file_name);
    // The name is written for the place where the pattern stands in the
    // template, inside its quotes or outside them; where no form of it is
    // safe, nothing runs.
    std::optional<std::string> written =
        platform::name_in_command_line(before, name, after, encoding);
    if (!written)
        raise_error(ErrorCode::out_of_range);
    return concat(concat(before, Text(*written)), after);
}

void run_command_line(std::string_view command_line)
{
    if (command_line.size() > max_command_bytes)
        raise_error(ErrorCode::out_of_range);
    Text interpreter;
    if (!environment_entry(interpreter_variable, interpreter))
        interpreter = platform::default_interpreter();
    // An interpreter named with a look-alike character would be another
    // program, or none: it cannot be started as named.
    if (!environment_entry_exact(interpreter_variable))
        raise_error(ErrorCode::out_of_range);
    platform::SysError error = platform::run_interpreter(interpreter, Text(command_line));
    if (!error)
        return;
    raise_system_error(SystemStep::start_command, error.number);
}

void run_follow_up_command(std::string_view converted_file_name)
{
    check_interrupt();
    Text command_template = environment_value(template_variable);
    if (!equals(command_template, "")) {
        // A template with a character that the user's code page could not
        // hold as it was set would name another file, or none.
        if (!environment_entry_exact(template_variable))
            raise_error(ErrorCode::bad_file_name);
        // The template is the user's text, in the user's character set, as
        // a name given to the tool is.
        Text command_line = complete_command_template(
            command_template, converted_file_name,
            platform::user_text_encoding(command_template));
        check_interrupt();
        // The user's template and the file's name on disk: shown as given,
        // like the file name at start-up, not converted as the tool's texts.
        show_as_given(command_line);
        show_line("");
        check_interrupt();
        run_command_line(command_line);
    }
    end_run();
}
