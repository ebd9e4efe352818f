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

TEST(phaser, swept_loops_that_settle_keep_the_old_output_bit_for_bit)
{
    // A loop that feeds back what the LFO sweeps out of stages near half the rate may settle or grow
    // without end, and no rule on the settings tells which. The lower stage ceiling waits for a loop to
    // grow far past where any settled one stays, so every loop that settles keeps each bit the effect
    // gave before the lower ceiling existed (its code as it stood then, run once on these settings, gave
    // the hashes). Among them the defaults with either feedback at 8 kHz, which the lower ceiling as a
    // rule on the settings had moved by -1.1 to -2.9 dB, and settled loops at 1234 Hz (4x) to 96 kHz:
    // the loudest found, whose loops return 4.4e5 on a square at half the rate (a fifth of the first
    // bound), and the sweep of the runaway test at 22.05 kHz, which settles at 3.5e3. The delay feedback
    // follows the feedback in the table.
    struct case_ {
        char const* what;
        std::uint32_t rate;
        unsigned period; // of the square; 0 for noise
        float seconds;
        phaser_setting v;
        std::uint64_t hash;
    };
    case_ const cases[] = {
        {"the defaults, feedback 20 %", 8000, 0, 20.0f, defaults_with(7, 20.0f), 0xcc4e71ca6221b39aull},
        {"the defaults, feedback 50 %", 8000, 0, 20.0f, defaults_with(7, 50.0f), 0x5f8609469324d046ull},
        {"the defaults, feedback 90 %", 8000, 0, 20.0f, defaults_with(7, 90.0f), 0xb209a83ab40f69d4ull},
        {"the defaults, delay feedback 20 %", 8000, 0, 20.0f, defaults_with(11, 20.0f), 0xaa8307308a81cdfeull},
        {"the defaults, delay feedback 50 %", 8000, 0, 20.0f, defaults_with(11, 50.0f), 0x9b371d89fc811073ull},
        {"the defaults, delay feedback 90 %", 8000, 0, 20.0f, defaults_with(11, 90.0f), 0x6a5f7ca6e3cdee7aull},
        {"a modulated delay loop at 94 %, 16 stages", 8000, 2, 4.0f,
         {-45.3689f, 57.8039f, 15.0f, 112.059f, 61.9692f, 2.53021f, 0.0f, 0.0f, 91.2797f, 20.3829f, 0.0f,
          -94.3026f, 36.0333f, 83.3724f, -8.34411f, 8.0f, 0.0f, 83.0462f, 3.36135f, 0.0f},
         0xef1c7002b7335634ull},
        {"the runaway test's sweep", 22050, 2, 3.0f,
         {note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 0.0f, 57.7f, 100.0f, 99.7f,
          0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 0.0f},
         0xc864bd94553dfbe5ull},
        {"both loops, 14 stages, saturated", 11025, 2, 3.0f,
         {-30.9855f, 71.4835f, 13.0f, 56.2923f, 118.612f, 1.33193f, 0.0f, 31.0063f, 56.9569f, 0.0f, 0.0f,
          75.972f, 74.11f, -55.3869f, -29.143f, 12.0f, 0.0f, 349.239f, 48.7645f, 0.0f},
         0x6b2af97bfc356830ull},
        {"two-pole stages, a square LFO", 12345, 2, 3.0f,
         {-46.6338f, 44.5936f, 7.0f, 104.923f, 30.5481f, 1.17287f, 1.0f, -38.9625f, 0.0f, 60.4319f, 0.0f,
          54.7964f, 34.1521f, 0.0f, -37.0164f, 10.0f, 5.0f, 133.531f, 58.0832f, 0.0f},
         0x338f2be20069e688ull},
        {"four stages, a fast square LFO", 16000, 2, 3.0f,
         {-15.4278f, 18.1063f, 3.0f, 113.916f, 116.219f, 1.21551f, 0.0f, 61.9936f, 2.23383f, 8.27696f, 0.0f,
          -8.61762f, 56.5977f, 81.1896f, 29.1297f, 9.0f, 5.0f, 72.7405f, 185.695f, 0.0f},
         0x5fe2f88c51decc6bull},
        {"a deep sweep, the delay loop at -85 %", 22050, 2, 3.0f,
         {-38.0867f, 93.2276f, 9.0f, 117.192f, 60.9337f, 3.02513f, 0.0f, -32.6803f, 0.0f, 60.2705f, 0.0f,
          -85.4846f, 62.2647f, 55.1568f, 29.8608f, 6.0f, 5.0f, 137.447f, 36.3115f, 0.0f},
         0x1b1dd81a899dc1deull},
        {"the feedback at -78 %, two-pole stages", 32000, 2, 2.0f,
         {-13.687f, 46.2293f, 4.0f, 121.153f, 69.7408f, 1.1181f, 1.0f, -77.7775f, 0.0f, 0.0f, 0.0f, -56.286f,
          86.087f, 0.0f, 12.5896f, 9.0f, 5.0f, 238.01f, 230.542f, 0.0f},
         0xf0d87e702471a5b7ull},
        {"13 stages on noise, the delay loop at -68 %", 4000, 0, 10.0f,
         {-31.0674f, 61.5624f, 12.0f, 81.7382f, 96.1366f, 0.0783294f, 0.0f, -13.1829f, 0.0f, 0.0f, 0.0f,
          -68.235f, 62.9574f, 0.0f, -0.839224f, 13.0f, 2.0f, 318.492f, 16.9312f, 0.0f},
         0x2316eb0eeae0cb60ull},
        {"a square of 14 samples, saturated", 22050, 14, 2.0f,
         {-11.4167f, 97.0751f, 8.0f, 121.176f, 73.2833f, 3.09169f, 0.0f, 32.0372f, 77.9379f, 0.0f, 11.6232f,
          0.0f, 8.23416f, 0.0f, -54.7524f, 10.0f, 5.0f, 307.781f, 202.846f, 0.0f},
         0x58c54d3ff20202ceull},
        {"4x low latency at 1234 Hz", 1234, 0, 6.0f,
         {8.17409f, 87.3725f, 10.0f, 99.7898f, 116.698f, 2.75621f, 0.0f, 48.9999f, 18.7091f, 0.0f, 0.0f,
          76.9358f, 55.1903f, -20.5033f, 91.7409f, 0.0f, 1.0f, 145.581f, 141.225f, 10.0f},
         0xbc12902517d4619dull},
        {"two-pole stages, the delay loop at 95 %", 48000, 2, 2.0f,
         {-64.598f, 54.2019f, 6.0f, 56.7592f, 119.815f, 0.496542f, 1.0f, 0.0f, 45.7894f, 28.6259f, 0.0f,
          94.9647f, 84.0067f, 46.2574f, -5.85563f, 6.0f, 1.0f, 217.79f, 239.572f, 0.0f},
         0x0ffa5416a24bf814ull},
        {"a saw LFO, both loops", 96000, 2, 1.0f,
         {-77.1755f, 87.9115f, 5.0f, 81.82f, 78.7802f, 1.62235f, 0.0f, -36.4917f, 0.0f, 82.779f, 0.0f,
          80.5302f, 38.7497f, -64.0809f, 76.3118f, 0.0f, 6.0f, 186.149f, 245.105f, 0.0f},
         0x9f0bcb5b038f5e1full},
    };
    for (auto const& c : cases) {
        slot_rig<25> rig(c.rate, 0, 512);
        apply_setting(rig.parameters, c.v);
        auto const in = drive_signal(static_cast<std::size_t>(c.seconds * static_cast<float>(c.rate)), c.period);
        EXPECT_EQ(output_hash::hash_run(rig, in.left, in.right, 128), c.hash) << c.what << " at " << c.rate << " Hz";
        EXPECT_FALSE(rig.effect->loop_mended()) << c.what;
        EXPECT_EQ(rig.effect->loop_clears(), 0u) << c.what;
    }
}

TEST(phaser, swept_loops_that_run_away_are_held_by_the_lower_ceiling_or_cleared)
{
    // Loops that grew without end under the old ceiling of 0.4999 of the rate. Once what they return
    // passes the first bound (2^21) the stages stop at 22/48 of the rate and start again from silence;
    // where that does not hold them and they pass the second (2^25), every state of the loop is cleared.
    // The output then stays below 2^26 however long the loop runs. The old code reached, in 20 s: the
    // runaway test's sweep at 1234 Hz (8x) 5e25, at 12345 Hz with two-pole stages 1e37 within 9 s (then
    // NaN); a one-sample loop with a 13 % sine sweep 1.1e16; two-pole stages with a 13 % triangle 8e4
    // (8.9e9 in 40 s); the defaults with the delay feedback at -100 % at 4 kHz 3.2e7; the defaults at
    // 8 kHz with the feedback at 90 %, a 6 Hz sweep at 100 % and 16 stages 8.7e12; a 12 Hz square sweep
    // with both loops 2.4e16; a trapezoid at 32 kHz 6.5e9; a square sweep that moves the delay by 96 %
    // at 32 kHz 6.6e36. The lower ceiling holds the first five (the last second is a hundredth of the
    // peak or less, without a clear); the last four go on running away under it and are cleared.
    struct case_ {
        char const* what;
        std::uint32_t rate;
        unsigned period; // of the square; 0 for noise
        float seconds;
        phaser_setting v;
        bool ceiling_holds;
    };
    case_ const cases[] = {
        {"the sweep at 1234 Hz, 8x low latency", 1234, 2, 20.0f,
         {note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 0.0f, 57.7f, 100.0f, 99.7f,
          0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 11.0f},
         true},
        {"the sweep at 12345 Hz, two-pole stages", 12345, 2, 20.0f,
         {note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 1.0f, 0.0f, 100.0f, 99.7f,
          0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 0.0f},
         true},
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
        EXPECT_LT(most, 67108864.0f) << c.what;
        EXPECT_TRUE(rig.effect->loop_mended()) << c.what;
        if (c.ceiling_holds) {
            float const last = std::max(peak(out.left, n - c.rate), peak(out.right, n - c.rate));
            EXPECT_LT(last, 0.01f * most) << c.what;
            EXPECT_EQ(rig.effect->loop_clears(), 0u) << c.what;
        } else {
            EXPECT_GE(rig.effect->loop_clears(), 1u) << c.what;
        }
    }
}

TEST(phaser, the_lower_ceiling_holds_until_the_settings_no_longer_feed_back_a_sweep)
{
    // The runaway test's sweep at 12345 Hz with two-pole stages passes the first bound within two
    // seconds. The lower ceiling then stays through changes of the loops' gains, and goes with the sweep,
    // with both feedbacks or with a reset.
    phaser_setting const v{note_of(2.6), 100.0f, 15.0f, note_of(2626.0), note_of(10000.0), 0.095f, 1.0f, 0.0f,
                           100.0f, 99.7f, 0.0f, 93.97f, 81.642f, 71.399f, -67.0f, 13.0f, 0.0f, 213.5f, 144.735f, 0.0f};
    auto const in = drive_signal(3 * 12345, 2);
    std::vector<float> const second(in.left.begin(), in.left.begin() + 12345);
    struct case_ {
        char const* what;
        std::function<void(slot_rig<25>&)> change;
        bool held;
    };
    case_ const cases[] = {
        {"the delay feedback at 50 %",
         [](slot_rig<25>& r) { r.parameters.set<p::myphaser_delay_feedback>(50.0f); }, true},
        {"the feedback at 30 % besides", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_feedback>(30.0f); }, true},
        {"no sweep", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_lfo_depth>(0.0f); }, false},
        {"no loop", [](slot_rig<25>& r) { r.parameters.set<p::myphaser_delay_feedback>(0.0f); }, false},
        {"a reset", [](slot_rig<25>& r) { r.effect->reset(r.context); }, false},
    };
    for (auto const& c : cases) {
        slot_rig<25> rig(12345);
        apply_setting(rig.parameters, v);
        rig.render(in.left, in.right);
        ASSERT_TRUE(rig.effect->loop_mended()) << c.what;
        c.change(rig);
        rig.render(second, second);
        EXPECT_EQ(rig.effect->loop_mended(), c.held) << c.what;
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

TEST(phaser, the_dc_blocker_leaves_the_loops_below_unity_at_the_lowest_rates)
{
    // The 2 Hz blocker (1 - z^-1) / (1 - c z^-1) passes half the rate at 2 / (1 + c): 1.0051 at 1234 Hz and
    // 1.0063 at 1 kHz, which lifted feedbacks limited to 0.995 past unity. A full-scale square at half
    // the rate through one stage (-1 there) and a positive one-sample feedback grew without end (at 1 kHz
    // to 3.6e4 in 16 s, at 1234 Hz to 4.4e3). A loop that returns at most 0.999 builds it up to about
    // 1/(1 - 0.999) = 1000 times, 1006 with the blocker's lift on the way out.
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
        std::size_t const n = 16 * c.rate;
        std::vector<float> left(n), right(n);
        for (std::size_t i = 0; i < n; ++i) {
            left[i] = i % 2 == 0 ? 1.0f : -1.0f;
            right[i] = -left[i];
        }
        auto const out = rig.render(left, right);
        EXPECT_TRUE(all_clean(out.left));
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), 1100.0f)
            << c.rate << " Hz, feedback " << c.feedback << ", delay feedback " << c.delay_feedback;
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
