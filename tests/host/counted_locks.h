#pragma once

// Locks taken on each thread, counted where every blocking lock of the process passes: the executable's
// own pthread_mutex_lock (counted_locks.cpp), which the loaded bundle's calls (the framework's critical
// sections, the C++ library's mutexes) bind to ahead of the C library's, and which hands each call on
// to the C library's own. A sanitizer that intercepts the same function counts nothing.

#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#define COUNTS_LOCKS 0
#else
#define COUNTS_LOCKS 1
#endif

namespace counted_locks {

// The locks the calling thread has taken so far.
std::int64_t locks_on_this_thread() noexcept;

} // namespace counted_locks
