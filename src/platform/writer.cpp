// The writer thread.
#include "platform/writer.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

struct Block {
    int fd = -1;
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t sync_from = 0;
    std::uint64_t sync_to = 0;
};

// What the two threads share. Made once and never destroyed: the process
// may end at any moment (exit_process), with the thread waiting on it.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    Block block;
    bool handed_over = false; // a block waits to be written or is being written
    WriteOutcome outcome;
};

WriteOutcome write_block(const Block& block)
{
    WriteOutcome outcome;
    const char* data = block.data;
    std::size_t size = block.size;
    while (size > 0) {
        ssize_t n = write(block.fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            outcome.error = SysError{errno, "write"};
            return outcome;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        outcome.done += static_cast<std::size_t>(n);
    }
#ifdef SYNC_FILE_RANGE_WRITE
    if (block.sync_to > block.sync_from)
        sync_file_range(block.fd, static_cast<off_t>(block.sync_from),
                        static_cast<off_t>(block.sync_to - block.sync_from), SYNC_FILE_RANGE_WRITE);
#endif
    return outcome;
}

void serve(Shared* shared)
{
    std::unique_lock<std::mutex> held(shared->lock);
    for (;;) {
        shared->changed.wait(held, [shared] { return shared->handed_over && shared->block.fd >= 0; });
        const Block block = shared->block;
        held.unlock();
        const WriteOutcome outcome = write_block(block);
        held.lock();
        shared->outcome = outcome;
        shared->block.fd = -1; // written: the caller may take the outcome
        shared->changed.notify_all();
    }
}

// The thread, started at the first block; nullptr when it cannot be.
Shared* writer()
{
    static Shared* const shared = []() -> Shared* {
        auto* made = new Shared;
        // The thread starts with every signal blocked, so that the handlers
        // of the interrupt keys and of a pause run in the converting thread.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            std::thread(serve, made).detach();
        } catch (const std::system_error&) {
            made = nullptr;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return made;
    }();
    return shared;
}

} // namespace

bool start_write(int fd, const char* data, std::size_t size, std::uint64_t sync_from,
                 std::uint64_t sync_to)
{
    Shared* shared = writer();
    if (!shared)
        return false;
    std::lock_guard<std::mutex> held(shared->lock);
    shared->block = Block{fd, data, size, sync_from, sync_to};
    shared->handed_over = true;
    shared->changed.notify_all();
    return true;
}

WriteOutcome finish_write()
{
    Shared* shared = writer();
    if (!shared)
        return {};
    std::unique_lock<std::mutex> held(shared->lock);
    if (!shared->handed_over)
        return {};
    shared->changed.wait(held, [shared] { return shared->block.fd < 0; });
    shared->handed_over = false;
    return shared->outcome;
}

} // namespace platform
