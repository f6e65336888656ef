// Files: DOS-style names (drive letters, backslashes, any letter case)
// carried onto POSIX paths, and buffered reading and writing. Calls return
// a SysError and decide nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sjis/sjis.h"

namespace platform {

// errno of a failed call (0: success) and the call's name.
struct SysError {
    int number = 0;
    const char* call = "";
    explicit operator bool() const { return number != 0; }
};

// Writes all of bytes, going on after a signal.
SysError write_all(int fd, std::string_view bytes);

// A name as the user gave it, carried onto the file system.
struct ResolvedName {
    std::string path;       // on-disk spelling of every part that was found
    bool found = false;     // the whole name names an existing entry
    bool directory = false; // and that entry is a directory
    // Links followed, the entry is neither a regular file nor a directory (a
    // FIFO, a device, a socket), or it is a symbolic link that leads nowhere.
    bool special = false;
    SysError error;         // a directory of the path could not be used
};

// Backslashes become slashes; each part is matched blind to ASCII case when
// no entry has its exact spelling (the first such entry in byte order). The
// name's characters are those of its encoding.
ResolvedName resolve_name(std::string_view name, Encoding encoding = Encoding::shift_jis);

// Renames without ever replacing an existing entry (EEXIST then).
SysError rename_no_replace(const std::string& from, const std::string& to);
SysError remove_file(const std::string& path);
// Permission bits of an existing file.
SysError file_mode(const std::string& path, unsigned& mode);

// The most one read asks for, and the most the output collects before a
// write: the kernel takes a large write into the page cache for less work
// per byte than many small ones. The first blocks of the output are
// smaller, so that the new file shows its first records soon.
constexpr std::size_t input_buffer_bytes = 64 * 1024;
constexpr std::size_t output_buffer_bytes = 512 * 1024;
constexpr std::size_t first_output_block_bytes = 64 * 1024;
// Bytes behind the end of an input buffer that a scan may read, so that it
// can take whole blocks up to the last byte read.
constexpr std::size_t input_slack_bytes = 64;

struct InputFile {
    int fd = -1;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool at_eof = false;
};

// The bytes collected for the output file: appended to in place, without a
// library call, with room behind the last byte for copies of whole blocks;
// read as a string_view.
class OutputBuffer {
public:
    // Bytes behind the end that a copy may write over.
    static constexpr std::size_t slack_bytes = 64;

    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void reserve(std::size_t n)
    {
        if (n > capacity_)
            grow_to(n);
    }
    // Makes the buffer n bytes longer and returns where they begin, for the
    // caller to fill; slack_bytes more behind them may be written over.
    char* extend(std::size_t n)
    {
        if (size_ + n > capacity_)
            grow_to(2 * (size_ + n));
        char* at = bytes_.get() + size_;
        size_ += n;
        return at;
    }
    operator std::string_view() const { return {bytes_.get(), size_}; }
    friend bool operator==(const OutputBuffer& buffer, std::string_view bytes)
    {
        return std::string_view(buffer) == bytes;
    }

private:
    void grow_to(std::size_t n);

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct OutputFile {
    int fd = -1;
    OutputBuffer buffer;
    // Where in buffer each whole record ends, in order.
    std::vector<std::uint32_t> record_ends;
    std::uint64_t written = 0;   // bytes handed to the file so far
    std::uint64_t in_flight = 0; // of them, bytes already sent on to the disk
    // How full the buffer may get before a flush: the first block, then as
    // much as has been written so far, up to output_buffer_bytes. Set by
    // create_output and by every flush.
    std::size_t flush_at = first_output_block_bytes;
};

// Opens a regular file for reading; anything else (a FIFO or a device put
// in its place) is closed again at once, without waiting for a writer, and
// refused with EINVAL.
SysError open_input(InputFile& file, const std::string& path);
// True when the n bytes at p lie in the file's buffer (then the buffer's
// slack behind them may be read as well).
inline bool lies_in_buffer(const InputFile& file, const void* p, std::size_t n)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto from = reinterpret_cast<std::uintptr_t>(file.buffer.get());
    return from != 0 && at >= from && at + n <= from + input_buffer_bytes;
}
// Refills the buffer when it is used up; at_eof is set at the end of file.
// The bytes from carry_from to the end of the buffer (a record begun and
// not yet ended) move to its start first, and the read goes behind them.
SysError fill(InputFile& file, std::size_t carry_from);
SysError close_input(InputFile& file);

// Creates a new file with the given permission bits; EEXIST when the name
// is taken, by a file or a link of any kind.
SysError create_output(OutputFile& file, const std::string& path, unsigned mode);
// Writes the buffer out. When a write fails (a full disk takes what fits),
// the file is cut back to the end of the last whole record that reached it,
// as record_ends tells, so that it never ends in part of a record.
SysError flush(OutputFile& file);
// Gives the new file the owner and group of the file being read, and then
// its permission bits again, which a change of owner may clear. Where the
// owner may not be given, the group alone is tried; the error of the refusal
// is returned and the file keeps its own owner.
SysError copy_owner(OutputFile& file, const InputFile& like, unsigned mode);
// Flushes, puts the data on stable storage and closes.
SysError close_output(OutputFile& file);

// Puts the directory entries of the directory that holds path on stable
// storage.
SysError sync_directory_of(const std::string& path);

// Closes every file still open, output flushed first; errors are ignored,
// since the run is ending anyway.
void close_all_files();

} // namespace platform
