/*
 * Checks the ramps that smooth gain changes and the strip that applies them to stereo audio, down
 * to exact gains at chosen settings. The strip tests share one path: a settled state is prepared,
 * settings go through update_gains, then apply_channel_strip runs over small buffers. Ramp length
 * decides what is seen: above zero the glide itself shows, at zero the first sample already has
 * the final gain.
 */
#include "mixer/channel_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qelm;

// Filled by position, so the values must keep the field order of strip_settings. Tests rely on
// this set passing audio unchanged and alter single fields from there.
strip_settings defaults()
{
    return {0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, true};
}

// The first reset sets the length, update_gains aims the ramps at the default gains, and the
// second reset leaves them settled there. Without it a test's own change would start in the middle
// of a glide.
channel_gain_state prepared(int ramp_length)
{
    channel_gain_state state;
    state.for_each_ramp([&](gain_ramp& r) { r.reset(ramp_length); });
    update_gains(state, defaults());
    state.for_each_ramp([&](gain_ramp& r) { r.reset(ramp_length); });
    return state;
}

TEST(gain_ramp, glides_linearly_and_ignores_targets_within_a_part_in_two_to_the_23)
{
    gain_ramp r{1.0f};
    r.reset(4);
    r.set_target(0.0f);
    EXPECT_FLOAT_EQ(r.next(), 0.75f);
    EXPECT_FLOAT_EQ(r.next(), 0.5f);
    EXPECT_FLOAT_EQ(r.next(), 0.25f);
    EXPECT_EQ(r.next(), 0.0f);
    EXPECT_FALSE(r.is_moving());

    r.set_target(1.0f);
    // Uses two of the four steps, so 2 remain; a restarted ramp would report 4 again.
    r.skip(2);
    r.set_target(1.0f + 0x1p-24f);
    EXPECT_EQ(r.steps_left(), 2) << "a target as good as the current one does not restart the ramp";

    gain_ramp instant{0.5f};
    instant.set_target(2.0f);
    EXPECT_EQ(instant.next(), 2.0f) << "without a length a ramp jumps";
}

TEST(channel_strip, mute_glides_to_silence_over_the_ramp_length)
{
    struct case_ {
        int ramp_length; // floor(0.00025 * rate)
        std::vector<float> gains;
    };
    // Worked for 12: one skip of four steps gives 1 - 4/12 = 8/12, shared by four samples. For 11
    // the third skip finds just 3 steps left and must stop at 0 instead of overshooting. The
    // thirteenth sample falls outside the groups of four.
    case_ const cases[] = {
        // 48 kHz: 12 samples; groups of four take the value after the skip.
        {12, {8.0f / 12, 8.0f / 12, 8.0f / 12, 8.0f / 12, 4.0f / 12, 4.0f / 12, 4.0f / 12, 4.0f / 12, 0, 0, 0, 0, 0}},
        // 44.1 kHz: 11 samples.
        {11, {7.0f / 11, 7.0f / 11, 7.0f / 11, 7.0f / 11, 3.0f / 11, 3.0f / 11, 3.0f / 11, 3.0f / 11, 0, 0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        auto state = prepared(c.ramp_length);
        auto muted = defaults();
        muted.audible = false;
        update_gains(state, muted);

        int const n = static_cast<int>(c.gains.size());
        // With an input of ones, the output is the gain itself.
        std::vector<float> left(static_cast<std::size_t>(n), 1.0f), right(static_cast<std::size_t>(n), 1.0f);
        apply_channel_strip(state, left.data(), right.data(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], c.gains[static_cast<std::size_t>(i)], 1e-6f)
                << c.ramp_length << " sample " << i;
            EXPECT_NEAR(right[static_cast<std::size_t>(i)], c.gains[static_cast<std::size_t>(i)], 1e-6f);
        }
    }
}

TEST(channel_strip, pan_and_width_laws)
{
    struct case_ {
        float x;
        float position;
    };
    for (auto const c : {case_{-100, 0.0f}, case_{0, 0.5f}, case_{100, 1.0f}, case_{50, 0.75f}})
        EXPECT_EQ(strip_position(c.x), c.position) << c.x;

    // At both tested points the squared gains sum to 2: 1 + 1 at the centre, 2 + 0 at hard left.
    auto const centre = pan_law(0.5f);
    EXPECT_EQ(centre.left, 1.0f);
    EXPECT_EQ(centre.right, 1.0f);
    auto const hard_left = pan_law(0.0f);
    EXPECT_EQ(hard_left.left, static_cast<float>(std::sqrt(2.0)));
    EXPECT_NEAR(hard_left.right, 0.0f, 1e-7f);

    // Mid scales l + r and side scales l - r, so 0.5 and 0.5 give back the input: 0.5(l + r) +
    // 0.5(l - r) = l.
    EXPECT_EQ(width_law(0.5f).mid, 0.5f);
    EXPECT_EQ(width_law(0.5f).side, 0.5f);
    EXPECT_EQ(width_law(0.0f).side, 0.0f);
    EXPECT_NEAR(width_law(1.0f).mid, 0.0f, 1e-12f);
    EXPECT_EQ(width_law(1.0f).side, 0.5f);
}

// Settled output of a pair through the two-channel strip with one setting changed.
std::pair<float, float> settled(strip_settings s, float l, float r)
{
    // Length 0 means no glide, so one sample is enough; the by-value l and r serve as one-sample
    // buffers.
    auto state = prepared(0);
    update_gains(state, s);
    apply_channel_strip(state, &l, &r, 1);
    return {l, r};
}

TEST(channel_strip, settled_two_channel_results)
{
    struct case_ {
        char const* what;
        void (*change)(strip_settings&);
        float l, r;
        float out_l, out_r;
    };
    case_ const cases[] = {
        {"defaults pass", [](strip_settings&) {}, 0.3f, -0.2f, 0.3f, -0.2f},
        {"hard left: sqrt 2 on the left", [](strip_settings& s) { s.pan = -100; }, 0.5f, 0.5f, 0.70710677f, 0.0f},
        {"balance -100: mono", [](strip_settings& s) { s.dry_balance = -100; }, 0.4f, 0.2f, 0.3f, 0.3f},
        {"balance +100: difference only", [](strip_settings& s) { s.dry_balance = 100; }, 0.4f, 0.2f, 0.1f, -0.1f},
        {"-6 dB and +6 dB cancel", [](strip_settings& s) { s.volume_db = -6; s.global_volume_db = 6; }, 0.5f, 0.25f, 0.5f, 0.25f},
        {"-130 dB is silence", [](strip_settings& s) { s.volume_db = -130; }, 0.5f, 0.5f, 0.0f, 0.0f},
        {"phase inverts both sides", [](strip_settings& s) { s.modifiers = 1; }, 0.5f, -0.25f, -0.5f, 0.25f},
    };
    for (auto const& c : cases) {
        auto s = defaults();
        c.change(s);
        auto const [l, r] = settled(s, c.l, c.r);
        EXPECT_NEAR(l, c.out_l, 1e-6f) << c.what;
        EXPECT_NEAR(r, c.out_r, 1e-6f) << c.what;
    }
    auto s = defaults();
    // About 3.2e-7 as a gain, below the 1e-6 tolerance used above, hence a strict comparison with
    // zero.
    s.volume_db = -129.99f;
    EXPECT_GT(settled(s, 1.0f, 1.0f).first, 0.0f);
}

TEST(channel_strip, dry_wet_mix_in_the_four_channel_form)
{
    auto state = prepared(0);
    auto s = defaults();
    s.fx_mix_percent = 25.0f;
    update_gains(state, s);
    float l = 0.8f, r = 0.8f;         // dry
    float const wl = 0.4f, wr = 0.4f; // wet
    // The dry inputs are also the outputs, so the strip has to work in place. At 25 percent wet:
    // 0.4 * 0.5 + 0.8 * 0.866 = 0.893.
    apply_channel_strip(state, &l, &r, &l, &r, &wl, &wr, 1);
    float const expected = 0.4f * std::sqrt(0.25f) + 0.8f * std::sqrt(0.75f);
    EXPECT_NEAR(l, expected, 1e-6f);
    EXPECT_NEAR(r, expected, 1e-6f);
}

TEST(channel_strip, a_nan_position_never_counts_as_a_change_and_a_nan_level_is_silence)
{
    auto state = prepared(0);
    auto s = defaults();
    // Comparisons with NaN are false, so the pan stays at the centre and 0.5 passes through.
    s.pan = std::nanf("");
    update_gains(state, s);
    float l = 0.5f, r = 0.5f;
    apply_channel_strip(state, &l, &r, 1);
    EXPECT_NEAR(l, 0.5f, 1e-6f);
    EXPECT_NEAR(r, 0.5f, 1e-6f);

    s.volume_db = std::nanf("");
    update_gains(state, s);
    apply_channel_strip(state, &l, &r, 1);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(channel_strip, the_remainder_samples_follow_the_same_formula)
{
    auto state = prepared(0);
    auto s = defaults();
    s.pan = 30.0f;
    update_gains(state, s);
    // Seven samples make one group of four and three left over. The comparison is exact, so both
    // paths must round alike.
    std::vector<float> left(7, 0.25f), right(7, -0.5f);
    apply_channel_strip(state, left.data(), right.data(), 7);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(left[static_cast<std::size_t>(i)], left[0]) << i;
        EXPECT_EQ(right[static_cast<std::size_t>(i)], right[0]) << i;
    }
}

} // namespace
