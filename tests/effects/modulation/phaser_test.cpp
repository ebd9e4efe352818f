#include "effects/modulation/phaser.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;
using ph = qelm::phaser;
using cplx = std::complex<double>;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

// Flush-to-zero and denormals-are-zero, as the mixer sets them for every block.
class flushed_denormals {
public:
    flushed_denormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~flushed_denormals() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

// The trapezoidal one-pole all-pass 2 lp - x with g = tan(pi f / fs): +1 at DC, -1 at Nyquist.
cplx one_pole_allpass(double hz, double at_hz, double fs = rate)
{
    double const g = std::tan(pi * hz / fs);
    cplx const z1 = std::polar(1.0, -2.0 * pi * at_hz / fs);
    return ((g - 1.0) + (g + 1.0) * z1) / ((1.0 + g) + (g - 1.0) * z1);
}

// The trapezoidal state-variable all-pass x - 2k bp with k = 1/q: -1 at its corner.
cplx two_pole_allpass(double hz, double q, double at_hz, double fs = rate)
{
    double const g = std::tan(pi * hz / fs);
    double const k = 1.0 / q;
    cplx const z1 = std::polar(1.0, -2.0 * pi * at_hz / fs);
    // The section is the bilinear transform of (s^2 - k s + 1) / (s^2 + k s + 1) with s = (1 - z1) / (g (1 + z1)).
    cplx const s = (1.0 - z1) / (g * (1.0 + z1));
    return (s * s - k * s + 1.0) / (s * s + k * s + 1.0);
}

// The 2 Hz DC blocker after the chains: x - m with m following x one sample late, (1 - z^-1)/(1 - c z^-1).
cplx dc_blocker(double at_hz, double fs = rate)
{
    double const c = std::exp(-4.0 * pi / fs);
    cplx const z1 = std::polar(1.0, -2.0 * pi * at_hz / fs);
    return (1.0 - z1) / (1.0 - c * z1);
}

// The trapezoidal state-variable section's mix m0 + m1 bp + m2 lp, with bp = s / (s^2 + k s + 1) and
// lp = 1 / (s^2 + k s + 1) under s = (1 - z^-1) / (g (1 + z^-1)).
cplx svf_mix(double g, double k, double m0, double m1, double m2, double at_hz, double fs = rate)
{
    cplx const z1 = std::polar(1.0, -2.0 * pi * at_hz / fs);
    cplx const s = (1.0 - z1) / (g * (1.0 + z1));
    cplx const d = s * s + k * s + 1.0;
    return m0 + m1 * s / d + m2 / d;
}

// The feedback shelves for a stage at `f`: a low shelf 20 dB deep at full amount below max(f (1 - 0.3 hp),
// 210 Hz) and a high shelf 6 dB deep above max(f (1 + 0.3 lp), 4000 Hz), both with k = 1 / 0.35.
cplx shelves(double f, double hp, double lp, double at_hz, double fs = rate)
{
    double const k = 1.0 / 0.35;
    double const al = std::pow(10.0, -20.0 * hp / 40.0);
    double const gl = std::tan(pi * std::max(f * (1.0 - 0.3 * hp), 210.0) / fs) / std::sqrt(al);
    double const ah = std::pow(10.0, -6.0 * lp / 40.0);
    double const gh = std::tan(pi * std::max(f * (1.0 + 0.3 * lp), 4000.0) / fs) * std::sqrt(ah);
    return svf_mix(gl, k, 1.0, k * (al - 1.0), al * al - 1.0, at_hz, fs)
        * svf_mix(gh, k, ah * ah, k * ah * (1.0 - ah), 1.0 - ah * ah, at_hz, fs);
}

// A static phaser: no LFO depth, no feedback, the given stages, spacing, topology and parallel mix.
slot_rig<25> still_phaser(int stages, int mode_index, int topology, float parallel, double lo, double hi)
{
    slot_rig<25> rig;
    rig.parameters.set<p::myphaser_lfo_depth>(0.0f);
    rig.parameters.set<p::myphaser_stages>(static_cast<float>(stages - 1));
    rig.parameters.set<p::myphaser_stages_mode>(static_cast<float>(mode_index));
    rig.parameters.set<p::myphaser_topology>(static_cast<float>(topology));
    rig.parameters.set<p::myphaser_parallel_mix>(parallel);
    rig.parameters.set<p::myphaser_low_freq>(note_of(lo));
    rig.parameters.set<p::myphaser_high_freq>(note_of(hi));
    return rig;
}

constexpr std::size_t settle = 24000;
constexpr std::size_t window = 9600;

// The complex gain of each output at `hz` after settling.
struct gains {
    cplx left;
    cplx right;
};
gains measure(slot_rig<25>& rig, double hz, double amplitude = 0.01)
{
    auto const x = sine(hz, rate, settle + window, amplitude);
    auto const out = rig.render(x);
    cplx const in = component(x, settle, window, hz, rate);
    return {component(out.left, settle, window, hz, rate) / in, component(out.right, settle, window, hz, rate) / in};
}

TEST(phaser, the_control_rate_follows_the_running_rate)
{
    struct case_ {
        std::uint32_t rate;
        std::uint32_t mask;
    };
    for (auto c : {case_{32000, 7}, case_{44100, 15}, case_{48000, 15}, case_{88200, 31}, case_{96000, 31},
                   case_{176400, 63}, case_{192000, 63}, case_{768000, 255}})
        EXPECT_EQ(ph::mask_for(c.rate), c.mask) << c.rate;
    for (auto c : {case_{0, 15}, case_{1, 31}, case_{2, 63}}) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_oversampling>(static_cast<float>(c.rate));
        rig.deliver();
        EXPECT_EQ(rig.effect->update_mask(), c.mask) << "oversampling " << c.rate;
    }
}

TEST(phaser, the_stages_sit_where_the_spacing_puts_them)
{
    // Two one-pole stages per chain between 300 Hz and 4800 Hz (F = 3). Plain exponential spacing: chain 1
    // at points 0 and 2 of lo, lo d, lo d^2, lo d^3 with d = (hi / lo)^(1/3); linear: lo + i (hi - lo) / 3.
    // The stereo spacings put the right lane half a step above the left.
    double const lo = qelm::convert::note_to_hz(note_of(300.0));
    double const hi = qelm::convert::note_to_hz(note_of(4800.0));
    double const d_exp = std::pow(hi / lo, 1.0 / 3.0);
    double const d_lin = (hi - lo) / 3.0;
    struct case_ {
        int mode_index;
        double left[2];  // chain 1 left stage frequencies
        double right[2]; // chain 1 right
    };
    double const he = std::sqrt(d_exp);
    // With the LFO resting at +1 (rate 0, start at a quarter cycle) and depth 0.3 the stages move by
    // exp(m 0.3) ("Exp Mod", m = 1.7) or 1 + m 0.3 ("Lin Mod", m = 0.6), m negated for the spread modes'
    // upper half and for the alternate modes.
    double const up = std::exp(1.7 * 0.3), down = std::exp(-1.7 * 0.3);
    double const lin_down = 1.0 - 0.6 * 0.3;
    for (auto c : {case_{8, {lo, lo * d_exp * d_exp}, {lo, lo * d_exp * d_exp}},
                   case_{12, {lo, lo + 2 * d_lin}, {lo, lo + 2 * d_lin}},
                   case_{11, {lo, lo * d_exp * d_exp}, {lo * he, lo * d_exp * d_exp * he}},
                   case_{15, {lo, lo + 2 * d_lin}, {lo + d_lin / 2, lo + 2.5 * d_lin}},
                   case_{9, {lo * up, lo * d_exp * d_exp * down}, {lo * up, lo * d_exp * d_exp * down}},
                   case_{6, {lo * lin_down, (lo + 2 * d_lin) * lin_down}, {lo * lin_down, (lo + 2 * d_lin) * lin_down}}}) {
        bool const moved = c.mode_index == 9 || c.mode_index == 6;
        flushed_denormals ftz; // lets the rate's glide reach exactly 0
        for (double hz : {200.0, 1000.0, 3000.0}) {
            auto rig = still_phaser(2, c.mode_index, ph::one_pole, 0.0f, lo, hi);
            if (moved) {
                rig.parameters.set<p::myphaser_lfo_depth>(30.0f);
                rig.parameters.set<p::myphaser_lfo_rate>(-80.0f);
                rig.parameters.set<p::myphaser_lfo_start_phase>(90.0f);
            }
            auto const g = measure(rig, whole_period_hz(hz, rate));
            double const at = whole_period_hz(hz, rate);
            cplx const left = dc_blocker(at) * one_pole_allpass(c.left[0], at) * one_pole_allpass(c.left[1], at);
            cplx const right = dc_blocker(at) * one_pole_allpass(c.right[0], at) * one_pole_allpass(c.right[1], at);
            EXPECT_LT(std::abs(g.left - left), 5e-3) << "mode " << c.mode_index << " at " << hz;
            EXPECT_LT(std::abs(g.right - right), 5e-3) << "mode " << c.mode_index << " at " << hz;
        }
    }
}

TEST(phaser, the_parallel_mix_adds_the_second_chain_with_its_sign)
{
    // One stage: chain 1 at the low, chain 2 at the high frequency; two-pole stages are -1 at their corner.
    double const lo = qelm::convert::note_to_hz(note_of(500.0));
    double const hi = qelm::convert::note_to_hz(note_of(5000.0));
    double const q = 0.18f;
    struct case_ {
        int topology;
        float parallel;
        double first, second; // weights of chain 1 and chain 2
    };
    for (auto c : {case_{ph::one_pole, 0.0f, 1.0, 0.0}, case_{ph::one_pole, 100.0f, 0.5, 0.5},
                   case_{ph::one_pole, -100.0f, 0.5, -0.5}, case_{ph::two_pole, 50.0f, 0.75, 0.25},
                   case_{ph::two_pole, -100.0f, 0.5, -0.5}}) {
        double const at = whole_period_hz(1500.0, rate);
        auto rig = still_phaser(1, 8, c.topology, c.parallel, lo, hi);
        auto const g = measure(rig, at);
        auto stage = [&](double f) {
            return c.topology == ph::one_pole ? one_pole_allpass(f, at) : two_pole_allpass(f, q, at);
        };
        cplx const expected = dc_blocker(at) * (c.first * stage(lo) + c.second * stage(hi));
        EXPECT_LT(std::abs(g.left - expected), 5e-3) << c.topology << " " << c.parallel;
    }
    // Swapping the two frequencies changes nothing at all.
    auto const x = sine(1234.0, rate, 9600, 0.3);
    auto a = still_phaser(5, 1, ph::two_pole, 70.0f, lo, hi);
    auto b = still_phaser(5, 1, ph::two_pole, 70.0f, hi, lo);
    a.parameters.set<p::myphaser_lfo_depth>(80.0f);
    b.parameters.set<p::myphaser_lfo_depth>(80.0f);
    EXPECT_EQ(a.render(x).left, b.render(x).left);
}

TEST(phaser, both_feedback_paths_close_their_loops)
{
    // Chain 1 alone (parallel 0), one one-pole stage and the DC blocker H, no saturation. Both paths run
    // through the shelves S. The one-sample feedback gives H / (1 - a z^-1 H S); the delay path reads the
    // shelved chain output of `a` samples before the newest through the all-pass interpolator,
    // D = z^-(a+1) (eta + z^-1) / (1 + eta z^-1) with eta = (0.582 - f) / (1.418 + f), and adds -b H D S.
    double const lo = qelm::convert::note_to_hz(note_of(800.0));
    double const at = whole_period_hz(2000.0, rate);
    cplx const z1 = std::polar(1.0, -2.0 * pi * at / rate);
    cplx const h = dc_blocker(at) * one_pole_allpass(lo, at);
    struct case_ {
        float feedback, delay_feedback, delay_time, hp, lp;
    };
    for (auto c : {case_{-50.0f, 0.0f, 33.0f, 0.0f, 0.0f}, case_{30.0f, 0.0f, 33.0f, 0.0f, 0.0f},
                   case_{0.0f, 26.0f, 33.0f, 0.0f, 0.0f}, case_{0.0f, -40.0f, 71.3f, 0.0f, 0.0f},
                   case_{60.0f, 0.0f, 33.0f, 100.0f, 0.0f}, case_{-60.0f, 0.0f, 33.0f, 0.0f, 100.0f},
                   case_{20.0f, 30.0f, 12.0f, 50.0f, 70.0f}}) {
        auto rig = still_phaser(1, 8, ph::one_pole, 0.0f, lo, lo);
        rig.parameters.set<p::myphaser_feedback>(c.feedback);
        rig.parameters.set<p::myphaser_delay_feedback>(c.delay_feedback);
        rig.parameters.set<p::myphaser_delay_time>(c.delay_time);
        rig.parameters.set<p::myphaser_feedback_hp>(c.hp);
        rig.parameters.set<p::myphaser_feedback_lp>(c.lp);
        auto const g = measure(rig, at);
        cplx const shelved = shelves(lo, c.hp * 0.01, c.lp * 0.01, at);
        double const a = rig.effect->target[ph::feedback];
        double const b = rig.effect->target[ph::delay_feedback];
        double const w = rig.effect->target[ph::delay_time];
        double const whole = std::floor(w);
        double const eta = (0.582 - (w - whole)) / (1.418 + (w - whole));
        cplx const delay = std::pow(z1, whole + 1.0) * (eta + z1) / (1.0 + eta * z1);
        cplx const expected = h / (1.0 - a * z1 * h * shelved - b * h * delay * shelved);
        EXPECT_LT(std::abs(g.left - expected), 5e-3 * std::abs(expected))
            << c.feedback << " " << c.delay_feedback << " " << c.delay_time << " " << c.hp << " " << c.lp;
    }
}

TEST(phaser, the_host_limits_the_two_feedbacks_together)
{
    // Step A scales by the delay feedback of the previous block, step B by the feedback just stored.
    auto law = [](double x, double d, double& a_out, double& b_out) {
        auto root = [](double v, double c) {
            double const m = std::sqrt(std::abs(static_cast<double>(static_cast<float>(v * c))));
            return v < 0.0 ? -m : m;
        };
        double a = root(x, 0.009950000047683717);
        double t = std::abs(a) + std::abs(b_out);
        double k = t > 0.995 ? 0.995 / t : 1.0;
        a *= k;
        b_out *= k;
        double b = root(d, 0.0096);
        t = std::abs(a) + std::abs(b);
        k = t > 0.995 ? 0.995 / t : 1.0;
        a_out = a * k;
        b_out = b * k;
    };
    struct case_ {
        float feedback, delay_feedback;
        int blocks;
    };
    for (auto c : {case_{100.0f, 0.0f, 1}, case_{-50.0f, 0.0f, 1}, case_{100.0f, 100.0f, 1}, case_{100.0f, 100.0f, 60},
                   case_{-100.0f, 40.0f, 5}}) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_feedback>(c.feedback);
        rig.parameters.set<p::myphaser_delay_feedback>(c.delay_feedback);
        double a = 0.0, b = 0.0;
        for (int i = 0; i < c.blocks; ++i) {
            rig.deliver();
            law(c.feedback, c.delay_feedback, a, b);
        }
        EXPECT_NEAR(rig.effect->target[ph::feedback], a, 1e-6);
        EXPECT_NEAR(rig.effect->target[ph::delay_feedback], b, 1e-6);
        EXPECT_LE(std::abs(a) + std::abs(b), 0.995 + 1e-6);
    }
    // The values the law gives, for the record: 0.995 alone; 0.501 / 0.494 after one block with both at
    // 100, settling to 0.385 / 0.610.
    slot_rig<25> rig;
    rig.parameters.set<p::myphaser_feedback>(100.0f);
    rig.parameters.set<p::myphaser_delay_feedback>(100.0f);
    rig.deliver();
    EXPECT_NEAR(rig.effect->target[ph::feedback], 0.501, 5e-4);
    EXPECT_NEAR(rig.effect->target[ph::delay_feedback], 0.494, 5e-4);
    for (int i = 0; i < 60; ++i)
        rig.deliver();
    EXPECT_NEAR(rig.effect->target[ph::feedback], 0.385, 5e-4);
    EXPECT_NEAR(rig.effect->target[ph::delay_feedback], 0.610, 5e-4);
}

TEST(phaser, the_delay_time_follows_the_running_rate)
{
    for (auto c : {std::pair{0, 72.0f}, std::pair{1, 144.0f}}) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_oversampling>(static_cast<float>(c.first));
        rig.parameters.set<p::myphaser_delay_time>(100.0f);
        rig.deliver();
        EXPECT_NEAR(rig.effect->target[ph::delay_time], c.second, 1e-4);
    }
}

TEST(phaser, the_modulated_delay_stays_within_a_quarter_and_four_times_the_set_value)
{
    // 4^(amount x LFO) with both within -1 to 1; a square LFO and full amount reach both ends.
    for (float amount : {100.0f, -100.0f}) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_lfo_wave>(static_cast<float>(ph::square));
        rig.parameters.set<p::myphaser_lfo_rate>(note_of(3.0));
        rig.parameters.set<p::myphaser_lfo_depth>(100.0f);
        rig.parameters.set<p::myphaser_delay_lfo>(amount);
        rig.parameters.set<p::myphaser_delay_time>(50.0f);
        auto const x = sine(440.0, rate, 64, 0.1);
        rig.render(x); // settles the set delay's glide from the reset value
        for (int i = 0; i < 200; ++i)
            rig.render(x);
        double const set = rig.effect->target[ph::delay_time];
        double lowest = HUGE_VAL, highest = 0.0;
        for (int i = 0; i < 48000; ++i) {
            float one[1] = {0.1f};
            rig.render(std::vector<float>(one, one + 1));
            lowest = std::min<double>(lowest, rig.effect->last_delay());
            highest = std::max<double>(highest, rig.effect->last_delay());
        }
        EXPECT_GE(lowest, set / 4.0 * (1.0 - 1e-5));
        EXPECT_LE(highest, set * 4.0 * (1.0 + 1e-5));
        EXPECT_LT(lowest, set / 4.0 * 1.01);
        EXPECT_GT(highest, set * 4.0 * 0.99);
    }
}

TEST(phaser, the_feedback_delay_primes_its_interpolator_on_a_jump_of_fifty_samples)
{
    // x(i) is the frame written i samples before the newest. Steady reads run the all-pass step
    // D = eta (x(a) - s) + x(a + 1), s = D; a change recomputes eta = (0.582 - f) / (1.418 + f); a change
    // of 50 or more first re-primes s from the two frames on the side the read came from.
    ph::feedback_delay line;
    line.reset(288); // 512 frames
    auto signal = [](int n, int lane) { return std::sin(0.37 * n + lane) + 0.01 * n; };
    std::vector<double> written;
    int n = 0;
    auto write = [&] {
        ++n;
        line.write(ph::quad{float(signal(n, 0)), float(signal(n, 1)), float(signal(n, 2)), float(signal(n, 3))});
        written.push_back(float(signal(n, 0)));
    };
    auto x = [&](double age) { return written[written.size() - 1 - static_cast<std::size_t>(age)]; };
    for (int i = 0; i < 300; ++i)
        write();
    double state = 0.0, eta = 0.0, last = 0.0;
    struct case_ {
        float delay;
        bool primed;
    };
    for (auto c : {case_{10.25f, false}, case_{10.25f, false}, case_{70.5f, true}, case_{70.5f, false},
                   case_{20.5f, true}, case_{70.4f, false}, case_{0.0f, true}, case_{0.0f, false}}) {
        double const w = c.delay;
        double const a = std::floor(w);
        double const f = w - a;
        if (w != last) {
            eta = static_cast<float>((0.582f - float(f)) / (1.418f + float(f)));
            if (std::abs(w - last) >= 50.0) {
                EXPECT_TRUE(c.primed) << w;
                double const in = w > last ? -1.0 : 1.0; // toward the newer or the older side
                double const s = x(a + in) + f * (x(a + 2 * in) - x(a + in));
                state = eta * (x(a + in) - s) + x(in > 0 ? a + 2 : a);
            }
            last = w;
        }
        double const expected = eta * (x(a) - state) + x(a + 1);
        state = expected;
        auto const got = line.read(c.delay);
        EXPECT_NEAR(got[0], expected, 1e-5) << "delay " << c.delay;
        write();
    }
    EXPECT_EQ(line.coefficient(), 0.582f / 1.418f);
}

TEST(phaser, sample_and_hold_draws_follow_the_hash)
{
    // The law, written out again: a counter, three xor-shifts and two multiplications, the low 16 bits
    // read as signed and scaled by 1/65535.
    auto held = [](std::uint32_t n) {
        n ^= n >> 15;
        n *= 0xd168aaadu;
        n ^= n >> 15;
        n *= 0xaf723597u;
        n ^= n >> 15;
        return static_cast<float>(static_cast<std::int16_t>(n & 0xffffu)) * (1.0f / 65535.0f);
    };
    float lowest = 1.0f, highest = -1.0f;
    for (std::uint32_t n = 1; n < 200000; ++n) {
        float const v = ph::held_value(n);
        ASSERT_EQ(v, held(n)) << n;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // -32768 / 65535 to 32767 / 65535: -0.500008 to 0.499992.
    EXPECT_GE(lowest, -32768.0f / 65535.0f);
    EXPECT_LE(highest, 32767.0f / 65535.0f);
    EXPECT_LT(lowest, -0.499f);
    EXPECT_GT(highest, 0.499f);

    // Both lanes wrap together without a stereo offset, the left lane drawing first: the LFO value the
    // delay follows takes the odd draws in turn.
    slot_rig<25> rig;
    rig.parameters.set<p::myphaser_lfo_wave>(static_cast<float>(ph::sample_hold));
    rig.parameters.set<p::myphaser_lfo_rate>(note_of(9.0));
    std::vector<float> seen;
    auto const x = sine(440.0, rate, 16, 0.1);
    for (int i = 0; i < 20000 && seen.size() < 12; ++i) {
        rig.render(x, 16);
        float const v = rig.effect->target[ph::lfo_value];
        if (v != 0.0f && (seen.empty() || seen.back() != v))
            seen.push_back(v);
    }
    ASSERT_EQ(seen.size(), 12u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], held(static_cast<std::uint32_t>(2 * i + 1))) << i;
}

TEST(phaser, a_rate_of_zero_rests_at_the_start_phase)
{
    flushed_denormals ftz;
    struct case_ {
        float start;
        int wave;
        float value;
    };
    for (auto c : {case_{90.0f, ph::sine, 1.0f}, case_{270.0f, ph::sine, -1.0f}, case_{45.0f, ph::triangle, 0.5f},
                   case_{200.0f, ph::square, -1.0f}}) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_lfo_rate>(-80.0f);
        rig.parameters.set<p::myphaser_lfo_start_phase>(c.start);
        rig.parameters.set<p::myphaser_lfo_wave>(static_cast<float>(c.wave));
        rig.render(sine(440.0, rate, 24000, 0.1));
        EXPECT_EQ(rig.effect->smoothed(ph::lfo_rate), 0.0f);
        // The float smoother settles on the start phase within a few hundred ulps.
        EXPECT_NEAR(rig.effect->target[ph::lfo_value], c.value, 1e-4) << c.start;
    }
    // Sync without a host tempo adds nothing.
    slot_rig<25> rig;
    rig.parameters.set<p::myphaser_lfo_rate>(-80.0f);
    rig.parameters.set<p::myphaser_lfo_rate_sync>(8.0f);
    rig.deliver();
    EXPECT_EQ(rig.effect->target[ph::lfo_rate], 0.0f);
    EXPECT_EQ(ph::effective_rate(0.0f, 8.0f, 120.0), 2.0f);
}

TEST(phaser, unnamed_choices_act_as_their_named_counterparts)
{
    // Stage counts 17 to 32 run 16 stages, waves 7 to 9 run "Sine", topologies 2 to 15 "1 pole".
    auto const x = sine(1000.0, rate, 4800, 0.3);
    auto run = [&x](int stage_index, int wave, int topology) {
        slot_rig<25> rig;
        rig.parameters.set<p::myphaser_stages>(static_cast<float>(stage_index));
        rig.parameters.set<p::myphaser_lfo_wave>(static_cast<float>(wave));
        rig.parameters.set<p::myphaser_topology>(static_cast<float>(topology));
        return rig.render(x).left;
    };
    EXPECT_EQ(run(31, 0, 1), run(15, 0, 1));
    EXPECT_EQ(run(6, 9, 1), run(6, 0, 1));
    EXPECT_EQ(run(6, 0, 7), run(6, 0, 0));
}

TEST(phaser, high_stages_with_the_feedback_low_pass_up_stay_bounded)
{
    // At 44.1 kHz without oversampling the last stage reaches 22 kHz; its high-shelf corner 1.3 times
    // higher must still stay below half the rate, or the shelves turn unstable and both loops run away.
    slot_rig<25> rig(44100);
    rig.parameters.set<p::myphaser_high_freq>(123.07623f);
    rig.parameters.set<p::myphaser_low_freq>(123.07623f);
    rig.parameters.set<p::myphaser_lfo_depth>(100.0f);
    rig.parameters.set<p::myphaser_lfo_rate>(note_of(2.0));
    rig.parameters.set<p::myphaser_feedback>(100.0f);
    rig.parameters.set<p::myphaser_delay_feedback>(100.0f);
    rig.parameters.set<p::myphaser_feedback_lp>(100.0f);
    rig.parameters.set<p::myphaser_feedback_hp>(100.0f);
    rig.parameters.set<p::myphaser_stages>(15.0f);
    auto const out = rig.render(sine(9000.0, 44100.0, 88200, 0.5));
    EXPECT_TRUE(all_clean(out.left));
    EXPECT_TRUE(all_clean(out.right));
    EXPECT_LT(peak(out.left), 50.0f);
}

// Every parameter but the sync, as the host holds them: LFO rate (note), depth, stages (index), low and
// high frequency (notes), q, topology, feedback, saturation, feedback high-pass and low-pass, delay
// feedback, delay time, delay LFO, parallel mix, stages mode, LFO wave, stereo offset, start phase and
// oversampling (index).
using phaser_setting = std::array<float, 20>;

void apply_setting(parameter_set& q, phaser_setting const& v)
{
    q.set<p::myphaser_lfo_rate>(v[0]);
    q.set<p::myphaser_lfo_depth>(v[1]);
    q.set<p::myphaser_stages>(v[2]);
    q.set<p::myphaser_low_freq>(v[3]);
    q.set<p::myphaser_high_freq>(v[4]);
    q.set<p::myphaser_q>(v[5]);
    q.set<p::myphaser_topology>(v[6]);
    q.set<p::myphaser_feedback>(v[7]);
    q.set<p::myphaser_feedback_sat>(v[8]);
    q.set<p::myphaser_feedback_hp>(v[9]);
    q.set<p::myphaser_feedback_lp>(v[10]);
    q.set<p::myphaser_delay_feedback>(v[11]);
    q.set<p::myphaser_delay_time>(v[12]);
    q.set<p::myphaser_delay_lfo>(v[13]);
    q.set<p::myphaser_parallel_mix>(v[14]);
    q.set<p::myphaser_stages_mode>(v[15]);
    q.set<p::myphaser_lfo_wave>(v[16]);
    q.set<p::myphaser_lfo_stereo>(v[17]);
    q.set<p::myphaser_lfo_start_phase>(v[18]);
    q.set<p::myphaser_oversampling>(v[19]);
}

// Full-scale noise (period 0), or a full-scale square of `period` samples with the right channel
// inverted; at a period of 2 it sits at half the rate, where it puts the most into stages near there.
stereo drive_signal(std::size_t n, unsigned period)
{
    if (period == 0)
        return output_hash::stereo_noise(n, 1.0f, 17);
    stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = i % period < period / 2 ? 1.0f : -1.0f;
        s.right[i] = -s.left[i];
    }
    return s;
}

// The defaults, with one value changed.
phaser_setting defaults_with(int index, float value)
{
    phaser_setting v{-43.569862f, 25.0f, 6.0f, 57.389057f, 103.88269f, 0.18f, 1.0f, 0.0f, 0.0f, 0.0f,
                     0.0f, 0.0f, 33.0f, 0.0f, 100.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    v[static_cast<std::size_t>(index)] = value;
    return v;
}

TEST(phaser, loops_that_stay_within_30_db_of_their_input_keep_every_bit)
{
    // The mends (the lower stage ceiling, the lower feedback limit at the lowest rates and the restart
    // from silence) wait for a loop whose output passes 32 times (30 dB over) the loudest input. Every
    // loop that stays below keeps each bit the effect gave before the mends existed (its code as it stood
    // then, run once on these settings, gave the hashes), and the mends never step in. Among them the
    // defaults with either feedback at 8 kHz, which the lower ceiling as a rule on the settings had moved
    // by -1.1 to -2.9 dB, and the defaults with a full feedback of either sign at 1 to 1.5 kHz, which
    // the lower limit as a rule had moved. From 44.1 kHz up neither mend changes anything, so a louder
    // loop there keeps its bits as well. The delay feedback follows the feedback in the table.
    struct case_ {
        char const* what;
        std::uint32_t rate;
        unsigned period; // of the square; 0 for noise
        float seconds;
        phaser_setting v;
        bool within; // the output stays within 30 dB of the input
        std::uint64_t hash;
    };
    case_ const cases[] = {
        {"the defaults, feedback 20 %", 8000, 0, 20.0f, defaults_with(7, 20.0f), true, 0xcc4e71ca6221b39aull},
        {"the defaults, feedback 50 %", 8000, 0, 20.0f, defaults_with(7, 50.0f), true, 0x5f8609469324d046ull},
        {"the defaults, feedback 90 %", 8000, 0, 20.0f, defaults_with(7, 90.0f), true, 0xb209a83ab40f69d4ull},
        {"the defaults, delay feedback 20 %", 8000, 0, 20.0f, defaults_with(11, 20.0f), true, 0xaa8307308a81cdfeull},
        {"the defaults, delay feedback 50 %", 8000, 0, 20.0f, defaults_with(11, 50.0f), true, 0x9b371d89fc811073ull},
        {"the defaults, delay feedback 90 %", 8000, 0, 20.0f, defaults_with(11, 90.0f), true, 0x6a5f7ca6e3cdee7aull},
        {"the defaults, feedback 100 %", 1000, 0, 10.0f, defaults_with(7, 100.0f), true, 0x397d1365fd392f80ull},
        {"the defaults, feedback -100 %", 1234, 0, 10.0f, defaults_with(7, -100.0f), true, 0xf9570c56c4a76314ull},
        {"the defaults, feedback -100 %", 1500, 0, 10.0f, defaults_with(7, -100.0f), true, 0x5f6809ee842556a9ull},
        {"4x low latency", 1234, 0, 6.0f,
         {8.17409f, 87.3725f, 10.0f, 99.7898f, 116.698f, 2.75621f, 0.0f, 48.9999f, 18.7091f, 0.0f, 0.0f,
          76.9358f, 55.1903f, -20.5033f, 91.7409f, 0.0f, 1.0f, 145.581f, 141.225f, 10.0f},
         true, 0xbc12902517d4619dull},
        {"two-pole stages, the delay loop at 95 %", 48000, 2, 2.0f,
         {-64.598f, 54.2019f, 6.0f, 56.7592f, 119.815f, 0.496542f, 1.0f, 0.0f, 45.7894f, 28.6259f, 0.0f,
          94.9647f, 84.0067f, 46.2574f, -5.85563f, 6.0f, 1.0f, 217.79f, 239.572f, 0.0f},
         true, 0x0ffa5416a24bf814ull},
        {"a saw LFO, both loops, 140 times the input", 96000, 2, 1.0f,
         {-77.1755f, 87.9115f, 5.0f, 81.82f, 78.7802f, 1.62235f, 0.0f, -36.4917f, 0.0f, 82.779f, 0.0f,
          80.5302f, 38.7497f, -64.0809f, 76.3118f, 0.0f, 6.0f, 186.149f, 245.105f, 0.0f},
         false, 0x9f0bcb5b038f5e1full},
    };
    for (auto const& c : cases) {
        slot_rig<25> rig(c.rate, 0, 512);
        apply_setting(rig.parameters, c.v);
        auto const in = drive_signal(static_cast<std::size_t>(c.seconds * static_cast<float>(c.rate)), c.period);
        EXPECT_EQ(output_hash::hash_run(rig, in.left, in.right, 128), c.hash) << c.what << " at " << c.rate << " Hz";
        if (c.within) {
            EXPECT_FALSE(rig.effect->loop_mended()) << c.what << " at " << c.rate << " Hz";
            EXPECT_FALSE(rig.effect->feedback_held()) << c.what << " at " << c.rate << " Hz";
        }
        EXPECT_EQ(rig.effect->loop_clears(), 0u) << c.what;
    }
}

// A loop drawn at random: every parameter over its range, at least one feedback set, the LFO sweeping,
// host rates from 1 kHz (where the lower feedback limit differs from 0.995) to 32 kHz (where the lower
// stage ceiling still differs from 0.4999 of the rate), up to 4x oversampling, and one of four inputs:
// full-scale noise, noise 20 dB down, a full-scale square of random period and one at half the rate.
struct drawn_loop {
    std::uint32_t rate;
    unsigned period;  // of the square; 0 for noise
    float amplitude;  // of the noise
    phaser_setting v;
};

drawn_loop draw_loop(std::uint32_t n)
{
    // xorshift32, so that no library's distribution can change the draws.
    std::uint32_t s = n * 2654435761u + 0x9e3779b9u;
    s = s == 0 ? 1 : s;
    auto const next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<double>(s) / 4294967296.0;
    };
    auto const between = [&](double a, double b) { return static_cast<float>(a + (b - a) * next()); };
    auto const index = [&](int count) { return std::min(count - 1, static_cast<int>(next() * count)); };
    auto const or_zero = [&](double share, double a, double b) { return next() < share ? 0.0f : between(a, b); };
    // A fifth of the feedbacks at either end of their range, a fifth off, the rest anywhere.
    auto const feedback = [&] {
        double const u = next();
        return u < 0.1 ? 100.0f : u < 0.2 ? -100.0f : u < 0.4 ? 0.0f : between(-100.0, 100.0);
    };
    constexpr std::uint32_t rates[] = {1000, 1234, 1500, 2000, 4000, 8000, 11025, 12345, 16000, 22050, 32000};
    // Off, 2x, 4x, 2x HQ, 2x low latency, 2x HQ low latency.
    constexpr float oversampling[] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 5.0f, 9.0f, 13.0f};
    drawn_loop d{};
    d.rate = rates[index(static_cast<int>(std::size(rates)))];
    int const input = index(4);
    d.period = input == 2 ? 2u + static_cast<unsigned>(index(63)) : input == 3 ? 2u : 0u;
    d.amplitude = input == 1 ? 0.1f : 1.0f;
    auto& v = d.v;
    v[0] = between(note_of(0.2), 10.5064);
    v[1] = next() < 0.3 ? 100.0f : between(10.0, 100.0);
    v[2] = static_cast<float>(index(16));
    v[3] = between(15.4868, 123.076);
    v[4] = between(15.4868, 123.076);
    v[5] = static_cast<float>(0.02 + 3.48 * std::pow(next(), 2.5));
    v[6] = static_cast<float>(index(2));
    v[7] = feedback();
    v[8] = or_zero(0.5, 0.0, 100.0);
    v[9] = or_zero(0.5, 0.0, 100.0);
    v[10] = or_zero(0.5, 0.0, 100.0);
    v[11] = feedback();
    if (v[7] == 0.0f && v[11] == 0.0f)
        v[11] = between(-100.0, 100.0);
    v[12] = between(0.0, 100.0);
    v[13] = or_zero(0.4, -100.0, 100.0);
    v[14] = between(-100.0, 100.0);
    v[15] = static_cast<float>(index(16));
    v[16] = static_cast<float>(index(7));
    v[17] = between(0.0, 360.0);
    v[18] = between(0.0, 360.0);
    v[19] = oversampling[index(static_cast<int>(std::size(oversampling)))];
    return d;
}

// Two seconds of the draw's input.
stereo drawn_input(drawn_loop const& d)
{
    stereo s = drive_signal(2 * d.rate, d.period);
    for (auto* side : {&s.left, &s.right})
        for (float& x : *side)
            x *= d.amplitude;
    return s;
}

TEST(phaser, drawn_loops_that_stay_within_24_db_of_their_input_keep_every_bit)
{
    // For draw n of the generator above, the hash of its output before the mends (the effect's code as
    // it stood then, run once on the draw), or 0 where that output passed 16 times the input's peak or
    // was not finite. The mends wait for a sample past 32 times the loudest input yet at the running
    // rate, whose input the up-sampling filter shapes and whose output the host sees only every so many
    // samples of, so the law holds with room: a draw that stayed within 24 dB of its input gives every
    // bit it gave, and the mends never stepped in.
    constexpr std::uint64_t before[] = {
        0xfeb04bc806b12b1aull, 0x85a9aeded8eb51c9ull, 0xfea3b2c012386bddull, 0x6bedcba8ee7840a9ull,
        0x82d1ec268399d6c0ull, 0x08c0f4c17f8b92e0ull, 0x9ef716fe697146e7ull, 0x2ce7dace699d6caeull,
        0x4ba4d61009cd295bull, 0x78ff669c502fa1acull, 0x16e43d82d7755317ull, 0x57f98a4b4ebe2ec8ull,
        0x2e28916e4104ade9ull, 0xc4022994c2e9f5b3ull, 0x135ae6cfa91b88d1ull, 0xd20dd0f4861bf3f8ull,
        0x42f2ee4030e2be91ull, 0x412c6f26d099b1c7ull, 0x77d1a2afaa59297full, 0x1a200f6db76b9e36ull,
        0x8a2b66164c5fed1cull, 0x0b3e49e496dc1f93ull, 0x3b91484c5e591d44ull, 0x5c333be2bd5281d3ull,
        0x07a0e1d1d2a76dd5ull, 0xe686006a865f2343ull, 0xb68e39eff192951eull, 0x842f204c5208dc22ull,
        0x54a81bf01991a4a4ull, 0x54353bf080603cb0ull, 0xe8f3085593711e08ull, 0,
        0, 0x32cfafef52dab957ull, 0x7d18a7e6125d906bull, 0x50d30bae01d45355ull,
        0x44719e76eff4ce41ull, 0x9c6c48bdde386019ull, 0xb49fce0d60eac840ull, 0xca3b0085f78c7defull,
        0, 0xe24edc8ca9260b20ull, 0x82912124c5ea75aaull, 0xe1849ec67063e3f4ull,
        0x88977ad98175a6a4ull, 0x65e853677766c387ull, 0x093f13113c3c8882ull, 0,
        0x9612a0d6c52c607eull, 0xc9c087d2ca3a53fbull, 0xd3aead72b2f1b2a2ull, 0x6c0f20d905959c11ull,
        0x50f42740f24ef3e6ull, 0x1174f342938d58a1ull, 0x3dbed990a06e5bfbull, 0,
        0, 0x752192d08530dc35ull, 0, 0xe0e91f9798d32bc2ull,
        0x97893a1dc0449838ull, 0, 0xdff2618da301d005ull, 0,
        0xbcdb129001d6a210ull, 0, 0x85ffa88a6695ccdbull, 0,
        0x195d8537dc792256ull, 0x4b8b1ac5be5fc280ull, 0x2e5d10f62e8d56ccull, 0xf500cd8e86201378ull,
        0x91691fd9afb6e3eeull, 0, 0x0059ec84bccecddfull, 0x314292921ba65275ull,
        0xf23316e417495633ull, 0x3825c46d137ee184ull, 0xbf06d956bc58836eull, 0x51755ec9673fcf83ull,
        0xb2b7faa89a9f5810ull, 0xc5f3ed5429e570e1ull, 0x2439fa33737561d7ull, 0,
        0x34f259d16422aa17ull, 0, 0xa4763d7b6478d82aull, 0x095a8c85e7040328ull,
        0x00387ae56c52d999ull, 0, 0x1e786dcb7c08caf4ull, 0xbc937485b3672db5ull,
        0x8a7b5a7efba69476ull, 0x4af7f7ad56d75155ull, 0xe9d31d26400e799full, 0xbd70624c44da9d7bull,
        0xabf7b8f0bad3625aull, 0xf48909ad518cd5f9ull, 0x244050f13e88d458ull, 0x3f161e4e50b735a0ull,
        0xa7afac31297c5efeull, 0xa266b152f97eebf8ull, 0x3140ba7bf156f2b2ull, 0xedea13aa6f2c4772ull,
        0x6540abfdb7963857ull, 0x5b903082b80c28b3ull, 0x4bc80189013818f3ull, 0xff598a24ca29bc2aull,
        0x4ddd966ef929a772ull, 0x577acd4df78d7eccull, 0x68a225f5383d29ffull, 0x115f5d937f66de07ull,
        0x14234e43fd5970e3ull, 0x24b8c4fac966e162ull, 0x17fd09f9a3fedd8cull, 0x1a99650752bb7b4full,
        0xd151c265f7334d74ull, 0xe9f697e7b6424c5cull, 0, 0x5f4a618b1a94168cull,
        0xfc0428628b303e56ull, 0x4a16b94d342d21feull, 0xbd7e5d980db66beeull, 0x77f3019d2e591306ull,
        0x1e69d8f039d20e65ull, 0x51e36f5e54753762ull, 0x55f729a89c7dd3bfull, 0,
        0x32b04d27628f4edfull, 0x5cd303029ec50b9bull, 0x2dd783838c644c24ull, 0x2a5145d2cf773977ull,
        0xc427ccd9ef53d771ull, 0x2319760ea4dd0250ull, 0xa8303e60b167d6d3ull, 0x90a8e8d556cc99bbull,
        0x8b34fa09633d81c9ull, 0x3ba993343c1823e6ull, 0x5c8ead30a40773c0ull, 0xd07dc1d9d8013702ull,
        0x62420e8fdfc95dc3ull, 0xb3a8e4098c079500ull, 0xdc641da9d4ff31fbull, 0x10bf01bcb77f94fcull,
        0x09d1a5f0e2126595ull, 0x5f358ffc8592d0c9ull, 0xe5d487bfbcad5445ull, 0x55b97087981787baull,
        0x78bad9bec3d25f0full, 0xd3183a2278f75437ull, 0, 0x1eda98161a147e23ull,
        0xb425075f2f3daea4ull, 0xe21105b93146f970ull, 0xcc8110a976450b87ull, 0x2456605030d829a7ull,
        0x68a1285021c8980dull, 0x708e1705583d66b9ull, 0x4807889aadd39af7ull, 0xc4bcf889be2550ddull,
        0xc7a36e8f5364d18dull, 0xbd2de5be8d32dab8ull, 0xf1c72a75895ed6fbull, 0,
        0x74d9d3096a364ad9ull, 0x8f84bbd094f7d3e5ull, 0xe2ea8e85f9cda3f4ull, 0x3807b77daa0116cdull,
        0x4cb9dd25031cdbf7ull, 0x9f9ff84f29ef7bdeull, 0, 0x2abf381493fe799eull,
        0xe69ca1377c7dd302ull, 0x0c43bdc1ffa7b6b5ull, 0, 0x0c758c0d35f0ca32ull,
        0xb2b48d2722edb91dull, 0xc6001af88ab381e3ull, 0x38200317f091f3f4ull, 0x7aac7843e9746f43ull,
        0x1dd1a4e260680122ull, 0x6fda7b326a0f1d23ull, 0x5d50cd1b5ee3f668ull, 0x3eeea863c441873aull,
        0x1f7514b24463cb86ull, 0x2ef63a5fe5248da9ull, 0xbf884e6dfa051d8cull, 0x633cab317c4d1c50ull,
        0x556119c6c2f6a713ull, 0x8df64a6bcbbd7e2aull, 0xf23ddad8a2e3f6e7ull, 0xac1acb4a35f74f43ull,
        0x0eea93ebe9eccd74ull, 0x9a78a08323fd982bull, 0x205f218772a109f8ull, 0x31d40c1e6114c002ull,
        0, 0x548d5ce7224c3c7eull, 0xfb6b9363b47e0521ull, 0x83a3d947eec553d8ull,
    };
    for (std::uint32_t n = 0; n < std::size(before); ++n) {
        if (before[n] == 0)
            continue;
        drawn_loop const d = draw_loop(n);
        slot_rig<25> rig(d.rate, 0, 512);
        apply_setting(rig.parameters, d.v);
        auto const in = drawn_input(d);
        EXPECT_EQ(output_hash::hash_run(rig, in.left, in.right, 128), before[n])
            << "draw " << n << " at " << d.rate << " Hz";
        EXPECT_FALSE(rig.effect->loop_mended()) << "draw " << n;
        EXPECT_FALSE(rig.effect->feedback_held()) << "draw " << n;
    }
}

// Both loops near their limit (feedback 57.7 %, delay feedback 93.97 %, or the delay loop alone) with the
// delay moved, a 2.6 Hz sweep at 100 % over 16 stages from 2626 Hz to 10 kHz and saturation at 100 %: on
// a full-scale square at half the host rate, which puts the most into stages near half the running rate,
// five such loops ran away before the mends.
struct runaway_sweep {
    std::uint32_t rate;
    float oversampling; // choice index
    float topology;
    float feedback;

    phaser_setting setting() const
    {
        return {note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, topology, feedback,
                100.0f, 99.7f, 0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, oversampling};
    }
};

constexpr runaway_sweep runaway_sweeps[] = {
    {1234, 11.0f, 0.0f, 57.7f}, {12345, 0.0f, 1.0f, 0.0f}, {8000, 0.0f, 0.0f, 57.7f},
    {22050, 0.0f, 0.0f, 57.7f}, {32000, 0.0f, 1.0f, 57.7f},
};

TEST(phaser, the_five_runaway_sweeps_stay_below_34_from_the_first_second)
{
    // Before the mends the five gave, in 20 s: at 1234 Hz with 8x low latency 5e25; at 12345 Hz with
    // two-pole stages and the delay loop alone 1e37 within 9 s, then NaN; at 8 kHz 3.9e10; at 22.05 kHz
    // 3.5e3 and with two-pole stages at 32 kHz 940, both every second from the first. The mends step in
    // at the first sample past 32 times the input, which starts the loop again from silence under the
    // lower ceiling: within the first second, but for the first, which grows from 0.2 to 12 in three
    // seconds and meets them in its fourth. No sample before passes 32, and the loops stay lower after
    // (in the first second the five peak at 0.19, 24, 28, 28 and 28, from the second on at 12, 18, 1.7,
    // 2.0 and 4.4). Mends that waited for the next control step let bursts of 40 and 57 through in the
    // first second. The bound leaves the oversampled one's filters a little room over 32.
    constexpr std::uint32_t seconds = 20;
    for (auto const& c : runaway_sweeps) {
        slot_rig<25> rig(c.rate);
        apply_setting(rig.parameters, c.setting());
        auto const in = drive_signal(seconds * c.rate, 2);
        auto const out = rig.render(in.left, in.right);
        EXPECT_TRUE(all_clean(out.left)) << c.rate;
        EXPECT_TRUE(all_clean(out.right)) << c.rate;
        for (std::uint32_t s = 0; s < seconds; ++s) {
            float most = 0.0f;
            for (std::size_t i = s * c.rate; i < (s + 1) * c.rate; ++i)
                most = std::max({most, std::abs(out.left[i]), std::abs(out.right[i])});
            EXPECT_LT(most, 34.0f) << c.rate << " Hz, second " << s + 1;
        }
        EXPECT_TRUE(rig.effect->loop_mended()) << c.rate << " Hz";
        EXPECT_EQ(rig.effect->loop_clears(), 0u) << c.rate << " Hz";
    }
}

TEST(phaser, a_loop_that_runs_away_starts_again_from_silence_at_the_sample_past_the_bound)
{
    // The four sweeps above at the host's own rate, fed a sample at a time: the call in which the mends
    // step in gives the first sample of the loop started again. It and the next 64 hold only the square
    // since then through the stages under the lower ceiling, below 1 (0.47 at most). A restart that left
    // the DC blocker's and the shelves' states gave 3.6 to 5.4 in those samples, one that kept the upper
    // ceiling to the end of the control step 0.67 to 1.7, and one that let the sample past the bound out
    // 32 to 40.
    constexpr std::size_t after = 64;
    for (auto const& c : runaway_sweeps) {
        if (c.oversampling != 0.0f)
            continue;
        slot_rig<25> rig(c.rate);
        apply_setting(rig.parameters, c.setting());
        auto const in = drive_signal(c.rate, 2);
        std::size_t restart = in.left.size();
        float most = 0.0f;
        for (std::size_t i = 0; i < in.left.size() && i <= restart + after; ++i) {
            auto const out = rig.render(std::vector<float>{in.left[i]}, std::vector<float>{in.right[i]}, 1);
            if (restart == in.left.size() && rig.effect->loop_mended())
                restart = i;
            if (i >= restart)
                most = std::max({most, std::abs(out.left[0]), std::abs(out.right[0])});
        }
        ASSERT_LT(restart, in.left.size()) << c.rate << " Hz";
        EXPECT_LT(most, 1.0f) << c.rate << " Hz, from sample " << restart;
    }
}

TEST(phaser, swept_loops_that_run_away_are_held_by_the_mends_or_cleared)
{
    // Loops that grew without end before the mends. At the first sample past 32 times the input the stages
    // stop at 22/48 of the rate and the loop starts again from silence with that sample; the first three
    // then stay below 34 without a clear (at 30 at most; no sample before passes 32). The last four go on
    // running away under the lower ceiling: once what they return passes 2^25 every state of the loop is
    // cleared, and their output stays below 2^26 however long they run. Before the mends they reached, in
    // 20 s: a one-sample loop with a 13 % sine sweep 1.1e16; two-pole stages with a 13 % triangle 8e4
    // (8.9e9 in 40 s); the defaults with the delay feedback at -100 % at 4 kHz 3.2e7; the defaults at 8 kHz
    // with the feedback at 90 %, a 6 Hz sweep at 100 % and 16 stages 8.7e12; a 12 Hz square sweep with both
    // loops 2.4e16; a trapezoid at 32 kHz 6.5e9; a square sweep that moves the delay by 96 % at 32 kHz
    // 6.6e36.
    struct case_ {
        char const* what;
        std::uint32_t rate;
        unsigned period; // of the square; 0 for noise
        float seconds;
        phaser_setting v;
        bool held;
    };
    case_ const cases[] = {
        {"a one-sample loop, a 13 % sine sweep", 8000, 0, 20.0f,
         {-23.0718f, 13.1431f, 5.0f, 54.0147f, 113.814f, 2.43905f, 0.0f, 74.6497f, 0.0f, 71.3981f, 0.0f, 0.0f,
          66.8849f, 87.8846f, -16.4057f, 6.0f, 0.0f, 334.4f, 0.0f, 0.0f},
         true},
        {"two-pole stages, a 13 % triangle sweep", 11025, 0, 40.0f,
         {-31.2687f, 12.5751f, 11.0f, 120.89f, 55.464f, 0.246697f, 1.0f, 91.3267f, 0.0f, 32.3853f, 1.89427f,
          0.0f, 88.3859f, 79.3231f, -11.9174f, 15.0f, 1.0f, 139.259f, 0.0f, 0.0f},
         true},
        {"the defaults with the delay feedback at -100 %, the delay at 100 %", 4000, 0, 20.0f,
         {-43.569862f, 25.0f, 6.0f, 57.389057f, 103.88269f, 0.18f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -100.0f, 100.0f,
          0.0f, 100.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f},
         true},
        {"the defaults, feedback 90 %, a 6 Hz sweep at 100 %, 16 stages", 8000, 0, 20.0f,
         {note_of(6.0), 100.0f, 15.0f, 57.389057f, 103.88269f, 0.18f, 1.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f, 33.0f,
          0.0f, 100.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f},
         false},
        {"a 12 Hz square sweep at 87 %, feedback 92 %, delay feedback 34 %", 8000, 0, 20.0f,
         {7.43969f, 86.766f, 5.0f, 102.071f, 32.4746f, 2.22666f, 0.0f, 91.9467f, 0.0f, 0.0f, 0.0f, 33.8658f,
          45.5155f, 0.0f, 10.304f, 5.0f, 5.0f, 80.1794f, 178.692f, 0.0f},
         false},
        {"a trapezoid sweep at 32 kHz", 32000, 2, 20.0f,
         {8.78374f, 60.0621f, 8.0f, 118.419f, 73.7934f, 0.184222f, 1.0f, 17.4635f, 0.0f, 3.23063f, 39.1457f,
          52.5089f, 71.3627f, 0.0f, 68.5788f, 10.0f, 4.0f, 232.016f, 53.2991f, 0.0f},
         false},
        {"a square sweep moving the delay by -96 % at 32 kHz", 32000, 0, 20.0f,
         {7.76491f, 82.5146f, 3.0f, 84.1214f, 65.0162f, 1.27252f, 0.0f, 59.3661f, 0.0f, 0.0f, 0.0f, 42.4377f,
          17.2144f, -96.2367f, -4.75608f, 15.0f, 5.0f, 115.442f, 79.4771f, 0.0f},
         false},
    };
    for (auto const& c : cases) {
        slot_rig<25> rig(c.rate);
        apply_setting(rig.parameters, c.v);
        auto const n = static_cast<std::size_t>(c.seconds * static_cast<float>(c.rate));
        auto const in = drive_signal(n, c.period);
        auto const out = rig.render(in.left, in.right);
        EXPECT_TRUE(all_clean(out.left)) << c.what;
        EXPECT_TRUE(all_clean(out.right)) << c.what;
        float const most = std::max(peak(out.left), peak(out.right));
        EXPECT_TRUE(rig.effect->loop_mended()) << c.what;
        if (c.held) {
            EXPECT_LT(most, 34.0f) << c.what;
            EXPECT_EQ(rig.effect->loop_clears(), 0u) << c.what;
        } else {
            EXPECT_LT(most, 67108864.0f) << c.what;
            EXPECT_GE(rig.effect->loop_clears(), 1u) << c.what;
        }
    }
}

TEST(phaser, after_loud_input_and_a_reset_the_runaway_sweeps_at_a_hundredth_play_as_on_a_fresh_effect)
{
    // The guard against a runaway loop measures the output against the loudest input since the reset. A
    // reset that kept the loudest input of what came before it would let the sweeps at a hundredth of
    // full scale grow 32 times that loud input before the guard acts (to 8 to 26 where a fresh effect
    // stays at 0.2 to 0.3). After a second of the full-scale square and a reset the output is a fresh
    // effect's, bit for bit, and stays as quiet.
    constexpr std::uint32_t seconds = 4;
    for (auto const& c : runaway_sweeps) {
        auto const loud = drive_signal(c.rate, 2);
        auto quiet = drive_signal(seconds * c.rate, 2);
        for (auto* side : {&quiet.left, &quiet.right})
            for (float& x : *side)
                x *= 0.01f;

        slot_rig<25> fresh(c.rate);
        apply_setting(fresh.parameters, c.setting());
        auto const want = fresh.render(quiet.left, quiet.right);

        slot_rig<25> used(c.rate);
        apply_setting(used.parameters, c.setting());
        used.render(loud.left, loud.right);
        used.effect->reset(used.context);
        auto const got = used.render(quiet.left, quiet.right);

        float const most = std::max(peak(got.left), peak(got.right));
        EXPECT_LT(most, 0.32f) << c.rate << " Hz: 32 times the quiet input at most";
        EXPECT_EQ(most, std::max(peak(want.left), peak(want.right))) << c.rate << " Hz";
        EXPECT_TRUE(got.left == want.left && got.right == want.right) << c.rate << " Hz";
    }
}

TEST(phaser, the_mends_hold_until_the_settings_no_longer_need_them)
{
    // The runaway sweep at 12345 Hz with two-pole stages and the delay loop alone gets the mends within
    // its first second. The lower ceiling then stays through changes of the loops' gains and goes with
    // the sweep or with both feedbacks; the lower feedback limit stays while a loop does. A reset takes
    // both. Each change is followed by a tenth of a second of silence, which cannot call the mends again.
    phaser_setting const v{note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 1.0f, 0.0f,
                           100.0f, 99.7f, 0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 0.0f};
    auto const in = drive_signal(12345, 2);
    std::vector<float> const quiet(1234, 0.0f);
    struct case_ {
        char const* what;
        std::function<void(slot_rig<25>&)> change;
        bool ceiling, limit;
    };
    case_ const cases[] = {
        {"the delay feedback at 50 %", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_delay_feedback>(50.0f); },
         true, true},
        {"the feedback at 30 % besides", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_feedback>(30.0f); },
         true, true},
        {"no sweep", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_lfo_depth>(0.0f); }, false, true},
        {"no loop", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_delay_feedback>(0.0f); }, false, false},
        {"a reset", [](slot_rig<25>& r) { r.effect->reset(r.context); }, false, false},
    };
    for (auto const& c : cases) {
        slot_rig<25> rig(12345);
        apply_setting(rig.parameters, v);
        rig.render(in.left, in.right);
        ASSERT_TRUE(rig.effect->loop_mended()) << c.what;
        ASSERT_TRUE(rig.effect->feedback_held()) << c.what;
        c.change(rig);
        rig.render(quiet);
        EXPECT_EQ(rig.effect->loop_mended(), c.ceiling) << c.what;
        EXPECT_EQ(rig.effect->feedback_held(), c.limit) << c.what;
    }
}

TEST(phaser, without_a_loop_the_output_follows_the_input_however_loud)
{
    // Without feedback nothing returns, so nothing can run away: the effect is linear in its input, and
    // an input 2^18 times as loud gives exactly 2^18 times the output, far past both bounds on what a
    // loop may return (stages swept down from near half the rate give back a full-scale square there at
    // 320, this one at 8.5e7).
    phaser_setting v{note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 0.0f, 0.0f, 0.0f,
                     99.7f, 0.0f, 0.0f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 0.0f};
    auto const in = drive_signal(2 * 22050, 2);
    auto loud = in;
    for (auto* side : {&loud.left, &loud.right})
        for (float& x : *side)
            x *= 262144.0f;
    slot_rig<25> a(22050), b(22050);
    apply_setting(a.parameters, v);
    apply_setting(b.parameters, v);
    auto const out = a.render(in.left, in.right);
    auto const out_loud = b.render(loud.left, loud.right);
    EXPECT_GT(peak(out_loud.left), 6.7e7f);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i)
        differ += (out_loud.left[i] != 262144.0f * out.left[i]) + (out_loud.right[i] != 262144.0f * out.right[i]);
    EXPECT_EQ(differ, 0u);
}

TEST(phaser, below_44_khz_stages_without_a_swept_loop_keep_their_old_ceiling_bit_for_bit)
{
    // The lower ceiling of the stages (22/48 of the rate) is for a loop that has run away on what an LFO
    // sweep lets out of the stages near half the rate. Without a loop (the defaults) or without a sweep,
    // nothing returns and the stages keep 0.4999 of the rate. These are settings whose stages reach above
    // 22/48 of the rate there, which never ran away; the hashes are the outputs the effect gave before
    // the lower ceiling existed (its code as it stood then, run once on these settings), which that
    // ceiling must not move. Applied to them too, it had moved the defaults at 8 kHz by -2.4 dB (rms of
    // the difference against the output, on this noise). Half-scale noise, two seconds, in calls of 64
    // and 333 frames.
    struct case_ {
        char const* what;
        std::uint32_t rate;
        float oversampling; // choice index
        float depth;        // %
        float feedback, delay_feedback;
        bool mend_settings; // the sweep of the runaway test above, deep and fast up to 10 kHz
        std::uint64_t hash[2];
    };
    case_ const cases[] = {
        {"the defaults", 8000, 0.0f, 25.0f, 0.0f, 0.0f, false, {0x032252f7c75c4bb9ull, 0x032252f7c75c4bb9ull}},
        {"the defaults at 8x", 1234, 3.0f, 25.0f, 0.0f, 0.0f, false, {0x3bd9adf61034c2feull, 0x3bd9adf61034c2feull}},
        {"a deep fast sweep without feedback", 22050, 0.0f, 100.0f, 0.0f, 0.0f, true, {0x1f1f8591028c2189ull, 0x1f1f8591028c2189ull}},
        {"both feedbacks without a sweep", 12345, 0.0f, 0.0f, 57.7f, 93.97f, true, {0x8f2f0a5cf96321e5ull, 0x329b848a76d74c07ull}},
    };
    constexpr unsigned blocks[] = {64, 333};
    for (auto const& c : cases) {
        for (int b = 0; b < 2; ++b) {
            slot_rig<25> rig(c.rate, 0, 512);
            auto& q = rig.parameters;
            if (c.mend_settings) {
                q.set<p::myphaser_lfo_rate>(note_of(2.6));
                q.set<p::myphaser_stages>(15.0f);
                q.set<p::myphaser_low_freq>(note_of(2626.0));
                q.set<p::myphaser_high_freq>(note_of(10000.0));
                q.set<p::myphaser_q>(0.095f);
                q.set<p::myphaser_delay_time>(81.642f);
                q.set<p::myphaser_delay_lfo>(71.399f);
                q.set<p::myphaser_parallel_mix>(-67.0f);
                q.set<p::myphaser_stages_mode>(13.0f);
                q.set<p::myphaser_lfo_stereo>(213.5f);
            }
            q.set<p::myphaser_lfo_depth>(c.depth);
            q.set<p::myphaser_feedback>(c.feedback);
            q.set<p::myphaser_delay_feedback>(c.delay_feedback);
            q.set<p::myphaser_oversampling>(c.oversampling);
            auto const noise = output_hash::stereo_noise(2 * c.rate, 0.5f, 17);
            EXPECT_EQ(output_hash::hash_run(rig, noise.left, noise.right, blocks[b]), c.hash[b])
                << c.what << " at " << c.rate << " Hz, calls of " << blocks[b];
        }
    }
}

TEST(phaser, at_the_lowest_rates_a_loop_that_has_run_away_returns_less_than_unity)
{
    // The 2 Hz blocker (1 - z^-1) / (1 - c z^-1) passes half the rate at 2 / (1 + c): 1.0051 at 1234 Hz and
    // 1.0063 at 1 kHz, which lifts feedbacks summing to 0.995 past unity. A full-scale square at half the
    // rate through one stage (-1 there) and a positive one-sample feedback grows without end, slowly and
    // ever faster: before the mends, in 25 minutes, to 1.8e3 at 1 kHz and 1.2e3 at 1234 Hz. Once the output
    // passes 32 times the input (after some 50 s) the feedbacks are held to a sum that returns 0.999 at
    // most, which builds the square up to about 1/(1 - 0.999) = 1000 times, 1006 with the blocker's lift on
    // the way out.
    struct case_ {
        std::uint32_t rate;
        float feedback, delay_feedback;
    };
    for (auto c : {case_{1000, 100.0f, 0.0f}, case_{1100, 100.0f, 0.0f}, case_{1234, 100.0f, 0.0f},
                   case_{1000, 50.0f, -50.0f}}) {
        slot_rig<25> rig(c.rate);
        rig.parameters.set<p::myphaser_lfo_depth>(0.0f);
        rig.parameters.set<p::myphaser_stages>(0.0f);
        rig.parameters.set<p::myphaser_topology>(static_cast<float>(ph::one_pole));
        rig.parameters.set<p::myphaser_parallel_mix>(100.0f);
        rig.parameters.set<p::myphaser_feedback>(c.feedback);
        rig.parameters.set<p::myphaser_delay_feedback>(c.delay_feedback);
        rig.parameters.set<p::myphaser_delay_time>(0.0f);
        auto const in = drive_signal(1500 * c.rate, 2);
        auto const out = rig.render(in.left, in.right);
        EXPECT_TRUE(all_clean(out.left));
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), 1100.0f)
            << c.rate << " Hz, feedback " << c.feedback << ", delay feedback " << c.delay_feedback;
        EXPECT_TRUE(rig.effect->feedback_held()) << c.rate;
        EXPECT_LT(rig.effect->feedback_limit(), ph::largest_feedback) << c.rate;
    }
}

TEST(phaser, oversampling_reports_the_up_filter_latency)
{
    slot_rig<25> rig;
    rig.parameters.set<p::myphaser_oversampling>(1.0f);
    auto const out = rig.render(sine(1000.0, rate, 1000, 0.5), 41);
    EXPECT_EQ(rig.context.latency, 16u);
    EXPECT_TRUE(all_clean(out.left));
}

// The exact output of the slot over loud and quiet gapped noise, impulses, signed zeros, subnormals and
// a non-finite burst, at the defaults and with both topologies, every spacing family, linear and
// exponential modulation, the random waves, both feedback paths with their shelves and saturation and
// the modulated delay moved, in calls of fixed and drawn sizes: a change detector beside the laws
// above, for rewrites that must keep every bit.
TEST(phaser, output_bits_are_pinned)
{
    using rig = slot_rig<25>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float rate, depth, stages, low, high, q, topology, feedback, sat, hp, lp, delay_feedback, delay_time, delay_lfo,
            parallel, mode, wave, stereo;
    };
    auto const apply = [](setting s) {
        return [=](rig& g) {
            auto& q = g.parameters;
            q.set<p::myphaser_lfo_rate>(note_of(s.rate));
            q.set<p::myphaser_lfo_depth>(s.depth);
            q.set<p::myphaser_stages>(s.stages);
            q.set<p::myphaser_low_freq>(note_of(s.low));
            q.set<p::myphaser_high_freq>(note_of(s.high));
            q.set<p::myphaser_q>(s.q);
            q.set<p::myphaser_topology>(s.topology);
            q.set<p::myphaser_feedback>(s.feedback);
            q.set<p::myphaser_feedback_sat>(s.sat);
            q.set<p::myphaser_feedback_hp>(s.hp);
            q.set<p::myphaser_feedback_lp>(s.lp);
            q.set<p::myphaser_delay_feedback>(s.delay_feedback);
            q.set<p::myphaser_delay_time>(s.delay_time);
            q.set<p::myphaser_delay_lfo>(s.delay_lfo);
            q.set<p::myphaser_parallel_mix>(s.parallel);
            q.set<p::myphaser_stages_mode>(s.mode);
            q.set<p::myphaser_lfo_wave>(s.wave);
            q.set<p::myphaser_lfo_stereo>(s.stereo);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({3.0f, 80.0f, 11.0f, 200.0f, 6000.0f, 0.7f, 0.0f, 60.0f, 40.0f, 30.0f, 70.0f, -40.0f, 60.0f, 50.0f,
                    -30.0f, 1.0f, 1.0f, 90.0f})},
         {9000, apply({0.7f, 100.0f, 15.0f, 80.0f, 12000.0f, 2.0f, 1.0f, -90.0f, 100.0f, 0.0f, 0.0f, 30.0f, 10.0f,
                       -100.0f, 70.0f, 13.0f, 2.0f, 180.0f})}},
        {{0, apply({9.0f, 50.0f, 0.0f, 500.0f, 300.0f, 0.05f, 1.0f, 20.0f, 0.0f, 100.0f, 100.0f, 90.0f, 100.0f, 0.0f,
                    0.0f, 6.0f, 3.0f, 45.0f})},
         {13000, apply({0.2f, 20.0f, 5.0f, 1000.0f, 3000.0f, 3.0f, 0.0f, 0.0f, 10.0f, 50.0f, 50.0f, 0.0f, 33.0f,
                        20.0f, 100.0f, 11.0f, 6.0f, 0.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<25>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x31919e9f122f198full) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<25>(runs);
    EXPECT_EQ(edges, 0x3a41fa5c9c0a5d12ull) << std::hex << edges;
}

} // namespace
