// The conversion pass: the input set aside under its work name, the new file
// written under the input's name, the work file deleted at the end.
#include "driver/pass.h"

#include <cerrno>

#include "driver/follow_up.h"
#include "driver/record_io.h"
#include "driver/startup.h"
#include "failure/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "records/dispatch.h"
#include "records/split.h"

namespace {

constexpr std::string_view gra_ending = ".GRA";
constexpr std::string_view work_ending = ".$$$";
constexpr int header_records = 2;

// On-disk names of the input (later the output) and of the work file.
std::string input_path;
std::string work_path;

bool is_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The file layer's rules for a name as the user gave it: error 64 for an
// empty last part, a dot in the last part, wildcards, control bytes and the
// eleven refused characters (a colon only behind a drive letter).
bool acceptable_name(std::string_view name)
{
    constexpr std::string_view refused = "\"+,:;<=>[]|*?";
    std::size_t last_part = 0;
    bool dot_in_last_part = false;
    for (std::size_t i = 0; i < name.size(); i += char_bytes(name, i)) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (char_bytes(name, i) == 2)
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

bool names_drive(std::string_view name)
{
    return name.size() >= 2 && is_letter(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The rename's own rules first, then the device conditions.
[[noreturn]] void raise_rename_error(int number, const Where& where)
{
    switch (number) {
    case ENOENT:
        raise_error(ErrorCode::file_not_found, where);
    case EEXIST:
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
        raise_error(ErrorCode::file_exists, where);
    default:
        break;
    }
    std::uint8_t code = platform::device_error_code(number);
    raise_error(code != 0 && code != 61 ? static_cast<ErrorCode>(code) : ErrorCode::out_of_range,
                where);
}

void set_input_aside(Where where = Where::current())
{
    Text input_name = concat(base_name, gra_ending);
    if (!acceptable_name(base_name))
        raise_error(ErrorCode::bad_file_name, where);
    // There are no drives here: a drive letter names none.
    if (names_drive(base_name)) {
        bool from_root = base_name.size() > 2 && (base_name[2] == '\\' || base_name[2] == '/');
        raise_error(from_root ? ErrorCode::path_not_found : ErrorCode::device_unavailable, where);
    }
    platform::ResolvedName input = platform::resolve_name(input_name);
    if (input.error)
        raise_rename_error(input.error.number == ENOENT ? ENOTDIR : input.error.number, where);
    // Only a regular file, reached through symbolic links or not, is a
    // drawing: a directory, a FIFO, a device or a link that leads nowhere is
    // refused before anything is renamed.
    if (!input.found || input.directory || input.special)
        raise_error(ErrorCode::file_not_found, where);
    input_path = input.path;
    // The work name follows the input's spelling on disk.
    work_path = input_path.substr(0, input_path.size() - gra_ending.size());
    work_path += work_ending;
    platform::ResolvedName work = platform::resolve_name(work_path);
    if (work.found)
        raise_error(ErrorCode::file_exists, where);
    if (platform::SysError error = platform::rename_no_replace(input_path, work_path))
        raise_rename_error(error.number, where);
}

void open_work_file(Where where = Where::current())
{
    platform::SysError error = platform::open_input(work_file, work_path);
    if (!error)
        return;
    switch (error.number) {
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        raise_error(ErrorCode::write_protected, where);
    case EACCES:
    case EPERM:
        raise_error(ErrorCode::path_access_error, where);
    case EIO:
        raise_error(ErrorCode::device_io_error, where);
    default:
        raise_error(ErrorCode::file_not_found, where);
    }
}

void create_output_file(Where where = Where::current())
{
    unsigned mode = 0644;
    platform::file_mode(work_path, mode);
    platform::SysError error = platform::create_output(output_file, input_path, mode);
    if (!error) {
        // The new file belongs to whom the drawing belonged, where the system
        // lets this user give it away; otherwise it is the user's own, with
        // the drawing's permission bits.
        platform::copy_owner(output_file, work_file, mode);
        return;
    }
    switch (error.number) {
    case EACCES:
    case EPERM:
        raise_error(ErrorCode::path_access_error, where);
    case EROFS:
        raise_error(ErrorCode::write_protected, where);
    case EIO:
        raise_error(ErrorCode::device_io_error, where);
    default:
        raise_error(ErrorCode::too_many_files, where);
    }
}

void copy_header_records()
{
    for (int i = 0; i < header_records; ++i) {
        check_interrupt();
        read_record();
        check_interrupt();
        write_record(current_record);
        check_interrupt();
        show_line(current_record);
    }
}

void close_files(Where where = Where::current())
{
    check_interrupt();
    if (platform::SysError error = platform::close_input(work_file))
        raise_file_error(error.number, where);
    check_interrupt();
    if (platform::SysError error = platform::close_output(output_file))
        raise_file_error(error.number, where);
    // The new file's directory entry must be as safe as its data before the
    // work file, the last copy of the input, goes.
    if (platform::SysError error = platform::sync_directory_of(input_path))
        raise_file_error(error.number, where);
}

void delete_work_file(Where where = Where::current())
{
    check_interrupt();
    platform::SysError error = platform::remove_file(work_path);
    if (!error)
        return;
    switch (error.number) {
    case ENOENT:
        raise_error(ErrorCode::file_not_found, where);
    case EACCES:
    case EPERM:
        raise_error(ErrorCode::path_access_error, where);
    default:
        raise_file_error(error.number, where);
    }
}

} // namespace

void run_conversion_pass()
{
    platform::watch_keyboard();
    check_interrupt();
    set_input_aside();
    check_interrupt();
    open_work_file();
    check_interrupt();
    create_output_file();
    copy_header_records();
    for (;;) {
        check_interrupt();
        if (at_end_of_input())
            break;
        check_interrupt();
        read_record();
        split_record();
        dispatch_record();
    }
    close_files();
    delete_work_file();
    converted_file_name = input_path;
    run_follow_up_command();
}
