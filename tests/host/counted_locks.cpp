#include "host/counted_locks.h"

#include <pthread.h>

namespace {

// Initialised constantly and trivially destructible: read and written without lazy initialisation.
constinit thread_local std::int64_t locks = 0;

} // namespace

namespace counted_locks {

std::int64_t locks_on_this_thread() noexcept
{
    return locks;
}

} // namespace counted_locks

#if COUNTS_LOCKS
extern "C" {
// The C library's own entry point under its second name, which stays its own: kept for old programs
// only, so it is reached by its version.
int c_library_mutex_lock(pthread_mutex_t* mutex);
__asm__(".symver c_library_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    ++locks;
    return c_library_mutex_lock(mutex);
}
}
#endif
