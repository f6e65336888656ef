// The table from system errors to error codes.
#include "failure/system_errors.h"

#include <cerrno>

namespace {

// The device rules: the code a condition of the medium, the file system or
// the process maps to when the step has no rule of its own for it; 0 when
// there is none.
std::uint8_t device_code(int number)
{
    switch (number) {
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK:
        return 70; // write-protected medium, sharing or lock violation
    case ENXIO:
    case ENODEV:
        return 68; // unit not recognised
    case EIO:
        return 57;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // a file-size limit: the file cannot grow, as on a full disk
        return 61;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return 76;
    case EMFILE:
    case ENFILE:
        return 67;
    case ENAMETOOLONG:
        return 64;
    default:
        return 0;
    }
}

ErrorCode device_code_or(int number, ErrorCode otherwise)
{
    std::uint8_t code = device_code(number);
    return code != 0 ? static_cast<ErrorCode>(code) : otherwise;
}

ErrorCode rename_code(int number)
{
    switch (number) {
    case ENOENT:
        return ErrorCode::file_not_found;
    case EEXIST:
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
        return ErrorCode::file_exists;
    default:
        break;
    }
    // A rename writes no data, so no full disk either.
    std::uint8_t code = device_code(number);
    return code != 0 && code != 61 ? static_cast<ErrorCode>(code) : ErrorCode::out_of_range;
}

ErrorCode open_code(int number)
{
    switch (number) {
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return ErrorCode::write_protected;
    case EACCES:
    case EPERM:
        return ErrorCode::path_access_error;
    case EIO:
        return ErrorCode::device_io_error;
    default:
        return ErrorCode::file_not_found;
    }
}

ErrorCode create_code(int number)
{
    switch (number) {
    case EEXIST:
        return ErrorCode::file_exists;
    case EACCES:
    case EPERM:
        return ErrorCode::path_access_error;
    case EROFS:
        return ErrorCode::write_protected;
    case EIO:
        return ErrorCode::device_io_error;
    default:
        return ErrorCode::too_many_files;
    }
}

ErrorCode delete_code(int number)
{
    switch (number) {
    case ENOENT:
        return ErrorCode::file_not_found;
    case EACCES:
    case EPERM:
        return ErrorCode::path_access_error;
    default:
        return device_code_or(number, ErrorCode::device_io_error);
    }
}

ErrorCode start_code(int number)
{
    return number == ENOMEM || number == EAGAIN ? ErrorCode::out_of_memory
                                                : ErrorCode::out_of_range;
}

} // namespace

ErrorCode error_code_for(SystemStep step, int number)
{
    switch (step) {
    case SystemStep::find_input:
        // A directory of the path that is missing is a path not found, as
        // a file in place of a directory is.
        return rename_code(number == ENOENT ? ENOTDIR : number);
    case SystemStep::rename_input:
        return rename_code(number);
    case SystemStep::open_work_file:
        return open_code(number);
    case SystemStep::create_output:
        return create_code(number);
    case SystemStep::read_or_write:
        return device_code_or(number, ErrorCode::device_io_error);
    case SystemStep::delete_work_file:
        return delete_code(number);
    case SystemStep::start_command:
        return start_code(number);
    }
    return ErrorCode::device_io_error;
}

void raise_system_error(SystemStep step, int number, Where where)
{
    raise_error(error_code_for(step, number), where);
}
