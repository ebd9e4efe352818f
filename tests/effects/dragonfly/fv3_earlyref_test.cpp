/*
 * Tests the early reflection generator: its preset tables, the sizes it derives from them, and the
 * sound it makes. Loading a table fixes the taps of both sides, and the sample rate and size
 * factor turn their delays into samples and line lengths. Setting the rate also loads the default
 * preset and resets the cross delay, so tests set the rate first and anything else about taps or
 * cross delay after it. Outputs pre-filled with 7 reveal whether a call wrote anything.
 */
#include "effects/dragonfly/fv3/earlyref.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

using fv3::earlyref_f;

// Points into the generator's static tables and owns nothing; delays are in seconds.
struct side {
    float const* delays;
    float const* gains;
    long count;
};

// The two sides stand next to each other right after the number because one macro fills both in
// each row.
struct shape {
    long preset;
    side left, right;
    double first_ms_l, last_ms_l, first_ms_r, last_ms_r;
    float first_gain_l, first_gain_r;
    int negatives_l, negatives_r;
};

// For presets with one size constant for both sides; SIDES below takes a separate one for left and
// right.
#define SAME(n) {earlyref_f::preset##n##_delayL, earlyref_f::preset##n##_gainL, earlyref_f::preset##n##_size}, \
                {earlyref_f::preset##n##_delayR, earlyref_f::preset##n##_gainR, earlyref_f::preset##n##_size}
#define SIDES(n) {earlyref_f::preset##n##_delayL, earlyref_f::preset##n##_gainL, earlyref_f::preset##n##_sizeL}, \
                 {earlyref_f::preset##n##_delayR, earlyref_f::preset##n##_gainR, earlyref_f::preset##n##_sizeR}

// Counts, delay ranges, first gains and numbers of negative gains of the fifteen presets.
shape const shapes[] = {
    {0, SAME(0), 4.30, 79.70, 5.30, 81.70, 0.841f, 0.842f, 0, 0},
    {1, SAME(1), 19.90, 79.60, 20.90, 80.60, 1.02f, 1.021f, 0, 0},
    {2, SAME(2), 9.00, 21.30, 9.80, 23.00, 1.35f, 1.36f, 2, 2},
    {11, SIDES(11), 3.57, 77.13, 2.82, 76.46, 0.963333f, 0.98f, 5, 5},
    {12, SIDES(12), 6.34, 66.45, 4.57, 64.52, 0.896667f, 0.946667f, 5, 3},
    {13, SIDES(13), 3.57, 77.12, 2.82, 76.46, 0.963333f, 0.98f, 5, 4},
    {14, SIDES(14), 2.06, 79.29, 1.40, 76.49, 0.993333f, 1.01333f, 6, 3},
    {15, SIDES(15), 9.53, 84.97, 6.20, 83.87, -0.636667f, 1.00667f, 1, 1},
    {16, SIDES(16), 3.02, 47.82, 2.53, 43.33, 0.823333f, 0.963333f, 4, 4},
    {17, SIDES(17), 2.96, 58.39, 4.19, 48.14, 0.913333f, 0.976667f, 3, 5},
    {18, SIDES(18), 4.69, 50.46, 4.03, 50.61, 0.81f, 0.883333f, 2, 3},
    {19, SIDES(19), 6.03, 75.06, 7.03, 78.35, 0.933333f, 0.706667f, 2, 4},
    {20, SIDES(20), 4.29, 79.84, 7.92, 82.39, 0.95f, 0.863333f, 5, 4},
    {21, SIDES(21), 4.47, 81.22, 7.73, 85.42, 0.95f, 0.893333f, 0, 0},
    {22, SIDES(22), 3.28, 69.26, 3.28, 69.27, 0.963333f, 0.97f, 0, 0},
};

#undef SAME
#undef SIDES

std::pair<double, double> range_ms(side const& s)
{
    // Searches the whole table instead of taking its ends, since not every table is sorted.
    // Dereferencing the results needs at least one tap.
    auto const [lo, hi] = std::minmax_element(s.delays, s.delays + s.count);
    return {*lo * 1000.0, *hi * 1000.0};
}

TEST(fv3_earlyref, every_preset_has_its_shape)
{
    for (auto const& p : shapes) {
        SCOPED_TRACE("preset " + std::to_string(p.preset));
        for (auto const& [s, first, last, gain, negatives] :
             {std::tuple{p.left, p.first_ms_l, p.last_ms_l, p.first_gain_l, p.negatives_l},
              std::tuple{p.right, p.first_ms_r, p.last_ms_r, p.first_gain_r, p.negatives_r}}) {
            auto const [lo, hi] = range_ms(s);
            EXPECT_NEAR(lo, first, 0.005);
            EXPECT_NEAR(hi, last, 0.005);
            EXPECT_NEAR(s.delays[0] * 1000.0, first, 0.005) << "the first tap is the earliest";
            EXPECT_EQ(s.gains[0], gain);
            EXPECT_EQ(std::count_if(s.gains, s.gains + s.count, [](float g) { return g < 0.0f; }), negatives);
            // Only the right side of preset 0 is let off: its tap 4 at 29 ms comes before tap 5 at
            // 28.8 ms. Comparing the pointers tells which side this is.
            if (p.preset != 0 || s.delays == p.left.delays) {
                EXPECT_TRUE(std::is_sorted(s.delays, s.delays + s.count));
            }
        }
    }
    // Rows of the default preset that its sound rests on: (left delay, gain; right delay, gain).
    struct row {
        int tap;
        float dl, gl, dr, gr;
    };
    for (auto const& r : {row{0, 0.0043f, 0.841f, 0.0053f, 0.842f}, row{1, 0.0215f, 0.504f, 0.0225f, 0.506f},
                          row{4, 0.027f, 0.38f, 0.029f, 0.3f}, row{5, 0.0298f, 0.346f, 0.0288f, 0.346f},
                          row{17, 0.0797f, 0.134f, 0.0817f, 0.133f}}) {
        EXPECT_EQ(earlyref_f::preset0_delayL[r.tap], r.dl) << r.tap;
        EXPECT_EQ(earlyref_f::preset0_gainL[r.tap], r.gl) << r.tap;
        EXPECT_EQ(earlyref_f::preset0_delayR[r.tap], r.dr) << r.tap;
        EXPECT_EQ(earlyref_f::preset0_gainR[r.tap], r.gr) << r.tap;
    }
}

TEST(fv3_earlyref, construction_and_rate_changes_size_the_lines)
{
    earlyref_f er;
    // The line holds the longest tap plus 10 samples, cut to a whole number: 48000 * 0.0797 + 10 =
    // 3835.6 gives 3835, and on the right 48000 * 0.0817 + 10 = 3931.6 gives 3931.
    EXPECT_EQ(er.getTapLineSizeL(), 3835);
    EXPECT_EQ(er.getTapLineSizeR(), 3931);
    EXPECT_EQ(er.getLRDelaySamples(), 14);
    EXPECT_EQ(static_cast<long>(er.getTapDelayL()[0]), 206);

    er.setLRDelay(1.0f);
    EXPECT_EQ(er.getLRDelaySamples(), 48);
    er.setSampleRate(48000.0f);
    // The 1 ms set above is gone even though the rate is the same as at construction:
    // setSampleRate() puts the cross delay back to 0.2 ms, 9.6 samples at 48000 Hz and 8.82 at
    // 44100 Hz, cut to 9 and 8. A cross delay of one's own must be set after the rate.
    EXPECT_EQ(er.getLRDelaySamples(), 9);
    er.setSampleRate(44100.0f);
    EXPECT_EQ(er.getLRDelaySamples(), 8);

    er.setSampleRate(48000.0f);
    float const single = er.getTapDelayL()[3];
    // The size factor stretches the tap delays and the longest tap in the line length, but not the
    // 10 spare samples: 2 * 3825.6 + 10 gives 7661.
    er.setRSFactor(2.0f);
    EXPECT_EQ(er.getTapDelayL()[3], 2.0f * single);
    EXPECT_EQ(er.getTapLineSizeL(), static_cast<long>(2.0f * 48000.0f * 0.0797f + 10.0f));
    EXPECT_EQ(er.getLRDelaySamples(), 9) << "the cross delay follows the rate alone";
}

TEST(fv3_earlyref, preset_numbers_and_tables)
{
    struct preset_case {
        long asked, loaded, left, right;
    };
    earlyref_f er;
    // Numbers without a preset, be they negative, in the gap or past the end, load preset 0. Since
    // -3 is asked for after preset 2, the counts of 18 prove a real load there and not just an
    // unchanged state.
    for (auto const& c : {preset_case{5, 0, 18, 18}, preset_case{13, 13, 10, 12}, preset_case{2, 2, 4, 4},
                          preset_case{-3, 0, 18, 18}, preset_case{23, 0, 18, 18}, preset_case{14, 14, 11, 13}}) {
        er.loadPresetReflection(c.asked);
        EXPECT_EQ(er.getCurrentPreset(), c.loaded) << c.asked;
        EXPECT_EQ(er.getTapCountL(), c.left) << c.asked;
        EXPECT_EQ(er.getTapCountR(), c.right) << c.asked;
    }

    float const delays[] = {0.0f};
    float const gains[] = {1.0f};
    // A missing array or a count of 0 on either side rejects the whole call, and preset 14 stays
    // loaded.
    er.loadUserReflection(delays, nullptr, delays, gains, 1, 1);
    er.loadUserReflection(delays, gains, delays, gains, 0, 1);
    EXPECT_EQ(er.getCurrentPreset(), 14);
    er.loadUserReflection(delays, gains, delays, gains, 1, 1);
    // -1 marks a table supplied by the caller. With its longest delay at 0 the line shrinks to the
    // 10 spare samples.
    EXPECT_EQ(er.getCurrentPreset(), -1);
    EXPECT_EQ(er.getTapLineSizeL(), 10);
    // Changing the rate drops the caller's table in favour of preset 0, so such a table has to be
    // loaded again afterwards.
    er.setSampleRate(48000.0f);
    EXPECT_EQ(er.getCurrentPreset(), 0);
    EXPECT_EQ(er.getTapCountL(), 18);
}

// One impulse into the left input, nothing into the right, the core's own dry part off.
struct impulse_response {
    std::vector<float> l, r;
};

// Needs n of at least 1. The generator is not cleared first, so a caller that uses it twice sees
// the rest of the earlier impulse unless it calls mute() in between.
impulse_response left_impulse(earlyref_f& er, long n, long block = 256)
{
    std::vector<float> in_l(static_cast<std::size_t>(n), 0.0f), in_r(in_l.size(), 0.0f);
    in_l[0] = 1.0f;
    impulse_response out{std::vector<float>(in_l.size()), std::vector<float>(in_l.size())};
    for (long o = 0; o < n; o += block) {
        long const k = std::min(block, n - o);
        er.processreplace(in_l.data() + o, in_r.data() + o, out.l.data() + o, out.r.data() + o, k);
    }
    return out;
}

long first_nonzero(std::vector<float> const& x)
{
    auto const it = std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; });
    return it == x.end() ? -1 : static_cast<long>(it - x.begin());
}

TEST(fv3_earlyref, taps_reach_their_own_side_and_the_cross_path_the_other)
{
    earlyref_f er;
    er.setSampleRate(48000.0f);
    er.setdryr(0.0f);
    er.setwetr(1.0f);
    er.setwidth(1.0f); // no cross path in the mix
    auto const own = left_impulse(er, 4000);
    // 0.0043 s * 48000 = 206.4, cut to 206.
    EXPECT_EQ(first_nonzero(own.l), 206);
    EXPECT_EQ(first_nonzero(own.r), -1) << "the right side hears nothing";

    er.setwidth(0.0f);
    // Clears what the first impulse left in the lines and filters, which the wider mix would
    // otherwise let through.
    er.mute();
    auto const crossed = left_impulse(er, 4000);
    EXPECT_EQ(first_nonzero(crossed.r), er.getLRDelaySamples()) << "the raw input crosses after the short delay";

    float const delays[] = {0.0f};
    float const gains[] = {0.5f};
    er.loadUserReflection(delays, gains, delays, gains, 1, 1);
    er.setwidth(1.0f);
    auto const now = left_impulse(er, 4);
    // For this the input has to be in the tap line before the taps are read.
    EXPECT_NE(now.l[0], 0.0f) << "a tap of delay 0 adds the current input";
}

TEST(fv3_earlyref, blocks_split_anywhere_give_the_same_output)
{
    earlyref_f a, b;
    a.setSampleRate(48000.0f);
    b.setSampleRate(48000.0f);
    auto const whole = left_impulse(a, 5000, 5000);
    // 5000 samples make 135 blocks of 37 and a last one of 5. Exact equality demands that lines
    // and filters carry their whole state from call to call.
    auto const split = left_impulse(b, 5000, 37);
    EXPECT_EQ(whole.l, split.l);
    EXPECT_EQ(whole.r, split.r);
}

TEST(fv3_earlyref, nothing_is_written_without_samples_or_without_a_table)
{
    earlyref_f er;
    float in[4] = {1, 1, 1, 1};
    float out_l[4] = {7, 7, 7, 7}, out_r[4] = {7, 7, 7, 7};
    er.processreplace(in, in, out_l, out_r, 0);
    er.processreplace(in, in, out_l, out_r, -2);
    // Without a table the outputs are left as they were, not set to zero, so a caller must not
    // expect silence in them.
    er.unloadReflection();
    er.processreplace(in, in, out_l, out_r, 4);
    EXPECT_EQ(out_l[3], 7.0f);
    EXPECT_EQ(out_r[0], 7.0f);
}

TEST(fv3_earlyref, output_filters_clamp_their_frequencies_and_keep_them_over_rate_changes)
{
    earlyref_f er;
    er.setoutputlpf(30000.0f);
    // Held to half of the 48000 Hz that the generator starts with.
    EXPECT_EQ(er.getoutputlpf(), 24000.0f);
    er.setoutputhpf(-5.0f);
    EXPECT_EQ(er.getoutputhpf(), 0.0f);
    er.setoutputlpf(8000.0f);
    er.setSampleRate(96000.0f);
    EXPECT_EQ(er.getoutputlpf(), 8000.0f);
    // The stored frequency alone could survive while the coefficients still belonged to the old
    // rate. A filter set up directly for 8000 Hz at 96000 Hz shows that they were computed anew.
    fv3::iir_1st_f expected;
    expected.setLPF_BW(8000.0f, 96000.0f);
    EXPECT_EQ(er.getOutputLpfL().a2, expected.a2);
}

TEST(fv3_earlyref, a_table_that_cannot_be_had_leaves_the_generator_silent_but_usable)
{
    earlyref_f er;
    {
        failing_array_new::scope failing(1); // the second of the four tap arrays
        EXPECT_THROW(er.loadPresetReflection(13), std::bad_alloc);
    }
    // The default preset loaded at construction is lost too: both counts drop to 0, though one new
    // array had been allocated, so no side is left with delays but no gains.
    EXPECT_EQ(er.getTapCountL(), 0);
    EXPECT_EQ(er.getTapCountR(), 0);
    float in[2] = {1, 1};
    float out_l[2] = {7, 7}, out_r[2] = {7, 7};
    er.processreplace(in, in, out_l, out_r, 2);
    EXPECT_EQ(out_l[1], 7.0f);
    // A later load needs no special recovery; it brings back a complete table, 12 taps on the
    // right for preset 13.
    er.loadPresetReflection(13);
    EXPECT_EQ(er.getTapCountR(), 12);
}

} // namespace
