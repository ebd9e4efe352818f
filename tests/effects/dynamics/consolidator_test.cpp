#include "effects/dynamics/consolidator.h"

#include "support/distortion_rig.h"
#include "support/dynamics_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::vindrel::consolidator;

enum mode { gentle = 0, dynamic = 1, hard = 2 };

struct settings {
    int mode = hard;
    double input_gain_db = 0.0;
    double sidechain_hz = 75.0;
    double trim_db = 0.0;
    double link = 0.0;
    int mid_side = 0;
};

void configure(consolidator& fx, settings const& s)
{
    fx.set_mode(s.mode);
    fx.set_input_gain(s.input_gain_db);
    fx.set_sidechain_frequency(s.sidechain_hz);
    fx.set_trim(s.trim_db);
    fx.set_link(s.link);
    fx.set_mid_side(s.mid_side);
}

stereo run(settings const& s, wave const& l, wave const& r)
{
    test_context context;
    consolidator fx;
    fx.reset(context);
    configure(fx, s);
    return render(fx, l, r);
}

TEST(consolidator, each_mode_sets_its_three_stages_from_the_input_gain)
{
    // With input gain Q = 12 dB: threshold (a multiple of -Q), ratio and knee of every stage.
    struct stage_case {
        int mode;
        int stage;
        double threshold_db;
        double ratio;
        double knee_db;
    };
    stage_case const cases[] = {
        {gentle, 0, -24.0, 1.5, 12.0}, {gentle, 1, -6.0, 2.0, 12.0},  {gentle, 2, -3.0, 3.0, 6.0},
        {dynamic, 0, -12.0, 1.5, 6.0}, {dynamic, 1, -12.0, 2.0, 12.0}, {dynamic, 2, -9.0, 2.0, 3.0},
        {hard, 0, -24.0, 2.0, 12.0},   {hard, 1, -12.0, 4.0, 12.0},    {hard, 2, -6.0, 8.0, 3.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", stage " << c.stage + 1);
        test_context context;
        consolidator fx;
        fx.reset(context);
        configure(fx, {.mode = c.mode, .input_gain_db = 12.0});
        auto const& curve = fx.curve(c.stage);
        EXPECT_DOUBLE_EQ(curve.threshold_db, c.threshold_db);
        EXPECT_DOUBLE_EQ(curve.slope, 1.0 - 1.0 / c.ratio);
        EXPECT_DOUBLE_EQ(curve.knee_db, c.knee_db);
    }
}

TEST(consolidator, the_static_curve_is_a_quadratic_knee_into_the_ratio_line)
{
    // "Hard", Q = 12, stage 1: threshold -24 dB, ratio 2, knee 12 dB (from -30 to -18 dB).
    test_context context;
    consolidator fx;
    fx.reset(context);
    configure(fx, {.input_gain_db = 12.0});
    auto const& curve = fx.curve(0);
    struct point {
        double level_db;
        double gain_db;
    };
    for (auto const p : {point{-60.0, 0.0}, point{-30.0, 0.0}, point{-27.0, -0.1875}, point{-24.0, -0.75},
                         point{-18.0, -3.0}, point{-12.0, -6.0}, point{0.0, -12.0}})
        EXPECT_NEAR(curve.gain_db(p.level_db), p.gain_db, 1e-12) << p.level_db;
}

TEST(consolidator, a_steady_level_settles_through_the_three_stages_in_series)
{
    // A square at a quarter of the sample rate (a, a, -a, -a) is a sinusoid sampled at +-45 degrees:
    // far above the key's high-pass, every sample's magnitude is a within 0.02 dB. Each stage then
    // sees the level the one before it left, and the output is the input through the three curves.
    // Later stages first rise on the unreduced signal and then come down with releases of up to a
    // second: 8 s settle within 0.01 dB, and 0.03 dB allows for the detector's ripple.
    struct level_case {
        int mode;
        double input_gain_db;
        double amplitude;
        double trim_db;
    };
    level_case const cases[] = {
        {hard, 12.0, 0.5, 0.0},  {hard, 24.0, 0.1, -6.0}, {gentle, 12.0, 0.5, 0.0},
        {dynamic, 6.0, 0.25, 3.0}, {dynamic, 0.0, 0.9, 0.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", Q " << c.input_gain_db << ", a " << c.amplitude);
        test_context context;
        consolidator fx;
        fx.reset(context);
        configure(fx, {.mode = c.mode, .input_gain_db = c.input_gain_db, .trim_db = c.trim_db});
        wave in(seconds(8.0));
        for (std::size_t k = 0; k < in.size(); ++k)
            in[k] = static_cast<float>((k & 2) == 0 ? c.amplitude : -c.amplitude);
        auto const out = render(fx, in, in);
        double level = db(c.amplitude) + c.input_gain_db;
        for (int s = 0; s < consolidator::stages; ++s)
            level += fx.curve(s).gain_db(level);
        EXPECT_NEAR(db(tail_peak(out.l, 100)), level + c.trim_db, 0.03);
    }
}

TEST(consolidator, signals_below_the_knees_pass_unchanged_at_zero_input_gain)
{
    // Every threshold at 0 dB and the widest knee 12 dB: below -6 dB nothing changes once the
    // envelopes have released from their reset value of 0 dB.
    auto const in = sine(0.4, 997.0, seconds(2.5));
    auto const out = run({}, in, in);
    for (std::size_t k = seconds(2.0); k < in.size(); ++k)
        ASSERT_EQ(out.l[k], in[k]) << k;
}

TEST(consolidator, mid_side_with_equal_channels_compresses_the_mid_and_leaves_left_equal_to_right)
{
    auto const in = sine(0.5, 440.0, seconds(0.5));
    for (double link : {0.0, 50.0, 100.0}) {
        SCOPED_TRACE(link);
        auto const out = run({.input_gain_db = 12.0, .link = link, .mid_side = 1}, in, in);
        EXPECT_EQ(out.l, out.r);
        EXPECT_LT(tail_peak(out.l, seconds(0.1)), 0.5 * std::pow(10.0, 6.0 / 20.0)) << "compressed";
    }
}

TEST(consolidator, link_joins_the_detectors)
{
    // Left loud, right 60 dB down: unlinked, the right channel stays below every knee and is only
    // raised by the input gain; linked, the left key compresses it too.
    std::size_t const n = seconds(1.0);
    auto const loud = sine(0.5, 440.0, n);
    auto const quiet = sine(0.0005, 440.0, n);
    double const raised = 0.0005 * std::pow(10.0, 12.0 / 20.0);
    auto const unlinked = run({.input_gain_db = 12.0}, loud, quiet);
    EXPECT_NEAR(tail_peak(unlinked.r, seconds(0.1)), raised, 1e-6 * raised);
    auto const linked = run({.input_gain_db = 12.0, .link = 100.0}, loud, quiet);
    EXPECT_LT(tail_peak(linked.r, seconds(0.1)), 0.5 * raised);
}

TEST(consolidator, after_a_level_step_the_first_stage_follows_its_modes_attack_and_release)
{
    // Q = 24 dB puts stage 1 at -48 dB and the later stages above -30 dB, so a key stepping between
    // -60 and -32 dB (after the input gain) moves stage 1 alone. Steady keys of constant magnitude
    // (half-rate tones, each step through one sample at the mean amplitude) let its envelope follow
    // env(n) = L + c^n (env_step - L) exactly. 0.001 dB is the float signal's rounding.
    struct time_case {
        int mode;
        double attack_ms;
        double release_ms;
    };
    double const q = 24.0;
    double const quiet_db = -60.0;
    double const loud_db = -32.0;
    double const quiet = std::pow(10.0, (quiet_db - q) / 20.0);
    double const loud = std::pow(10.0, (loud_db - q) / 20.0);
    double const mean_db = db(0.5 * (quiet + loud)) + q;
    for (auto const c : {time_case{hard, 150.0, 10.0}, time_case{gentle, 100.0, 1000.0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        test_context context;
        consolidator fx;
        fx.reset(context);
        configure(fx, {.mode = c.mode, .input_gain_db = q});
        std::size_t const up = seconds(std::max(3.0, 4.0 * c.release_ms * 1e-3));
        std::size_t const held = seconds(12.0 * c.attack_ms * 1e-3);
        std::size_t const down = up + held;
        auto const out = render(fx, alternating_steps({{quiet, up}, {loud, held}, {quiet, seconds(2.0 * c.release_ms * 1e-3)}}));

        auto const& stage1 = fx.curve(0);
        double const attack = std::exp(-1000.0 / (rate * c.attack_ms));
        double const release = std::exp(-1000.0 / (rate * c.release_ms));
        // Before the rise the envelope has come down from its reset value of 0 dB.
        double const settled = quiet_db + std::pow(release, static_cast<double>(up)) * (0.0 - quiet_db);
        double const rise_start = mean_db + attack * (settled - mean_db);
        for (double fraction : {0.5, 1.0, 2.0}) {
            auto const n = static_cast<std::size_t>(fraction * c.attack_ms * 1e-3 * rate);
            double const env = loud_db + std::pow(attack, static_cast<double>(n)) * (rise_start - loud_db);
            EXPECT_NEAR(db(std::abs(out.l[up + n])) - loud_db, stage1.gain_db(env), 1e-3)
                << fraction << " attack times after the rise";
        }
        double const top = loud_db + std::pow(attack, held - 1.0) * (rise_start - loud_db);
        double const fall_start = mean_db + release * (top - mean_db);
        for (double fraction : {0.25, 0.5, 1.0}) {
            auto const n = static_cast<std::size_t>(fraction * c.release_ms * 1e-3 * rate);
            double const env = quiet_db + std::pow(release, static_cast<double>(n)) * (fall_start - quiet_db);
            EXPECT_NEAR(db(std::abs(out.l[down + n])) - quiet_db, stage1.gain_db(env), 1e-3)
                << fraction << " release times after the fall";
        }
    }
}

TEST(consolidator, link_blends_each_detector_with_the_root_of_the_summed_roots)
{
    // "Hard", Q = 12 dB, keys of constant magnitude d_L and d_R into every stage: each channel's
    // detector becomes (1 - k) d_c + k sqrt(sqrt(d_L) + sqrt(d_R)), and each stage takes the levels the
    // one before left. Within 6 s every envelope has come to its level from 0 dB within 0.001 dB.
    struct link_case {
        double link;
        double left;
        double right;
    };
    link_case const cases[] = {
        {0.0, 0.1, 0.02}, {50.0, 0.1, 0.02}, {100.0, 0.1, 0.02}, {100.0, 0.05, 0.05}, {30.0, 0.002, 0.2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.link << ", keys " << c.left << " and " << c.right);
        settings const s{.input_gain_db = 12.0, .link = c.link};
        test_context context;
        consolidator fx;
        fx.reset(context);
        configure(fx, s);
        std::size_t const n = seconds(6.0);
        auto const out = render(fx, alternating(c.left, n), alternating(c.right, n));

        double const k = c.link * 0.01;
        double const raised = std::pow(10.0, s.input_gain_db / 20.0);
        double d[2] = {c.left * raised, c.right * raised};
        for (int stage = 0; stage < consolidator::stages; ++stage) {
            double const joint = std::sqrt(std::sqrt(d[0]) + std::sqrt(d[1]));
            double const detected[2] = {(1.0 - k) * d[0] + k * joint, (1.0 - k) * d[1] + k * joint};
            for (int ch = 0; ch < 2; ++ch)
                d[ch] *= std::pow(10.0, fx.curve(stage).gain_db(db(detected[ch])) / 20.0);
        }
        EXPECT_NEAR(db(tail_peak(out.l, 100)), db(d[0]), 1e-3);
        EXPECT_NEAR(db(tail_peak(out.r, 100)), db(d[1]), 1e-3);
    }
}

TEST(consolidator, the_key_high_pass_makes_low_tones_compress_less)
{
    // Side-chain 500 Hz (corner 250 Hz): a 40 Hz tone reaches the detectors some 30 dB down, a 4 kHz
    // tone of the same level in full.
    settings const s{.input_gain_db = 12.0, .sidechain_hz = 500.0};
    auto const low = sine(0.5, 40.0, seconds(1.0));
    auto const high = sine(0.5, 4000.0, seconds(1.0));
    double const low_out = tail_peak(run(s, low, low).l, seconds(0.1));
    double const high_out = tail_peak(run(s, high, high).l, seconds(0.1));
    EXPECT_GT(db(low_out) - db(high_out), 6.0);
}

TEST(consolidator, delivery_reaches_every_setting)
{
    parameter_bank bank;
    bank.set<qelm::parameters::consolidator_mode>(0.0f, 2);
    bank.set<qelm::parameters::consolidator_ingain>(12.0f, 2);
    bank.set<qelm::parameters::consolidator_trim>(-3.0f, 2);
    bank.set<qelm::parameters::consolidator_st_mode>(1.0f, 2);
    test_context context;
    qelm::effect_class_t<10> fx;
    fx.reset(context);
    qelm::effect_delivery<10>::deliver(fx, bank.params(), 2, context);
    EXPECT_DOUBLE_EQ(fx.curve(0).threshold_db, -24.0) << "Gentle";
    EXPECT_DOUBLE_EQ(fx.curve(2).slope, 1.0 - 1.0 / 3.0);
    auto const out = render(fx, sine(0.5, 440.0, seconds(0.3)), sine(0.2, 440.0, seconds(0.3)));
    EXPECT_NE(out.l, out.r);

    // Mid/side: equal channels stay equal.
    auto const mono = render(fx, sine(0.5, 440.0, seconds(0.3)));
    EXPECT_EQ(mono.l, mono.r);
}

TEST(consolidator, silence_stays_silent_and_every_output_is_clean)
{
    for (int mid_side : {0, 1}) {
        test_context context;
        qelm::effect_class_t<10> fx;
        fx.reset(context);
        fx.set(qelm::oversampled_amount_tag{}, 3);
        configure(fx, {.mode = gentle, .input_gain_db = 24.0, .trim_db = 12.0, .link = 100.0, .mid_side = mid_side});
        auto const out = render(fx, tone_in_silence(0.1, 0.5), 19);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        EXPECT_EQ(peak(out.l, 0, 1000), 0.0);
    }
}

// The exact output of the slot over loud and quiet noise and over the edge input (impulses, signed
// zeros, subnormals, a non-finite burst) in every mode, left/right and mid/side, unlinked and linked,
// with oversampling, an unnamed mode and the extremes of gain, corner and trim, settings moved
// mid-stream, in calls of 1, 7, 64, 333, 128 and drawn sizes. Pinned on the per-sample loop that runs
// the three stages in series for each frame: a faster body must keep every bit.
TEST(consolidator, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<10>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float mode, input_gain, sidechain_note, trim, link, mid_side, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::consolidator_mode>(s.mode);
            r.parameters.set<p::consolidator_ingain>(s.input_gain);
            r.parameters.set<p::consolidator_sidechain_freq>(s.sidechain_note);
            r.parameters.set<p::consolidator_trim>(s.trim);
            r.parameters.set<p::consolidator_channel_link>(s.link);
            r.parameters.set<p::consolidator_st_mode>(s.mid_side);
            r.parameters.set<p::consolidator_oversampling>(s.oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({0.0f, 12.0f, 30.0f, -3.0f, 0.0f, 0.0f, 0.0f})},
         {3000, apply({1.0f, 24.0f, 71.2131f, 12.0f, 100.0f, 1.0f, 0.0f})}},
        {{0, apply({2.0f, 6.0f, 38.369507f, 0.0f, 40.0f, 1.0f, 1.0f})},
         {2000, apply({5.0f, 0.01f, 15.48682f, -12.0f, 1.0f, 0.0f, 1.0f})},
         {4000, apply({2.0f, 18.0f, 60.0f, 0.5f, 73.0f, 3.0f, 0.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 17);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.01f, 43);
    auto const hash = output_hash::hash_runs<10>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xda5e137e8a58fffeull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<10>(runs);
    EXPECT_EQ(edges, 0xb0a86c7832444d6eull) << std::hex << edges;
}

// The side chains' integrators decaying through a long silence to below the normal range of
// doubles and flushed there, then woken by noise a hundred decibels down and by full-scale noise, at
// the default corner and at a high one, with subnormals kept and flushed. Pinned on the integrators' plain two-term arithmetic: a
// rearranged step must keep every bit where its terms leave the normal range.
TEST(consolidator, a_decay_below_the_normal_range_keeps_the_output_bits)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<10>;
    std::size_t const tone = 4000;
    std::size_t const silence = 600000; // 12.5 s: every integrator decays past 1e-308
    auto const loud = output_hash::stereo_gapped_noise(tone, 1.0f, 71);
    auto const faint = output_hash::stereo_gapped_noise(tone, 1e-5f, 73);
    distortion_rig::stereo input{std::vector<float>(3 * tone + 2 * silence, 0.0f),
                                 std::vector<float>(3 * tone + 2 * silence, 0.0f)};
    for (std::size_t i = 0; i < tone; ++i) {
        input.left[i] = loud.left[i];
        input.right[i] = loud.right[i];
        input.left[tone + silence + i] = faint.left[i];
        input.right[tone + silence + i] = faint.right[i];
        input.left[2 * tone + 2 * silence + i] = loud.left[i];
        input.right[2 * tone + 2 * silence + i] = loud.right[i];
    }
    std::vector<output_hash::rig_change<rig>> const runs[] = {
        {},
        {{0, [](rig& r) {
              r.parameters.set<p::consolidator_sidechain_freq>(71.2131f);
              r.parameters.set<p::consolidator_channel_link>(50.0f);
          }}},
    };
    output_hash::fnv1a hash;
    for (auto const& changes : runs) {
        output_hash::add_run<10>(hash, input, 128, changes);
        juce::ScopedNoDenormals flushed;
        output_hash::add_run<10>(hash, input, 128, changes);
    }
    EXPECT_EQ(hash.value, 0xdfe9fe19f0e72db9ull) << std::hex << hash.value;
}

// Unbroken full-scale noise for seconds, in the default setting and others, with a step of the input
// gain and back: the first stage compresses for a while and lets go, the later stages' side chains
// part from the first one's and rejoin it bit for bit as the difference rounds away. Pinned on the
// code that ran every stage's side chain and logarithms on its own: a stage that takes the first
// one's levels where its side chain has rejoined must keep every bit.
TEST(consolidator, side_chains_that_rejoin_the_first_stage_keep_the_output_bits)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<10>;
    auto const input = output_hash::stereo_noise(96000, 1.0f, 0x2545f491u);
    auto const step = [](float gain) { return [=](rig& r) { r.parameters.set<p::consolidator_ingain>(gain); }; };
    std::vector<output_hash::rig_change<rig>> const runs[] = {
        {},
        {{30000, step(12.0f)}, {40000, step(0.0f)}},
        {{0, [](rig& r) { r.parameters.set<p::consolidator_mode>(0.0f); }}, {30000, step(3.0f)}, {50000, step(0.0f)}},
        {{0, [](rig& r) {
              r.parameters.set<p::consolidator_channel_link>(50.0f);
              r.parameters.set<p::consolidator_st_mode>(1.0f);
          }},
         {30000, step(9.0f)},
         {40000, step(0.0f)}},
    };
    output_hash::fnv1a hash;
    for (auto const& changes : runs)
        for (unsigned const block : {128u, 37u})
            output_hash::add_run<10>(hash, input, block, changes);
    EXPECT_EQ(hash.value, 0xfc6699d4c64c5f03ull) << std::hex << hash.value;
}

} // namespace
