// The errno numbers of the error table (failure/system_errors.cpp), on
// every system the tool builds for.
#pragma once

#include <cerrno>

// Windows' C library has no number for a full disk quota; the Windows file
// layer gives ENOSPC for it and never this one, which no other number has.
#ifndef EDQUOT
#define EDQUOT 10069
#endif
