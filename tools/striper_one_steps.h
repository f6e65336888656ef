// The steps of striper-one that differ between systems: finding striper,
// running it with its standard output into a pipe, the signals meanwhile,
// the files' identities and the user's character set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sjis/sjis.h"

namespace striper_one {

// The name of striper's program file: "striper", "striper.exe" on Windows.
extern const char* const striper_file_name;

// The directory that holds this program's own file, "" when it cannot be
// known.
std::string own_directory(const char* argv0);

// True when path names a file that can be run.
bool is_program(const std::string& path);

// The directories of PATH, in order.
std::vector<std::string> path_directories();

// True when name holds a directory separator: a path, not a name to look
// for on PATH.
bool has_directory(const std::string& name);

// The path of file in directory ("" for the working directory).
std::string in_directory(const std::string& directory, const std::string& file);

// The value of the first environment entry STRIPER that striper will read,
// or nothing.
std::optional<std::string> follow_up_template();

// A file, as the system tells one from another.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileId&) const = default;
};
// The identity of the regular file path names (links followed), or
// nothing when there is none. The path is in the encoding of the name it
// was found for.
std::optional<FileId> regular_file_id(const std::string& path, Encoding encoding);

// How striper's run ended.
struct RunEnd {
    enum class Way { exited, killed, not_started, lost } way = Way::exited;
    // The exit status, the signal that ended it, the errno of the start
    // that failed, or the errno that lost the run (a pipe that failed).
    int number = 0;
    // A signal that would have ended this program, caught while striper
    // ran (SIGINT, SIGQUIT, SIGTERM, SIGHUP), or 0.
    int caught = 0;
};

// Runs program with this program's arguments from index first on, as they
// were given (on Windows: the command line's rest from that argument on,
// unchanged): its standard input and error are this program's, its
// standard output a pipe whose bytes go to take as they come. No shell
// runs. Returns when striper has ended and its output so far is taken.
// SIGTERM and SIGHUP for this program are passed on to striper.
RunEnd run_striper(const std::string& program, int argc, char** argv, int first,
                   const std::function<void(std::string_view)>& take);

// Bytes of the follow-up command's output, on to standard output as they
// come.
void pass_on(std::string_view bytes);

// A piece of a line that this program writes: the user's own text (a name,
// as given), or a text of striper's (Shift-JIS) with its English gloss for
// a character set that cannot show it.
struct Piece {
    std::string text;
    bool from_striper = false;
    std::string gloss;
};
// The pieces as one line in the user's character set, without a line end:
// striper's texts converted, or their glosses where they cannot be shown.
std::string line_in_user_charset(const std::vector<Piece>& pieces);
// Writes the pieces and a line end to standard output, or to standard
// error, in the user's character set.
void write_line(bool to_error, const std::vector<Piece>& pieces);

// Text of an errno, and the name of a signal.
std::string error_text(int number);
std::string signal_text(int number);

// Ends this program by signal, after the outcome is written, so that a
// shell that waits for it sees what it would have seen without it (a loop
// stops at CTRL+C); where a signal cannot end a process, with status 128
// and its number.
[[noreturn]] void end_by_signal(int signal);

} // namespace striper_one
