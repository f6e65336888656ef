// Files: DOS-style names (drive letters, backslashes, any letter case)
// carried onto POSIX paths, and buffered reading and writing. Calls return
// a SysError and decide nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A directory, opened once. The steps of a run name their files relative
// to it, so that every step works in the directory in which the drawing was
// found, whatever becomes of the path that led there meanwhile. A Directory
// made by its default constructor stands for the working directory. Once it
// has read its names for a match blind to case it keeps them, so that it is
// read at most once. On Windows it holds the directory's path, spelled as on
// disk, and the file system does the match blind to case.
class Directory {
public:
    Directory();
    ~Directory();
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;

private:
    friend struct DirectoryAccess;
    struct State;
    std::unique_ptr<State> state_;
};

// A name as the user gave it, carried onto the file system.
struct ResolvedName {
    std::string path;       // on-disk spelling of every part that was found
    // The last part's on-disk spelling, and the directory that holds it.
    std::string entry;
    Directory parent;
    // The whole name names an existing entry. Not so when the way to it
    // leads through a symbolic link that another user made in a directory
    // that every user may write and that keeps its entries to their owners
    // (sticky): such a link is followed only when it belongs to the user
    // running the tool or to the directory's owner.
    bool found = false;
    bool directory = false; // and that entry is a directory
    // Links followed, the entry is neither a regular file nor a directory (a
    // FIFO, a device, a socket), or it is a symbolic link that leads nowhere.
    bool special = false;
    SysError error;         // a directory of the path could not be used
};

// Backslashes become slashes. Each part is found by the spelling of
// `spelled` when that names an entry (the user's own spelling of the same
// name, which differs from it in ASCII letter case at most; empty when not
// known); the last part then by that spelling with its extension (from the
// last dot on) in any letter case, the first such entry in byte order; each
// part then by its own spelling, then blind to ASCII case (the first such
// entry in byte order). The name's characters are those of its encoding.
ResolvedName resolve_name(std::string_view name, Encoding encoding = Encoding::shift_jis,
                          std::string_view spelled = {});

// True when an entry of directory is called name, ASCII letter case aside.
bool has_entry(Directory& directory, std::string_view name,
               Encoding encoding = Encoding::shift_jis);

// What tells one file from another: the device that holds it and its
// number there. Names of one identity name one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Renames an entry of directory without ever replacing an existing entry
// (EEXIST then), and notes in moved the file renamed (links followed) as
// it stood under from just before, so that what a later step opens or
// deletes under the new name can be held to it. Where the file system
// cannot rename without replacing, the entry gets the new name as a second
// link and then loses its first. A name of the file is then removed only while
// the file is seen under the other name, so that no step that fails, or
// fails after it was done, leaves it under no name: a link that failed is
// taken back when it was made all the same; when the removal of the old
// name fails and the old name is found gone, the move was done; otherwise
// the new name is taken back, and the step's error returned.
SysError rename_no_replace(const Directory& directory, const std::string& from,
                           const std::string& to, FileIdentity& moved);
// Removes the entry name of directory while it is the file `file` (links
// followed) and while the file `kept` stands under kept_name (links not
// followed): a copy is removed only while the other one stands. ENOENT when
// either name holds another file or none.
SysError remove_copy(const Directory& directory, const std::string& name,
                     const FileIdentity& file, const std::string& kept_name,
                     const FileIdentity& kept);

// True when the letter names a drive of this system; POSIX has none.
bool drive_exists(char letter);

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

// A file read in blocks. Two buffers take turns: a fill that keeps the
// block read last reads into the other one, and the block it leaves keeps
// its bytes until a later fill reads into it again.
struct InputFile {
    int fd = -1;
    FileIdentity identity; // of the file open, noted by open_input
    std::unique_ptr<unsigned char[]> buffer; // the block being read
    std::unique_ptr<unsigned char[]> spare;  // the block read before it
    std::size_t pos = 0;
    std::size_t end = 0;
    bool at_eof = false;

    // A file taking the place of this one closes this one first, so that a
    // fresh state is one assignment; an open file moved here stays among the
    // files that the end of a run closes.
    InputFile& operator=(InputFile&& other) noexcept;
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

class OutputFile;
SysError flush(OutputFile& file);
inline SysError append_record(OutputFile& file, std::string_view text, bool block_readable);

// A file written through a buffer of whole records. Where the records end
// and when the buffer is written out are the file's own business; the
// buffer may be read (and, with no file open, emptied) by anyone.
class OutputFile {
public:
    int fd = -1;
    OutputBuffer buffer;
    FileIdentity identity; // of the file made, noted by create_output

    // A file taking the place of this one closes this one first (its
    // buffer written out, errors ignored), so that a fresh state is one
    // assignment; an open file moved here stays among the files that the
    // end of a run closes.
    OutputFile& operator=(OutputFile&& other) noexcept;

private:
    friend SysError create_output(OutputFile& file, const std::string& path, unsigned mode);
    friend SysError create_output(OutputFile& file, const Directory& directory,
                                  const std::string& name, unsigned mode);
    friend SysError flush(OutputFile& file);
    friend SysError append_record(OutputFile& file, std::string_view text, bool block_readable);
    friend std::size_t room_before_write(const OutputFile& file);
    friend void append_records(OutputFile& file, std::string_view bytes,
                               const std::uint32_t* ends, std::size_t count);

    // The bookkeeping of both systems' create_output and flush: a new file
    // with nothing written; the end of the last whole record among the
    // first done bytes of the buffer; bytes of the buffer handed to the
    // file, the buffer emptied.
    void start_empty();
    void make_room_for_a_block();
    std::size_t whole_records_within(std::size_t done) const;
    void buffer_written(std::size_t bytes);

    // Where in buffer each whole record ends, in order.
    std::vector<std::uint32_t> record_ends_;
    std::uint64_t written_ = 0;   // bytes handed to the file so far
    std::uint64_t in_flight_ = 0; // of them, bytes already sent on to the disk
    // How full the buffer may get before it is written out: the first
    // block, then as much as has been written so far, up to
    // output_buffer_bytes. Set by create_output and by every flush.
    std::size_t flush_at_ = first_output_block_bytes;
};

// The bytes at the start of a record that append_record copies as one
// block when they may be read.
constexpr std::size_t short_record_bytes = 32;

// Appends text and CR LF to the buffer as one whole record. When
// block_readable, the short_record_bytes bytes at text's start may be read
// whatever text's length, and a text no longer than that is copied as one
// block, the line end over what was copied behind it. With the file open a
// full buffer is written out, and the error of that write returned; with
// none open the buffer grows.
inline SysError append_record(OutputFile& file, std::string_view text, bool block_readable)
{
    static_assert(OutputBuffer::slack_bytes + 2 >= short_record_bytes);
    const std::size_t size = text.size();
    char* out = file.buffer.extend(size + 2);
    if (block_readable && size <= short_record_bytes)
        std::memcpy(out, text.data(), short_record_bytes);
    else if (size > 0)
        std::memcpy(out, text.data(), size);
    out[size] = '\r';
    out[size + 1] = '\n';
    if (file.fd < 0)
        return {};
    // A failed write keeps the records that reached the file whole.
    file.record_ends_.push_back(static_cast<std::uint32_t>(file.buffer.size()));
    if (file.buffer.size() >= file.flush_at_)
        return flush(file);
    return {};
}

// How many bytes of whole records, line ends included, may still go into
// the buffer of an open file before it is due to be written out: a record
// that brings the buffer to that point is appended with append_record,
// which writes the buffer out behind it. With no file open the buffer only
// grows, and there is no such point.
inline std::size_t room_before_write(const OutputFile& file)
{
    if (file.fd < 0)
        return SIZE_MAX;
    if (file.buffer.size() >= file.flush_at_)
        return 0;
    return file.flush_at_ - file.buffer.size() - 1;
}

// Appends count whole records with their line ends, lying one behind
// another in bytes: record k ends at ends[k] within bytes. They take no
// more than room_before_write, so nothing is written out; an open file
// notes each record's end as append_record does.
inline void append_records(OutputFile& file, std::string_view bytes, const std::uint32_t* ends,
                           std::size_t count)
{
    const auto base = static_cast<std::uint32_t>(file.buffer.size());
    std::memcpy(file.buffer.extend(bytes.size()), bytes.data(), bytes.size());
    if (file.fd < 0)
        return;
    const std::size_t first = file.record_ends_.size();
    file.record_ends_.resize(first + count);
    std::uint32_t* noted = file.record_ends_.data() + first;
    for (std::size_t k = 0; k < count; ++k)
        noted[k] = base + ends[k];
}

// Opens a regular file for reading; anything else (a FIFO or a device put
// in its place) is closed again at once, without waiting for a writer, and
// refused with EINVAL.
SysError open_input(InputFile& file, const std::string& path);
SysError open_input(InputFile& file, const Directory& directory, const std::string& name);
// Permission bits of an open file.
SysError file_mode(const InputFile& file, unsigned& mode);
// True when the n bytes at p lie in one of the file's buffers (then the
// buffer's slack behind them may be read as well).
inline bool lies_in_buffer(const InputFile& file, const void* p, std::size_t n)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const auto& block : {file.buffer.get(), file.spare.get()}) {
        const auto from = reinterpret_cast<std::uintptr_t>(block);
        if (from != 0 && at >= from && at + n <= from + input_buffer_bytes)
            return true;
    }
    return false;
}
// Refills the buffer when it is used up; at_eof is set at the end of file.
// The bytes from carry_from to the end of the buffer (a record begun and
// not yet ended) go to the start of the buffer read into, and the read
// goes behind them. With keep_block the read goes into the spare buffer,
// which becomes the buffer, and the block left keeps its bytes as the
// spare; otherwise the read reuses the buffer in place.
SysError fill(InputFile& file, std::size_t carry_from, bool keep_block);
SysError close_input(InputFile& file);

// Creates a new file with the given permission bits; EEXIST when the name
// is taken, by a file or a link of any kind.
SysError create_output(OutputFile& file, const std::string& path, unsigned mode);
SysError create_output(OutputFile& file, const Directory& directory, const std::string& name,
                       unsigned mode);
// Writes the buffer out. When a write fails (a full disk takes what fits),
// the file is cut back to the end of the last whole record that reached it,
// as the file knows from the records appended, so that it never ends in
// part of a record.
SysError flush(OutputFile& file);
// Gives the new file the owner and group of the file being read, and then
// its permission bits again, which a change of owner may clear. Where the
// owner may not be given, the group alone is tried; the error of the refusal
// is returned and the file keeps its own owner.
SysError copy_owner(OutputFile& file, const InputFile& like, unsigned mode);
// Flushes, puts the data on stable storage and closes.
SysError close_output(OutputFile& file);

// Puts the entries of directory on stable storage.
SysError sync_directory(const Directory& directory);

// Closes every file still open, output flushed first; errors are ignored,
// since the run is ending anyway.
void close_all_files();

} // namespace platform
