#pragma once

// The generator whose numbers the noise, hiss and jitter of several effects are drawn from: the
// reference 32-bit Mersenne Twister, one of each effect's own, seeded in its reset from the seed its
// context gives (plugin_context::random_seed), so that its draws take no lock, reach no thread-local
// storage and repeat after every reset. An effect with several generators seeds each with a seed of
// its own derived from that one (mixed_seed).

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
    // Uniform in [0, 1 - 2^-53]: uniform_double(genrand_int32(), genrand_int32()).
    double next_double() noexcept;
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

// The splitmix64 finaliser: a bijection of 64-bit words in which every bit of the result depends on
// every bit of the argument.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A 32-bit seed for the `index`-th stream drawn from `seed`: seeds and indices that lie close together
// give unrelated seeds, and so unrelated streams.
constexpr std::uint32_t mixed_seed(std::uint64_t seed, std::uint64_t index) noexcept
{
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ull;
    return static_cast<std::uint32_t>(mix64(mix64(seed + golden) + index * golden) >> 32);
}

} // namespace qelm
