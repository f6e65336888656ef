// Files on a POSIX file system, reached by DOS-style names.
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/syscall.h>
#include <linux/fs.h>
#endif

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

struct Lookup {
    bool found = false;
    std::string spelling;
    SysError error;
};

// Finds part in directory dir: the exact spelling first, then the first
// entry in byte order that matches blind to case.
Lookup look_up(const std::string& dir, const std::string& part, Encoding encoding)
{
    Lookup result;
    std::string exact = dir.empty() ? part : dir == "/" ? "/" + part : dir + "/" + part;
    struct stat info;
    if (lstat(exact.c_str(), &info) == 0) {
        result.found = true;
        result.spelling = part;
        return result;
    }
    if (errno != ENOENT) {
        result.error = failed("lstat");
        return result;
    }
    if (part == "." || part == "..")
        return result;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        result.error = failed("opendir");
        return result;
    }
    while (dirent* entry = readdir(d)) {
        std::string_view candidate = entry->d_name;
        if (same_blind_to_case(candidate, part, encoding) &&
            (!result.found || candidate < std::string_view(result.spelling))) {
            result.found = true;
            result.spelling = candidate;
        }
    }
    closedir(d);
    return result;
}

bool is_directory(const std::string& path)
{
    struct stat info;
    return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

// Every file the tool has open, so that the end of a run can close them.
std::array<InputFile*, 2> open_inputs{};
std::array<OutputFile*, 2> open_outputs{};

template <typename T, std::size_t N>
void track(std::array<T*, N>& list, T* file, bool open)
{
    for (T*& slot : list) {
        if (open && slot == nullptr) {
            slot = file;
            return;
        }
        if (!open && slot == file)
            slot = nullptr;
    }
}

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

SysError write_all(int fd, std::string_view bytes)
{
    std::size_t done;
    return write_all(fd, bytes.data(), bytes.size(), done);
}

void OutputBuffer::grow_to(std::size_t n)
{
    auto bytes = std::make_unique_for_overwrite<char[]>(n + slack_bytes);
    if (size_ > 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = n;
}

ResolvedName resolve_name(std::string_view name, Encoding encoding)
{
    ResolvedName result;
    bool absolute;
    std::vector<std::string> parts = split_parts(name, encoding, absolute);
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part.empty()) // a name that ends with a separator
            break;
        Lookup found = look_up(path, part, encoding);
        std::string spelled = found.found ? found.spelling : part;
        path = path.empty() ? spelled : path == "/" ? "/" + spelled : path + "/" + spelled;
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
        if (last) {
            result.found = true;
            struct stat info;
            if (stat(path.c_str(), &info) == 0) {
                result.directory = S_ISDIR(info.st_mode);
                result.special = !result.directory && !S_ISREG(info.st_mode);
            } else {
                // A link to a name that does not exist, or to itself.
                result.special = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            }
        }
        else if (!is_directory(path)) {
            result.error = SysError{ENOTDIR, "lookup"};
            break;
        }
    }
    result.path = path;
    return result;
}

SysError rename_no_replace(const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(SYS_renameat2) && defined(RENAME_NOREPLACE)
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return failed("renameat2");
#endif
    // Where the file system cannot rename without replacing: a second link
    // fails when the new name is taken, then the old name goes.
    if (link(from.c_str(), to.c_str()) != 0)
        return failed("link");
    if (unlink(from.c_str()) != 0) {
        SysError error = failed("unlink");
        unlink(to.c_str());
        return error;
    }
    return {};
}

SysError remove_file(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        return failed("unlink");
    return {};
}

SysError file_mode(const std::string& path, unsigned& mode)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return failed("stat");
    mode = info.st_mode & 07777;
    return {};
}

SysError open_input(InputFile& file, const std::string& path)
{
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    file.fd = fd;
    file.buffer = std::make_unique<unsigned char[]>(input_buffer_bytes + input_slack_bytes);
    file.spare = std::make_unique<unsigned char[]>(input_buffer_bytes + input_slack_bytes);
    file.pos = file.end = 0;
    file.at_eof = false;
    track(open_inputs, &file, true);
    return {};
}

SysError fill(InputFile& file, std::size_t carry_from, bool keep_block)
{
    if (file.pos < file.end || file.at_eof)
        return {};
    const std::size_t carried = file.end - carry_from;
    if (keep_block) {
        std::swap(file.buffer, file.spare);
        if (carried > 0)
            std::memcpy(file.buffer.get(), file.spare.get() + carry_from, carried);
    } else if (carried > 0 && carry_from > 0) {
        std::memmove(file.buffer.get(), file.buffer.get() + carry_from, carried);
    }
    file.pos = file.end = carried;
    for (;;) {
        ssize_t n = read(file.fd, file.buffer.get() + carried, input_buffer_bytes - carried);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("read");
        file.end = carried + static_cast<std::size_t>(n);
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
    track(open_inputs, &file, false);
    if (close(fd) != 0)
        return failed("close");
    return {};
}

SysError create_output(OutputFile& file, const std::string& path, unsigned mode)
{
    // The input's name was renamed away a moment ago, so the name is free.
    // Whatever stands there now was put there meanwhile (a symbolic link to
    // another user's file, say): it is never opened, let alone emptied.
    file.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   static_cast<mode_t>(mode));
    if (file.fd < 0)
        return failed("open");
    track(open_outputs, &file, true);
    // The new file has the input's permission bits, whatever the umask says.
    if (fchmod(file.fd, static_cast<mode_t>(mode)) != 0)
        return failed("fchmod");
    file.buffer.clear();
    // A flush follows the record that fills the buffer: one record more.
    file.buffer.reserve(output_buffer_bytes + 64 * 1024);
    file.record_ends_.clear();
    file.record_ends_.reserve(output_buffer_bytes / 2);
    file.written_ = file.in_flight_ = 0;
    file.flush_at_ = first_output_block_bytes;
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
        auto behind = std::upper_bound(file.record_ends_.begin(), file.record_ends_.end(), done);
        std::size_t whole = behind == file.record_ends_.begin() ? 0 : *(behind - 1);
        if (whole < done) {
            while (ftruncate(file.fd, static_cast<off_t>(file.written_ + whole)) != 0 &&
                   errno == EINTR) {
            }
        }
        file.written_ += whole;
    } else {
        file.written_ += file.buffer.size();
        start_writeback(file.fd, file.written_, file.in_flight_);
    }
    file.buffer.clear();
    file.record_ends_.clear();
    file.flush_at_ = file.written_ < first_output_block_bytes ? first_output_block_bytes
                    : file.written_ < output_buffer_bytes
                        ? static_cast<std::size_t>(file.written_)
                        : output_buffer_bytes;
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
    track(open_outputs, &file, false);
    if (close(fd) != 0 && !error)
        error = failed("close");
    return error;
}

SysError sync_directory_of(const std::string& path)
{
    int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed("open");
    SysError error;
    if (fsync(fd) != 0 && errno != EINVAL)
        error = failed("fsync");
    close(fd);
    return error;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this == &other)
        return *this;
    close_input(*this);
    if (other.fd >= 0) {
        track(open_inputs, &other, false);
        track(open_inputs, this, true);
    }
    fd = std::exchange(other.fd, -1);
    buffer = std::move(other.buffer);
    spare = std::move(other.spare);
    pos = other.pos;
    end = other.end;
    at_eof = other.at_eof;
    return *this;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this == &other)
        return *this;
    if (fd >= 0) {
        flush(*this);
        track(open_outputs, this, false);
        close(std::exchange(fd, -1));
    }
    if (other.fd >= 0) {
        track(open_outputs, &other, false);
        track(open_outputs, this, true);
    }
    fd = std::exchange(other.fd, -1);
    buffer = std::move(other.buffer);
    other.buffer = OutputBuffer{};
    record_ends_ = std::move(other.record_ends_);
    written_ = other.written_;
    in_flight_ = other.in_flight_;
    flush_at_ = other.flush_at_;
    return *this;
}

void close_all_files()
{
    for (OutputFile* file : open_outputs) {
        if (file) {
            flush(*file);
            int fd = file->fd;
            file->fd = -1;
            close(fd);
        }
    }
    open_outputs.fill(nullptr);
    for (InputFile* file : open_inputs) {
        if (file) {
            close(file->fd);
            file->fd = -1;
        }
    }
    open_inputs.fill(nullptr);
}

} // namespace platform
