#include "effects/dynamics/sandwitch_amp.h"

#include "support/distortion_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace distortion_rig;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

std::vector<float> constant(float value, std::size_t n = 4096)
{
    return std::vector<float>(n, value);
}

TEST(sandwitch_amp, small_signals_pass_flat_whatever_the_boost)
{
    // Far below the clipper's knee the boost and its inverse cancel, and the width is undone: only the
    // output gain remains. Tolerance: even boosted by 50 dB and widened tenfold, a 1e-6 signal reaches
    // the clipper at 0.003, where tanh bends it by 3e-5 dB.
    struct case_ {
        double hz;
        float filter_gain_db;
        float filter_hz;
        float width;
        float output_db;
    };
    for (auto c : {case_{900.0, 20.0f, 900.0f, 0.5f, 0.0f}, case_{100.0, 50.0f, 4000.0f, 2.0f, -12.0f},
                   case_{4000.0, 50.0f, 4000.0f, 0.1f, 20.0f}, case_{10000.0, 0.0f, 50.0f, 1.0f, 6.0f},
                   case_{50.0, 35.0f, 50.0f, 1.3f, 0.0f}}) {
        slot_rig<8> rig;
        rig.parameters.set<p::sandwitch_amp_filter_gain>(c.filter_gain_db);
        rig.parameters.set<p::sandwitch_amp_filter_freq>(note_of(c.filter_hz));
        rig.parameters.set<p::sandwitch_amp_distortion_width>(c.width);
        rig.parameters.set<p::sandwitch_amp_output_db>(c.output_db);
        rig.parameters.set<p::sandwitch_amp_limit_db>(0.0f);
        double const a = 1e-6;
        auto const out = rig.render(sine(c.hz, rate, 48000, a), sine(c.hz, rate, 48000, -a * 0.5));
        EXPECT_NEAR(db(amplitude_at(out.left, 24000, 24000, c.hz, rate) / a), c.output_db, 0.001) << c.hz;
        EXPECT_NEAR(db(amplitude_at(out.right, 24000, 24000, c.hz, rate) / (a * 0.5)), c.output_db, 0.001) << c.hz;
    }
}

TEST(sandwitch_amp, loud_tones_in_the_boosted_band_are_held_down_and_others_pass)
{
    // -12 dB limit, +20 dB at the filter frequency: a 0.25 tone there is boosted past the limit,
    // clipped and cut again, ending near -20 dB; three octaves away it keeps most of its level.
    struct case_ {
        float filter_hz;
        double tone_hz;
        double lowest_db;
        double highest_db;
    };
    for (auto c : {case_{900.0f, 900.0, -22.0, -15.0}, case_{900.0f, 7200.0, -4.0, 0.5},
                   case_{2000.0f, 2000.0, -22.0, -15.0}, case_{2000.0f, 250.0, -4.0, 0.5}}) {
        slot_rig<8> rig;
        rig.parameters.set<p::sandwitch_amp_filter_freq>(note_of(c.filter_hz));
        auto const out = rig.render(sine(c.tone_hz, rate, 48000, 0.25));
        double const gain = db(amplitude_at(out.left, 24000, 24000, c.tone_hz, rate) / 0.25);
        EXPECT_GT(gain, c.lowest_db) << c.filter_hz << " / " << c.tone_hz;
        EXPECT_LT(gain, c.highest_db) << c.filter_hz << " / " << c.tone_hz;
    }
}

TEST(sandwitch_amp, the_clipper_settles_at_its_asymmetric_limits)
{
    // Without boost and at width 1 the clipper works on each side: far beyond the knee it gives
    // Lg × (1 + tanh a) for positive and -Lg × (1 - tanh a) for negative input.
    struct case_ {
        float limit_db;
        float asymmetry;
        double top;
        double bottom;
    };
    for (auto c : {case_{-60.0f, 1.0f, 0.0017615942, -0.00023840584}, case_{-20.0f, 0.0f, 0.1, -0.1},
                   case_{-20.0f, -0.5f, 0.1 * (1.0 - std::tanh(0.5)), -0.1 * (1.0 + std::tanh(0.5))}}) {
        slot_rig<8> rig;
        rig.parameters.set<p::sandwitch_amp_filter_gain>(0.0f);
        rig.parameters.set<p::sandwitch_amp_distortion_width>(1.0f);
        rig.parameters.set<p::sandwitch_amp_limit_db>(c.limit_db);
        rig.parameters.set<p::sandwitch_amp_asymmetry>(c.asymmetry);
        auto const out = rig.render(constant(1.0f), constant(-1.0f));
        EXPECT_NEAR(out.left.back(), c.top, std::abs(c.top) * 1e-5) << c.limit_db << " " << c.asymmetry;
        EXPECT_NEAR(out.right.back(), c.bottom, std::abs(c.bottom) * 1e-5) << c.limit_db << " " << c.asymmetry;
    }
}

TEST(sandwitch_amp, width_scales_the_side_signal_into_the_clipper_and_back)
{
    // A pure side signal (a, -a) reaches the clipper as ±a / W and leaves as W × Lg × tanh(a / (W Lg)).
    for (float w : {0.1f, 0.5f, 1.0f, 2.0f}) {
        slot_rig<8> rig;
        rig.parameters.set<p::sandwitch_amp_filter_gain>(0.0f);
        rig.parameters.set<p::sandwitch_amp_distortion_width>(w);
        rig.parameters.set<p::sandwitch_amp_limit_db>(-20.0f);
        double const a = 0.05;
        auto const out = rig.render(constant(static_cast<float>(a)), constant(static_cast<float>(-a)));
        double const expected = w * 0.1 * std::tanh(a / (w * 0.1));
        EXPECT_NEAR(out.left.back(), expected, 1e-6) << w;
        EXPECT_NEAR(out.right.back(), -expected, 1e-6) << w;
    }
}

TEST(sandwitch_amp, a_change_glides_over_exactly_one_call)
{
    // The output gain moves from 0 to +20 dB in equal decibel steps over the 64 samples of the block
    // after the change, and stays there.
    slot_rig<8> rig;
    rig.parameters.set<p::sandwitch_amp_filter_gain>(0.0f);
    rig.parameters.set<p::sandwitch_amp_limit_db>(0.0f);
    float const x = 0.0001f;
    rig.render(constant(x, 256), 64);
    rig.parameters.set<p::sandwitch_amp_output_db>(20.0f);
    auto const out = rig.render(constant(x, 128), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(out.left[static_cast<std::size_t>(i)] / x, std::pow(10.0, (i + 1) / 64.0), 1e-5) << i;
    for (std::size_t i = 64; i < 128; ++i)
        EXPECT_EQ(out.left[i], out.left[63]) << i;
}

TEST(sandwitch_amp, silence_gives_a_tiny_constant_and_nothing_subnormal)
{
    for (unsigned block : {1u, 128u}) {
        slot_rig<8> rig(44100);
        rig.parameters.set<p::sandwitch_amp_asymmetry>(1.0f);
        auto const out = rig.render(constant(0.0f, 20000), block);
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right));
        EXPECT_LT(peak(out.left), 1e-12f);
    }
}

} // namespace
