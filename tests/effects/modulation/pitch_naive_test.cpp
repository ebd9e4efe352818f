#include "effects/modulation/pitch_naive.h"

#include "support/distortion_rig.h"
#include "support/pitch_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace distortion_rig;
using pitch_kit::noise;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

enum grain_mode { sr_2, sr_4, sr_8, sr_16, sr_32, sr_64, sr_128, sr_256, sr_512 };

slot_rig<47> shifter(float amount, float detune = 0.0f, int count = 1, float width = 0.0f, int mode = sr_4,
                     int oversampling = 0, std::uint32_t r = 48000)
{
    slot_rig<47> rig(r);
    rig.parameters.set<p::naive_pitch_amt>(amount);
    rig.parameters.set<p::naive_pitch_detune>(detune);
    rig.parameters.set<p::naive_pitch_count>(static_cast<float>(count));
    rig.parameters.set<p::naive_pitch_width>(width);
    rig.parameters.set<p::naive_pitch_mode>(static_cast<float>(mode));
    rig.parameters.set<p::naive_pitch_oversample>(static_cast<float>(oversampling));
    rig.deliver();
    return rig;
}

// 2^(semitones/12) with 22 fraction bits, halves away from zero.
std::uint32_t fixed_ratio(double semitones)
{
    return static_cast<std::uint32_t>(std::floor(std::exp2(semitones / 12.0) * 4194304.0 + 0.5));
}

TEST(pitch_naive, voice_ratios_are_two_to_the_semitones_over_twelve_in_22_bit_fixed_point)
{
    struct case_ {
        float amount, detune;
        int count;
        std::vector<std::uint32_t> ratios;
    };
    std::vector<case_> const cases = {
        {12.0f, 0.0f, 1, {8388608}},    // one octave up: 2 << 22
        {-12.0f, 0.0f, 1, {2097152}},   // one octave down
        {7.0f, 0.0f, 1, {6284355}},     // 2^(7/12) << 22 = 6284355.4
        {24.0f, 0.0f, 1, {16777216}},
        {0.0f, 0.5f, 1, {fixed_ratio(0.5)}}, // one voice takes the whole detune
        // Three voices spread from amount + detune down to the amount.
        {0.0f, 1.0f, 3, {fixed_ratio(1.0), fixed_ratio(0.5), fixed_ratio(0.0)}},
        {-5.0f, -2.0f, 5, {fixed_ratio(-7.0), fixed_ratio(-6.5), fixed_ratio(-6.0), fixed_ratio(-5.5), fixed_ratio(-5.0)}},
    };
    for (auto const& c : cases) {
        auto rig = shifter(c.amount, c.detune, c.count);
        for (std::uint32_t v = 0; v < c.ratios.size(); ++v)
            EXPECT_EQ(rig.effect->ratio(v), c.ratios[v]) << c.amount << " + " << c.detune << ", voice " << v;
    }

    // A detune under a thousandth of a semitone counts as none.
    auto rig = shifter(0.0f, 0.0005f);
    EXPECT_EQ(rig.effect->detune, 0.0f);
    EXPECT_EQ(rig.effect->ratio(0), 4194304u);
}

TEST(pitch_naive, voice_gains_follow_sixteen_to_the_minus_position_shared_among_the_voices)
{
    struct case_ {
        int count;
        float width;
        std::vector<std::pair<double, double>> gains;
    };
    std::vector<case_> const cases = {
        {1, 0.0f, {{0.25, 0.25}}},
        {2, 100.0f, {{0.5, 0.03125}, {0.03125, 0.5}}},
        {2, -100.0f, {{0.03125, 0.5}, {0.5, 0.03125}}},
        {3, 50.0f, {{1.0 / 6.0, 1.0 / 24.0}, {1.0 / 12.0, 1.0 / 12.0}, {1.0 / 24.0, 1.0 / 6.0}}},
        {1, 100.0f, {{1.0, 1.0 / 16.0}}},
    };
    for (auto const& c : cases) {
        auto rig = shifter(0.0f, 0.0f, c.count, c.width);
        for (std::uint32_t v = 0; v < c.gains.size(); ++v) {
            auto const g = rig.effect->gains(v);
            // Single-precision exponentials: a few ulps.
            EXPECT_NEAR(g.left, c.gains[v].first, 1e-6 * c.gains[v].first) << c.count << " voices, width " << c.width;
            EXPECT_NEAR(g.right, c.gains[v].second, 1e-6 * c.gains[v].second) << c.count << " voices, width " << c.width;
        }
    }
}

TEST(pitch_naive, reports_half_a_grain_of_the_raised_rate)
{
    // Ring = the power of two at or above half the raised rate, grain = ring >> mode; the wrapper with
    // its down filter adds 31 host samples at every linear-phase factor.
    struct case_ {
        std::uint32_t rate;
        int mode, oversampling;
        std::uint32_t latency;
    };
    for (auto c : {case_{48000, sr_4, 0, 8192}, case_{48000, sr_4, 1, 16384 / 2 + 31},
                   case_{48000, sr_4, 2, 32768 / 4 + 31}, case_{44100, sr_2, 0, 16384},
                   case_{48000, sr_512, 0, 64}, case_{48000, 20, 0, 64}, case_{48000, 31, 0, 64},
                   case_{96000, sr_8, 0, 8192}, case_{1234, sr_512, 0, 2}}) {
        auto rig = shifter(0.0f, 0.0f, 1, 0.0f, c.mode, c.oversampling, c.rate);
        EXPECT_EQ(rig.context.latency, c.latency) << c.rate << " Hz, mode " << c.mode << ", oversampling " << c.oversampling;
    }
}

TEST(pitch_naive, one_unshifted_voice_is_a_quarter_of_the_input_half_a_grain_late)
{
    // Fresh, and after audio has run and then a reset or a grain change restarted the writer: the
    // delay is the half grain reported whatever the heads had run before.
    enum class history { fresh, reset, grain_change };
    struct case_ {
        int mode;
        history before;
    };
    for (auto c : {case_{sr_4, history::fresh}, case_{sr_512, history::fresh}, case_{sr_4, history::reset},
                   case_{sr_512, history::grain_change}}) {
        auto rig = shifter(0.0f, 0.0f, 1, 0.0f, c.before == history::grain_change ? sr_8 : c.mode);
        if (c.before != history::fresh) {
            rig.render(noise(1000, 6), 100);
            if (c.before == history::reset)
                rig.effect->reset(rig.context);
            rig.parameters.set<p::naive_pitch_mode>(static_cast<float>(c.mode));
        }
        rig.deliver();
        std::uint32_t const delay = rig.context.latency;
        auto const in = noise(3 * delay + 1000, 5);
        auto const out = rig.render(in, 100);
        for (std::size_t k = 0; k < in.size(); ++k) {
            double const expected = k < delay ? 0.0 : 0.25 * in[k - delay];
            auto const history = static_cast<int>(c.before);
            ASSERT_NEAR(out.left[k], expected, 1e-6) << "mode " << c.mode << ", case " << history << ", sample " << k;
            ASSERT_NEAR(out.right[k], expected, 1e-6) << "mode " << c.mode << ", case " << history << ", sample " << k;
        }
    }
}

TEST(pitch_naive, an_unnamed_grain_mode_is_the_shortest_named_one)
{
    auto in = noise(4000, 9);
    auto named = shifter(5.0f, 0.3f, 3, 40.0f, sr_512);
    auto unnamed = shifter(5.0f, 0.3f, 3, 40.0f, 25);
    EXPECT_EQ(unnamed.effect->grain(), named.effect->grain());
    auto const a = named.render(in);
    auto const b = unnamed.render(in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(pitch_naive, a_sine_comes_out_at_the_voice_ratio)
{
    // Each head sweeps the grain in d / |1 - ratio| frames and restarts its phase there, which spreads
    // the output into lines that far apart around the shifted tone; the longest grain keeps them within
    // a hertz or so of it.
    struct case_ {
        float amount, detune;
        int oversampling;
    };
    double const hz = 1000.0;
    for (auto c : {case_{12.0f, 0.0f, 0}, case_{-12.0f, 0.0f, 0}, case_{7.0f, 0.0f, 0}, case_{0.0f, 0.5f, 0},
                   case_{-7.0f, 0.0f, 1}}) {
        auto rig = shifter(c.amount, c.detune, 1, 0.0f, sr_2, c.oversampling);
        auto const out = rig.render(sine(hz, rate, 100000, 0.5));
        double const expected = hz * std::exp2((c.amount + c.detune) / 12.0);
        double const found =
            pitch_kit::dominant_frequency(out.left, 100000 - 65536, 65536, rate, 0.9 * expected, 1.1 * expected);
        EXPECT_NEAR(found / expected, 1.0, 0.005) << c.amount << " + " << c.detune << ": " << found << " Hz";
    }
}

TEST(pitch_naive, twelve_voices_stay_clean_at_every_rate_and_through_silence)
{
    for (std::uint32_t r : {1234u, 22050u, 48000u, 384000u}) {
        auto rig = shifter(24.0f, -12.0f, 12, -100.0f, sr_16, 4, r);
        auto in = noise(6000, 3);
        in.resize(12000, 0.0f);
        auto const out = rig.render(in, 77);
        EXPECT_TRUE(all_clean(out.left)) << r;
        EXPECT_TRUE(all_clean(out.right)) << r;
        EXPECT_LT(peak(out.left), 2.0f) << r;
    }
}

} // namespace
