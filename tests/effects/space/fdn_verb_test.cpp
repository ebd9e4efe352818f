#include "effects/space/fdn_verb.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

using namespace delay_kit;
using qelm::kestrune::fdn_verb;
namespace p = qelm::parameters;

struct rig : delivery_rig<38, fdn_verb> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
};

TEST(fdn_verb, the_buffers_follow_the_rate)
{
    // D is the smallest power of two not below half the rate, E a quarter of it; no rate is 44.1 kHz.
    struct size_case {
        std::uint32_t rate;
        std::uint32_t d;
    };
    for (auto const c : {size_case{48000, 32768}, size_case{44100, 32768}, size_case{22050, 16384},
                         size_case{96000, 65536}, size_case{12345, 8192}, size_case{0, 32768}}) {
        SCOPED_TRACE(c.rate);
        rig r(c.rate);
        EXPECT_EQ(r.fx.line_size(), c.d);
        EXPECT_EQ(r.fx.ring_size(), c.d / 4);
    }
    // At 65536 Hz half a second fills a line exactly; a line as long as its ring would read the sample
    // just written, a delay of one, so the longest line stops one short.
    rig r(65536);
    r.deliver();
    EXPECT_EQ(r.fx.line_size(), 32768u);
    EXPECT_EQ(r.fx.diffuser_length(0), 32767u);
    EXPECT_EQ(r.fx.network_length(0, 0), 32767u);
}

TEST(fdn_verb, lengths_cascade_from_the_time_and_the_stereo_skew_shortens_one_network)
{
    // Tk+1 = Tk · r in single precision, each length truncated and at least 4.
    rig r;
    r.set<p::fdnverb_time>(1.0f).set<p::fdnverb_cascade>(70.0f).set<p::fdnverb_stereo>(0.0f).deliver();
    std::uint32_t const expected[8] = {48, 33, 23, 16, 11, 8, 5, 4};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(r.fx.diffuser_length(k), expected[k]) << k;

    struct skew_case {
        float stereo;
        int full; // the network that keeps the diffusers' lengths
    };
    for (auto const c : {skew_case{25.0f, 0}, skew_case{-25.0f, 1}, skew_case{100.0f, 0}, skew_case{-60.0f, 1}}) {
        SCOPED_TRACE(c.stereo);
        rig s;
        s.set<p::fdnverb_time>(10.0f).set<p::fdnverb_cascade>(70.0f).set<p::fdnverb_stereo>(c.stereo).deliver();
        float const q = 1.0f - 0.005f * std::abs(static_cast<float>(c.stereo * 0.01));
        float t = 480.0f;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.fx.network_length(c.full, k), static_cast<std::uint32_t>(t)) << k;
            EXPECT_EQ(s.fx.network_length(1 - c.full, k), static_cast<std::uint32_t>(t * q)) << k;
            t *= 0.7f;
        }
    }
}

TEST(fdn_verb, delivery_sets_compensation_shift_steps_and_modulation_by_their_laws)
{
    struct feedback_case {
        float feedback;
        float compensation; // 1 / max(fb, 0.75)^4
    };
    for (auto const c : {feedback_case{50.0f, 3.1604938f}, feedback_case{0.0f, 3.1604938f},
                         feedback_case{100.0f, 1.0f}, feedback_case{90.0f, static_cast<float>(1.0 / std::pow(0.9, 4))}}) {
        rig r;
        r.set<p::fdnverb_feedback>(c.feedback).deliver();
        EXPECT_NEAR(r.fx.compensation(), c.compensation, 1e-5) << c.feedback;
    }

    struct shift_case {
        float semitones;
        std::uint32_t step; // 2^(st / 12) · 2^22, rounded
    };
    for (auto const c : {shift_case{12.0f, 8388608}, shift_case{-12.0f, 2097152}, shift_case{0.0f, 4194304},
                         shift_case{7.0f, static_cast<std::uint32_t>(std::lround(std::exp2(7.0 / 12.0) * 4194304.0))}}) {
        rig r;
        r.set<p::fdnverb_pre_shift>(c.semitones).set<p::fdnverb_post_shift>(-c.semitones).deliver();
        EXPECT_EQ(r.fx.pre_step(), c.step) << c.semitones;
        EXPECT_EQ(r.fx.post_step(), static_cast<std::uint32_t>(std::lround(std::exp2(-c.semitones / 12.0) * 4194304.0)))
            << c.semitones;
    }

    // Amount = min(0.5 / rate, 1) · (sr / 75) · depth / 2; increment = rate / sr · 2^32.
    struct modulation_case {
        float hz;
        float depth;
        double amount;
        std::uint32_t increment;
    };
    for (auto const c : {modulation_case{1.0f, 75.0f, 0.5 * 640.0 * 0.75 * 0.5, 89478},
                         modulation_case{0.0f, 100.0f, 640.0 * 0.5, 0},
                         modulation_case{0.25f, 50.0f, 640.0 * 0.5 * 0.5, 22369}}) {
        rig r;
        r.set<p::fdnverb_mod_rate>(c.hz).set<p::fdnverb_mod_depth>(c.depth).deliver();
        EXPECT_NEAR(r.fx.modulation_amount(), c.amount, 1e-4) << c.hz;
        EXPECT_EQ(r.fx.lfo_increment(), c.increment) << c.hz;
    }
}

// No modulation, no diffusion, no network feedback: every line is a plain delay.
rig& plain(rig& r)
{
    r.set<p::fdnverb_mod_depth>(0.0f).set<p::fdnverb_density>(0.0f).set<p::fdnverb_feedback>(0.0f).set<p::fdnverb_time>(1.0f);
    return r;
}

// What the first sample of an impulse keeps through the default filters: the low-pass passes c3 of it
// and the high-pass (1 - 4 c2 - c3) of that.
double first_through_filters()
{
    auto const coefficients = [](double hz) {
        double const g = std::tan(std::numbers::pi * static_cast<float>(hz) / rate);
        double const c1 = 1.0 / (g * (g + 4.0) + 1.0);
        return std::array<double, 2>{g * c1, g * g * c1};
    };
    auto const lo = coefficients(qelm::convert::note_to_hz(135.07623f));
    auto const hi = coefficients(qelm::convert::note_to_hz(3.4868205f));
    return lo[1] * (1.0 - 4.0 * hi[0] - hi[1]);
}

TEST(fdn_verb, an_impulse_arrives_after_every_line_once_and_shift_0_only_delays)
{
    // A line of length n read before its write delays by n + 1 samples. The pre-delay sits at its
    // centre sr / 75 = 640; the shortest network line (network B feeds the left output) brings the
    // first arrival, the post shifter at shift 0 adds E / 2.
    rig r;
    plain(r).set<p::fdnverb_time>(10.0f).set<p::fdnverb_cascade>(70.0f).set<p::fdnverb_stereo>(100.0f).deliver();
    std::uint32_t diffusion = 0;
    for (int k = 0; k < 8; ++k)
        diffusion += r.fx.diffuser_length(k) + 1;
    // The impulse comes after a second, when the ducker's fade-in is over.
    std::size_t const before = seconds(1.0) + 641 + diffusion + 4096;
    std::size_t const left_at = before + 163 + 1;  // b3 = trunc(480 · 0.7^3 · (1 - 0.005))
    std::size_t const right_at = before + 164 + 1; // a3 = trunc(480 · 0.7^3)
    ASSERT_EQ(r.fx.network_length(1, 3), 163u);
    ASSERT_EQ(r.fx.network_length(0, 3), 164u);
    auto const out = render(r.fx, impulse_at(seconds(1.0), right_at + 10), wave(right_at + 10, 0.0f));
    EXPECT_EQ(peak(out.l, 0, left_at), 0.0);
    EXPECT_EQ(peak(out.r, 0, right_at), 0.0);

    // One line of four is half of P, scaled by the compensation 1 / 0.75^4.
    double const expected = first_through_filters() * 0.5 / std::pow(0.75, 4);
    EXPECT_NEAR(out.l[left_at], expected, 1e-3 * expected);
    EXPECT_NEAR(out.r[right_at], expected, 1e-3 * expected);
}

TEST(fdn_verb, the_riser_sends_each_pass_back_through_the_pre_delay)
{
    // At feedback 50 % the pre shifter (shift 0: a delay of E / 2) hands d back into the input line
    // one sample later at 0.9 · fb. That second pass arrives 641 + diffusion + E / 2 + 1 samples after
    // the first, when the networks' own echoes of the first (gain 0.5 per pass) have died away.
    rig r;
    plain(r).set<p::fdnverb_feedback>(50.0f).deliver();
    std::uint32_t diffusion = 0;
    for (int k = 0; k < 8; ++k)
        diffusion += r.fx.diffuser_length(k) + 1;
    std::size_t const first = seconds(1.0) + 641 + diffusion + r.fx.network_length(1, 3) + 1 + 4096;
    std::size_t const second = first + 641 + diffusion + 4096 + 1;
    auto const out = render(r.fx, impulse_at(seconds(1.0), second + 10), wave(second + 10, 0.0f));
    double const h = first_through_filters();
    double const compensation = 1.0 / std::pow(0.75, 4);
    EXPECT_NEAR(out.l[first], compensation * 0.5 * h, 1e-3);
    EXPECT_LT(peak(out.l, second - 200, second), 1e-3);
    EXPECT_NEAR(out.l[second], compensation * 0.5 * h * (0.9 * 0.5 * h), 1e-2 * compensation * 0.5 * 0.45);
}

TEST(fdn_verb, the_shifters_move_a_tone_by_their_interval)
{
    // One plain pass (no riser feedback at feedback 0): a 1 kHz tone leaves at 2^(st/12) kHz.
    struct shift_case {
        float semitones;
        double hz;
    };
    for (auto const c : {shift_case{12.0f, 2000.0}, shift_case{-12.0f, 500.0}, shift_case{0.0f, 1000.0}}) {
        SCOPED_TRACE(c.semitones);
        rig r;
        plain(r).set<p::fdnverb_time>(1.0f).set<p::fdnverb_post_shift>(c.semitones).deliver();
        std::size_t const n = seconds(1.0);
        wave tone(n);
        for (std::size_t k = 0; k < n; ++k)
            tone[k] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * k / rate));
        auto const out = render(r.fx, tone, wave(n, 0.0f));
        std::size_t const from = seconds(0.5);
        double const moved = power_at(out.l, from, n, c.hz);
        for (double other : {500.0, 1000.0, 2000.0}) {
            if (other != c.hz) {
                EXPECT_GT(moved, 30.0 * power_at(out.l, from, n, other)) << other;
            }
        }
    }
}

TEST(fdn_verb, the_high_pass_blocks_dc_and_the_low_pass_follows_its_corner)
{
    rig open;
    plain(open).deliver();
    std::size_t const n = seconds(3.0);
    auto const dc = render(open.fx, wave(n, 0.5f), wave(n, 0.0f));
    EXPECT_LT(tail_peak(dc.l, seconds(0.5)), 1e-4);
    EXPECT_GT(peak(dc.l, 0, seconds(0.5)), 0.1);

    // An 8 kHz tone against a 200 Hz low-pass: two poles at Q 0.25 take it about 1/40^2 down.
    auto const tone = sine(0.5, 8000.0, seconds(1.0));
    auto const wide = render(open.fx, tone, wave(tone.size(), 0.0f));
    rig closed;
    plain(closed).set<p::fdnverb_lopass>(55.349957f).deliver();
    auto const narrow = render(closed.fx, tone, wave(tone.size(), 0.0f));
    double const ratio = tail_peak(narrow.l, seconds(0.3)) / tail_peak(wide.l, seconds(0.3));
    EXPECT_LT(ratio, 2.0 / (40.0 * 40.0));
    EXPECT_GT(ratio, 0.2 / (40.0 * 40.0));
}

TEST(fdn_verb, full_feedback_ignores_the_input_and_holds_the_tail)
{
    // Frozen from the start: the networks never take anything.
    rig frozen;
    frozen.set<p::fdnverb_feedback>(100.0f).deliver();
    auto const noise = seeded_noise(seconds(1.0), 3);
    auto const silent = render(frozen.fx, noise, noise);
    EXPECT_EQ(peak(silent.l, 0, silent.l.size()), 0.0);
    EXPECT_EQ(peak(silent.r, 0, silent.r.size()), 0.0);

    // A tail let in at 60 % and then frozen keeps its level: the network mixing is lossless at gain 1.
    struct hold_case {
        float feedback;
        bool fed; // noise keeps coming in after the freeze
        double low, high; // level after 3 s against the level right after the freeze
    };
    for (auto const c : {hold_case{100.0f, true, 0.8, 1.25}, hold_case{98.0f, false, 0.0, 0.1}}) {
        SCOPED_TRACE(c.feedback);
        rig r;
        r.set<p::fdnverb_time>(10.0f).set<p::fdnverb_mod_depth>(0.0f).deliver();
        auto const burst = joined(seeded_noise(seconds(0.2), 5), silence(seconds(0.3)));
        render(r.fx, burst, burst);
        r.set<p::fdnverb_feedback>(c.feedback).deliver();
        auto const noise_after = c.fed ? seeded_noise(seconds(5.0), 9) : silence(seconds(5.0));
        auto const tail = render(r.fx, noise_after, noise_after);
        double const early = rms(tail.l, seconds(0.5), seconds(1.5));
        double const late = rms(tail.l, seconds(3.5), seconds(4.5));
        EXPECT_GT(early, 1e-3);
        EXPECT_GT(late / early, c.low);
        EXPECT_LT(late / early, c.high);
        EXPECT_TRUE(clean(tail.l) && clean(tail.r));
    }
}

TEST(fdn_verb, the_right_input_gives_nothing_and_stereo_0_gives_two_equal_outputs)
{
    auto const noise = seeded_noise(seconds(1.0), 11);
    rig right_only;
    right_only.set<p::fdnverb_pre_shift>(5.0f).deliver();
    auto const out = render(right_only.fx, wave(noise.size(), 0.0f), noise);
    EXPECT_EQ(peak(out.l, 0, out.l.size()), 0.0);
    EXPECT_EQ(peak(out.r, 0, out.r.size()), 0.0);

    rig centred;
    centred.set<p::fdnverb_stereo>(0.0f).set<p::fdnverb_pre_shift>(5.0f).set<p::fdnverb_post_shift>(-3.0f).deliver();
    auto const both = render(centred.fx, noise, wave(noise.size(), 0.0f));
    EXPECT_GT(peak(both.l, 0, both.l.size()), 0.01);
    EXPECT_EQ(both.l, both.r);
}

TEST(fdn_verb, the_defaults_stay_bounded_at_low_host_rates)
{
    // The 20 kHz low-pass lies above half of these rates; its design stops below it.
    for (std::uint32_t sr : {32000u, 22050u, 12345u}) {
        SCOPED_TRACE(sr);
        rig r(sr);
        r.deliver();
        auto const in = joined(seeded_noise(sr * 2, 13), silence(sr * 3));
        auto const out = render_flushed(r.fx, in, in);
        EXPECT_TRUE(clean(out.l) && clean(out.r));
        EXPECT_LT(peak(out.l, 0, out.l.size()), 20.0);
        EXPECT_LT(peak(out.r, 0, out.r.size()), 20.0);
    }
}

TEST(fdn_verb, a_reset_recovers_from_non_finite_input)
{
    rig r;
    r.deliver();
    wave bad(256, std::numeric_limits<float>::quiet_NaN());
    render(r.fx, bad, bad);
    r.fx.reset(r.context);
    r.deliver();
    auto const noise = seeded_noise(seconds(1.0), 17);
    auto const out = render(r.fx, noise, noise);
    EXPECT_TRUE(clean(out.l) && clean(out.r));
    EXPECT_GT(peak(out.l, 0, out.l.size()), 0.01);
}

} // namespace
