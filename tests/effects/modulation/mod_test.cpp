// The multi-mode modulation effect: the effect host's conversions and the feedback filter and
// envelope designs, the control block per running rate, the identity at depth 0, the LFO's hold, stereo
// offset and random values, the envelope's switch, the stage laws of each mode (delays and
// coefficients from the positions, the phaser's all-pass at its corner) and finiteness over every mode,
// delay routing, wave, rate and oversampling amount.

#include "effects/modulation/mod.h"
#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>

namespace {

namespace p = qelm::parameters;

// The 10 Hz smoothing runs in single precision: a step of (target - value) (1 - p) below half an ulp no
// longer moves the value, so a settled value sits within about 5e-5 of its target (relative).
constexpr double stall = 2e-4;
using qelm::mod;
using delay_kit::transport_context;
using wrapped = qelm::effect_class<52>::type;

constexpr double pi = std::numbers::pi;

struct stereo_out {
    std::vector<float> left, right;
};

struct rig {
    transport_context context;
    delay_kit::parameter_bank bank;
    wrapped fx{};

    explicit rig(std::uint32_t rate = 48000, double bpm = 0.0) : context(rate, bpm) { fx.reset(context); }
    template <class Family>
    rig& set(float value)
    {
        bank.set<Family>(value);
        return *this;
    }
    void deliver() { qelm::effect_delivery<52>::deliver(fx, bank.params(), 0, context); }

    // Delivers before every block of 128, flush-to-zero on as in the mixer.
    stereo_out render(std::vector<float> const& l, std::vector<float> const& r)
    {
        juce::ScopedNoDenormals flushed;
        stereo_out out{std::vector<float>(l.size()), std::vector<float>(l.size())};
        std::vector<float> extra(128);
        for (std::size_t at = 0; at < l.size(); at += 128) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(128, l.size() - at));
            deliver();
            float* outs[8] = {out.left.data() + at, out.right.data() + at, extra.data(), extra.data(),
                              extra.data(), extra.data(), extra.data(), extra.data()};
            float const* ins[2] = {l.data() + at, r.data() + at};
            fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
        }
        return out;
    }
    stereo_out render(std::size_t n) { return render(noise(n, 1), noise(n, 2)); }

    static std::vector<float> noise(std::size_t n, unsigned seed)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        std::vector<float> x(n);
        for (auto& v : x)
            v = d(gen);
        return x;
    }
};

TEST(mod, the_effect_host_converts_as_its_laws_say)
{
    struct case_ {
        float percent, expected;
    };
    // sign(v) (1 - (1 - |v|/100)^2) 0.98
    for (case_ c : {case_{100, 0.98f}, {70, 0.8918f}, {50, 0.735f}, {10, 0.1862f}, {0, 0.0f}, {-50, -0.735f}, {-100, -0.98f}})
        EXPECT_NEAR(mod::feedback_of(c.percent), c.expected, 1e-6f) << c.percent;
    // 0.5 - 0.005 n for the whole part n
    for (case_ c : {case_{50.99f, 0.25f}, {37.9f, 0.315f}, {-100, 1.0f}, {100, 0.0f}, {-0.5f, 0.5f}})
        EXPECT_NEAR(mod::warp_of(c.percent), c.expected, 1e-7f) << c.percent;
    for (case_ c : {case_{50, 87.5f}, {100, 1400.0f}, {0, 0.0f}})
        EXPECT_FLOAT_EQ(mod::drive_of(c.percent), c.expected) << c.percent;
    EXPECT_EQ(mod::delay_time_of(0.0f), 0.02f);
    EXPECT_EQ(mod::delay_time_of(5.0f), 5.0f);

    rig r(48000);
    r.set<p::mod_lfo_rate>(100.0f).set<p::mod_mod_warp>(37.9f).set<p::mod_drive>(50.0f).set<p::mod_delay_time>(0.0f);
    r.deliver();
    EXPECT_TRUE(r.fx.rate_at_maximum);
    EXPECT_FLOAT_EQ(r.fx.targets[mod::warp], 0.315f);
    EXPECT_FLOAT_EQ(r.fx.targets[mod::drive], 87.5f);
    EXPECT_EQ(r.fx.targets[mod::delay_time], 0.02f);
    EXPECT_FLOAT_EQ(r.fx.targets[mod::feedback], 0.8918f);
    r.set<p::mod_lfo_rate>(99.999f).deliver();
    EXPECT_FALSE(r.fx.rate_at_maximum);
}

// Both feedback filters take tan(2 pi F / fs): low cut F = 2 + 310 f^2, high cut F = 10500 - 9500 f^2.
TEST(mod, feedback_filters_and_envelope_follow_their_laws)
{
    struct case_ {
        float locut, hicut; // percent
        double low_hz, high_hz;
    };
    for (case_ c : {case_{0, 0, 2.0, 10500.0}, {100, 100, 312.0, 1000.0}, {50, 50, 79.5, 8125.0}}) {
        rig r(48000);
        r.set<p::mod_feedback_locut>(c.locut).set<p::mod_feedback_hicut>(c.hicut).deliver();
        auto const& lc = r.fx.low_cut_coefficients();
        auto const& hc = r.fx.high_cut_coefficients();
        for (auto [coefficients, hz] : {std::pair{&lc[0], c.low_hz}, std::pair{&hc[0], c.high_hz}}) {
            double const g = std::tan(2 * pi * hz / 48000.0);
            double const a1 = 1 / (1 + g * (g + std::sqrt(2.0)));
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_NEAR(coefficients[0][lane], a1, 2e-6 * a1) << hz;
                EXPECT_NEAR(coefficients[1][lane], g * a1, 2e-6 * g * a1) << hz;
                EXPECT_NEAR(coefficients[2][lane], g * g * a1, 4e-6 * g * g * a1) << hz;
            }
        }
        EXPECT_NEAR(lc[3][0], std::sqrt(2.0), 1e-7);
        EXPECT_NEAR(lc[4][0], lc[0][0] * std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(hc[3][0], hc[1][0] * std::sqrt(2.0), 1e-6);
    }
    // Low cut 0 at 48 kHz, written out.
    rig r(48000);
    r.deliver();
    EXPECT_NEAR(std::tan(2 * pi * 2 / 48000.0), 0.00026180, 5e-9);
    EXPECT_NEAR(r.fx.low_cut_coefficients()[0][0], 0.99962983, 2e-7);

    // Speed 20: time constants 0.05 a + 0.0003, a + 0.0009, 0.4 a + 0.0006, 8 a + 0.0018 with a = 0.205;
    // each coefficient is exp(-T / t) with the control period T.
    r.set<p::mod_env_speed>(60.0f).deliver();
    r.set<p::mod_env_speed>(20.0f).deliver();
    auto const t = r.fx.envelope_time_constants();
    double const expected[4] = {0.01055, 0.2059, 0.0826, 1.6418};
    double const period = 64.0 / 48000.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t[i], expected[i], 1e-6) << i;
        EXPECT_NEAR(r.fx.envelope_coefficients()[i], std::exp(-period / expected[i]), 1e-6) << i;
    }
}

TEST(mod, control_block_grows_with_the_running_rate)
{
    struct case_ {
        std::uint32_t rate;
        int oversampling;
        unsigned block;
    };
    for (case_ c : {case_{22050, 0, 32}, {44100, 0, 64}, {48000, 0, 64}, {96000, 0, 128}, {192000, 0, 256},
                    {32000, 0, 32}, {48000, 1, 128}, {44100, 2, 256}}) {
        rig r(c.rate);
        r.set<p::mod_oversampling>(float(c.oversampling)).deliver();
        EXPECT_EQ(r.fx.control_block(), c.block) << c.rate << " x" << c.oversampling;
    }
}

// Depth 0 leaves (1 - 0) in + 0 wet in double: the input exactly, once the smoothed depth has decayed
// to zero (flush-to-zero ends the decay).
TEST(mod, depth_0_returns_the_input_bit_exactly)
{
    for (int m : {0, 1, 2, 4}) {
        rig r(48000);
        r.set<p::mod_mode>(float(m)).set<p::mod_depth>(0.0f).set<p::mod_delay_mode>(0.0f);
        auto const l = rig::noise(48000 * 3, 3), rr = rig::noise(48000 * 3, 4);
        auto const out = r.render(l, rr);
        for (std::size_t i = 48000 * 2; i < l.size(); ++i) {
            ASSERT_EQ(out.left[i], l[i]) << "mode " << m << " sample " << i;
            ASSERT_EQ(out.right[i], rr[i]) << "mode " << m << " sample " << i;
        }
    }
}

TEST(mod, lfo_holds_at_rate_100_and_offsets_the_right_lane_by_the_stereo_value)
{
    // Square: +1 in the first half of the cycle, -1 in the second. Stereo 1 offsets by 2^31 (the
    // 64-bit product wraps to the same offset as -1), half a cycle.
    struct case_ {
        float stereo;
        double right; // the right phase in half cycles
    };
    for (case_ c : {case_{100, 1.0f}, {-100, 1.0f}, {0, 0.0f}, {60, 0.6f}, {-60, 1.4f}}) {
        rig r(48000);
        r.set<p::mod_lfo_rate>(100.0f).set<p::mod_lfo_wave>(5.0f).set<p::mod_stereo>(c.stereo).set<p::mod_lfo_depth>(100.0f);
        r.render(48000);
        for (int k = 0; k < 3; ++k) {
            auto const v = r.fx.effect().lfo_tick();
            EXPECT_EQ(r.fx.effect().lfo_phase()[0], 0u) << "held at the start";
            EXPECT_NEAR(double(r.fx.effect().lfo_phase()[1]), c.right * 2147483648.0, stall * 2147483648.0) << c.stereo;
            EXPECT_NEAR(v[0], 1.0f, stall) << "square starts at +1";
        }
    }
    // At rate 100 "Free" the frequency is 0 and every wave sits at its start value on the left; the
    // right lane, held at the stereo offset, shows the wave a quarter (stereo 0.5) or three quarters
    // (-0.5) into its cycle: the parabolic sine and the triangle peak there, the trapezoid is the
    // triangle clamped at 0.3 and scaled by 3.33, the saw rises from 0 through 0.5. Future waves are
    // the sine.
    struct wave_case {
        int wave;
        float start, quarter, three_quarters;
    };
    for (wave_case c : {wave_case{0, 0.0f, 1.0f, -1.0f}, {1, 0.0f, 1.0f, -1.0f}, {4, 0.0f, 1.0f, -1.0f},
                        {5, 1.0f, 1.0f, -1.0f}, {6, 0.0f, 0.5f, -0.5f}, {8, 0.0f, 1.0f, -1.0f}}) {
        for (float stereo : {50.0f, -50.0f}) {
            rig r(48000);
            r.set<p::mod_lfo_rate>(100.0f).set<p::mod_lfo_wave>(float(c.wave)).set<p::mod_lfo_depth>(100.0f);
            r.set<p::mod_stereo>(stereo).render(48000);
            auto const v = r.fx.effect().lfo_tick();
            EXPECT_NEAR(v[0], c.start, stall) << c.wave;
            EXPECT_NEAR(v[1], stereo > 0 ? c.quarter : c.three_quarters, 1e-3) << c.wave << " stereo " << stereo;
        }
    }
    // Running, stereo 1 keeps the right lane half a cycle behind: rate 0 "Free" is 12 Hz.
    rig r(48000);
    r.set<p::mod_lfo_rate>(0.0f).set<p::mod_stereo>(100.0f).set<p::mod_lfo_depth>(100.0f).set<p::mod_lfo_wave>(1.0f);
    r.render(48000);
    auto const phase = r.fx.effect().lfo_phase();
    EXPECT_NEAR(double(phase[1] - phase[0]), 2147483648.0, stall * 2147483648.0);
    auto const v = r.fx.effect().lfo_tick();
    EXPECT_NEAR(v[0], -v[1], stall);
}

TEST(mod, lfo_waves_at_known_phases_and_the_rates_of_the_time_bases)
{
    // Triangle at a quarter, parabolic sine at a quarter and three quarters, saw: from a phase the
    // test steps to by the increment of a known frequency. Free rate 50: 12 (1/2)^3 = 1.5 Hz; at a
    // control period of 64 / 48000 s the increment is 1.5 2^32 T.
    rig r(48000);
    r.set<p::mod_lfo_rate>(50.0f).set<p::mod_lfo_depth>(100.0f);
    r.render(48000);
    auto& fx = r.fx.effect();
    std::uint32_t const before = fx.lfo_phase()[0];
    fx.lfo_tick();
    std::uint32_t const step = fx.lfo_phase()[0] - before;
    double const expected_step = 1.5 * 4294967296.0 * 64.0 / 48000.0;
    EXPECT_NEAR(double(step), expected_step, 3 * stall * expected_step);

    // "1/4 beat=10%" at the standard 120 BPM (no host tempo): 2 beats/s x 4 / (0.1 r + 1); at r = 50
    // that is 8 / 6 Hz. "2 beats=10%": 2 x 0.5 / 6 Hz. Future bases run free.
    struct case_ {
        int base;
        double bpm, hz;
    };
    for (case_ c : {case_{1, 0.0, 8.0 / 6.0}, {2, 0.0, 1.0 / 6.0}, {1, 90.0, 1.5 * 4 / 6.0}, {3, 0.0, 1.5}, {15, 0.0, 1.5}}) {
        rig t(48000, c.bpm);
        t.set<p::mod_lfo_rate>(50.0f).set<p::mod_lfo_time_base>(float(c.base));
        t.render(48000);
        std::uint32_t const a = t.fx.effect().lfo_phase()[0];
        t.fx.effect().lfo_tick();
        double const expected = c.hz * 4294967296.0 * 64.0 / 48000.0;
        EXPECT_NEAR(double(t.fx.effect().lfo_phase()[0] - a), expected, 3 * stall * expected) << c.base;
    }

    // The hashed random values of S&H and noise: the low 16 bits as a signed number over 65535.
    float lo = 1.0f, hi = -1.0f;
    for (std::uint32_t n = 0; n < 300000; ++n) {
        float const v = mod::hashed_random(n);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -32768.0f / 65535.0f); // -0.500008
    EXPECT_LE(hi, 32767.0f / 65535.0f);  // 0.499992
    EXPECT_LT(lo, -0.4999f);
    EXPECT_GT(hi, 0.4999f);
}

TEST(mod, envelope_depth_0_leaves_the_follower_alone)
{
    rig r(48000);
    r.set<p::mod_env_depth>(50.0f);
    r.render(24000);
    auto const moved = r.fx.effect().envelope_states();
    EXPECT_NE(moved[0], 0.0f);
    r.set<p::mod_env_depth>(0.0f);
    r.render(24000);
    EXPECT_EQ(r.fx.effect().envelope_states(), moved);
}

// A steady level x^2 = 0.25 from silence, ten control updates (640 samples at 64 per update): the
// follower's laws in double beside it. Attack e1 for the fast and transient envelopes while they rise,
// e3 for the slow one; the transient follows r = (fast - slow) / slow through the two-stage smoother
// with q = min(|s1 - s2| 0.2 + G, 1), G = 2g / (1 + g), g = tan(pi T).
TEST(mod, envelope_follower_rises_by_its_laws)
{
    rig r(48000);
    r.set<p::mod_env_depth>(50.0f);
    std::vector<float> x(640, 0.5f);
    r.render(x, x);
    double const period = 64.0 / 48000.0;
    double const a = 0.205;
    double const t[4] = {0.05 * a + 0.0003, a + 0.0009, 0.4 * a + 0.0006, 8 * a + 0.0018};
    double e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = std::exp(-period / t[i]);
    double const g = std::tan(pi * period), big_g = 2 * g / (1 + g);
    double fast = 0, slow = 0, trans = 0, s1 = 0, s2 = 0;
    for (int k = 0; k < 10; ++k) {
        double const x2 = 0.25;
        fast = (fast - x2) * (fast < x2 ? e[0] : e[1]) + x2;
        slow = (slow - x2) * (slow < x2 ? e[2] : e[3]) + x2;
        double const ratio = (fast - slow) / slow;
        trans = (trans - ratio) * (trans < ratio ? e[0] : e[1]) + ratio;
        double const q = std::min(std::fabs(s1 - s2) * 0.2 + big_g, 1.0);
        s1 += (trans - s1) * q;
        s2 += (s1 - s2) * q;
    }
    auto const st = r.fx.effect().envelope_states();
    double const expected[5] = {fast, slow, trans, s1, s2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(st[2 * i], expected[i], 1e-5 * (1 + std::fabs(expected[i]))) << i;
        EXPECT_EQ(st[2 * i], st[2 * i + 1]) << i;
    }
}

TEST(mod, mode_changes_clear_what_the_mode_owns_and_future_modes_change_nothing)
{
    rig r(48000);
    r.set<p::mod_mode>(4.0f).render(4800);
    EXPECT_EQ(r.fx.effect().mode(), 4);
    EXPECT_GT(r.fx.effect().stage_delay_target(0), 0.015 * 48000 - 1);
    // Leaving "Chorus" puts every stage delay at 20 samples; "Flanger" then sets its own targets at
    // its first control update.
    r.set<p::mod_mode>(9.0f).render(256);
    EXPECT_EQ(r.fx.effect().mode(), 4) << "a future choice keeps the mode";
    r.set<p::mod_mode>(0.0f).deliver();
    EXPECT_EQ(r.fx.effect().mode(), 0);
    for (int j = 0; j < 22; ++j)
        EXPECT_EQ(r.fx.effect().stage_delay_target(j), 20.0f) << j;
}

// The six routings of the stereo delay, seen with an impulse on the left through a phaser that only
// turns phase (one section, no feedback, no modulation): which side carries the first echo (one
// quarter beat, 6000 samples at 120 BPM and 48 kHz) and the second.
TEST(mod, stereo_delay_routings)
{
    struct case_ {
        int mode;
        char first, second; // 'L', 'R' or '-' for nothing
    };
    for (case_ c : {case_{1, 'L', 'L'}, {2, 'R', 'L'}, {3, '-', '-'}, {4, 'R', 'L'}, {5, 'L', 'R'}, {6, 'R', 'L'},
                    {0, '-', '-'}, {7, '-', '-'}, {19, '-', '-'}}) {
        rig r(48000);
        r.set<p::mod_delay_mode>(float(c.mode)).set<p::mod_delay_time>(1.0f).set<p::mod_delay_gain>(100.0f);
        r.set<p::mod_feedback>(0.0f).set<p::mod_depth>(100.0f).set<p::mod_lfo_depth>(0.0f).set<p::mod_stages>(0.0f);
        std::vector<float> silent(48000, 0.0f);
        r.render(silent, silent);
        std::vector<float> left(12800, 0.0f), right(12800, 0.0f);
        left[0] = 1.0f;
        auto const out = r.render(left, right);
        auto side = [&](std::size_t centre) {
            double el = 0, er = 0;
            for (std::size_t i = centre - 300; i < centre + 300; ++i) {
                el += double(out.left[i]) * out.left[i];
                er += double(out.right[i]) * out.right[i];
            }
            EXPECT_TRUE(el < 1e-9 || er < 1e-9) << "mode " << c.mode << ": one side at a time";
            return el > 1e-3 ? 'L' : er > 1e-3 ? 'R' : '-';
        };
        EXPECT_EQ(side(6000), c.first) << "mode " << c.mode;
        EXPECT_EQ(side(12000), c.second) << "mode " << c.mode;
    }
}

// The stage laws with the LFO and envelope off (m = 0), spread 0 and stages 0, from the positions the
// table gives: every value of a side equals the top position.
TEST(mod, stage_delays_and_coefficients_follow_the_positions)
{
    auto settled = [](int mode, float a, float b) {
        auto r = std::make_unique<rig>(48000);
        r->set<p::mod_mode>(float(mode)).set<p::mod_lfo_depth>(0.0f).set<p::mod_stages>(0.0f);
        r->set<p::mod_param_a>(a).set<p::mod_param_b>(b).set<p::mod_center>(50.0f).set<p::mod_mod_warp>(50.0f);
        r->render(48000);
        return r;
    };
    double const fs = 48000, w = 0.25;
    {
        // "PhaserFlanger": P = 1, h = (1 - center) / P = 0.5; delay 0.03 fs v (v^2 (1 - w^2) + w^2);
        // with B = 0 every coefficient is 0.0001 + 0.88 A.
        auto r = settled(1, 40.0f, 0.0f);
        double const v = 0.5;
        EXPECT_NEAR(r->fx.effect().stage_delay_target(0), 0.03 * fs * v * (v * v * (1 - w * w) + w * w), 1e-2);
        EXPECT_NEAR(r->fx.effect().stage_delay_target(21), r->fx.effect().stage_delay_target(1), 1e-6);
        EXPECT_NEAR(r->fx.effect().stage_coefficient(0)[0], 0.0001 + 0.88 * 0.4, stall * 0.4);
        EXPECT_NEAR(r->fx.effect().stage_coefficient(1)[1], 0.0001 + 0.88 * 0.4, stall * 0.4);
    }
    {
        // B = 1: min(1.5 A' v^2, A') + B0 with A' = 0.8799 - 0.88 A, B0 = 0.88 A + 0.0001.
        auto r = settled(2, 40.0f, 100.0f);
        double const v = 0.5, b0 = 0.88 * 0.4 + 0.0001, ap = 0.8799 - 0.88 * 0.4;
        EXPECT_NEAR(r->fx.effect().stage_coefficient(0)[0], std::min(1.5 * ap * v * v, ap) + b0, stall);
    }
    {
        // "Flanger": pos = 1 - center = 0.5; delay 0.021 fs q0 (w^2 + (1 - w^2) q0^2); stages 0 makes the
        // coefficients 0.
        auto r = settled(3, 25.0f, 0.0f);
        double const q = 0.5;
        EXPECT_NEAR(r->fx.effect().stage_delay_target(0), 0.021 * fs * q * (w * w + (1 - w * w) * q * q), 1e-2);
        EXPECT_NEAR(r->fx.effect().stage_delay_target(1), r->fx.effect().stage_delay_target(0), 1e-4);
        EXPECT_NEAR(r->fx.effect().stage_coefficient(0)[0], 0.0f, 1e-6);
        EXPECT_NEAR(r->fx.effect().stage_coefficient(1)[1], 0.0f, 1e-6);
    }
    {
        // "Chorus" with B = 0: plain delays (coefficient 0), delay (0.03 f + 0.015) fs with
        // f = e ((1 - w^2) e^2 + w^2), or 1 - f for voices 2 and 3; cp = 0.85 - center + 0.05 r0.
        auto r = settled(4, 25.0f, 0.0f);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(r->fx.effect().stage_coefficient(j)[0], 0.0f, 1e-6) << j;
            double const t = r->fx.effect().stage_delay_target(j) / fs;
            EXPECT_GE(t, 0.015) << j;
            EXPECT_LE(t, 0.045) << j;
        }
        // Voices 0 and 1 share their value (spread 0); voice 2 takes 1 - f of the same value.
        double const f0 = (r->fx.effect().stage_delay_target(0) / fs - 0.015) / 0.03;
        double const f2 = (r->fx.effect().stage_delay_target(2) / fs - 0.015) / 0.03;
        EXPECT_NEAR(f0 + f2, 1.0, 1e-4);
    }
}

TEST(mod, delays_stay_in_their_lines_and_the_loop_gain_stays_1_without_drive)
{
    // Swept over the LFO, spread, stages, warp and B at their extremes.
    for (int mode : {1, 2, 3, 4}) {
        for (float spread : {-100.0f, 100.0f}) {
            for (float warp : {-100.0f, 100.0f}) {
                rig r(48000);
                r.set<p::mod_mode>(float(mode)).set<p::mod_lfo_rate>(0.0f).set<p::mod_lfo_depth>(100.0f);
                r.set<p::mod_spread>(spread).set<p::mod_mod_warp>(warp).set<p::mod_param_b>(100.0f);
                r.set<p::mod_env_depth>(100.0f).set<p::mod_stages>(100.0f).set<p::mod_center>(spread > 0 ? 0.0f : 100.0f);
                for (int k = 0; k < 40; ++k) {
                    r.render(1200);
                    double const limit = mode == 4 ? 0.045 : mode == 3 ? 0.021 : 0.030;
                    int const count = mode == 4 ? 8 : mode == 3 ? 2 : 22;
                    for (int j = 0; j < count; ++j) {
                        double const t = r.fx.effect().stage_delay_target(j) / 48000.0;
                        ASSERT_LE(t, limit) << mode << " " << j;
                        if (mode == 4) {
                            ASSERT_GE(t, 0.015) << j;
                            ASSERT_LT(std::fabs(r.fx.effect().stage_coefficient(j)[0]), 1.0f) << j;
                        }
                    }
                }
            }
        }
    }
    rig r(48000);
    r.set<p::mod_feedback>(100.0f).set<p::mod_stages>(100.0f);
    r.render(9600);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(r.fx.effect().loop_gain()[lane], 1.0f);
}

// "Phaser (ZDF)" with one section, no feedback, no modulation and B = 0 is one two-pole all-pass:
// unity gain everywhere and half a turn at its corner F = f 21189.4 + 10.6 Hz, f = v (w v^2 + 1 - w) at
// the position v = center. Param A at 1 narrows it to kd = 1 / 1.015, where a corner 1 % off turns the
// phase there by about 0.04 rad.
TEST(mod, phaser_zdf_is_an_all_pass_turning_half_a_cycle_at_its_corner)
{
    double const fs = 48000, v = 0.5, w = 0.25;
    double const f = v * (w * v * v + 1 - w);
    double const corner = f * 21189.4 + 10.6;
    for (double hz : {corner, corner / 3, std::min(corner * 2, 20000.0)}) {
        rig r(48000);
        r.set<p::mod_feedback>(0.0f).set<p::mod_lfo_depth>(0.0f).set<p::mod_stages>(0.0f).set<p::mod_depth>(100.0f);
        r.set<p::mod_param_a>(100.0f);
        std::size_t const n = 48000;
        std::vector<float> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = static_cast<float>(0.5 * std::sin(2 * pi * hz * double(i) / fs));
        auto const out = r.render(x, x);
        std::complex<double> in_sum{}, out_sum{};
        std::size_t const from = n / 2;
        for (std::size_t i = from; i < n; ++i) {
            auto const e = std::polar(1.0, -2 * pi * hz * double(i) / fs);
            in_sum += double(x[i]) * e;
            out_sum += double(out.left[i]) * e;
        }
        auto const h = out_sum / in_sum;
        EXPECT_NEAR(std::abs(h), 1.0, 2e-3) << hz;
        if (hz == corner) {
            EXPECT_NEAR(std::abs(std::arg(h)), pi, 0.006) << "half a turn at the corner";
        }
    }
}

TEST(mod, stays_finite_at_every_mode_routing_wave_rate_and_oversampling_amount)
{
    int run = 0;
    for (std::uint32_t rate : {22050u, 32000u, 48000u, 96000u}) {
        for (int amount = 0; amount < 17; ++amount) {
            for (int mode = 0; mode < 5; ++mode, ++run) {
                rig r(rate);
                float const sign = run & 1 ? -100.0f : 100.0f;
                r.set<p::mod_oversampling>(float(amount)).set<p::mod_mode>(float(mode));
                r.set<p::mod_delay_mode>(float(run % 8)).set<p::mod_lfo_wave>(float(run % 10));
                r.set<p::mod_feedback>(sign).set<p::mod_drive>(100.0f).set<p::mod_param_b>(-sign);
                r.set<p::mod_stages>(100.0f).set<p::mod_lfo_rate>(10.0f).set<p::mod_delay_gain>(100.0f);
                r.set<p::mod_delay_time>(0.0f).set<p::mod_env_depth>(sign).set<p::mod_feedback_hicut>(float(run % 3) * 50);
                auto const out = r.render(2048);
                for (std::size_t i = 0; i < out.left.size(); ++i)
                    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                        << rate << " x" << amount << " mode " << mode << " at " << i;
            }
        }
    }
}

// The stereo delay holds the longest read (eight quarter beats) at the tempo read at reset, with room
// for the sub-block and the re-run, not 32 beats; a host without a tempo counts as 120 BPM.
TEST(mod, stereo_delay_is_sized_to_its_longest_read)
{
    struct case_ {
        std::uint32_t rate;
        double bpm;
    };
    for (case_ c : {case_{48000, 0.0}, {48000, 60.0}, {96000, 200.0}}) {
        rig r(c.rate, c.bpm);
        double const bpm = c.bpm > 0 ? c.bpm : 120.0;
        double const quarter = 0.25 * c.rate / (bpm / 60.0);
        EXPECT_NEAR(r.fx.effect().samples_per_quarter_beat(), quarter, 1e-3 * quarter);
        EXPECT_GE(r.fx.effect().stereo_delay_length(), 8 * quarter + 16);
        EXPECT_LE(r.fx.effect().stereo_delay_length(), 8 * quarter + 64);
    }
    // The delay really delays by the quarter beats: "Stereo" at gain 100 with feedback 0 and depth 0
    // carries nothing to the output, so a phaser at depth 100 with no modulation is used and the
    // first echo of an impulse shows at 1 quarter beat (plus the interpolator's 0.418 and a sample).
    rig r(48000);
    r.set<p::mod_delay_mode>(1.0f).set<p::mod_delay_time>(1.0f).set<p::mod_delay_gain>(100.0f);
    r.set<p::mod_feedback>(0.0f).set<p::mod_depth>(100.0f).set<p::mod_lfo_depth>(0.0f).set<p::mod_stages>(0.0f);
    std::vector<float> x(48000 * 2, 0.0f);
    r.render(x, x);
    x.assign(9000, 0.0f);
    x[0] = 1.0f;
    auto const out = r.render(x, x);
    double const quarter = 0.25 * 48000 / 2.0;
    // The energy of the echo lies around one quarter beat.
    double around = 0, early = 0;
    for (std::size_t i = 1000; i < out.left.size(); ++i) { // up to the second echo
        double const e = double(out.left[i]) * out.left[i];
        (std::fabs(double(i) - quarter) < 200 ? around : early) += e;
    }
    EXPECT_GT(around, 10 * early);
}

} // namespace

namespace {

// The output of a case, hashed: the effect fed gapped noise in blocks of `block` frames (at most the
// context's 128), with `step` changing settings before each segment of `segment` frames.
std::uint64_t hashed_run(unsigned block, std::size_t segment, int segments, std::function<void(rig&, int)> const& step)
{
    juce::ScopedNoDenormals flushed;
    rig r(48000, 120.0);
    auto const left = output_hash::periodic_gapped_noise(segment * segments, 3);
    auto const right = output_hash::periodic_gapped_noise(segment * segments, 4);
    std::vector<float> out_l(left.size()), out_r(left.size()), extra(block);
    std::uint64_t h = output_hash::start;
    for (int s = 0; s < segments; ++s) {
        step(r, s);
        for (std::size_t at = s * segment; at < (s + 1) * segment; at += block) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(block, (s + 1) * segment - at));
            r.deliver();
            float* outs[8] = {out_l.data() + at, out_r.data() + at, extra.data(), extra.data(),
                              extra.data(), extra.data(), extra.data(), extra.data()};
            float const* ins[2] = {left.data() + at, right.data() + at};
            r.fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
        }
    }
    output_hash::add(h, out_l);
    output_hash::add(h, out_r);
    return h;
}

} // namespace

TEST(mod, output_is_bit_exact_over_modes_settings_and_block_sizes)
{
    // Pinned from the straightforward per-sample code: a faster loop must give these bits exactly.
    struct case_ {
        char const* what;
        unsigned block;
        int segments;
        std::function<void(rig&, int)> step;
        std::uint64_t hash;
    };
    case_ const cases[] = {
        {"defaults", 64, 4, [](rig&, int) {}, 0xb0462f3feb260e82},
        {"phaser with drive, feedback and stages moving", 7, 6,
         [](rig& r, int s) {
             r.set<p::mod_drive>(s % 3 == 1 ? 60.0f : s % 3 == 2 ? 100.0f : 0.0f);
             r.set<p::mod_feedback>(s % 2 == 0 ? -100.0f : 85.0f).set<p::mod_stages>(20.0f * static_cast<float>(s));
             r.set<p::mod_param_b>(-50.0f + 20.0f * static_cast<float>(s)).set<p::mod_lfo_rate>(90.0f);
         },
         0x1755576dad6c76b4},
        {"every mode and delay routing in turn", 113, 10,
         [](rig& r, int s) {
             r.set<p::mod_mode>(static_cast<float>(s % 5)).set<p::mod_delay_mode>(static_cast<float>((s + 1) % 7));
             r.set<p::mod_delay_time>(0.25f).set<p::mod_delay_gain>(-70.0f).set<p::mod_drive>(s < 5 ? 0.0f : 40.0f);
         },
         0xcd08c7a411986e68},
        {"oversampled phaser, envelope and feedback filters", 1, 4,
         [](rig& r, int s) {
             r.set<p::mod_oversampling>(s < 2 ? 1.0f : 3.0f).set<p::mod_env_depth>(50.0f);
             r.set<p::mod_lfo_wave>(2.0f).set<p::mod_feedback_locut>(30.0f * static_cast<float>(s));
             r.set<p::mod_feedback_hicut>(25.0f * static_cast<float>(s)).set<p::mod_mod_warp>(-40.0f);
             r.set<p::mod_spread>(s % 2 == 0 ? 80.0f : -60.0f);
         },
         0x96b4ca5d5322bcb6},
        {"chorus with width and param B", 64, 4,
         [](rig& r, int s) {
             r.set<p::mod_mode>(4.0f).set<p::mod_stereo>(s % 2 == 0 ? 100.0f : -40.0f);
             r.set<p::mod_param_b>(s % 2 == 0 ? 60.0f : -80.0f).set<p::mod_stages>(33.0f * static_cast<float>(s));
         },
         0x5c57ad6e8bb10e22},
    };
    for (auto const& c : cases)
        EXPECT_EQ(hashed_run(c.block, 6000, c.segments, c.step), c.hash)
            << c.what << ": 0x" << std::hex << hashed_run(c.block, 6000, c.segments, c.step);
}

namespace {

// The exact output of the slot over loud and quiet noise with its silences, through every mode, delay
// routing and LFO wave, with the envelope, drive, feedback filters, stage count and oversampling moved
// mid-stream (a new amount resets the effect at its rate, its LFOs and their draws from their start), in
// calls of 1, 7, 64 and 333 frames, and over impulses, signed zeros, subnormals and a non-finite burst
// in calls of fixed and drawn sizes: a change detector beside the laws above.
TEST(mod, output_bits_are_pinned)
{
    using slot = distortion_rig::slot_rig<52>;
    using change = output_hash::rig_change<slot>;
    struct setting {
        float mode, stages, feedback, drive, delay_mode, delay_time, delay_gain, low_cut, high_cut;
        float env_depth, env_speed, wave, time_base, lfo_rate, lfo_depth, spread, stereo, param_a, param_b, warp,
            center, depth, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](slot& g) {
            auto& q = g.parameters;
            q.set<p::mod_mode>(s.mode);
            q.set<p::mod_stages>(s.stages);
            q.set<p::mod_feedback>(s.feedback);
            q.set<p::mod_drive>(s.drive);
            q.set<p::mod_delay_mode>(s.delay_mode);
            q.set<p::mod_delay_time>(s.delay_time);
            q.set<p::mod_delay_gain>(s.delay_gain);
            q.set<p::mod_feedback_locut>(s.low_cut);
            q.set<p::mod_feedback_hicut>(s.high_cut);
            q.set<p::mod_env_depth>(s.env_depth);
            q.set<p::mod_env_speed>(s.env_speed);
            q.set<p::mod_lfo_wave>(s.wave);
            q.set<p::mod_lfo_time_base>(s.time_base);
            q.set<p::mod_lfo_rate>(s.lfo_rate);
            q.set<p::mod_lfo_depth>(s.lfo_depth);
            q.set<p::mod_spread>(s.spread);
            q.set<p::mod_stereo>(s.stereo);
            q.set<p::mod_param_a>(s.param_a);
            q.set<p::mod_param_b>(s.param_b);
            q.set<p::mod_mod_warp>(s.warp);
            q.set<p::mod_center>(s.center);
            q.set<p::mod_depth>(s.depth);
            q.set<p::mod_oversampling>(s.oversampling);
        };
    };
    // Every mode in turn, each with another delay routing, wave and time base.
    std::vector<change> every_mode;
    for (int m = 0; m < 5; ++m)
        every_mode.push_back({static_cast<std::size_t>(m) * 4000,
                              apply({static_cast<float>(m), 30.0f * m, m % 2 == 0 ? 85.0f : -60.0f, m < 3 ? 0.0f : 35.0f,
                                     static_cast<float>(m + 1), 0.05f + 0.4f * m, m % 2 == 0 ? -70.0f : 90.0f,
                                     20.0f * m, 80.0f - 20.0f * m, m % 2 == 0 ? 60.0f : -30.0f, 10.0f * m,
                                     static_cast<float>(m + 1), static_cast<float>(m % 3), 40.0f + 5.0f * m, 80.0f,
                                     m % 2 == 0 ? 70.0f : -90.0f, m % 2 == 0 ? -50.0f : 100.0f, 60.0f, m % 2 == 0 ? 40.0f : -75.0f,
                                     -40.0f + 20.0f * m, 30.0f + 10.0f * m, 70.0f, 0.0f})});
    std::vector<change> const runs[] = {
        {},
        every_mode,
        // The phaser at its ends: every section, full feedback and drive, the fastest LFO, the envelope
        // at full depth; then one section oversampled, and the chorus with every voice.
        {{0, apply({0.0f, 100.0f, -100.0f, 100.0f, 5.0f, 0.0f, -100.0f, 100.0f, 100.0f, 100.0f, 0.0f, 2.0f, 0.0f,
                    100.0f, 100.0f, -100.0f, 100.0f, 100.0f, 100.0f, -100.0f, 100.0f, 100.0f, 0.0f})},
         {8000, apply({0.0f, 0.0f, 100.0f, 40.0f, 0.0f, 8.0f, 100.0f, 0.0f, 0.0f, -100.0f, 100.0f, 3.0f, 1.0f,
                       0.0f, 0.0f, 100.0f, -100.0f, 0.0f, -100.0f, 100.0f, 0.0f, 0.0f, 1.0f})},
         {14000, apply({4.0f, 100.0f, 100.0f, 0.0f, 6.0f, 8.0f, 100.0f, 0.0f, 0.0f, 50.0f, 50.0f, 6.0f, 2.0f,
                        90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 3.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 41);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 43);
    auto const hash = output_hash::hash_runs<52>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x04e69e988dd136a7ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<52>(runs);
    EXPECT_EQ(edges, 0x858389175cd43a19ull) << std::hex << edges;
}

} // namespace
