#pragma once

// What the 1175, Consolidator, Gate/Expander, DazidoDuvorozo, Major Tom, Slax and Track Comp share:
// the decibel constants, the compared hand-over of a setting, and the side-chain high-pass.

#include <algorithm>
#include <cmath>

namespace qelm::dynamics {

inline constexpr double db_per_neper = 8.685889638065037;    // 20 / ln 10
inline constexpr double neper_per_db = 0.11512925464970228;  // ln 10 / 20
inline constexpr double log2_per_db = 0.16609640474436813;   // log2(10) / 20: 10^(x/20) = 2^(x * this)
inline constexpr double level_floor = 6.30957e-08;           // about -144 dB, so that silence has a level

// 10^(db/20) computed as a power of two, as the recomputations and the per-sample gains do.
inline double db_to_gain_exp2(double db) noexcept
{
    return std::exp2(db * log2_per_db);
}

// Stores `fresh` when it and `kept` are ordered and differ (a NaN on either side never passes) and
// says whether it did: the compared hand-over of every setting.
inline bool store_if_changed(double& kept, double fresh) noexcept
{
    if (kept < fresh || kept > fresh) {
        kept = fresh;
        return true;
    }
    return false;
}

// An index setting: compared with the index last delivered, not with what it was mapped to, so that
// an index out of the named range is mapped once and not again every block.
inline bool store_if_changed(int& kept, int fresh) noexcept
{
    if (kept != fresh) {
        kept = fresh;
        return true;
    }
    return false;
}

// The side-chain high-pass: a trapezoidal state-variable section with damping k = 2/3 (quality 1.5)
// whose tuning uses tan(pi/2 * f / fs), so that its corner lies at half the set frequency f. The
// high-pass output is x - k * band - low.
struct sidechain_highpass {
    static constexpr double damping = 0.6666666666666666;

    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;

    void tune(double hz, double sample_rate) noexcept
    {
        double const g = std::tan(1.5707963267948966 * hz / sample_rate);
        a1 = 1.0 / (1.0 + g * (g + damping));
        a2 = a1 * g;
        a3 = a2 * g;
    }
};

// The two integrators of one channel's section.
struct sidechain_state {
    double ic1 = 0.0;
    double ic2 = 0.0;

    double run(sidechain_highpass const& c, double x) noexcept
    {
        double const h = x - ic2;
        double const band = c.a1 * ic1 + c.a2 * h;
        double const low = ic2 + c.a2 * ic1 + c.a3 * h;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        return x - sidechain_highpass::damping * band - low;
    }
};

} // namespace qelm::dynamics
