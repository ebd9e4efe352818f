#include "effects/modulation/ze_little_chorus.h"

#include "support/modulation_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;
using chorus = qelm::ferrowisp::ze_little_scanner_chorus;
using cplx = std::complex<double>;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

std::vector<float> cosine(double hz, std::size_t n, double amplitude)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::cos(2.0 * pi * hz * static_cast<double>(i) / rate));
    return x;
}

TEST(ze_little_chorus, vibrato_is_head_three_alone_and_chorus_adds_the_input)
{
    auto const x = cosine(310.0, 9600, 0.3);
    auto run = [&x](int type) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_type>(static_cast<float>(type));
        return rig.render(x);
    };
    auto const vib = run(chorus::vibrato);
    auto const cho = run(chorus::chorus);
    // The gains glide a sixteenth of the way per sample; after 2000 samples they sit on their targets.
    double worst = 0.0;
    for (std::size_t i = 2000; i < x.size(); ++i)
        worst = std::max(worst, std::abs(double(cho.left[i]) - (0.7 * x[i] + 0.7 * double(vib.left[i]))));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(peak(vib.left, 2000), 0.1f);
}

TEST(ze_little_chorus, the_ladder_is_twenty_all_pass_sections_read_at_their_taps)
{
    // Self phase modulation 1 puts every head at 9 + 8 x. A tone of 0.01 over an offset of 1/16 keeps it
    // between taps 9 and 10, at 9.5 on average; the swing 0.08 sin times the taps' difference (whose
    // offsets cancel) only adds DC and twice the tone, so at the tone the output is the mean of tap 9
    // and tap 10: ten and eleven sections (r^2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + r^2 z^-2) with
    // a1 = -2 r cos(2 pi f0 / fs).
    double const r = 0.7f;
    double const f0 = 800.0;
    double const a1 = -2.0 * r * std::cos(2.0 * pi * f0 / rate);
    for (double hz : {150.0, 800.0, 2400.0, 9600.0}) { // whole periods in the window
        double const at = whole_period_hz(hz, rate);
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_type>(static_cast<float>(chorus::vibrato));
        rig.parameters.set<p::zelittlechorus_selfpm>(1.0f);
        rig.parameters.set<p::zelittlechorus_f0>(static_cast<float>(f0));
        rig.parameters.set<p::zelittlechorus_f1>(static_cast<float>(f0));
        auto x = sine(at, rate, 24000, 0.01);
        for (auto& v : x)
            v += 0.0625f;
        auto const out = rig.render(x);
        cplx const z1 = std::polar(1.0, -2.0 * pi * at / rate);
        cplx const section = (r * r + a1 * z1 + z1 * z1) / (1.0 + a1 * z1 + r * r * z1 * z1);
        cplx const expected = 0.5 * (std::pow(section, 10) + std::pow(section, 11));
        for (auto const* channel : {&out.left, &out.right}) {
            cplx const g = component(*channel, 14400, 9600, at, rate) / component(x, 14400, 9600, at, rate);
            EXPECT_LT(std::abs(g - expected), 1e-3) << hz << " Hz";
        }
    }
}

TEST(ze_little_chorus, the_sweep_sets_the_sections_from_a_smoothstep_a_quarter_cycle_apart)
{
    // With the sweep LFO stopped, channel B rests at phase 0 (sweep value 0, f0) and channel A half a
    // unit ahead (3 t^2 - 2 t^3 at 0.5: halfway to f1).
    struct case_ {
        double f0, f1, r;
    };
    for (auto c : {case_{1000.0, 2500.0, 0.7}, case_{300.0, 5000.0, 0.95}, case_{4000.0, 200.0, 0.3}}) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_lfof>(0.0f);
        rig.parameters.set<p::zelittlechorus_f0>(static_cast<float>(c.f0));
        rig.parameters.set<p::zelittlechorus_f1>(static_cast<float>(c.f1));
        rig.parameters.set<p::zelittlechorus_r>(static_cast<float>(c.r));
        rig.render(sine(440.0, rate, 256, 0.5));
        double const r = static_cast<float>(c.r);
        EXPECT_NEAR(rig.effect->section_coefficient(1), -2.0 * r * std::cos(2.0 * pi * c.f0 / rate), 1e-6);
        EXPECT_NEAR(rig.effect->section_coefficient(0), -2.0 * r * std::cos(pi * (c.f0 + c.f1) / rate), 1e-6);
    }
}

TEST(ze_little_chorus, at_a_low_rate_the_sweep_and_the_feedback_stay_stable)
{
    // At 1234 Hz even the default 1 kHz lies above half the rate, where the eighth-order cosine leaves
    // [-1, 1] and the sections' poles leave the unit circle; and the feedback's high-pass step 2205 / fs
    // would pass 1 and amplify half the rate sevenfold.
    slot_rig<28> rig(1234);
    rig.parameters.set<p::zelittlechorus_fb>(0.5f);
    std::vector<float> square(12340);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 7) % 2 == 0 ? 1.0f : -1.0f;
    auto const out = rig.render(square, 512);
    EXPECT_TRUE(all_clean(out.left));
    EXPECT_TRUE(all_clean(out.right));
    EXPECT_LT(peak(out.left), 4.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(std::abs(rig.effect->section_coefficient(c)), 2.0 * 0.7f);
}

TEST(ze_little_chorus, silence_rests_the_effect_and_a_returning_signal_fades_in)
{
    slot_rig<28> rig;
    rig.render(cosine(500.0, 4800, 0.5));
    // The held peak falls by 0.99 a sample; once it is below 1e-4 the input passes untouched and the
    // sections keep their coefficient.
    auto quiet = cosine(700.0, 4800, 5e-5);
    auto out = rig.render(quiet, 1);
    double const a1 = rig.effect->section_coefficient(0);
    out = rig.render(quiet, 1);
    EXPECT_EQ(out.left, quiet);
    EXPECT_EQ(out.right, quiet);
    EXPECT_EQ(rig.effect->held_peak(), 0.0);
    EXPECT_EQ(rig.effect->section_coefficient(0), a1);

    // A small tone after silence: the output is the running effect's times min(1000 held - 0.1, 1). The
    // effect is linear at fixed settings, so a tone 100 times louder (always at full fade) gives the
    // unfaded output times 100.
    auto small = cosine(310.0, 2400, 0.0005);
    auto loud = cosine(310.0, 2400, 0.05);
    slot_rig<28> a, b;
    std::vector<double> held;
    std::vector<float> out_small;
    for (std::size_t i = 0; i < small.size(); ++i) {
        auto const o = a.render(std::vector<float>{small[i]}, 1);
        out_small.push_back(o.left[0]);
        held.push_back(a.effect->held_peak());
    }
    auto const out_loud = b.render(loud, 1);
    double lowest_fade = 1.0;
    for (std::size_t i = 0; i < small.size(); ++i) {
        double const fade = std::min(1000.0 * held[i] - 0.1, 1.0);
        lowest_fade = std::min(lowest_fade, fade);
        EXPECT_NEAR(out_small[i], fade * out_loud.left[i] / 100.0, 1e-9 + 1e-5 * std::abs(out_small[i])) << i;
    }
    EXPECT_LT(lowest_fade, 0.5);
}

TEST(ze_little_chorus, without_feedback_the_feedback_type_changes_nothing)
{
    auto const x = cosine(440.0, 4800, 0.4);
    std::vector<float> first;
    for (int type = 0; type < 5; ++type) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_fbtype>(static_cast<float>(type));
        auto const out = rig.render(x).left;
        if (type == 0)
            first = out;
        else
            EXPECT_EQ(out, first) << type;
    }
    slot_rig<28> rig;
    rig.parameters.set<p::zelittlechorus_fb>(0.5f);
    EXPECT_NE(rig.render(x).left, first);
}

} // namespace
