/*
 * Seeds, advances and reads a 624-word Mersenne Twister state. Both seeding paths end in a
 * regeneration, so fresh words are ready at once; draws then temper them one by one, and the block
 * is rebuilt in place when it runs out. Once seeded, `next_ + words_left_` stays 624, which each
 * way of drawing must keep.
 */
#include "dsp/random_source.h"

#include <algorithm>

namespace qelm {

namespace {

constexpr unsigned n_words = mt19937::state_words;
constexpr unsigned m_offset = 397;
constexpr std::uint32_t matrix_a = 0x9908b0dfu;
constexpr std::uint32_t upper_mask = 0x80000000u;
constexpr std::uint32_t lower_mask = 0x7fffffffu;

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

// `key` needs at least one readable word: key[0] is read even when `length` is 0.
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
            // Word 0 takes the last word, so that the step at i = 1, which reads state_[i - 1],
            // continues the chain across the wrap.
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
    // The set top bit keeps the state from being all zero, which regeneration would never leave.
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
    // From k = 227 on the far word is k - 227, already regenerated in this pass, so the ascending
    // order matters.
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
        // Negative means never seeded, zero means used up.
        if (words_left_ < 0)
            init_genrand(5489u);
        else
            regenerate();
    }
    --words_left_;
    return temper(state_[next_++]);
}

double mt19937::next_double() noexcept
{
    // Two statements fix the order of the draws; as arguments of one call their order would be
    // unspecified.
    std::uint32_t const a = genrand_int32();
    std::uint32_t const b = genrand_int32();
    return uniform_double(a, b);
}

void mt19937::uniform_doubles(double* out, unsigned n) noexcept
{
    while (n > 0) {
        // Pairs that lie wholly among the words left are read straight from the state; a pair that
        // straddles a regeneration goes word by word.
        auto const whole_pairs = std::min<unsigned>(n, words_left_ > 0 ? static_cast<unsigned>(words_left_) / 2 : 0u);
        // Also taken while unseeded or used up, so genrand_int32() seeds or regenerates. With 5
        // words left and n = 10, two pairs are read directly, then this pair takes the last word
        // and the first new one.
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

} // namespace qelm
