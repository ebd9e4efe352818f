#include "effects/space/spring_box.h"

#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using namespace delay_kit;
using qelm::quennick::spring_box;
namespace p = qelm::parameters;

constexpr double two_pi = 2.0 * std::numbers::pi;

struct rig : delivery_rig<5, spring_box> {
    explicit rig(std::uint32_t rate = 48000, double bpm = 0.0) : delivery_rig(rate, bpm) {}
};

TEST(spring_box, the_defaults_size_the_lines_and_set_gains_and_depth_by_their_laws)
{
    rig r;
    r.deliver();
    double const sr = 48000.0;
    double const longest = std::ceil(sr * std::exp(0.3) + 1.0 + 1.2380511518604085 * sr / (two_pi * 0.1));
    EXPECT_EQ(longest, 159375.0);
    EXPECT_EQ(r.fx.longest_line(), longest);
    // Feedback 60 %, late bias 80 %: gE = (1 - fb · bias) / (1 - bias), gL = min(0.011 · bias %, 1) · gE.
    EXPECT_NEAR(r.fx.early_input_gain(), (1.0 - 0.6 * 0.8) / (1.0 - 0.8), 1e-12);
    EXPECT_NEAR(r.fx.early_input_gain(), 2.6, 1e-12);
    EXPECT_NEAR(r.fx.late_input_gain(), 2.288, 1e-12);
    EXPECT_NEAR(r.fx.early_feedback(), 0.3, 1e-12);
    EXPECT_NEAR(r.fx.late_feedback(), 0.24, 1e-12);
    // 10 cents at 2.5 Hz: sr (2^(10/1200) - 1) / (2π · 2.5) samples of swing.
    EXPECT_NEAR(r.fx.modulation_depth(), sr * (std::exp2(10.0 / 1200.0) - 1.0) / (two_pi * 2.5), 1e-9);
    EXPECT_NEAR(r.fx.modulation_depth(), 17.70, 0.005);
    // Shape "even": e^0.3, e^0.1, e^-0.1, e^-0.3 times 50 ms.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r.fx.line_length(k), std::exp(0.3 - 0.2 * k) * 0.05 * sr, 1e-9) << k;
}

TEST(spring_box, the_synced_density_adds_sixteenths_of_the_tempo_and_keeps_its_value_without_one)
{
    struct sync_case {
        char const* what;
        double bpm;
        float density;
        float sync;
        float synced;
        double combined;
    };
    sync_case const cases[] = {
        {"100 ms at 120 bpm: floor(100 / 31.25) · 31.25 + 1", 120.0, 50.0f, 100.0f, 94.75f, 144.75},
        {"0 with a tempo still adds 1 ms", 120.0, 50.0f, 0.0f, 1.0f, 51.0},
        {"the sum stops at 1000 ms", 120.0, 1000.0f, 100.0f, 94.75f, 1000.0},
        {"no tempo: the synced part stays 0", 0.0, 50.0f, 100.0f, 0.0f, 50.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        rig r(48000, c.bpm);
        r.set<p::spring_box_density>(c.density).set<p::spring_box_density_sync>(c.sync).set<p::spring_box_shape>(1.0f);
        r.deliver();
        EXPECT_EQ(r.fx.synced_ms, c.synced);
        EXPECT_EQ(r.fx.settings.density, c.combined);
        EXPECT_NEAR(r.fx.line_length(0), c.combined * 48.0, 1e-9); // shape "long": d0 is the density
    }
    // A tempo that goes away leaves the synced part where it was.
    rig r(48000, 120.0);
    r.set<p::spring_box_density_sync>(100.0f).deliver();
    r.context.state.bpm = 0.0;
    r.set<p::spring_box_density_sync>(300.0f).deliver();
    EXPECT_EQ(r.fx.synced_ms, 94.75f);
}

// The four-tap read of a line holding one sample of 1: what it gives t samples after that sample was
// written, for the read position delays[t] samples at that moment.
std::vector<double> read_kernel(std::vector<double> const& delays)
{
    std::array<double, 257> table{};
    for (int m = 0; m < 256; ++m) {
        double const c = (m + 0.5) / 256.0;
        double const window = 0.42 - 0.5 * std::cos(two_pi * c) + 0.08 * std::cos(2.0 * two_pi * c);
        double const x = (m / 64.0 - 2.0) * std::numbers::pi;
        table[static_cast<std::size_t>(m)] = static_cast<float>(window * (std::abs(x) < 1e-6 ? 1.0 : std::sin(x) / x));
    }
    std::vector<double> k(delays.size(), 0.0);
    for (std::size_t t = 0; t < delays.size(); ++t) {
        // Read at w - p with w the last written index; the sample sits one past the index written
        // before it, t samples back.
        double const x = static_cast<double>(t) - std::max(delays[t], 4.0);
        double const whole = std::floor(x);
        auto const sub = static_cast<int>(std::floor((1.0 - (x - whole)) * 64.0));
        auto const j = static_cast<long>(1 - whole);
        if (j >= 0 && j <= 3)
            k[t] = table[static_cast<std::size_t>(sub + 64 * j)];
    }
    return k;
}

std::vector<double> read_kernel(double delay, std::size_t n)
{
    return read_kernel(std::vector<double>(n, delay));
}

// The output low-pass at its default 8 kHz design.
biquad default_lowpass()
{
    double const w = two_pi * std::min(qelm::convert::note_to_hz(119.2131f) / rate, 0.49);
    double const g = 1.0 / (1.0 + std::sin(w));
    return {(1.0 - std::cos(w)) * g / 2.0, (1.0 - std::cos(w)) * g, (1.0 - std::cos(w)) * g / 2.0, -2.0 * std::cos(w) * g,
            (1.0 - std::sin(w)) * g};
}

TEST(spring_box, without_feedback_the_lines_sound_once_and_a_late_bias_of_0_leaves_only_the_early_network)
{
    // Detune 0 (no modulation), shape "long" (lines of 1, e^0.04, e^-0.09, e^0.13 times 50 ms). A left
    // impulse feeds lines 0 and 2 of both networks; the left output is
    // 0.355 (h0 + h2) = 0.71 (r0 - r2) of the early network minus that of the late one, low-passed;
    // the right output cancels.
    struct bias_case {
        float late_bias;
        double early_gain; // (1 - 0) / (1 - bias)
        double late_gain;  // min(0.011 · bias %, 1) · early gain
    };
    for (auto const c : {bias_case{0.0f, 1.0, 0.0}, bias_case{80.0f, 5.0, 4.4}, bias_case{50.0f, 2.0, 1.1}}) {
        SCOPED_TRACE(c.late_bias);
        rig r;
        r.set<p::spring_box_feedback>(0.0f).set<p::spring_box_detune>(0.0f).set<p::spring_box_shape>(1.0f);
        r.set<p::spring_box_late_bias>(c.late_bias).deliver();
        std::size_t const at = seconds(1.0);
        std::size_t const length = 4000;
        auto const out = render(r.fx, impulse_at(at, at + length), wave(at + length, 0.0f));

        double const d0 = 0.05 * rate;
        double const d2 = std::exp(-0.09) * 0.05 * rate;
        auto const k0 = read_kernel(d0, length);
        auto const k2 = read_kernel(d2, length);
        double const e = static_cast<float>(c.early_gain);
        double const l = static_cast<float>(c.late_gain);
        std::vector<double> wet(length);
        for (std::size_t t = 0; t < length; ++t)
            wet[t] = 0.355 * 2.0 * ((e * k0[t] - e * k2[t]) - (l * k0[t] - l * k2[t]));
        auto const lowpass = default_lowpass();
        auto const expected = lowpass.run(wet);
        for (std::size_t t = 0; t < length; ++t) {
            ASSERT_NEAR(out.l[at + t], expected[t], 1e-6) << t;
            ASSERT_EQ(out.r[at + t], 0.0f) << t;
        }
        EXPECT_GT(peak(out.l, at, at + length), 0.01);
    }
}

// Sparse convolution: the reads are four-tap kernels, so one pass through a line is cheap to follow.
std::vector<double> convolved(std::vector<double> const& a, std::vector<double> const& b)
{
    std::vector<double> y(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == 0.0)
            continue;
        for (std::size_t j = 0; i + j < y.size(); ++j)
            y[i + j] += a[i] * b[j];
    }
    return y;
}

TEST(spring_box, one_pass_of_feedback_goes_through_the_mixing_with_its_signs)
{
    // Late bias 0 (only the early network, gE = 1), no modulation, shape "long". A left impulse comes
    // back from lines 0 and 2 as their read kernels K0 and K2. The second pass writes fb/2 times the
    // mixed reads with line 1's sign turned: lines 0 and 2 get K0 - K2, line 1 -(K0 + K2), line 3
    // K0 + K2. Until a third pass can arrive, before the low-pass, left = 0.71 (r0 - r2) and
    // right = 0.71 (r3 - r1), with r0 = K0 + fb/2 K0*(K0 - K2), r2 = K2 + fb/2 K2*(K0 - K2),
    // r1 = -fb/2 K1*(K0 + K2) and r3 = fb/2 K3*(K0 + K2).
    float const feedback = 70.0f;
    rig r;
    r.set<p::spring_box_feedback>(feedback).set<p::spring_box_late_bias>(0.0f).set<p::spring_box_detune>(0.0f);
    r.set<p::spring_box_shape>(1.0f).deliver();
    std::size_t const at = seconds(1.0);
    double const d[4] = {0.05 * rate, std::exp(0.04) * 0.05 * rate, std::exp(-0.09) * 0.05 * rate,
                         std::exp(0.13) * 0.05 * rate};
    std::size_t const length = static_cast<std::size_t>(3.0 * d[2]) - 10; // before any third pass
    auto const out = render(r.fx, impulse_at(at, at + length), wave(at + length, 0.0f));

    std::vector<double> kernel[4];
    for (int k = 0; k < 4; ++k)
        kernel[k] = read_kernel(d[k], length);
    double const half_fb = static_cast<double>(feedback) * 0.01 / 2.0;
    std::vector<double> difference(length), sum(length);
    for (std::size_t t = 0; t < length; ++t) {
        difference[t] = kernel[0][t] - kernel[2][t];
        sum[t] = kernel[0][t] + kernel[2][t];
    }
    auto const again_0 = convolved(difference, kernel[0]);
    auto const again_2 = convolved(difference, kernel[2]);
    auto const again_1 = convolved(sum, kernel[1]);
    auto const again_3 = convolved(sum, kernel[3]);
    std::vector<double> wet_l(length), wet_r(length);
    for (std::size_t t = 0; t < length; ++t) {
        double const r0 = kernel[0][t] + half_fb * again_0[t];
        double const r2 = kernel[2][t] + half_fb * again_2[t];
        double const r1 = -half_fb * again_1[t];
        double const r3 = half_fb * again_3[t];
        wet_l[t] = 0.355 * 2.0 * (r0 - r2);
        wet_r[t] = 0.355 * 2.0 * (r3 - r1);
    }
    auto const lowpass = default_lowpass();
    auto const left = lowpass.run(wet_l);
    auto const right = lowpass.run(wet_r);
    for (std::size_t t = 0; t < length; ++t) {
        ASSERT_NEAR(out.l[at + t], left[t], 1e-6) << t;
        ASSERT_NEAR(out.r[at + t], right[t], 1e-6) << t;
    }
    EXPECT_GT(peak(out.r, at, at + length), 0.05);
}

TEST(spring_box, the_line_lengths_sway_with_their_oscillators_linked_or_independent)
{
    // No feedback, late bias 0, shape "long": an impulse on both inputs comes back from lines 0 and 2 on
    // the left (0.71 (r0 - r2)) and from lines 1 and 3 on the right (0.71 (r3 - r1)), each read at
    // dk + (sk × 0.5 + 0.5) × depth. "independent": phase k steps by ω e^(-0.15, -0.05, 0.05, 0.15);
    // "linked": phase 0 alone steps by ω and s = sin, cos, -sin, -cos of it. The phases start where
    // the reset drew them.
    double const detune = 50.0;
    double const speed = 5.0;
    double const depth = rate * (std::exp2(detune / 1200.0) - 1.0) / (two_pi * speed);
    double const omega = speed * two_pi / rate;
    double const spread[4] = {-0.15, -0.05, 0.05, 0.15};
    double const d[4] = {0.05 * rate, std::exp(0.04) * 0.05 * rate, std::exp(-0.09) * 0.05 * rate,
                         std::exp(0.13) * 0.05 * rate};
    for (float const alignment : {0.0f, 1.0f}) {
        SCOPED_TRACE(alignment);
        rig r;
        r.set<p::spring_box_feedback>(0.0f).set<p::spring_box_late_bias>(0.0f).set<p::spring_box_shape>(1.0f);
        r.set<p::spring_box_detune>(float(detune)).set<p::spring_box_speed>(float(speed));
        r.set<p::spring_box_chorus_alignment>(alignment).deliver();
        double phase[4];
        for (int k = 0; k < 4; ++k)
            phase[k] = r.fx.lfo_phase(k);
        std::size_t const at = seconds(1.0); // the ducker has faded in
        std::size_t const length = 3000;
        auto const out = render(r.fx, impulse_at(at, at + length), impulse_at(at, at + length));

        std::vector<double> delays[4];
        for (std::size_t n = 0; n < at + length; ++n) {
            double s[4];
            for (int k = 0; k < (alignment == 1.0f ? 1 : 4); ++k) {
                phase[k] += alignment == 1.0f ? omega : omega * std::exp(spread[k]);
                if (phase[k] > two_pi)
                    phase[k] -= two_pi;
                s[k] = std::sin(phase[k]);
            }
            if (alignment == 1.0f) {
                s[1] = std::cos(phase[0]);
                s[2] = -s[0];
                s[3] = -s[1];
            }
            if (n >= at)
                for (int k = 0; k < 4; ++k)
                    delays[k].push_back(d[k] + (s[k] * 0.5 + 0.5) * depth);
        }
        std::vector<double> kernel[4];
        for (int k = 0; k < 4; ++k)
            kernel[k] = read_kernel(delays[k]);
        std::vector<double> wet_l(length), wet_r(length);
        for (std::size_t t = 0; t < length; ++t) {
            wet_l[t] = 0.71 * (kernel[0][t] - kernel[2][t]);
            wet_r[t] = 0.71 * (kernel[3][t] - kernel[1][t]);
        }
        auto const left = default_lowpass().run(wet_l);
        auto const right = default_lowpass().run(wet_r);
        for (std::size_t t = 0; t < length; ++t) {
            ASSERT_NEAR(out.l[at + t], left[t], 1e-6) << t;
            ASSERT_NEAR(out.r[at + t], right[t], 1e-6) << t;
        }
    }
}

TEST(spring_box, the_modulation_phases_follow_the_seed_and_detune_0_leaves_the_lines_still)
{
    // Effects reset with other seeds (other channels, other instances) draw other phases, so with
    // modulation they sound different; without it they are the same sample for sample. Reset again
    // with the first seed, the second draws the first's phases and plays as it does.
    auto const in = sine(0.5, 440.0, seconds(0.5));
    for (float const detune : {10.0f, 0.0f}) {
        SCOPED_TRACE(detune);
        rig first;
        rig second;
        second.reseed(first.context.seed + 1);
        first.set<p::spring_box_detune>(detune).deliver();
        second.set<p::spring_box_detune>(detune).deliver();
        auto const a = render(first.fx, in, in);
        auto const b = render(second.fx, in, in);
        if (detune == 0.0f)
            EXPECT_EQ(a.l, b.l);
        else
            EXPECT_NE(a.l, b.l);
        second.reseed(first.context.seed);
        second.deliver();
        EXPECT_EQ(render(second.fx, in, in).l, a.l);
    }
}

TEST(spring_box, stays_finite_at_low_and_odd_rates_with_the_filter_open)
{
    for (std::uint32_t const rate : {22050u, 44100u, 1234u, 12345u}) {
        SCOPED_TRACE(rate);
        rig r(rate, 120.0);
        r.set<p::spring_box_feedback>(99.0f).set<p::spring_box_late_bias>(95.0f).set<p::spring_box_filter>(135.07623f);
        r.set<p::spring_box_detune>(100.0f).set<p::spring_box_speed>(0.1f).set<p::spring_box_density>(1000.0f);
        r.deliver();
        auto const in = sine(0.9, 200.0, std::size_t(rate) * 4);
        auto const out = render_flushed(r.fx, in, in);
        EXPECT_TRUE(clean(out.l)) << peak(out.l, 0, out.l.size());
        EXPECT_TRUE(clean(out.r));
    }
}

// The output over pinned noise, bit for bit, in calls of 1, 7, 64 and 333 frames. Each rig resets with
// one seed, so the oscillators start at the same phases; every stage's
// arithmetic is fixed, so a faster build of the same networks must keep each bit.
TEST(spring_box, the_output_over_pinned_noise_keeps_its_bits)
{
    using parameters = distortion_rig::parameter_set;
    struct pinned_case {
        char const* what;
        std::uint32_t rate;
        void (*setting)(parameters&);
        std::vector<output_hash::change> changes;
        std::uint64_t hashes[4];
    };
    pinned_case const cases[] = {
        {"defaults", 48000, [](parameters&) {}, {}, {0x7ab3b9f164dac3e3ull, 0x7ab3b9f164dac3e3ull, 0x7ab3b9f164dac3e3ull, 0x7ab3b9f164dac3e3ull}},
        {"linked, long, short lines, then independent with the filter moving", 44100,
         [](parameters& s) {
             s.set<p::spring_box_chorus_alignment>(1.0f); s.set<p::spring_box_shape>(1.0f); s.set<p::spring_box_density>(12.0f);
             s.set<p::spring_box_feedback>(90.0f); s.set<p::spring_box_detune>(40.0f); s.set<p::spring_box_speed>(7.0f);
             s.set<p::spring_box_ducking_threshold>(-20.0f); s.set<p::spring_box_ducking_speed>(60.0f);
         },
         {{30000,
           [](parameters& s) {
               s.set<p::spring_box_chorus_alignment>(0.0f); s.set<p::spring_box_filter>(60.0f); s.set<p::spring_box_late_bias>(20.0f);
           }},
          {60000, [](parameters& s) { s.set<p::spring_box_density>(300.0f); s.set<p::spring_box_filter>(120.0f); }}},
         {0x62fe60cbccf31aedull, 0x58810e3239d1de7aull, 0xba4102ae5f40107eull, 0xd1e49ee37b20279ull}},
    };
    auto const left = output_hash::gapped_noise(80000, 7);
    auto const right = output_hash::gapped_noise(80000, 8);
    for (auto const& c : cases) {
        for (std::size_t b = 0; b < std::size(output_hash::block_sizes); ++b) {
            unsigned const block = output_hash::block_sizes[b];
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
            distortion_rig::slot_rig<5> rig(c.rate, 0, 333);
            rig.reseed(20261218u);
            c.setting(rig.parameters);
            auto const hash = output_hash::hash_run(rig, left, right, block, c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

// The output over impulses into silence, negative zeros, subnormals and a non-finite burst, in calls of
// 128 frames and of drawn sizes from 1, at the defaults, at the ends of every range (then thrown to the
// other ends mid-stream) and with a tempo-synced density. Each run resets with one seed, so the
// oscillators start at the same phases whatever ran before.
TEST(spring_box, the_output_over_edge_input_keeps_its_bits)
{
    using slot = distortion_rig::slot_rig<5>;
    using change = output_hash::rig_change<slot>;
    auto const restart = [](slot& g) { g.reseed(20261218u); };
    std::vector<change> const runs[] = {
        {{0, restart}},
        {{0,
          [&](slot& g) {
              restart(g);
              auto& s = g.parameters;
              s.set<p::spring_box_density>(1000.0f); s.set<p::spring_box_feedback>(99.0f); s.set<p::spring_box_late_bias>(95.0f);
              s.set<p::spring_box_shape>(1.0f); s.set<p::spring_box_filter>(135.07623f); s.set<p::spring_box_detune>(100.0f);
              s.set<p::spring_box_speed>(10.0f); s.set<p::spring_box_chorus_alignment>(1.0f);
              s.set<p::spring_box_ducking_threshold>(-40.0f); s.set<p::spring_box_ducking_speed>(100.0f);
          }},
         {12000,
          [](slot& g) {
              auto& s = g.parameters;
              s.set<p::spring_box_density>(1.0f); s.set<p::spring_box_feedback>(0.0f); s.set<p::spring_box_late_bias>(0.0f);
              s.set<p::spring_box_shape>(0.0f); s.set<p::spring_box_filter>(43.349957f); s.set<p::spring_box_detune>(0.0f);
              s.set<p::spring_box_speed>(0.1f); s.set<p::spring_box_chorus_alignment>(0.0f);
              s.set<p::spring_box_ducking_threshold>(12.0f); s.set<p::spring_box_ducking_speed>(0.0f);
          }}},
        {{0,
          [&](slot& g) {
              restart(g);
              g.context.state.bpm = 97.0;
              auto& s = g.parameters;
              s.set<p::spring_box_density>(23.0f); s.set<p::spring_box_density_sync>(100.0f); s.set<p::spring_box_feedback>(85.0f);
              s.set<p::spring_box_late_bias>(40.0f); s.set<p::spring_box_detune>(55.0f); s.set<p::spring_box_speed>(0.37f);
          }}},
    };
    auto const hash = output_hash::hash_edge_runs<5>(runs);
    EXPECT_EQ(hash, 0xb6115e56d0da4103ull) << "0x" << std::hex << hash;
}

} // namespace
