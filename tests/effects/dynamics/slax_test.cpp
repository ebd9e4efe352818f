#include "effects/dynamics/slax.h"

#include "support/distortion_rig.h"
#include "support/dynamics_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>

namespace {

using namespace dynamics_kit;
using qelm::daltrevo::slax;

enum mode { flat = 0, fat1 = 1, fat2 = 2 };

struct settings {
    double gain = 0.0;
    double peak = 0.0;
    double ratio = 5.0;
    int mode = flat;
    double emphasis = 10.0;
};

void configure(slax& fx, settings const& s)
{
    fx.set_gain(s.gain);
    fx.set_peak(s.peak);
    fx.set_ratio(s.ratio);
    fx.set_mode(s.mode);
    fx.set_emphasis(s.emphasis);
}

// Bursts of a 1 kHz sine that start at full level, after enough silence for the effect to go idle.
wave onsets(double amplitude, std::size_t silence_length, int count)
{
    wave x;
    for (int b = 0; b < count; ++b)
        x = joined(joined(x, silence(silence_length)), sine(amplitude, 1000.0, seconds(0.05)));
    return x;
}

TEST(slax, the_curve_table_holds_every_entry_its_lookup_reads)
{
    struct entry {
        int index;
        double value;
    };
    // f(x) = x / (x - 0.6666 x^3 + 0.16666 x^6) below x = 1, x / 0.501 from there; the lookup
    // interpolates up to entry 2001.
    for (auto const e : {entry{1, 1.0000667}, entry{50, 1.1925}, entry{100, 1.9960}, entry{1999, 39.900},
                         entry{2000, 39.920}, entry{2001, 39.940}})
        EXPECT_NEAR(slax::curve(e.index), e.value, 5e-5 * e.value) << e.index;
}

TEST(slax, at_full_output_gain_nothing_reaches_full_scale)
{
    struct limit_case {
        char const* what;
        wave in;
        settings s;
        std::uint32_t rate_factor;
    };
    std::size_t const n = seconds(1.0);
    limit_case const cases[] = {
        {"continuous sine, flat", sine(0.5, 1000.0, n), {.gain = 10.0}, 1},
        {"continuous full-scale square, fat 2", square(1.0, 50.0, n), {.gain = 10.0, .mode = fat2}, 1},
        {"onsets after silence, flat", onsets(0.5, seconds(0.3), 4), {.gain = 10.0}, 1},
        {"onsets after silence, fat 1, high peak", onsets(1.0, seconds(0.3), 4),
         {.gain = 10.0, .peak = 10.0, .mode = fat1}, 1},
        {"onsets at a 4x rate", onsets(0.5, seconds(0.3), 3), {.gain = 10.0}, 4},
        {"single-sample clicks in silence", [] {
             wave x = silence(seconds(1.0));
             for (std::size_t k = 1000; k < x.size(); k += 4801)
                 x[k] = 0.9f;
             return x;
         }(), {.gain = 10.0}, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t block : {std::size_t{1}, std::size_t{128}}) {
            // The effect itself (oversampled, the wrapper's down filter rings above a limited
            // waveform and the wrapper takes that off again after it).
            test_context context(48000 * c.rate_factor);
            slax fx;
            fx.reset(context);
            configure(fx, c.s);
            auto const out = render(fx, c.in, c.in, block);
            EXPECT_LT(peak(out.l, 0, out.l.size()), 1.0) << "block " << block;
            EXPECT_LT(peak(out.r, 0, out.r.size()), 1.0) << "block " << block;
            EXPECT_TRUE(clean(out.l));
        }
    }
}

TEST(slax, idle_it_passes_the_input_times_the_output_gain)
{
    // After a window without signal and with no reduction left, a signal too small to wake the effect
    // passes as x * 10^(gain^2 / 50), bit for bit.
    for (double gain : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(gain);
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.gain = gain});
        auto const in = joined(silence(seconds(0.5)), sine(4e-9, 1000.0, seconds(0.1)));
        auto const out = render(fx, in);
        double const g = std::pow(10.0, gain * gain / 50.0);
        for (std::size_t k = seconds(0.5); k < in.size(); ++k)
            ASSERT_FLOAT_EQ(out.l[k], static_cast<float>(in[k] * g)) << k;
    }
}

TEST(slax, louder_input_comes_out_levelled)
{
    // 20 dB more input gives far less than 20 dB more output, and more side-chain gain (peak)
    // levels harder.
    auto level = [](double amplitude, double peak_setting) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.peak = peak_setting});
        return db(tail_peak(render(fx, sine(amplitude, 1000.0, seconds(3.0))).l, seconds(0.1)));
    };
    double const quiet = level(0.05, 5.0);
    double const loud = level(0.5, 5.0);
    EXPECT_LT(loud - quiet, 15.0);
    EXPECT_GT(loud - quiet, 0.0);
    EXPECT_LT(level(0.5, 10.0), level(0.5, 0.0) - 3.0);
}

TEST(slax, a_primed_start_releases_with_the_one_second_slow_level)
{
    // A first sample above 0.001 primes both mean squares to 1. A small DC input then feeds the side
    // chain nothing (its high-pass removes DC), so the fast level and the curve value fall to the
    // curve's floor f(0.01) within 0.5 s, while the slow level decays as G1(n) = (1 - c1s)^(n+1) with
    // its 1 s pole: the gain factor is V = 1 / (f(0.01) (G1^(rho / 2) + 1)), rho = 0.9 ratio + 1, and
    // the output is the input times 0.9 V + 0.1.
    double const floor_value = slax::curve(1);
    double const slow = std::exp(-1.0 / rate);
    for (double ratio : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.ratio = ratio});
        double const dc = 0.002;
        auto const out = render(fx, wave(seconds(2.5), static_cast<float>(dc)));
        double const rho = 0.9 * ratio + 1.0;
        for (double t : {0.6, 1.0, 1.5, 2.4}) {
            std::size_t const n = seconds(t);
            double const g1 = std::pow(slow, n + 1.0);
            double const v = 1.0 / (floor_value * (std::pow(g1, 0.5 * rho) + 1.0));
            EXPECT_NEAR(out.l[n] / dc, 0.9 * v + 0.1, 1e-5) << t << " s";
        }
    }
}

// The settled state under a period-two input: on each channel a half-rate tone over DC. Every filter
// of the effect is a one-pole low-pass of rise c, whose gain is 1 at DC and c / (2 - c) at half the
// rate, so for a trial gain factor V the colouring, the outputs and the side chain follow in closed
// form. The side chain then reads a constant magnitude s, both mean squares are s^2 and the curve value
// is f(100 s), which gives V' = 1 / (max(f, 1) (s^rho + 1)); bisection finds the V with V' = V.
struct period_two {
    double even;
    double odd;
};

struct settled_output {
    period_two l;
    period_two r;
};

double half_rate_gain(double rise)
{
    return rise / (2.0 - rise);
}

double rise(double radians_per_second)
{
    return 1.0 - std::exp(-radians_per_second / rate);
}

struct slax_steady_case {
    char const* what;
    settings s;
    double dc_l;
    double dc_r;
    double tone;
};

settled_output slax_settled(slax_steady_case const& c)
{
    double const two_pi = 2.0 * std::numbers::pi;
    double const b200 = half_rate_gain(rise(two_pi * 200.0));
    double const b400 = half_rate_gain(rise(two_pi * 400.0));
    double const b16k = half_rate_gain(rise(two_pi * 16000.0));
    double const b60 = half_rate_gain(rise(two_pi * 60.0));
    double const k = std::pow(10.0, 2.5 * std::pow(c.s.peak * 0.1, 0.66));
    double const rho = 0.9 * c.s.ratio + 1.0;

    auto outputs = [&](double v) {
        double const x = 1.0 - v;
        double const g = 0.9 * v + 0.1;
        double const y_dc = 0.5 * (c.dc_l + c.dc_r);
        double const z = 0.5 * (c.dc_l - c.dc_r);
        double const y_tone = c.tone;
        double y_dc_out = y_dc;
        double y_tone_out = y_tone;
        double z_out = z;
        if (c.s.mode == fat1) {
            y_dc_out += 0.5 * x * y_dc;
            y_tone_out += 0.5 * x * b200 * y_tone;
            z_out *= 1.0 + 0.5 * x;
        } else if (c.s.mode == fat2) {
            y_dc_out += x * (1.0 - 0.708) * y_dc;
            y_tone_out += x * (b200 - 0.708 * b400) * y_tone;
            z_out *= 1.0 + 0.5 * x;
        }
        return settled_output{{g * (y_dc_out + y_tone_out + z_out), g * (y_dc_out - y_tone_out + z_out)},
                              {g * (y_dc_out + y_tone_out - z_out), g * (y_dc_out - y_tone_out - z_out)}};
    };
    auto met = [&](double v) {
        auto const o = outputs(v);
        // The side chain takes the previous output of larger magnitude.
        auto larger = [](double m, double r) { return std::abs(m) < std::abs(r) ? r : m; };
        double const tone = 0.5 * (larger(o.l.even, o.r.even) - larger(o.l.odd, o.r.odd));
        double const emphasised = tone * (1.0 + c.s.emphasis * (1.0 - b16k));
        double const s = k * std::abs(emphasised * (1.0 - b60));
        double const q = std::clamp(100.0 * s, 1.0, 1999.0);
        auto const i = static_cast<int>(q);
        double const f = slax::curve(i) + (slax::curve(i + 1) - slax::curve(i)) * (q - i);
        double const h = std::pow(s, rho) + 1.0;
        return 1.0 / std::max(f * h, h);
    };
    double lo = 0.0;
    double hi = 1.0;
    for (int step = 0; step < 60; ++step) {
        double const mid = 0.5 * (lo + hi);
        (met(mid) > mid ? lo : hi) = mid;
    }
    return outputs(0.5 * (lo + hi));
}

TEST(slax, loud_steady_input_settles_where_the_gain_meets_its_own_side_chain)
{
    // 1e-5 is the float outputs' rounding and what is left of the 1 s slow level after 12 s.
    slax_steady_case const cases[] = {
        {"flat, a loud tone", {.ratio = 5.0}, 0.0, 0.0, 0.5},
        {"flat, a quieter tone is reduced less", {.ratio = 5.0}, 0.0, 0.0, 0.2},
        {"flat, ratio 10", {.ratio = 10.0}, 0.0, 0.0, 0.4},
        {"flat, ratio 0", {.ratio = 0.0}, 0.0, 0.0, 0.4},
        {"flat, no emphasis", {.ratio = 5.0, .emphasis = 0.0}, 0.0, 0.0, 0.5},
        {"flat, peak 2 and emphasis 4", {.peak = 2.0, .ratio = 3.0, .emphasis = 4.0}, 0.0, 0.0, 0.3},
        {"fat 1 adds low mid", {.ratio = 5.0, .mode = fat1}, 0.2, 0.2, 0.3},
        {"fat 2 adds less low mid", {.ratio = 5.0, .mode = fat2}, 0.2, 0.2, 0.3},
        {"fat 1 widens the side", {.ratio = 5.0, .mode = fat1}, 0.15, -0.15, 0.3},
        {"fat 2 widens the side", {.ratio = 5.0, .mode = fat2}, 0.1, -0.2, 0.3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, c.s);
        std::size_t const n = seconds(12.0);
        auto const out = render(fx, alternating(c.tone, n, c.dc_l), alternating(c.tone, n, c.dc_r));
        auto const expected = slax_settled(c);
        EXPECT_NEAR(out.l[n - 2], expected.l.even, 1e-5);
        EXPECT_NEAR(out.l[n - 1], expected.l.odd, 1e-5);
        EXPECT_NEAR(out.r[n - 2], expected.r.even, 1e-5);
        EXPECT_NEAR(out.r[n - 1], expected.r.odd, 1e-5);
    }
}

TEST(slax, a_loud_first_sample_primes_the_detector)
{
    // Primed, the slow level starts at 1 and the gain factor at 1/2 (about 0.55 after the 20 dB
    // limit); a silent first sample leaves the detector empty and the start untouched.
    auto start = [](float first) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {});
        auto in = sine(0.5, 1000.0, 100);
        in[0] = first;
        auto const out = render(fx, in);
        return out.l[12] / in[12];
    };
    EXPECT_NEAR(start(0.5f), 0.55, 0.02);
    EXPECT_NEAR(start(0.0f), 1.0, 0.001);
}

TEST(slax, an_oversampling_change_keeps_the_detector)
{
    test_context context;
    qelm::effect_class_t<14> fx;
    fx.reset(context);
    configure(fx, {.peak = 8.0});
    render(fx, sine(0.5, 1000.0, seconds(0.5)));
    double const before = fx.gain_factor();
    ASSERT_LT(before, 0.9);
    fx.set(qelm::oversampled_amount_tag{}, 1);
    EXPECT_EQ(fx.gain_factor(), before);
}

TEST(slax, delivery_sets_the_flat_mode_and_the_output_gain)
{
    parameter_bank bank;
    bank.set<qelm::parameters::slax_gain>(5.0f, 4);
    test_context context;
    qelm::effect_class_t<14> fx;
    fx.reset(context);
    qelm::effect_delivery<14>::deliver(fx, bank.params(), 4, context);
    // "Flat" (the parameter's default, not the reset's "Fat 1") leaves equal channels equal and
    // adds no low mid: a quiet idle signal passes as x * 10^(25 / 50).
    auto const in = joined(silence(seconds(0.5)), sine(4e-9, 1000.0, seconds(0.1)));
    auto const out = render(fx, in);
    EXPECT_FLOAT_EQ(out.l.back(), static_cast<float>(in.back() * std::pow(10.0, 0.5)));
    auto const loud = render(fx, sine(0.3, 100.0, seconds(0.3)), sine(0.3, 100.0, seconds(0.3)));
    EXPECT_EQ(loud.l, loud.r);
}

TEST(slax, silence_stays_silent)
{
    for (int m : {flat, fat1, fat2}) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.gain = 10.0, .peak = 10.0, .mode = m});
        auto const out = render(fx, silence(seconds(1.0)), silence(seconds(1.0)), 17);
        EXPECT_LT(peak(out.l, 0, out.l.size()), 1e-5) << m;
        EXPECT_TRUE(clean(out.l));
    }
}

// The channels' sums are rounded to single precision before the gain, so inputs whose sums differ but
// round alike come out alike, bit for bit, while the compressor works on them.
TEST(slax, the_channel_sums_are_rounded_to_single_precision)
{
    // A store through volatile rounds for certain, whatever the compiler packs.
    auto const rounded = [](double x) {
        float volatile f = static_cast<float>(x);
        return static_cast<float>(f);
    };
    auto const sums = [](float l, float r) {
        double const y = 0.5 * static_cast<double>(l + r);
        double const z = 0.5 * static_cast<double>(l - r);
        return std::pair{y + z, y - z};
    };
    // Magnitudes in [0.5, 1) of one sign: l - r is exact and l + r often rounds, and then its half plus
    // the half difference falls between two floats. Each such pair meets the pair of its rounded sums,
    // chosen where that pair's own sums are exact.
    std::mt19937 generator(29);
    std::uniform_real_distribution<float> magnitude(0.5f, 1.0f);
    wave raw_l, raw_r, rounded_l, rounded_r;
    while (raw_l.size() < seconds(0.25)) {
        float const sign = generator() % 2 == 0 ? 1.0f : -1.0f;
        float const l = sign * magnitude(generator), r = sign * magnitude(generator);
        auto const [sum, difference] = sums(l, r);
        float const ql = rounded(sum), qr = rounded(difference);
        if (static_cast<double>(ql) == sum || sums(ql, qr) != std::pair{static_cast<double>(ql), static_cast<double>(qr)})
            continue;
        raw_l.push_back(l);
        raw_r.push_back(r);
        rounded_l.push_back(ql);
        rounded_r.push_back(qr);
    }

    test_context context;
    slax raw_fx, rounded_fx;
    raw_fx.reset(context);
    rounded_fx.reset(context);
    configure(raw_fx, {.gain = 4.0, .peak = 5.0, .mode = flat});
    configure(rounded_fx, {.gain = 4.0, .peak = 5.0, .mode = flat});
    auto const from_raw = render(raw_fx, raw_l, raw_r);
    auto const from_rounded = render(rounded_fx, rounded_l, rounded_r);
    EXPECT_LT(peak(from_raw.l, 0, from_raw.l.size()), 0.9 * peak(raw_l, 0, raw_l.size())) << "not compressing";
    std::size_t differing = 0;
    for (std::size_t k = 0; k < raw_l.size(); ++k)
        differing += std::bit_cast<std::uint32_t>(from_raw.l[k]) != std::bit_cast<std::uint32_t>(from_rounded.l[k]) ||
                     std::bit_cast<std::uint32_t>(from_raw.r[k]) != std::bit_cast<std::uint32_t>(from_rounded.r[k]);
    EXPECT_EQ(differing, 0u);
}

// The exact output of the slot over loud and quiet noise and over the edge input (impulses, signed
// zeros, subnormals, a non-finite burst) in every colouring and an unnamed one, from no gain, peak and
// ratio to full (the limiter at work), idle stretches and wake-ups, with oversampling, settings moved
// mid-stream, in calls of 1, 7, 64, 333, 128 and drawn sizes. Pinned on the per-sample loop: a faster
// body must keep every bit.
TEST(slax, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<14>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float gain, peak, ratio, mode, emphasis, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::slax_gain>(s.gain);
            r.parameters.set<p::slax_peak>(s.peak);
            r.parameters.set<p::slax_ratio>(s.ratio);
            r.parameters.set<p::slax_mode>(s.mode);
            r.parameters.set<p::slax_emphasis>(s.emphasis);
            r.parameters.set<p::slax_oversampling>(s.oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({10.0f, 10.0f, 10.0f, 1.0f, 0.0f, 0.0f})},
         {3000, apply({3.0f, 5.0f, 0.0f, 2.0f, 4.0f, 0.0f})}},
        {{0, apply({6.0f, 2.5f, 1.0f, 2.0f, 10.0f, 1.0f})},
         {2000, apply({0.0f, 0.0f, 7.5f, 5.0f, 0.1f, 1.0f})},
         {4000, apply({8.0f, 7.0f, 3.0f, 0.0f, 6.0f, 0.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 23);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.01f, 53);
    auto const hash = output_hash::hash_runs<14>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xc37d8552b35949b3ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<14>(runs);
    EXPECT_EQ(edges, 0xea82651ca41d395eull) << std::hex << edges;
}

} // namespace
