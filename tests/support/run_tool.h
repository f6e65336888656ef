// Running the real binary in a temporary directory.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/case_names.h"

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct RunResult {
    std::string out;   // standard output, byte for byte
    std::string err;   // standard error
    int status = -1;   // exit status, or -1 when killed by a signal
};

// The argument and environment vectors for execve: argv as given, the
// environment PATH, HOME and LANG=C followed by env ("NAME=value" entries).
class ExecVectors {
public:
    ExecVectors(std::vector<std::string> argv, const std::vector<std::string>& env);
    ExecVectors(const ExecVectors&) = delete;
    ExecVectors& operator=(const ExecVectors&) = delete;
    char** argv() { return argv_.data(); }
    char** envp() { return envp_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The tool's path followed by args.
std::vector<std::string> striper_argv(const std::vector<std::string>& args);

// Starts the program of vectors in dir with standard input, output and
// error on the given descriptors (-1 leaves one as it is) and every other
// descriptor closed; returns its process id. prepare, when given, runs in
// the child just before the program (another user, a limit); a false from
// it ends the child with status 126, as a directory it cannot enter ends
// it with 127.
pid_t start_program(const TempDir& dir, ExecVectors& vectors, int in, int out, int err,
                    const std::function<bool()>& prepare = {});

// How a program is started for a test.
struct Launch {
    std::vector<std::string> argv;   // the program's path first
    std::string input;               // standard input, from a file
    std::vector<std::string> env;    // added to PATH, HOME and LANG=C
    // Run in the child before the program starts (another user, a limit);
    // false ends the child with status 126.
    std::function<bool()> prepare;
    std::string output_file;         // standard output into this file, not a pipe
    bool errors_to_output = false;   // standard error into standard output
};

// Runs launch in dir, every descriptor but 0, 1 and 2 closed.
RunResult run_program(const TempDir& dir, const Launch& launch);

// Runs the tool in dir with args, stdin from input, and an environment of
// PATH, HOME and LANG=C plus env ("NAME=value" entries).
RunResult run_striper(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& input = "", const std::vector<std::string>& env = {});

// Runs the tool on a small file system of its own (tmpfs of `size`, read
// only when asked), mounted in a mount namespace on dir/disk, with input as
// T.GRA. Afterwards dir/after holds copies of what was left on it and
// dir/entries.txt their names; without entries.txt nothing could be
// mounted, and out holds why. Needs root.
RunResult run_on_small_disk(const TempDir& dir, const std::string& input, const std::string& size,
                            bool read_only = false);

// A preparation that turns the child into the user nobody: permission bits
// bind every user but root.
std::function<bool()> as_nobody();

// A copy of a program or library of the build tree in a directory that every
// user may enter, under a path of letters, digits, "/", "-", "_" and "."
// only: the build tree may lie below a private directory or have blanks and
// other letters in its path, which neither another user, nor a list of paths
// such as LD_PRELOAD, nor a shell command line takes as they are. The copy
// is made once per test program and removed when it ends.
const std::string& reachable_copy(const std::string& path);

// The tool, for a run as another user: reachable_copy of the tool.
std::vector<std::string> reachable_striper_argv(const std::vector<std::string>& args);

// True when every user may reach path: each directory on the way is
// searchable by others.
bool reachable_by_everyone(const std::string& path);

// Compares two texts that may be large: on a difference it says the two
// sizes and where the first difference lies, with a few bytes around it,
// rather than the whole texts.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected);

// The bytes of a file in the tests' data directory or the examples.
std::string read_file(const std::string& path);

// The console output of a run that shows these lines, each with CR LF.
std::string console_lines(const std::vector<std::string>& lines);

// The three-line report of an error text (Shift-JIS bytes), without the
// location numbers, which differ from run to run: the report up to and
// including " at address ".
std::string report_prefix(const std::string& error_text);

// True when out ends with a report whose location is two four-digit
// upper-case hexadecimal numbers joined by ":" and CR LF.
bool ends_with_report_location(const std::string& out);
