// The three-band exciter: bands that sum back to the input, split coefficients that are plain ratios of
// frequency to rate, the polynomial shaper, and the whole chain against a sample-by-sample model of its
// law under delivered settings.

#include "effects/eq/exciter_4x4.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;
using fx = qelm::brandoke::_4x4;

TEST(exciter_4x4, flat_settings_return_the_input)
{
    for (std::uint32_t rate : {44100u, 48000u, 1234u}) {
        slot_rig<17> rig(rate);
        auto const l = noise(4096, 1);
        auto const r = noise(4096, 2);
        auto const out = rig.render(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // The three bands sum back in double precision; only the final rounding to float may differ.
            ASSERT_NEAR(out.left[i], l[i], 1.2e-7f) << rate << " Hz, sample " << i;
            ASSERT_NEAR(out.right[i], r[i], 1.2e-7f) << rate << " Hz, sample " << i;
        }
    }
}

// With drive 0 each band is only scaled: out = x + (K - 1) times the one band whose gain is K. The
// impulse response of that band shows its one-pole coefficient t = f / fs: the low band is
// t (1 - t)^n, the high band the impulse less that of the upper split.
TEST(exciter_4x4, splits_are_one_poles_with_the_ratio_of_frequency_to_rate)
{
    struct case_ {
        std::uint32_t rate;
        float low_mid_note; // the delivered split frequencies
        float mid_high_note;
    };
    case_ const cases[] = {
        {48000, 58.50637f, 98.36951f}, // the defaults: 240 Hz and 2400 Hz
        {44100, 34.50637f, 123.07623f},
        {1234, 71.2131f, 123.07623f}, // splits at or above the rate pass everything below them
    };
    auto ratio = [](float note, std::uint32_t rate) {
        return std::min(1.0, static_cast<double>(qelm::convert::note_to_hz(note)) / rate);
    };
    double const k = std::pow(10.0, 12.0 / 20.0);
    for (auto const& c : cases) {
        double const t_low = ratio(c.low_mid_note, c.rate);
        double const t_high = ratio(c.mid_high_note, c.rate);
        for (auto band : {fx::low, fx::high}) {
            slot_rig<17> rig(c.rate);
            rig.parameters.set<p::_4x4_low_mid_freq>(c.low_mid_note);
            rig.parameters.set<p::_4x4_mid_high_freq>(c.mid_high_note);
            rig.parameters.set<p::_4x4_low_gain>(band == fx::low ? 12.0f : 0.0f);
            rig.parameters.set<p::_4x4_high_gain>(band == fx::high ? 12.0f : 0.0f);
            auto const out = rig.render(impulse(64, 0.5f));
            double const t = band == fx::low ? t_low : t_high;
            for (std::size_t n = 0; n < 64; ++n) {
                double const split = t * std::pow(1.0 - t, static_cast<double>(n)) * 0.5;
                double const x = n == 0 ? 0.5 : 0.0;
                double const want = band == fx::low ? x + (k - 1.0) * split : x + (k - 1.0) * (x - split);
                ASSERT_NEAR(out.left[n], want, 2e-7) << c.rate << " Hz, band " << band << ", sample " << n;
            }
        }
    }

    // At 48 kHz the default 240 Hz and 2400 Hz (2399.99976 Hz once converted) give 0.005 and 0.05.
    slot_rig<17> rig(48000);
    rig.deliver();
    EXPECT_EQ(rig.effect->low_mid_coefficient(), 0.005);
    EXPECT_NEAR(rig.effect->mid_high_coefficient(), 0.05, 1e-8);
}

TEST(exciter_4x4, shaper_follows_its_polynomial)
{
    struct case_ {
        double drive;
        double gain_db;
        double b;
        double want;
    };
    double const k6 = std::exp(6.0 * std::log(10.0) / 20.0);
    case_ const cases[] = {
        {100.0, 0.0, 0.5, 0.75},  // 2b - b|b|
        {100.0, 0.0, 1.0, 1.0},   // ±1 stays ±1 at every drive
        {100.0, 0.0, -0.25, -0.4375},
        {100.0, 0.0, 3.0, -3.0},  // no clamp: beyond 2 the curve changes sign
        {100.0, 6.0, 0.5, 0.75 * k6},
        {0.0, 6.0, 0.3, 0.3 * k6},           // drive 0 only scales
        {40.0, 0.0, 1.0, 1.0},
        {40.0, -6.0, -1.0, -1.0 / k6},
        // Small-signal slope K (D'/(1 - D'/2) + 1 - D'), D' = 0.6.
        {60.0, 0.0, 1e-9, 1e-9 * (0.6 / 0.7 + 0.4)},
    };
    qelm::brandoke::_4x4 effect;
    distortion_rig::test_context context(48000);
    effect.reset(context);
    for (auto const& c : cases) {
        effect.drive[fx::high] = c.drive;
        effect.gain_db[fx::high] = c.gain_db;
        effect.update();
        EXPECT_NEAR(effect.shape(fx::high, c.b), c.want, 1e-12 * std::max(1.0, std::abs(c.want)))
            << "drive " << c.drive << ", " << c.gain_db << " dB, b " << c.b;
    }
}

// The law, sample by sample: two one-poles y = t x + (1 - t) y, bands low = L_lm, mid = L_mh - L_lm,
// high = x - L_mh, each through K (2b - b|b|)-style shaping of its drive, summed.
struct model {
    double t_lm, t_mh;
    double drive[3], k[3];
    double y_lm[2] = {}, y_mh[2] = {};

    double shape(int band, double b) const
    {
        double const d = drive[band] / 100.0;
        return k[band] * ((1.0 - d) * b + d * (b - 0.5 * d * b * std::abs(b)) / (1.0 - d / 2.0));
    }
    float run(int c, float in)
    {
        double const x = in;
        y_lm[c] = t_lm * x + (1.0 - t_lm) * y_lm[c];
        y_mh[c] = t_mh * x + (1.0 - t_mh) * y_mh[c];
        return static_cast<float>(shape(0, y_lm[c]) + shape(1, y_mh[c] - y_lm[c]) + shape(2, x - y_mh[c]));
    }
};

TEST(exciter_4x4, delivered_settings_shape_each_band_by_the_law)
{
    struct case_ {
        float low_mid_note, mid_high_note;
        float drive[3];
        float gain[3];
    };
    case_ const cases[] = {
        {58.50637f, 98.36951f, {0.0f, 0.0f, 99.9f}, {0.0f, 0.0f, 0.0f}},
        {40.0f, 110.0f, {30.0f, 60.0f, 90.0f}, {-12.0f, 3.0f, 6.5f}},
        {70.0f, 72.0f, {100.0f, 0.0f, 50.0f}, {4.5f, -2.0f, -12.0f}},
    };
    constexpr std::uint32_t rate = 48000;
    for (auto const& c : cases) {
        slot_rig<17> rig(rate);
        rig.parameters.set<p::_4x4_low_mid_freq>(c.low_mid_note);
        rig.parameters.set<p::_4x4_mid_high_freq>(c.mid_high_note);
        rig.parameters.set<p::_4x4_low_drive>(c.drive[0]);
        rig.parameters.set<p::_4x4_mid_drive>(c.drive[1]);
        rig.parameters.set<p::_4x4_high_drive>(c.drive[2]);
        rig.parameters.set<p::_4x4_low_gain>(c.gain[0]);
        rig.parameters.set<p::_4x4_mid_gain>(c.gain[1]);
        rig.parameters.set<p::_4x4_high_gain>(c.gain[2]);
        auto const l = noise(3000, 3);
        auto const r = noise(3000, 4);
        auto const out = rig.render(l, r, 100);

        double const f_lm = qelm::convert::note_to_hz(c.low_mid_note);
        double const f_mh = qelm::convert::note_to_hz(c.mid_high_note);
        model m{f_lm / rate, std::max(f_lm, f_mh) / rate, {}, {}};
        for (int b = 0; b < 3; ++b) {
            m.drive[b] = c.drive[b];
            m.k[b] = std::pow(10.0, c.gain[b] / 20.0);
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(out.left[i], m.run(0, l[i]), 2e-6f) << "sample " << i;
            ASSERT_NEAR(out.right[i], m.run(1, r[i]), 2e-6f) << "sample " << i;
        }
    }
}

TEST(exciter_4x4, channels_keep_separate_filters)
{
    slot_rig<17> rig(48000);
    rig.parameters.set<p::_4x4_low_drive>(50.0f);
    rig.parameters.set<p::_4x4_high_gain>(9.0f);
    auto const out = rig.render(noise(2000, 5), std::vector<float>(2000, 0.0f));
    EXPECT_EQ(peak(out.right), 0.0f);
    EXPECT_GT(peak(out.left), 0.1f);
}

} // namespace
