#include "effects/dynamics/nonlinear.h"

#include "support/distortion_rig.h"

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
                   case_{1234, 0.0, 1}}) {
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

} // namespace
