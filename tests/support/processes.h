// Watching another process from a test: waiting for a state, and the state
// the kernel shows for it.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Waits until condition() holds, looking again every millisecond; false
// when it still does not after a deadline long enough for a busy machine.
template <typename Condition>
bool becomes(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The state letter of a process in /proc: 'T' while stopped by a signal,
// 'Z' once it has ended and not been waited for, '?' when it is gone.
inline char process_state(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    std::size_t end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < stat.size() ? stat[end_of_name + 2]
                                                                             : '?';
}

// The first line of a file, such as one of /proc: empty when there is none.
inline std::string first_line_of(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Everything a descriptor gives until its end, going on after a signal.
inline std::string read_to_end(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

// A started process that the test has not waited for is killed and waited
// for with the test, so that a run left waiting by a failed check does not
// outlive it. Set reaped once the test has waited for it itself.
struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper()
    {
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// How far the process has read in its work file T.$$$: the offset of the
// descriptor it holds open on it; -1 when it has none.
inline long long work_file_offset(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    DIR* fds = opendir((proc + "/fd").c_str());
    if (fds == nullptr)
        return -1;
    long long offset = -1;
    while (const dirent* entry = readdir(fds)) {
        char target[4096];
        const ssize_t n =
            readlink((proc + "/fd/" + entry->d_name).c_str(), target, sizeof target);
        if (n <= 0 || !std::string(target, static_cast<std::size_t>(n)).ends_with("/T.$$$"))
            continue;
        std::ifstream info(proc + "/fdinfo/" + entry->d_name);
        for (std::string key; info >> key;)
            if (key == "pos:" && info >> offset)
                break;
    }
    closedir(fds);
    return offset;
}
