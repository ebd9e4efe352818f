// The stereo tilt: the one-pole split read back from the impulse response (its crossover and its 3 fs
// rate term), opposite tilts of the two channels against the law, the balance, and the identity at
// tilt 0.

#include "effects/modulation/stereo_tilt.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;

TEST(stereo_tilt, tilt_0_and_balance_0_return_the_input)
{
    for (std::uint32_t rate : {44100u, 48000u, 96000u}) {
        slot_rig<36> rig(rate);
        rig.parameters.set<p::stereo_tilt_frequency>(73.0f);
        auto const l = noise(3000, 1);
        auto const r = noise(3000, 2);
        auto const out = rig.render(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(out.left[i], l[i], 1.2e-7f) << i;
            ASSERT_NEAR(out.right[i], r[i], 1.2e-7f) << i;
        }
    }
}

// At tilt 6 the left output is 0.25 (x - y) + y = 0.25 x + 0.75 y with y the one-pole low band
// y = c2 y + c1 x, so an impulse gives 0.25 + 0.75 c1 and then 0.75 c1 c2^n: the ratio of two samples is
// c2, and c2 = (3 fs - ω) / (3 fs + ω) names the crossover ω / 2π.
TEST(stereo_tilt, crossover_read_back_from_the_impulse_response)
{
    struct case_ {
        std::uint32_t rate;
        float setting;
        double crossover_hz;
    };
    case_ const cases[] = {{48000, 50.0f, 639.0}, {48000, 0.0f, 20.0}, {48000, 100.0f, 20000.0},
                           {44100, 50.0f, 639.0}, {44100, 100.0f, 20000.0}, {96000, 25.0f, 114.0}};
    for (auto const& c : cases) {
        slot_rig<36> rig(c.rate);
        rig.parameters.set<p::stereo_tilt_frequency>(c.setting);
        rig.parameters.set<p::stereo_tilt_tilt>(6.0f);
        auto const out = rig.render(impulse(8));
        double const c2 = static_cast<double>(out.left[3]) / out.left[2];
        double const c1 = static_cast<double>(out.left[1]) / (0.75 * c2);
        double const omega = 3.0 * c.rate * (1.0 - c2) / (1.0 + c2);
        EXPECT_NEAR(omega / (2.0 * std::numbers::pi), c.crossover_hz, 2e-5 * c.crossover_hz + 0.01) << c.setting;
        EXPECT_NEAR(c1 + c2, 1.0, 1e-6) << c.setting;
        EXPECT_NEAR(out.left[0], 0.25 + 0.75 * c1, 1e-7) << c.setting;
        if (c.rate == 48000 && c.setting == 50.0f) {
            EXPECT_NEAR(c1, 0.0542507, 1e-6);
            EXPECT_NEAR(c2, 0.9457493, 1e-6);
        }
    }
}

// The law: a positive tilt T cuts the left highs and the right lows by 2^(-|T|/3) (the louder band keeps
// unity), a negative one the opposite; the balance lowers one side only, never raising the other.
TEST(stereo_tilt, tilts_and_balance_follow_the_law)
{
    struct case_ {
        float frequency, tilt, balance;
    };
    case_ const cases[] = {{50.0f, 6.0f, 0.0f},   {50.0f, -6.0f, 0.0f}, {80.0f, 2.5f, 30.0f},
                           {10.0f, -1.0f, -60.0f}, {50.0f, 0.0f, 100.0f}, {50.0f, 3.0f, -100.0f}};
    constexpr std::uint32_t rate = 48000;
    for (auto const& c : cases) {
        slot_rig<36> rig(rate);
        rig.parameters.set<p::stereo_tilt_frequency>(c.frequency);
        rig.parameters.set<p::stereo_tilt_tilt>(c.tilt);
        rig.parameters.set<p::stereo_tilt_balance>(c.balance);
        auto const l = noise(2000, 3);
        auto const r = noise(2000, 4);
        auto const out = rig.render(l, r, 50);

        double const hz = std::trunc(8.17742 * std::exp(c.frequency * 0.06884912476174107 + 0.9172010659083096));
        double const w = 2.0 * std::numbers::pi * hz;
        double const c2 = (3.0 * rate - w) / (3.0 * rate + w);
        double const cut = std::pow(2.0, -std::abs(c.tilt) / 3.0);
        double const high_gain[2] = {c.tilt > 0 ? cut : 1.0, c.tilt < 0 ? cut : 1.0};
        double const low_gain[2] = {c.tilt < 0 ? cut : 1.0, c.tilt > 0 ? cut : 1.0};
        double const side_gain[2] = {std::min(1.0, 1.0 - c.balance / 100.0), std::min(1.0, 1.0 + c.balance / 100.0)};
        double y[2] = {};
        std::vector<float> const* in[2] = {&l, &r};
        std::vector<float> const* got[2] = {&out.left, &out.right};
        for (std::size_t i = 0; i < l.size(); ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                double const x = (*in[ch])[i];
                y[ch] = c2 * y[ch] + (1.0 - c2) * x;
                double const want = side_gain[ch] * (high_gain[ch] * (x - y[ch]) + low_gain[ch] * y[ch]);
                ASSERT_NEAR((*got[ch])[i], want, 1e-6) << "tilt " << c.tilt << ", channel " << ch << ", sample " << i;
            }
        }
        if (c.balance == 100.0f) {
            EXPECT_LE(peak(out.left), 1e-29f);
        }
        if (c.balance == -100.0f) {
            EXPECT_LE(peak(out.right), 1e-29f);
        }
    }
}

} // namespace
