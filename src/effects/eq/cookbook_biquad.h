#pragma once

// Second-order sections from the cookbook formulas, run in direct form I in double precision: what the
// exciters and the console EQ share. A design takes the section's angle (cos ω₀, sin ω₀ and α = sin ω₀
// / 2Q) and, for peaks and shelves, A = 10^(dB / 40); every coefficient is divided by a0.

#include <cmath>
#include <numbers>

namespace qelm::cookbook {

struct coefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The last two inputs and outputs of one channel of a section.
struct memory {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void clear() noexcept { *this = {}; }
};

struct angle {
    double cos_w0;
    double sin_w0;
    double alpha;
};

// ω₀ = 2π f / fs.
inline angle angle_of(double hz, double sample_rate, double q) noexcept
{
    double const w0 = 2.0 * std::numbers::pi * hz / sample_rate;
    double const s = std::sin(w0);
    return {std::cos(w0), s, s / (2.0 * q)};
}

// A section's design frequency stays below 0.45 of the rate: at and beyond half the rate the formulas
// fold the corner back and poles leave the unit circle.
inline constexpr double highest_design_fraction = 0.45;

inline double design_frequency(double hz, double sample_rate) noexcept
{
    return std::fmin(hz, highest_design_fraction * sample_rate);
}

inline coefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

inline coefficients lowpass(angle const& w) noexcept
{
    double const c = 1.0 - w.cos_w0;
    return normalised(c / 2.0, c, c / 2.0, 1.0 + w.alpha, -2.0 * w.cos_w0, 1.0 - w.alpha);
}

inline coefficients highpass(angle const& w) noexcept
{
    double const c = 1.0 + w.cos_w0;
    return normalised(c / 2.0, -c, c / 2.0, 1.0 + w.alpha, -2.0 * w.cos_w0, 1.0 - w.alpha);
}

// Constant 0 dB peak gain.
inline coefficients bandpass(angle const& w) noexcept
{
    return normalised(w.alpha, 0.0, -w.alpha, 1.0 + w.alpha, -2.0 * w.cos_w0, 1.0 - w.alpha);
}

inline coefficients notch(angle const& w) noexcept
{
    return normalised(1.0, -2.0 * w.cos_w0, 1.0, 1.0 + w.alpha, -2.0 * w.cos_w0, 1.0 - w.alpha);
}

inline coefficients allpass(angle const& w) noexcept
{
    return normalised(1.0 - w.alpha, -2.0 * w.cos_w0, 1.0 + w.alpha, 1.0 + w.alpha, -2.0 * w.cos_w0, 1.0 - w.alpha);
}

inline coefficients peak(angle const& w, double a) noexcept
{
    return normalised(1.0 + w.alpha * a, -2.0 * w.cos_w0, 1.0 - w.alpha * a, 1.0 + w.alpha / a, -2.0 * w.cos_w0,
                      1.0 - w.alpha / a);
}

// The shelves' slope term 2√A α (= √A sin ω₀ / Q).
inline coefficients low_shelf(angle const& w, double a) noexcept
{
    double const slope = 2.0 * std::sqrt(a) * w.alpha;
    double const c = w.cos_w0;
    return normalised(a * ((a + 1.0) - (a - 1.0) * c + slope), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                      a * ((a + 1.0) - (a - 1.0) * c - slope), (a + 1.0) + (a - 1.0) * c + slope,
                      -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - slope);
}

inline coefficients high_shelf(angle const& w, double a) noexcept
{
    double const slope = 2.0 * std::sqrt(a) * w.alpha;
    double const c = w.cos_w0;
    return normalised(a * ((a + 1.0) + (a - 1.0) * c + slope), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                      a * ((a + 1.0) + (a - 1.0) * c - slope), (a + 1.0) - (a - 1.0) * c + slope,
                      2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - slope);
}

// 10^(dB / 40): the square root of the section's linear gain.
inline double shelf_amplitude(double db) noexcept
{
    return std::pow(10.0, db / 40.0);
}

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, without moving the memories.
inline double output(coefficients const& c, memory const& m, double x) noexcept
{
    return c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2;
}

inline void push(memory& m, double x, double y) noexcept
{
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
}

inline double run(coefficients const& c, memory& m, double x) noexcept
{
    double const y = output(c, m, x);
    push(m, x, y);
    return y;
}

} // namespace qelm::cookbook
