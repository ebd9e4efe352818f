#include "effects/space/echo_cycles.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace delay_kit;
using qelm::quennick::echo_cycles;
namespace p = qelm::parameters;

struct rig : delivery_rig<4, echo_cycles> {
    explicit rig(std::uint32_t rate = 48000, double bpm = 0.0) : delivery_rig(rate, bpm) {}
    stereo run(wave const& l, wave const& r)
    {
        stereo out{wave(l.size()), wave(l.size())};
        // The effect host writes every value before every block.
        for (std::size_t at = 0; at < l.size(); at += 128) {
            std::size_t const n = std::min<std::size_t>(128, l.size() - at);
            deliver();
            auto const part = render_flushed(fx, wave(l.begin() + at, l.begin() + at + n), wave(r.begin() + at, r.begin() + at + n));
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        return out;
    }
};

// The loop filter: A times the complement of a unity-peak band-pass plus the band-pass.
biquad band_filter(double hz, double cut_db, double octaves, double sr)
{
    double const w = 2.0 * std::numbers::pi * std::clamp(hz / sr, 0.000001, 0.49);
    double const alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * octaves * w / std::sin(w));
    double const g = 1.0 / (1.0 + alpha);
    double const outside = std::pow(10.0, -cut_db / 20.0);
    biquad f;
    f.a1 = -2.0 * std::cos(w) * g;
    f.a2 = (1.0 - alpha) * g;
    f.b0 = (1.0 - g * alpha) * outside + g * alpha;
    f.b1 = f.a1 * outside;
    f.b2 = (f.a2 + g * alpha) * outside - g * alpha;
    return f;
}

TEST(echo_cycles, the_default_delay_is_three_quarters_of_a_beat_and_no_tempo_counts_as_120)
{
    for (double const bpm : {120.0, 0.0, 90.0}) {
        SCOPED_TRACE(bpm);
        rig r(48000, bpm);
        r.run(wave(256, 0.0f), wave(256, 0.0f));
        EXPECT_EQ(r.fx.delay_in_use(), std::floor(48000.0 * 0.75 * 60.0 / (bpm > 0.0 ? bpm : 120.0) + 0.5));
    }
}

// At the defaults with no tempo the input rotation stays at its initial 2°: a left impulse feeds the
// centre line with sqrt(2)/2 and the pair through the rotated width matrix, and the lines are mixed to
// the outputs with P and Q at -3 dB.
struct default_mix {
    double feed[3];
    double pair_direct;
    double pair_crossed;
    double wet = 0.7079457640647888;

    default_mix()
    {
        double const theta = static_cast<float>(2.0 * std::numbers::pi / 180.0);
        double const phi = std::numbers::pi / 4.0 * 1.5; // width 50 %
        double const half = std::numbers::sqrt2 / 2.0;
        // The lines hold floats.
        feed[0] = static_cast<float>(half);
        feed[1] = static_cast<float>(std::sin(phi - theta));
        feed[2] = static_cast<float>(std::cos(phi - theta));
        double const v = 0.5; // output variation
        pair_direct = half + v * (1.0 - half);
        pair_crossed = -half * (1.0 - v);
    }
    double left(double const y[3]) const { return wet * (y[0] + pair_direct * y[1] + pair_crossed * y[2]); }
    double right(double const y[3]) const { return wet * (y[0] + pair_direct * y[2] + pair_crossed * y[1]); }
};

TEST(echo_cycles, without_feedback_each_line_gives_one_filtered_echo_after_the_delay)
{
    rig r;
    r.set<p::echo_cycles_feedback_ratio>(0.0f);
    std::size_t const at = seconds(1.0);
    std::size_t const delay = 18000;
    std::size_t const length = 3000;
    auto const out = r.run(impulse_at(at, at + 2 * delay + length), wave(at + 2 * delay + length, 0.0f));

    default_mix const mix;
    auto const h = band_filter(qelm::convert::note_to_hz(95.2131f), 2.0, 2.0, rate).run(unit_impulse(length));
    for (std::size_t k = 0; k < length; ++k) {
        double y[3];
        for (int c = 0; c < 3; ++c)
            y[c] = mix.feed[c] * h[k];
        ASSERT_NEAR(out.l[at + delay + k], mix.left(y), 1e-6) << k;
        ASSERT_NEAR(out.r[at + delay + k], mix.right(y), 1e-6) << k;
    }
    EXPECT_LT(peak(out.l, at, at + delay), 1e-12);
    EXPECT_LT(peak(out.l, at + 2 * delay - 10, out.l.size()), 1e-9);
}

TEST(echo_cycles, each_pass_scales_the_lines_by_the_ratio_and_rotates_the_pair)
{
    // Defaults: ratio 50 % (0.495) and a rotation of 90° per pass. The second echo is each line's
    // first one filtered again, the centre scaled by the ratio, the pair turned by ψ:
    // y1 <- fb (cos ψ y1 - sin ψ y2), y2 <- fb (cos ψ y2 + sin ψ y1).
    rig r;
    std::size_t const at = seconds(1.0);
    std::size_t const delay = 18000;
    std::size_t const length = 3000;
    auto const out = r.run(impulse_at(at, at + 2 * delay + length), wave(at + 2 * delay + length, 0.0f));

    default_mix const mix;
    double const fb = static_cast<float>(50.0 * 0.0099000000000099009);
    double const psi = static_cast<float>(std::numbers::pi / 2.0);
    auto const filter = band_filter(qelm::convert::note_to_hz(95.2131f), 2.0, 2.0, rate);
    auto const hh = filter.run(filter.run(unit_impulse(length)));
    for (std::size_t k = 0; k < length; ++k) {
        double const y[3] = {fb * mix.feed[0] * hh[k],
                             fb * (std::cos(psi) * mix.feed[1] - std::sin(psi) * mix.feed[2]) * hh[k],
                             fb * (std::cos(psi) * mix.feed[2] + std::sin(psi) * mix.feed[1]) * hh[k]};
        ASSERT_NEAR(out.l[at + 2 * delay + k], mix.left(y), 1e-6) << k;
        ASSERT_NEAR(out.r[at + 2 * delay + k], mix.right(y), 1e-6) << k;
    }
}

TEST(echo_cycles, a_delay_change_fades_the_line_inputs_out_over_one_sub_block_and_in_over_the_next)
{
    // A steady input, a flat filter (0 dB outside the band) and no feedback: the output is the fade of
    // the moment each sample was written, a delay later.
    rig r;
    r.set<p::echo_cycles_feedback_ratio>(0.0f).set<p::echo_cycles_filter_db>(0.0f);
    std::size_t const change = seconds(1.0); // on a block boundary
    std::size_t const old_delay = 18000;
    std::size_t const new_delay = 18000 + 4800;
    std::size_t const n = change + new_delay + 200;
    auto const first = r.run(wave(change, 0.25f), wave(change, 0.25f));
    r.set<p::echo_cycles_delay_ms>(100.0f);
    auto const out = r.run(wave(n - change, 0.25f), wave(n - change, 0.25f));
    double const steady = out.l[old_delay - 10];
    ASSERT_GT(steady, 0.1);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_NEAR(out.l[old_delay + i] / steady, 1.0 - double(i + 1) / 32.0, 1e-6) << i;
        EXPECT_NEAR(out.l[32 + new_delay + i] / steady, double(i + 1) / 32.0, 1e-6) << i;
    }
    EXPECT_LT(peak(out.l, old_delay + 32, 32 + new_delay), 1e-12);
    EXPECT_NEAR(out.l.back() / steady, 1.0, 1e-6);
}

TEST(echo_cycles, a_delay_longer_than_the_lines_wraps_around_them)
{
    // 4 beats at 30 bpm plus 1000 ms: 9 s, past the 8 s + 100 samples the lines hold. The echo comes
    // back after the delay modulo the line length, wherever in the lines the write falls.
    rig r(48000, 30.0);
    r.set<p::echo_cycles_feedback_ratio>(0.0f).set<p::echo_cycles_delay_beats>(4.0f).set<p::echo_cycles_delay_ms>(1000.0f);
    std::size_t const length = 8 * 48000 + 100;
    std::size_t const wrapped = 9 * 48000 - length;
    std::size_t const at = seconds(7.5); // the write position lies past the line end before it wraps
    std::size_t const n = at + wrapped + 2000;
    auto const out = r.run(impulse_at(at, n), wave(n, 0.0f));
    EXPECT_EQ(r.fx.line_length(), length);
    EXPECT_EQ(peak(out.l, 0, at + wrapped), 0.0);
    EXPECT_GT(peak(out.l, at + wrapped, at + wrapped + 100), 0.1);
    EXPECT_TRUE(clean(out.l));
}

TEST(echo_cycles, stays_finite_at_low_and_odd_rates_with_the_longest_delay)
{
    for (std::uint32_t const rate : {22050u, 32000u, 1234u, 12345u}) {
        SCOPED_TRACE(rate);
        rig r(rate, 30.0);
        r.set<p::echo_cycles_delay_beats>(4.0f).set<p::echo_cycles_delay_ms>(1000.0f).set<p::echo_cycles_feedback_ratio>(100.0f);
        r.set<p::echo_cycles_filter_freq>(133.2522f).set<p::echo_cycles_filter_db>(0.0f);
        auto const in = sine(0.9, 200.0, std::size_t(rate) * 20);
        auto const out = r.run(in, in);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        EXPECT_LT(peak(out.l, 0, out.l.size()), 100.0);
    }
}

} // namespace

namespace {

TEST(echo_cycles, the_input_rotation_turns_by_the_lfo_rate_or_follows_the_song_position)
{
    // rate = ψ / (-sqrt(2) - 2 × beats) cycles per beat, ψ the feedback rotation taken into -π .. π.
    // "Fixed": the sub-block's share of a cycle, rate × bpm / 60 × n / sr; "LFO" while playing: the
    // quarter-note position × rate. The rotation target is 2π × frac(that) + the initial rotation,
    // reached at the end of the sub-block. A sub-block takes its rate from the coefficients of the one
    // before it, so the second sub-block is the first to run at the delivered rotation.
    struct rotation_case {
        char const* what;
        float rotation_degrees;
        float mode;
        bool playing;
        double ppq;
    };
    rotation_case const cases[] = {
        {"fixed, 90 degrees", 90.0f, 0.0f, false, 0.0},
        {"fixed, 270 degrees turns the other way", 270.0f, 0.0f, false, 0.0},
        {"LFO mode while playing", 90.0f, 1.0f, true, 7.3},
        {"LFO mode while stopped runs as fixed", 90.0f, 1.0f, false, 7.3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        rig r(48000, 120.0);
        r.context.state.is_playing = c.playing;
        r.context.state.ppq_position = c.ppq;
        r.set<p::echo_cycles_feedback_rotation>(c.rotation_degrees).set<p::echo_cycles_rotation_mode>(c.mode);
        std::size_t const n = 32;
        r.run(wave(2 * n, 0.0f), wave(2 * n, 0.0f));

        double psi = static_cast<float>(c.rotation_degrees * 0.017453292519943295);
        if (psi > std::numbers::pi)
            psi -= 2.0 * std::numbers::pi;
        double const rate_per_beat = psi / (-std::numbers::sqrt2 - 2.0 * 0.75);
        double phase = c.playing && c.mode == 1.0f ? c.ppq * rate_per_beat : rate_per_beat * 120.0 / 60.0 * double(n) / 48000.0;
        phase -= std::floor(phase);
        double const initial = static_cast<float>(2.0 * 0.017453292519943295);
        double const target = 2.0 * std::numbers::pi * phase + initial;
        // Within 0.00001: a smaller move starts no ramp, and the reset's rate (from π/2 in double rather
        // than the delivered single-precision angle) can leave the first target that close.
        EXPECT_NEAR(std::remainder(r.fx.current(echo_cycles::input_rotation) - target, 2.0 * std::numbers::pi), 0.0, 1e-5);
    }
}

} // namespace
