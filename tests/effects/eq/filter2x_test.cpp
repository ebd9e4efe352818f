#include "effects/eq/filter2x.h"

#include "support/distortion_rig.h"
#include "support/filter_test_kit.h"
#include "support/output_hash.h"

#include "platform/room.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace distortion_rig;
using namespace filter_test_kit;
namespace p = qelm::parameters;
using cplx = std::complex<double>;
using fx = qelm::filter2x;

constexpr double pi = std::numbers::pi;
// The saturator's slope at 0: a small signal passes it scaled by this.
constexpr double small_signal_slope = 2.45550750702956 / 2.44506634652299;

struct band {
    int type = fx::off;
    int topology = fx::lowpass;
    double hz = 440.0;
    float resonance = 0.5f;
    float drive = 0.0f;
    float gain = 0.0f;
    float feedback = 0.0f;
    float tolerance = 0.0f;
};

float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

// The corner the effect receives: the note as the parameter holds it, back to hertz in float.
double corner_of(double hz)
{
    return static_cast<double>(qelm::convert::note_to_hz(note_of(hz)));
}

template <class Type, class Topology, class Freq, class Reso, class Drive, class Gain, class Feedback, class Tolerance>
void set_band_as(parameter_set& s, band const& b)
{
    s.set<Type>(static_cast<float>(b.type));
    s.set<Topology>(static_cast<float>(b.topology));
    s.set<Freq>(note_of(b.hz));
    s.set<Reso>(b.resonance);
    s.set<Drive>(b.drive);
    s.set<Gain>(b.gain);
    s.set<Feedback>(b.feedback);
    s.set<Tolerance>(b.tolerance);
}

void set_band(parameter_set& s, int index, band const& b)
{
    if (index == 0)
        set_band_as<p::filter2x_band1_type, p::filter2x_band1_topology, p::filter2x_band1_freq, p::filter2x_band1_reso,
                    p::filter2x_band1_drive, p::filter2x_band1_gain, p::filter2x_band1_feedback,
                    p::filter2x_band1_tolerance>(s, b);
    else
        set_band_as<p::filter2x_band2_type, p::filter2x_band2_topology, p::filter2x_band2_freq, p::filter2x_band2_reso,
                    p::filter2x_band2_drive, p::filter2x_band2_gain, p::filter2x_band2_feedback,
                    p::filter2x_band2_tolerance>(s, b);
}

slot_rig<37> make_filter(std::uint32_t rate, band const& one, band const& two = {}, int oversampling = 0)
{
    slot_rig<37> rig(rate);
    set_band(rig.parameters, 0, one);
    set_band(rig.parameters, 1, two);
    rig.parameters.set<p::filter2x_oversampling>(static_cast<float>(oversampling));
    return rig;
}

// Steady-state complex gain of each channel at `hz` (a small sine, settled for half a second).
std::array<cplx, 2> response(slot_rig<37>& rig, double hz, double amplitude, double rate = 48000.0)
{
    return steady_response(rig, hz, amplitude, rate, 0.5);
}

// The K35 pre-warp: g = 1.05 (fs / 44100) tan(1.05 pi f 44100 / fs^2).
double k35_g(double hz, double rate)
{
    double const inv = static_cast<double>(1.0f / static_cast<float>(rate));
    return 1.05 / (44100.0 * inv) * std::tan(1.05 * pi * hz * 44100.0 * inv * inv);
}

TEST(filter2x, both_bands_off_give_silence)
{
    // There is no dry path; "future choice" types act as "Off" too.
    for (int type : {0, 7, 24, 30}) {
        auto rig = make_filter(48000, {type}, {type});
        auto const out = rig.render(noise(2000, 1), noise(2000, 2), 100);
        EXPECT_EQ(peak(out.left), 0.0f) << type;
        EXPECT_EQ(peak(out.right), 0.0f) << type;
    }
}

TEST(filter2x, k35_small_signals_follow_the_linear_prototypes)
{
    // Small enough for the saturators to act as their slope and the clip as its identity, the K35 is
    // a pair of trapezoidal stages: S s = argument, with S = j tan(w / 2) / (slope g). Both halves of
    // each step see the current input, so the states see v = 2 u / (1 + z^-1) where a bilinear stage
    // would see u. With D = S^2 + (2 - k') S + 1 and k' = 2 r (times 0.85 in the high-pass, 0.95 in the
    // band-pass), the states give s2 = v / D (low-pass), v (S (S + 1) / D - 1) (high-pass) and v S / D
    // (band-pass, band-reject); the outputs are s2, u + s2, s2 and u - s2.
    double const rate = 44100.0;
    double const hz = 1000.0;
    float const resonance = 0.6f;
    double const share[4] = {1.0, 0.85, 0.95, 1.0};
    for (int topology = 0; topology < 4; ++topology) {
        auto rig = make_filter(44100, {fx::k35, topology, hz, resonance});
        double const g = small_signal_slope * k35_g(corner_of(hz), rate);
        double const k = 2.0 * static_cast<double>(resonance) * share[topology];
        for (double f : {100.0, 700.0, 1000.0, 1600.0, 5000.0}) {
            auto const h = response(rig, f, 1e-3, rate);
            cplx const s{0.0, std::tan(pi * f / rate) / g};
            cplx const d = s * s + (2.0 - k) * s + 1.0;
            cplx const v = 2.0 / (1.0 + std::polar(1.0, -2.0 * pi * f / rate));
            cplx const expected[4] = {v / d, 1.0 + v * (s * (s + 1.0) / d - 1.0), v * s / d, 1.0 - v * s / d};
            EXPECT_NEAR(std::abs(h[0] - expected[topology]), 0.0, 2e-4 * std::abs(expected[topology]) + 5e-5)
                << "topology " << topology << " at " << f << " Hz";
        }
    }
}

TEST(filter2x, steiner_small_signals_follow_the_network_equations)
{
    // With the clip as identity the two residuals are linear in (Y, X); with q0, q1, q2 the delayed
    // input, Y and X, they give Y(z) and X(z) per frequency, and the output is c6 u + Y. The input gain
    // 5.6234 and its make-up cancel; the responses mix (c4, c5, c6) = low (1, 0, 0), high (0, 0, 1),
    // band (0, 1, 0), reject (1, -2, 1).
    double const rate = 48000.0;
    double const hz = 2000.0;
    float const resonance = 0.4f;
    double const mixes[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, -2, 1}};
    for (int topology = 0; topology < 4; ++topology) {
        auto rig = make_filter(48000, {fx::steiner, topology, hz, resonance});
        double const inv = static_cast<double>(1.0f / 48000.0f);
        double const g = std::tan(1.1025 * pi * corner_of(hz) * inv);
        double const k = 3.98 * static_cast<double>(resonance);
        double const c4 = mixes[topology][0], c5 = mixes[topology][1], c6 = mixes[topology][2];
        for (double f : {200.0, 1500.0, 2000.0, 3000.0, 9000.0}) {
            // The drive's make-up leaves the small-signal gain at (1 / 64 + 63 / 64) = 1.
            auto const h = response(rig, f, 1e-4 / 5.6234130859375, rate);
            cplx const z1 = std::polar(1.0, -2.0 * pi * f / rate); // one sample's delay
            cplx const u = 1.0;
            cplx const q0 = z1 * u;
            // hb = c6 q0 + Y z1; L = (k + 1) hb + X z1; P = (k + 1)(Y + c6 u);
            // E = (c4 - 4 c5) q0 + hb + (c4 + c6) u; J = 2 c5 q0 - hb + L.
            // r1 = (E + Y - 2 (X + L + P)) g + X z1 - X; r2 = (J + X - (Y + c6 u) + P) g + Y z1 - Y.
            // Each is affine in (Y, X): r = a Y + b X + c.
            auto residuals = [&](cplx y, cplx x) {
                cplx const hb = c6 * q0 + y * z1;
                cplx const l = (k + 1.0) * hb + x * z1;
                cplx const pp = (k + 1.0) * (y + c6 * u);
                cplx const e = (c4 - 4.0 * c5) * q0 + hb + (c4 + c6) * u;
                cplx const j = 2.0 * c5 * q0 - hb + l;
                return std::array<cplx, 2>{(e + y - 2.0 * (x + l + pp)) * g + x * z1 - x,
                                           (j + x - (y + c6 * u) + pp) * g + y * z1 - y};
            };
            auto const r0 = residuals(0.0, 0.0);
            auto const ry = residuals(1.0, 0.0);
            auto const rx = residuals(0.0, 1.0);
            cplx const a1 = ry[0] - r0[0], b1 = rx[0] - r0[0], a2 = ry[1] - r0[1], b2 = rx[1] - r0[1];
            cplx const det = a1 * b2 - b1 * a2;
            cplx const y = (-r0[0] * b2 + b1 * r0[1]) / det;
            cplx const expected = c6 * u + y;
            EXPECT_NEAR(std::abs(h[0] - expected), 0.0, 2e-4 * std::abs(expected) + 1e-5)
                << "topology " << topology << " at " << f << " Hz";
        }
    }
}

TEST(filter2x, k35_low_pass_at_unity_drive_passes_a_low_tone_at_unity)
{
    // Input gain 1 and make-up 1/64 + 63/64: a small 20 Hz tone through a 440 Hz low-pass at unity.
    for (int type : {fx::k35, fx::k35_asym}) {
        auto rig = make_filter(48000, {type, fx::lowpass, 440.0, 0.5f});
        auto const h = response(rig, 20.0, 0.01);
        EXPECT_NEAR(db(std::abs(h[0])), 0.0, 0.1) << type;
        EXPECT_NEAR(db(std::abs(h[1])), 0.0, 0.1) << type;
    }
}

TEST(filter2x, corners_stop_at_the_model_caps)
{
    // At 48 kHz without oversampling the K35 and Steiner models stop at 14 kHz and the ladders at
    // 5.5 kHz: bands set anywhere above run exactly alike, and a band just below differs. At 96 kHz
    // the K35 cap is 20 kHz, at 88.2 kHz the ladders' 6 kHz.
    struct case_ {
        std::uint32_t rate;
        int type;
        double above, cap;
    };
    auto const l = noise(3000, 3);
    auto const r = noise(3000, 4);
    for (auto c : {case_{48000, fx::k35, 16000.0, 14000.0}, case_{48000, fx::steiner_asym, 19000.0, 14000.0},
                   case_{48000, fx::ladder_4pole, 10000.0, 5500.0}, case_{48000, fx::ladder_2pole, 10000.0, 5500.0},
                   case_{96000, fx::k35_asym, 20000.0, 20000.0}, case_{88200, fx::ladder_4pole, 9000.0, 6000.0}}) {
        auto render_at = [&](double hz) {
            auto rig = make_filter(c.rate, {c.type, fx::lowpass, hz, 0.7f});
            EXPECT_DOUBLE_EQ(rig.effect->corner_limit(static_cast<std::uint8_t>(c.type)), c.cap);
            return rig.render(l, r);
        };
        auto const a = render_at(c.above);
        auto const b = render_at(c.cap * 1.01);
        EXPECT_EQ(a.left, b.left) << c.rate << " type " << c.type;
        EXPECT_EQ(a.right, b.right) << c.rate << " type " << c.type;
        EXPECT_NE(render_at(c.cap * 0.97).left, a.left) << c.rate << " type " << c.type;
    }
}

TEST(filter2x, low_rates_keep_each_pre_warp_where_the_caps_put_it_at_44_1_khz)
{
    // Below 44.1 kHz the caps would carry K35's 1.05 pi f 44100 / fs^2 and Steiner's 1.1025 pi f / fs
    // past pi / 2 (14 kHz at 32 kHz: 1.99 rad; at 22.05 kHz: 2.20 rad) and wind the ladders up. Each
    // argument stops at what its cap gives at 44.1 kHz; from 44.1 kHz up the caps alone hold.
    double const most[3] = {1.05 * pi * 14000.0 / 44100.0, 1.1025 * pi * 14000.0 / 44100.0, pi * 5500.0 / 44100.0};
    for (std::uint32_t rate : {22050u, 32000u, 44100u, 48000u}) {
        slot_rig<37> rig(rate);
        double const inv = static_cast<double>(1.0f / static_cast<float>(rate));
        auto const& e = *rig.effect;
        double const argument[3] = {1.05 * pi * e.corner_limit(fx::k35_asym) * 44100.0 * inv * inv,
                                    1.1025 * pi * e.corner_limit(fx::steiner) * inv, pi * e.corner_limit(fx::ladder_2pole) * inv};
        for (int m = 0; m < 3; ++m) {
            if (rate < 44100u)
                EXPECT_NEAR(argument[m], most[m], 1e-12) << rate << " model " << m;
            else
                EXPECT_LE(argument[m], most[m] + 1e-6) << rate << " model " << m;
            EXPECT_LT(argument[m], pi / 2.0);
        }
    }
    EXPECT_EQ(slot_rig<37>(44100).effect->corner_limit(fx::k35), 14000.0);
    EXPECT_EQ(slot_rig<37>(44100).effect->corner_limit(fx::ladder_4pole), 5500.0);
}

TEST(filter2x, tolerance_detunes_the_right_lane)
{
    // Tolerance +100: the right lane's corner 1.2 x, resonance 0.89 x and input gain 0.87 x the left.
    double const hz = 1000.0;
    auto rig = make_filter(48000, {fx::k35, fx::lowpass, hz, 0.5f, 6.0f, 0.0f, 0.0f, 100.0f});
    rig.render(noise(64, 5));
    auto const& e = *rig.effect;
    double const f = corner_of(hz);
    EXPECT_NEAR(e.target_coefficient(0, 0)[0], k35_g(f, 48000.0), 1e-12);
    EXPECT_NEAR(e.target_coefficient(0, 0)[1], k35_g(f * 1.2, 48000.0), 1e-12);
    EXPECT_NEAR(e.target_coefficient(0, 1)[1] / e.target_coefficient(0, 1)[0], 0.89, 1e-7);
    EXPECT_NEAR(e.running_gain(0, fx::right_input) / e.running_gain(0, fx::left_input), 0.87, 1e-6);
    // The drive's make-up is shared: (d^2 / 64 + 63 / 64) / d with d = 10^(6 / 20).
    double const d = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(e.running_gain(0, fx::output), (d * d / 64.0 + 63.0 / 64.0) / d, 1e-6);
}

TEST(filter2x, drive_make_up_and_model_gains_follow_their_laws)
{
    // Left input gain t1 t2 d, output gain t2 (d^2 / 64 + 63/64) / (t1 t2 d) G, with t1 = 5.6234 for
    // "Steiner" only and t2 = 0.0398 for the ladders.
    struct case_ {
        int type;
        float drive, gain;
        double t1, t2;
    };
    for (auto c : {case_{fx::k35, 12.0f, -6.0f, 1.0, 1.0}, case_{fx::steiner, -9.0f, 3.0f, 5.6234130859375, 1.0},
                   case_{fx::steiner_asym, 0.0f, 0.0f, 1.0, 1.0}, case_{fx::ladder_4pole, 30.0f, 20.0f, 1.0, 0.03981071710586548},
                   case_{fx::ladder_2pole, -40.0f, -30.0f, 1.0, 0.03981071710586548}}) {
        auto rig = make_filter(48000, {c.type, fx::lowpass, 1000.0, 0.3f, c.drive, c.gain});
        rig.render(noise(64, 6));
        double const d = std::pow(10.0, c.drive / 20.0);
        double const g = std::pow(10.0, c.gain / 20.0);
        auto const& e = *rig.effect;
        EXPECT_NEAR(e.running_gain(0, fx::left_input) / (c.t1 * c.t2 * d), 1.0, 1e-6) << c.type;
        EXPECT_NEAR(e.running_gain(0, fx::output) / (c.t2 * (d * d / 64.0 + 63.0 / 64.0) / (c.t1 * c.t2 * d) * g), 1.0, 1e-6)
            << c.type;
    }
}

TEST(filter2x, the_envelope_samples_one_point_per_period_and_moves_the_corner)
{
    // The follower's period: 256 samples at 44.1 and 48 kHz, doubling with the rate; 128 below 44.1.
    struct period_case {
        std::uint32_t rate, period;
    };
    for (auto c : {period_case{32000, 128}, period_case{44100, 256}, period_case{48000, 256}, period_case{88200, 512},
                   period_case{96000, 512}, period_case{192000, 1024}, period_case{384000, 2048}}) {
        slot_rig<37> rig(c.rate);
        EXPECT_EQ(rig.effect->envelope_period(), c.period) << c.rate;
    }

    // A ramp input: the k-th update takes the sample at k x 256. Per update s := (s - x) a + x with
    // a = exp(-256 T / attack) while rising, v = min(|sensitivity s|, 1), e := ((v + e) / 2)^2.
    double const rate = 48000.0;
    float const attack = 5.0f, release = 150.0f, sensitivity_db = 6.0f, to_freq = 50.0f;
    auto rig = make_filter(48000, {fx::k35, fx::lowpass, 500.0, 0.5f});
    rig.parameters.set<p::filter2x_envfollow_attack>(attack);
    rig.parameters.set<p::filter2x_envfollow_release>(release);
    rig.parameters.set<p::filter2x_envfollow_sensitivity>(sensitivity_db);
    rig.parameters.set<p::filter2x_band1_ef_to_freq>(to_freq);
    std::size_t const n = 256 * 10 + 100;
    std::vector<float> ramp(n);
    for (std::size_t i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(static_cast<double>(i) * 3e-5);
    rig.render(ramp, 96);

    double const step = static_cast<double>(256.0f * (1.0f / 48000.0f));
    double const a = std::exp(-step / static_cast<double>(attack * 0.001f));
    double const sens = static_cast<double>(std::exp(sensitivity_db * 0.115129255f));
    double s = 0.0, e = 0.0;
    for (std::size_t k = 0; k * 256 < n; ++k) {
        double const x = static_cast<double>(ramp[k * 256]);
        s = (s - x) * a + x; // the ramp only rises
        double const v = std::min(std::abs(sens * s), 1.0);
        e = (v + e) / 2.0 * ((v + e) / 2.0);
    }
    EXPECT_NEAR(rig.effect->envelope()[0], e, 1e-12);
    EXPECT_NEAR(rig.effect->envelope()[1], e, 1e-12);
    // The last update designed the band at f 2^(0.04 x amount x e'), e' = (e^2 + sqrt(e)) / 2.
    double const shaped = (e * e + std::sqrt(e)) / 2.0;
    double const hz = corner_of(500.0) * std::exp2(static_cast<double>(to_freq * 0.04f) * shaped);
    EXPECT_NEAR(rig.effect->target_coefficient(0, 0)[0], k35_g(hz, rate), 1e-9);
}

TEST(filter2x, retargeted_gains_and_coefficients_glide_at_12_5_hz)
{
    // A resonance change retargets without restart: before each sub-block every running value takes
    // one step r := a r + (1 - a) t per sample of it, a = exp(-2 pi 12.5 / fs).
    auto rig = make_filter(48000, {fx::steiner, fx::lowpass, 1000.0, 0.2f});
    rig.render(noise(64, 7));
    rig.parameters.set<p::filter2x_band1_reso>(0.9f);
    auto const before = rig.effect->running_coefficient(0, 1);
    rig.render(noise(40, 8), 40);
    double const a = std::exp(-2.0 * pi * 12.5 * static_cast<double>(1.0f / 48000.0f));
    auto r = before;
    auto const t = rig.effect->target_coefficient(0, 1);
    for (int step = 0; step < 40; ++step)
        r = a * r + (1.0 - a) * t;
    EXPECT_EQ(rig.effect->running_coefficient(0, 1)[0], r[0]);
    EXPECT_NEAR(t[0], 3.98 * 0.9, 1e-6);
    EXPECT_NEAR((rig.effect->running_coefficient(0, 1)[0] - before[0]) / (t[0] - before[0]), 1.0 - std::pow(a, 40.0), 1e-9);
}

TEST(filter2x, delivery_marks_bands_by_the_hand_over_rules)
{
    struct case_ {
        char const* what;
        void (*apply)(fx::band_record&);
        bool changed, restart;
        int type, topology;
    };
    case_ const cases[] = {
        {"same type", [](fx::band_record& b) { b.deliver_type(1); }, false, false, 1, 0},
        {"new type", [](fx::band_record& b) { b.deliver_type(5); }, true, true, 5, 0},
        {"future choice type kept", [](fx::band_record& b) { b.deliver_type(20); }, true, true, 20, 0},
        {"type 25 counts as 0", [](fx::band_record& b) { b.deliver_type(25); }, true, true, 0, 0},
        {"negative type", [](fx::band_record& b) { b.deliver_type(-1); }, true, true, 0, 0},
        {"new topology", [](fx::band_record& b) { b.deliver_topology(3); }, true, true, 1, 3},
        {"topology 4 counts as low-pass", [](fx::band_record& b) { b.topology = 2; b.deliver_topology(4); }, true, true, 1, 0},
        {"pending change turns into a restart",
         [](fx::band_record& b) {
             b.changed = true;
             b.deliver_type(1);
         },
         true, true, 1, 0},
        {"new frequency", [](fx::band_record& b) { b.deliver(b.hz, 500.0f); }, true, false, 1, 0},
        {"NaN resonance", [](fx::band_record& b) { b.deliver(b.resonance, std::numeric_limits<float>::quiet_NaN()); }, false, false, 1, 0},
        {"tolerance", [](fx::band_record& b) { b.deliver_tolerance(33.3f); }, true, false, 1, 0},
    };
    for (auto const& c : cases) {
        fx::band_record b;
        b.type = 1;
        c.apply(b);
        EXPECT_EQ(b.changed, c.changed) << c.what;
        EXPECT_EQ(b.restart, c.restart) << c.what;
        EXPECT_EQ(b.type, c.type) << c.what;
        EXPECT_EQ(b.topology, c.topology) << c.what;
    }
    fx::band_record t;
    t.deliver_tolerance(33.3f);
    EXPECT_EQ(t.tolerance, static_cast<float>(static_cast<double>(33.3f) * 0.01));

    // A "future choice" topology behaves as "Lowpass", bit for bit.
    auto const x = noise(2000, 9);
    auto four = make_filter(48000, {fx::ladder_2pole, 4, 800.0, 0.6f});
    auto low = make_filter(48000, {fx::ladder_2pole, fx::lowpass, 800.0, 0.6f});
    EXPECT_EQ(four.render(x).left, low.render(x).left);
}

TEST(filter2x, reports_the_wrapper_latency)
{
    // Up and down filters: linear phase 31, "HQ" 127; minimum phase 4 at 2x, 5 above, "HQ" 6 and 7.
    struct case_ {
        int choice;
        std::uint32_t latency;
    };
    for (auto c : {case_{0, 0}, case_{1, 31}, case_{3, 31}, case_{5, 127}, case_{9, 4}, case_{10, 5}, case_{13, 6}, case_{14, 7}}) {
        auto rig = make_filter(48000, {fx::k35}, {}, c.choice);
        rig.render(noise(256, 10));
        EXPECT_EQ(rig.context.latency, c.latency) << c.choice;
    }
}

TEST(filter2x, stays_finite_and_bounded_at_the_extremes)
{
    // Drive +30 dB, feedback -100 and +100, resonance 1, a corner past Nyquist and full detune: every
    // model and response at 22.05, 32 and 48 kHz; then two pairs of models at every oversampling
    // amount. The output stays finite and does not grow (the last quarter's peak within 1.5 times the
    // second's): drive, make-up and +20 dB of gain put it some 60 to 80 dB above the input.
    auto const x = noise(16384, 11);
    auto quarter_peak = [](std::vector<float> const& y, std::size_t q) {
        float top = 0.0f;
        for (std::size_t i = q * y.size() / 4; i < (q + 1) * y.size() / 4; ++i)
            top = std::max(top, std::abs(y[i]));
        return top;
    };
    auto check = [&](slot_rig<37>& rig, char const* what, int a, int b) {
        auto const out = rig.render(x);
        for (auto const* y : {&out.left, &out.right}) {
            ASSERT_TRUE(all_clean(*y)) << what << " " << a << " / " << b;
            EXPECT_LE(quarter_peak(*y, 3), 1.5f * quarter_peak(*y, 1)) << what << " " << a << " / " << b;
        }
    };
    for (std::uint32_t rate : {22050u, 32000u, 48000u}) {
        for (int type = 1; type <= 6; ++type) {
            for (int topology = 0; topology < 4; ++topology) {
                auto rig = make_filter(rate, {type, topology, 20000.0, 1.0f, 30.0f, 20.0f, 100.0f, 100.0f},
                                       {type, topology, 18000.0, 1.0f, 30.0f, 20.0f, -100.0f, -100.0f});
                check(rig, "rate", static_cast<int>(rate), type * 10 + topology);
            }
        }
    }
    for (std::uint32_t rate : {22050u, 32000u, 48000u}) {
        for (int oversampling = 1; oversampling <= 16; ++oversampling) {
            bool const odd = (oversampling & 1) != 0;
            auto rig = make_filter(rate,
                                   {odd ? fx::k35_asym : fx::steiner, odd ? fx::highpass : fx::bandpass, 20000.0, 1.0f,
                                    30.0f, 20.0f, 100.0f, 100.0f},
                                   {odd ? fx::ladder_2pole : fx::ladder_4pole, odd ? fx::bandreject : fx::lowpass, 20000.0,
                                    1.0f, 30.0f, 20.0f, -100.0f, 100.0f},
                                   oversampling);
            check(rig, "oversampling", static_cast<int>(rate), oversampling);
        }
    }
}

TEST(filter2x, ladders_settle_at_their_low_frequency_gains)
{
    // Settled at a low frequency every stage passes its input (d1 = .. = d4 = y0), the last state is
    // y0 / (19.23 slope) and the predictor sums to t4 = (c5 + .. + c8) u + (c9 + .. + c12) k s4. With
    // y0 = slope P (t4 + u) that fixes y0 / u; the low-pass gives (k + 1) y0 / slope, the band-reject
    // -y0 (4-pole) or +y0 (2-pole), the high- and band-pass little (under a tenth of the low-pass at
    // 20 Hz). Input gain 0.0398 and the make-up
    // leave 0.0398 of it. Measured at 20 Hz with the corner at 5 kHz, resonance 0 to 0.9.
    double const rate = 48000.0;
    double const hz = 5000.0;
    double const t2 = 0.03981071710586548;
    for (int type : {fx::ladder_4pole, fx::ladder_2pole}) {
        bool const four = type == fx::ladder_4pole;
        for (float resonance : {0.0f, 0.5f, 0.9f}) {
            double const r = resonance;
            double const g = std::tan(pi * corner_of(hz) * static_cast<double>(1.0f / 48000.0f));
            double const k = four ? 3.9999999999999987 * r : 120.0 * r;
            double const h = four ? g / std::sqrt(1.0 - std::sqrt(2.0) * std::pow(k, 0.25) + std::sqrt(k)) : g / std::sqrt(k + 1.0);
            double const pp = 1.0 / (1.0 + h);
            double const b = k * std::pow(1.0 - pp, four ? 4 : 2);
            double const q = (h - 1.0) * pp;
            double const big_p = -19.23076923076923 / (b + 1.0);
            // t4 = in_sum u + fe_sum fe, fe = k y0 / (19.23 slope).
            double const in_sum = four ? -15.0 * b : -3.0 * b;
            double const fe_sum = four ? -(15.0 * b + std::pow(1.0 + q, 4) - 1.0) : -(3.0 * b + std::pow(1.0 + q, 2) - 1.0);
            double const y0 = small_signal_slope * big_p * (1.0 + in_sum) /
                              (1.0 - big_p * fe_sum * k / 19.23076923076923);
            double const expected[4] = {(k + 1.0) * y0 / small_signal_slope, 0.0, 0.0, four ? -y0 : y0};
            for (int topology = 0; topology < 4; ++topology) {
                auto rig = make_filter(48000, {type, topology, hz, resonance});
                auto const gain = response(rig, 20.0, 1e-3, rate)[0];
                if (expected[topology] == 0.0)
                    EXPECT_LT(std::abs(gain), 0.1 * t2 * std::abs(expected[0])) << type << " r " << r << " topology " << topology;
                else
                    EXPECT_NEAR(gain.real() / (t2 * expected[topology]), 1.0, 2e-3) << type << " r " << r << " topology " << topology;
            }
        }
    }
}

TEST(filter2x, feedback_returns_through_a_1_hz_high_pass)
{
    // A small DC step into a wide K35 low-pass (5 kHz, no resonance) that passes it at unity. Per
    // sample u = x + a fb, y = u, fb := y - h, h := (h - y) c + y with a = parameter x 0.0093 and
    // c = exp(-2 pi 1 Hz / fs): y jumps to about x / (1 - a) and settles back to x at about the rate
    // 2 pi 1 Hz / (1 - a). The loop is stepped here from that law alone.
    double const rate = 48000.0;
    float const x = 1e-3f;
    double const c = std::exp(-2.0 * pi * static_cast<double>(1.0f / 48000.0f));
    for (float feedback : {-100.0f, 50.0f, -30.0f}) {
        auto rig = make_filter(48000, {fx::k35, fx::lowpass, 5000.0, 0.0f, 0.0f, 0.0f, feedback});
        std::size_t const n = static_cast<std::size_t>(rate / 10.0);
        auto const out = rig.render(std::vector<float>(n, x));
        double const a = static_cast<double>(feedback * 0.0093f);
        double fb = 0.0, h = 0.0;
        std::vector<double> expected(n);
        for (std::size_t i = 0; i < n; ++i) {
            double const y = x + a * fb;
            fb = y - h;
            h = (h - y) * c + y;
            expected[i] = y;
        }
        for (double t : {0.005, 0.02, 0.06, 0.099}) {
            auto const i = static_cast<std::size_t>(t * rate);
            EXPECT_NEAR(out.left[i] / expected[i], 1.0, 0.005) << feedback << " at " << t;
        }
    }
}

TEST(filter2x, the_asymmetric_k35_damps_its_first_stage_on_the_way_down)
{
    // Without resonance the feedback is 0 and the K35 low-pass is two stages. A rising step keeps the
    // first stage's argument positive, where "K35 Asym" is "K35" bit for bit. A falling step drives it
    // negative, where it is damped to 0.6: in small signals the first stage runs with 0.6 slope g,
    // s1 := s1 + G1 (2 u - s1' - s1), and the second with slope g, s2 := s2 + G2 (s1' + s1 - s2' - s2).
    double const rate = 48000.0;
    double const hz = 2000.0;
    std::size_t const n = 400;
    auto step = [&](int type, float level) {
        auto rig = make_filter(48000, {type, fx::lowpass, hz, 0.0f});
        return rig.render(std::vector<float>(n, level)).left;
    };
    EXPECT_EQ(step(fx::k35_asym, 1e-3f), step(fx::k35, 1e-3f));

    auto const falling = step(fx::k35_asym, -1e-3f);
    double const g = small_signal_slope * k35_g(corner_of(hz), rate);
    double const g1 = 0.6 * g;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double const u = -1e-3;
        double const next1 = (s1 * (1.0 - g1) + 2.0 * g1 * u) / (1.0 + g1);
        double const next2 = (s2 * (1.0 - g) + g * (next1 + s1)) / (1.0 + g);
        s1 = next1;
        s2 = next2;
        if (i % 20 == 5) {
            EXPECT_NEAR(falling[i] / s2, 1.0, 2e-3) << i;
        }
    }
}

} // namespace

namespace {

// Faster kernels must keep every output bit: these hashes were taken from the code before any such
// rewrite. The tour visits every model in every response on both bands, at two rates of oversampling.
TEST(filter2x, output_bits_stay_pinned_across_models_changes_and_block_sizes)
{
    using output_hash::change;
    struct hash_case {
        char const* what;
        std::function<void(parameter_set&)> setting;
        std::vector<change> changes;
        std::uint64_t hashes[4]; // blocks of 1, 7, 64 and 333 frames
    };
    auto tour = [](std::size_t every) {
        std::vector<change> steps;
        for (int i = 0; i < 24; ++i) {
            steps.push_back({static_cast<std::size_t>(i) * every, [i](parameter_set& s) {
                                 s.set<p::filter2x_band1_type>(static_cast<float>(1 + i % 6));
                                 s.set<p::filter2x_band1_topology>(static_cast<float>(i / 6));
                                 s.set<p::filter2x_band2_type>(static_cast<float>(6 - (i + 2) % 6));
                                 s.set<p::filter2x_band2_topology>(static_cast<float>((i / 6 + 2) % 4));
                                 s.set<p::filter2x_band1_freq>(note_of(150.0 * (1 + i % 9)));
                             }});
        }
        return steps;
    };
    hash_case const cases[] = {
        {"defaults", [](parameter_set&) {}, {}, {0x81f9a336774d25d8ull, 0x81f9a336774d25d8ull, 0x81f9a336774d25d8ull, 0x81f9a336774d25d8ull}},
        {"K35 Asym band-pass and Steiner high-pass, detuned, fed back and enveloped; then moved",
         [](parameter_set& s) {
             set_band(s, 0, {fx::k35_asym, fx::bandpass, 800.0, 0.9f, 12.0f, -3.0f, 60.0f, 40.0f});
             set_band(s, 1, {fx::steiner, fx::highpass, 2000.0, 0.7f, -6.0f, 0.0f, -30.0f, -50.0f});
             s.set<p::filter2x_envfollow_attack>(5.0f);
             s.set<p::filter2x_envfollow_release>(80.0f);
             s.set<p::filter2x_envfollow_sensitivity>(10.0f);
             s.set<p::filter2x_band1_ef_to_freq>(50.0f);
             s.set<p::filter2x_band2_ef_to_freq>(-40.0f);
             s.set<p::filter2x_band1_ef_to_reso>(30.0f);
             s.set<p::filter2x_band2_ef_to_reso>(-60.0f);
         },
         {{25000,
           [](parameter_set& s) {
               s.set<p::filter2x_band1_freq>(note_of(3000.0));
               s.set<p::filter2x_band2_type>(static_cast<float>(fx::steiner_asym));
               s.set<p::filter2x_band1_drive>(30.0f);
           }},
          {50000, [](parameter_set& s) { s.set<p::filter2x_band2_tolerance>(100.0f); }}},
         {0x5636a09623f05ea5ull, 0x8f276852b96e8c6dull, 0xa5e1745557495216ull, 0x7add0869df41967ull}},
        {"every model and response at full resonance and drive, 2x oversampled",
         [](parameter_set& s) {
             s.set<p::filter2x_oversampling>(1.0f);
             s.set<p::filter2x_band1_reso>(1.0f);
             s.set<p::filter2x_band2_reso>(1.0f);
             s.set<p::filter2x_band1_drive>(30.0f);
             s.set<p::filter2x_band2_feedback>(100.0f);
             s.set<p::filter2x_band1_ef_to_freq>(100.0f);
         },
         tour(3000),
         {0xb05a9f938eedec2eull, 0x78735a2b408bdd34ull, 0x9a73dd3a5f5f10baull, 0x119ed3e349596070ull}},
        {"every model and response at moderate settings, 4x HQ oversampled",
         [](parameter_set& s) {
             s.set<p::filter2x_oversampling>(6.0f);
             s.set<p::filter2x_band1_reso>(0.6f);
             s.set<p::filter2x_band2_reso>(0.3f);
             s.set<p::filter2x_band1_feedback>(-100.0f);
             s.set<p::filter2x_band2_tolerance>(-100.0f);
             s.set<p::filter2x_band2_ef_to_reso>(100.0f);
         },
         tour(1500),
         {0x617acdbbc6dd3c0cull, 0x6a09e3cf5bc2ffaaull, 0xc4d4fd57c2c8ae36ull, 0x973c917617610148ull}},
    };
    unsigned const blocks[4] = {1, 7, 64, 333};
    auto const left = output_hash::gapped_noise(72000, 3);
    auto const right = output_hash::gapped_noise(72000, 4);
    for (auto const& c : cases) {
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << blocks[b]);
            slot_rig<37> rig(48000, 0, 333);
            c.setting(rig.parameters);
            auto const hash = output_hash::hash_run(rig, left, right, blocks[b], c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

} // namespace

namespace {

// The exact output of the slot over impulses into silence, signed zeros, subnormals, gapped noise and a
// non-finite burst, in calls of 128 frames and of drawn sizes from 1 up: at the defaults, every model in
// a response of its own with the envelope, drive, feedback and detune moved, and the extremes of each,
// oversampled too. A change detector beside the laws above, for rewrites that must keep every bit.
TEST(filter2x, output_bits_stay_pinned_over_edge_inputs_and_drawn_call_sizes)
{
    using rig = slot_rig<37>;
    using change = output_hash::rig_change<rig>;
    auto const bands = [](band one, band two, float sensitivity, float to_freq, float to_reso, float oversampling) {
        return [=](rig& g) {
            auto& s = g.parameters;
            set_band(s, 0, one);
            set_band(s, 1, two);
            s.set<p::filter2x_envfollow_attack>(2.0f);
            s.set<p::filter2x_envfollow_release>(60.0f);
            s.set<p::filter2x_envfollow_sensitivity>(sensitivity);
            s.set<p::filter2x_band1_ef_to_freq>(to_freq);
            s.set<p::filter2x_band2_ef_to_freq>(-to_freq);
            s.set<p::filter2x_band1_ef_to_reso>(to_reso);
            s.set<p::filter2x_band2_ef_to_reso>(-to_reso);
            s.set<p::filter2x_oversampling>(oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, bands({fx::k35, fx::highpass, 1200.0, 0.9f, 9.0f, -3.0f, 40.0f, 30.0f},
                   {fx::steiner_asym, fx::bandreject, 300.0, 0.6f, -12.0f, 6.0f, -70.0f, -20.0f}, 6.0f, 60.0f, 40.0f, 0.0f)},
         {8000, bands({fx::ladder_4pole, fx::bandpass, 2500.0, 1.0f, 30.0f, 20.0f, 100.0f, 100.0f},
                      {fx::k35_asym, fx::lowpass, 20000.0, 1.0f, -40.0f, -30.0f, -100.0f, -100.0f}, 30.0f, 100.0f, 100.0f,
                      0.0f)},
         {16000, bands({fx::steiner, fx::lowpass, 20.0, 0.0f, 30.0f, 0.0f, 100.0f, 0.0f},
                       {fx::ladder_2pole, fx::highpass, 9000.0, 1.0f, 12.0f, 0.0f, -100.0f, 50.0f}, -10.0f, -100.0f,
                       -100.0f, 0.0f)}},
        {{0, bands({fx::k35_asym, fx::bandreject, 5000.0, 1.0f, 30.0f, 0.0f, -100.0f, -100.0f},
                   {fx::ladder_2pole, fx::bandpass, 100.0, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f}, 20.0f, 100.0f, -50.0f, 1.0f)},
         {12000, bands({fx::steiner_asym, fx::highpass, 15000.0, 1.0f, 30.0f, 20.0f, 100.0f, 100.0f},
                       {fx::ladder_4pole, fx::lowpass, 60.0, 0.8f, -6.0f, 0.0f, 50.0f, -30.0f}, 0.0f, -40.0f, 100.0f,
                       6.0f)}},
    };
    auto const edges = output_hash::hash_edge_runs<37>(runs);
    EXPECT_EQ(edges, 0xb523228e22dcca22ull) << std::hex << edges;
}

} // namespace

namespace {

// Both bands on one model (in one response, or for the Steiner, whose response lies in its
// coefficients, in two), the case that running the two bands side by side would touch: the exact
// output over the edge inputs, with the models changed along the way. The hash was taken from the
// code that ran the bands one after the other.
TEST(filter2x, output_bits_stay_pinned_when_both_bands_run_one_kernel)
{
    using rig = slot_rig<37>;
    using change = output_hash::rig_change<rig>;
    auto const bands = [](band one, band two, float sensitivity, float oversampling) {
        return [=](rig& g) {
            auto& s = g.parameters;
            set_band(s, 0, one);
            set_band(s, 1, two);
            s.set<p::filter2x_envfollow_sensitivity>(sensitivity);
            s.set<p::filter2x_band1_ef_to_freq>(60.0f);
            s.set<p::filter2x_band2_ef_to_reso>(-40.0f);
            s.set<p::filter2x_oversampling>(oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {{0, bands({fx::k35, fx::lowpass, 440.0, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
                   {fx::k35, fx::lowpass, 3000.0, 1.0f, 24.0f, -6.0f, 80.0f, 60.0f}, 12.0f, 0.0f)},
         {6000, bands({fx::k35, fx::lowpass, 440.0, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
                      {fx::k35, fx::highpass, 3000.0, 1.0f, 24.0f, -6.0f, 80.0f, 60.0f}, 12.0f, 0.0f)},
         {9000, bands({fx::k35_asym, fx::bandpass, 900.0, 0.9f, 30.0f, 0.0f, -100.0f, -100.0f},
                      {fx::k35_asym, fx::bandpass, 12000.0, 0.2f, -20.0f, 10.0f, 50.0f, 100.0f}, 30.0f, 0.0f)},
         {15000, bands({fx::k35, fx::bandreject, 200.0, 1.0f, 30.0f, 0.0f, 100.0f, 0.0f},
                       {fx::k35, fx::bandreject, 20000.0, 1.0f, 30.0f, 0.0f, -100.0f, -100.0f}, -10.0f, 1.0f)}},
        {{0, bands({fx::steiner, fx::lowpass, 700.0, 1.0f, 30.0f, 0.0f, 0.0f, 30.0f},
                   {fx::steiner, fx::bandreject, 5000.0, 0.6f, 0.0f, 0.0f, -70.0f, -20.0f}, 6.0f, 0.0f)},
         {8000, bands({fx::steiner_asym, fx::highpass, 15000.0, 1.0f, 30.0f, 20.0f, 100.0f, 100.0f},
                      {fx::steiner_asym, fx::bandpass, 60.0, 0.8f, -6.0f, 0.0f, 50.0f, -30.0f}, 20.0f, 4.0f)},
         {16000, bands({fx::steiner, fx::highpass, 20.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                       {fx::k35, fx::highpass, 20.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f)}},
        {{0, bands({fx::ladder_4pole, fx::bandreject, 2500.0, 1.0f, 30.0f, 20.0f, 100.0f, 100.0f},
                   {fx::ladder_4pole, fx::bandreject, 100.0, 0.3f, 0.0f, 0.0f, -50.0f, 0.0f}, 10.0f, 0.0f)},
         {12000, bands({fx::ladder_2pole, fx::highpass, 9000.0, 1.0f, 12.0f, 0.0f, -100.0f, 50.0f},
                       {fx::ladder_2pole, fx::highpass, 300.0, 0.7f, 30.0f, -30.0f, 100.0f, -100.0f}, -10.0f, 6.0f)}},
    };
    auto const edges = output_hash::hash_edge_runs<37>(runs);
    EXPECT_EQ(edges, 0x452e4ef9bf8289edull) << std::hex << edges;
}

// The bound is searched for in the blocks after a settings change, a budget of products for each
// sample processed: until then no bound is known. A search is for the band's corner a semitone lower
// and its resonance a tenth of the way higher: what it finds holds the band while it moves within
// that margin, and for any corner above, until the band has moved so far that a tighter bound is
// worth finding.
TEST(filter2x, the_tail_is_found_within_a_few_blocks_of_a_change_and_holds_within_its_margin)
{
    struct search_case {
        std::uint8_t type;
        float tolerance;
        float feedback;
        int most_blocks;
        char const* why;
    };
    search_case const cases[] = {
        {fx::ladder_4pole, 0.5f, 0.3f, 560, "the longest search: two detuned lanes of 14 states on both bands"},
        {fx::ladder_4pole, 0.0f, 0.0f, 150, "one lane of 12 states a band"},
        {fx::steiner_asym, 0.5f, 0.0f, 24, "three pieces of the clip a lane"},
        {fx::k35, 0.0f, 0.0f, 4, "one lane where no tolerance detunes the other"},
    };
    std::array<float, 2 * 128> silence{};
    for (auto const& c : cases) {
        test_context context(96000);
        fx f;
        f.reset(context);
        auto const block = [&] {
            float* outs[2] = {silence.data(), silence.data() + 128};
            float const* ins[2] = {silence.data(), silence.data() + 128};
            f.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 128);
        };
        auto const search = [&] {
            int blocks = 0;
            while (!std::isfinite(f.tail_seconds()) && blocks < 1000) {
                block();
                ++blocks;
            }
            return blocks;
        };
        for (auto& b : f.bands) {
            b.type = c.type;
            b.tolerance = c.tolerance;
            b.hz = 1000.0f;
            b.resonance = 0.4f;
            b.feedback = c.feedback;
        }
        EXPECT_EQ(f.tail_seconds(), qelm::endless_tail) << c.why;
        EXPECT_LE(search(), c.most_blocks) << c.why;
        double const found = f.tail_seconds();
        EXPECT_GT(found, 0.0) << c.why;
        f.process({}, {}, 0);
        EXPECT_EQ(f.tail_seconds(), found) << c.why << ": nothing to spend, nothing lost";

        // Within the margin, and above the corner searched for, the bound holds as it is; with feedback,
        // whose 1 Hz high-pass rings longest and not always the longer the lower the corner, it holds
        // its own settings alone.
        bool const covers = c.feedback == 0.0f;
        f.bands[1].hz = 960.0f;
        f.bands[0].resonance = 0.43f;
        EXPECT_EQ(f.tail_seconds(), covers ? found : qelm::endless_tail) << c.why << ": within the margin";
        for (int i = 0; i < 10; ++i)
            block();
        if (covers) {
            EXPECT_EQ(f.tail_seconds(), found) << c.why << ": nothing searched for anew";
        } else {
            search();
            f.bands[1].hz = 1100.0f;
            EXPECT_EQ(f.tail_seconds(), qelm::endless_tail) << c.why << ": not even for a corner above";
            search();
        }
        double const moved = f.tail_seconds();
        EXPECT_TRUE(std::isfinite(moved)) << c.why;

        f.bands[1].hz = 500.0f;
        EXPECT_EQ(f.tail_seconds(), qelm::endless_tail) << c.why << ": a band moved past the margin";
        EXPECT_LE(search(), c.most_blocks) << c.why;
        double const lower = f.tail_seconds();
        if (!covers)
            continue;
        EXPECT_GT(lower, found) << c.why << ": a lower corner rings longer";
        // Back above: the lower corner's bound holds at once, and the settings' own follows.
        f.bands[1].hz = 960.0f;
        EXPECT_EQ(f.tail_seconds(), lower) << c.why << ": a corner above";
        int blocks = 0;
        while (f.tail_seconds() == lower && blocks < 1000) {
            block();
            ++blocks;
            ASSERT_TRUE(std::isfinite(f.tail_seconds())) << c.why << ": a bound all the way";
        }
        EXPECT_LE(blocks, c.most_blocks + 1) << c.why;
        EXPECT_GE(f.tail_seconds(), found) << c.why << ": a bound for 960 Hz";
        EXPECT_LT(f.tail_seconds(), lower) << c.why << ": shorter than the lower corner's";
    }
}

// A bound found for a corner and a resonance holds a band without feedback at any corner above and
// any resonance below: there it rings no longer. Held to every model and response, with and without
// detuning, over corners and resonances farther apart than the search's margin. (With feedback the
// loop's 1 Hz high-pass rings longest, by up to some 3 % more at one corner than at a lower one: its
// bound holds its own settings alone.)
TEST(filter2x, without_feedback_a_lower_corner_or_a_higher_resonance_never_rings_shorter)
{
    double const corners[] = {30.0, 120.0, 500.0, 2000.0, 8000.0};
    float const resonances[] = {0.0f, 0.3f, 0.6f, 0.85f};
    test_context context(48000);
    auto const bound = [&](std::uint8_t type, std::uint8_t topology, double hz, float resonance, float tolerance) {
        fx f;
        f.reset(context);
        auto& b = f.bands[0];
        b.type = type;
        b.topology = topology;
        b.hz = static_cast<float>(hz);
        b.resonance = resonance;
        b.tolerance = tolerance;
        f.find_tails();
        return f.tail_seconds();
    };
    for (std::uint8_t type = fx::k35; type < fx::model_count; ++type)
        for (std::uint8_t topology = 0; topology < fx::response_count; ++topology)
            for (float tolerance : {0.0f, 0.5f}) {
                double t[5][4];
                for (int i = 0; i < 5; ++i)
                    for (int j = 0; j < 4; ++j)
                        t[i][j] = bound(type, topology, corners[i], resonances[j], tolerance);
                for (int i = 0; i < 5; ++i)
                    for (int j = 0; j < 4; ++j) {
                        auto const where = [&] {
                            return "type " + std::to_string(type) + ", response " + std::to_string(topology) +
                                   ", tolerance " + std::to_string(tolerance) + ", " + std::to_string(corners[i]) +
                                   " Hz, resonance " + std::to_string(resonances[j]);
                        };
                        if (i + 1 < 5) {
                            EXPECT_GE(t[i][j], t[i + 1][j]) << where() << ": the corner above";
                        }
                        if (j + 1 < 4) {
                            EXPECT_LE(t[i][j], t[i][j + 1]) << where() << ": the resonance above";
                        }
                    }
            }
}

// A context under audio: where the effect asks for room rather than taking its time.
class audio_context final : public qelm::plugin_context {
public:
    std::uint32_t get_sample_rate() override { return 48000; }
    std::uint32_t get_max_block_samples() override { return 128; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t) override {}
    qelm::room_lane* room() override { return under_audio && !made_now ? &lane_ : nullptr; }
    bool in_audio_block() override { return under_audio; }
    bool under_audio = false;
    bool made_now = false; // the block that makes the effect: it may allocate, but the block waits

private:
    qelm::room_lane lane_;
};

// A hand-over where the effect may take its time (a reset's, an activation's) finds the bound whole,
// so that the host reads it before the first block; one under audio leaves it to the blocks.
TEST(filter2x, the_tail_is_known_from_a_hand_over_that_is_not_under_audio)
{
    struct known_case {
        band one, two;
        char const* why;
    };
    known_case const cases[] = {
        {{fx::k35}, {}, "the defaults"},
        {{fx::ladder_4pole, fx::lowpass, 200.0, 0.6f, 0.0f, 0.0f, 30.0f, 50.0f},
         {fx::ladder_4pole, fx::bandpass, 900.0, 0.5f, 0.0f, 0.0f, 10.0f, 20.0f},
         "two detuned ladders with feedback, the longest search"},
        {{fx::steiner_asym, fx::highpass, 80.0, 0.3f}, {fx::k35_asym, fx::bandpass, 3000.0, 0.6f}, "Steiner and K35"},
    };
    for (auto const& c : cases) {
        audio_context context;
        qelm::effect_class_t<37> f;
        f.reset(context);
        parameter_set settings;
        set_band(settings, 0, c.one);
        set_band(settings, 1, c.two);
        qelm::effect_delivery<37>::deliver(f, settings.params(), 0, context);
        double const known = f.tail_seconds();
        ASSERT_TRUE(std::isfinite(known)) << c.why;
        EXPECT_GT(known, 0.0) << c.why;
        // What the blocks then settle to is the same bound.
        std::array<float, 8 * 128> out{};
        std::array<float, 2 * 128> silence{};
        std::array<float*, 8> outs{};
        for (std::size_t k = 0; k < outs.size(); ++k)
            outs[k] = out.data() + 128 * k;
        float const* ins[2] = {silence.data(), silence.data() + 128};
        context.under_audio = true;
        for (int i = 0; i < 700; ++i) {
            qelm::effect_delivery<37>::deliver(f, settings.params(), 0, context);
            f.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), 128);
            ASSERT_EQ(f.tail_seconds(), known) << c.why << " at block " << i;
        }

        // Under audio a move past the margin is searched for in the blocks that follow.
        set_band(settings, 0, {c.one.type, c.one.topology, c.one.hz * 0.5, c.one.resonance, c.one.drive, c.one.gain,
                               c.one.feedback, c.one.tolerance});
        qelm::effect_delivery<37>::deliver(f, settings.params(), 0, context);
        EXPECT_EQ(f.tail_seconds(), qelm::endless_tail) << c.why << ": under audio";
    }

    // The block that makes the effect lets it allocate in place, but waits for what its hand-over does:
    // there too the longest search is left to the blocks.
    audio_context context;
    context.under_audio = true;
    context.made_now = true;
    qelm::effect_class_t<37> f;
    f.reset(context);
    parameter_set settings;
    set_band(settings, 0, cases[1].one);
    set_band(settings, 1, cases[1].two);
    qelm::effect_delivery<37>::deliver(f, settings.params(), 0, context);
    EXPECT_EQ(f.tail_seconds(), qelm::endless_tail) << "made in a block";
}

} // namespace
