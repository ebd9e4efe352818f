#pragma once

// The shaper's memoryless curves with their antiderivatives, the power-law pairs of its level modes,
// and the first-order antiderivative evaluator that gives every one of them an anti-aliased form: the
// curve's antiderivative is differenced between two construction points taken from a half-sample
// all-pass, and divided by their distance.

#include <cmath>

namespace qelm::waveshaper_curves {

struct hardclip {
    static double f(double x) noexcept { return std::fmin(std::fmax(x, -1.0), 1.0); }
    static double antiderivative(double x) noexcept
    {
        double const a = std::abs(x);
        return a <= 1.0 ? x * x / 2.0 : a - 0.5;
    }
};

struct tanh_curve {
    static double f(double x) noexcept { return std::tanh(x); }
    // ln cosh x; beyond |x| = 20 as |x| − ln 2 + ln(1 + e^−2|x|), the same value without cosh overflowing.
    static double antiderivative(double x) noexcept
    {
        double const a = std::abs(x);
        if (a < 20.0)
            return std::log(std::cosh(x));
        return a - 0.69314718055994531 + std::log1p(std::exp(-2.0 * a));
    }
};

struct sqrt_curve {
    static double f(double x) noexcept { return x / std::sqrt(x * x + 1.0); }
    static double antiderivative(double x) noexcept { return std::sqrt(x * x + 1.0); }
};

// The soft square-root curve with a ripple of sixteen cycles per unit on top.
struct sqrt_sin_curve {
    static double f(double x) noexcept { return x / std::sqrt(x * x + 1.0) + std::sin(16.0 * x) * 0.0625; }
    static double antiderivative(double x) noexcept
    {
        return std::sqrt(x * x + 1.0) + std::cos(16.0 * x) * -0.00390625;
    }
};

// Sign-preserving powers for the level modes; each is the inverse of another.
struct power_3_2 { // sgn(x) |x|^1.5
    static double f(double x) noexcept { return x * std::sqrt(std::abs(x)); }
    static double antiderivative(double x) noexcept { return 0.4 * x * x * std::sqrt(std::abs(x)); }
};

struct power_2_3 { // sgn(x) |x|^(2/3)
    static double f(double x) noexcept { return std::copysign(std::pow(std::abs(x), 0.6666666666666666), x); }
    static double antiderivative(double x) noexcept { return 0.6 * std::pow(std::abs(x), 1.6666666666666665); }
};

struct power_2 { // x |x|
    static double f(double x) noexcept { return x * std::abs(x); }
    static double antiderivative(double x) noexcept { return std::abs(x * x * x) * 0.3333333333333333; }
};

struct power_1_2 { // sgn(x) sqrt|x|
    static double f(double x) noexcept { return std::copysign(std::sqrt(std::abs(x)), x); }
    static double antiderivative(double x) noexcept
    {
        double const a = std::abs(x);
        return 0.6666666666666666 * a * std::sqrt(a);
    }
};

// (1 − 0.918) / (1 + 0.918): the all-pass that supplies the half-sample construction points.
inline constexpr double allpass_coefficient = 0.04275286757038586;
// Closer construction points than this take the curve at their midpoint instead of the quotient.
inline constexpr double smallest_step = static_cast<double>(1e-5f);

// One anti-aliased stage, per channel of a stereo pair.
struct adaa_stage {
    double allpass[2] = {};
    double previous_input[2] = {};
    double previous_point[2] = {};
    double previous_antiderivative[2] = {};
    double coefficient[2] = {allpass_coefficient, allpass_coefficient};

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
            allpass[c] = previous_input[c] = previous_point[c] = previous_antiderivative[c] = 0.0;
    }

    template <class Curve>
    double step(int c, double x) noexcept
    {
        double const ap = coefficient[c] * (x - allpass[c]) + previous_input[c];
        double const z = 2.0 * ap - 0.5 * (x + previous_input[c]);
        double const fz = Curve::antiderivative(z);
        double const dz = z - previous_point[c];
        double const y = std::abs(dz) >= smallest_step ? (fz - previous_antiderivative[c]) / dz
                                                       : Curve::f((z + previous_point[c]) / 2.0);
        allpass[c] = ap;
        previous_input[c] = x;
        previous_point[c] = z;
        previous_antiderivative[c] = fz;
        return y;
    }
};

} // namespace qelm::waveshaper_curves
