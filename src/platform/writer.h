// A thread that writes blocks of the output file while the conversion goes
// on, so that a run costs about the larger of converting and the kernel's
// copying rather than their sum. It holds one block at a time: the caller
// hands a block over, fills another, and takes the first one's outcome back
// before it hands over the next. The thread takes no signal; they all go to
// the thread that converts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace platform {

// How a block handed to the writer went: the bytes that reached the file,
// and the error that stopped it (a full disk takes what fits).
struct WriteOutcome {
    SysError error;
    std::size_t done = 0;
};

// Starts writing size bytes at data to fd, which must stay as they are
// until finish_write. When they are all written, the bytes of the file from
// sync_from to sync_to (if any) are sent on to the disk, without waiting.
// False when there is no writer thread (it could not be started): nothing
// was done, and the caller writes the block itself.
bool start_write(int fd, const char* data, std::size_t size, std::uint64_t sync_from,
                 std::uint64_t sync_to);

// Waits until the block handed over last is written, and returns how it
// went.
WriteOutcome finish_write();

} // namespace platform
