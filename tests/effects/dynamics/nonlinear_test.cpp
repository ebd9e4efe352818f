#include "effects/dynamics/nonlinear.h"

#include "support/distortion_rig.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace distortion_rig;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

// The filter chain alone: three taps, the 300 Hz shelf lift, the 30 Hz high-pass and the final -1.
double chain_gain(double hz)
{
    std::complex<double> const z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    double const b30 = std::exp(-2.0 * std::numbers::pi * 30.0 / rate);
    double const b300 = std::exp(-2.0 * std::numbers::pi * 300.0 / rate);
    auto const taps = 0.121 - 0.56 * z1 - 0.56 * z1 * z1;
    auto const shelf = 1.0 + 0.25 * (1.0 - b300) / (1.0 - b300 * z1);
    auto const highpass = 1.0 - (1.0 - b30) / (1.0 - b30 * z1);
    return std::abs(-taps * shelf * highpass);
}

// Third-harmonic amplitude of the saturator alone for a sine of amplitude `a` at saturation `s` %.
double saturator_third(double s, double a)
{
    double const theta = (s * 0.005 + 0.001) * std::numbers::pi;
    std::complex<double> sum{};
    constexpr int n = 4096;
    for (int i = 0; i < n; ++i) {
        double const phase = 2.0 * std::numbers::pi * i / n;
        sum += std::sin(theta * a * std::sin(phase)) / std::sin(theta) * std::polar(1.0, -3.0 * phase);
    }
    return 2.0 * std::abs(sum) / n;
}

slot_rig<7> quiet_rig(float saturation)
{
    slot_rig<7> rig;
    rig.parameters.set<p::nonlinear_saturation>(saturation);
    rig.parameters.set<p::nonlinear_fluctuation>(0.0f);
    rig.parameters.set<p::nonlinear_noise_floor>(32.0f);
    return rig;
}

TEST(nonlinear, silence_in_gives_exact_zeros_at_any_block_size)
{
    for (unsigned block : {1u, 7u, 128u}) {
        slot_rig<7> rig; // default settings: fluctuation 50 %, noise at 16 bits
        std::vector<float> const silence(4000, 0.0f);
        auto const out = rig.render(silence, block);
        for (std::size_t i = 0; i < silence.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out.left[i]), 0u) << "block " << block << " sample " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out.right[i]), 0u) << "block " << block << " sample " << i;
        }
    }
}

TEST(nonlinear, reports_two_samples_of_latency_at_every_reset)
{
    for (std::uint32_t r : {22050u, 48000u, 192000u}) {
        slot_rig<7> rig(r);
        EXPECT_EQ(rig.context.reports, 1);
        EXPECT_EQ(rig.context.latency, 2u);
        rig.context.latency = 0;
        rig.parameters.set<p::nonlinear_saturation>(90.0f);
        rig.render(sine(1000.0, r, 512));
        rig.effect->reset(rig.context);
        EXPECT_EQ(rig.context.reports, 2) << r;
        EXPECT_EQ(rig.context.latency, 2u) << r;
    }
}

TEST(nonlinear, near_linear_at_zero_saturation_follows_the_filter_chain)
{
    // The shelf lifts the lows by up to 1.9 dB, the high-pass removes what lies under 30 Hz, and the
    // taps tilt the top. Tolerance: the saturator at 0 % bends a 0.5 sine by 4e-6 dB and the noise lies
    // 190 dB down.
    struct case_ {
        double hz;
    };
    for (auto c : {case_{20.0}, case_{50.0}, case_{300.0}, case_{1000.0}, case_{10000.0}, case_{20000.0}}) {
        auto rig = quiet_rig(0.0f);
        auto const out = rig.render(sine(c.hz, rate, 48000, 0.5));
        double const measured = amplitude_at(out.left, 24000, 24000, c.hz, rate) / 0.5;
        EXPECT_NEAR(db(measured), db(chain_gain(c.hz)), 0.001) << c.hz << " Hz";
        EXPECT_NEAR(amplitude_at(out.right, 24000, 24000, c.hz, rate), measured * 0.5, 1e-7) << c.hz << " Hz";
    }
}

TEST(nonlinear, saturation_bends_by_a_sine_of_the_set_width)
{
    // A 1 kHz sine's third harmonic, as the sine saturator makes it and the chain passes it at 3 kHz.
    struct case_ {
        float saturation;
        double amplitude;
    };
    for (auto c : {case_{100.0f, 1.0}, case_{100.0f, 0.5}, case_{50.0f, 1.0}, case_{20.0f, 0.8}}) {
        auto rig = quiet_rig(c.saturation);
        auto const out = rig.render(sine(1000.0, rate, 24000, c.amplitude));
        double const third = amplitude_at(out.left, 12000, 12000, 3000.0, rate);
        double const expected = saturator_third(c.saturation, c.amplitude) * chain_gain(3000.0);
        EXPECT_NEAR(db(third), db(expected), 0.01) << c.saturation << " % at " << c.amplitude;
    }
}

TEST(nonlinear, a_silent_side_leaves_both_sides_unshaped)
{
    auto rig = quiet_rig(100.0f);
    rig.parameters.set<p::nonlinear_noise_floor>(0.0f); // the loudest noise: it must not enter either
    std::vector<float> const silence(24000, 0.0f);
    auto const out = rig.render(sine(1000.0, rate, 24000, 1.0), silence);
    EXPECT_NEAR(amplitude_at(out.left, 12000, 12000, 1000.0, rate), chain_gain(1000.0), 1e-6);
    EXPECT_LT(amplitude_at(out.left, 12000, 12000, 3000.0, rate), 1e-7);
    EXPECT_EQ(peak(out.right), 0.0f);
}

// The effect's law for one pair of sides, with the block's modulation targets given rather than drawn:
// the draws come from the process-wide source, so a test fits them to the output instead. The noise is
// left out; at a noise floor of 32 bits it stays under 2^-32.
struct nonlinear_law {
    explicit nonlinear_law(double fs, double saturation, double fluctuation)
        : b30(std::exp(-188.4955592153876 / fs)), b300(std::exp(-1884.9555921538758 / fs)),
          theta((saturation * 0.005 + 0.001) * std::numbers::pi), inverse_sin(1.0 / std::sin(theta)),
          depth(fluctuation * 0.0033333333333333335)
    {
    }

    double b30, b300, theta, inverse_sin, depth;
    struct side {
        double w1 = 0.0, w2 = 0.0, shelf = 0.0, highpass = 0.0;
    } l, r;
    double last_l = 0.0, last_r = 0.0, m1 = 0.0, m2 = 0.0;

    // The largest target the next block can draw: depth times the level where this block ends.
    double reach() const { return std::abs(depth * 0.5 * (last_l + last_r)); }

    // One block of n samples whose modulation runs in a straight line to (m1_new, m2_new).
    void block(float const* xl, float const* xr, std::size_t n, double m1_new, double m2_new, double* yl, double* yr)
    {
        for (std::size_t i = 1; i <= n; ++i) {
            double const a = m1 + static_cast<double>(i) * (m1_new - m1) / static_cast<double>(n);
            double const b = m2 + static_cast<double>(i) * (m2_new - m2) / static_cast<double>(n);
            double const x[2] = {xl[i - 1], xr[i - 1]};
            bool const shaped = x[0] != 0.0 && x[1] != 0.0;
            // The right side takes the two modulation values the other way round.
            double y[2];
            for (int s = 0; s < 2; ++s) {
                auto& st = s == 0 ? l : r;
                double const own = s == 0 ? a : b;
                double const other = s == 0 ? b : a;
                double const w = shaped ? (inverse_sin + 5.0 * own) * std::sin(theta * x[s]) : x[s];
                double const d = (0.121 - own) * w + (-0.56 + other) * (st.w1 + st.w2);
                st.w2 = st.w1;
                st.w1 = w;
                st.shelf = (b300 + 0.05 * other) * st.shelf + (1.0 - b300 - 0.05 * own) * d;
                double const lifted = d + 0.25 * st.shelf;
                st.highpass = (b30 - 0.005 * other) * st.highpass + (1.0 - b30 + 0.005 * own) * lifted;
                y[s] = -(lifted - st.highpass);
            }
            yl[i - 1] = y[0];
            yr[i - 1] = y[1];
        }
        last_l = xl[n - 1];
        last_r = xr[n - 1];
        m1 = m1_new;
        m2 = m2_new;
    }
};

TEST(nonlinear, both_sides_follow_the_law_with_one_pair_of_modulation_values_per_block)
{
    // The two modulation targets of each block are fitted to both sides' output (least squares); with
    // them the law must give every sample of both sides, the right taking the two values the other way
    // round. At 96 kHz the wobble moves the slow poles up to 0.996 and 0.9996: stable, so nothing may
    // hold them back. The tones have no DC: on a slow signal the fit's rounding errors would feed the
    // slow states and drift. Tolerance: the output is rounded to float and the fitted targets carry
    // that rounding (2.4e-7 at most); a swapped modulation value or a pole held back leaves 2e-5 and
    // more.
    struct case_ {
        std::uint32_t rate;
        double left_hz, right_hz;
    };
    for (auto const c : {case_{48000, 700.0, 1100.0}, case_{96000, 700.0, 1100.0}, case_{96000, 1900.0, 2900.0}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        double const fs = c.rate;
        std::size_t const n = c.rate; // one second
        std::vector<float> left(n), right(n);
        for (std::size_t i = 0; i < n; ++i) {
            double const t = static_cast<double>(i) / fs;
            left[i] = static_cast<float>(0.95 * std::sin(2.0 * std::numbers::pi * c.left_hz * t));
            right[i] = static_cast<float>(0.9 * std::sin(2.0 * std::numbers::pi * c.right_hz * t));
        }
        slot_rig<7> rig(c.rate);
        rig.parameters.set<p::nonlinear_saturation>(100.0f);
        rig.parameters.set<p::nonlinear_fluctuation>(100.0f);
        rig.parameters.set<p::nonlinear_noise_floor>(32.0f);
        std::size_t const block = 128;
        auto const out = rig.render(left, right, block);

        nonlinear_law law(fs, 100.0, 100.0);
        double widest = 0.0; // the largest fitted target
        double worst = 0.0;
        // Residuals of both sides, left then right, for a trial pair of targets.
        std::vector<double> r0(2 * block), r1(2 * block), r2(2 * block);
        auto residuals = [&](std::size_t at, std::size_t count, double m1, double m2, std::vector<double>& into,
                             nonlinear_law& model) {
            model.block(&left[at], &right[at], count, m1, m2, into.data(), into.data() + count);
            for (std::size_t i = 0; i < count; ++i) {
                into[i] -= out.left[at + i];
                into[count + i] -= out.right[at + i];
            }
        };
        for (std::size_t at = 0; at < n; at += block) {
            std::size_t const count = std::min(block, n - at);
            double const reach = law.reach();
            // Gauss-Newton on the two targets: the law is smooth and nearly linear in them.
            double m[2] = {0.0, 0.0};
            for (int iteration = 0; iteration < 6; ++iteration) {
                double const h = 1e-7;
                auto trial = law;
                residuals(at, count, m[0], m[1], r0, trial);
                trial = law;
                residuals(at, count, m[0] + h, m[1], r1, trial);
                trial = law;
                residuals(at, count, m[0], m[1] + h, r2, trial);
                double a11 = 0, a12 = 0, a22 = 0, g1 = 0, g2 = 0;
                for (std::size_t i = 0; i < 2 * count; ++i) {
                    double const j1 = (r1[i] - r0[i]) / h;
                    double const j2 = (r2[i] - r0[i]) / h;
                    a11 += j1 * j1;
                    a12 += j1 * j2;
                    a22 += j2 * j2;
                    g1 += j1 * r0[i];
                    g2 += j2 * r0[i];
                }
                double const det = a11 * a22 - a12 * a12;
                ASSERT_NE(det, 0.0) << "block at " << at;
                m[0] -= (a22 * g1 - a12 * g2) / det;
                m[1] -= (a11 * g2 - a12 * g1) / det;
            }
            // |2r - 1| < 1: a target never reaches the block's full depth.
            ASSERT_LE(std::max(std::abs(m[0]), std::abs(m[1])), reach + 1e-6) << "block at " << at;
            widest = std::max({widest, std::abs(m[0]), std::abs(m[1])});
            residuals(at, count, m[0], m[1], r0, law);
            for (std::size_t i = 0; i < 2 * count; ++i)
                worst = std::max(worst, std::abs(r0[i]));
            ASSERT_LT(worst, 2e-6) << "block at " << at;
        }
        // The draws went far enough that a pole held halfway to 1 would have shown.
        EXPECT_GT(widest, 0.21);
    }
}

TEST(nonlinear, fluctuation_and_noise_stay_finite_and_bounded)
{
    // Full fluctuation on a full-scale signal: the wobble lifts the saturator gain and moves the taps
    // and poles by up to a third, which peaks near 5. At high rates the fixed wobble comes close to the
    // slow poles' distance from 1; a constant input there must not build up either.
    // (Without a limit on the poles, 4 s of the 384 kHz case peaked at 3500.)
    struct case_ {
        std::uint32_t rate;
        double hz; // 0: constant full scale
        unsigned block;
    };
    for (auto c : {case_{22050, 100.0, 37}, case_{192000, 100.0, 37}, case_{192000, 0.0, 128}, case_{384000, 0.0, 128},
                   case_{384000, 1000.0, 128}, case_{768000, 0.0, 128}, case_{1234, 0.0, 1}}) {
        slot_rig<7> rig(c.rate);
        rig.parameters.set<p::nonlinear_saturation>(100.0f);
        rig.parameters.set<p::nonlinear_fluctuation>(100.0f);
        rig.parameters.set<p::nonlinear_noise_floor>(0.0f);
        auto const n = static_cast<std::size_t>(c.rate) * 4;
        auto const in = c.hz > 0.0 ? sine(c.hz, c.rate, n, 1.0) : std::vector<float>(n, 1.0f);
        auto const out = rig.render(in, c.block);
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << c.rate;
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), 8.0f) << c.rate << " Hz rate, " << c.hz << " Hz";
    }
}

// The exact output of the slot: over loud and quiet gapped noise in calls of 1, 7, 64 and 333 frames,
// and at the edges of the arithmetic (impulses, signed zeros, subnormals, a burst of NaN and
// infinities) in calls of 128 frames and of drawn sizes. The defaults, no and full saturation,
// fluctuation and noise, moved mid-stream. The wobble and the noise draw from the effect's generator,
// seeded by a reset at the start of every run.
TEST(nonlinear, output_bits_are_pinned)
{
    using rig = slot_rig<7>;
    using change = output_hash::rig_change<rig>;
    auto const apply = [](float saturation, float fluctuation, float noise_floor) {
        return [=](rig& r) {
            r.parameters.set<p::nonlinear_saturation>(saturation);
            r.parameters.set<p::nonlinear_fluctuation>(fluctuation);
            r.parameters.set<p::nonlinear_noise_floor>(noise_floor);
        };
    };
    auto const seeded = [](std::uint32_t seed) { return [=](rig& r) { r.reseed(seed); }; };
    std::vector<change> const runs[] = {
        {{0, seeded(1)}},
        {{0, seeded(2)}, {0, apply(100.0f, 100.0f, 0.0f)}, {2000, apply(0.0f, 0.0f, 32.0f)},
         {4000, apply(63.5f, 12.25f, 5.0f)}},
        {{0, seeded(3)}, {0, apply(0.01f, 100.0f, 1.0f)}, {3000, apply(99.99f, 0.0f, 16.0f)}},
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 17);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.001f, 29);
    auto const hash = output_hash::hash_runs<7>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x10275a9264670b80ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<7>(runs);
    EXPECT_EQ(edges, 0x8cd70068228f54f5ull) << std::hex << edges;
}

} // namespace
