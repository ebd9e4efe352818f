#pragma once

// Counts this process's calls of fork(), from any thread and any library loaded into it (a bundle's
// copy of the framework too): glibc runs the handlers of pthread_atfork in fork() and never in
// posix_spawn, whose child runs in the parent's memory until it executes the program.

#include <pthread.h>

#include <atomic>

namespace fork_counter {

inline std::atomic<int> counted{0};

// The forks since the first call, which registers the handler; -1 where it cannot be registered.
inline int forks_so_far()
{
    static bool const registered =
        pthread_atfork([] { counted.fetch_add(1, std::memory_order_relaxed); }, nullptr, nullptr) == 0;
    return registered ? counted.load(std::memory_order_relaxed) : -1;
}

} // namespace fork_counter
