#include "effects/space/reverb.h"

#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

namespace {

using namespace delay_kit;
using qelm::reverb;
namespace p = qelm::parameters;

constexpr std::uint32_t internal = 27000;

// At the internal rate the resampler copies, so frames here are the reverb's own.
struct rig : delivery_rig<50, reverb> {
    explicit rig(double bpm = 0.0, std::uint32_t host_rate = internal) : delivery_rig(host_rate, bpm) {}
};

// Only the late network sounds; the early network does not run.
rig& late_only(rig& r)
{
    r.set<p::reverb_early_gain>(-60.0f).set<p::reverb_early_2_late_bal>(0.0f).set<p::reverb_late_gain>(0.0f);
    return r;
}

std::size_t first_nonzero(wave const& x)
{
    for (std::size_t k = 0; k < x.size(); ++k)
        if (x[k] != 0.0f)
            return k;
    return x.size();
}



// Frames through the four input diffusers while their coefficient is 0 (a fresh "Random" modulator holds
// 0 until its first cycle ends, 0.8 s in): each line of length L delays by L + 1.
constexpr std::size_t input_chain_left = 44 + 114 + 318 + 908;
constexpr std::size_t input_chain_right = 44 + 113 + 316 + 908;

TEST(reverb, early_lengths_follow_the_early_size)
{
    struct size_case {
        float size;
        std::array<std::uint16_t, 16> lengths;
        std::uint32_t dmin;
    };
    size_case const cases[] = {
        {-100.0f, {127, 199, 283, 383, 739, 523, 331, 149, 97, 157, 227, 283, 673, 521, 367, 223}, 91},
        {0.0f, {331, 563, 797, 1039, 2003, 1447, 887, 401, 251, 421, 601, 773, 1831, 1423, 977, 577}, 248},
        {100.0f, {883, 1499, 2153, 2833, 5449, 3917, 2441, 1091, 677, 1123, 1607, 2111, 4999, 3797, 2677, 1571}, 676},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        rig r;
        r.set<p::reverb_early_size>(c.size).deliver();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(r.fx.early_length(i), c.lengths[i]) << i;
        EXPECT_EQ(r.fx.dmin(), c.dmin);
    }
}

TEST(reverb, picked_lengths_are_primes_spread_by_thirds_of_the_list)
{
    // Numbers below 4 count as prime; at most ((last - start + 1, even) + 2) / 3 are listed.
    struct pick_case {
        std::uint16_t start, last;
        std::array<std::uint16_t, 4> lengths;
    };
    for (auto const c : {pick_case{0, 12, {0, 1, 2, 3}},     // capped at (12 + 2) / 3 = 4 numbers
                         pick_case{2, 14, {2, 3, 5, 7}},     // capped before 11 and 13
                         pick_case{24, 48, {29, 37, 43, 47}}, // six primes: positions 0, 2, 4, 5
                         pick_case{100, 106, {101, 101, 101, 103}},
                         pick_case{90, 100, {97, 97, 97, 97}}}) {
        EXPECT_EQ(reverb::pick_stage_lengths(c.start, c.last), c.lengths) << c.start << " " << c.last;
    }
}

TEST(reverb, predelay_and_gap_follow_the_tempo_unit)
{
    // X = host rate x tempo / 3600 samples at the internal rate; the predelay line delays P - dmin and
    // the gap line G - (the shortest late line, 911 at size 0).
    rig r(120.0, 48000);
    r.deliver();
    EXPECT_FLOAT_EQ(r.fx.tempo_unit(), 1600.0f);
    EXPECT_EQ(r.fx.predelay_samples() - r.fx.dmin(), 1352u);
    EXPECT_EQ(r.fx.gap_samples() - r.fx.shortest_late_delay(), 689u);

    // Only the gap's whole part counts; the predelay uses its fraction.
    r.set<p::reverb_gap>(2.944f).set<p::reverb_predelay>(0.5f).deliver();
    EXPECT_EQ(r.fx.gap_samples(), 3200u);
    EXPECT_EQ(r.fx.predelay_samples(), 800u);
    r.set<p::reverb_gap>(0.999f).deliver();
    EXPECT_EQ(r.fx.gap_samples(), 0u);

    // Without a host tempo both are 0 whatever their settings, and every line holds a frame.
    rig none(0.0, 48000);
    none.set<p::reverb_predelay>(16.0f).set<p::reverb_gap>(16.0f).deliver();
    EXPECT_EQ(none.fx.predelay_samples(), 0u);
    EXPECT_EQ(none.fx.gap_samples(), 0u);
    EXPECT_GE(none.fx.capacity_frames(none.fx.predelay_line()), 1u);
    EXPECT_GE(none.fx.capacity_frames(none.fx.gap_line()), 1u);
}

TEST(reverb, the_predelay_delays_the_early_part_by_p_minus_dmin)
{
    // The early network's taps include its allpasses' undelayed share, so the first early sample leaves
    // with the right input diffuser chain. At 240 bpm X = 1800: P = 1800, delayed by 1800 - 248.
    struct tempo_case {
        double bpm;
        std::size_t first;
    };
    for (auto const c : {tempo_case{0.0, input_chain_right}, tempo_case{240.0, input_chain_right + 1800 - 248}}) {
        SCOPED_TRACE(c.bpm);
        rig r(c.bpm);
        r.set<p::reverb_early_gain>(0.0f).set<p::reverb_late_gain>(-60.0f).deliver();
        auto const x = impulse_at(0, 4000);
        auto const out = render(r.fx, x, x);
        EXPECT_EQ(first_nonzero(out.l), c.first);
        EXPECT_EQ(first_nonzero(out.r), c.first);
    }
}

TEST(reverb, a_low_tempo_leaves_the_predelay_line_one_frame)
{
    // 2 bpm at 48 kHz: 16 X + 1 = 427 is below the largest dmin (676), where the line's capacity law
    // has no value. The predelay (427 - 248 at size 0) wraps on the one-frame line.
    rig r(2.0, 48000);
    r.set<p::reverb_predelay>(16.0f).deliver();
    EXPECT_EQ(r.fx.capacity_frames(r.fx.predelay_line()), 1u);
    auto const out = render_flushed(r.fx, seeded_noise(20000, 1), seeded_noise(20000, 2));
    EXPECT_TRUE(clean(out.l));
    EXPECT_TRUE(clean(out.r));
    EXPECT_GT(peak(out.l, 0, out.l.size()), 0.01);
}

TEST(reverb, decay_and_damping_settings_follow_their_laws)
{
    rig r;
    r.deliver();
    // g_i = exp(ln 0.001 x L_i / (27000 x T)); h_i = g_i while the lf factor is 0.
    auto const gain = [](double length, double seconds) { return std::exp(std::log(0.001) * length / (27000.0 * seconds)); };
    EXPECT_NEAR(r.fx.upper_gain(0), gain(2837, 1.5), 1e-6);
    EXPECT_NEAR(r.fx.upper_gain(0), 0.6164, 5e-5);
    EXPECT_NEAR(r.fx.upper_gain(8), 0.8561, 5e-5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.fx.lower_gain(i), r.fx.upper_gain(i)) << i;
    EXPECT_EQ(r.fx.shortest_late_delay(), 911u);
    // The lower band's time is T x e^(v/100).
    r.set<p::reverb_lf_time_factor>(100.0f).deliver();
    EXPECT_NEAR(r.fx.lower_gain(0), gain(2837, 1.5 * std::numbers::e), 1e-6);

    // k_d = 10^(-13 (v/100)^2 / 40).
    for (float const v : {100.0f, 40.0f, 0.0f}) {
        rig d;
        d.set<p::reverb_damp_factor>(v).deliver();
        EXPECT_NEAR(d.fx.damp_gain(), std::pow(10.0, -13.0 * (v / 100.0) * (v / 100.0) / 40.0), 1e-6) << v;
    }
    rig d;
    d.set<p::reverb_damp_factor>(100.0f).deliver();
    EXPECT_NEAR(d.fx.damp_gain(), 0.4732, 5e-5);
    EXPECT_NEAR(r.fx.damp_gain(), 0.8872, 5e-5);

    // Line i's damping: t / (1 + t) with t = tan(pi F_i 4.5^(v/100) / 27000).
    struct damp_case {
        float v;
        int line;
        double hz;
    };
    for (auto const c : {damp_case{0.0f, 0, 300.0}, damp_case{0.0f, 8, 3000.0}, damp_case{100.0f, 15, 330.0 * 4.5},
                         damp_case{-100.0f, 7, 2800.0 / 4.5}}) {
        rig f;
        f.set<p::reverb_damp_freq>(c.v).deliver();
        double const t = std::tan(std::numbers::pi * c.hz / 27000.0);
        EXPECT_NEAR(f.fx.damping(c.line), t / (1.0 + t), 1e-6) << c.v << " " << c.line;
    }
    EXPECT_NEAR(r.fx.damping(0), 0.03374, 5e-6);

    // Low cut at e^(0.041 v) Hz.
    for (float const v : {0.0f, 35.0f, 100.0f}) {
        rig h;
        h.set<p::reverb_hp_freq>(v).deliver();
        EXPECT_NEAR(h.fx.low_cut(), std::exp(-2.0 * std::numbers::pi * std::exp(0.041 * v) / 27000.0), 1e-7) << v;
    }
}

TEST(reverb, gains_width_and_rotations_follow_their_laws)
{
    struct gain_case {
        float db;
        double gain;
    };
    for (auto const c : {gain_case{-60.0f, 0.0}, gain_case{-59.8f, 0.00102329}, gain_case{-6.0f, 0.501187},
                         gain_case{6.0f, 1.995262}}) {
        rig r;
        r.set<p::reverb_early_gain>(c.db).set<p::reverb_late_gain>(c.db).deliver();
        EXPECT_NEAR(r.fx.early_gain(), c.gain, 1e-5 * (1.0 + c.gain)) << c.db;
        EXPECT_EQ(r.fx.late_gain(), r.fx.early_gain());
    }
    EXPECT_EQ([] { rig r; r.set<p::reverb_early_gain>(-60.0f).deliver(); return r.fx.early_gain(); }(), 0.0f);

    for (float const v : {25.0f, 0.0f, 100.0f}) {
        rig r;
        r.set<p::reverb_stereo>(v).deliver();
        EXPECT_FLOAT_EQ(r.fx.width(), std::sqrt(v / 100.0f)) << v;
    }

    // a = v x 0.004 + 0.5; (cos(a pi / 2), sin), (cos(0.49 a pi), sin).
    for (float const v : {0.0f, 2.34f, -100.0f, 100.0f}) {
        rig r;
        r.set<p::reverb_l_sparseness>(v).set<p::reverb_r_sparseness>(v).set<p::reverb_lr_sparseness>(v).deliver();
        double const a = v * 0.004 + 0.5;
        for (int which = 0; which < 3; ++which) {
            auto const& q = r.fx.rotation(which);
            EXPECT_NEAR(q[0], std::cos(a * 0.5 * std::numbers::pi), 1e-6) << v;
            EXPECT_NEAR(q[1], std::sin(a * 0.5 * std::numbers::pi), 1e-6) << v;
            EXPECT_NEAR(q[2], std::cos(a * 0.49 * std::numbers::pi), 1e-6) << v;
            EXPECT_NEAR(q[3], std::sin(a * 0.49 * std::numbers::pi), 1e-6) << v;
        }
    }
}

TEST(reverb, modulation_rates_excursion_and_spread_phases_follow_their_laws)
{
    rig r;
    r.deliver();
    EXPECT_FLOAT_EQ(r.fx.mod_rate(), 1.2375f);
    // exc = min(180, L0 - 20, 180 q 0.15 / r) with q = 0.1^2.
    EXPECT_NEAR(r.fx.excursion(), 180.0 * 0.01 * 0.15 / 1.2375, 1e-6);
    EXPECT_NEAR(r.fx.excursion(), 0.2182, 5e-5);
    EXPECT_EQ(r.fx.comb_length() + 1, 17u);

    rig full;
    full.set<p::reverb_mod_freq>(0.0f).set<p::reverb_mod_depth>(100.0f).deliver();
    EXPECT_FLOAT_EQ(full.fx.mod_rate(), 0.15f);
    EXPECT_FLOAT_EQ(full.fx.excursion(), 180.0f);
    EXPECT_EQ(full.fx.comb_length(), 36u);
    // A short first line caps the excursion 20 below its length: 2837 / e = 1043.6.
    full.set<p::reverb_size>(-100.0f).deliver();
    EXPECT_FLOAT_EQ(full.fx.excursion(), 180.0f);

    // Increments: rate / 27000 x 2^32. Mode 0 spreads lane i by 1 + 0.08 sp i and lanes 8 to 15 by e^(0.15 sp).
    auto const increment = [](double hz) { return hz / 27000.0 * 4294967296.0; };
    rig spread;
    spread.set<p::reverb_mod_spread>(100.0f).deliver();
    auto const& late = spread.fx.late_mod();
    EXPECT_NEAR(late.increment[0], increment(1.2375), 2.0);
    EXPECT_NEAR(late.increment[7], increment(1.2375 * 1.56), 2.0);
    EXPECT_NEAR(late.increment[15], increment(1.2375 * std::exp(0.15) * 1.56), 2.0);
    EXPECT_NEAR(spread.fx.diffuser_mod().increment[0], increment(1.2375 * std::exp(0.15)), 2.0);
    EXPECT_NEAR(spread.fx.diffuser_mod().increment[1], increment(1.2375), 2.0);
    EXPECT_NEAR(spread.fx.comb_mod().increment[0], increment(1.2375 * (0.317 + std::exp(0.15))), 2.0);

    // Start phases: mode 0 lane i at sp i / 16 of a cycle; other modes +-sp/2 on lanes 0 to 7.
    struct phase_case {
        float mode;
        float spread;
        int lane;
        std::uint32_t phase;
    };
    for (auto const c : {phase_case{0, 100, 8, 2147483648u}, phase_case{0, -100, 15, 268435456u},
                         phase_case{0, 100, 4, 1073741824u}, phase_case{1, 100, 2, 2147483648u},
                         phase_case{1, 50, 0, 1073741824u}, phase_case{1, 50, 3, 3221225472u},
                         phase_case{3, 50, 9, 0u}, phase_case{2, 50, 1, 1073741824u}, phase_case{2, 50, 2, 3221225472u},
                         phase_case{3, -50, 6, 1073741824u}, phase_case{3, -50, 5, 3221225472u}}) {
        rig m;
        m.set<p::reverb_mod_mode>(c.mode).set<p::reverb_mod_spread>(c.spread).deliver();
        EXPECT_EQ(m.fx.late_mod().phase[c.lane], c.phase) << c.mode << " " << c.spread << " " << c.lane;
    }
    // A new mode alone leaves the phases where they are.
    rig m;
    m.set<p::reverb_mod_mode>(1.0f).set<p::reverb_mod_spread>(50.0f).deliver();
    render(m.fx, wave(1000, 0.0f), wave(1000, 0.0f));
    auto const before = m.fx.late_mod().phase;
    m.set<p::reverb_mod_mode>(2.0f).deliver();
    EXPECT_EQ(m.fx.late_mod().phase, before);
}

TEST(reverb, waveforms_and_noise_follow_their_laws)
{
    using w = reverb::waveform;
    struct wave_case {
        w shape;
        std::uint32_t phase;
        float value;
    };
    constexpr std::uint32_t quarter = 1u << 30;
    for (auto const c : {wave_case{w::parabolic_sine, 0, 0.0f}, wave_case{w::parabolic_sine, quarter, 1.0f},
                         wave_case{w::parabolic_sine, quarter / 2, 0.75f}, wave_case{w::parabolic_sine, 2 * quarter, 0.0f},
                         wave_case{w::parabolic_sine, 3 * quarter, -1.0f}, wave_case{w::parabolic_sine, 3 * quarter + quarter / 2, -0.75f},
                         wave_case{w::triangle, 0, 0.0f}, wave_case{w::triangle, quarter, 1.0f},
                         wave_case{w::triangle, quarter / 2, 0.5f}, wave_case{w::triangle, 2 * quarter, 0.0f},
                         wave_case{w::triangle, 3 * quarter, -1.0f}, wave_case{w::clipped_triangle, quarter / 2, 0.6666667f},
                         wave_case{w::clipped_triangle, quarter, 1.0f}, wave_case{w::clipped_triangle, 3 * quarter, -1.0f},
                         wave_case{w::clipped_triangle, quarter / 4, 0.3333333f}}) {
        EXPECT_NEAR(reverb::wave_value(c.shape, c.phase), c.value, 1e-6) << int(c.shape) << " " << c.phase;
    }

    // The hash of the counter, low 16 bits as a signed value over 65535.
    auto const hashed = [](std::uint32_t h) {
        for (std::uint32_t const k : {0xd168aaadu, 0xaf723597u}) {
            h ^= h >> 15;
            h *= k;
        }
        h ^= h >> 15;
        return static_cast<double>(static_cast<std::int16_t>(h & 0xffff)) / 65535.0;
    };
    std::uint32_t counter = 41;
    for (std::uint32_t k = 42; k < 50; ++k) {
        EXPECT_NEAR(reverb::draw_noise(counter), hashed(k), 1e-7);
        EXPECT_EQ(counter, k);
    }
}

// The 16 late values after one frame's mixing, from the three rotation pairs.
std::array<double, 16> mixed(std::array<double, 16> v, std::array<std::array<double, 4>, 3> const& r)
{
    auto const rot = [&v](int i, int j, double c, double s) {
        double const a = v[i], b = v[j];
        v[i] = a * c - b * s;
        v[j] = b * c + a * s;
    };
    auto const eight = [&](int o, std::array<double, 4> const& q) {
        for (int d : {1, 2, 4}) {
            // Pairs at distance d; the first four of the eight values turn by (c1, s1), the others by (c2, s2).
            int done = 0;
            for (int i = 0; i < 8 && done < 4; ++i) {
                if ((i & d) != 0)
                    continue;
                bool const low = d == 4 ? i < 2 : i < 4;
                rot(o + i, o + i + d, low ? q[0] : q[2], low ? q[1] : q[3]);
                ++done;
            }
        }
    };
    eight(0, r[0]);
    eight(8, r[1]);
    eight(4, r[2]);
    return v;
}

// The rotation pair of a sparseness value: a = v x 0.004 + 0.5, angles a pi / 2 and 0.49 a pi.
std::array<double, 4> rotation_of(double v)
{
    double const a = v * 0.004 + 0.5;
    return {std::cos(a * 0.5 * std::numbers::pi), std::sin(a * 0.5 * std::numbers::pi),
            std::cos(a * 0.49 * std::numbers::pi), std::sin(a * 0.49 * std::numbers::pi)};
}

TEST(reverb, an_impulse_leaves_the_late_network_through_lines_11_and_4)
{
    // The left input, through its diffusers (and the predelay and gap lines when there is a tempo), is
    // injected into value 0; the mixing takes it to values 11 (late left) and 4 (late right) in the same
    // frame, which leave through the spread combs (Lc + 1 = 17 frames) and the output diffusers (pure
    // delays of L + 1 at diffusion 0), ducked by a gain that rises from 0 with a 25.1 ms time constant.
    // The mixed values are written to the lines after values 5 to 10 shift by one place; the first to
    // come back is line 8's (911 samples, read 912 frames later), through its two-band filter.
    struct late_case {
        double bpm;
        float damp_factor, damp_freq, lf_factor;
    };
    std::array<std::array<double, 4>, 3> const rotations = {rotation_of(2.34), rotation_of(-1.0), rotation_of(1.23)};
    double const smoother = std::exp(-1.0 / (0.0251 * 27000.0));
    auto const ducking = [&](std::size_t frame) { return 1.0 - std::pow(smoother, static_cast<double>(frame + 1)); };
    for (auto const c : {late_case{0.0, 40.0f, 0.0f, 0.0f}, late_case{240.0, 100.0f, 50.0f, 100.0f},
                         late_case{0.0, 0.0f, -100.0f, -100.0f}, late_case{0.0, 70.0f, 100.0f, 30.0f}}) {
        SCOPED_TRACE(c.bpm);
        SCOPED_TRACE(c.damp_factor);
        rig r(c.bpm);
        late_only(r)
            .set<p::reverb_mod_depth>(0.0f)
            .set<p::reverb_damp_factor>(c.damp_factor)
            .set<p::reverb_damp_freq>(c.damp_freq)
            .set<p::reverb_lf_time_factor>(c.lf_factor)
            .deliver();
        // At 240 bpm X = 1800: the predelay line delays 1800 - 248, the gap line 1800 - 911.
        std::size_t const injected_at = input_chain_left + (c.bpm > 0.0 ? (1800 - 248) + (1800 - 911) : 0);
        std::size_t const left_out = 17 + (20 + 54 + 158 + 444);
        std::size_t const right_out = 17 + (24 + 68 + 188 + 444);
        std::size_t const returns_at = injected_at + 912;
        auto const x = impulse_at(0, returns_at + right_out + 10);
        auto const out = render(r.fx, x, wave(x.size(), 0.0f));

        std::array<double, 16> unit{};
        unit[0] = 1.0;
        auto const v = mixed(unit, rotations);
        EXPECT_EQ(first_nonzero(out.l), injected_at + left_out);
        EXPECT_EQ(first_nonzero(out.r), injected_at + right_out);
        EXPECT_NEAR(out.l[injected_at + left_out], v[11] * ducking(injected_at + left_out), 1e-6);
        EXPECT_NEAR(out.r[injected_at + right_out], v[4] * ducking(injected_at + right_out), 1e-6);

        // Line 8 holds what value 9 was; its first read passes h G + g k_d (1 - G) of it.
        double const t = std::tan(std::numbers::pi * 3000.0 * std::pow(4.5, c.damp_freq / 100.0) / 27000.0);
        double const damping = t / (1.0 + t);
        double const k_d = std::pow(10.0, -13.0 * std::pow(c.damp_factor / 100.0, 2) / 40.0);
        double const g = std::exp(std::log(0.001) * 911.0 / (27000.0 * 1.5));
        double const h = std::exp(std::log(0.001) * 911.0 / (27000.0 * 1.5 * std::exp(c.lf_factor / 100.0)));
        std::array<double, 16> back{};
        back[8] = (h * damping + g * k_d * (1.0 - damping)) * v[9];
        auto const w = mixed(back, rotations);
        EXPECT_EQ(peak(out.l, injected_at + left_out + 1, returns_at + left_out), 0.0);
        EXPECT_NEAR(out.l[returns_at + left_out], w[11] * ducking(returns_at + left_out), 1e-6);
        EXPECT_NEAR(out.r[returns_at + right_out], w[4] * ducking(returns_at + right_out), 1e-6);
    }
}

TEST(reverb, a_fractional_line_length_is_read_by_the_catmull_rom_cubic)
{
    // At size 10 line 8 is 911 e^0.1 = 1006.8 samples long. Its one written value (what value 9 was)
    // comes back over four frames, weighted by the cubic's four coefficients at the fraction f, and
    // leaves through value 11 like any value 8. Damping factor 0 and lf factor 0 make each read pass
    // g_8 times; depth 0 leaves the read unmodulated.
    rig r;
    late_only(r)
        .set<p::reverb_size>(10.0f)
        .set<p::reverb_mod_depth>(0.0f)
        .set<p::reverb_damp_factor>(0.0f)
        .set<p::reverb_lf_time_factor>(0.0f)
        .deliver();
    float const length = 911.0f * std::exp(10.0f * 0.01f);
    auto const whole = static_cast<std::size_t>(length);
    double const f = length - static_cast<float>(whole);
    double const weights[4] = {0.5 * (-f + 2 * f * f - f * f * f), 1.0 + 0.5 * (-5 * f * f + 3 * f * f * f),
                               0.5 * (f + 4 * f * f - 3 * f * f * f), 0.5 * (-f * f + f * f * f)};
    double const g = std::exp(std::log(0.001) * length / (27000.0 * 1.5));

    std::array<std::array<double, 4>, 3> const rotations = {rotation_of(2.34), rotation_of(-1.0), rotation_of(1.23)};
    std::array<double, 16> unit{};
    unit[0] = 1.0;
    auto const written = mixed(unit, rotations)[9];
    std::array<double, 16> eight{};
    eight[8] = 1.0;
    auto const out_share = mixed(eight, rotations)[11];

    double const smoother = std::exp(-1.0 / (0.0251 * 27000.0));
    std::size_t const left_out = 17 + (20 + 54 + 158 + 444);
    std::size_t const first = input_chain_left + whole + left_out; // the newest tap reaches the value first
    auto const x = impulse_at(0, first + 10);
    auto const out = render(r.fx, x, wave(x.size(), 0.0f));
    EXPECT_EQ(peak(out.l, input_chain_left + left_out + 1, first), 0.0);
    for (int j = 0; j < 4; ++j) {
        double const ducking = 1.0 - std::pow(smoother, static_cast<double>(first + j + 1));
        EXPECT_NEAR(out.l[first + j], g * weights[j] * written * out_share * ducking, 1e-6) << j;
    }
}

using complex = std::complex<double>;

// A Schroeder allpass of length L and coefficient g at e^{-jw} = z1: the value written returns L + 1
// frames later, so (z1^(L+1) - g) / (1 - g z1^(L+1)).
complex allpass_response(complex z1, int length, double g)
{
    complex const d = std::pow(z1, length + 1);
    return (d - g) / (1.0 - g * d);
}

// x from a x = b, by elimination with partial pivoting.
template <std::size_t N>
std::array<complex, N> solved(std::array<std::array<complex, N>, N> a, std::array<complex, N> b)
{
    for (std::size_t col = 0; col < N; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < N; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t row = col + 1; row < N; ++row) {
            complex const f = a[row][col] / a[col][col];
            for (std::size_t k = col; k < N; ++k)
                a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    std::array<complex, N> x{};
    for (std::size_t row = N; row-- > 0;) {
        complex s = b[row];
        for (std::size_t k = row + 1; k < N; ++k)
            s -= a[row][k] * x[k];
        x[row] = s / a[row][row];
    }
    return x;
}

struct late_settings {
    double decay_ms, lf_factor, damp_factor, damp_freq, hp_freq, diff_in, diff_out;
};

// The steady-state response (late left, late right at the outputs) to a unit input on one channel at
// `hz`, while no modulator has moved: the input diffusers, then 16 lines whose reads pass a two-band
// filter (the low-passed, low-cut share decays by h, the rest by g k_d), the in-loop diffusers on values
// 2 and 13, the injection into values 0 and 15, the mixing, the shift of values 5 to 10 before the
// writes, values 11 and 4 out through the 17-frame combs and the output diffusers.
std::array<complex, 2> late_response(late_settings const& s, double hz, bool from_left)
{
    complex const z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 27000.0);
    constexpr int input_left[4] = {43, 113, 317, 907}, input_right[4] = {43, 112, 315, 907};
    constexpr int loop_left[4] = {887, 478, 419, 907}, loop_right[4] = {887, 478, 421, 906};
    constexpr int out_left[4] = {19, 53, 157, 443}, out_right[4] = {23, 67, 187, 443};
    constexpr int lengths[16] = {2837, 2411, 2017, 1877, 1553, 1307, 1103, 967,
                                 911,  1181, 1289, 1669, 1753, 2131, 2647, 2957};
    constexpr double damping_hz[16] = {300,  640,  860,  940,  1000, 1200, 2200, 2800,
                                       3000, 2000, 1000, 1100, 900,  800,  600,  330};

    complex x = 1.0;
    for (int const length : from_left ? input_left : input_right)
        x *= allpass_response(z1, length, s.diff_in / 100.0 * 0.35);

    double const seconds = s.decay_ms * 0.001;
    double const k_d = std::pow(10.0, -13.0 * std::pow(s.damp_factor / 100.0, 2) / 40.0);
    double const lambda = std::exp(s.lf_factor / 100.0);
    double const c = std::exp(-2.0 * std::numbers::pi * std::exp(0.041 * s.hp_freq) / 27000.0);
    // From a line's write to its value: the read L + 1 frames later through the two-band filter.
    std::array<complex, 16> line{};
    for (int i = 0; i < 16; ++i) {
        double const g = std::exp(std::log(0.001) * lengths[i] / (27000.0 * seconds));
        double const h = std::exp(std::log(0.001) * lengths[i] / (27000.0 * seconds * lambda));
        double const t = std::tan(std::numbers::pi * damping_hz[i] * std::pow(4.5, s.damp_freq / 100.0) / 27000.0);
        double const G = t / (1.0 + t);
        complex const low = G * (1.0 + z1) / (1.0 - (1.0 - 2.0 * G) * z1); // s1 <- lp + v: bilinear one-pole
        complex const band = low * (1.0 - z1) / (1.0 - c * z1);          // hp = lp - s2 before s2 follows lp
        line[i] = std::pow(z1, lengths[i] + 1) * (h * band + g * k_d * (1.0 - band));
    }
    for (int k = 0; k < 4; ++k) {
        line[2] *= allpass_response(z1, loop_left[k], 0.4);
        line[13] *= allpass_response(z1, loop_right[k], 0.4);
    }

    std::array<std::array<double, 4>, 3> const rotations = {rotation_of(2.34), rotation_of(-1.0), rotation_of(1.23)};
    std::array<std::array<double, 16>, 16> mix{}; // mix[i][j]: value i after mixing from value j before
    for (int j = 0; j < 16; ++j) {
        std::array<double, 16> unit{};
        unit[j] = 1.0;
        auto const column = mixed(unit, rotations);
        for (int i = 0; i < 16; ++i)
            mix[i][j] = column[i];
    }
    // Line i is written with mixed value source[i].
    constexpr int source[16] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11, 12, 13, 14, 15};
    // values = line (x) written + injection; written = shifted mix of values.
    std::array<std::array<complex, 16>, 16> a{};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            a[i][j] = (i == j ? 1.0 : 0.0) - line[i] * mix[source[i]][j];
    std::array<complex, 16> injected{};
    injected[from_left ? 0 : 15] = x;
    auto const values = solved(a, injected);
    std::array<complex, 2> out{};
    for (int j = 0; j < 16; ++j) {
        out[0] += mix[11][j] * values[j];
        out[1] += mix[4][j] * values[j];
    }
    for (int k = 0; k < 4; ++k) {
        out[0] *= allpass_response(z1, out_left[k], s.diff_out / 100.0 * 0.65);
        out[1] *= allpass_response(z1, out_right[k], s.diff_out / 100.0 * 0.65);
    }
    return {out[0] * std::pow(z1, 17), out[1] * std::pow(z1, 17)};
}

TEST(reverb, the_late_network_settles_to_the_response_of_its_two_band_lines)
{
    // Sines on both inputs, on frequencies a 1.5 s window resolves apart, after every pass of the
    // network has settled. Rate 0.15 Hz keeps every "Random" lane at 0 until its first cycle ends
    // (the diffuser lanes, stepped twice a frame, at 3.33 s), depth 0 and spread 0 keep the reads and
    // the combs still: the network is a fixed filter, and its steady state is each line's two-band
    // gain over all passes at once.
    late_settings const s{300.0, 50.0, 60.0, 30.0, 70.0, 40.0, 50.0};
    constexpr std::size_t settle = 45000, window = 40500; // 0.667 Hz bins
    constexpr double amplitude = 0.25;
    struct bin_case {
        int left, right;
    };
    for (auto const c : {bin_case{18, 21}, bin_case{240, 243}, bin_case{2250, 2253}, bin_case{9000, 9003}}) {
        double const hz_left = c.left * 27000.0 / window, hz_right = c.right * 27000.0 / window;
        SCOPED_TRACE(hz_left);
        rig r;
        late_only(r)
            .set<p::reverb_decay>(static_cast<float>(s.decay_ms))
            .set<p::reverb_lf_time_factor>(static_cast<float>(s.lf_factor))
            .set<p::reverb_damp_factor>(static_cast<float>(s.damp_factor))
            .set<p::reverb_damp_freq>(static_cast<float>(s.damp_freq))
            .set<p::reverb_hp_freq>(static_cast<float>(s.hp_freq))
            .set<p::reverb_diff_in>(static_cast<float>(s.diff_in))
            .set<p::reverb_diff_out>(static_cast<float>(s.diff_out))
            .set<p::reverb_mod_freq>(0.0f)
            .set<p::reverb_mod_depth>(0.0f)
            .deliver();
        wave l(settle + window), rr(settle + window);
        for (std::size_t n = 0; n < l.size(); ++n) {
            l[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz_left * n / 27000.0));
            rr[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz_right * n / 27000.0));
        }
        auto const out = render_flushed(r.fx, l, rr);
        // The complex amplitude of a sine a sin(w n) is -j a.
        auto const measured = [&](wave const& y, double hz) {
            complex sum = 0.0;
            for (std::size_t n = settle; n < y.size(); ++n)
                sum += static_cast<double>(y[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * n / 27000.0);
            return sum * (2.0 / window);
        };
        auto const from_left = late_response(s, hz_left, true);
        auto const from_right = late_response(s, hz_right, false);
        complex const in = complex(0.0, -amplitude);
        struct path {
            char const* name;
            wave const* out;
            double hz;
            complex expected;
        };
        for (auto const& q : {path{"left to left", &out.l, hz_left, from_left[0] * in},
                              path{"left to right", &out.r, hz_left, from_left[1] * in},
                              path{"right to left", &out.l, hz_right, from_right[0] * in},
                              path{"right to right", &out.r, hz_right, from_right[1] * in}}) {
            complex const got = measured(*q.out, q.hz);
            RecordProperty(q.name, std::to_string(std::abs(got)));
            // Single-precision arithmetic lands within some 3e-7 of the response.
            EXPECT_LT(std::abs(got - q.expected), 1e-5 * std::abs(q.expected))
                << q.name << ": " << got << " against " << q.expected;
        }
    }
}

TEST(reverb, chorus_modes_run_the_late_lanes_at_the_rate_and_the_spread_rate)
{
    // Lanes 0 to 7 at r, lanes 8 to 15 at r e^(0.15 sp); the diffuser lanes at r e^(0.15 sp) (left) and
    // r (right); the comb at 0.317 r + r e^(0.15 sp). An increment is rate / 27000 x 2^32.
    struct rate_case {
        float mode, spread, freq;
    };
    for (auto const c : {rate_case{1, 100, 50}, rate_case{2, -70, 100}, rate_case{3, 40, 20}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", spread " << c.spread);
        rig r;
        r.set<p::reverb_mod_mode>(c.mode).set<p::reverb_mod_spread>(c.spread).set<p::reverb_mod_freq>(c.freq).deliver();
        double const rate = 0.15 + std::pow(c.freq / 100.0, 2) * 4.35;
        double const spread_rate = rate * std::exp(0.15 * c.spread / 100.0);
        auto const increment = [](double hz) { return hz / 27000.0 * 4294967296.0; };
        double const tolerance = 2.0 + 1e-6 * increment(spread_rate); // single-precision products
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(r.fx.late_mod().increment[i], increment(i < 8 ? rate : spread_rate), tolerance) << "lane " << i;
        EXPECT_NEAR(r.fx.diffuser_mod().increment[0], increment(spread_rate), tolerance);
        EXPECT_NEAR(r.fx.diffuser_mod().increment[1], increment(rate), tolerance);
        EXPECT_NEAR(r.fx.comb_mod().increment[0], increment(0.317 * rate + spread_rate), tolerance);
    }
}

// One lane's value at a phase: the parabolic sine, the triangle or the triangle clipped at +-0.75 and
// raised to +-1, all peaking at a quarter cycle.
double lane_value(int shape, std::uint32_t phase)
{
    double const cycle = static_cast<double>(phase) / 4294967296.0; // 0 .. 1
    double const half = cycle < 0.5 ? cycle : cycle - 1.0;         // -0.5 .. 0.5, signed like the phase
    double const u = std::abs(half) * 4.0;                           // 0 .. 2
    if (shape == 1)
        return std::copysign(u * (2.0 - u), half);
    double const triangle = std::copysign(u <= 1.0 ? u : 2.0 - u, half);
    return shape == 2 ? triangle : std::clamp(triangle, -0.75, 0.75) / 0.75;
}

// The late part alone with the given decay and modulation, each line passing g times its modulated read
// (damping factor 0, lf factor 0); handed over.
void modulated_late_only(rig& r, float decay_ms, float mode, float spread, float freq, float depth)
{
    late_only(r)
        .set<p::reverb_decay>(decay_ms)
        .set<p::reverb_lf_time_factor>(0.0f)
        .set<p::reverb_damp_factor>(0.0f)
        .set<p::reverb_mod_mode>(mode)
        .set<p::reverb_mod_spread>(spread)
        .set<p::reverb_mod_freq>(freq)
        .set<p::reverb_mod_depth>(depth)
        .deliver();
}

TEST(reverb, the_spread_combs_feed_back_with_opposite_signs_at_the_comb_lanes_rate)
{
    // A 10 ms decay leaves the late lines handing back some 1e-10 of what they take, so an impulse
    // leaves the network through its direct share in values 11 and 4 alone. Each comb (Lc + 1 = 37
    // frames at full depth) repeats it, each pass scaled by f, f = spread x 0.3 x y on the left and -f on
    // the right, y the comb lane's value at the frame the pass goes round: the second repeat over the
    // first reads f there. The comb lane's phase starts at 0 and runs at 0.317 r + r e^(0.15 spread),
    // with the parabolic sine in every chorus mode.
    struct comb_case {
        float mode, spread;
    };
    for (auto const c : {comb_case{1, 100}, comb_case{3, -60}, comb_case{2, 35}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", spread " << c.spread);
        rig r;
        modulated_late_only(r, 10.0f, c.mode, c.spread, 100.0f, 100.0f);
        ASSERT_EQ(r.fx.comb_length(), 36u);
        constexpr std::size_t every = 500, first = 6000, count = 60; // past the ducker's rise
        wave x(first + every * count + 2000, 0.0f);
        for (std::size_t j = 0; j < count; ++j)
            x[first + j * every] = 1.0f;
        auto const out = render_flushed(r.fx, x, wave(x.size(), 0.0f));

        double const sp = c.spread / 100.0;
        double const comb_hz = 0.317 * 4.5 + 4.5 * std::exp(0.15 * sp);
        auto const increment = static_cast<std::uint32_t>(comb_hz / 27000.0 * 4294967296.0);
        for (std::size_t j = 0; j < count; ++j) {
            std::size_t const at_comb = first + j * every + (44 + 114 + 318 + 908); // the left input's diffusers
            std::size_t const round = at_comb + 37;                                // the first repeat goes round
            double const f = sp * 0.3 * lane_value(1, static_cast<std::uint32_t>((round + 1) * increment));
            std::size_t const left = round + (20 + 54 + 158 + 444), right = round + (24 + 68 + 188 + 444);
            EXPECT_NEAR(out.l[left + 37] / out.l[left], f, 2e-3) << "impulse " << j;
            EXPECT_NEAR(out.r[right + 37] / out.r[right], -f, 2e-3) << "impulse " << j;
        }
    }
}

TEST(reverb, each_late_lane_moves_its_line_at_its_rate_from_its_start_phase_in_its_chorus_waveform)
{
    // A read y exc samples longer brings a line's return y exc frames later, and the cubic keeps the
    // first moment of a shifted impulse at its position. Two runs that differ only in depth (Lc stays 16
    // below depth 44.7) differ only in what passes a modulated read, so around a line's first return
    // their difference has the first moment y exc times the return's height. With each line passing g
    // times its modulated read at a 50 ms decay, the passes after the first are some 40 dB down. From the right input, line 8 (lane 8: r e^(0.15 sp), starting at 0)
    // comes back mostly at the late left output and line 7 (lane 7: r, starting at -sp / 2) at the
    // right one.
    struct lane_case {
        float mode, spread;
    };
    for (auto const c : {lane_case{1, 50}, lane_case{2, -50}, lane_case{3, 40}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", spread " << c.spread);
        constexpr std::size_t every = 2000, length = 50000;
        wave x(length, 0.0f);
        for (std::size_t t = every; t + 3000 < length; t += every)
            x[t] = 1.0f;
        auto const run = [&](float depth) {
            rig r;
            modulated_late_only(r, 50.0f, c.mode, c.spread, 50.0f, depth);
            EXPECT_EQ(r.fx.comb_length(), 16u);
            return render_flushed(r.fx, wave(length, 0.0f), x);
        };
        auto const moved = run(44.0f), still = run(0.0f);
        double const rate = 1.2375, sp = c.spread / 100.0;
        double const excursion = 180.0 * (0.44 * 0.44) * 0.15 / rate;
        struct lane {
            int line;
            std::size_t length;
            double hz, start; // cycles
            wave const stereo::*side;
            std::size_t out_diffusers;
        };
        for (auto const& l : {lane{8, 911, rate * std::exp(0.15 * sp), 0.0, &stereo::l, 20 + 54 + 158 + 444},
                              lane{7, 967, rate, -sp / 2.0, &stereo::r, 24 + 68 + 188 + 444}}) {
            SCOPED_TRACE(l.line);
            auto const increment = static_cast<std::uint32_t>(l.hz / 27000.0 * 4294967296.0);
            auto const start = static_cast<std::uint32_t>(static_cast<std::int64_t>(l.start * 4294967296.0));
            wave const& a = moved.*l.side;
            wave const& b = still.*l.side;
            for (std::size_t t = every; t + 3000 < length; t += every) {
                // Written with the right input (after its diffusers), read back L + 1 frames later.
                std::size_t const read = t + (44 + 113 + 316 + 908) + l.length + 1;
                std::size_t const at = read + 17 + l.out_diffusers;
                double moment = 0.0;
                for (int k = -8; k <= 8; ++k)
                    moment += k * (static_cast<double>(a[at + k]) - b[at + k]);
                double const y = moment / (b[at] * excursion);
                auto const phase = static_cast<std::uint32_t>(start + (read + 1) * increment);
                EXPECT_NEAR(y, lane_value(static_cast<int>(c.mode), phase), 0.02) << "impulse at " << t;
            }
        }
    }
}

// The undelayed share (-g x) of every early allpass through the four stages' mixes, rotations and taps.
std::array<double, 2> first_early(double left, double right)
{
    double const gains[4] = {0.5, 0.3, 0.5, 0.65};
    double const taps[4] = {0.7, 0.49, 0.2401, 0.05764801};
    std::array<double, 4> x = {left, right, 0.5 * (left + right), 0.5 * (left + right)};
    std::array<double, 2> e{};
    for (int s = 0; s < 4; ++s) {
        for (auto& v : x)
            v *= -gains[s];
        std::array<double, 4> m;
        if (s < 3) {
            m = {0.5 * (x[0] + x[1] + x[2] + x[3]), 0.5 * (x[0] - x[1] + x[2] - x[3]),
                 0.5 * (x[0] + x[1] - x[2] - x[3]), 0.5 * (x[0] - x[1] - x[2] + x[3])};
        } else {
            double const half = 0.5 * (x[0] + x[1] + x[2] + x[3]);
            m = {x[0] - half, x[1] - half, x[2] - half, x[3] - half};
        }
        x = {m[1], m[2], m[3], m[0]};
        int const first = s % 2 == 0 ? 1 : 0; // even stages tap channel 0 to the right
        e[first] += taps[s] * x[0];
        e[1 - first] += taps[s] * x[1];
    }
    return e;
}

TEST(reverb, the_first_early_sample_is_the_allpasses_direct_share_through_mixes_and_taps)
{
    struct side_case {
        bool left;
        std::size_t at;
    };
    for (auto const c : {side_case{true, input_chain_left}, side_case{false, input_chain_right}}) {
        SCOPED_TRACE(c.left);
        rig r;
        r.set<p::reverb_early_gain>(0.0f).set<p::reverb_late_gain>(-60.0f).deliver();
        auto const x = impulse_at(0, c.at + 800);
        wave const none(x.size(), 0.0f);
        auto const out = render(r.fx, c.left ? x : none, c.left ? none : x);
        auto const e = first_early(c.left ? 1.0 : 0.0, c.left ? 0.0 : 1.0);
        EXPECT_EQ(std::min(first_nonzero(out.l), first_nonzero(out.r)), c.at);
        EXPECT_NEAR(out.l[c.at], e[0], 1e-6);
        EXPECT_NEAR(out.r[c.at], e[1], 1e-6);

        // At balance 100 the late network hears the early output alone: w E right into value 1 and
        // w E left into value 14; they leave, mixed, through values 11 and 4 as any late value does.
        rig fed;
        fed.set<p::reverb_early_gain>(-60.0f).set<p::reverb_early_2_late_bal>(100.0f).set<p::reverb_late_gain>(0.0f).deliver();
        auto const late = render(fed.fx, c.left ? x : none, c.left ? none : x);
        std::array<double, 16> injected{};
        injected[1] = e[1];
        injected[14] = e[0];
        auto const v = mixed(injected, {rotation_of(2.34), rotation_of(-1.0), rotation_of(1.23)});
        double const smoother = std::exp(-1.0 / (0.0251 * 27000.0));
        std::size_t const left_at = c.at + 17 + (20 + 54 + 158 + 444);
        std::size_t const right_at = c.at + 17 + (24 + 68 + 188 + 444);
        EXPECT_EQ(first_nonzero(late.l), left_at);
        EXPECT_NEAR(late.l[left_at], v[11] * (1.0 - std::pow(smoother, static_cast<double>(left_at + 1))), 1e-6);
        EXPECT_NEAR(late.r[right_at], v[4] * (1.0 - std::pow(smoother, static_cast<double>(right_at + 1))), 1e-6);
    }
}

TEST(reverb, stereo_width_moves_the_right_output_toward_the_left)
{
    auto const l = seeded_noise(6000, 3), rr = seeded_noise(6000, 4);
    auto const run = [&](float stereo) {
        rig r;
        r.set<p::reverb_stereo>(stereo).set<p::reverb_early_gain>(0.0f).deliver();
        return render(r.fx, l, rr);
    };
    auto const full = run(100.0f);
    for (float const stereo : {0.0f, 25.0f}) {
        auto const out = run(stereo);
        float const s = std::sqrt(stereo * 0.01f);
        for (std::size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(out.l[k], full.l[k]) << stereo << " " << k;
            ASSERT_NEAR(out.r[k], full.l[k] + s * (full.r[k] - full.l[k]), 1e-6) << stereo << " " << k;
        }
    }
    auto const mono = run(0.0f);
    EXPECT_EQ(mono.l, mono.r);
    EXPECT_GT(peak(mono.l, 0, mono.l.size()), 0.01);
}

TEST(reverb, the_output_is_the_early_part_plus_the_ducked_late_part)
{
    // With no early share in the feed, the late part does not depend on the early network: the whole
    // equals the early part alone (late gain -60 dB) plus the late part alone (early gain -60 dB).
    auto const l = seeded_noise(8000, 5), rr = seeded_noise(8000, 6);
    auto const run = [&](float early_db, float late_db) {
        rig r;
        r.set<p::reverb_early_gain>(early_db).set<p::reverb_late_gain>(late_db).deliver();
        return render(r.fx, l, rr);
    };
    auto const both = run(0.0f, 0.0f);
    auto const early = run(0.0f, -60.0f);
    auto const late = run(-60.0f, 0.0f);
    for (std::size_t k = 0; k < l.size(); ++k) {
        ASSERT_NEAR(both.l[k], early.l[k] + late.l[k], 1e-6) << k;
        ASSERT_NEAR(both.r[k], early.r[k] + late.r[k], 1e-6) << k;
    }
    EXPECT_GT(peak(early.l, 0, l.size()), 0.01);
    EXPECT_GT(peak(late.l, 4000, l.size()), 0.01);

    // A loud input ducks the late part: threshold -40 dB at the fastest gain.
    rig ducked;
    ducked.set<p::reverb_early_gain>(-60.0f).set<p::reverb_ducking_threshold>(-40.0f).set<p::reverb_ducking_speed>(100.0f).deliver();
    auto const low = render(ducked.fx, l, rr);
    EXPECT_LT(rms(low.l, 4000, 8000), 0.1 * rms(late.l, 4000, 8000));
}

TEST(reverb, a_silent_early_part_still_feeds_the_late_network)
{
    // At balance 100 the late network hears only the early network, which runs at an early gain of
    // -60 dB though it then adds nothing to the output.
    auto const l = seeded_noise(6000, 15), rr = seeded_noise(6000, 16);
    rig fed;
    fed.set<p::reverb_early_gain>(-60.0f).set<p::reverb_early_2_late_bal>(100.0f).deliver();
    EXPECT_GT(peak(render(fed.fx, l, rr).l, 0, l.size()), 0.01);
    rig silent;
    silent.set<p::reverb_early_gain>(-60.0f).set<p::reverb_early_2_late_bal>(100.0f).set<p::reverb_late_gain>(-60.0f).deliver();
    auto const out = render(silent.fx, l, rr);
    EXPECT_EQ(peak(out.l, 0, l.size()) + peak(out.r, 0, l.size()), 0.0);
}

TEST(reverb, a_stopped_late_network_keeps_its_state)
{
    // Late gain -60 dB stops the late lines, their modulators and the ducker: after a pause the tail
    // goes on where it stopped. The ducker's fastest gain has settled at 1 long before, and no
    // "Random" modulator finishes its first cycle in this time, so the pause changes nothing else.
    auto const setup = [](rig& r) {
        late_only(r).set<p::reverb_ducking_speed>(100.0f).deliver();
    };
    auto const x = impulse_at(0, 3000);
    rig straight;
    setup(straight);
    auto const a = render(straight.fx, joined(x, silence(2000)), joined(x, silence(2000)));

    rig paused;
    setup(paused);
    auto const first = render(paused.fx, x, x);
    paused.set<p::reverb_late_gain>(-60.0f).deliver();
    auto const pause = render(paused.fx, silence(1000), silence(1000));
    paused.set<p::reverb_late_gain>(0.0f).deliver();
    auto const rest = render(paused.fx, silence(2000), silence(2000));

    EXPECT_EQ(peak(pause.l, 0, 1000) + peak(pause.r, 0, 1000), 0.0);
    for (std::size_t k = 0; k < 2000; ++k) {
        ASSERT_EQ(rest.l[k], a.l[3000 + k]) << k;
        ASSERT_EQ(rest.r[k], a.r[3000 + k]) << k;
    }
    EXPECT_GT(peak(rest.l, 0, 2000), 1e-3);
}

TEST(reverb, future_choice_modes_run_as_chorus1)
{
    auto const l = seeded_noise(30000, 7), rr = seeded_noise(30000, 8);
    auto const run = [&](float mode) {
        rig r;
        r.set<p::reverb_mod_mode>(mode).set<p::reverb_mod_depth>(100.0f).set<p::reverb_mod_spread>(60.0f).deliver();
        return render(r.fx, l, rr);
    };
    auto const chorus1 = run(1.0f);
    for (float const mode : {4.0f, 9.0f}) {
        auto const out = run(mode);
        EXPECT_EQ(out.l, chorus1.l) << mode;
        EXPECT_EQ(out.r, chorus1.r) << mode;
    }
    // The modes differ from each other.
    EXPECT_NE(run(2.0f).l, chorus1.l);
    EXPECT_NE(run(3.0f).l, run(2.0f).l);
}

TEST(reverb, the_late_tail_decays_60_db_in_the_decay_time)
{
    // Damping factor 0 and lf factor 0 make every pass g_i times the modulated read. The in-loop
    // diffusers add delay without decay: on average 2 x 2695 of the lines' 16 x 1851 samples (+18 %) in
    // an even mix, and more once the slowest modes, which dwell in lines 2 and 13, are left, the more so
    // the more a pass loses (at 0.5 s about +45 %).
    for (float const decay_ms : {500.0f, 1500.0f, 5000.0f}) {
        rig r;
        late_only(r)
            .set<p::reverb_decay>(decay_ms)
            .set<p::reverb_damp_factor>(0.0f)
            .set<p::reverb_lf_time_factor>(0.0f)
            .set<p::reverb_mod_depth>(0.0f)
            .set<p::reverb_hp_freq>(0.0f)
            .deliver();
        double const seconds_needed = 3.0 * decay_ms * 0.001 + 0.5;
        auto const n = static_cast<std::size_t>(seconds_needed * internal);
        auto const x = seeded_noise(n, 9);
        auto burst = x;
        std::fill(burst.begin() + internal / 10, burst.end(), 0.0f);
        auto const out = render_flushed(r.fx, burst, burst);
        double const measured = t60(out.l, internal / 10 + 2000, internal);
        RecordProperty("t60_" + std::to_string(static_cast<int>(decay_ms)) + "_ms", std::to_string(measured));
        EXPECT_GT(measured, 0.9 * decay_ms * 0.001) << decay_ms;
        EXPECT_LT(measured, 1.5 * decay_ms * 0.001) << decay_ms;
    }
}

TEST(reverb, runs_clean_and_silent_at_host_rates_without_latency)
{
    for (std::uint32_t const rate : {44100u, 48000u, 96000u, 22050u}) {
        SCOPED_TRACE(rate);
        rig r(120.0, rate);
        r.set<p::reverb_decay>(20000.0f).set<p::reverb_size>(100.0f).set<p::reverb_diff_in>(100.0f)
            .set<p::reverb_diff_out>(100.0f).set<p::reverb_mod_depth>(100.0f).set<p::reverb_mod_spread>(100.0f)
            .set<p::reverb_early_2_late_bal>(100.0f).deliver();
        auto const noise = seeded_noise(rate / 2, 10, 1.0f);
        auto const out = render_flushed(r.fx, noise, noise, 77);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        EXPECT_GT(peak(out.l, 0, out.l.size()), 0.01);
        EXPECT_LT(peak(out.l, 0, out.l.size()), 100.0);
    }
}

TEST(reverb, a_reset_restarts_from_silence)
{
    // The lines and the loop filters start empty again: silence in gives silence out.
    rig r(120.0, 48000);
    r.deliver();
    render(r.fx, seeded_noise(48000, 13), seeded_noise(48000, 14));
    r.fx.reset(r.context);
    r.deliver();
    auto const out = render(r.fx, silence(48000), silence(48000));
    EXPECT_EQ(peak(out.l, 0, out.l.size()) + peak(out.r, 0, out.r.size()), 0.0);
}

TEST(reverb, a_reset_after_garbage_input_recovers)
{
    rig r;
    r.deliver();
    wave garbage(2000, std::numeric_limits<float>::quiet_NaN());
    render(r.fx, garbage, garbage);
    r.fx.reset(r.context);
    r.deliver();
    auto const out = render(r.fx, seeded_noise(20000, 11), seeded_noise(20000, 12));
    EXPECT_TRUE(clean(out.l));
    EXPECT_TRUE(clean(out.r));
    EXPECT_GT(peak(out.l, 0, out.l.size()), 0.01);
}

// The output over pinned noise, bit for bit, in calls of 1, 7, 64 and 333 frames: every stage's arithmetic
// is fixed, so a faster build of the same network must keep each bit. The cases resample from 48 and
// 44.1 kHz and run at the internal rate with a tempo, so the predelay and gap lines sound too, and they
// change the modulation's waveform, its spread and the sizes mid-stream.
TEST(reverb, the_output_over_pinned_noise_keeps_its_bits)
{
    using parameters = distortion_rig::parameter_set;
    struct pinned_case {
        char const* what;
        std::uint32_t rate;
        double bpm;
        void (*setting)(parameters&);
        std::vector<output_hash::change> changes;
        std::uint64_t hashes[4];
    };
    pinned_case const cases[] = {
        {"defaults", 48000, 0.0, [](parameters&) {}, {}, {0xbd6ab8e43d1a96e1ull, 0xf08fb64b31d6abbdull, 0xff3f86b62ac0058ull, 0xfd1f7d30678807a0ull}},
        {"chorus waveforms, spread, diffusers, then random", 44100, 0.0,
         [](parameters& s) {
             s.set<p::reverb_mod_mode>(1.0f); s.set<p::reverb_mod_spread>(60.0f); s.set<p::reverb_mod_depth>(80.0f);
             s.set<p::reverb_mod_freq>(90.0f); s.set<p::reverb_diff_in>(70.0f); s.set<p::reverb_diff_out>(50.0f);
             s.set<p::reverb_early_2_late_bal>(40.0f); s.set<p::reverb_stereo>(30.0f); s.set<p::reverb_decay>(4000.0f);
             s.set<p::reverb_ducking_threshold>(-20.0f); s.set<p::reverb_ducking_speed>(60.0f);
         },
         {{20000, [](parameters& s) { s.set<p::reverb_mod_mode>(2.0f); s.set<p::reverb_size>(-60.0f); }},
          {40000, [](parameters& s) { s.set<p::reverb_mod_mode>(3.0f); s.set<p::reverb_damp_freq>(70.0f); }},
          {60000, [](parameters& s) { s.set<p::reverb_mod_mode>(0.0f); s.set<p::reverb_mod_spread>(-100.0f); }}},
         {0x53d7df4ef3b13f41ull, 0xf1c2f2248e8aededull, 0x297094bd178af45bull, 0x817b575c4fad6c04ull}},
        {"predelay and gap at the internal rate, large early size", 27000, 140.0,
         [](parameters& s) {
             s.set<p::reverb_predelay>(3.5f); s.set<p::reverb_gap>(2.0f); s.set<p::reverb_early_size>(80.0f);
             s.set<p::reverb_size>(70.0f); s.set<p::reverb_lf_time_factor>(-50.0f); s.set<p::reverb_hp_freq>(90.0f);
             s.set<p::reverb_damp_factor>(100.0f); s.set<p::reverb_l_sparseness>(-70.0f);
         },
         {{40000, [](parameters& s) { s.set<p::reverb_late_gain>(-60.0f); s.set<p::reverb_early_gain>(6.0f); }},
          {50000, [](parameters& s) { s.set<p::reverb_late_gain>(0.0f); s.set<p::reverb_gap>(9.0f); }}},
         {0xcf9ed939f818c935ull, 0xc6e55abf4c317ebdull, 0x32c5bf35d212d6cull, 0xb6f6b4683ebecba1ull}},
    };
    auto const left = output_hash::gapped_noise(80000, 5);
    auto const right = output_hash::gapped_noise(80000, 6);
    for (auto const& c : cases) {
        for (std::size_t b = 0; b < std::size(output_hash::block_sizes); ++b) {
            unsigned const block = output_hash::block_sizes[b];
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
            distortion_rig::slot_rig<50> rig(c.rate, 0, 333);
            rig.context.state.bpm = c.bpm;
            rig.effect->reset(rig.context);
            c.setting(rig.parameters);
            auto const hash = output_hash::hash_run(rig, left, right, block, c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

// The same over the inputs at the edges of the arithmetic (impulses, signed zeros, subnormals, a
// non-finite burst) in calls of 128 frames and of drawn sizes from 1: the defaults, every setting at an
// end of its range with the modulation moving, and a tempo that fills the predelay and gap lines while
// the late network stops and restarts.
TEST(reverb, the_output_at_the_edges_keeps_its_bits)
{
    using rig = distortion_rig::slot_rig<50>;
    using change = output_hash::rig_change<rig>;
    std::vector<change> const runs[] = {
        {},
        {{0,
          [](rig& g) {
              auto& s = g.parameters;
              s.set<p::reverb_mod_mode>(2.0f); s.set<p::reverb_mod_spread>(100.0f); s.set<p::reverb_mod_depth>(100.0f);
              s.set<p::reverb_mod_freq>(100.0f); s.set<p::reverb_diff_in>(100.0f); s.set<p::reverb_diff_out>(100.0f);
              s.set<p::reverb_early_2_late_bal>(100.0f); s.set<p::reverb_stereo>(0.0f); s.set<p::reverb_decay>(20000.0f);
              s.set<p::reverb_size>(100.0f); s.set<p::reverb_early_size>(-100.0f); s.set<p::reverb_early_gain>(6.0f);
              s.set<p::reverb_ducking_threshold>(-40.0f); s.set<p::reverb_ducking_speed>(100.0f);
          }},
         {12000,
          [](rig& g) {
              auto& s = g.parameters;
              s.set<p::reverb_mod_mode>(3.0f); s.set<p::reverb_size>(-100.0f); s.set<p::reverb_decay>(10.0f);
              s.set<p::reverb_damp_freq>(-100.0f); s.set<p::reverb_damp_factor>(0.0f); s.set<p::reverb_hp_freq>(0.0f);
              s.set<p::reverb_late_gain>(6.0f); s.set<p::reverb_mod_freq>(0.0f);
          }}},
        {{0,
          [](rig& g) {
              g.context.state.bpm = 300.0;
              g.effect->reset(g.context);
              auto& s = g.parameters;
              s.set<p::reverb_predelay>(16.0f); s.set<p::reverb_gap>(16.0f); s.set<p::reverb_early_size>(100.0f);
              s.set<p::reverb_late_gain>(-60.0f); s.set<p::reverb_mod_mode>(7.0f); s.set<p::reverb_mod_spread>(-100.0f);
              s.set<p::reverb_l_sparseness>(-100.0f); s.set<p::reverb_r_sparseness>(100.0f);
              s.set<p::reverb_lr_sparseness>(-100.0f); s.set<p::reverb_lf_time_factor>(100.0f);
              s.set<p::reverb_damp_freq>(100.0f); s.set<p::reverb_damp_factor>(100.0f); s.set<p::reverb_hp_freq>(100.0f);
          }},
         {8000, [](rig& g) { g.parameters.set<p::reverb_late_gain>(0.0f); g.parameters.set<p::reverb_early_gain>(-60.0f); }},
         {16000, [](rig& g) { g.parameters.set<p::reverb_mod_mode>(0.0f); g.parameters.set<p::reverb_mod_depth>(0.0f); }}},
    };
    auto const edges = output_hash::hash_edge_runs<50>(runs);
    EXPECT_EQ(edges, 0x464cb9fa20abf0a5ull) << std::hex << edges;
}

} // namespace
