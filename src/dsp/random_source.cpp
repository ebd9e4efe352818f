#include "dsp/random_source.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace qelm {

namespace {

constexpr unsigned n_words = mt19937::state_words;
constexpr unsigned m_offset = 397;
constexpr std::uint32_t matrix_a = 0x9908b0dfu;
constexpr std::uint32_t upper_mask = 0x80000000u;
constexpr std::uint32_t lower_mask = 0x7fffffffu;

// Written only while the module initialises (single-threaded); every thread reads it afterwards.
struct process_source {
    mt19937 generator;
    std::uint32_t key[n_words] = {};
    std::size_t key_length = 0;
};

constinit process_source process{};
constinit std::uint32_t clock_seedings = 0;
constinit std::atomic<std::uint32_t> threads_seeded{0};
constinit thread_local mt19937 thread_generator{};

void seed_thread_generator(mt19937& g) noexcept
{
    if (process.key_length == 0)
        seed_global_rng();
    std::uint32_t const ordinal = threads_seeded.fetch_add(1, std::memory_order_relaxed);
    if (ordinal == 0) {
        g = process.generator;
        return;
    }
    std::uint32_t key[n_words + 1];
    for (std::size_t i = 0; i < process.key_length; ++i)
        key[i] = process.key[i];
    key[process.key_length] = ordinal;
    g.init_by_array(key, process.key_length + 1);
}

[[maybe_unused]] bool const seeded_at_load = [] {
    if (process.key_length == 0)
        seed_global_rng();
    return true;
}();

} // namespace

void mt19937::fill(std::uint32_t seed) noexcept
{
    state_[0] = seed;
    for (std::uint32_t i = 1; i < n_words; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
}

void mt19937::init_genrand(std::uint32_t seed) noexcept
{
    fill(seed);
    regenerate();
}

void mt19937::init_by_array(std::uint32_t const* key, std::size_t length) noexcept
{
    fill(19650218u);

    std::uint32_t i = 1;
    std::size_t j = 0;
    for (std::size_t k = length > n_words ? length : n_words; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= n_words) {
            state_[0] = state_[n_words - 1];
            i = 1;
        }
        if (j >= length)
            j = 0;
    }
    for (std::uint32_t k = n_words - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= n_words) {
            state_[0] = state_[n_words - 1];
            i = 1;
        }
    }
    state_[0] = 0x80000000u;
    regenerate();
}

void mt19937::regenerate() noexcept
{
    auto twist = [this](unsigned k, unsigned next, unsigned far) {
        std::uint32_t const y = (state_[k] & upper_mask) | (state_[next] & lower_mask);
        state_[k] = state_[far] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
    };
    unsigned k = 0;
    for (; k < n_words - m_offset; ++k)
        twist(k, k + 1, k + m_offset);
    for (; k < n_words - 1; ++k)
        twist(k, k + 1, k + m_offset - n_words);
    twist(n_words - 1, 0, m_offset - 1);
    words_left_ = static_cast<std::int32_t>(n_words);
    next_ = 0;
}

namespace {

constexpr std::uint32_t temper(std::uint32_t y) noexcept
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

} // namespace

std::uint32_t mt19937::genrand_int32() noexcept
{
    if (words_left_ <= 0) {
        if (words_left_ < 0)
            init_genrand(5489u);
        else
            regenerate();
    }
    --words_left_;
    return temper(state_[next_++]);
}

void mt19937::uniform_doubles(double* out, unsigned n) noexcept
{
    while (n > 0) {
        // Pairs that lie wholly among the words left are read straight from the state; a pair that
        // straddles a regeneration goes word by word.
        auto const whole_pairs = std::min<unsigned>(n, words_left_ > 0 ? static_cast<unsigned>(words_left_) / 2 : 0u);
        if (whole_pairs == 0) {
            std::uint32_t const a = genrand_int32();
            std::uint32_t const b = genrand_int32();
            *out++ = uniform_double(a, b);
            --n;
            continue;
        }
        std::uint32_t const* words = state_ + next_;
        for (unsigned i = 0; i < whole_pairs; ++i)
            out[i] = uniform_double(temper(words[2 * i]), temper(words[2 * i + 1]));
        next_ += 2 * whole_pairs;
        words_left_ -= static_cast<std::int32_t>(2 * whole_pairs);
        out += whole_pairs;
        n -= whole_pairs;
    }
}

std::uint32_t byte_hash(std::uint64_t value) noexcept
{
    std::uint32_t h = 0;
    for (unsigned byte = 0; byte < 8; ++byte)
        h = h * 257u + static_cast<std::uint32_t>((value >> (8 * byte)) & 0xffu);
    return h;
}

std::uint32_t clock_seed(std::uint64_t clock_value, std::uint64_t time_value, std::uint32_t counter) noexcept
{
    return byte_hash(clock_value) ^ (byte_hash(time_value) + counter);
}

void seed_global_rng() noexcept
{
    std::uint32_t words[n_words];
    unsigned read = 0;
    bool opened = false;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        opened = true;
        while (read < n_words && std::fread(&words[read], sizeof words[read], 1, f) == 1)
            ++read;
        std::fclose(f);
    }

    if (opened && read == n_words) {
        for (unsigned i = 0; i < n_words; ++i)
            process.key[i] = words[i];
        process.key_length = n_words;
        process.generator.init_by_array(process.key, n_words);
    } else {
        auto const c = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::clock()));
        auto const t = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::time(nullptr)));
        std::uint32_t const seed = clock_seed(c, t, clock_seedings++);
        process.key[0] = seed;
        process.key_length = 1;
        process.generator.init_genrand(seed);
    }
}

double global_rng::next_double() noexcept
{
    mt19937& g = thread_generator;
    if (!g.seeded()) [[unlikely]]
        seed_thread_generator(g);
    std::uint32_t const a = g.genrand_int32();
    std::uint32_t const b = g.genrand_int32();
    return uniform_double(a, b);
}

void global_rng::fill(double* out, unsigned n) noexcept
{
    mt19937& g = thread_generator;
    if (!g.seeded()) [[unlikely]]
        seed_thread_generator(g);
    g.uniform_doubles(out, n);
}

void global_rng::seed_calling_thread(std::uint32_t seed) noexcept
{
    thread_generator.init_genrand(seed);
}

} // namespace qelm
