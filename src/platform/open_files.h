// What the files of both systems share, inside the platform layer: the
// list of files a run has open, so that its end can close them, and the
// one call that each system makes its own way.
#pragma once

#include "platform/files.h"

namespace platform {

// Notes the file as open (true) or as no longer open (false).
void track(InputFile& file, bool open);
void track(OutputFile& file, bool open);

// An input file just opened as fd: its buffers made, nothing read yet.
void start_reading(InputFile& file, int fd);

// Before a read into file's buffer: the bytes from carry_from to the end
// of the block are moved to the buffer's start, and the block is kept
// whole in the spare buffer when keep_block. Returns how many were moved.
std::size_t carry_over(InputFile& file, std::size_t carry_from, bool keep_block);

// After a read into file's buffer: the data ends at end, and the
// input_slack_bytes behind it, which the block scans may read, are zero.
void bytes_read(InputFile& file, std::size_t end);

// Closes what fd stands for, errors ignored: the system's own call.
void close_descriptor(int fd);

} // namespace platform
