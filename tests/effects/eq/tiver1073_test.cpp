// The console EQ: sections that are off leave the signal untouched bit for bit, each section answers as
// its cookbook prototype at the choice's frequency, a gain back at 0 dB stops its section and a new
// gain resumes from the memories it kept, and no design frequency reaches half the rate.

#include "effects/eq/tiver1073.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <functional>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;
using eq = qelm::brandoke::tiver1073;

struct settings {
    int hpf = 0, low_shelf = 0, mid = 0;
    float low_gain = 0.0f, mid_gain = 0.0f, high_gain = 0.0f;
};

void apply(slot_rig<21>& rig, settings const& s)
{
    rig.parameters.set<p::tiver1073_hpf>(static_cast<float>(s.hpf));
    rig.parameters.set<p::tiver1073_low_shelf>(static_cast<float>(s.low_shelf));
    rig.parameters.set<p::tiver1073_mid_freq>(static_cast<float>(s.mid));
    rig.parameters.set<p::tiver1073_low_gain>(s.low_gain);
    rig.parameters.set<p::tiver1073_mid_gain>(s.mid_gain);
    rig.parameters.set<p::tiver1073_high_12k_gain>(s.high_gain);
}

TEST(tiver1073, sections_that_are_off_pass_the_input_bit_for_bit)
{
    settings const cases[] = {
        {},                                      // everything off
        {0, 0, 0, 12.0f, 10.0f, 0.0f},           // gains with their sections' choices "Off"
        {0, 2, 2, 0.0f, 0.0f, 0.0f},             // choices with their gains at 0 dB
    };
    for (std::uint32_t rate : {44100u, 48000u, 22050u}) {
        for (auto const& c : cases) {
            slot_rig<21> rig(rate);
            apply(rig, c);
            auto const l = noise(2000, 1);
            auto const r = noise(2000, 2);
            auto const out = rig.render(l, r, 77);
            EXPECT_EQ(out.left, l) << rate;
            EXPECT_EQ(out.right, r) << rate;
        }
    }
}

// Every section alone against its analog prototype under the bilinear transform, at the corner and
// around it. The high-pass has Q 1/sqrt(2) (-3.01 dB at its corner); the mid peak Q 1.4 and its full gain
// at the centre; the shelves half their gain at the corner, with Qs of slope 2 (low) and 0.3 (high).
TEST(tiver1073, each_section_answers_as_its_prototype)
{
    struct case_ {
        settings s;
        double f0;
        std::function<std::complex<double>(double hz, double f0, double rate)> prototype;
    };
    auto shelf_q = [](double db, double slope) {
        double const a = std::pow(10.0, db / 40.0);
        return 1.0 / std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    };
    double const q_hp = std::sqrt(0.5);
    std::vector<case_> cases;
    double const hpf_hz[] = {50.0, 80.0, 160.0, 300.0};
    for (int i = 0; i < 4; ++i)
        cases.push_back({{i + 1}, hpf_hz[i], [=](double hz, double f0, double rate) {
                             return highpass_prototype(hz, f0, rate, q_hp);
                         }});
    double const mid_hz[] = {360.0, 700.0, 1600.0, 3200.0, 4800.0, 7200.0};
    for (int i = 0; i < 6; ++i) {
        float const g = i % 2 == 0 ? 10.0f : -14.5f;
        cases.push_back({{0, 0, i + 1, 0.0f, g}, mid_hz[i], [=](double hz, double f0, double rate) {
                             return peak_prototype(hz, f0, rate, 1.4, g);
                         }});
    }
    double const low_hz[] = {35.0, 60.0, 110.0, 220.0};
    for (int i = 0; i < 4; ++i) {
        float const g = i % 2 == 0 ? 12.0f : -20.0f;
        cases.push_back({{0, i + 1, 0, g}, low_hz[i], [=](double hz, double f0, double rate) {
                             return low_shelf_prototype(hz, f0, rate, shelf_q(g, 2.0), g);
                         }});
    }
    for (float g : {-6.0f, 15.0f})
        cases.push_back({{0, 0, 0, 0.0f, 0.0f, g}, 12000.0, [=](double hz, double f0, double rate) {
                             return high_shelf_prototype(hz, f0, rate, shelf_q(g, 0.3), g);
                         }});

    for (std::uint32_t rate : {44100u, 48000u}) {
        for (auto const& c : cases) {
            for (double ratio : {1.0, 0.5, 1.7}) {
                double const hz = c.f0 * ratio;
                if (hz > 0.45 * rate)
                    continue;
                slot_rig<21> rig(rate);
                apply(rig, c.s);
                double const want = db(std::abs(c.prototype(hz, c.f0, rate)));
                double const got = gain_db_at([&](auto const& x) { return rig.render(x).left; }, hz, rate, 0.1, 1.0);
                EXPECT_NEAR(got, want, 0.005) << rate << " Hz, section at " << c.f0 << " Hz, measured at " << hz;
            }
        }
    }
}

TEST(tiver1073, named_gains_at_their_frequencies)
{
    struct case_ {
        settings s;
        double hz;
        double want_db;
    };
    case_ const cases[] = {
        {{2}, 80.0, -3.0103},                          // "80Hz" high-pass
        {{0, 0, 2, 0.0f, 10.0f}, 700.0, 10.0},         // "700Hz" at +10 dB
        {{0, 2, 0, 12.0f}, 60.0, 6.0},                 // "60Hz" shelf: half its gain at the corner
        {{0, 0, 0, 0.0f, 0.0f, -6.0f}, 12000.0, -3.0}, // the 12 kHz shelf
    };
    for (std::uint32_t rate : {44100u, 48000u}) {
        for (auto const& c : cases) {
            slot_rig<21> rig(rate);
            apply(rig, c.s);
            double const got =
                gain_db_at([&](auto const& x) { return rig.render(x).left; }, c.hz, rate, 0.1, c.hz < 20.0 ? 4.0 : 1.0);
            EXPECT_NEAR(got, c.want_db, c.hz < 20.0 ? 0.08 : 0.005) << rate << " Hz at " << c.hz;
        }
    }
}

// A mid gain of 10 dB, then 0 dB (the section stops: its output is the input), then 10 dB again: the
// section continues from the memories it held when it stopped, as if the middle stretch had never
// reached it.
TEST(tiver1073, a_gain_back_at_zero_stops_its_section_and_a_new_gain_resumes_it)
{
    constexpr std::uint32_t rate = 48000;
    auto const first = noise(1000, 3);
    auto const middle = noise(700, 4);
    auto const last = noise(1000, 5);

    slot_rig<21> rig(rate);
    apply(rig, {0, 0, 2, 0.0f, 10.0f});
    rig.render(first);
    apply(rig, {0, 0, 2, 0.0f, 0.0f});
    auto const stopped = rig.render(middle);
    EXPECT_EQ(stopped.left, middle);
    apply(rig, {0, 0, 2, 0.0f, 10.0f});
    auto const resumed = rig.render(last);

    slot_rig<21> reference(rate);
    apply(reference, {0, 0, 2, 0.0f, 10.0f});
    reference.render(first);
    auto const continued = reference.render(last);
    EXPECT_EQ(resumed.left, continued.left);
    EXPECT_EQ(resumed.right, continued.right);
}

// Mended: the 12 kHz shelf below a 24 kHz rate and the 7.2 kHz peak below 14.4 kHz would be designed
// beyond half the rate, where the formulas fold the corner back and the poles leave the unit circle
// (radius 2.13 for the shelf at 22.05 kHz and -6 dB). They are designed at 0.45 of the rate: stable,
// and the shelf still sets the gain at the top of the band.
TEST(tiver1073, no_design_frequency_reaches_half_the_rate)
{
    struct case_ {
        std::uint32_t rate;
        settings s;
    };
    case_ const cases[] = {
        {22050, {0, 0, 0, 0.0f, 0.0f, -6.0f}},   {22050, {0, 0, 0, 0.0f, 0.0f, 20.0f}},
        {12345, {0, 0, 6, 0.0f, 20.0f, -20.0f}}, {12345, {0, 0, 5, 0.0f, -20.0f, 6.0f}},
        {1234, {4, 4, 6, 20.0f, 20.0f, 20.0f}},  {1234, {1, 1, 2, -20.0f, -20.0f, -20.0f}},
    };
    for (auto const& c : cases) {
        slot_rig<21> rig(c.rate);
        apply(rig, c.s);
        rig.deliver();
        for (auto s : {eq::highpass, eq::low_shelf, eq::mid_peak, eq::high_shelf})
            EXPECT_LE(rig.effect->design_frequency(s), 0.45 * c.rate) << c.rate << " Hz, section " << s;
        // The impulse response dies away.
        auto const out = rig.render(impulse(static_cast<std::size_t>(c.rate) * 2));
        EXPECT_LT(peak(out.left, c.rate), 1e-6f) << c.rate << " Hz";
        EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return std::isfinite(v); }))
            << c.rate << " Hz";
    }

    // At 22.05 kHz the -6 dB shelf now sits at 9922.5 Hz with its own Q: the top of the band is 6 dB
    // down, the middle untouched.
    double const a = std::pow(10.0, -6.0 / 40.0);
    double const q = 1.0 / std::sqrt(2.0 + (1.0 / 0.3 - 1.0) * (a + 1.0 / a));
    for (double hz : {500.0, 5000.0, 9922.5, 10800.0, 11000.0}) {
        slot_rig<21> rig(22050);
        apply(rig, {0, 0, 0, 0.0f, 0.0f, -6.0f});
        double const got = gain_db_at([&](auto const& x) { return rig.render(x).left; }, hz, 22050.0, 0.1, 0.5);
        EXPECT_NEAR(got, db(std::abs(high_shelf_prototype(hz, 9922.5, 22050.0, q, -6.0))), 0.005) << hz;
        if (hz == 11000.0) {
            EXPECT_NEAR(got, -6.0, 0.01);
        }
    }
}

} // namespace
