// Watching another process from a test: waiting for a state, and the state
// the kernel shows for it.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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
