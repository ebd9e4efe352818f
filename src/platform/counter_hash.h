#pragma once

// A well-mixed 32-bit word from a running counter: three xor-shifts and two odd multipliers, so that
// consecutive counter values give unrelated words. The own reverb's and the delay-reverb's noise and
// the emulations' dither draw from it, each with a counter of its own.

#include <cstdint>

namespace qelm {

constexpr std::uint32_t counter_hash(std::uint32_t h) noexcept
{
    h ^= h >> 15;
    h *= 0xd168aaadu;
    h ^= h >> 15;
    h *= 0xaf723597u;
    h ^= h >> 15;
    return h;
}

} // namespace qelm
