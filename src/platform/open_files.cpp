// The part of the files that is the same on every system: buffers, the
// bookkeeping of whole records written out, the files a run has open, and
// files taking each other's place.
#include "platform/open_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Every file the tool has open, so that the end of a run can close them.
std::array<InputFile*, 2> open_inputs{};
std::array<OutputFile*, 2> open_outputs{};

template <typename T, std::size_t N>
void note(std::array<T*, N>& list, T* file, bool open)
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

} // namespace

void track(InputFile& file, bool open)
{
    note(open_inputs, &file, open);
}

void track(OutputFile& file, bool open)
{
    note(open_outputs, &file, open);
}

void start_reading(InputFile& file, int fd)
{
    file.fd = fd;
    // Not cleared: a fill clears the bytes a scan may read behind what it
    // read, and nothing reads the rest. A run of two records spares the
    // clearing of 128 KiB and the faulting in of their pages.
    file.buffer = std::make_unique_for_overwrite<unsigned char[]>(input_buffer_bytes +
                                                                  input_slack_bytes);
    file.spare = std::make_unique_for_overwrite<unsigned char[]>(input_buffer_bytes +
                                                                 input_slack_bytes);
    file.pos = file.end = 0;
    file.at_eof = false;
    track(file, true);
}

std::size_t carry_over(InputFile& file, std::size_t carry_from, bool keep_block)
{
    const std::size_t carried = file.end - carry_from;
    if (keep_block) {
        std::swap(file.buffer, file.spare);
        if (carried > 0)
            std::memcpy(file.buffer.get(), file.spare.get() + carry_from, carried);
    } else if (carried > 0 && carry_from > 0) {
        std::memmove(file.buffer.get(), file.buffer.get() + carry_from, carried);
    }
    file.pos = file.end = carried;
    return carried;
}

void bytes_read(InputFile& file, std::size_t end)
{
    file.end = end;
    std::memset(file.buffer.get() + end, 0, input_slack_bytes);
}

void OutputBuffer::grow_to(std::size_t n)
{
    auto bytes = std::make_unique_for_overwrite<char[]>(n + slack_bytes);
    if (size_ > 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = n;
}

void OutputFile::start_empty()
{
    buffer.clear();
    record_ends_.clear();
    written_ = in_flight_ = 0;
    flush_at_ = first_output_block_bytes;
    make_room_for_a_block();
}

void OutputFile::make_room_for_a_block()
{
    // A flush follows the record that fills the buffer: one record more, at
    // most 32 KiB. Made while the buffer is empty, so nothing is copied. The
    // first block's room stays below what the C library takes from the
    // system for each request of its own, which a small drawing need not
    // pay; behind the first block the buffer takes its full size at once,
    // so that its memory is made and faulted in only once more.
    const std::size_t block = flush_at_ > first_output_block_bytes ? output_buffer_bytes
                                                                   : first_output_block_bytes;
    buffer.reserve(block + 32 * 1024);
    // A record is two bytes at least.
    record_ends_.reserve(block / 2 + 1);
}

std::size_t OutputFile::whole_records_within(std::size_t done) const
{
    auto behind = std::upper_bound(record_ends_.begin(), record_ends_.end(), done);
    return behind == record_ends_.begin() ? 0 : *(behind - 1);
}

void OutputFile::buffer_written(std::size_t bytes)
{
    written_ += bytes;
    buffer.clear();
    record_ends_.clear();
    flush_at_ = written_ < first_output_block_bytes ? first_output_block_bytes
               : written_ < output_buffer_bytes     ? static_cast<std::size_t>(written_)
                                                    : output_buffer_bytes;
    make_room_for_a_block();
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this == &other)
        return *this;
    close_input(*this);
    if (other.fd >= 0) {
        track(other, false);
        track(*this, true);
    }
    fd = std::exchange(other.fd, -1);
    identity = other.identity;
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
        track(*this, false);
        close_descriptor(std::exchange(fd, -1));
    }
    if (other.fd >= 0) {
        track(other, false);
        track(*this, true);
    }
    fd = std::exchange(other.fd, -1);
    identity = other.identity;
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
            close_descriptor(std::exchange(file->fd, -1));
        }
    }
    open_outputs.fill(nullptr);
    for (InputFile* file : open_inputs) {
        if (file)
            close_descriptor(std::exchange(file->fd, -1));
    }
    open_inputs.fill(nullptr);
}

} // namespace platform
