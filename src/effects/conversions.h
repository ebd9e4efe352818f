#pragma once

// How parameter values become the units effects and the mixer work in. Each function is the one
// conversion its name says, with the rounding and floors the delivered values depend on.

#include "parameters/parameter_table.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qelm::convert {

// Choice indexes, integers and oversampling amounts: truncated toward zero. Values beyond int (or NaN)
// are held at the ends so that no conversion is undefined.
inline std::int32_t to_index(float x) noexcept
{
    return truncate_to_int(x);
}

inline float percent_to_fraction(float x) noexcept { return x * 0.01f; }
inline double percent_to_fraction_double(float x) noexcept { return static_cast<float>(static_cast<double>(x) * 0.01); }

inline float ms_to_seconds(float x) noexcept { return x * 0.001f; }

inline float ms_to_samples(float sample_rate, float ms) noexcept
{
    return static_cast<float>(static_cast<double>(sample_rate * ms) * 0.001);
}

// Below this a note's frequency counts as 0 Hz (the note -78.35).
inline constexpr double lowest_note_hz = 0.088523025538124286;

inline float note_to_hz(float note) noexcept
{
    double const hz = 440.0 * std::exp2(static_cast<double>(note) * (1.0 / 12.0) - 5.75);
    return static_cast<float>(hz < lowest_note_hz ? 0.0 : hz);
}

// -130 dB and below (and NaN) are silence.
inline float db_to_gain(float db) noexcept
{
    return db > -130.0f ? std::exp(db * 0.115129255f) : 0.0f;
}

inline double db_to_gain_unfloored(double db) noexcept { return std::exp(db * 0.11512925464970229); }
inline float db_to_gain_unfloored_float(float db) noexcept { return std::exp(db * 0.115129255f); }

inline float db_to_inverse_gain(float db) noexcept
{
    return db >= 130.0f ? 0.0f : std::exp(db * -0.115129255f);
}

inline double semitones_to_ratio(double semitones) noexcept { return std::exp(semitones * 0.057762265046662105); }

inline float sixteenths_to_wholes(float x) noexcept { return x * 0.0625f; }

// One sixteenth of a beat in milliseconds. Without a host tempo there is none: the result is not a
// number, so a compared delivery of it never passes and the effect keeps what it had.
inline float tempo_sixteenths_to_ms(double bpm) noexcept
{
    return bpm > 0.0 ? static_cast<float>(3750.0 / bpm) : std::numeric_limits<float>::quiet_NaN();
}

struct ducking_coefficients {
    double follower;
    double smoother;
};

// The ducking stage's level follower and gain smoother for a speed in percent; T is its sample period.
inline ducking_coefficients ducking_speed_to_coefficients(float speed_percent, float sample_period) noexcept
{
    float const v = speed_percent * 0.01f;
    double const s = static_cast<double>(v * v);
    double const t = sample_period;
    return {std::exp(t / (-0.6 * s - 0.0001)), std::exp(t / (0.025 * s - 0.0251))};
}

} // namespace qelm::convert
