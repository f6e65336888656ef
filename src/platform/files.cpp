// Files on a POSIX file system, reached by DOS-style names.
#include "platform/files.h"
#include "platform/open_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>


#include "sjis/sjis.h"

namespace platform {

namespace {

SysError failed(const char* call)
{
    return SysError{errno, call};
}

unsigned char ascii_upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Equal when ASCII letters are taken without case; the bytes of characters
// of several bytes (in the name's encoding) are compared exactly.
bool same_blind_to_case(std::string_view a, std::string_view b, Encoding encoding)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = char_bytes_in(encoding, a.data(), a.size(), i);
        if (n > 1) {
            if (a.substr(i, n) != b.substr(i, n))
                return false;
        } else if (ascii_upper(static_cast<unsigned char>(a[i])) !=
                   ascii_upper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += n;
    }
    return true;
}

// Splits at slashes and at backslashes that are characters of their own (the
// second byte of a Shift-JIS double-byte character may be 0x5C).
std::vector<std::string> split_parts(std::string_view name, Encoding encoding, bool& absolute)
{
    std::vector<std::string> parts(1);
    absolute = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::size_t n = char_bytes_in(encoding, name.data(), name.size(), i); n > 1) {
            parts.back() += name.substr(i, n);
            i += n - 1;
        } else if (c == '/' || c == '\\') {
            if (i == 0)
                absolute = true;
            if (!parts.back().empty())
                parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

} // namespace

// What a Directory holds: its descriptor, and the names of its entries once
// they have been read.
struct Directory::State {
    int fd = AT_FDCWD;        // AT_FDCWD: the working directory
    bool for_reading = false; // fd was opened for reading, not only to name entries by
    bool listed = false;
    std::vector<std::string> names;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (fd >= 0)
            close(fd);
    }
};

Directory::Directory() = default;
Directory::~Directory() = default;
Directory::Directory(Directory&& other) noexcept = default;
Directory& Directory::operator=(Directory&& other) noexcept = default;

struct DirectoryAccess {
    static int fd(const Directory& directory)
    {
        return directory.state_ ? directory.state_->fd : AT_FDCWD;
    }
    static Directory::State& state(Directory& directory)
    {
        if (!directory.state_)
            directory.state_ = std::make_unique<Directory::State>();
        return *directory.state_;
    }
    static bool for_reading(const Directory& directory)
    {
        return directory.state_ && directory.state_->for_reading;
    }
    static Directory adopt(int fd, bool for_reading)
    {
        Directory directory;
        Directory::State& held = state(directory);
        held.fd = fd;
        held.for_reading = for_reading;
        return directory;
    }
};

namespace {

int fd_of(const Directory& directory)
{
    return DirectoryAccess::fd(directory);
}

// Opens name (relative to at) as a directory: for reading where the user may
// read it, otherwise only to name its entries by, as a directory that may
// be searched but not read allows. A symbolic link is followed only when
// asked to.
Directory open_directory_at(int at, const char* name, bool follow, SysError& error)
{
    const int nofollow = follow ? 0 : O_NOFOLLOW;
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | nofollow);
    if (fd >= 0)
        return DirectoryAccess::adopt(fd, true);
    if (errno == EACCES)
        fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | nofollow);
    if (fd >= 0)
        return DirectoryAccess::adopt(fd, false);
    error = failed("openat");
    return Directory{};
}

int directory_status(const Directory& directory, struct stat& info)
{
    const int fd = fd_of(directory);
    return fd >= 0 ? fstat(fd, &info) : stat(".", &info);
}

// True when the user may read the directory's entries.
bool readable(const Directory& directory)
{
    if (fd_of(directory) >= 0)
        return DirectoryAccess::for_reading(directory);
    return faccessat(AT_FDCWD, ".", R_OK, AT_EACCESS) == 0;
}

// The names of the directory's entries, read once.
SysError read_names(Directory& directory)
{
    auto& held = DirectoryAccess::state(directory);
    if (held.listed)
        return {};
    int fd = openat(held.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        SysError error = failed("opendir");
        if (fd >= 0)
            close(fd);
        return error;
    }
    while (dirent* entry = readdir(d))
        held.names.emplace_back(entry->d_name);
    closedir(d);
    held.listed = true;
    return {};
}

// A look at one name, links not followed.
enum class Seen { found, absent, failed };

Seen look_at(int dir, const std::string& name, struct stat& info, SysError& error)
{
    if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return Seen::found;
    if (errno == ENOENT)
        return Seen::absent;
    error = failed("lstat");
    return Seen::failed;
}

// The byte offsets of the ASCII letters of part that are characters of
// their own.
std::vector<std::size_t> letter_offsets(const std::string& part, Encoding encoding)
{
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < part.size();) {
        std::size_t n = char_bytes_in(encoding, part.data(), part.size(), i);
        unsigned char c = ascii_upper(static_cast<unsigned char>(part[i]));
        if (n == 1 && c >= 'A' && c <= 'Z')
            letters.push_back(i);
        i += n;
    }
    return letters;
}

// A match blind to case tries the spellings one by one while that costs
// less than reading the whole directory: one look at a name costs about
// what reading bytes_per_look bytes of a directory does (the size the
// directory reports stands for what reading it costs).
constexpr std::size_t bytes_per_look = 256;
constexpr std::size_t fewest_looks = 8;
constexpr std::size_t most_letters_tried = 16;

bool spellings_cheaper(const Directory& directory, std::size_t letters)
{
    if (letters > most_letters_tried)
        return false;
    const std::size_t spellings = std::size_t{1} << letters;
    if (spellings <= fewest_looks)
        return true;
    struct stat info;
    if (directory_status(directory, info) != 0 || info.st_size <= 0)
        return false;
    return spellings <= static_cast<std::size_t>(info.st_size) / bytes_per_look;
}

struct Lookup {
    bool found = false;
    std::string spelling;
    struct stat info{}; // of the entry itself, links not followed
    SysError error;
};

// Looks at one spelling; true when it names an entry or the look failed.
bool try_spelling(Directory& directory, const std::string& spelling, Lookup& result)
{
    switch (look_at(fd_of(directory), spelling, result.info, result.error)) {
    case Seen::found:
        result.found = true;
        result.spelling = spelling;
        return true;
    case Seen::failed:
        return true;
    case Seen::absent:
        break;
    }
    return false;
}

// Looks at the spellings of `spelling` in which the ASCII letters at the
// offsets `letters` take either case, in byte order (capitals first), but
// `spelling` itself, looked at already; result gets the first that names
// an entry. True when one did, or when a look failed.
bool try_spellings(Directory& directory, const std::string& spelling,
                   const std::vector<std::size_t>& letters, Lookup& result)
{
    // Bit k - 1 - j of m set: letter j is small.
    const std::size_t k = letters.size();
    std::string tried = spelling;
    for (std::size_t m = 0; m < (std::size_t{1} << k); ++m) {
        for (std::size_t j = 0; j < k; ++j) {
            auto c = ascii_upper(static_cast<unsigned char>(spelling[letters[j]]));
            bool small = (m >> (k - 1 - j)) & 1;
            tried[letters[j]] = static_cast<char>(small ? c - 'A' + 'a' : c);
        }
        if (tried != spelling && try_spelling(directory, tried, result))
            return true;
    }
    return false;
}

// The first entry in byte order whose name is part blind to ASCII case:
// found by trying the spellings of part in byte order (capitals first), or
// among the names of the directory, whichever costs less. Both find the
// same entry: the names that match differ from part only in their letters,
// so the first of them in byte order is the first spelling that exists. A
// directory that may not be read is read all the same, to fail as it does.
Lookup blind_match(Directory& directory, const std::string& part, Encoding encoding)
{
    Lookup result;
    const std::vector<std::size_t> letters = letter_offsets(part, encoding);
    if (!DirectoryAccess::state(directory).listed &&
        (letters.empty() || spellings_cheaper(directory, letters.size())) &&
        readable(directory)) {
        try_spellings(directory, part, letters, result);
        return result;
    }
    if (SysError error = read_names(directory)) {
        result.error = error;
        return result;
    }
    const std::string* first = nullptr;
    for (const std::string& candidate : DirectoryAccess::state(directory).names)
        if (same_blind_to_case(candidate, part, encoding) && (!first || candidate < *first))
            first = &candidate;
    // The entry itself is looked at: it may have gone since the names were read.
    if (first && look_at(fd_of(directory), *first, result.info, result.error) == Seen::found) {
        result.found = true;
        result.spelling = *first;
    }
    return result;
}

// The byte offset of the last dot of name that is a character of its own,
// or npos.
std::size_t last_dot(const std::string& name, Encoding encoding)
{
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < name.size(); i += char_bytes_in(encoding, name.data(), name.size(), i))
        if (name[i] == '.')
            dot = i;
    return dot;
}

// Looks at the names that are typed with its extension (from its last dot
// on) in another letter case, in byte order; true when one names an entry
// or a look failed. An extension of a few letters has few spellings, and
// they are tried in a directory of any size, readable or not.
bool try_typed_base(Directory& directory, const std::string& typed, Encoding encoding,
                    Lookup& result)
{
    const std::size_t dot = last_dot(typed, encoding);
    if (dot == std::string::npos)
        return false;
    std::vector<std::size_t> letters = letter_offsets(typed, encoding);
    letters.erase(letters.begin(), std::lower_bound(letters.begin(), letters.end(), dot));
    if (letters.empty() || (std::size_t{1} << letters.size()) > fewest_looks)
        return false;
    return try_spellings(directory, typed, letters, result);
}

// Finds part in directory: the user's own spelling first (typed, when
// known); for the last part of a name, then the names whose base is spelled
// as typed, with the extension in any letter case; then part's spelling;
// then the first entry in byte order that matches blind to case.
Lookup look_up(Directory& directory, const std::string& part, const std::string* typed,
               Encoding encoding, bool last_part = false)
{
    Lookup result;
    if (typed && try_spelling(directory, *typed, result))
        return result;
    if (typed && last_part && try_typed_base(directory, *typed, encoding, result))
        return result;
    if ((!typed || *typed != part) && try_spelling(directory, part, result))
        return result;
    if (part == "." || part == "..")
        return result;
    return blind_match(directory, part, encoding);
}

// A directory that every user may write and that keeps each entry to its
// owner (sticky), like /tmp.
bool shared_directory(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
}

// Whether a symbolic link of directory, with the status link, may be
// followed: in a shared directory only a link of the user running the tool,
// or of the directory's owner, who may change the directory anyway. A link
// of any other user there may have been planted.
bool may_follow(const Directory& directory, const struct stat& link)
{
    struct stat info;
    if (directory_status(directory, info) != 0 || !shared_directory(info))
        return true;
    return link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// done: how many bytes reached the file, also when the write fails.
SysError write_all(int fd, const char* data, std::size_t size, std::size_t& done)
{
    done = 0;
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed("write");
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace

SysError write_all(int fd, std::string_view bytes)
{
    std::size_t done;
    return write_all(fd, bytes.data(), bytes.size(), done);
}

ResolvedName resolve_name(std::string_view name, Encoding encoding, std::string_view spelled)
{
    ResolvedName result;
    bool absolute;
    std::vector<std::string> parts = split_parts(name, encoding, absolute);
    // The user's spelling counts where it names the same parts.
    std::vector<std::string> typed;
    if (!spelled.empty() && spelled.size() == name.size()) {
        bool typed_absolute;
        typed = split_parts(spelled, encoding, typed_absolute);
        if (typed.size() != parts.size() || typed_absolute != absolute)
            typed.clear();
    }
    std::string path = absolute ? "/" : "";
    Directory directory; // the working directory
    if (absolute) {
        directory = open_directory_at(AT_FDCWD, "/", true, result.error);
        if (result.error) {
            result.path = std::string(name);
            return result;
        }
    }
    // An entry that turns into a symbolic link between the look at it and
    // its opening is looked at again, a few times at most.
    constexpr int most_looks = 3;
    int looks = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part.empty()) // a name that ends with a separator
            break;
        Lookup found =
            look_up(directory, part, typed.empty() ? nullptr : &typed[i], encoding, last);
        std::string spelling = found.found ? found.spelling : part;
        const std::string path_before = path;
        path = path.empty() ? spelling : path == "/" ? "/" + spelling : path + "/" + spelling;
        if (found.error) {
            result.error = found.error;
            break;
        }
        if (!found.found) {
            if (!last)
                result.error = SysError{ENOENT, "lookup"};
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                path += "/" + parts[j];
            break;
        }
        const bool link = S_ISLNK(found.info.st_mode);
        if (link && !may_follow(directory, found.info))
            break; // as if nothing were there
        if (last) {
            result.found = true;
            result.entry = spelling;
            struct stat info = found.info;
            if (!link || fstatat(fd_of(directory), spelling.c_str(), &info, 0) == 0) {
                result.directory = S_ISDIR(info.st_mode);
                result.special = !result.directory && !S_ISREG(info.st_mode);
            } else {
                // A link to a name that does not exist, or to itself.
                result.special = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            }
            break;
        }
        SysError error;
        Directory next = open_directory_at(fd_of(directory), spelling.c_str(), link, error);
        if (error.number == ELOOP && !link && ++looks < most_looks) {
            path = path_before;
            --i;
            continue;
        }
        if (error) {
            result.error = error;
            break;
        }
        directory = std::move(next);
        looks = 0;
    }
    result.path = path;
    result.parent = std::move(directory);
    return result;
}

bool drive_exists(char)
{
    return false;
}

bool has_entry(Directory& directory, std::string_view name, Encoding encoding)
{
    return look_up(directory, std::string(name), nullptr, encoding).found;
}

namespace {

FileIdentity identity_of(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What a look at an entry finds.
enum class Holds { the_file, another_file, nothing, unknown };

// Whether the entry name of dir is file, links followed or not (flags of
// fstatat); error says why a look that failed failed.
Holds holds(int dir, const std::string& name, const FileIdentity& file, int flags,
            SysError& error)
{
    struct stat info;
    if (fstatat(dir, name.c_str(), &info, flags) != 0) {
        error = failed("lstat");
        return errno == ENOENT ? Holds::nothing : Holds::unknown;
    }
    return identity_of(info) == file ? Holds::the_file : Holds::another_file;
}

// None when the entry name of dir is file; ENOENT when it is another file
// or nothing, or the error of a look that failed.
SysError look_for(int dir, const std::string& name, const FileIdentity& file, int flags)
{
    SysError error;
    switch (holds(dir, name, file, flags, error)) {
    case Holds::the_file:
        return {};
    case Holds::another_file:
    case Holds::nothing:
        return SysError{ENOENT, "lstat: not the file"};
    case Holds::unknown:
        break;
    }
    return error;
}

Holds holds(int dir, const std::string& name, const FileIdentity& file)
{
    SysError ignored;
    return holds(dir, name, file, AT_SYMLINK_NOFOLLOW, ignored);
}

// Takes the second name `to` of entry away again, while `from` still holds
// it.
void take_back(int dir, const std::string& from, const std::string& to, const FileIdentity& entry)
{
    if (holds(dir, from, entry) == Holds::the_file && holds(dir, to, entry) == Holds::the_file)
        unlinkat(dir, to.c_str(), 0);
}

// The move for a file system that cannot rename without replacing: a
// second link fails when the new name is taken, then the old name goes.
// entry: what stood under from, links not followed.
SysError move_by_link(int dir, const std::string& from, const std::string& to,
                      const FileIdentity& entry)
{
    if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) {
        SysError error = failed("link");
        // Made all the same, as a call sent again over NFS may be.
        take_back(dir, from, to, entry);
        return error;
    }
    if (unlinkat(dir, from.c_str(), 0) == 0)
        return {};
    SysError error = failed("unlink");
    // An unlink sent again finds the name gone that the first one removed.
    if (holds(dir, from, entry) == Holds::nothing)
        return {};
    take_back(dir, from, to, entry);
    return error;
}

} // namespace

SysError rename_no_replace(const Directory& directory, const std::string& from,
                           const std::string& to, FileIdentity& moved)
{
    const int dir = fd_of(directory);
    struct stat entry, file;
    if (fstatat(dir, from.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return failed("lstat");
    if (!S_ISLNK(entry.st_mode))
        file = entry;
    else if (fstatat(dir, from.c_str(), &file, 0) != 0)
        return failed("stat");
    moved = identity_of(file);
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return failed("renameat2");
#endif
    return move_by_link(dir, from, to, identity_of(entry));
}

SysError remove_copy(const Directory& directory, const std::string& name,
                     const FileIdentity& file, const std::string& kept_name,
                     const FileIdentity& kept)
{
    const int dir = fd_of(directory);
    if (SysError error = look_for(dir, kept_name, kept, AT_SYMLINK_NOFOLLOW))
        return error;
    if (SysError error = look_for(dir, name, file, 0))
        return error;
    if (unlinkat(dir, name.c_str(), 0) != 0)
        return failed("unlink");
    return {};
}

SysError file_mode(const InputFile& file, unsigned& mode)
{
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return failed("fstat");
    mode = info.st_mode & 07777;
    return {};
}

SysError open_input(InputFile& file, const std::string& path)
{
    return open_input(file, Directory{}, path);
}

SysError open_input(InputFile& file, const Directory& directory, const std::string& name)
{
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    int fd = openat(fd_of(directory), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed("open");
    struct stat info;
    SysError error;
    if (fstat(fd, &info) != 0)
        error = failed("fstat");
    else if (!S_ISREG(info.st_mode))
        error = SysError{EINVAL, "open: not a regular file"};
    if (error) {
        close(fd);
        return error;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = failed("fcntl");
        close(fd);
        return error;
    }
    start_reading(file, fd);
    file.identity = identity_of(info);
    return {};
}

SysError fill(InputFile& file, std::size_t carry_from, bool keep_block)
{
    if (file.pos < file.end || file.at_eof)
        return {};
    const std::size_t carried = carry_over(file, carry_from, keep_block);
    for (;;) {
        ssize_t n = read(file.fd, file.buffer.get() + carried, input_buffer_bytes - carried);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("read");
        bytes_read(file, carried + static_cast<std::size_t>(n));
        file.at_eof = n == 0;
        return {};
    }
}

SysError close_input(InputFile& file)
{
    if (file.fd < 0)
        return {};
    int fd = file.fd;
    file.fd = -1;
    track(file, false);
    if (close(fd) != 0)
        return failed("close");
    return {};
}

SysError create_output(OutputFile& file, const std::string& path, unsigned mode)
{
    return create_output(file, Directory{}, path, mode);
}

SysError create_output(OutputFile& file, const Directory& directory, const std::string& name,
                       unsigned mode)
{
    // The input's name was renamed away a moment ago, so the name is free.
    // Whatever stands there now was put there meanwhile (a symbolic link to
    // another user's file, say): it is never opened, let alone emptied.
    file.fd = openat(fd_of(directory), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(mode));
    if (file.fd < 0)
        return failed("open");
    track(file, true);
    // The new file has the input's permission bits, whatever the umask says.
    if (fchmod(file.fd, static_cast<mode_t>(mode)) != 0)
        return failed("fchmod");
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return failed("fstat");
    file.identity = identity_of(info);
    file.start_empty();
    return {};
}

// The output must be on stable storage before the work file goes. Sending
// it on to the disk in steps while the conversion runs, without waiting,
// leaves the final fsync little to wait for. Only a hint: the fsync decides.
void start_writeback(int fd, std::uint64_t written, std::uint64_t& in_flight)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::uint64_t step = 8 * 1024 * 1024;
    if (written - in_flight < step)
        return;
    sync_file_range(fd, static_cast<off_t>(in_flight), static_cast<off_t>(written - in_flight),
                    SYNC_FILE_RANGE_WRITE);
    in_flight = written;
#else
    (void)fd;
    (void)written;
    (void)in_flight;
#endif
}

SysError flush(OutputFile& file)
{
    if (file.fd < 0 || file.buffer.empty())
        return {};
    std::size_t done;
    SysError error = write_all(file.fd, file.buffer.data(), file.buffer.size(), done);
    if (error) {
        // A full disk takes what fits, often up to a page boundary in the
        // middle of a record: that part goes again.
        const std::size_t whole = file.whole_records_within(done);
        if (whole < done) {
            while (ftruncate(file.fd, static_cast<off_t>(file.written_ + whole)) != 0 &&
                   errno == EINTR) {
            }
        }
        file.buffer_written(whole);
    } else {
        file.buffer_written(file.buffer.size());
        start_writeback(file.fd, file.written_, file.in_flight_);
    }
    return error;
}

SysError copy_owner(OutputFile& file, const InputFile& like, unsigned mode)
{
    struct stat input, output;
    if (fstat(like.fd, &input) != 0 || fstat(file.fd, &output) != 0)
        return failed("fstat");
    if (input.st_uid == output.st_uid && input.st_gid == output.st_gid)
        return {};
    SysError error;
    if (fchown(file.fd, input.st_uid, input.st_gid) != 0) {
        error = failed("fchown");
        const uid_t keep_owner = static_cast<uid_t>(-1);
        if (input.st_gid == output.st_gid || fchown(file.fd, keep_owner, input.st_gid) != 0)
            return error;
    }
    if (fchmod(file.fd, static_cast<mode_t>(mode)) != 0)
        return failed("fchmod");
    return error;
}

SysError close_output(OutputFile& file)
{
    if (file.fd < 0)
        return {};
    SysError error = flush(file);
    if (!error && fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS)
        error = failed("fsync");
    int fd = file.fd;
    file.fd = -1;
    track(file, false);
    if (close(fd) != 0 && !error)
        error = failed("close");
    return error;
}

SysError sync_directory(const Directory& directory)
{
    // A directory opened only to name entries by cannot be synced: it is
    // opened for reading for that, as the working directory is.
    const bool held = DirectoryAccess::for_reading(directory);
    int fd = held ? fd_of(directory)
                  : openat(fd_of(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed("open");
    SysError error;
    if (fsync(fd) != 0 && errno != EINVAL)
        error = failed("fsync");
    if (!held)
        close(fd);
    return error;
}

void close_descriptor(int fd)
{
    close(fd);
}

} // namespace platform
