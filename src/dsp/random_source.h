#pragma once

// The noise, hiss and jitter of several effects draw from one process-wide random source, an MT19937
// seeded once when the module loads (from /dev/urandom, else from the clocks).
//
// Several plug-in instances may draw at once from different audio threads, and the generator has no
// lock. Each thread therefore draws from a generator of its own (thread_local, a plain array with a
// constant initialiser, so touching it runs no constructor, takes no lock and registers no destructor).
// A thread's generator is seeded on its first draw from the process source without writing to it: the
// first thread to draw takes a copy of the process generator itself, so in a single-threaded process
// the draws are exactly those of the one seeded MT19937; every later thread gets a number from an
// atomic counter and seeds with init_by_array over the process key followed by that number, giving an
// unrelated stream. No effect depends on which instance receives which value.
//
// The C runtime may allocate a thread's block of this module's thread-local storage the first time
// that thread touches it (dynamic TLS of a dlopen()ed module); that happens once per thread.

#include <cstddef>
#include <cstdint>

namespace qelm {

// The reference 32-bit Mersenne Twister. Default-constructed it is unseeded; a draw from an unseeded
// generator seeds it with 5489 first, as the reference does.
class mt19937 {
public:
    static constexpr unsigned state_words = 624;

    void init_genrand(std::uint32_t seed) noexcept;
    void init_by_array(std::uint32_t const* key, std::size_t length) noexcept;
    std::uint32_t genrand_int32() noexcept;
    // `n` values uniform_double(genrand_int32(), genrand_int32()), in order.
    void uniform_doubles(double* out, unsigned n) noexcept;

    bool seeded() const noexcept { return words_left_ >= 0; }

private:
    void fill(std::uint32_t seed) noexcept;
    void regenerate() noexcept;

    std::uint32_t state_[state_words] = {};
    // -1 while unseeded; after seeding the untempered words still available before the next
    // regeneration.
    std::int32_t words_left_ = -1;
    std::uint32_t next_ = 0;
};

// ((a >> 5) * 2^26 + (b >> 6)) * 2^-53: 53 random bits, the first word supplying the high 27.
constexpr double uniform_double(std::uint32_t a, std::uint32_t b) noexcept
{
    return (static_cast<double>(a >> 5) * 67108864.0 + static_cast<double>(b >> 6)) * (1.0 / 9007199254740992.0);
}

// The clock fallback's seed: byte_hash(clock) XOR (byte_hash(time) + counter), where byte_hash runs
// h = h * 257 + byte over the value's eight bytes, least significant first, modulo 2^32.
std::uint32_t byte_hash(std::uint64_t value) noexcept;
std::uint32_t clock_seed(std::uint64_t clock_value, std::uint64_t time_value, std::uint32_t counter) noexcept;

// Seeds the process source: 624 words of /dev/urandom through init_by_array, or, when the file is
// missing or short, init_genrand with clock_seed(clock(), time(), n) for the n-th such seeding
// (counting from 0). Runs once during the module's static initialisation (or earlier, should another
// static initialiser draw first); not to be called again while any thread may draw.
void seed_global_rng() noexcept;

class global_rng {
public:
    // Uniform in [0, 1 - 2^-53] from two draws of the calling thread's generator. Real-time safe.
    static double next_double() noexcept;
    // `n` values of next_double in the order it would return them, the thread's generator looked up once.
    static void fill(double* out, unsigned n) noexcept;
    // Restarts the calling thread's generator from `seed` (init_genrand), so that a render that draws
    // can be repeated exactly. Other threads' streams are untouched.
    static void seed_calling_thread(std::uint32_t seed) noexcept;
};

} // namespace qelm
