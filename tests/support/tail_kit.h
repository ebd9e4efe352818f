#pragma once

// Measuring an effect's tail on a signal, to hold its reported bound against: one impulse of full scale,
// then silence, and the time until the output has fallen 120 dB below it for good.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "support/delay_test_kit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tail_kit {

using namespace delay_kit;

// 120 dB below the impulse.
inline constexpr float floor_level = 1e-6f;

struct measured_tail {
    double seconds = 0.0;   // from the impulse to the last output sample above the floor
    double rendered = 0.0;  // seconds rendered after the impulse
    bool settled() const noexcept { return seconds < rendered * 0.9; }
};

// The effect's tail after `settle` seconds of silence (fades and ducking come to rest first) and an
// impulse on both inputs, rendered for `seconds`, with flush-to-zero as the mixer runs effects.
template <class Effect>
measured_tail measure_tail(Effect& fx, std::uint32_t rate, double seconds, double settle = 0.1)
{
    juce::ScopedNoDenormals flushed;
    auto const lead = static_cast<std::size_t>(settle * rate);
    auto const length = lead + static_cast<std::size_t>(seconds * rate);
    wave x(length, 0.0f);
    x[lead] = 1.0f;
    auto const out = render(fx, x, x);
    std::size_t last = lead;
    for (std::size_t k = lead; k < length; ++k)
        if (std::abs(out.l[k]) > floor_level || std::abs(out.r[k]) > floor_level || !std::isfinite(out.l[k])
            || !std::isfinite(out.r[k]))
            last = k;
    return {static_cast<double>(last - lead) / rate, seconds};
}

// The effect's tail after `noise_seconds` of stereo noise at half scale (its filters, trackers and
// envelopes set up by a busy signal rather than one impulse), rendered for `seconds` of silence: the
// time from the noise's end to the last output sample above 120 dB below the output's peak.
template <class Effect>
measured_tail measure_noise_tail(Effect& fx, std::uint32_t rate, double seconds, double noise_seconds = 1.0)
{
    juce::ScopedNoDenormals flushed;
    auto const lead = static_cast<std::size_t>(noise_seconds * rate);
    auto const length = lead + static_cast<std::size_t>(seconds * rate);
    wave l = seeded_noise(lead, 7), r = seeded_noise(lead, 8);
    l.resize(length, 0.0f);
    r.resize(length, 0.0f);
    auto const out = render(fx, l, r);
    float peak = 0.0f;
    for (std::size_t k = 0; k < length; ++k)
        peak = std::max({peak, std::abs(out.l[k]), std::abs(out.r[k])});
    float const floor = peak * floor_level;
    std::size_t last = lead;
    for (std::size_t k = lead; k < length; ++k)
        if (std::abs(out.l[k]) > floor || std::abs(out.r[k]) > floor || !std::isfinite(out.l[k]) || !std::isfinite(out.r[k]))
            last = k;
    return {static_cast<double>(last - lead) / rate, seconds};
}

// A freshly reset effect of type `Type` at `rate`, 120 BPM, its settings handed over as the effect host
// does; a test changes settings on `bank` and calls `deliver` again.
template <int Type>
struct effect_rig : delivery_rig<Type, qelm::effect_class_t<Type>> {
    explicit effect_rig(std::uint32_t rate = 48000) : delivery_rig<Type, qelm::effect_class_t<Type>>(rate, 120.0)
    {
        this->deliver();
    }
    double tail() const noexcept { return qelm::tail_seconds_of(this->fx); }
};

// One effect's bound against its tail measured on an impulse: the bound is never shorter; where it is
// tight, the measured tail reaches at least `least_share` of it.
template <int Type>
void check_against_measurement(std::string const& name, std::function<void(effect_rig<Type>&)> const& setup,
                               double least_share, std::uint32_t rate = 48000)
{
    effect_rig<Type> rig(rate);
    setup(rig);
    rig.deliver();
    double const bound = rig.tail();
    ASSERT_TRUE(std::isfinite(bound)) << name;
    auto const measured = measure_tail(rig.fx, rate, bound + 1.0);
    EXPECT_TRUE(measured.settled()) << name << ": still sounding at " << measured.seconds << " s";
    EXPECT_LE(measured.seconds, bound) << name;
    EXPECT_GE(measured.seconds, least_share * bound) << name << ": bound " << bound << " s";
}

// The same against the tail measured after noise, where the report must reach the output's -120 dB
// point; `least_share` of the bound is what the measurement must reach, so that no bound is grossly
// longer than the tail it stands for.
template <int Type>
void check_against_noise(std::string const& name, std::function<void(effect_rig<Type>&)> const& setup,
                         double least_share, std::uint32_t rate = 48000)
{
    effect_rig<Type> rig(rate);
    setup(rig);
    rig.deliver();
    double const bound = rig.tail();
    ASSERT_TRUE(std::isfinite(bound)) << name;
    auto const measured = measure_noise_tail(rig.fx, rate, std::max(2.0 * bound, 1.0));
    EXPECT_TRUE(measured.settled()) << name << ": still sounding at " << measured.seconds << " s";
    EXPECT_LE(measured.seconds, bound) << name;
    EXPECT_GE(measured.seconds, least_share * bound) << name << ": bound " << bound << " s";
}

} // namespace tail_kit
