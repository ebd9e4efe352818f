#include "effects/space/bbd_echo.h"

#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using namespace delay_kit;
using qelm::pomble::bbd_echo_stereo;
namespace p = qelm::parameters;

// The clock of one line from the laws: the quantum D from the stage count and tempo, the sync clock S
// reduced to a multiple of it, the clock limited to sr/10 .. sr, and the delay r = N × clock / rate.
struct clock_law {
    std::int64_t quantum;
    std::int64_t sync;
    std::int64_t delay;
};

clock_law clock_of(std::uint32_t sr, double bpm, int stage_index, float sync)
{
    double const n = std::pow(2.0, stage_index + 6);
    double const d = double(sr) * sr * bpm / (60.0 * n);
    double const m = std::ceil(std::log2(16.0 * d / sr));
    auto const quantum = static_cast<std::int64_t>(std::round(d / std::pow(2.0, m)));
    float const srf = static_cast<float>(sr);
    auto const v = static_cast<std::int64_t>(sync * 0.01f * 0.99f * srf + 0.1f * srf);
    std::int64_t const s = v - v % quantum;
    std::int64_t const clock = std::max<std::int64_t>(std::min<std::int64_t>(s, sr), sr / 10);
    return {quantum, s, static_cast<std::int64_t>(n * double(clock) / sr)};
}

// Position 0 to 100 to hertz, and the cookbook sections with Q = 10^(res/2 - 0.25).
double position_hz(double x)
{
    return std::floor(8.17742 * std::exp(0.06884912476174107 * x + 0.9172010659083096));
}

biquad cookbook(double hz, double res, double fs, bool high)
{
    double const w = 2.0 * std::numbers::pi * hz / fs;
    double const q = std::pow(10.0, res / 2.0 - 0.25);
    double const alpha = std::sin(w) / (2.0 * q);
    double const a0 = 1.0 + alpha;
    double const c = std::cos(w);
    biquad f;
    f.b0 = f.b2 = (high ? 1.0 + c : 1.0 - c) / 2.0 / a0;
    f.b1 = (high ? -(1.0 + c) : 1.0 - c) / a0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

struct rig : delivery_rig<2, bbd_echo_stereo> {
    explicit rig(std::uint32_t rate = 48000, double bpm = 120.0) : delivery_rig(rate, bpm) {}
};

TEST(bbd_echo, the_clock_quantum_sync_clock_and_delay_follow_the_stage_count_and_tempo)
{
    struct clock_case {
        std::uint32_t rate;
        double bpm; // 0: no host tempo, which counts as 120
        int stages;
        float sync;
    };
    clock_case const cases[] = {
        {48000, 120.0, 9, 50.0f}, {48000, 0.0, 9, 50.0f}, {44100, 97.3, 9, 50.0f}, {48000, 300.0, 4, 12.5f},
        {96000, 120.0, 10, 100.0f}, {22050, 120.0, 0, 0.0f},
    };
    EXPECT_EQ(clock_of(48000, 120.0, 9, 50.0f).quantum, 2197);
    EXPECT_EQ(clock_of(48000, 120.0, 9, 50.0f).sync, 26364);
    EXPECT_EQ(clock_of(48000, 120.0, 9, 50.0f).delay, 17997);
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bpm << " bpm, stage " << c.stages << ", sync " << c.sync);
        rig r(c.rate, c.bpm);
        r.set<p::bbd_echo_stages>(float(c.stages)).set<p::bbd_echo_delay_sync_l>(c.sync).set<p::bbd_echo_delay_sync_r>(c.sync);
        r.deliver();
        // S is reduced by the quantum last computed: that of the new stage count once another
        // setting moves after it.
        r.set<p::bbd_echo_hiss>(0.5f).deliver();
        auto const law = clock_of(c.rate, c.bpm > 0.0 ? c.bpm : 120.0, c.stages, c.sync);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(r.fx.line(side).clock_quantum(), law.quantum);
            EXPECT_EQ(r.fx.line(side).current().sync_hz, double(law.sync));
            EXPECT_EQ(r.fx.line(side).delay_samples(), law.delay);
        }
    }
}

TEST(bbd_echo, without_feedback_an_impulse_comes_back_once_at_half_gain_through_both_filters)
{
    rig r;
    r.set<p::bbd_echo_feedback>(0.0f).set<p::bbd_echo_lfo_depth>(0.0f).deliver();
    ASSERT_EQ(r.fx.line(0).feedback_gain(), 0.0);
    // The read offset glides up from 0 and nears r = 17997 from below, 1 % of the gap every 100
    // samples: after five seconds it is within 1e-6 of it.
    std::size_t const at = seconds(5.0);
    std::size_t const delay = 17997;
    std::size_t const length = 4000;
    auto const out = render(r.fx, impulse_at(at, at + 2 * delay + length));

    auto const hp = cookbook(position_hz(30), 0.5, rate, true);
    auto const lp = cookbook(position_hz(80), 0.5, rate, false);
    auto const y = lp.run(hp.run(unit_impulse(length)));
    for (std::size_t k = 0; k < length; ++k) {
        ASSERT_NEAR(out.l[at + delay + k], 0.5 * y[k], 2e-6) << k;
        ASSERT_NEAR(out.r[at + delay + k], 0.5 * y[k], 2e-6) << k;
    }
    EXPECT_EQ(peak(out.l, at, at + delay - 1), 0.0);
    EXPECT_LT(peak(out.l, at + 2 * delay - 10, out.l.size()), 1e-6); // no second echo
}

// Renders silence until the read offset has glided onto its delay, then an impulse, and expects the
// echo to come back `delay` samples later as half the input through both filters, and nothing before.
void expect_echo_after(rig& r, std::uint32_t fs, std::int64_t delay)
{
    std::size_t const at = static_cast<std::size_t>(4.5 * fs);
    std::size_t const length = 400;
    auto const d = static_cast<std::size_t>(delay);
    auto const x = impulse_at(at, at + d + length);
    auto const out = render_flushed(r.fx, x, x);
    auto const hp = cookbook(position_hz(30), 0.5, fs, true);
    auto const lp = cookbook(position_hz(80), 0.5, fs, false);
    auto const y = lp.run(hp.run(unit_impulse(length)));
    for (std::size_t k = 0; k < length; ++k) {
        ASSERT_NEAR(out.l[at + d + k], 0.5 * y[k], 2e-6) << k;
        ASSERT_NEAR(out.r[at + d + k], 0.5 * y[k], 2e-6) << k;
    }
    EXPECT_LT(peak(out.l, at, at + d - 1), 1e-9);
    EXPECT_LT(peak(out.r, at, at + d - 1), 1e-9);
}

TEST(bbd_echo, the_echo_returns_after_the_delay_the_host_tempo_quantises_the_clock_to)
{
    // The sync clock is cut to a multiple of the quantum that the stage count and the host's tempo
    // give, so the echo time moves with the tempo in steps; halving the tempo gives the same quantum,
    // and no tempo counts as 120 bpm.
    struct tempo_case {
        std::uint32_t rate;
        double bpm;
        int stages;
        float sync;
        std::int64_t delay; // samples, from the law
    };
    tempo_case const cases[] = {
        {48000, 0.0, 9, 50.0f, 17997},  {48000, 120.0, 9, 50.0f, 17997}, {48000, 60.0, 9, 50.0f, 17997},
        {48000, 97.3, 9, 50.0f, 19464}, {48000, 133.0, 9, 50.0f, 18285}, {44100, 140.0, 8, 70.0f, 12863},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bpm << " bpm, stage " << c.stages << ", sync " << c.sync);
        EXPECT_EQ(clock_of(c.rate, c.bpm > 0.0 ? c.bpm : 120.0, c.stages, c.sync).delay, c.delay);
        rig r(c.rate, c.bpm);
        r.set<p::bbd_echo_feedback>(0.0f).set<p::bbd_echo_lfo_depth>(0.0f).set<p::bbd_echo_stages>(float(c.stages));
        r.set<p::bbd_echo_delay_sync_l>(c.sync).set<p::bbd_echo_delay_sync_r>(c.sync).deliver();
        // S is reduced by the quantum of the stage count in force when it was set; one more moved
        // setting brings the new count's.
        r.set<p::bbd_echo_lfo_speed>(0.5f).deliver();
        expect_echo_after(r, c.rate, c.delay);
    }
}

TEST(bbd_echo, a_new_host_tempo_moves_the_echo_once_a_setting_moves)
{
    // The tempo is read when a line's clock is recomputed: a tempo change alone keeps the echo where it
    // was, the next moved setting takes it to the new tempo's delay.
    rig r(48000, 120.0);
    r.set<p::bbd_echo_feedback>(0.0f).set<p::bbd_echo_lfo_depth>(0.0f).deliver();
    expect_echo_after(r, 48000, 17997);
    r.context.state.bpm = 97.3;
    r.deliver();
    expect_echo_after(r, 48000, 17997);
    r.set<p::bbd_echo_lfo_speed>(0.5f).deliver();
    expect_echo_after(r, 48000, 19464);
}

TEST(bbd_echo, feedback_of_either_sign_gives_the_same_loop_gain_and_differs_in_release)
{
    struct feedback_case {
        float feedback;
        double gain;
        double release;
    };
    // |fb × 2.2 - 1.1| with fb = (feedback + 100) / 200.
    for (auto const c : {feedback_case{40.0f, 0.44, 0.9997}, feedback_case{-40.0f, 0.44, 0.8},
                         feedback_case{0.0f, 0.0, 0.8}, feedback_case{100.0f, 1.1, 0.9997}}) {
        SCOPED_TRACE(c.feedback);
        rig r;
        r.set<p::bbd_echo_feedback>(c.feedback).deliver();
        EXPECT_NEAR(r.fx.line(0).feedback_gain(), c.gain, 1e-6);
        EXPECT_EQ(r.fx.line(0).release_factor(), c.release);
    }
}

TEST(bbd_echo, filter_positions_design_their_frequencies_below_half_the_line_rate)
{
    struct position_case {
        std::uint32_t rate;
        float position;
        double hz;
    };
    // Beyond half the line rate the design would turn unstable: 0.49 of the rate is the highest.
    position_case const cases[] = {
        {48000, 0.0f, 20.0}, {48000, 30.0f, 161.0}, {48000, 80.0f, 5046.0}, {48000, 100.0f, 20000.0},
        {22050, 91.0f, position_hz(91)}, {22050, 92.0f, 0.49 * 22050}, {32000, 96.0f, position_hz(96)},
        {32000, 97.0f, 0.49 * 32000}, {1234, 100.0f, 20000.0}, // the line runs at 44.1 kHz below 8 kHz
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " at " << c.rate << " Hz");
        rig high(c.rate);
        high.set<p::bbd_echo_hp_filter>(c.position).set<p::bbd_echo_lp_filter>(100.0f).deliver();
        EXPECT_EQ(high.fx.line(0).highpass_hz(), c.hz);
        rig low(c.rate);
        low.set<p::bbd_echo_hp_filter>(0.0f).set<p::bbd_echo_lp_filter>(c.position).deliver();
        EXPECT_EQ(low.fx.line(0).lowpass_hz(), c.hz);
    }
}

TEST(bbd_echo, stays_finite_at_low_and_odd_rates_with_the_filters_open)
{
    for (std::uint32_t const rate : {22050u, 32000u, 1234u, 12345u, 44100u}) {
        SCOPED_TRACE(rate);
        rig r(rate);
        r.set<p::bbd_echo_hp_filter>(100.0f).set<p::bbd_echo_lp_filter>(100.0f).set<p::bbd_echo_feedback>(100.0f);
        r.set<p::bbd_echo_clock_scale>(0.017f).set<p::bbd_echo_clock_curve>(0.8f).set<p::bbd_echo_hiss>(1.0f);
        // The slowest clock, a tenth of the rate: at 1234 Hz 123^0.8 × 0.017 truncates to a hold rate of 0.
        r.set<p::bbd_echo_delay_sync_l>(0.0f).set<p::bbd_echo_delay_sync_r>(0.0f);
        r.deliver();
        for (int side = 0; side < 2; ++side) {
            double const hold = r.fx.line(side).hold_period();
            EXPECT_TRUE(std::isfinite(hold));
            EXPECT_GE(hold, 1.0);
        }
        auto const in = sine(1.0, 300.0, std::size_t(rate) * 2);
        auto const out = render_flushed(r.fx, in, in);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        // The limiter keeps the ring within ±1: the output is half a read plus the hiss.
        EXPECT_LT(peak(out.l, 0, out.l.size()), 0.6);
    }
}

void expect_same_settings(qelm::pomble::bbd_line::settings const& a, qelm::pomble::bbd_line::settings const& b)
{
    EXPECT_EQ(a.feedback, b.feedback);
    EXPECT_EQ(a.stage_index, b.stage_index);
    EXPECT_EQ(a.delay_hz, b.delay_hz);
    EXPECT_EQ(a.sync_hz, b.sync_hz);
    EXPECT_EQ(a.offset_hz, b.offset_hz);
    EXPECT_EQ(a.clock_scale, b.clock_scale);
    EXPECT_EQ(a.clock_curve, b.clock_curve);
    EXPECT_EQ(a.hiss, b.hiss);
    EXPECT_EQ(a.lfo_depth, b.lfo_depth);
    EXPECT_EQ(a.lfo_speed, b.lfo_speed);
    EXPECT_EQ(a.highpass_position, b.highpass_position);
    EXPECT_EQ(a.lowpass_position, b.lowpass_position);
    EXPECT_EQ(a.highpass_res, b.highpass_res);
    EXPECT_EQ(a.lowpass_res, b.lowpass_res);
}

TEST(bbd_echo, a_second_prepare_leaves_the_copies_and_the_lines_in_step)
{
    // The reset's copies describe the lines' own defaults, so mapping them changes nothing ...
    rig r;
    for (int side = 0; side < 2; ++side) {
        auto const reset_lines = r.fx.line(side).current();
        r.fx.update_parameters();
        expect_same_settings(r.fx.line(side).current(), reset_lines);
    }
    // ... and parameters at the values the copies take at a reset, or that a reset would leave in
    // the copies untouched, reach the lines again after it.
    r.set<p::bbd_echo_hp_filter>(80.0f).set<p::bbd_echo_lp_filter>(95.0f).set<p::bbd_echo_lp_res>(0.9f);
    r.set<p::bbd_echo_age>(50.0f).deliver();
    qelm::pomble::bbd_line::settings const before[2] = {r.fx.line(0).current(), r.fx.line(1).current()};
    r.fx.reset(r.context);
    r.deliver();
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        expect_same_settings(r.fx.line(side).current(), before[side]);
    }
}

TEST(bbd_echo, a_high_pass_set_above_the_low_pass_leaves_both_at_the_low_pass)
{
    rig r;
    r.set<p::bbd_echo_hp_filter>(70.0f).set<p::bbd_echo_lp_filter>(40.0f).deliver();
    EXPECT_EQ(r.fx.line(0).highpass_hz(), position_hz(40));
    EXPECT_EQ(r.fx.line(0).lowpass_hz(), position_hz(40));
}

} // namespace

namespace {

TEST(bbd_echo, the_hold_rate_follows_clock_curve_scale_and_offset)
{
    struct hold_case {
        float scale;
        float curve;
        float offset; // parameter, a percentage of the rate
    };
    // 120 bpm, sync 50: the clock is S = 26364 Hz. hold = trunc(clock^curve × scale + floor(offset Hz)),
    // held within 1 .. rate; the period is rate / hold samples.
    for (auto const c : {hold_case{1.0f, 1.0f, 0.001f}, hold_case{0.5f, 1.2f, 0.001f}, hold_case{0.017f, 0.8f, 0.001f},
                         hold_case{1.0f, 1.0f, 10.0f}, hold_case{1.0f, 1.2f, 100.0f}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", curve " << c.curve << ", offset " << c.offset);
        rig r;
        r.set<p::bbd_echo_clock_scale>(c.scale).set<p::bbd_echo_clock_curve>(c.curve).set<p::bbd_echo_clock_offset>(c.offset);
        r.deliver();
        double const offset_hz = std::floor(48000.0f * 0.01f * c.offset);
        double const hold = std::clamp(std::trunc(std::pow(26364.0, double(c.curve)) * double(c.scale) + offset_hz), 1.0, 48000.0);
        EXPECT_DOUBLE_EQ(r.fx.line(0).hold_period(), 48000.0 / hold);
        EXPECT_DOUBLE_EQ(r.fx.line(1).hold_period(), 48000.0 / hold);
    }
}

TEST(bbd_echo, age_moves_each_line_setting_its_own_way)
{
    rig r;
    r.set<p::bbd_echo_feedback>(40.0f).set<p::bbd_echo_lfo_depth>(0.5f).set<p::bbd_echo_lfo_speed>(0.5f);
    r.set<p::bbd_echo_delay>(50.0f).set<p::bbd_echo_hp_filter>(30.0f).set<p::bbd_echo_lp_filter>(80.0f);
    r.set<p::bbd_echo_hp_res>(0.5f).set<p::bbd_echo_lp_res>(0.5f).set<p::bbd_echo_clock_offset>(10.0f);
    r.set<p::bbd_echo_clock_scale>(0.5f).set<p::bbd_echo_clock_curve>(1.0f).set<p::bbd_echo_hiss>(0.5f);
    r.set<p::bbd_echo_age>(100.0f).deliver();
    float const a = 0.1f; // age / 1000
    float const sr = 48000.0f;
    auto const& left = r.fx.line(0).current();
    auto const& right = r.fx.line(1).current();
    struct setting_case {
        char const* what;
        double left, right;     // the line's setting
        float want_l, want_r;   // from the mapping, in single precision
    };
    setting_case const cases[] = {
        {"feedback", left.feedback, right.feedback, (40.0f * (1 + a) + 100.0f) * 0.005f, (40.0f * (1 - a) + 100.0f) * 0.005f},
        {"LFO depth", left.lfo_depth, right.lfo_depth, 0.5f * (1 - a), 0.5f * (1 + a)},
        {"LFO speed", left.lfo_speed, right.lfo_speed, 0.5f * (1 + 0.01f * a), 0.5f * (1 - 0.02f * a)},
        {"delay addend", left.delay_hz, right.delay_hz, std::trunc((sr - 4800.0f) * (50.0f * (1 - 0.02f * a)) * 0.01f),
         std::trunc((sr - 4800.0f) * (50.0f * (1 + 0.01f * a)) * 0.01f)},
        {"high-pass", left.highpass_position, right.highpass_position, 30.0f * (1 - 0.1f * a), 30.0f * (1 + 0.2f * a)},
        {"low-pass", left.lowpass_position, right.lowpass_position, 80.0f * (1 - 0.1f * a), 80.0f * (1 + 0.2f * a)},
        {"high-pass resonance", left.highpass_res, right.highpass_res, 0.5f * (1 + a), 0.5f * (1 - a)},
        {"low-pass resonance", left.lowpass_res, right.lowpass_res, 0.5f * (1 - a), 0.5f * (1 + a)},
        {"clock offset", left.offset_hz, right.offset_hz, std::floor(sr * 0.01f * (10.0f * (1 - a))),
         std::floor(sr * 0.01f * (10.0f * (1 + a)))},
        {"clock scale", left.clock_scale, right.clock_scale, 0.5f * (1 + a), 0.5f * (1 - a)},
        {"clock curve", left.clock_curve, right.clock_curve, 1.0f * (1 - a), 1.0f * (1 + a)},
        {"hiss", left.hiss, right.hiss, 0.5f * (1 - a), 0.5f * (1 + a)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.left, double(c.want_l));
        EXPECT_EQ(c.right, double(c.want_r));
    }
}

} // namespace

namespace {

TEST(bbd_echo, the_read_offset_glides_toward_the_lfo_swayed_delay_one_percent_per_hundred_samples)
{
    // Every 100 samples the offset takes 1 % of the gap to r - depth × 0.49 r × (1 + sin φ) per sample
    // over the next 100, and φ steps by 2π × 100 × 0.01 × 1000^speed / rate. From a reset: a = 0, φ = 0.
    struct lfo_case {
        float depth;
        float speed;
    };
    for (auto const c : {lfo_case{0.0f, 0.65f}, lfo_case{0.5f, 0.65f}, lfo_case{1.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", speed " << c.speed);
        rig r;
        r.set<p::bbd_echo_lfo_depth>(c.depth).set<p::bbd_echo_lfo_speed>(c.speed).deliver();
        std::size_t const intervals = 300;
        render(r.fx, wave(intervals * 100, 0.0f));

        double const delay = 17997.0;
        double const swing = double(c.depth) * 0.49 * delay;
        double const step = 2.0 * std::numbers::pi * 100.0 * 0.01 * std::pow(1000.0, double(c.speed)) / 48000.0;
        double a = 0.0;
        double phase = 0.0;
        for (std::size_t m = 0; m < intervals; ++m) {
            a += 100.0 * ((delay - swing * (1.0 + std::sin(phase)) - a) * 0.0001);
            phase += step;
            if (phase > 2.0 * std::numbers::pi)
                phase -= 2.0 * std::numbers::pi;
        }
        EXPECT_NEAR(r.fx.line(0).read_offset(), a, 1e-7 * delay);
        EXPECT_NEAR(r.fx.line(1).read_offset(), a, 1e-7 * delay);
    }
}

} // namespace

namespace {

// Faster loops must keep every output bit: these hashes were taken from the code before any such
// rewrite. The hiss draws from the effect's generator, seeded by the reset before each run.
TEST(bbd_echo, output_bits_stay_pinned_across_settings_changes_and_block_sizes)
{
    using parameters = distortion_rig::parameter_set;
    using output_hash::change;
    struct hash_case {
        char const* what;
        std::uint32_t rate;
        std::function<void(parameters&)> setting;
        std::vector<change> changes;
        std::uint64_t hashes[4]; // blocks of 1, 7, 64 and 333 frames
        double bpm = 0.0;        // the host's tempo; 0 for none
    };
    hash_case const cases[] = {
        {"defaults", 48000, [](parameters&) {}, {}, {0x626de51518b1c0full, 0x626de51518b1c0full, 0x626de51518b1c0full, 0x626de51518b1c0full}},
        {"spread, crossed filters, hiss, ducking; then moved mid-stream",
         48000,
         [](parameters& s) {
             s.set<p::bbd_echo_age>(60.0f);
             s.set<p::bbd_echo_feedback>(-75.0f);
             s.set<p::bbd_echo_stages>(4.0f);
             s.set<p::bbd_echo_delay_sync_l>(20.0f);
             s.set<p::bbd_echo_delay_sync_r>(80.0f);
             s.set<p::bbd_echo_lfo_depth>(0.8f);
             s.set<p::bbd_echo_lfo_speed>(0.9f);
             s.set<p::bbd_echo_hp_filter>(70.0f);
             s.set<p::bbd_echo_lp_filter>(40.0f);
             s.set<p::bbd_echo_hp_res>(0.9f);
             s.set<p::bbd_echo_lp_res>(0.1f);
             s.set<p::bbd_echo_hiss>(0.4f);
             s.set<p::bbd_echo_clock_scale>(0.3f);
             s.set<p::bbd_echo_clock_curve>(1.15f);
             s.set<p::bbd_echo_clock_offset>(20.0f);
             s.set<p::bbd_echo_ducking_threshold>(-20.0f);
             s.set<p::bbd_echo_ducking_speed>(50.0f);
         },
         {{30000,
           [](parameters& s) {
               s.set<p::bbd_echo_feedback>(95.0f);
               s.set<p::bbd_echo_delay>(30.0f);
               s.set<p::bbd_echo_lp_filter>(90.0f);
               s.set<p::bbd_echo_stages>(10.0f);
               s.set<p::bbd_echo_age>(-80.0f);
           }},
          {61000, [](parameters& s) { s.set<p::bbd_echo_lfo_speed>(0.2f); }}},
         {0x417d9e5b88f5aee8ull, 0x808beb21c3bf0de7ull, 0x978af955826d449bull, 0x17dfc6a840cb9899ull}},
        {"44.1 kHz, slowest hold, full hiss and feedback; then opened up",
         44100,
         [](parameters& s) {
             s.set<p::bbd_echo_feedback>(100.0f);
             s.set<p::bbd_echo_clock_scale>(0.017f);
             s.set<p::bbd_echo_clock_curve>(0.8f);
             s.set<p::bbd_echo_hiss>(1.0f);
             s.set<p::bbd_echo_stages>(0.0f);
             s.set<p::bbd_echo_delay_sync_l>(0.0f);
             s.set<p::bbd_echo_delay_sync_r>(100.0f);
             s.set<p::bbd_echo_lfo_depth>(1.0f);
             s.set<p::bbd_echo_lfo_speed>(1.0f);
         },
         {{40000,
           [](parameters& s) {
               s.set<p::bbd_echo_clock_scale>(1.0f);
               s.set<p::bbd_echo_hp_filter>(100.0f);
               s.set<p::bbd_echo_lp_filter>(100.0f);
               s.set<p::bbd_echo_ducking_threshold>(-40.0f);
           }}},
         {0xdd65d2b4cee124d2ull, 0x3e37c1ae545a728full, 0x64ce770a78c62785ull, 0x56f9e9726472cbdcull}},
        {"a host at 97.3 bpm, short sync; then other stages and sync",
         48000,
         [](parameters& s) {
             s.set<p::bbd_echo_feedback>(60.0f);
             s.set<p::bbd_echo_delay_sync_l>(35.0f);
             s.set<p::bbd_echo_delay_sync_r>(42.0f);
             s.set<p::bbd_echo_age>(-30.0f);
             s.set<p::bbd_echo_hiss>(0.2f);
         },
         {{50000,
           [](parameters& s) {
               s.set<p::bbd_echo_stages>(7.0f);
               s.set<p::bbd_echo_delay_sync_l>(90.0f);
           }}},
         {0xe7a86ffb2fe92564ull, 0xe96f045d9eeb26eeull, 0x212adb76bfc04119ull, 0x1a0336dd7214d0e3ull},
         97.3},
    };
    unsigned const blocks[4] = {1, 7, 64, 333};
    auto const left = output_hash::gapped_noise(96000, 1);
    auto const right = output_hash::gapped_noise(96000, 2);
    for (auto const& c : cases) {
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << blocks[b]);
            distortion_rig::slot_rig<2> rig(c.rate, 0, 333);
            rig.context.state.bpm = c.bpm;
            rig.reseed(20261217u); // reads the tempo
            c.setting(rig.parameters);
            auto const hash = output_hash::hash_run(rig, left, right, blocks[b], c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

// The exact output at the edges of the arithmetic (impulses, signed zeros, subnormals, a burst of NaN
// and infinities), in calls of 128 frames and of drawn sizes: the defaults, then full feedback of
// either sign with hiss, crossed filters at their extremes, the slowest and fastest LFO, ducking, the
// shortest and longest lines. The hiss draws from the effect's generator, seeded by a reset per run.
TEST(bbd_echo, output_bits_at_the_edges_are_pinned)
{
    using slot = distortion_rig::slot_rig<2>;
    using change = output_hash::rig_change<slot>;
    auto const seeded = [](std::uint32_t seed) { return [=](slot& r) { r.reseed(seed); }; };
    auto const loop = [](float stages, float feedback, float sync_l, float sync_r, float delay, float hiss) {
        return [=](slot& r) {
            r.parameters.set<p::bbd_echo_stages>(stages);
            r.parameters.set<p::bbd_echo_feedback>(feedback);
            r.parameters.set<p::bbd_echo_delay_sync_l>(sync_l);
            r.parameters.set<p::bbd_echo_delay_sync_r>(sync_r);
            r.parameters.set<p::bbd_echo_delay>(delay);
            r.parameters.set<p::bbd_echo_hiss>(hiss);
        };
    };
    auto const colour = [](float hp, float hp_res, float lp, float lp_res, float depth, float speed, float age) {
        return [=](slot& r) {
            r.parameters.set<p::bbd_echo_hp_filter>(hp);
            r.parameters.set<p::bbd_echo_hp_res>(hp_res);
            r.parameters.set<p::bbd_echo_lp_filter>(lp);
            r.parameters.set<p::bbd_echo_lp_res>(lp_res);
            r.parameters.set<p::bbd_echo_lfo_depth>(depth);
            r.parameters.set<p::bbd_echo_lfo_speed>(speed);
            r.parameters.set<p::bbd_echo_age>(age);
        };
    };
    auto const clock = [](float scale, float curve, float offset, float threshold_db, float speed) {
        return [=](slot& r) {
            r.parameters.set<p::bbd_echo_clock_scale>(scale);
            r.parameters.set<p::bbd_echo_clock_curve>(curve);
            r.parameters.set<p::bbd_echo_clock_offset>(offset);
            r.parameters.set<p::bbd_echo_ducking_threshold>(threshold_db);
            r.parameters.set<p::bbd_echo_ducking_speed>(speed);
        };
    };
    std::vector<change> const runs[] = {
        {{0, seeded(11)}},
        {{0, seeded(12)}, {0, loop(0.0f, 100.0f, 0.0f, 100.0f, 0.0f, 1.0f)},
         {0, colour(100.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 100.0f)},
         {0, clock(0.017f, 0.8f, 100.0f, -40.0f, 100.0f)},
         {9000, loop(4.0f, -100.0f, 30.0f, 70.0f, 60.0f, 0.5f)},
         {9000, colour(0.0f, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, -100.0f)},
         {16000, clock(1.0f, 1.2f, 0.001f, 12.0f, 0.0f)}},
        {{0, seeded(13)}, {0, loop(10.0f, 95.0f, 100.0f, 0.0f, 100.0f, 0.0f)},
         {0, colour(50.0f, 0.7f, 60.0f, 0.3f, 0.5f, 0.3f, 30.0f)},
         {12000, loop(7.0f, -60.0f, 45.0f, 55.0f, 10.0f, 0.1f)},
         {12000, clock(0.4f, 1.1f, 20.0f, -10.0f, 50.0f)}},
    };
    auto const hash = output_hash::hash_edge_runs<2>(runs);
    EXPECT_EQ(hash, 0x26b36403cef40e6aull) << std::hex << hash;
}

} // namespace
