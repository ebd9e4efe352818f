#pragma once

// Pins an effect's exact output: FNV-1a over the bit patterns of the output floats, and a pinned
// stereo noise with silence gaps to feed it. A change to an effect that must keep its output bit for
// bit is checked against the hash its earlier code gave.

#include <bit>
#include <cstdint>
#include <vector>

namespace output_hash {

inline void add(std::uint64_t& h, std::vector<float> const& samples)
{
    for (float const v : samples) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b) {
            h ^= bits & 0xffu;
            h *= 0x100000001b3ull;
            bits >>= 8;
        }
    }
}

constexpr std::uint64_t start = 0xcbf29ce484222325ull;

// Full-scale uniform noise from a linear congruential generator, silent for the last quarter of every
// `period` samples, so tails ring out into silence and restart.
inline std::vector<float> gapped_noise(std::size_t n, unsigned seed, std::size_t period = 6000)
{
    std::vector<float> x(n);
    std::uint32_t s = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = i % period < period * 3 / 4 ? static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0) : 0.0f;
    }
    return x;
}

} // namespace output_hash
