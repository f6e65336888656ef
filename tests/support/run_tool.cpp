/*
 * Gives a test its own temporary directory, runs programs in it and returns their output and exit
 * status. run_striper() and run_on_small_disk() fill a Launch for run_program(), which takes
 * standard input from a file, starts the child through start_program() and drains two pipes before
 * it waits. For runs under another user, as_nobody() changes the identity in the child and
 * reachable_copy() puts a program where that user can get at it, in one directory shared by the
 * whole test process. The remaining functions build expected console text and compare it.
 */
#include "support/run_tool.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <regex>

namespace {

// Works depth first, because rmdir takes only empty directories. lstat makes a symbolic link count
// as itself, so the link is removed and its target left alone.
void remove_tree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        // A test may have taken away the directory's permissions; without them its entries could
        // not be listed or removed.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    remove_tree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string read_fd(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/striper-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in NUL.
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    remove_tree(path_);
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const
{
    return read_file(file(name));
}

// lstat does not follow links, so a dangling symbolic link exists too.
bool TempDir::exists(const std::string& name) const
{
    struct stat info;
    return lstat(file(name).c_str(), &info) == 0;
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir gives no particular order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

ExecVectors::ExecVectors(std::vector<std::string> argv, const std::vector<std::string>& env)
    : arguments_(std::move(argv)),
      environment_{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/tmp", "LANG=C"}
{
    // All strings must be in place before the pointers are taken: a later insertion could move
    // them and leave argv_ or envp_ dangling. Both pointer lists end with the null that execve
    // expects.
    environment_.insert(environment_.end(), env.begin(), env.end());
    for (std::string& a : arguments_)
        argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : environment_)
        envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

std::vector<std::string> striper_argv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {STRIPER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

pid_t start_program(const TempDir& dir, ExecVectors& vectors, int in, int out, int err,
                    const std::function<bool()>& prepare)
{
    pid_t child = fork();
    if (child == 0) {
        const int streams[] = {in, out, err};
        // A negative descriptor leaves that stream as inherited from the test.
        for (int fd = 0; fd < 3; ++fd) {
            if (streams[fd] >= 0)
                dup2(streams[fd], fd);
        }
        // Inherited pipe ends must go, or the child would itself hold open a pipe whose end the
        // test waits for.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // Runs before chdir and execve, so after as_nobody() both the directory and the program
        // must be reachable for that user. Status 126 means that prepare failed, 127 that chdir or
        // execve did.
        if (prepare && !prepare())
            _exit(126);
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        execve(vectors.argv()[0], vectors.argv(), vectors.envp());
        _exit(127);
    }
    return child;
}

RunResult run_program(const TempDir& dir, const Launch& launch)
{
    // The file lies beside the directory, not in it, so entries() does not show it. The inner
    // block closes the stream, and so flushes it, before the file is opened for reading.
    std::string input_path = dir.path() + ".stdin";
    {
        std::ofstream in(input_path, std::ios::binary | std::ios::trunc);
        in << launch.input;
    }
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");

    ExecVectors vectors(launch.argv, launch.env);
    const int in = open(input_path.c_str(), O_RDONLY);
    // With an output file nothing is written to the output pipe, and result.out stays empty. A
    // relative name is resolved in the test's working directory, not in dir.
    const int out = launch.output_file.empty()
                        ? out_pipe[1]
                        : open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = start_program(dir, vectors, in, out,
                                      launch.errors_to_output ? out : err_pipe[1], launch.prepare);
    close(in);
    if (out != out_pipe[1])
        close(out);
    // As long as the test holds a write end itself, read_fd() below would never see the end of the
    // data.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    // Standard error stays small; read standard output to its end first.
    result.out = read_fd(out_pipe[0]);
    result.err = read_fd(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    unlink(input_path.c_str());
    return result;
}

RunResult run_striper(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env)
{
    Launch launch;
    launch.argv = striper_argv(args);
    launch.input = input;
    launch.env = env;
    return run_program(dir, launch);
}

RunResult run_on_small_disk(const TempDir& dir, const std::string& input, const std::string& size,
                            bool read_only)
{
    dir.write("input.gra", input);
    mkdir(dir.file("disk").c_str(), 0755);
    mkdir(dir.file("after").c_str(), 0755);
    // The shell gets the binary as $1, the size as $2 and ro or rw as $3. The input is copied
    // before the remount, which would refuse it. The mount lives in a namespace that ends with the
    // script, so the files left on the disk are copied to after/ first. Status 99 means that a
    // mount failed, 98 that the input did not fit or could not be copied.
    const std::string script =
        "mount -t tmpfs -o size=\"$2\" tmpfs disk || exit 99\n"
        "cp input.gra disk/T.GRA || exit 98\n"
        "if [ \"$3\" = ro ]; then mount -o remount,ro disk || exit 99; fi\n"
        "(cd disk && exec \"$1\" T) > out.txt\n"
        "status=$?\n"
        "ls -A disk > entries.txt\n"
        "for f in disk/*; do cp \"$f\" after/; done\n"
        "exit $status\n";
    Launch launch;
    launch.argv = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", script, "sh", STRIPER_BINARY,
                   size, read_only ? "ro" : "rw"};
    launch.errors_to_output = true;
    RunResult run = run_program(dir, launch);
    // entries.txt is written only after the tool has run. Without it run.out keeps the messages of
    // the failed setup.
    if (dir.exists("entries.txt"))
        run.out = dir.read("out.txt");
    return run;
}

std::function<bool()> as_nobody()
{
    const passwd* nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    // The user is looked up beforehand in the test; the child only makes the three calls. setuid
    // comes last, because without root's rights the groups could no longer be changed.
    return [uid, gid] {
        return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
    };
}

namespace {

bool plain_path(const std::string& path)
{
    return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '-' || c == '_' || c == '.';
    });
}

// The directory of the copies, made on first use and removed with them when
// the test program ends.
class CopyDirectory {
public:
    ~CopyDirectory()
    {
        // A forked child that ends through exit() would run this destructor too; the owner test
        // leaves the directory to the process that made it.
        if (!path_.empty() && getpid() == owner_)
            remove_tree(path_);
    }

    const std::string& path()
    {
        if (path_.empty())
            make();
        return path_;
    }

    // From source path to copy path. reachable_copy() returns references into it, which stay valid
    // because a map does not move its elements on insertion.
    std::map<std::string, std::string> copies;

private:
    void make()
    {
        const char* tmpdir = std::getenv("TMPDIR");
        std::vector<std::string> bases;
        if (tmpdir && *tmpdir)
            bases.push_back(tmpdir);
        bases.push_back("/tmp");
        for (const std::string& base : bases) {
            // An unsuitable TMPDIR is passed over in favour of /tmp.
            if (!plain_path(base) || !reachable_by_everyone(base))
                continue;
            std::string pattern = base + "/striper-programs-XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (!mkdtemp(buffer.data()))
                continue;
            path_ = buffer.data();
            owner_ = getpid();
            // mkdtemp creates the directory with mode 0700, which would shut other users out.
            chmod(path_.c_str(), 0755);
            return;
        }
        throw std::runtime_error("no directory for copies that every user can reach");
    }

    std::string path_;
    pid_t owner_ = -1;
};

CopyDirectory copy_directory;

} // namespace

bool reachable_by_everyone(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // Checks each leading directory in turn: for "/tmp/a" first "/tmp", then "/tmp/a". Each needs
    // the search bit for others, and the last part must be a directory as well.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string directory = path.substr(0, end == std::string::npos ? path.size() : end);
        struct stat info;
        if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            (info.st_mode & S_IXOTH) == 0)
            return false;
        if (end == std::string::npos)
            return true;
    }
}

const std::string& reachable_copy(const std::string& path)
{
    auto found = copy_directory.copies.find(path);
    if (found != copy_directory.copies.end())
        return found->second;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    for (char& c : name)
        if (!plain_path(std::string(1, c)) || c == '/')
            c = '_';
    std::string copy = copy_directory.path() + "/" + name;
    std::string bytes = read_file(path);
    // O_EXCL makes a second source with the same final name an error instead of overwriting the
    // first copy.
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0 || bytes.empty())
        throw std::runtime_error("cannot copy " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("cannot copy " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    // The umask may have cut the mode given to open, for example 077 leaves 0700; fchmod is not
    // subject to it.
    fchmod(fd, 0755);
    close(fd);
    // Recorded only once complete, so a failed copy is not handed out later.
    return copy_directory.copies.emplace(path, copy).first->second;
}

std::vector<std::string> reachable_striper_argv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {reachable_copy(STRIPER_BINARY)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

namespace {

// Bytes of a text for a message: printable ASCII as it is, the rest escaped.
std::string shown_bytes(const std::string& text, std::size_t from, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = from; i < text.size() && i < from + count; ++i) {
        // A plain char may be negative, and c >> 4 would then index before the digits.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += static_cast<char>(c);
        else
            shown += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    }
    return shown;
}

} // namespace

::testing::AssertionResult same_text(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Compares only up to the shorter length. When one text is the beginning of the other, the
    // difference is at the shorter one's end.
    std::size_t at = std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(
                                       std::min(actual.size(), expected.size())),
                                   expected.begin())
                         .first -
                     actual.begin();
    std::size_t line = 1 + static_cast<std::size_t>(
                               std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    // Shows up to 40 bytes before the difference and 40 from it on: at 100 gives bytes 60 to 139,
    // at 10 gives bytes 0 to 49.
    std::size_t from = at > 40 ? at - 40 : 0;
    return ::testing::AssertionFailure()
           << actual.size() << " bytes, expected " << expected.size()
           << "; the first difference at byte " << at << " (line " << line << ")\n"
           << "  actual:   ..." << shown_bytes(actual, from, at - from + 40) << "\n"
           << "  expected: ..." << shown_bytes(expected, from, at - from + 40);
}

std::string console_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::string report_prefix(const std::string& error_text)
{
    return "\r\n" + error_text + "\r\nline=[No line number]  module=STRIPMOD at address ";
}

bool ends_with_report_location(const std::string& out)
{
    static const std::regex location("[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    // The form is 4 + 1 + 4 digits and colon plus CR LF, 11 bytes. The size test comes first
    // because size() - 11 would wrap for shorter output and make substr throw.
    return out.size() >= 11 && std::regex_search(out.substr(out.size() - 11), location);
}
