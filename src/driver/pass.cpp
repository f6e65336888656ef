// The conversion pass: the input set aside under its work name, the new file
// written under the input's name, the work file deleted at the end.
#include "driver/pass.h"

#include "driver/follow_up.h"
#include "failure/failure.h"
#include "failure/interrupt.h"
#include "failure/system_errors.h"
#include "io/console_lines.h"
#include "io/record_io.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "records/dispatch.h"
#include "records/split.h"
#include "records/unchanged_lines.h"
#include "state/run.h"

namespace {

constexpr std::string_view gra_ending = ".GRA";
constexpr std::string_view work_ending = ".$$$";
constexpr int header_records = 2;

bool is_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The file layer's rules for a name as the user gave it: error 64 for an
// empty last part, a dot in the last part, wildcards, control bytes and the
// eleven refused characters (a colon only behind a drive letter).
bool acceptable_name(std::string_view name, Encoding encoding)
{
    constexpr std::string_view refused = "\"+,:;<=>[]|*?";
    std::size_t last_part = 0;
    bool dot_in_last_part = false;
    for (std::size_t i = 0; i < name.size(); i += char_bytes(name, i, encoding)) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (char_bytes(name, i, encoding) > 1)
            continue;
        if (c == '/' || c == '\\') {
            last_part = i + 1;
            dot_in_last_part = false;
        } else if (c == '.') {
            dot_in_last_part = true;
        } else if (c < 0x20) {
            return false;
        } else if (refused.find(static_cast<char>(c)) != std::string_view::npos &&
                   !(c == ':' && i == 1 && is_letter(static_cast<unsigned char>(name[0])))) {
            return false;
        }
    }
    return last_part < name.size() && !dot_in_last_part;
}

// The names the pass works with, as they stand on disk: the input's path,
// and the names in run.drawing_directory of the input (the output's as
// well) and of the work file; and the drawing set aside under the work
// name, as it stood under its own just before.
struct PassNames {
    std::string input_path;
    std::string input_entry;
    std::string work_entry;
    platform::FileIdentity drawing;
};

bool names_drive(std::string_view name)
{
    return name.size() >= 2 && is_letter(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

PassNames set_input_aside()
{
    Text input_name = concat(run.base_name, gra_ending);
    // A name with a character that the system could not hand over as it
    // was typed would name another file, or none.
    if (!run.command_tail_exact || !acceptable_name(run.base_name, run.name_encoding))
        raise_error(ErrorCode::bad_file_name);
    // A drive letter that names no drive of the system (on POSIX none does).
    if (names_drive(run.base_name) && !platform::drive_exists(run.base_name[0])) {
        bool from_root =
            run.base_name.size() > 2 && (run.base_name[2] == '\\' || run.base_name[2] == '/');
        raise_error(from_root ? ErrorCode::path_not_found : ErrorCode::device_unavailable);
    }
    platform::ResolvedName input =
        platform::resolve_name(input_name, run.name_encoding, run.given_input_name);
    if (input.error)
        raise_system_error(SystemStep::find_input, input.error.number);
    // Only a regular file, reached through symbolic links or not, is a
    // drawing: a directory, a FIFO, a device or a link that leads nowhere is
    // refused before anything is renamed, as is a link that another user
    // planted in a shared directory (resolve_name does not follow it).
    if (!input.found || input.directory || input.special)
        raise_error(ErrorCode::file_not_found);
    PassNames names;
    names.input_path = input.path;
    names.input_entry = input.entry;
    // The work name follows the input's spelling on disk.
    names.work_entry = names.input_entry.substr(0, names.input_entry.size() - gra_ending.size());
    names.work_entry += work_ending;
    // Every later step works in the directory found here, whatever becomes
    // of the path meanwhile.
    run.drawing_directory = std::move(input.parent);
    if (platform::has_entry(run.drawing_directory, names.work_entry, run.name_encoding))
        raise_error(ErrorCode::file_exists);
    if (platform::SysError error = platform::rename_no_replace(
            run.drawing_directory, names.input_entry, names.work_entry, names.drawing))
        raise_system_error(SystemStep::rename_input, error.number);
    return names;
}

void open_work_file(const PassNames& names)
{
    if (platform::SysError error =
            platform::open_input(run.work_file, run.drawing_directory, names.work_entry))
        raise_system_error(SystemStep::open_work_file, error.number);
    // Whoever may write the directory may have put another file under the
    // work name meanwhile (a link to a file that only this user may read):
    // the drawing set aside is not found there, and nothing is read.
    if (run.work_file.identity != names.drawing)
        raise_error(ErrorCode::file_not_found);
}

void create_output_file(const PassNames& names)
{
    unsigned mode = 0644;
    platform::file_mode(run.work_file, mode);
    if (platform::SysError error = platform::create_output(run.output_file, run.drawing_directory,
                                                           names.input_entry, mode))
        raise_system_error(SystemStep::create_output, error.number);
    // The new file belongs to whom the drawing belonged, where the system
    // lets this user give it away; otherwise it is the user's own, with the
    // drawing's permission bits.
    platform::copy_owner(run.output_file, run.work_file, mode);
}

void copy_header_records()
{
    for (int i = 0; i < header_records; ++i) {
        check_interrupt();
        read_record();
        check_interrupt();
        write_record(current_record());
        check_interrupt();
        show_line(current_record());
    }
}

void close_files()
{
    check_interrupt();
    if (platform::SysError error = platform::close_input(run.work_file))
        raise_system_error(SystemStep::read_or_write, error.number);
    check_interrupt();
    if (platform::SysError error = platform::close_output(run.output_file))
        raise_system_error(SystemStep::read_or_write, error.number);
    // The new file's directory entry must be as safe as its data before the
    // work file, the last copy of the input, goes.
    if (platform::SysError error = platform::sync_directory(run.drawing_directory))
        raise_system_error(SystemStep::read_or_write, error.number);
}

void delete_work_file(const PassNames& names)
{
    check_interrupt();
    // The work file holds the last copy of the input: it goes only while the
    // new file stands under the drawing's name, and only while it is the
    // drawing set aside (error 53 else: the work file to delete is not there).
    if (platform::SysError error =
            platform::remove_copy(run.drawing_directory, names.work_entry, names.drawing,
                                  names.input_entry, run.output_file.identity))
        raise_system_error(SystemStep::delete_work_file, error.number);
}

} // namespace

void run_conversion_pass()
{
    enter_memory_stretch();
    platform::watch_keyboard();
    // The banner and the file name are out before any file changes: a
    // reader that holds the run there, and a signal sent meanwhile, leave the
    // drawing as it was.
    platform::flush_console();
    check_interrupt();
    const PassNames names = set_input_aside();
    check_interrupt();
    open_work_file(names);
    check_interrupt();
    create_output_file(names);
    copy_header_records();
    enter_memory_stretch();
    for (;;) {
        check_interrupt();
        if (at_end_of_input())
            break;
        check_interrupt();
        read_record();
        split_record();
        dispatch_record();
        copy_unchanged_lines();
    }
    enter_memory_stretch();
    close_files();
    delete_work_file(names);
    // The follow-up command names the converted file as it stands on disk.
    run_follow_up_command(names.input_path);
}
