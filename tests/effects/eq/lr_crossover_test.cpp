#include "effects/eq/lr_crossover.h"

#include "effects/conversions.h"
#include "parameters/families.h"
#include "support/crossover_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace crossover_kit;
using crossover = qelm::sulvetra_lr_crossover<4u>;
namespace fam = qelm::parameters;

constexpr double rate = 48000.0;

enum mode : int { off, db12, db24, db48, first_future };

// The bands add up to an all-pass for every combination of the named slopes and any spread: the sum's
// magnitude is 1 at every frequency. Splits in order, out of order, and one at 20 kHz whose +100 %
// spread puts the left corner at half the rate (held below it, else the section runs away).
TEST(lr_crossover, bands_sum_to_an_allpass_for_every_slope_and_spread)
{
    struct layout {
        std::array<float, 3> hz;
        float diff_percent;
    };
    layout const layouts[] = {
        {{100.0f, 1000.0f, 10000.0f}, 0.0f},
        {{100.0f, 1000.0f, 20000.0f}, 100.0f},
        {{5000.0f, 200.0f, 12000.0f}, -100.0f},
        {{140.0f, 390.0f, 4400.0f}, 37.0f},
    };
    double const probes[] = {25.0, 80.0, 100.0, 300.0, 1000.0, 3000.0, 9000.0, 10000.0, 15000.0, 21000.0, 23500.0};
    constexpr std::size_t length = 8192;
    auto const x = impulse(length);
    for (auto const& l : layouts) {
        for (int m1 = off; m1 <= db48; ++m1) {
            for (int m2 = off; m2 <= db48; ++m2) {
                for (int m3 = off; m3 <= db48; ++m3) {
                    auto fx = make<crossover>({{{l.hz[0], m1, l.diff_percent}, {l.hz[1], m2, l.diff_percent},
                                     {l.hz[2], m3, l.diff_percent}}});
                    auto const out = render(*fx, x, x);
                    for (int side = 0; side < 2; ++side) {
                        auto const h = out.sum(side);
                        for (double f : probes)
                            ASSERT_NEAR(db(std::abs(response_at(h, f, rate))), 0.0, 0.001)
                                << "modes " << m1 << m2 << m3 << " at " << f << " Hz, side " << side << ", split 1 at "
                                << l.hz[0] << " Hz, diff " << l.diff_percent;
                    }
                }
            }
        }
    }
}

// A 1 kHz sine through splits at 100 Hz, 1 kHz and 10 kHz of one slope: each band's level is the
// product of the Linkwitz-Riley magnitudes on its way (a squared Butterworth of order N = order / 2:
// low 1 / (1 + w^2N), high w^2N / (1 + w^2N)); the all-passes add none. At the 1 kHz split both parts
// are exactly half; 12 dB/Oct leaves about -6.17 dB in band 2 and -6.08 dB in band 3, the steeper
// slopes -6.02 dB within 0.01 dB.
TEST(lr_crossover, a_sine_at_the_middle_split_leaves_in_bands_2_and_3_at_half)
{
    std::array<double, 3> const corners = {100.0, 1000.0, 10000.0};
    constexpr double hz = 1000.0;
    constexpr std::size_t settle = 24000, window = 4800; // 4800 samples hold 100 whole periods
    auto const x = sine(hz, rate, settle + window);
    for (int m : {db12, db24, db48}) {
        int const n = 1 << (m - 1);
        std::array<double, 3> low{}, high{};
        for (std::size_t k = 0; k < 3; ++k) {
            double const w = warped_ratio(hz, corners[k], rate);
            low[k] = butterworth_power(w, n);
            high[k] = butterworth_high_power(w, n);
        }
        double const expected[4] = {db(low[0] * low[1] * low[2]), db(high[0] * low[1] * low[2]),
                                    db(high[1] * low[2]), db(high[2])};
        auto fx = make<crossover>({{{100.0f, m}, {1000.0f, m}, {10000.0f, m}}});
        auto const out = render(*fx, x, x);
        for (int b = 1; b <= 2; ++b) {
            EXPECT_NEAR(level_db(out.left(b), hz, rate, settle, window, 0.5), expected[b], 0.01)
                << "band " << b + 1 << ", mode " << m;
            EXPECT_NEAR(level_db(out.right(b), hz, rate, settle, window, 0.5), expected[b], 0.01);
            if (m != db12) {
                EXPECT_NEAR(expected[b], -6.0206, 0.01);
            }
        }
        for (int b : {0, 3}) {
            EXPECT_LT(level_db(out.left(b), hz, rate, settle, window, 0.5), -40.0) << "band " << b + 1 << ", mode " << m;
            if (expected[b] > -80.0) { // below that the f32 outputs no longer resolve the law
                EXPECT_NEAR(level_db(out.left(b), hz, rate, settle, window, 0.5), expected[b], 0.05);
            }
        }
    }
}

TEST(lr_crossover, all_splits_off_put_the_input_into_band_1)
{
    auto fx = make<crossover>({{{100.0f, off}, {1000.0f, off}, {10000.0f, off}}});
    auto const x = noise(1000, 1);
    auto const y = noise(1000, 2);
    auto const out = render(*fx, x, y, 37);
    EXPECT_EQ(out.left(0), x);
    EXPECT_EQ(out.right(0), y);
    for (int b = 1; b < 4; ++b) {
        EXPECT_EQ(out.left(b), wave(x.size(), 0.0f)) << "band " << b + 1;
        EXPECT_EQ(out.right(b), wave(x.size(), 0.0f)) << "band " << b + 1;
    }
}

// A "future choice" slope designs nothing and passes nothing: below it nothing arrives, above it its
// high part is silent, and the compensation it owes the bands above it puts out silence too.
TEST(lr_crossover, a_future_slope_silences_every_band)
{
    auto const x = noise(2000, 3);
    for (int k = 0; k < 3; ++k) {
        std::array<split_setting, 3> s = {{{100.0f, db24}, {1000.0f, db12}, {10000.0f, db48}}};
        s[static_cast<std::size_t>(k)].mode = first_future + k;
        auto fx = make<crossover>(s);
        auto const out = render(*fx, x, x);
        for (auto const& c : out.channels)
            EXPECT_EQ(c, wave(x.size(), 0.0f)) << "split " << k + 1 << " future";
    }
}

// Sub-blocks of 32 inside a call and state across calls: any call size gives the same bits.
TEST(lr_crossover, output_does_not_depend_on_the_call_size)
{
    auto const x = noise(3000, 4);
    auto const y = noise(3000, 5);
    std::array<split_setting, 3> const s = {{{120.0f, db48, 30.0f}, {900.0f, db12, -50.0f}, {7000.0f, db24, 80.0f}}};
    auto a = make<crossover>(s);
    auto b = make<crossover>(s);
    auto const whole = render(*a, x, y, 128);
    auto const pieces = render(*b, x, y, 7);
    EXPECT_EQ(whole.channels, pieces.channels);
}

// The parameters as the effect host hands them over: a +100 % spread on a split at 1000 Hz puts the
// left corner at 1200 Hz and the right at 800 Hz, where each channel's band 1 is half its input.
TEST(lr_crossover, delivered_spread_moves_the_left_corner_up_and_the_right_down)
{
    dynamics_kit::parameter_bank bank;
    float const note_1k = static_cast<float>(69.0 + 12.0 * std::log2(1000.0 / 440.0));
    bank.set<fam::lr_crossv_band1_frequency>(note_1k);
    bank.set<fam::lr_crossv_band1_diff>(100.0f);
    bank.set<fam::lr_crossv_band1_mode>(db24);
    bank.set<fam::lr_crossv_band2_mode>(off);
    bank.set<fam::lr_crossv_band3_mode>(off);
    crossover fx;
    test_context context(48000);
    fx.reset(context);
    qelm::effect_delivery<42>::deliver(fx, bank.params(), 0, context);
    EXPECT_NEAR(fx.split(0).left_corner, 1200.0f, 0.01f);
    EXPECT_NEAR(fx.split(0).right_corner, 800.0f, 0.01f);

    constexpr std::size_t settle = 24000, window = 4800;
    auto const out = render(fx, sine(1200.0, rate, settle + window), sine(800.0, rate, settle + window));
    EXPECT_NEAR(level_db(out.left(0), 1200.0, rate, settle, window, 0.5), -6.0206, 0.01);
    EXPECT_NEAR(level_db(out.right(0), 800.0, rate, settle, window, 0.5), -6.0206, 0.01);
}

// A new slope clears the split's state; a new frequency or spread keeps it. With the other splits off,
// silence after noise shows which: a kept state rings on, a cleared one is silent at once.
TEST(lr_crossover, a_mode_change_clears_the_split_and_a_frequency_or_spread_change_keeps_it)
{
    enum class change { frequency, diff, mode };
    auto const x = noise(4000, 6);
    auto const quiet = wave(256, 0.0f);
    for (int k = 0; k < 3; ++k) {
        for (change c : {change::frequency, change::diff, change::mode}) {
            std::array<split_setting, 3> s = {{{1000.0f, off}, {1000.0f, off}, {1000.0f, off}}};
            s[static_cast<std::size_t>(k)].mode = db48;
            auto fx = make<crossover>(s);
            render(*fx, x, x);
            if (c == change::frequency)
                fx->set_frequency(k, 1500.0f);
            else if (c == change::diff)
                fx->set_diff(k, 0.1f);
            else
                fx->set_mode(k, db24);
            auto const out = render(*fx, quiet, quiet);
            double energy = 0.0;
            for (auto const& ch : out.channels)
                for (float v : ch)
                    energy += static_cast<double>(v) * v;
            if (c == change::mode)
                EXPECT_EQ(energy, 0.0) << "split " << k + 1;
            else
                EXPECT_GT(energy, 1e-6) << "split " << k + 1 << " change " << static_cast<int>(c);
        }
    }
}

} // namespace

namespace {

// The compensation all-passes belong to the split that owns them: split 1 runs two, split 2 one, each
// on band 4 here (split 3 feeding it, the split between them off). Changing the slopes of split 3 and
// of the owner clears every state in the path, so silence after noise is silent at once.
TEST(lr_crossover, a_mode_change_clears_the_compensation_allpasses_of_the_split)
{
    auto const x = noise(4000, 7);
    auto const quiet = wave(256, 0.0f);
    for (int owner : {0, 1}) {
        std::array<split_setting, 3> s = {{{300.0f, off}, {300.0f, off}, {3000.0f, db48}}};
        s[static_cast<std::size_t>(owner)].mode = db48;
        auto fx = make<crossover>(s);
        render(*fx, x, x);
        fx->set_mode(2, db24);
        fx->set_mode(owner, db12);
        auto const out = render(*fx, quiet, quiet);
        for (auto const& c : out.channels)
            EXPECT_EQ(c, quiet) << "owner split " << owner + 1;
    }
}

// At 44.1 kHz a 20 kHz split with a +100 % spread asks for a left corner of 24 kHz, beyond half the
// rate: the corner is held below it, and the bands stay finite and still sum flat.
TEST(lr_crossover, a_corner_beyond_half_the_rate_stays_stable)
{
    constexpr double fs = 44100.0;
    auto const x = impulse(8192);
    for (int m = db12; m <= db48; ++m) {
        auto fx = make<crossover>({{{100.0f, m, 100.0f}, {1000.0f, m, 100.0f}, {20000.0f, m, 100.0f}}}, 44100);
        auto const out = render(*fx, x, x);
        auto const h = out.sum(0);
        for (double f : {100.0, 1000.0, 15000.0, 21000.0})
            EXPECT_NEAR(db(std::abs(response_at(h, f, fs))), 0.0, 0.001) << "mode " << m << " at " << f << " Hz";
        for (auto const& c : out.channels)
            EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return std::abs(v) < 4.0f; })) << "mode " << m;
    }
}

} // namespace
