// The three hardware-unit emulations as a host hears them: the built bundle with channel 1 (host bus 1 to
// bus 1) set to effect 54, 55 or 56 and a program of the unit chosen through the parameters, on the
// integer or the float memory. The units report no latency; with the dry path off, "Pass-trough" returns
// a tone at its level once the fade that hides the change of program has ended, and each program heard
// here answers a click or a burst as its network says: echoes at their times and levels, reverb tails
// that decay or still ring seconds later, gates that end a burst, reverses that bring a click back late,
// flanges whose two sides sweep apart.

#include "host_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;

struct unit_case {
    int type;
    char const* algorithm;
    int pass_through;
    char const* dry;
};

unit_case const units[] = {
    {54, "redidede_algorithm_01", 63, "redidede_dry_01"},
    {55, "redidede2_algorithm_01", 0, "redidede2_dry_01"},
    {56, "revorur_algorithm_01", 63, "revorur_dry_01"},
};

// 1 kHz at 0.1 on host bus 1, silence elsewhere.
float tone(int channel, int index)
{
    return channel < 2 ? static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * index / rate)) : 0.0f;
}

double rms(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(emulations_host, the_pass_through_of_each_unit_returns_a_tone_at_its_level_without_latency)
{
    for (auto const& u : units) {
        SCOPED_TRACE(u.algorithm);
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", u.type, 75);
        choose(host, u.algorithm, u.pass_through, 128);
        ASSERT_TRUE(host.set(u.dry, 0.0f)); // -120 dB: the dry path off
        auto const out = host.run(tone, 150); // 0.4 s: the fade of 0.15 s, the takeover, then the tone
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);

        std::size_t const from = out[0].size() - 9600; // the last 0.2 s
        double const reference = 0.1 / std::sqrt(2.0);
        for (std::size_t c = 0; c < 2; ++c) {
            for (float x : out[c])
                ASSERT_TRUE(std::isfinite(x));
            double const db = 20.0 * std::log10(rms(out[c], from, out[c].size()) / reference);
            EXPECT_NEAR(db, 0.0, 0.1) << "channel " << c;
        }
        EXPECT_LT(rms(out[2], 0, out[2].size()), 1e-9) << "only bus 1 carries the unit";
    }
}

TEST(emulations_host, mv2s_flange_pan_sweeps_each_side_of_a_tone_at_its_level)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 55, 75);
    choose(host, "redidede2_algorithm_01", 51, 128);
    choose(host, "redidede2_mode_01", 2, 32);
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_algorithm_01")->getCurrentValueAsText(), "51. Flange Pan 1");
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_mode_01")->getCurrentValueAsText(), "16bit A/D");
    ASSERT_TRUE(host.set("redidede2_dry_01", 0.0f));
    auto const out = host.run(tone, 150);
    EXPECT_EQ(host.plugin->getLatencySamples(), 0);

    // The last 0.2 s: delays growing to about 12 and 19 device samples at rates 3 and 5 on the two sides,
    // the level of the tone on each (the half-sample reads pass 1 kHz at the device rate flat).
    std::size_t const from = out[0].size() - 9600;
    double const reference = 0.1 / std::sqrt(2.0);
    double apart = 0.0;
    for (std::size_t k = from; k < out[0].size(); ++k)
        apart = std::max(apart, std::fabs(static_cast<double>(out[0][k]) - out[1][k]));
    for (std::size_t c = 0; c < 2; ++c) {
        for (float x : out[c])
            ASSERT_TRUE(std::isfinite(x));
        EXPECT_NEAR(20.0 * std::log10(rms(out[c], from, out[c].size()) / reference), 0.0, 0.2) << "channel " << c;
    }
    EXPECT_GT(apart, 0.05) << "the two sides read the line at different delays";
}

TEST(emulations_host, mv1s_first_reverb_answers_a_burst_with_a_decaying_tail)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 54, 75);
    choose(host, "redidede_algorithm_01", 63, 128); // "Pass-trough" first, so that the choice below is a change
    (void)host.run([](int, int) { return 0.0f; }, 150);
    choose(host, "redidede_algorithm_01", 0, 128);
    auto* algorithm = parameter_named(*host.plugin, "redidede_algorithm_01");
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->getCurrentValueAsText(), "1. .2 Sec SMALL BRIGHT");
    ASSERT_TRUE(host.set("redidede_dry_01", 0.0f));
    (void)host.run([](int, int) { return 0.0f; }, 150); // the fade and the takeover

    // 20 ms of a 700 Hz tone on bus 1, then 1.5 s of silence.
    int const burst = 960;
    auto const input = [&](int channel, int index) {
        return channel < 2 && index < burst ? static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 700.0 * index / rate))
                                            : 0.0f;
    };
    auto const out = host.run(input, 576);
    for (std::size_t c = 0; c < 2; ++c)
        for (float x : out[c])
            ASSERT_TRUE(std::isfinite(x));

    // RMS of both channels over 100 ms windows from the end of the burst.
    auto const window_rms = [&](int w) {
        std::size_t const from = burst + static_cast<std::size_t>(w) * 4800;
        return std::sqrt(0.5 * (rms(out[0], from, from + 4800) * rms(out[0], from, from + 4800)
                                + rms(out[1], from, from + 4800) * rms(out[1], from, from + 4800)));
    };
    double const first = window_rms(0);
    EXPECT_GT(first, 1e-3) << "a tail follows the burst";
    // Each window quieter than the one before, until the default 13-bit engine's truncations reach zero.
    double previous = first;
    for (int w = 1; w < 8; ++w) {
        double const now = window_rms(w);
        if (previous > 0.0)
            EXPECT_LT(now, previous) << "window " << w;
        else
            EXPECT_EQ(now, 0.0) << "window " << w;
        previous = now;
    }
    // A ".2 Sec" room: a second after the burst it has fallen by far more than 60 dB.
    EXPECT_LT(window_rms(10), first * 1e-3);
    EXPECT_LT(rms(out[2], 0, out[2].size()), 1e-9) << "only bus 1 carries the unit";
}

TEST(emulations_host, mv1_gated_600_ms_ends_its_response_to_a_click_with_its_gate)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 54, 75);
    choose(host, "redidede_algorithm_01", 58, 128);
    auto* algorithm = parameter_named(*host.plugin, "redidede_algorithm_01");
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->getCurrentValueAsText(), "59. Gated 600 MS");
    ASSERT_TRUE(host.set("redidede_dry_01", 0.0f));
    host.run([](int, int) { return 0.0f; }, 75); // 0.2 s: the fade of 0.15 s and the takeover

    constexpr int click_at = 480;
    auto const out = host.run([](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; },
                              static_cast<int>(1.2 * rate) / block);
    float peak = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
        for (float x : out[c])
            peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.005f) << "the program answers the click";
    auto const ended = static_cast<std::size_t>(click_at + 0.7 * rate);
    for (std::size_t c = 0; c < 2; ++c) {
        float late = 0.0f;
        for (std::size_t k = ended; k < out[c].size(); ++k)
            late = std::max(late, std::fabs(out[c][k]));
        EXPECT_LT(20.0 * std::log10(std::max(late, 1e-12f) / peak), -60.0) << "channel " << c;
    }
    // ... while 0.5 s after the click the gate still sounds.
    float gate = 0.0f;
    for (std::size_t k = click_at + static_cast<std::size_t>(0.45 * rate); k < click_at + 0.5 * rate; ++k)
        gate = std::max(gate, std::fabs(out[0][k]));
    EXPECT_GT(20.0 * std::log10(gate / peak), -30.0);
}

// MV1's "60. REVERSE - 300 MS" chosen through the parameter: a click swells back through the reverse bank
// and then returns whole 7031 device samples later at the "1x" clock (23400 Hz), 300.5 ms, measured
// against the same click through "Pass-trough" so that the unit's resampling cancels out.
TEST(emulations_host, mv1_reverse_300_ms_brings_a_click_back_300_ms_late)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float peak;
    };
    auto const loudest = [&](int program, char const* text) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 54, 75);
        choose(host, "redidede_algorithm_01", program, 128);
        auto* algorithm = parameter_named(*host.plugin, "redidede_algorithm_01");
        EXPECT_EQ(algorithm->getCurrentValueAsText(), text);
        EXPECT_TRUE(host.set("redidede_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 200); // 0.53 s after the click
        arrival a{0, 0.0f};
        for (std::size_t k = click_at; k < out[0].size(); ++k) {
            EXPECT_TRUE(std::isfinite(out[0][k]));
            if (std::fabs(out[0][k]) > a.peak)
                a = {k, std::fabs(out[0][k])};
        }
        return a;
    };
    arrival const through = loudest(63, "Pass-trough");
    arrival const reverse = loudest(59, "60. REVERSE - 300 MS");
    double const late_ms = 1000.0 * static_cast<double>(reverse.at - through.at) / rate;
    EXPECT_NEAR(late_ms, 1000.0 * 7031.0 / 23400.0, 0.05); // within 2 host samples
    EXPECT_NEAR(reverse.peak / through.peak, 1.0, 0.25);   // at gain 1, over the bank's last echoes
}

// MFX's "47. SLAP5" chosen by its text, held ("Zohl/Mod1", Mod Amt 0) at the "1x" clock: one repeat of a
// click 2346 device samples (100.26 ms) after the same click through "Pass-trough", at its level, on both
// engines, and no latency reported.
TEST(emulations_host, mfx_slap5_repeats_a_click_once_100_ms_late_on_both_engines)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct response {
        std::size_t at;
        float peak;
        std::vector<float> left, right;
    };
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const loudest = [&](char const* program) {
            rig host(rate, block, {});
            choose(host, "fx_type_01", 56, 75);
            choose_text(host, "revorur_algorithm_01", program);
            choose_text(host, "revorur_modtype_01", "Zohl/Mod1");
            choose_text(host, "revorur_clock_01", "1x");
            choose_text(host, "revorur_mode_01", mode);
            EXPECT_TRUE(host.set("revorur_mod_amount_01", 0.0f));
            EXPECT_TRUE(host.set("revorur_dry_01", 0.0f));
            auto const out = host.run(click, settle_blocks + 100); // 0.27 s after the click
            EXPECT_EQ(host.plugin->getLatencySamples(), 0);
            response r{0, 0.0f, out[0], out[1]};
            for (std::size_t k = click_at; k < out[0].size(); ++k) {
                EXPECT_TRUE(std::isfinite(out[0][k]) && std::isfinite(out[1][k]));
                if (std::fabs(out[0][k]) > r.peak)
                    r = {k, std::fabs(out[0][k]), out[0], out[1]};
            }
            return r;
        };
        response const through = loudest("Pass-trough");
        response const slap = loudest("47. SLAP5");
        double const late_ms = 1000.0 * static_cast<double>(slap.at - through.at) / rate;
        EXPECT_NEAR(late_ms, 1000.0 * 2346.0 / 23400.0, 0.03); // within 1.5 host samples
        EXPECT_NEAR(slap.peak / through.peak, 1.0, 0.06); // the resampling phases differ by 0.31 sample
        // One repeat, alike on both sides: nothing before it, nothing 5 ms after it.
        constexpr std::size_t spread = 240;
        float before = 0.0f, after = 0.0f, apart = 0.0f;
        for (std::size_t k = 0; k < slap.left.size(); ++k) {
            float const x = std::fabs(slap.left[k]);
            if (k + spread < slap.at)
                before = std::max(before, x);
            if (k > slap.at + spread)
                after = std::max(after, x);
            apart = std::max(apart, std::fabs(slap.left[k] - slap.right[k]));
        }
        EXPECT_LT(before, slap.peak * 1e-3f);
        EXPECT_LT(after, slap.peak * 2e-2f); // the DC blocker's tail of the click
        EXPECT_EQ(apart, 0.0f);
    }
}

// An MFX program chosen by its text, with Mod Amt 0 at the "1x" clock (23400 Hz) on a mode, answering a
// click with dry off, and where the same click's onset (a quarter of its peak) comes through "Pass-trough".
struct mfx_click_response {
    std::vector<float> left, right;
    std::size_t reference; // the pass-through's onset
    float peak;            // the pass-through's peak
};

mfx_click_response mfx_click(char const* program, char const* modtype, char const* mode, int blocks_after)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const run = [&](char const* chosen) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 56, 75);
        choose_text(host, "revorur_algorithm_01", chosen);
        choose_text(host, "revorur_modtype_01", modtype);
        choose_text(host, "revorur_clock_01", "1x");
        choose_text(host, "revorur_mode_01", mode);
        EXPECT_TRUE(host.set("revorur_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("revorur_dry_01", 0.0f));
        return host.run(click, settle_blocks + blocks_after);
    };
    auto const through = run("Pass-trough");
    float peak = 0.0f;
    for (float x : through[0])
        peak = std::max(peak, std::fabs(x));
    std::size_t reference = click_at;
    while (reference < through[0].size() && std::fabs(through[0][reference]) < 0.25f * peak)
        ++reference;
    auto out = run(program);
    return {std::move(out[0]), std::move(out[1]), reference, peak};
}

// The first host sample at or after `from` that reaches a quarter of `level` times the click's peak.
std::size_t mfx_onset(mfx_click_response const& r, std::vector<float> const& side, std::size_t from, double level)
{
    float const threshold = static_cast<float>(0.25 * level) * r.peak;
    while (from < side.size() && std::fabs(side[from]) < threshold)
        ++from;
    return from;
}

double ms_after_reference(mfx_click_response const& r, std::size_t k)
{
    return 1000.0 * (static_cast<double>(k) - static_cast<double>(r.reference)) / rate;
}

// The largest magnitude within `spread` host samples of `at`, over the click's peak.
float mfx_level(mfx_click_response const& r, std::vector<float> const& side, std::size_t at, std::size_t spread = 8)
{
    float most = 0.0f;
    for (std::size_t k = at - spread; k <= at + spread && k < side.size(); ++k)
        most = std::max(most, std::fabs(side[k]));
    return most / r.peak;
}

// "7. ECHO MED FLAT AMBI" ("Lerp/Mod1"): its repeat of a click comes 7385 device samples (315.6 ms) after
// the pass-through's, on the same sample on both sides and alike there (each chain's three sections
// pass -1/2 at once: -1/8), on both engines.
TEST(emulations_host, mfx_echo_med_flat_ambi_repeats_a_click_315_ms_late_on_both_sides)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("7. ECHO MED FLAT AMBI", "Lerp/Mod1", mode, 160);
        auto const left = mfx_onset(r, r.left, r.reference, 1.0 / 8.0);
        auto const right = mfx_onset(r, r.right, r.reference, 1.0 / 8.0);
        EXPECT_NEAR(ms_after_reference(r, left), 1000.0 * 7385.0 / 23400.0, 0.05); // within 2.4 host samples
        EXPECT_EQ(left, right);
        ASSERT_LT(left + 8, r.left.size());
        EXPECT_NEAR(mfx_level(r, r.left, left), 1.0f / 8.0f, 0.02f);
        for (std::size_t k = left - 8; k <= left + 8; ++k)
            EXPECT_NEAR(r.left[k], r.right[k], 0.01f * r.peak) << k;
    }
}

// "19. ECHO SHORT FLAT WIDE" ("Zohl/Mod1"): 2581 device samples (110.3 ms) after the pass-through's, on
// both sides, each side one chain's nine halvings less a quarter of the other's: -3/2048 of the click.
TEST(emulations_host, mfx_echo_short_flat_wide_repeats_a_click_110_ms_late_on_both_sides)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("19. ECHO SHORT FLAT WIDE", "Zohl/Mod1", mode, 60);
        auto const left = mfx_onset(r, r.left, r.reference, 3.0 / 2048.0);
        auto const right = mfx_onset(r, r.right, r.reference, 3.0 / 2048.0);
        EXPECT_NEAR(ms_after_reference(r, left), 1000.0 * 2581.0 / 23400.0, 0.05);
        EXPECT_EQ(left, right);
    }
}

// "26. 2TAP SHORT FLAT WIDE" ("Zohl/Mod1"): the right side first, 3890 device samples (166.24 ms) after
// the pass-through's, the left 211 device samples later, each at the click's level.
TEST(emulations_host, mfx_2tap_short_flat_wide_repeats_a_click_right_first)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("26. 2TAP SHORT FLAT WIDE", "Zohl/Mod1", mode, 90);
        auto const right = mfx_onset(r, r.right, r.reference, 1.0);
        auto const left = mfx_onset(r, r.left, r.reference, 1.0);
        EXPECT_NEAR(ms_after_reference(r, right), 1000.0 * 3890.0 / 23400.0, 0.05);
        EXPECT_NEAR(ms_after_reference(r, left) - ms_after_reference(r, right), 1000.0 * 211.0 / 23400.0, 0.05);
        ASSERT_LT(left + 8, r.left.size());
        EXPECT_NEAR(mfx_level(r, r.right, right), 1.0f, 0.06f);
        EXPECT_NEAR(mfx_level(r, r.left, left), 1.0f, 0.06f);
    }
}

// "37. REGEN MED FLAT" ("Zohl/Mod1"): the echo 14002 device samples (598.38 ms) after the pass-through's,
// then again 14000 device samples later at half its level (6 dB lower).
TEST(emulations_host, mfx_regen_med_flat_repeats_a_click_at_half_level)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("37. REGEN MED FLAT", "Zohl/Mod1", mode, 470);
        auto const first = mfx_onset(r, r.left, r.reference, 1.0);
        EXPECT_NEAR(ms_after_reference(r, first), 1000.0 * 14002.0 / 23400.0, 0.05);
        auto const second = mfx_onset(r, r.left, first + 200, 0.5);
        EXPECT_NEAR(ms_after_reference(r, second) - ms_after_reference(r, first), 1000.0 * 14000.0 / 23400.0, 0.05);
        ASSERT_LT(second + 8, r.left.size());
        float const level = mfx_level(r, r.left, first);
        EXPECT_NEAR(level, 1.0f, 0.06f);
        EXPECT_NEAR(mfx_level(r, r.left, second) / level, 0.5f, 0.04f);
    }
}

// MV2's "70. 35 Msec" on 16 bits with its defaults (no modulation, the "1x" clock of 31500 Hz): the wet
// path alone returns a click 1172 device samples after "Pass-trough" does, 1786 host samples at 48 kHz.
TEST(emulations_host, mv2_35_msec_echoes_a_click_one_line_length_late)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float peak;
    };
    auto const loudest = [&](int program, char const* text) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose(host, "redidede2_algorithm_01", program, 128);
        auto* algorithm = parameter_named(*host.plugin, "redidede2_algorithm_01");
        EXPECT_EQ(algorithm->getCurrentValueAsText(), text);
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 40); // 0.1 s after the click
        arrival a{0, 0.0f};
        float sides_apart = 0.0f;
        for (std::size_t k = click_at; k < out[0].size(); ++k) {
            EXPECT_TRUE(std::isfinite(out[0][k]));
            sides_apart = std::max(sides_apart, std::fabs(out[0][k] - out[1][k]));
            if (std::fabs(out[0][k]) > a.peak)
                a = {k, std::fabs(out[0][k])};
        }
        EXPECT_EQ(sides_apart, 0.0f) << "both sides read the line alike";
        return a;
    };
    arrival const through = loudest(0, "Pass-trough");
    arrival const echo = loudest(70, "70. 35 Msec");
    double const late = static_cast<double>(echo.at) - static_cast<double>(through.at);
    EXPECT_NEAR(late, 1172.0 * rate / 31500.0, 2.0);
    EXPECT_NEAR(echo.peak / through.peak, 1.0, 0.1) << "one echo at the input's level";
}

// MV2's "9. Medium Dark .5 Sec" on 16 bits at the "1x" clock of 31500 Hz: the wet path answers a click
// with a tail whose first sound comes 121 device samples (184 host samples at 48 kHz) after "Pass-trough"
// returns the click, the right side's shortest tap, and that still rings, quieter, half a second later.
TEST(emulations_host, mv2_medium_dark_answers_a_click_with_a_decaying_stereo_tail)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const play = [&](int program, char const* text) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", text);
        choose_text(host, "redidede2_mode_01", "16bit A/D");
        EXPECT_EQ(parameter_named(*host.plugin, "redidede2_algorithm_01")->getCurrentValueAsText(), text) << program;
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto out = host.run(click, settle_blocks + 230); // 0.6 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (float x : out[c])
                EXPECT_TRUE(std::isfinite(x));
        return out;
    };
    auto const through = play(0, "Pass-trough");
    auto const reverb = play(9, "9. Medium Dark .5 Sec");

    auto const first_above = [](std::vector<float> const& x, float level) {
        for (std::size_t k = click_at; k < x.size(); ++k)
            if (std::fabs(x[k]) > level)
                return k;
        return x.size();
    };
    float peak = 0.0f;
    for (std::size_t k = click_at; k < through[1].size(); ++k)
        peak = std::max(peak, std::fabs(through[1][k]));
    double const late = static_cast<double>(first_above(reverb[1], 0.01f * peak)) -
                        static_cast<double>(first_above(through[1], 0.01f * peak));
    EXPECT_NEAR(late, 121.0 * rate / 31500.0, 3.0);

    auto const window = [&](std::size_t c, double from_s, double to_s) {
        return rms(reverb[c], click_at + static_cast<std::size_t>(from_s * rate), click_at + static_cast<std::size_t>(to_s * rate));
    };
    for (std::size_t c = 0; c < 2; ++c) {
        double const early = window(c, 0.01, 0.11);
        double const late_tail = window(c, 0.45, 0.55);
        EXPECT_GT(early, 1e-3) << "channel " << c;
        EXPECT_GT(late_tail, 0.0) << "channel " << c << " still rings";
        EXPECT_LT(late_tail, 0.3 * early) << "channel " << c << " decays";
    }
    double apart = 0.0;
    for (std::size_t k = click_at; k < reverb[0].size(); ++k)
        apart = std::max(apart, std::fabs(static_cast<double>(reverb[0][k]) - reverb[1][k]));
    EXPECT_GT(apart, 1e-3) << "the two sides take other taps";
    EXPECT_LT(rms(reverb[2], 0, reverb[2].size()), 1e-9) << "only bus 1 carries the unit";
}

// MV2's reverbs and gates on 16 bits, each chosen with its converter mode through the parameters: a click
// against "Pass-trough" with the dry path off. A reverb leaves a tail long after the click; the slow gate's
// answer is a burst that ends.
struct mv2_click {
    std::vector<std::vector<float>> out;
    std::size_t click_at;
    float peak;
};

mv2_click mv2_answer_to_a_click(int program, char const* text, int mode, char const* mode_text, double seconds)
{
    rig host(rate, block, {});
    choose(host, "fx_type_01", 55, 75);
    (void)host.run([](int, int) { return 0.0f; }, 75);
    choose(host, "redidede2_algorithm_01", program, 128);
    choose(host, "redidede2_mode_01", mode, 32);
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_algorithm_01")->getCurrentValueAsText(), text);
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_mode_01")->getCurrentValueAsText(), mode_text);
    EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
    (void)host.run([](int, int) { return 0.0f; }, 150); // the fade and the takeover
    EXPECT_EQ(host.plugin->getLatencySamples(), 0);
    constexpr std::size_t click_at = 480;
    auto out = host.run([](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; },
                        static_cast<int>(seconds * rate) / block);
    float peak = 0.0f;
    for (std::size_t c = 0; c < 2; ++c) {
        for (float x : out[c]) {
            EXPECT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
    }
    return {std::move(out), click_at, peak};
}

// The loudest sample of channel `c` from `from` s to `to` s after the click, in dB below the peak.
double mv2_window_db(mv2_click const& a, std::size_t c, double from, double to)
{
    float loudest = 0.0f;
    for (auto k = a.click_at + static_cast<std::size_t>(from * rate); k < a.click_at + static_cast<std::size_t>(to * rate); ++k)
        loudest = std::max(loudest, std::fabs(a.out[c][k]));
    return 20.0 * std::log10(std::max(loudest, 1e-12f) / a.peak);
}

TEST(emulations_host, mv2s_reverbs_leave_a_tail_after_a_click)
{
    struct case_ {
        int program;
        char const* text;
        int mode;
        char const* mode_text;
        double tail_at; // s after the click
    };
    for (auto const& c : {case_{6, "6. Large Bright 1.2 Sec", 2, "16bit A/D", 0.8},
                          case_{29, "29. Xlarge Warm 15.0 Sec", 3, "16bit A/D Dt", 3.0}}) {
        SCOPED_TRACE(c.text);
        auto const a = mv2_answer_to_a_click(c.program, c.text, c.mode, c.mode_text, c.tail_at + 0.2);
        ASSERT_GT(a.peak, 0.005f) << "the program answers the click";
        for (std::size_t ch = 0; ch < 2; ++ch)
            EXPECT_GT(mv2_window_db(a, ch, c.tail_at, c.tail_at + 0.1), -60.0) << "channel " << ch;
    }
}

TEST(emulations_host, mv2s_slow_gate_answers_a_click_with_a_burst_that_ends)
{
    auto const a = mv2_answer_to_a_click(31, "31. Slow Gate 200 Msec", 0, "13bit A/D", 2.0);
    ASSERT_GT(a.peak, 0.005f) << "the program answers the click";
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_GT(mv2_window_db(a, ch, 0.1, 0.2), -20.0) << "the burst, channel " << ch;
        EXPECT_LT(mv2_window_db(a, ch, 1.5, 1.9), -60.0) << "after it, channel " << ch;
    }
}

// The same program on float memory, chosen by its texts: "70. 35 Msec" in "Full Float", held
// ("Zohl/Mod1", Mod Amt 0) at the "1x" clock, returns a click 1172 device samples after "Pass-trough" does
// (1786 host samples at 48 kHz), at its level, with no latency reported.
TEST(emulations_host, mv2_35_msec_on_float_memory_echoes_a_click_one_line_length_late)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float peak;
    };
    auto const loudest = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "Full Float");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 40); // 0.1 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        arrival a{0, 0.0f};
        for (std::size_t k = click_at; k < out[0].size(); ++k) {
            EXPECT_TRUE(std::isfinite(out[0][k]) && std::isfinite(out[1][k]));
            if (std::fabs(out[0][k]) > a.peak)
                a = {k, std::fabs(out[0][k])};
        }
        return a;
    };
    arrival const through = loudest("Pass-trough");
    arrival const echo = loudest("70. 35 Msec");
    double const late = static_cast<double>(echo.at) - static_cast<double>(through.at);
    EXPECT_NEAR(late, 1172.0 * rate / 31500.0, 2.0);
    EXPECT_NEAR(echo.peak / through.peak, 1.0, 0.1) << "one echo at the input's level";
}

// MV2's "21. Large Warm 2.2 Sec" on 16 bits, set through the parameters: a click comes back as a tail
// that still sounds half a second later and has fallen a good deal by two and a half seconds.
TEST(emulations_host, mv2_large_warm_2_2_sec_answers_a_click_with_a_decaying_tail)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 55, 75);
    choose(host, "redidede2_algorithm_01", 21, 128);
    choose(host, "redidede2_mode_01", 2, 32);
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_algorithm_01")->getCurrentValueAsText(), "21. Large Warm 2.2 Sec");
    EXPECT_EQ(parameter_named(*host.plugin, "redidede2_mode_01")->getCurrentValueAsText(), "16bit A/D");
    ASSERT_TRUE(host.set("redidede2_dry_01", 0.0f));
    (void)host.run([](int, int) { return 0.0f; }, 150); // the fade of 0.15 s and the takeover

    constexpr int click_at = 480;
    auto const out = host.run([](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; },
                              static_cast<int>(3.0 * rate) / block);
    EXPECT_EQ(host.plugin->getLatencySamples(), 0);
    float peak = 0.0f;
    for (std::size_t c = 0; c < 2; ++c) {
        for (float x : out[c]) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
    }
    ASSERT_GT(peak, 1e-3f) << "the program answers the click";

    // RMS of both sides over 0.2 s from `seconds` after the click.
    auto const tail = [&](double seconds) {
        auto const from = static_cast<std::size_t>(click_at + seconds * rate);
        auto const to = from + static_cast<std::size_t>(0.2 * rate);
        return std::sqrt(0.5 * (rms(out[0], from, to) * rms(out[0], from, to) + rms(out[1], from, to) * rms(out[1], from, to)));
    };
    double const half_second = tail(0.5);
    EXPECT_GT(half_second, 1e-4) << "a tail, not one echo";
    EXPECT_GT(20.0 * std::log10(half_second / peak), -50.0);
    EXPECT_LT(tail(2.5), 0.25 * half_second) << "and it decays";
    EXPECT_LT(rms(out[2], 0, out[2].size()), 1e-9) << "only bus 1 carries the unit";
}

// MV2's "44. Reverse 150 Msec" in "16bit A/D" at the "1x" clock, wet only: a click swells through the
// bank's taps and then comes back whole through the long tap, negated, L(14062) = 7031 device samples
// after "Pass-trough" returns it (7031 / 31500 s, 10714 host samples at 48 kHz).
TEST(emulations_host, mv2_reverse_150_msec_returns_a_click_negated_after_its_swell)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float value;
        double swell; // the loudest output between the click and a millisecond before the arrival
    };
    auto const loudest = [&](char const* text) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", text);
        choose_text(host, "redidede2_mode_01", "16bit A/D");
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 90); // 0.24 s after the click
        arrival a{0, 0.0f, 0.0};
        for (std::size_t k = click_at; k < out[0].size(); ++k) {
            EXPECT_TRUE(std::isfinite(out[0][k]) && std::isfinite(out[1][k]));
            if (std::fabs(out[0][k]) > std::fabs(a.value))
                a = {k, out[0][k], 0.0};
        }
        for (std::size_t k = click_at; k + 48 < a.at; ++k)
            a.swell = std::max(a.swell, static_cast<double>(std::fabs(out[0][k])));
        return a;
    };
    arrival const through = loudest("Pass-trough");
    arrival const back = loudest("44. Reverse 150 Msec");
    double const late = static_cast<double>(back.at) - static_cast<double>(through.at);
    EXPECT_NEAR(late, 7031.0 * rate / 31500.0, 2.0);
    EXPECT_GT(through.value, 0.0f);
    EXPECT_NEAR(back.value / through.value, -1.0, 0.1) << "the click itself, negated, at its level";
    EXPECT_GT(back.swell, 0.002 * through.value) << "a swell before it";
    EXPECT_LT(back.swell, 0.5 * through.value);
}

// MV2's "36. Fast Gate 75 Msec" on "16bit A/D" with hold reads ("Zohl/Mod1", no modulation, the "1x" clock
// of 31500 Hz): the wet path answers a click 1663 device samples after "Pass-trough" does, 2534 host
// samples at 48 kHz, with a burst of echoes that has ended 0.4 s after the click.
TEST(emulations_host, mv2_fast_gate_75_msec_answers_a_click_with_a_burst_that_ends)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const response = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "16bit A/D");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        return host.run(click, settle_blocks + 240)[0]; // 0.64 s after the click
    };
    auto const through = response("Pass-trough");
    auto const gate = response("36. Fast Gate 75 Msec");
    float through_peak = 0.0f, gate_peak = 0.0f;
    for (std::size_t k = click_at; k < gate.size(); ++k) {
        ASSERT_TRUE(std::isfinite(gate[k]));
        through_peak = std::max(through_peak, std::fabs(through[k]));
        gate_peak = std::max(gate_peak, std::fabs(gate[k]));
    }
    ASSERT_GT(gate_peak, 0.001f) << "the gate answers";
    // Where each first passes -54 dB of the click through "Pass-trough": the gate's first echo lies some
    // 15 dB above that, so both onsets sit on their first pulse's rising edge.
    auto const onset = [&](std::vector<float> const& x) {
        std::size_t k = click_at;
        while (k < x.size() && std::fabs(x[k]) < 0.002f * through_peak)
            ++k;
        return k;
    };
    double const late = static_cast<double>(onset(gate)) - static_cast<double>(onset(through));
    EXPECT_NEAR(late, 1663.0 * rate / 31500.0, 6.0);
    float after = 0.0f;
    for (std::size_t k = click_at + static_cast<std::size_t>(0.4 * rate); k < gate.size(); ++k)
        after = std::max(after, std::fabs(gate[k]));
    EXPECT_LT(20.0 * std::log10(std::max(after, 1e-12f) / gate_peak), -60.0) << "the burst has ended";
}

TEST(emulations_host, mv1s_longest_reverb_still_rings_five_seconds_after_its_input)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 54, 75);
    (void)host.run([](int, int) { return 0.0f; }, 150);
    choose(host, "redidede_algorithm_01", 49, 128);
    auto* algorithm = parameter_named(*host.plugin, "redidede_algorithm_01");
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->getCurrentValueAsText(), "50. 20 Sec EX. LARGE DARK");
    ASSERT_TRUE(host.set("redidede_dry_01", 0.0f));
    (void)host.run([](int, int) { return 0.0f; }, 150); // the fade and the takeover

    // 0.5 s of a 300 Hz tone on bus 1, then 5.2 s of silence.
    int const tone = 24000;
    double const level = 0.3;
    auto const input = [&](int channel, int index) {
        return channel < 2 && index < tone ? static_cast<float>(level * std::sin(2.0 * std::numbers::pi * 300.0 * index / rate))
                                           : 0.0f;
    };
    auto const out = host.run(input, (tone + 250000) / block);
    for (std::size_t c = 0; c < 2; ++c)
        for (float x : out[c])
            ASSERT_TRUE(std::isfinite(x));

    // Both channels over 100 ms from 5 s after the tone: above -60 dB of the tone's RMS (about -8 dB on
    // the default 13-bit engine).
    std::size_t const from = tone + 240000;
    double const tail = std::sqrt(0.5 * (rms(out[0], from, from + 4800) * rms(out[0], from, from + 4800)
                                         + rms(out[1], from, from + 4800) * rms(out[1], from, from + 4800)));
    double const db = 20.0 * std::log10(tail / (level / std::sqrt(2.0)));
    EXPECT_GT(db, -60.0);
}

TEST(emulations_host, mv1s_10_second_hall_still_rings_three_seconds_after_its_input)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 54, 75);
    (void)host.run([](int, int) { return 0.0f; }, 150);
    choose(host, "redidede_algorithm_01", 45, 128);
    auto* algorithm = parameter_named(*host.plugin, "redidede_algorithm_01");
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->getCurrentValueAsText(), "46. 10 Sec LARGE BRIGHT");
    ASSERT_TRUE(host.set("redidede_dry_01", 0.0f));
    (void)host.run([](int, int) { return 0.0f; }, 150); // the fade and the takeover

    // 0.5 s of a 300 Hz tone on bus 1, then 3.2 s of silence.
    int const tone = 24000;
    double const level = 0.3;
    auto const input = [&](int channel, int index) {
        return channel < 2 && index < tone ? static_cast<float>(level * std::sin(2.0 * std::numbers::pi * 300.0 * index / rate))
                                           : 0.0f;
    };
    auto const out = host.run(input, (tone + 154000) / block);
    for (std::size_t c = 0; c < 2; ++c)
        for (float x : out[c])
            ASSERT_TRUE(std::isfinite(x));

    // Both channels over 100 ms from 3 s after the tone: above -60 dB of the tone's RMS.
    std::size_t const from = tone + 144000;
    double const tail = std::sqrt(0.5 * (rms(out[0], from, from + 4800) * rms(out[0], from, from + 4800)
                                         + rms(out[1], from, from + 4800) * rms(out[1], from, from + 4800)));
    double const db = 20.0 * std::log10(tail / (level / std::sqrt(2.0)));
    EXPECT_GT(db, -60.0);
    EXPECT_LT(rms(out[2], 0, out[2].size()), 1e-9) << "only bus 1 carries the unit";
}

// MV2's "12. Large Warm 1.0 Sec" on float memory, chosen by its texts: "Float 16b A/D" with hold reads
// ("Zohl/Mod1", Mod Amt 0) at the "1x" clock (31500 Hz). The loop's first arrival, 0.1 of the click, comes
// back on the right 488 device samples after "Pass-trough" returns the click (744 host samples at 48 kHz)
// and on the left 821 (1251), with no latency reported.
TEST(emulations_host, mv2_large_warm_1_0_sec_on_float_memory_returns_a_click_at_a_tenth_on_each_side)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const response = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "Float 16b A/D");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto out = host.run(click, settle_blocks + 60); // 0.16 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        return out;
    };
    struct arrival {
        std::size_t at;
        float peak;
    };
    // The loudest sample of the first pulse on `channel` that passes 2 % of `level`.
    auto const first_pulse = [](std::vector<float> const& x, float level) {
        std::size_t k = click_at;
        while (k < x.size() && std::fabs(x[k]) < 0.02f * level)
            ++k;
        arrival a{k, 0.0f};
        for (std::size_t j = k; j < std::min(x.size(), k + 8); ++j) {
            EXPECT_TRUE(std::isfinite(x[j]));
            if (std::fabs(x[j]) > a.peak)
                a = {j, std::fabs(x[j])};
        }
        return a;
    };
    auto const through = response("Pass-trough");
    auto const warm = response("12. Large Warm 1.0 Sec");
    arrival const click_back = first_pulse(through[1], 0.5f);
    ASSERT_GT(click_back.peak, 0.1f);
    struct side {
        std::size_t channel;
        double device_samples;
    };
    for (side const s : {side{1, 488.0}, side{0, 821.0}}) {
        arrival const a = first_pulse(warm[s.channel], click_back.peak);
        double const late = static_cast<double>(a.at) - static_cast<double>(click_back.at);
        EXPECT_NEAR(late, s.device_samples * rate / 31500.0, 2.0) << "channel " << s.channel;
        EXPECT_NEAR(a.peak / click_back.peak, 0.1, 0.02) << "channel " << s.channel;
    }
}

// "52. REVERB LONG HPF" ("Zohl/Mod1"): the right side answers a click first, 22 device samples after the
// pass-through (the loop head read 21 back, behind the diffuser's one sample), at 1/128 of it; the left
// side 780 device samples later through its longer tap of the same line; then a dense tail that decays.
TEST(emulations_host, mfx_reverb_long_hpf_answers_right_first_then_decays_densely)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("52. REVERB LONG HPF", "Zohl/Mod1", mode, 900);
        auto const right = mfx_onset(r, r.right, r.reference, 1.0 / 128.0);
        auto const left = mfx_onset(r, r.left, r.reference, 1.0 / 128.0);
        EXPECT_NEAR(ms_after_reference(r, right), 1000.0 * 22.0 / 23400.0, 0.05);
        EXPECT_NEAR(ms_after_reference(r, left) - ms_after_reference(r, right), 1000.0 * 780.0 / 23400.0, 0.05);
        auto const span = [&](double from_s, double to_s, std::size_t& dense) {
            double e = 0.0;
            dense = 0;
            auto const a = r.reference + static_cast<std::size_t>(from_s * rate);
            auto const b = std::min(r.left.size(), r.reference + static_cast<std::size_t>(to_s * rate));
            for (std::size_t k = a; k < b; ++k) {
                e += double(r.left[k]) * r.left[k] + double(r.right[k]) * r.right[k];
                dense += std::fabs(r.left[k]) > 1e-5f * r.peak ? 1 : 0;
            }
            return e;
        };
        std::size_t dense_early = 0, dense_late = 0;
        double const early = span(0.3, 0.8, dense_early), late = span(1.7, 2.2, dense_late);
        EXPECT_GT(dense_early, static_cast<std::size_t>(0.9 * 0.5 * rate));
        EXPECT_GT(late, 0.0);
        EXPECT_LT(late, 0.5 * early);
    }
}

// "53. REVERB REVERSE" ("Zohl/Mod1"): a swell that grows toward its end, then the click itself at its own
// level on both sides 14000 device samples (598.29 ms) after the pass-through's.
TEST(emulations_host, mfx_reverb_reverse_swells_then_returns_the_click_on_both_sides)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("53. REVERB REVERSE", "Zohl/Mod1", mode, 300);
        for (auto const* side : {&r.left, &r.right}) {
            auto const direct = mfx_onset(r, *side, r.reference + static_cast<std::size_t>(0.59 * rate), 1.0);
            EXPECT_NEAR(ms_after_reference(r, direct), 1000.0 * 14000.0 / 23400.0, 0.05);
            ASSERT_LT(direct + 8, side->size());
            EXPECT_NEAR(mfx_level(r, *side, direct), 1.0f, 0.1f);
            // The swell: more energy in its last 100 ms before the click than in its first.
            auto const energy = [&](double from_ms, double to_ms) {
                double e = 0.0;
                for (auto k = r.reference + static_cast<std::size_t>(from_ms * rate / 1000.0);
                     k < r.reference + static_cast<std::size_t>(to_ms * rate / 1000.0); ++k)
                    e += double((*side)[k]) * (*side)[k];
                return e;
            };
            EXPECT_GT(energy(480.0, 580.0), 4.0 * energy(40.0, 140.0));
            EXPECT_GT(energy(40.0, 140.0), 0.0);
        }
    }
}

// MV2's "92. Multitap" chosen by its text on "16bit A/D" and on "Full Float", held ("Zohl/Mod1") at the
// "1x" clock (31500 Hz): a click comes back as a train of echoes, the first from its shortest tap L(1562)
// = 781 device samples after the click through "Pass-trough" (-1/2, on the right), the last from its
// longest, L(27996) = 13998 (-1/128, also on the right); the left side's first echo, L(2242) = 1121, comes
// later.
TEST(emulations_host, mv2_multitap_answers_a_click_with_a_train_of_echoes)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    for (char const* mode : {"16bit A/D", "Full Float"}) {
        SCOPED_TRACE(mode);
        auto const played = [&](char const* program) {
            rig host(rate, block, {});
            choose(host, "fx_type_01", 55, 75);
            choose_text(host, "redidede2_algorithm_01", program);
            choose_text(host, "redidede2_mode_01", mode);
            choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
            choose_text(host, "redidede2_clock_01", "1x");
            EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
            EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
            auto const out = host.run(click, settle_blocks + 180); // 0.48 s after the click
            EXPECT_EQ(host.plugin->getLatencySamples(), 0);
            for (auto const& side : out)
                for (std::size_t k = click_at; k < side.size(); ++k)
                    EXPECT_TRUE(std::isfinite(side[k]));
            return out;
        };
        auto const through = played("Pass-trough");
        auto const peak_at = static_cast<std::size_t>(std::distance(
            through[1].begin(), std::max_element(through[1].begin(), through[1].end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); })));
        float const peak = std::fabs(through[1][peak_at]);
        auto const echoes = played("92. Multitap");
        // The first and the last host sample above a share of an echo's level, relative to the click.
        auto const first_above = [&](std::vector<float> const& x, float level) {
            for (std::size_t k = click_at; k < x.size(); ++k)
                if (std::fabs(x[k]) > level)
                    return static_cast<double>(k) - static_cast<double>(peak_at);
            return -1.0;
        };
        auto const last_above = [&](std::vector<float> const& x, float level) {
            for (std::size_t k = x.size(); k-- > static_cast<std::size_t>(click_at);)
                if (std::fabs(x[k]) > level)
                    return static_cast<double>(k) - static_cast<double>(peak_at);
            return -1.0;
        };
        double const per_device_sample = rate / 31500.0;
        EXPECT_NEAR(first_above(echoes[1], 0.25f * peak), 781.0 * per_device_sample, 2.0);
        EXPECT_NEAR(first_above(echoes[0], 0.25f * peak), 1121.0 * per_device_sample, 2.0);
        EXPECT_NEAR(last_above(echoes[1], 0.5f * peak / 128.0f), 13998.0 * per_device_sample, 2.0);
        EXPECT_LT(last_above(echoes[0], 0.5f * peak / 128.0f), last_above(echoes[1], 0.5f * peak / 128.0f));
        // Between the first and the last the right side holds many distinct echoes.
        int peaks = 0;
        for (std::size_t k = peak_at + 1100; k + 1 < echoes[1].size(); ++k) {
            float const a = std::fabs(echoes[1][k]);
            if (a > 0.5f * peak / 128.0f && a > std::fabs(echoes[1][k - 1]) && a >= std::fabs(echoes[1][k + 1]))
                ++peaks;
        }
        EXPECT_GE(peaks, 20) << "25 taps on the right";
        // The first echo at half the click's level, inverted.
        auto const first = static_cast<std::size_t>(static_cast<double>(peak_at) + 781.0 * per_device_sample);
        float loudest = 0.0f;
        for (std::size_t k = first - 8; k <= first + 8; ++k)
            if (std::fabs(echoes[1][k]) > std::fabs(loudest))
                loudest = echoes[1][k];
        EXPECT_NEAR(loudest / peak, -0.5, 0.05);
    }
}

// The same program on float memory, chosen by its texts: "44. Reverse 150 Msec" in "Full Float", held
// ("Zohl/Mod1", Mod Amt 0) at the "1x" clock, swells and then returns a click negated at its level,
// 7031 device samples after "Pass-trough" does, with no latency reported.
TEST(emulations_host, mv2_reverse_150_msec_on_float_memory_returns_a_click_negated_after_its_swell)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float value;
        double swell; // the loudest output between the click and a millisecond before the arrival
    };
    auto const loudest = [&](char const* text) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", text);
        choose_text(host, "redidede2_mode_01", "Full Float");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 90); // 0.24 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        arrival a{0, 0.0f, 0.0};
        for (std::size_t k = click_at; k < out[0].size(); ++k) {
            EXPECT_TRUE(std::isfinite(out[0][k]) && std::isfinite(out[1][k]));
            if (std::fabs(out[0][k]) > std::fabs(a.value))
                a = {k, out[0][k], 0.0};
        }
        for (std::size_t k = click_at; k + 48 < a.at; ++k)
            a.swell = std::max(a.swell, static_cast<double>(std::fabs(out[0][k])));
        return a;
    };
    arrival const through = loudest("Pass-trough");
    arrival const back = loudest("44. Reverse 150 Msec");
    double const late = static_cast<double>(back.at) - static_cast<double>(through.at);
    EXPECT_NEAR(late, 7031.0 * rate / 31500.0, 2.0);
    EXPECT_GT(through.value, 0.0f);
    EXPECT_NEAR(back.value / through.value, -1.0, 0.1) << "the click itself, negated, at its level";
    EXPECT_GT(back.swell, 0.002 * through.value) << "a swell before it";
    EXPECT_LT(back.swell, 0.5 * through.value);
}

// MV2's "1. Small Bright .1 Sec" on float memory ("Float 16b A/D"), held ("Zohl/Mod1", Mod Amt 0) at the
// "1x" clock (31500 Hz), wet only: the diffuser's first output, -0.1335 of the click, comes back on the
// right 13 device samples after "Pass-trough" returns the click (20 host samples at 48 kHz) and on the
// left 104 (158), and the tail has died away within a third of a second; no latency reported.
TEST(emulations_host, mv2_small_bright_on_float_memory_answers_a_click_right_first)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const run = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "Float 16b A/D");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto out = host.run(click, settle_blocks + 150); // 0.4 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        return out;
    };
    auto const through = run("Pass-trough");
    std::size_t through_at = click_at;
    for (std::size_t k = click_at; k < through[0].size(); ++k)
        if (std::fabs(through[0][k]) > std::fabs(through[0][through_at]))
            through_at = k;
    float const peak = through[0][through_at];
    ASSERT_GT(std::fabs(peak), 0.1f);

    auto const reverb = run("1. Small Bright .1 Sec");
    constexpr float level = 0.13348388671875f;
    // The loudest sample just after the side first reaches half the expected level.
    auto const arrival = [&](std::vector<float> const& side) {
        std::size_t k = click_at;
        while (k < side.size() && std::fabs(side[k]) < 0.5f * level * std::fabs(peak))
            ++k;
        std::size_t at = k;
        for (std::size_t j = k; j < std::min(k + 8, side.size()); ++j)
            if (std::fabs(side[j]) > std::fabs(side[at]))
                at = j;
        return at;
    };
    struct side_case {
        std::size_t channel;
        double late; // host samples after the pass-through's peak
    };
    for (auto const& c : {side_case{1, 13.0 * rate / 31500.0}, side_case{0, 104.0 * rate / 31500.0}}) {
        SCOPED_TRACE(c.channel);
        auto const& side = reverb[c.channel];
        for (float x : side)
            ASSERT_TRUE(std::isfinite(x));
        auto const at = arrival(side);
        ASSERT_LT(at, side.size());
        EXPECT_NEAR(static_cast<double>(at) - static_cast<double>(through_at), c.late, 2.0);
        EXPECT_NEAR(side[at] / peak, -level, 0.1f * level) << "inverted, at the diffuser's gain";
        double const early = rms(side, at, at + static_cast<std::size_t>(0.05 * rate));
        double const late = rms(side, at + static_cast<std::size_t>(0.25 * rate), at + static_cast<std::size_t>(0.3 * rate));
        EXPECT_LT(late, 1e-2 * early) << "then decays, 40 dB within a quarter of a second";
    }
}

// MV2's "19. Medum Bright 1.65 Sec" on float memory, chosen through the parameters: in "Float 16b A/D",
// held ("Zohl/Mod1", Mod Amt 0) at the "1x" clock, a click comes back at 0.75 of its level through the
// program's two taps of its input, L(356) = 178 device samples after "Pass-trough" on the left (271 host
// samples at 48 kHz) and L(1022) = 511 on the right (779); everything else arrives through its predelay
// of 2000 device samples. No latency is reported.
TEST(emulations_host, mv2_medium_bright_1_65_sec_on_float_memory_answers_a_click_through_its_input_taps)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    constexpr std::size_t before_the_loops = 2000 * 48000 / 31500;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    struct arrival {
        std::size_t at;
        float peak;
    };
    auto const loudest = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "Float 16b A/D");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto const out = host.run(click, settle_blocks + 30); // past the window below
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        std::array<arrival, 2> a{};
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t k = click_at; k < click_at + before_the_loops; ++k) {
                EXPECT_TRUE(std::isfinite(out[c][k]));
                if (std::fabs(out[c][k]) > a[c].peak)
                    a[c] = {k, std::fabs(out[c][k])};
            }
        return a;
    };
    auto const through = loudest("Pass-trough");
    auto const answer = loudest("19. Medum Bright 1.65 Sec");
    double const device_samples[] = {178.0, 511.0};
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        double const late = static_cast<double>(answer[c].at) - static_cast<double>(through[c].at);
        EXPECT_NEAR(late, device_samples[c] * rate / 31500.0, 2.0);
        EXPECT_NEAR(answer[c].peak / through[c].peak, 0.75, 0.075);
    }
}

// MV2's "38. Fast Gate 100 Msec" on float memory, set with "Float 16b A/D" and "Zohl/Mod1" through the
// parameters (Mod Amt 0, the "1x" clock of 31500 Hz): the wet path answers a click 162 device samples after
// "Pass-trough" does (the smoothed input's L(16), the window's first tap L(304) and the chains' L(4)), 247
// host samples at 48 kHz, with a burst that has fallen 60 dB below its peak some 0.17 s after the click.
TEST(emulations_host, mv2_fast_gate_100_msec_on_float_memory_answers_a_click_with_a_burst_that_ends)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int click_at = settle_blocks * block;
    auto const click = [](int channel, int index) { return channel < 2 && index == click_at ? 0.5f : 0.0f; };
    auto const response = [&](char const* program) {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 55, 75);
        choose_text(host, "redidede2_algorithm_01", program);
        choose_text(host, "redidede2_mode_01", "Float 16b A/D");
        choose_text(host, "redidede2_modtype_01", "Zohl/Mod1");
        choose_text(host, "redidede2_clock_01", "1x");
        EXPECT_TRUE(host.set("redidede2_mod_amount_01", 0.0f));
        EXPECT_TRUE(host.set("redidede2_dry_01", 0.0f));
        auto out = host.run(click, settle_blocks + 120)[0]; // 0.32 s after the click
        EXPECT_EQ(host.plugin->getLatencySamples(), 0);
        return out;
    };
    auto const through = response("Pass-trough");
    auto const gate = response("38. Fast Gate 100 Msec");
    float through_peak = 0.0f, gate_peak = 0.0f;
    for (std::size_t k = click_at; k < gate.size(); ++k) {
        ASSERT_TRUE(std::isfinite(gate[k]));
        through_peak = std::max(through_peak, std::fabs(through[k]));
        gate_peak = std::max(gate_peak, std::fabs(gate[k]));
    }
    ASSERT_GT(gate_peak, 0.001f) << "the gate answers";
    // Where each first passes -54 dB of the click through "Pass-trough": the gate's first answer, 3/256 of
    // the click, lies some 15 dB above that, so both onsets sit on their first pulse's rising edge.
    auto const onset = [&](std::vector<float> const& x) {
        std::size_t k = click_at;
        while (k < x.size() && std::fabs(x[k]) < 0.002f * through_peak)
            ++k;
        return k;
    };
    // A threshold crossing lands a sample or so off the peak the other host tests time: the resampler
    // spreads each onset over a few host samples.
    double const late = static_cast<double>(onset(gate)) - static_cast<double>(onset(through));
    EXPECT_NEAR(late, 162.0 * rate / 31500.0, 3.0);
    auto const loudest_db = [&](double from, double to) {
        float loudest = 0.0f;
        for (auto k = click_at + static_cast<std::size_t>(from * rate); k < click_at + static_cast<std::size_t>(to * rate); ++k)
            loudest = std::max(loudest, std::fabs(gate[k]));
        return 20.0 * std::log10(std::max(loudest, 1e-12f) / gate_peak);
    };
    EXPECT_GT(loudest_db(0.05, 0.1), -60.0) << "the window still sounds";
    EXPECT_LT(loudest_db(0.18, 0.32), -60.0) << "the burst has ended";
}

} // namespace

// "62. STEREOGEN WIDE" ("Zohl/Mod1", Mod Amt 0): a pair of plain delays of the input, the right side
// L(300) = 150 device samples (6.41 ms) after the pass-through's click, the left L(600) = 300 (12.82 ms),
// each at the click's level, on both engines.
TEST(emulations_host, mfx_stereogen_wide_returns_a_click_150_samples_late_right_and_300_left)
{
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        SCOPED_TRACE(mode);
        auto const r = mfx_click("62. STEREOGEN WIDE", "Zohl/Mod1", mode, 40);
        auto const right = mfx_onset(r, r.right, r.reference, 1.0);
        auto const left = mfx_onset(r, r.left, r.reference, 1.0);
        EXPECT_NEAR(ms_after_reference(r, right), 1000.0 * 150.0 / 23400.0, 0.05); // within 2.4 host samples
        EXPECT_NEAR(ms_after_reference(r, left), 1000.0 * 300.0 / 23400.0, 0.05);
        EXPECT_NEAR(mfx_level(r, r.right, right), 1.0f, 0.06f); // the resampling phases differ
        EXPECT_NEAR(mfx_level(r, r.left, left), 1.0f, 0.06f);
        // Nothing on either side before its delay.
        float early = 0.0f;
        for (std::size_t k = 0; k + 16 < right; ++k)
            early = std::max({early, std::fabs(r.right[k]), k + 16 < left ? std::fabs(r.left[k]) : 0.0f});
        EXPECT_LT(early, 1e-3f * r.peak);
    }
}

// ":Reverb Qelm TurboMyrtok MFX" through every one of its 64 program choices, each picked by its text, on
// both engines at "1x": a second of noise after the fade comes out finite, without latency, and unlike
// what "Pass-trough" makes of it.
TEST(emulations_host, mfx_every_program_choice_runs_and_sounds_unlike_the_pass_through)
{
    constexpr int settle_blocks = 150; // the fade of 0.15 s and the takeover
    constexpr int noise_from = settle_blocks * block;
    auto const noise = [](int channel, int index) {
        if (channel >= 2 || index < noise_from)
            return 0.0f;
        auto h = static_cast<std::uint32_t>(index) * 2654435761u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        return 0.25f * (static_cast<float>(h & 0xffffu) / 32768.0f - 1.0f);
    };
    std::vector<juce::String> texts;
    {
        rig host(rate, block, {});
        choose(host, "fx_type_01", 56, 75);
        auto* algorithm = parameter_named(*host.plugin, "revorur_algorithm_01");
        ASSERT_NE(algorithm, nullptr);
        int const steps = algorithm->getNumSteps();
        for (int i = 0; i < 64; ++i)
            texts.push_back(algorithm->getText(static_cast<float>(i) / static_cast<float>(steps - 1), 1024));
    }
    ASSERT_EQ(texts.front(), "1. ECHO LONG FLAT AMBI");
    ASSERT_EQ(texts[62], "63. STEREOGEN XWIDE");
    ASSERT_EQ(texts.back(), "Pass-trough");
    for (char const* mode : {"16bit A/D", "Float 16b A/D"}) {
        auto const run = [&](juce::String const& text) {
            rig host(rate, block, {});
            choose(host, "fx_type_01", 56, 75);
            choose_text(host, "revorur_algorithm_01", text);
            choose_text(host, "revorur_clock_01", "1x");
            choose_text(host, "revorur_mode_01", mode);
            EXPECT_TRUE(host.set("revorur_dry_01", 0.0f));
            auto out = host.run(noise, settle_blocks + 375); // a second of noise
            EXPECT_EQ(host.plugin->getLatencySamples(), 0) << text;
            return out;
        };
        auto const through = run("Pass-trough");
        for (juce::String const& text : texts) {
            if (text == "Pass-trough")
                continue;
            SCOPED_TRACE(testing::Message() << mode << ", " << text);
            auto const out = run(text);
            float apart = 0.0f;
            for (std::size_t c = 0; c < 2; ++c) {
                for (float x : out[c])
                    ASSERT_TRUE(std::isfinite(x));
                for (std::size_t k = noise_from; k < out[c].size(); ++k)
                    apart = std::max(apart, std::fabs(out[c][k] - through[c][k]));
            }
            EXPECT_GT(apart, 0.01f);
        }
    }
}

// Each unit ringing with a second of noise, then its input silenced: a program change, or a +6 dB change
// of "In Peak", 0.1 s later fades the ringing out, and from the block that takes the change over the unit
// is silent (below -100 dB of the ringing level), on the 16-bit and on the float engine. The old
// program's output must not come after the fade that hides the change.
TEST(emulations_host, a_change_with_the_input_silenced_leaves_each_unit_silent_after_its_fade)
{
    struct unit_change {
        int type;
        char const* prefix;
        char const* program;
        char const* next_program;
    };
    unit_change const cases[] = {
        {54, "redidede", "28. 2.0 Sec LARGE BRIGHT", "45. 8 Sec LARGE WARM"},
        {55, "redidede2", "26. Large Bright 2.4 Sec", "45. Bloom 1 8 Sec"},
        {56, "revorur", "37. REGEN MED FLAT", "45. SLAP3"},
    };
    constexpr int settle_blocks = 75;  // the fade of 0.15 s and the takeover of the settings
    constexpr int noise_blocks = 375;  // a second
    constexpr int tail_blocks = 38;    // 0.1 s of the tail: the ringing level
    constexpr int change_blocks = 100; // the fade, the takeover and 0.1 s after it
    auto const noise = [](int channel, int index) {
        if (channel >= 2)
            return 0.0f;
        auto h = static_cast<std::uint32_t>(2 * index + channel) * 2654435761u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        return 0.25f * (static_cast<float>(h & 0xffffu) / 32768.0f - 1.0f);
    };
    auto const silence = [](int, int) { return 0.0f; };
    auto id = [](char const* prefix, char const* family) { return std::string(prefix) + "_" + family + "_01"; };
    for (auto const& u : cases) {
        for (char const* mode : {"16bit A/D", "Full Float"}) {
            for (bool const level_change : {false, true}) {
                SCOPED_TRACE(testing::Message() << u.program << ", " << mode << (level_change ? ", In Peak +6 dB" : ", to ")
                                                << (level_change ? "" : u.next_program));
                rig host(rate, block, {});
                ASSERT_NE(host.plugin, nullptr);
                choose(host, "fx_type_01", u.type, 75);
                choose_text(host, id(u.prefix, "algorithm").c_str(), u.program);
                choose_text(host, id(u.prefix, "mode").c_str(), mode);
                ASSERT_TRUE(host.set(id(u.prefix, "dry").c_str(), 0.0f));
                (void)host.run(silence, settle_blocks);
                (void)host.run(noise, noise_blocks);
                auto const tail = host.run(silence, tail_blocks);
                double const ringing = std::sqrt(0.5 * (rms(tail[0], 0, tail[0].size()) * rms(tail[0], 0, tail[0].size())
                                                        + rms(tail[1], 0, tail[1].size()) * rms(tail[1], 0, tail[1].size())));
                ASSERT_GT(ringing, 1e-3) << "the program rings before the change";

                if (level_change) {
                    auto* level = parameter_named(*host.plugin, id(u.prefix, "in_peak_level").c_str());
                    ASSERT_NE(level, nullptr);
                    level->setValueNotifyingHost(level->getValueForText("6"));
                    ASSERT_EQ(level->getCurrentValueAsText().getFloatValue(), 6.0f);
                } else {
                    choose_text(host, id(u.prefix, "algorithm").c_str(), u.next_program);
                }
                auto const after = host.run(silence, change_blocks);
                // The takeover's block is the first after the fade: 0.15 s and the block it ends in.
                auto const from = static_cast<std::size_t>((7200 / block + 1) * block);
                double early = 0.0;
                double late = 0.0;
                for (std::size_t c = 0; c < 2; ++c) {
                    for (std::size_t k = 0; k < from; ++k)
                        early = std::max(early, static_cast<double>(std::fabs(after[c][k])));
                    for (std::size_t k = from; k < after[c].size(); ++k)
                        late = std::max(late, static_cast<double>(std::fabs(after[c][k])));
                }
                EXPECT_GT(early, 0.1 * ringing) << "the fade starts from the ringing";
                EXPECT_LT(late, 1e-5 * ringing) << 20.0 * std::log10(std::max(late, 1e-30) / ringing) << " dB";
            }
        }
    }
}
