#pragma once

// State an effect carries over its resets is started afresh at the next reset once it can no longer be
// continued from: a NaN or an infinity would never leave it, and a level beyond anything audio reaches
// (it came from garbage input) would take minutes to decay.

#include <cmath>

namespace qelm {

// +400 dB: far above the loudest level any setting can produce from audio, far below what garbage input
// leaves behind.
inline constexpr double usable_state_bound = 1e20;

template <class... T>
constexpr bool usable_state(T... values) noexcept
{
    // Written so that NaN fails too.
    return ((std::abs(static_cast<double>(values)) <= usable_state_bound) && ...);
}

} // namespace qelm
