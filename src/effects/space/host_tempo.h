#pragma once

// The host tempo as the delays read it. A host without a tempo reports 0 (some still call their
// transport valid); a beat length, a clock quantum or a buffer cannot be taken from that, so the
// effects that need a tempo there take a standard one instead.

#include "effects/plugin_context.h"

#include <cmath>

namespace qelm {

inline constexpr double default_bpm = 120.0;

inline bool has_tempo(play_state const& state) noexcept
{
    return state.bpm > 0.0 && std::isfinite(state.bpm);
}

inline double host_tempo_or_default(play_state const& state) noexcept
{
    return has_tempo(state) ? state.bpm : default_bpm;
}

} // namespace qelm
