#include "effects/eq/eq4x.h"

#include "support/distortion_rig.h"
#include "support/filter_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace distortion_rig;
using namespace filter_test_kit;
namespace p = qelm::parameters;
using cplx = std::complex<double>;
using eq = qelm::eq4x;

constexpr double pi = std::numbers::pi;

struct band {
    int type = eq::off;
    double hz = 440.0;
    float q = 0.5f;
    float db = 0.0f;
    float tolerance = 0.0f; // parameter, -100 .. 100
};

float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

// The corner the effect works from: the note as the parameter holds it (a float), back to hertz.
double corner_of(double hz)
{
    return 440.0 * std::exp2(static_cast<double>(note_of(hz)) / 12.0 - 5.75);
}

template <class Type, class Gain, class Freq, class Q, class Tolerance>
void set_band_as(parameter_set& s, band const& b)
{
    s.set<Type>(static_cast<float>(b.type));
    s.set<Gain>(b.db);
    s.set<Freq>(note_of(b.hz));
    s.set<Q>(b.q);
    s.set<Tolerance>(b.tolerance);
}

void set_band(parameter_set& s, int index, band const& b)
{
    switch (index) {
    case 0: set_band_as<p::eq4x_band1_type, p::eq4x_band1_gain, p::eq4x_band1_freq, p::eq4x_band1_q, p::eq4x_band1_tolerance>(s, b); break;
    case 1: set_band_as<p::eq4x_band2_type, p::eq4x_band2_gain, p::eq4x_band2_freq, p::eq4x_band2_q, p::eq4x_band2_tolerance>(s, b); break;
    case 2: set_band_as<p::eq4x_band3_type, p::eq4x_band3_gain, p::eq4x_band3_freq, p::eq4x_band3_q, p::eq4x_band3_tolerance>(s, b); break;
    default: set_band_as<p::eq4x_band4_type, p::eq4x_band4_gain, p::eq4x_band4_freq, p::eq4x_band4_q, p::eq4x_band4_tolerance>(s, b); break;
    }
}

// An EQ in a channel slot at `rate` with up to four bands (the rest "Off").
slot_rig<23> make_eq(std::uint32_t rate, std::vector<band> const& bands, int topology = 0, int oversampling = 0)
{
    slot_rig<23> rig(rate);
    for (std::size_t i = 0; i < bands.size(); ++i)
        set_band(rig.parameters, static_cast<int>(i), bands[i]);
    rig.parameters.set<p::eq4x_band4_topology>(static_cast<float>(topology));
    rig.parameters.set<p::eq4x_upsampling>(static_cast<float>(oversampling));
    return rig;
}

// Steady-state complex gain of each channel at `hz`, from a second of a sine at 0.5 to settle.
std::array<cplx, 2> response(slot_rig<23>& rig, double hz, double rate = 48000.0)
{
    return steady_response(rig, hz, 0.5, rate, 1.0);
}

// The analog prototypes (a * a the linear gain, s normalised to the lane's pre-warped corner).
cplx bell_law(cplx s, double q, double a) { return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0); }
cplx low_shelf_law(cplx s, double q, double a)
{
    double const r = std::sqrt(a);
    return a * (s * s + r / q * s + a) / (a * s * s + r / q * s + 1.0);
}
cplx high_shelf_law(cplx s, double q, double a)
{
    double const r = std::sqrt(a);
    return a * (a * s * s + r / q * s + 1.0) / (s * s + r / q * s + a);
}
cplx allpass_law(cplx s, double q, double) { return (s * s - s / q + 1.0) / (s * s + s / q + 1.0); }

// The presence biquad, written from its design law.
cplx presence_law(double hz, double corner, double rate, double q, double db)
{
    double const fc = std::clamp(corner, 3100.0, 18500.0);
    double const a = std::tan(pi * fc / rate - pi / 4.0);
    double const g = std::pow(10.0, db / 20.0);
    double const f = std::abs(db) < 6.0 ? std::sqrt(g) : g <= 1.0 ? g * std::sqrt(2.0) : g / std::sqrt(2.0);
    double const t = std::tan(2.0 * pi * (0.4 - 0.0165 * q));
    double const a2 = a * a;
    double const cs = 1.0 - a2 * a2;
    double const sn = (1.0 + a2 * a2) * t;
    double const mag = std::hypot(sn, cs);
    double const delta = std::atan2(sn, cs);
    double const asnd = mag <= 1.0 ? std::asin(mag) : 0.0;
    double const theta = pi / 2.0 - (asnd + delta) / 2.0;
    double const tmp = (asnd - delta) / 2.0;
    double const angle = tmp > 0.0 && tmp < theta ? tmp : theta;
    double const cot = 1.0 / std::tan(angle);
    double const alphad = g * g != f * f ? std::sqrt(cot * cot * (f * f - 1.0) / (g * g - f * f)) : cot;
    double const m = (1.0 - a2) * alphad;
    double const d = m + 1.0 + a2;
    cplx const z1 = std::polar(1.0, -2.0 * pi * hz / rate);
    cplx const num = (g * m + 1.0 + a2) / d + 4.0 * a / d * z1 + (1.0 + a2 - g * m) / d * z1 * z1;
    cplx const den = 1.0 + 4.0 * a / d * z1 - (m - 1.0 - a2) / d * z1 * z1;
    return num / den;
}

TEST(eq4x, every_band_off_passes_the_input_bit_for_bit)
{
    // Default parameters, and "future choice" types that count as "Off"; several block sizes.
    auto const l = noise(5000, 1);
    auto const r = noise(5000, 2);
    for (float type : {0.0f, 11.0f, 29.0f}) {
        for (unsigned block : {1u, 17u, 128u}) {
            auto rig = make_eq(48000, {{static_cast<int>(type)}, {static_cast<int>(type)}});
            auto const out = rig.render(l, r, block);
            EXPECT_EQ(out.left, l) << type << " / " << block;
            EXPECT_EQ(out.right, r) << type << " / " << block;
        }
    }
}

TEST(eq4x, every_band_type_follows_its_law_in_both_lanes)
{
    // One band at a time, the right lane detuned by tolerance +25: a corner 2^0.5 higher and a Q 2.5 %
    // higher (the presence shape follows the left lane's Q in both). Complex gains to 2e-5, magnitudes
    // only for the Butterworth cascades (|H|^2 = 1 / (1 + w^2N), whatever the section order). The
    // corner is 1 kHz, measured from 50 Hz to 15 kHz, at 48 kHz without oversampling.
    double const rate = 48000.0;
    double const hz = 1000.0;
    float const tol = 25.0f;
    struct case_ {
        int type;
        float q;
        float db;
    };
    case_ const cases[] = {
        {eq::peak, 0.8f, 9.0f}, {eq::peak, 3.0f, -14.0f}, {eq::low_shelf, 0.7f, 6.0f}, {eq::high_shelf, 1.2f, -8.0f},
        {eq::allpass, 2.0f, 0.0f}, {eq::peak_bp, 1.5f, 12.0f}, {eq::tilt, 0.6f, 5.0f}, {eq::allpass_1pole, 0.5f, 0.0f},
        {eq::presence_high_shelf, 4.0f, 10.0f}, {eq::presence_high_shelf, 10.0f, -4.0f},
        {eq::butterworth_lp, 0.5f, 0.0f}, {eq::butterworth_lp, 4.2f, 0.0f}, {eq::butterworth_hp, 3.9f, 0.0f},
        {eq::butterworth_hp, 6.0f, 0.0f},
    };
    for (auto const& c : cases) {
        auto rig = make_eq(48000, {{c.type, hz, c.q, c.db, tol}});
        double const corner[2] = {corner_of(hz), corner_of(hz) * std::exp2(static_cast<double>(static_cast<float>(tol * 0.02)))};
        double const q[2] = {c.q, c.q * 1.025};
        double const a = std::pow(10.0, c.db / 40.0);
        for (double f : {50.0, 700.0, 1000.0, 1400.0, 4000.0, 15000.0}) {
            auto const h = response(rig, f);
            for (int lane = 0; lane < 2; ++lane) {
                cplx const s{0.0, std::tan(pi * f / rate) / std::tan(pi * corner[lane] / rate)};
                cplx expected;
                switch (c.type) {
                case eq::peak: expected = bell_law(s, q[lane], a); break;
                case eq::low_shelf: expected = low_shelf_law(s, q[lane], a); break;
                case eq::high_shelf: expected = high_shelf_law(s, q[lane], a); break;
                case eq::allpass: expected = allpass_law(s, q[lane], a); break;
                case eq::peak_bp: expected = bell_law(s, q[lane], a) - 1.0; break;
                case eq::tilt: expected = low_shelf_law(s, q[lane], a) * high_shelf_law(s, q[lane], 1.0 / a); break;
                case eq::allpass_1pole: expected = (1.0 - s) / (1.0 + s); break;
                case eq::presence_high_shelf: expected = presence_law(f, corner[lane], rate, c.q, c.db); break;
                default: {
                    int const order = std::clamp(static_cast<int>(c.q), 1, 6);
                    double const w = std::abs(s);
                    double const ratio = c.type == eq::butterworth_lp ? w : 1.0 / w;
                    expected = 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * order));
                    EXPECT_NEAR(std::abs(h[lane]), std::abs(expected), 2e-5) << c.type << " q " << c.q << " at " << f << " lane " << lane;
                    continue;
                }
                }
                EXPECT_NEAR(std::abs(h[lane] - expected), 0.0, 2e-5 * std::max(1.0, std::abs(expected)))
                    << "type " << c.type << " q " << c.q << " " << c.db << " dB at " << f << " Hz, lane " << lane;
            }
        }
    }
}

TEST(eq4x, a_bell_gives_its_gain_exactly_at_its_frequency)
{
    // At the corner the bell is a * a whatever its Q: +G dB, here to 0.001 dB; with tolerance +50 the
    // right lane's bell sits an octave up with the same gain (and its Q 5 % higher).
    for (float gain : {-20.0f, -7.5f, 3.0f, 20.0f}) {
        for (float q : {0.1f, 0.7f, 8.0f}) {
            auto rig = make_eq(48000, {{eq::peak, 1000.0, q, gain}});
            EXPECT_NEAR(db(std::abs(response(rig, corner_of(1000.0))[0])), gain, 0.001) << q;
        }
        auto detuned = make_eq(48000, {{eq::peak, 1000.0, 2.0f, gain, 50.0f}});
        auto const h = response(detuned, 2.0 * corner_of(1000.0));
        EXPECT_NEAR(db(std::abs(h[1])), gain, 0.001) << gain;
        EXPECT_GT(std::abs(db(std::abs(h[0])) - gain), 1.0) << gain;
    }
}

TEST(eq4x, flat_shelves_bells_and_tilts_pass_and_a_flat_band_part_is_silent)
{
    // At 0 dB the weights are m0 = 1, m1 = m2 = 0 (the band part: all 0), so the output is exact.
    auto const l = noise(4000, 3);
    auto const r = noise(4000, 4);
    for (int type : {eq::peak, eq::low_shelf, eq::high_shelf, eq::tilt}) {
        auto rig = make_eq(48000, {{type, 2000.0, 1.7f, 0.0f, 40.0f}});
        auto const out = rig.render(l, r, 100);
        EXPECT_EQ(out.left, l) << type;
        EXPECT_EQ(out.right, r) << type;
    }
    auto rig = make_eq(48000, {{eq::peak_bp, 2000.0, 1.7f, 0.0f}});
    auto const out = rig.render(l, r);
    EXPECT_EQ(peak(out.left), 0.0f);
    EXPECT_EQ(peak(out.right), 0.0f);
}

TEST(eq4x, butterworth_order_is_the_whole_part_of_q_and_sits_3_db_down_at_the_corner)
{
    // Order clamp(trunc(Q), 1, 6): the default 0.5 and 1.9 are first order, 20 is sixth. Every order is
    // -3.01 dB at the corner; an octave away the order shows: 1 / (1 + r^2N) with r the pre-warped
    // frequency ratio.
    double const rate = 48000.0;
    double const hz = 2000.0;
    struct case_ {
        float q;
        int order;
    };
    for (int type : {eq::butterworth_lp, eq::butterworth_hp}) {
        for (auto c : {case_{0.5f, 1}, case_{1.9f, 1}, case_{2.0f, 2}, case_{3.5f, 3}, case_{4.0f, 4}, case_{5.99f, 5},
                       case_{6.0f, 6}, case_{20.0f, 6}}) {
            auto rig = make_eq(48000, {{type, hz, c.q}});
            double const corner = corner_of(hz);
            EXPECT_NEAR(db(std::abs(response(rig, corner)[0])), -3.0103, 0.001) << type << " q " << c.q;
            double const away = type == eq::butterworth_lp ? 2.0 * corner : corner / 2.0;
            double r = std::tan(pi * away / rate) / std::tan(pi * corner / rate);
            if (type == eq::butterworth_hp)
                r = 1.0 / r;
            double const expected = -10.0 * std::log10(1.0 + std::pow(r, 2.0 * c.order));
            EXPECT_NEAR(db(std::abs(response(rig, away)[1])), expected, 0.001) << type << " q " << c.q;
        }
    }
}

TEST(eq4x, a_q_move_inside_one_order_keeps_the_states_and_a_new_order_clears_them)
{
    // Two runs of the same noise: one changes Q at block 20, the other runs the final Q throughout or
    // starts fresh at block 20. Within the order (2.3 to 2.9) nothing is redesigned: the output is that
    // of Q 2.3 throughout. Into order 3 (2.9 to 3.0) the band restarts: from block 20 on its output is
    // that of a fresh band fed from block 20.
    auto const l = noise(128 * 40, 5);
    auto const r = noise(128 * 40, 6);
    std::size_t const at = 128 * 20;
    auto tail = [&](std::vector<float> const& x) { return std::vector<float>(x.begin() + at, x.end()); };
    for (int type : {eq::butterworth_lp, eq::butterworth_hp}) {
        auto steady = make_eq(48000, {{type, 3000.0, 2.3f}});
        auto const reference = steady.render(l, r);

        auto moved = make_eq(48000, {{type, 3000.0, 2.3f}});
        auto first = moved.render(std::vector<float>(l.begin(), l.begin() + at), std::vector<float>(r.begin(), r.begin() + at));
        moved.parameters.set<p::eq4x_band1_q>(2.9f);
        auto second = moved.render(tail(l), tail(r));
        EXPECT_EQ(second.left, tail(reference.left)) << type;
        EXPECT_EQ(second.right, tail(reference.right)) << type;

        moved.parameters.set<p::eq4x_band1_q>(3.0f);
        auto crossed = make_eq(48000, {{type, 3000.0, 2.3f}});
        crossed.render(std::vector<float>(l.begin(), l.begin() + at), std::vector<float>(r.begin(), r.begin() + at));
        crossed.parameters.set<p::eq4x_band1_q>(3.0f);
        auto const restarted = crossed.render(tail(l), tail(r));
        auto fresh = make_eq(48000, {{type, 3000.0, 3.0f}});
        auto const from_silence = fresh.render(tail(l), tail(r));
        EXPECT_EQ(restarted.left, from_silence.left) << type;
        EXPECT_EQ(restarted.right, from_silence.right) << type;
    }
}

TEST(eq4x, delivery_marks_bands_by_the_hand_over_rules)
{
    // Band records as the effect host writes them: which flags each hand-over raises.
    struct case_ {
        char const* what;
        void (*apply)(eq::band_record&);
        bool changed;
        bool restart;
    };
    auto butterworth = [] {
        eq::band_record b;
        b.type = eq::butterworth_lp;
        b.note = 60.0f;
        b.q = 2.3f;
        return b;
    };
    case_ const cases[] = {
        {"same type", [](eq::band_record& b) { b.deliver_type(eq::butterworth_lp); }, false, false},
        {"new type", [](eq::band_record& b) { b.deliver_type(eq::peak); }, true, true},
        {"future choice type", [](eq::band_record& b) { b.deliver_type(11); }, true, true},
        {"negative type", [](eq::band_record& b) { b.deliver_type(-3); }, true, true},
        {"q inside the order", [](eq::band_record& b) { b.deliver_q(2.9f); }, false, false},
        {"q into order 3", [](eq::band_record& b) { b.deliver_q(3.0f); }, true, true},
        {"q below 2 and 1.5: both order 1", [](eq::band_record& b) { b.q = 0.5f; b.deliver_q(1.5f); }, false, false},
        {"q 6 to 20: both order 6", [](eq::band_record& b) { b.q = 6.0f; b.deliver_q(20.0f); }, false, false},
        {"new gain", [](eq::band_record& b) { b.deliver_gain(1.0f); }, true, false},
        {"NaN gain", [](eq::band_record& b) { b.deliver_gain(std::numeric_limits<float>::quiet_NaN()); }, false, false},
        {"new note", [](eq::band_record& b) { b.deliver_note(61.0f); }, true, false},
        {"NaN note", [](eq::band_record& b) { b.deliver_note(std::numeric_limits<float>::quiet_NaN()); }, false, false},
        {"tolerance", [](eq::band_record& b) { b.deliver_tolerance(10.0f); }, true, false},
        {"tolerance 0 again", [](eq::band_record& b) { b.deliver_tolerance(0.0f); }, false, false},
        {"NaN q", [](eq::band_record& b) { b.deliver_q(std::numeric_limits<float>::quiet_NaN()); }, false, false},
    };
    for (auto const& c : cases) {
        auto b = butterworth();
        c.apply(b);
        EXPECT_EQ(b.changed, c.changed) << c.what;
        EXPECT_EQ(b.restart, c.restart) << c.what;
    }
    // For the other types any unequal Q only recomputes.
    eq::band_record bell;
    bell.type = eq::peak;
    bell.deliver_q(0.71f);
    EXPECT_TRUE(bell.changed);
    EXPECT_FALSE(bell.restart);
    // The tolerance is kept as parameter x 0.02, multiplied in double.
    eq::band_record t;
    t.deliver_tolerance(33.35f);
    EXPECT_EQ(t.tolerance, static_cast<float>(static_cast<double>(33.35f) * 0.02));
}

TEST(eq4x, a_reset_marks_every_band_and_restarts_those_that_are_on)
{
    // The note 440.0 lies outside the parameter's range, so the first delivery after a reset marks
    // every band, even an "Off" band whose every other value matches the record's defaults (Q 0.7,
    // 0 dB, 440 Hz: note 69); only bands that are on are restarted. A new oversampling amount resets
    // the effect and the same block's deliveries mark the bands again. A "future choice" topology
    // keeps the last one.
    auto rig = make_eq(48000, {{eq::peak, 1000.0, 1.0f, 3.0f}, {eq::off, 440.0, 0.7f}, {eq::tilt}, {eq::off, 440.0, 0.7f}}, 5);
    rig.deliver();
    for (int b = 0; b < 4; ++b) {
        EXPECT_TRUE(rig.effect->bands[b].changed) << b;
        EXPECT_EQ(rig.effect->bands[b].restart, b == 0 || b == 2) << b;
    }
    EXPECT_EQ(rig.effect->topology, 5);
    rig.render(noise(256, 7));
    for (auto const& b : rig.effect->bands)
        EXPECT_FALSE(b.changed);

    rig.parameters.set<p::eq4x_upsampling>(1.0f);
    rig.parameters.set<p::eq4x_band4_topology>(9.0f);
    rig.deliver();
    EXPECT_EQ(rig.effect->common().choice().exponent, 1u);
    EXPECT_TRUE(rig.effect->bands[1].changed);
    EXPECT_TRUE(rig.effect->bands[2].restart);
    EXPECT_EQ(rig.effect->topology, 5);
}

TEST(eq4x, retargeted_coefficients_glide_at_50_hz_in_steps_before_each_sub_block)
{
    // A gain change retargets without restart. A block of 40 samples is two sub-blocks (32 and 8):
    // before each, every running coefficient takes one step r := a r + (1 - a) t per sample of it, a =
    // exp(-2 pi 50 / fs) from the single-precision period. Checked bit for bit against the stepped law.
    for (std::uint32_t rate : {44100u, 96000u}) {
        auto rig = make_eq(rate, {{eq::peak, 1000.0, 1.0f, 0.0f}});
        rig.render(noise(64, 8));
        rig.parameters.set<p::eq4x_band1_gain>(12.0f);
        std::array<eq::value, 6> r0;
        for (int j = 0; j < 6; ++j)
            r0[static_cast<std::size_t>(j)] = rig.effect->running_coefficient(0, j);
        rig.render(noise(40, 9), 40);
        double const a = std::exp(-2.0 * pi * 50.0 * static_cast<double>(1.0f / static_cast<float>(rate)));
        for (int j = 0; j < 6; ++j) {
            eq::value const t = rig.effect->target_coefficient(0, j);
            eq::value r = r0[static_cast<std::size_t>(j)];
            for (int step = 0; step < 40; ++step)
                r = a * r + (1.0 - a) * t;
            for (int lane = 0; lane < 2; ++lane)
                EXPECT_EQ(rig.effect->running_coefficient(0, j)[lane], r[lane]) << rate << " slot " << j;
        }
        // m1 (slot 4) moved from 0 towards its target by 1 - a^40.
        double const moved = rig.effect->running_coefficient(0, 4)[0] / rig.effect->target_coefficient(0, 4)[0];
        EXPECT_NEAR(moved, 1.0 - std::pow(a, 40.0), 1e-12) << rate;
    }
}

TEST(eq4x, topologies_route_each_band_as_their_table_says)
{
    // One bell (+12 dB at 1 kHz) in band b, the others off, under each topology. Two probes tell the
    // routes apart: a mono signal and an antiphase one (R = -L). Both channels: both change; L (R):
    // only the left (right) output changes; M: mono changes both, antiphase nothing; S: the reverse.
    // Where a route sees the whole signal it filters it exactly as "Stereo" does: mid (L + R) / 2 of a
    // mono signal and side (L - R) / 2 of an antiphase one are the signal itself.
    enum route { both, left, right, mid, side };
    route const table[8][4] = {{both, both, both, both}, {left, left, left, left}, {right, right, right, right},
                               {right, left, right, left}, {mid, mid, mid, mid},     {side, side, side, side},
                               {side, mid, side, mid},     {left, right, mid, side}};
    auto const x = sine(1000.0, 48000.0, 2048, 0.5);
    std::vector<float> minus_x(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        minus_x[i] = -x[i];
    for (int b = 0; b < 4; ++b) {
        std::vector<band> bands(4);
        bands[static_cast<std::size_t>(b)] = {eq::peak, 1000.0, 1.0f, 12.0f};
        auto stereo_mono = make_eq(48000, bands, 0);
        auto stereo_anti = make_eq(48000, bands, 0);
        auto const mono_both = stereo_mono.render(x, x);
        auto const anti_both = stereo_anti.render(x, minus_x);
        for (int topology = 0; topology < 8; ++topology) {
            auto mono = make_eq(48000, bands, topology);
            auto anti = make_eq(48000, bands, topology);
            auto const m = mono.render(x, x);
            auto const a = anti.render(x, minus_x);
            bool const changed[4] = {m.left != x, m.right != x, a.left != x, a.right != minus_x};
            route const r = table[topology][b];
            bool const expected[4] = {r != right && r != side, r != left && r != side, r == both || r == left || r == side,
                                      r == both || r == right || r == side};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(changed[k], expected[k]) << "topology " << topology << " band " << b + 1 << " probe " << k;
            if (r == left) {
                EXPECT_EQ(m.left, mono_both.left) << "topology " << topology << " band " << b + 1;
                EXPECT_EQ(m.right, x) << "the right channel of a left route passes untouched";
            }
            if (r == right) {
                EXPECT_EQ(a.right, anti_both.right) << "topology " << topology << " band " << b + 1;
            }
            if (r == mid) {
                EXPECT_EQ(m.left, mono_both.left) << "topology " << topology << " band " << b + 1;
                EXPECT_EQ(m.right, mono_both.right) << "a mono signal is treated alike on both sides";
            }
            if (r == side) {
                EXPECT_EQ(a.left, anti_both.left) << "topology " << topology << " band " << b + 1;
                EXPECT_EQ(a.right, anti_both.right) << "topology " << topology << " band " << b + 1;
            }
        }
    }
}

TEST(eq4x, reports_the_wrapper_latency)
{
    // The EQ adds none; the up filter alone: linear phase 16, "HQ" 64, minimum phase 3 host samples.
    struct case_ {
        int choice;
        std::uint32_t latency;
    };
    for (auto c : {case_{0, 0}, case_{1, 16}, case_{4, 16}, case_{5, 64}, case_{9, 3}, case_{13, 3}}) {
        auto rig = make_eq(48000, {{eq::peak, 1000.0, 1.0f, 6.0f}}, 0, c.choice);
        rig.render(noise(256, 10));
        EXPECT_EQ(rig.context.latency, c.latency) << c.choice;
    }
}

TEST(eq4x, presence_corners_hold_at_3100_and_18500_hz)
{
    // Below 3100 Hz the corner behaves as 3100 Hz, above 18500 Hz as 18500 Hz (at 96 kHz, where 18.5 kHz
    // is below the rate's half): the outputs are identical.
    auto const x = noise(4096, 11);
    auto render_at = [&](double hz) {
        auto rig = make_eq(96000, {{eq::presence_high_shelf, hz, 3.0f, 8.0f}});
        return rig.render(x).left;
    };
    EXPECT_EQ(render_at(1000.0), render_at(3000.0));
    EXPECT_EQ(render_at(19000.0), render_at(20000.0));
    EXPECT_NE(render_at(5000.0), render_at(3000.0));
}

TEST(eq4x, corners_stay_below_half_the_running_rate)
{
    // A 12 kHz band detuned +50 (24 kHz) at 44.1 kHz, and bands up to 20 kHz detuned up to +100 at 32
    // kHz and 22.05 kHz without oversampling, would put a lane corner past the rate's half, where
    // tan(pi f / fs) turns negative and the section diverges. Every type, at Q 0.1 and 20 and +20 dB,
    // stays finite, does not grow over a second of noise (the last quarter's peak within 1.5 times the
    // second quarter's) and stays within 60 dB of the input (a Q 20 tilt's two resonant shelves reach
    // some 58 dB).
    struct case_ {
        std::uint32_t rate;
        double hz;
        float tolerance;
    };
    auto const x = noise(48000, 12);
    auto quarter_peak = [](std::vector<float> const& y, std::size_t q) {
        float top = 0.0f;
        for (std::size_t i = q * y.size() / 4; i < (q + 1) * y.size() / 4; ++i)
            top = std::max(top, std::abs(y[i]));
        return top;
    };
    for (auto c : {case_{44100, 12000.0, 50.0f}, case_{32000, 16500.0, 0.0f}, case_{32000, 20000.0, 100.0f},
                   case_{22050, 12000.0, 100.0f}}) {
        for (int type = 1; type < eq::band_type_count; ++type) {
            for (float q : {0.1f, 20.0f}) {
                auto rig = make_eq(c.rate, {{type, c.hz, q, 20.0f, c.tolerance}});
                auto const out = rig.render(x);
                for (auto const* y : {&out.left, &out.right}) {
                    ASSERT_TRUE(all_clean(*y)) << c.rate << " type " << type << " q " << q;
                    EXPECT_LE(quarter_peak(*y, 3), 1.5f * quarter_peak(*y, 1)) << c.rate << " type " << type << " q " << q;
                    EXPECT_LE(peak(*y), 0.5f * 1000.0f) << c.rate << " type " << type << " q " << q;
                }
            }
        }
    }
    // The bound itself: the right lane of a 12 kHz bell +50 at 44.1 kHz runs at 0.49 x 44100 Hz.
    auto rig = make_eq(44100, {{eq::peak, 12000.0, 1.0f, 6.0f, 50.0f}});
    rig.render(noise(64, 13));
    double const g = rig.effect->target_coefficient(0, 1)[1] / rig.effect->target_coefficient(0, 0)[1];
    EXPECT_NEAR(g, std::tan(pi * 0.49), 1e-9);
}

TEST(eq4x, stays_finite_and_bounded_at_every_rate_and_oversampling)
{
    // Four bands at their extremes, each oversampling amount, at 22.05, 32 and 48 kHz: finite output
    // within four +20 dB bands of the input.
    auto const x = noise(4096, 14);
    std::vector<band> const bands = {{eq::butterworth_hp, 20000.0, 20.0f, 20.0f, 100.0f},
                                     {eq::peak, 20000.0, 20.0f, 20.0f, 100.0f},
                                     {eq::presence_high_shelf, 20000.0, 20.0f, 20.0f, 100.0f},
                                     {eq::tilt, 20.0, 0.1f, -20.0f, -100.0f}};
    for (std::uint32_t rate : {22050u, 32000u, 48000u}) {
        for (int oversampling = 0; oversampling <= 16; ++oversampling) {
            auto rig = make_eq(rate, bands, 0, oversampling);
            auto const out = rig.render(x);
            ASSERT_TRUE(all_clean(out.left) && all_clean(out.right)) << rate << " / " << oversampling;
            EXPECT_LE(std::max(peak(out.left), peak(out.right)), 1e4f) << rate << " / " << oversampling;
        }
    }
}

} // namespace
