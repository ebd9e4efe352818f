// Hosts release the plug-in and prepare it again whenever their rate changes, and the effect that ran
// at a low rate must then play as one that only ever ran at the new rate: every setting is derived
// again from what was asked, not from what the earlier rate could hold (a cut-off above half of 8 kHz,
// say, is clamped at that rate only). Hall, Room, Plate (each algorithm) and Early, run at a low rate
// with noise, then reset to 48 kHz, against a fresh instance made at 48 kHz and never reset again:
// bit for bit, the whole output of a noise burst and its tail. The fresh one applies what the first
// hand-over brings; a reset applies what was handed over before it, and neither may hold on to a
// start value of its own that a handed-over value lies within the engine's change threshold of.

#include "effects/dragonfly/early_reflections.h"
#include "effects/dragonfly/hall.h"
#include "effects/dragonfly/plate.h"
#include "effects/dragonfly/room.h"
#include "support/distortion_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace p = qelm::parameters;
using distortion_rig::slot_rig;
using distortion_rig::stereo;

constexpr std::uint32_t final_rate = 48000;

// A burst of noise and its tail: 0.2 s of noise, then silence to half a second at 48 kHz.
stereo burst(std::size_t noisy, std::size_t total, std::uint32_t seed)
{
    stereo s{std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)};
    for (std::size_t i = 0; i < noisy; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.left[i] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

double energy(stereo const& s)
{
    double e = 0.0;
    for (auto const* side : {&s.left, &s.right})
        for (float x : *side)
            e += static_cast<double>(x) * static_cast<double>(x);
    return e;
}

// Where the two outputs first differ, and how much louder the second is over the whole run, for the
// message of a mismatch.
std::string difference(stereo const& got, stereo const& want)
{
    auto const at = std::mismatch(got.left.begin(), got.left.end(), want.left.begin()).first - got.left.begin();
    double const ratio_db = 10.0 * std::log10(energy(got) / energy(want));
    float peak = 0.0f;
    for (std::size_t i = 0; i < got.left.size(); ++i)
        peak = std::max({peak, std::abs(got.left[i] - want.left[i]), std::abs(got.right[i] - want.right[i])});
    return "the left output differs first at frame " + std::to_string(at) + "; level " + std::to_string(ratio_db)
        + " dB against the fresh instance; largest difference " + std::to_string(20.0 * std::log10(peak)) + " dBFS";
}

struct history {
    std::uint32_t earlier_rate;
    std::size_t earlier_frames; // noise run there before the host prepares again
};

// The ducking stage's level and gain carry over a reset by design; after some seconds of silence at
// any rate they have settled exactly (level 0, gain 1), so that the two instances meet the burst with
// the same ducking and only the reverbs' own derivations can differ.
std::size_t settling_frames(std::uint32_t rate)
{
    return std::max<std::size_t>(256, 5 * static_cast<std::size_t>(rate));
}

// The output at 48 kHz of an effect that first ran `before` and was then reset to 48 kHz, and that of
// an effect made at 48 kHz (constructed and reset once, as a channel switching to it does) that meets
// the burst first; the same settings reach both, from the first hand-over on.
template <int Type, class Settings>
void expect_as_fresh(history const& before, Settings&& settings)
{
    SCOPED_TRACE(testing::Message() << qelm::fx_menu_names[Type] << " after " << before.earlier_rate << " Hz");
    auto const input = burst(final_rate / 5, final_rate / 2, 7);
    juce::ScopedNoDenormals flushed;
    distortion_rig::test_context host(final_rate);

    slot_rig<Type> again(before.earlier_rate);
    settings(again.parameters);
    auto const early = burst(before.earlier_frames, before.earlier_frames + settling_frames(before.earlier_rate), 3);
    again.render(early.left, early.right);
    again.effect->reset(host);

    slot_rig<Type> only(final_rate);
    settings(only.parameters);
    // A fresh ducking stage fades in from gain 0; the one reset keeps its settled level and gain. The
    // fresh instance takes those over, and nothing else, so that only the reverbs' own derivations can
    // differ (the coefficients are the same: both were reset at 48 kHz with the default threshold and
    // speed).
    if constexpr (std::is_base_of_v<qelm::add_ducker<>, typename slot_rig<Type>::adapter>)
        static_cast<qelm::add_ducker<>&>(*only.effect) = static_cast<qelm::add_ducker<> const&>(*again.effect);

    if constexpr (requires { only.effect->seed_noise(1u); }) {
        again.effect->seed_noise(1u);
        only.effect->seed_noise(1u);
    }
    auto const got = again.render(input.left, input.right);
    auto const want = only.render(input.left, input.right);
    ASSERT_GT(energy(want), 1e-3) << "the reverb sounds";
    bool const same = got.left == want.left && got.right == want.right;
    EXPECT_TRUE(same) << difference(got, want);
}

auto const defaults = [](distortion_rig::parameter_set&) {};

// The defaults as a host hands them back: a saved state, a program or an automation lane at rest gives
// each float parameter its default's normalised position, which the framework's range turns back into
// a value snapped to the interval, in float. That can land a float step away from the default: the
// hall's "High Mult" 0.6 comes back as 0.59999996, within the engines' change threshold of the 0.6
// the hall is built with.
auto const defaults_handed_back = [](distortion_rig::parameter_set& s) {
    for (std::size_t slot = 0; slot < p::slot_count; ++slot) {
        auto const& d = p::family_descriptions[p::family_of_slot(slot)];
        if (d.kind != p::parameter_kind::floating && d.kind != p::parameter_kind::frequency)
            continue;
        auto const& r = d.range;
        juce::NormalisableRange<float> const range{r.start, r.end, r.interval, r.skew, r.symmetric_skew};
        s.set_slot(slot, range.snapToLegalValue(range.convertFrom0to1(range.convertTo0to1(d.default_value))));
    }
};

TEST(dragonfly_prepared_again, after_a_lower_rate_each_reverb_plays_as_one_prepared_at_the_new_rate_only)
{
    history const low_rates[] = {{8000, 8000}, {22050, 22050}};
    for (auto const& h : low_rates) {
        expect_as_fresh<30>(h, defaults);
        expect_as_fresh<31>(h, defaults);
        expect_as_fresh<33>(h, defaults);
        for (float const algorithm : {0.0f, 1.0f, 2.0f})
            expect_as_fresh<32>(h, [algorithm](distortion_rig::parameter_set& s) { s.set<p::df_plate_algorithm>(algorithm); });
    }
}

TEST(dragonfly_prepared_again, with_the_defaults_a_host_hands_back_each_reverb_plays_as_a_fresh_one)
{
    // A fresh hall kept its start value of "High Mult", 0.6, where 0.59999996 was handed over, while a
    // reset one applied 0.59999996: from the late reverb's first output on the two differed (by up to
    // -116.6 dBFS at the defaults, -106.4 dBFS with the late level at 0 dB, a decay of 0.5 s and the
    // high crossover at 1 kHz). After a lower rate and after the same rate.
    auto const loud_short_late = [](distortion_rig::parameter_set& s) {
        defaults_handed_back(s);
        s.set<p::df_hall_late>(0.0f);
        s.set<p::df_hall_decay>(0.5f);
        s.set<p::df_hall_high_x_over>(83.2131f);
        s.set<p::df_room_late>(0.0f);
    };
    history const before[] = {{8000, 8000}, {final_rate, final_rate}};
    for (auto const& h : before) {
        for (auto const& settings : {+defaults_handed_back, +loud_short_late}) {
            expect_as_fresh<30>(h, settings);
            expect_as_fresh<31>(h, settings);
            expect_as_fresh<33>(h, settings);
            for (float const algorithm : {0.0f, 1.0f, 2.0f})
                expect_as_fresh<32>(h, [&settings, algorithm](distortion_rig::parameter_set& s) {
                    settings(s);
                    s.set<p::df_plate_algorithm>(algorithm);
                });
        }
    }
}

TEST(dragonfly_prepared_again, after_a_set_up_at_a_few_hertz_the_reverbs_play_as_fresh_ones)
{
    // Rates a host never runs at, but one may hand over once: every frequency setting is clamped to
    // half a hertz or so there, and the lines shrink to a sample or two.
    for (std::uint32_t const rate : {1u, 5u}) {
        history const h{rate, 256};
        expect_as_fresh<30>(h, defaults);
        expect_as_fresh<31>(h, defaults);
        expect_as_fresh<33>(h, defaults);
        expect_as_fresh<32>(h, [](distortion_rig::parameter_set& s) { s.set<p::df_plate_algorithm>(2.0f); });
    }
}

} // namespace
