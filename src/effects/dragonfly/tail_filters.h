#pragma once

// The reverb library's filters as its cores design them, for the tail bounds: their coefficients in
// the single precision the cores run them at.

#include "effects/dragonfly/fv3/filters.h"

#include <algorithm>

namespace qelm::dragonfly {

// A corner clamped to 0 .. half the rate, as the cores clamp what they are set.
inline float half_rate_clamp(float hz, float rate) noexcept { return std::clamp(hz, 0.0f, 0.5f * rate); }

// A one-pole (b + b z^-1) / (1 - pole z^-1).
struct one_pole_lowpass {
    double b = 0.0;
    double pole = 0.0;
};

inline one_pole_lowpass damping_lowpass(float hz, double rate) noexcept
{
    auto const fs = static_cast<float>(rate);
    fv3::iir_1st_f filter;
    filter.setLPF_BW(half_rate_clamp(hz, fs), fs);
    return {filter.b1, filter.a2};
}

// The pole of a DC cut at `hz`.
inline double dc_cut_pole(float hz, double rate) noexcept
{
    auto const fs = static_cast<float>(rate);
    fv3::dccut_f cut;
    cut.setCutOnFreq(half_rate_clamp(hz, fs), fs);
    return cut.geta();
}

} // namespace qelm::dragonfly
