// What the files of both systems share, inside the platform layer: the
// list of files a run has open, so that its end can close them, and the
// one call that each system makes its own way.
#pragma once

#include "platform/files.h"

namespace platform {

// Notes the file as open (true) or as no longer open (false).
void track(InputFile& file, bool open);
void track(OutputFile& file, bool open);

// Closes what fd stands for, errors ignored: the system's own call.
void close_descriptor(int fd);

} // namespace platform
