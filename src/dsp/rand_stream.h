#pragma once

// The C library's rand(), one generator per owner. On glibc rand() is random(): an additive feedback
// generator over 31 words that takes a process-wide lock on every draw, and whose sequence every other
// caller in the process shifts. random_r() runs the same generator over state its caller owns, so an
// effect drawing on the audio thread takes no lock and gets a sequence of its own. Seeded with s, a
// stream yields exactly what srand(s) and then rand() calls yield.

#include <cstdint>
#include <cstdlib>

namespace qelm {

class rand_stream {
public:
    static constexpr std::int32_t largest = 2147483647; // RAND_MAX on glibc

    // Seeded with 1: what a process that never called srand() draws. Its owner seeds it again in its
    // reset, from the seed its context gives.
    rand_stream() noexcept;
    explicit rand_stream(unsigned seed) noexcept;
    // A copy continues the same sequence from its own copy of the state.
    rand_stream(rand_stream const& other) noexcept;
    rand_stream& operator=(rand_stream const& other) noexcept;

    void seed(unsigned s) noexcept; // as srand(s)
    std::int32_t next() noexcept;   // as rand(): 0 to 2^31 - 1
    // `n` numbers of next() in their order, with one call for all of them; the stream goes on from
    // where they end.
    void fill(std::int32_t* out, unsigned n) noexcept;

private:
    // glibc's own state size for random(): a type word and 31 words of state.
    static constexpr int state_words = 32;
    // Its sequence: each word the sum of the words 31 and 3 before it.
    static constexpr int lag_far = 31;
    static constexpr int lag_near = 3;

    std::int32_t state_[state_words] = {};
    random_data data_{};
};

} // namespace qelm
