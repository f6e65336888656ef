// Which error code a failed system call gives: one table, step by step.
//
// Each step that touches a file or starts a program has rows of its own for
// the errors it expects (a missing input is "file not found", a taken work
// name "file exists"); they are looked up first. The table says for each
// step whether an errno without a row of the step then goes to the device
// rules (a read-only medium is "write protected", a full disk "disk full",
// and so on). An errno that neither the step's rows nor, where it uses them,
// the device rules know gives the step's last code.
//
// Finding the input, the rename, reading and writing, and the delete use
// the device rules. Opening the work file, creating the output file and
// starting the follow-up command do not: opening gives "file not found"
// and creating "too many files" for every errno without a row of its own
// (ENXIO, ENOSPC and ENAMETOOLONG among them), starting the command
// "argument out of range" for every one but lack of memory.
#pragma once

#include <cstdint>

#include "failure/failure.h"

enum class SystemStep : std::uint8_t {
    find_input,       // a directory on the input's path cannot be used
    rename_input,     // the input renamed to the work name
    open_work_file,   // the work file opened for reading
    create_output,    // the output file created under the input's name
    read_or_write,    // reading the work file, writing, syncing or closing the output
    delete_work_file, // the work file deleted at the end
    start_command,    // the follow-up command's interpreter started
};

// The error code for errno `number` at `step`.
ErrorCode error_code_for(SystemStep step, int number);

// raise_error with that code.
[[noreturn]] void raise_system_error(SystemStep step, int number, Where where = Where::current());
