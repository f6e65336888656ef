// The table from system errors to error codes.
#include "failure/system_errors.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/error_numbers.h"

namespace {

struct ErrnoRow {
    int number;
    ErrorCode code;
};

// The code of number in rows; none when no row has it.
constexpr std::optional<ErrorCode> code_in(std::span<const ErrnoRow> rows, int number)
{
    for (const ErrnoRow& row : rows)
        if (row.number == number)
            return row.code;
    return std::nullopt;
}

// The device rules: what a condition of the medium, the file system or the
// process gives at a step that uses them and has no row of its own for it.
constexpr auto device_rules = std::to_array<ErrnoRow>({
    // A write-protected medium, a sharing or lock violation.
    {EROFS, ErrorCode::write_protected},
    {EBUSY, ErrorCode::write_protected},
    {ETXTBSY, ErrorCode::write_protected},
    {EAGAIN, ErrorCode::write_protected},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, ErrorCode::write_protected},
#endif
    {EDEADLK, ErrorCode::write_protected},
    // A unit not recognised.
    {ENXIO, ErrorCode::device_unavailable},
    {ENODEV, ErrorCode::device_unavailable},
    {EIO, ErrorCode::device_io_error},
    // A full disk; a file-size limit too: the file cannot grow, as on a full
    // disk.
    {ENOSPC, ErrorCode::disk_full},
    {EDQUOT, ErrorCode::disk_full},
    {EFBIG, ErrorCode::disk_full},
    // A directory of the path missing, or not a directory.
    {ENOENT, ErrorCode::path_not_found},
    {ENOTDIR, ErrorCode::path_not_found},
    {ELOOP, ErrorCode::path_not_found},
    {EMFILE, ErrorCode::too_many_files},
    {ENFILE, ErrorCode::too_many_files},
    {ENAMETOOLONG, ErrorCode::bad_file_name},
});

// The rename's own rows. A rename writes no data, so no full disk either.
constexpr auto rename_rows = std::to_array<ErrnoRow>({
    {ENOENT, ErrorCode::file_not_found},
    {EEXIST, ErrorCode::file_exists},
    {ENOTEMPTY, ErrorCode::file_exists},
    {EACCES, ErrorCode::file_exists},
    {EPERM, ErrorCode::file_exists},
    {ENOSPC, ErrorCode::out_of_range},
    {EDQUOT, ErrorCode::out_of_range},
    {EFBIG, ErrorCode::out_of_range},
});

template <std::size_t N, std::size_t M>
constexpr std::array<ErrnoRow, N + M> joined(const std::array<ErrnoRow, N>& first,
                                             const std::array<ErrnoRow, M>& then)
{
    std::array<ErrnoRow, N + M> rows{};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = first[i];
    for (std::size_t i = 0; i < M; ++i)
        rows[N + i] = then[i];
    return rows;
}

// Finding the input is part of the rename; there a missing directory of the
// path is a path not found, as a file in place of a directory is.
constexpr auto find_input_rows =
    joined(std::to_array<ErrnoRow>({{ENOENT, ErrorCode::path_not_found}}), rename_rows);

constexpr auto open_rows = std::to_array<ErrnoRow>({
    {EBUSY, ErrorCode::write_protected},
    {ETXTBSY, ErrorCode::write_protected},
    {EAGAIN, ErrorCode::write_protected},
    {EACCES, ErrorCode::path_access_error},
    {EPERM, ErrorCode::path_access_error},
    {EIO, ErrorCode::device_io_error},
});

constexpr auto create_rows = std::to_array<ErrnoRow>({
    {EEXIST, ErrorCode::file_exists},
    {EACCES, ErrorCode::path_access_error},
    {EPERM, ErrorCode::path_access_error},
    {EROFS, ErrorCode::write_protected},
    {EIO, ErrorCode::device_io_error},
});

constexpr auto delete_rows = std::to_array<ErrnoRow>({
    {ENOENT, ErrorCode::file_not_found},
    {EACCES, ErrorCode::path_access_error},
    {EPERM, ErrorCode::path_access_error},
});

constexpr auto start_rows = std::to_array<ErrnoRow>({
    {ENOMEM, ErrorCode::out_of_memory},
    {EAGAIN, ErrorCode::out_of_memory},
});

// Where an errno goes that the step has no row for.
enum class Fallback : bool { none, to_device_rules };

struct StepRules {
    SystemStep step;
    std::span<const ErrnoRow> rows; // the step's own, looked up first
    Fallback fallback;              // for an errno without a row of the step
    ErrorCode otherwise;            // for an errno that no rule knows
};

// One row a step, in the order of SystemStep, start_command last.
constexpr std::array step_table = {
    StepRules{SystemStep::find_input, find_input_rows, Fallback::to_device_rules, ErrorCode::out_of_range},
    StepRules{SystemStep::rename_input, rename_rows, Fallback::to_device_rules, ErrorCode::out_of_range},
    StepRules{SystemStep::open_work_file, open_rows, Fallback::none, ErrorCode::file_not_found},
    StepRules{SystemStep::create_output, create_rows, Fallback::none, ErrorCode::too_many_files},
    StepRules{SystemStep::read_or_write, {}, Fallback::to_device_rules, ErrorCode::device_io_error},
    StepRules{SystemStep::delete_work_file, delete_rows, Fallback::to_device_rules, ErrorCode::device_io_error},
    StepRules{SystemStep::start_command, start_rows, Fallback::none, ErrorCode::out_of_range},
};

constexpr bool in_step_order()
{
    for (std::size_t i = 0; i < step_table.size(); ++i)
        if (step_table[i].step != static_cast<SystemStep>(i))
            return false;
    return step_table.back().step == SystemStep::start_command;
}
static_assert(in_step_order(), "the step table has one row for each step, in order");

} // namespace

ErrorCode error_code_for(SystemStep step, int number)
{
    const StepRules& rules = step_table[static_cast<std::size_t>(step)];
    std::optional<ErrorCode> code = code_in(rules.rows, number);
    if (!code && rules.fallback == Fallback::to_device_rules)
        code = code_in(device_rules, number);
    return code.value_or(rules.otherwise);
}

void raise_system_error(SystemStep step, int number, Where where)
{
    raise_error(error_code_for(step, number), where);
}
