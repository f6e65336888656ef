// How the bytes of a work file fall into records, told a byte at a time:
// what the reader (io/record_io), with its block scans and its buffer that
// is refilled, must give record for record.
//
// - The input ends at its last byte or at the first 0x1A, whichever comes
//   first; the 0x1A and everything behind it are never read.
// - A record ends at a CR that does not come directly behind a LF (NUL
//   bytes between them do not count: they are not there). A LF that is the
//   very next byte behind that CR goes with it; any other byte begins the
//   next record.
// - A record also ends at the end of input: a last line without a line end
//   is a record like the others.
// - A LF, and a CR directly behind a LF or a run of them, are part of the
//   record. NUL bytes are dropped. Every other byte is kept as it is.
//
// The reader also refuses a record longer than its limit; that limit is
// the reader's own and not part of the cut.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> records_by_rules(std::string_view bytes);
