#include "effects/eq/lin_eq4x.h"

#include "support/dynamics_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace dynamics_kit;
using qelm::lin_eq4x;
namespace p = qelm::parameters;

enum type { off, peak, low_shelf, high_shelf, low_pass, high_pass };
enum quality { normal, very_high, snake_oil };

struct band_setting {
    int band; // 1 to 4
    int type;
    double hz = 1000.0;
    double q = 0.70710677;
    double db = 0.0;
    double tolerance = 0.0; // parameter, -100 .. 100
};

// A band's settings into the parameter table, as a host would set them.
void set_band(parameter_bank& bank, band_setting const& s)
{
    auto const note = static_cast<float>(69.0 + 12.0 * std::log2(s.hz / 440.0));
    auto set = [&]<class Type, class Gain, class Freq, class Q, class Tolerance>() {
        bank.set<Type>(static_cast<float>(s.type));
        bank.set<Gain>(static_cast<float>(s.db));
        bank.set<Freq>(note);
        bank.set<Q>(static_cast<float>(s.q));
        bank.set<Tolerance>(static_cast<float>(s.tolerance));
    };
    switch (s.band) {
    case 1:
        set.template operator()<p::lin_eq4x_band1_type, p::lin_eq4x_band1_gain, p::lin_eq4x_band1_freq,
                                p::lin_eq4x_band1_q, p::lin_eq4x_band1_tolerance>();
        break;
    case 2:
        set.template operator()<p::lin_eq4x_band2_type, p::lin_eq4x_band2_gain, p::lin_eq4x_band2_freq,
                                p::lin_eq4x_band2_q, p::lin_eq4x_band2_tolerance>();
        break;
    case 3:
        set.template operator()<p::lin_eq4x_band3_type, p::lin_eq4x_band3_gain, p::lin_eq4x_band3_freq,
                                p::lin_eq4x_band3_q, p::lin_eq4x_band3_tolerance>();
        break;
    default:
        set.template operator()<p::lin_eq4x_band4_type, p::lin_eq4x_band4_gain, p::lin_eq4x_band4_freq,
                                p::lin_eq4x_band4_q, p::lin_eq4x_band4_tolerance>();
        break;
    }
}

// The effect with its parameter table and context, rendered in blocks with a hand-over before each.
struct rig {
    explicit rig(std::uint32_t rate = 48000, std::vector<band_setting> const& settings = {}, int quality = normal)
        : context(rate)
    {
        fx.reset(context);
        for (auto const& s : settings)
            set_band(bank, s);
        bank.set<p::lin_eq4x_quality>(static_cast<float>(quality));
    }

    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        stereo out{wave(l.size()), wave(r.size())};
        for (std::size_t at = 0; at < l.size(); at += block) {
            std::size_t const n = std::min(block, l.size() - at);
            wave const bl(l.begin() + static_cast<std::ptrdiff_t>(at), l.begin() + static_cast<std::ptrdiff_t>(at + n));
            wave const br(r.begin() + static_cast<std::ptrdiff_t>(at), r.begin() + static_cast<std::ptrdiff_t>(at + n));
            qelm::effect_delivery<46>::deliver(fx, bank.params(), 0, context);
            auto const o = render(fx, bl, br, n);
            std::copy(o.l.begin(), o.l.end(), out.l.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(o.r.begin(), o.r.end(), out.r.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return out;
    }
    stereo run(wave const& x, std::size_t block = 128) { return run(x, x, block); }

    // The stereo impulse response over `n` samples.
    stereo impulse(std::size_t n)
    {
        wave x(n, 0.0f);
        x[0] = 1.0f;
        return run(x);
    }

    test_context context;
    parameter_bank bank;
    lin_eq4x fx;
};

// |sum h[n] e^(-j w n)| in dB at `hz`.
double gain_db_at(wave const& h, double hz, double rate)
{
    std::complex<double> sum{};
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
    return db(std::abs(sum));
}

wave noise(std::size_t n, unsigned seed)
{
    wave x(n);
    std::uint32_t s = seed;
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0) * 0.5f;
    }
    return x;
}

// The band's latency at a rate and quality from its law: the pole of the band's narrowest setting (its
// largest Q, at 440 Hz, the cookbook design) decays by 90 dB within 2^k samples, k rounded up.
std::uint32_t law_latency(int band, double rate, int quality)
{
    double const q_max[] = {1.0, 2.5, 3.0, 5.0};
    double const w = 2.0 * std::numbers::pi * 440.0 / rate;
    double const alpha = std::sin(w) / (2.0 * q_max[band - 1]);
    double const a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    double const a2 = (1.0 - alpha) / (1.0 + alpha);
    std::complex<double> const root = std::sqrt(std::complex<double>(a1 * a1 / 4.0 - a2));
    double const m = std::max(std::abs(-a1 / 2.0 + root), std::abs(-a1 / 2.0 - root));
    double const samples_for_90_db = std::log(std::pow(10.0, -90.0 / 20.0)) / std::log(m);
    int const k = std::min(static_cast<int>(std::ceil(std::log2(samples_for_90_db))) + quality, 18);
    return (1u << k) + 1;
}

TEST(lin_eq4x, band_latencies_follow_the_decay_of_their_narrowest_pole)
{
    // Stated values at the common rates, and the law at every rate and quality.
    struct case_ {
        std::uint32_t rate;
        std::uint32_t latency[4];
    };
    for (auto const& c : {case_{44100, {513, 1025, 1025, 2049}}, case_{48000, {513, 1025, 2049, 2049}},
                          case_{96000, {1025, 2049, 4097, 4097}}}) {
        for (int band = 1; band <= 4; ++band)
            for (int q : {normal, very_high, snake_oil}) {
                rig r(c.rate, {{band, peak}}, q);
                r.run(silence(256));
                std::uint32_t const expected = q == normal ? c.latency[band - 1] : law_latency(band, c.rate, q);
                EXPECT_EQ(r.context.latency, expected) << c.rate << " Hz, band " << band << ", quality " << q;
                EXPECT_EQ(law_latency(band, c.rate, normal), c.latency[band - 1]);
                if (q == snake_oil) {
                    EXPECT_EQ(expected, 4 * (c.latency[band - 1] - 1) + 1) << "two more doublings";
                }
            }
    }
}

TEST(lin_eq4x, routing_latencies_add_series_bands_and_the_longest_parallel_band)
{
    struct case_ {
        std::uint32_t rate;
        std::vector<band_setting> bands;
        int quality;
        std::uint32_t latency;
    };
    std::vector<case_> const cases = {
        {48000, {}, normal, 0},
        {48000, {{1, peak}}, normal, 513},
        {48000, {{1, peak}, {4, peak}}, normal, 2049},
        {48000, {{1, low_pass}, {4, peak}}, normal, 513 + 2049},
        {48000, {{1, high_pass}, {2, low_shelf}, {3, high_shelf}, {4, low_pass}}, normal, 513 + 2049 + 2049},
        {48000, {{1, peak}}, snake_oil, 2049},
        // Four series bands at "Snake oil" pass 65535 and are reported in full.
        {176400, {{1, low_pass}, {2, low_pass}, {3, high_pass}, {4, high_pass}}, snake_oil, 73732},
        {192000, {{1, low_pass}, {2, low_pass}, {3, high_pass}, {4, high_pass}}, snake_oil, 90116},
    };
    for (auto const& c : cases) {
        rig r(c.rate, c.bands, c.quality);
        r.context.latency = 12345;
        r.run(noise(300, 1));
        if (c.bands.empty()) {
            EXPECT_EQ(r.context.latency, 12345u) << "nothing re-initialised, nothing reported";
        } else {
            EXPECT_EQ(r.context.latency, c.latency) << c.rate << " Hz, " << c.bands.size() << " bands";
        }
        EXPECT_EQ(r.fx.latency(), c.latency);
    }
}

// The hand-over that turns a band on or changes the quality reports the latency the next block lays
// its routing out for, before that block: the mixer aligns what was reported before it processes, so
// a latency first reported by the block itself would play unaligned. The first block then puts an
// impulse out at exactly that latency.
TEST(lin_eq4x, the_latency_is_reported_by_the_hand_over_before_the_block_that_plays_it)
{
    struct case_ {
        std::uint32_t rate;
        std::vector<band_setting> bands;
        int quality;
        std::uint32_t latency;
    };
    std::vector<case_> const cases = {
        {48000, {{1, peak}}, normal, 513},
        {48000, {{1, low_pass, 3000.0}, {4, peak}}, normal, 513 + 2049},
        {48000, {{2, low_shelf, 200.0, 0.7071, 6.0}}, snake_oil, 4097},
        {96000, {{3, high_shelf, 5000.0, 0.7071, -6.0}, {4, high_pass, 30.0}}, very_high, 8193 + 8193},
    };
    for (auto const& c : cases) {
        rig r(c.rate, c.bands, c.quality);
        r.context.latency = 12345;
        qelm::effect_delivery<46>::deliver(r.fx, r.bank.params(), 0, r.context);
        EXPECT_EQ(r.context.latency, c.latency) << c.rate << " Hz, " << c.bands.size() << " bands: before any block";

        // The block that follows plays that delay from its first sample.
        wave x(c.latency + 256, 0.0f);
        x[0] = 1.0f;
        std::size_t const block = c.latency + 256;
        r.context.latency = 7;
        auto const y = render(r.fx, x, x, block);
        EXPECT_EQ(r.context.latency, c.latency) << "the block lays out what was reported";
        std::size_t loudest = 0;
        for (std::size_t n = 0; n < y.l.size(); ++n)
            if (std::abs(y.l[n]) > std::abs(y.l[loudest]))
                loudest = n;
        EXPECT_EQ(loudest, c.latency) << c.rate << " Hz, " << c.bands.size() << " bands";
        EXPECT_EQ(r.fx.latency(), c.latency);
    }
}

TEST(lin_eq4x, off_passes_bit_exactly_and_peaks_at_0_db_delay_by_exactly_the_latency)
{
    wave const l = noise(6000, 7), rr = noise(6000, 8);
    struct case_ {
        std::vector<band_setting> bands;
        std::size_t delay;
    };
    for (auto const& c : {case_{{}, 0}, case_{{{1, peak, 300.0, 0.3}}, 513},
                          case_{{{1, peak, 300.0, 0.3}, {4, peak, 5000.0, 4.0}}, 2049},
                          case_{{{2, low_shelf}, {3, high_shelf, 2000.0}}, 2049}}) {
        rig r(48000, c.bands);
        auto const y = r.run(l, rr, 100);
        for (std::size_t n = 0; n < l.size(); ++n) {
            float const el = n < c.delay ? 0.0f : l[n - c.delay];
            float const er = n < c.delay ? 0.0f : rr[n - c.delay];
            ASSERT_EQ(y.l[n], el) << "delay " << c.delay << ", sample " << n;
            ASSERT_EQ(y.r[n], er) << "delay " << c.delay << ", sample " << n;
        }
    }
}

TEST(lin_eq4x, a_bands_impulse_response_is_symmetric_about_its_latency)
{
    for (int t : {peak, low_pass, high_pass, low_shelf}) {
        rig r(48000, {{3, t, 1000.0, 0.7071, 12.0}});
        auto const h = r.impulse(8192).l;
        std::size_t const centre = 2049;
        double const top = dynamics_kit::peak(h, 0, h.size());
        double asymmetry = 0.0;
        for (std::size_t n = 1; n <= centre; ++n)
            asymmetry = std::max(asymmetry, std::abs(static_cast<double>(h[centre + n]) - h[centre - n]));
        // The truncation after 90 dB of decay leaves the two sides equal to about 3e-5 of the peak.
        EXPECT_LT(asymmetry, 1e-4 * top) << "type " << t;
        EXPECT_TRUE(clean(h));
    }
}

TEST(lin_eq4x, gains_at_the_band_frequency_are_squares_of_the_prototype)
{
    // At the corner the prototype's low- and high-pass have |H| = Q and its band-pass |H| = 1; the band
    // squares them (zero phase, no cancellation). A shelf adds (G - 1) |H|^2 to the dry signal.
    struct case_ {
        int type;
        double q;
        double db;
        double expected_db;
    };
    auto const shelf = [](double q, double db) { return 20.0 * std::log10(1.0 + (std::pow(10.0, db / 20.0) - 1.0) * q * q); };
    std::vector<case_> const cases = {
        {low_pass, 0.7071, 0.0, -6.02},    {low_pass, 0.5, 0.0, -12.04},
        {high_pass, 0.7071, 0.0, -6.02},   {high_pass, 2.0, 0.0, 20.0 * std::log10(4.0)},
        {peak, 1.0, 12.0, 12.0},           {peak, 0.9976, -12.0, -12.0},
        {peak, 0.25, 6.0, 6.0},            {low_shelf, 0.7071, 9.0, shelf(0.7071, 9.0)},
        {high_shelf, 0.5, -9.0, shelf(0.5, -9.0)},
    };
    for (std::uint32_t rate : {44100u, 48000u, 96000u})
        for (auto const& c : cases) {
            rig r(rate, {{3, c.type, 1000.0, c.q, c.db}});
            auto const h = r.impulse(16384);
            EXPECT_NEAR(gain_db_at(h.l, 1000.0, rate), c.expected_db, 0.05)
                << rate << " Hz, type " << c.type << ", Q " << c.q << ", " << c.db << " dB";
            EXPECT_TRUE(clean(h.l) && clean(h.r));
        }
}

TEST(lin_eq4x, peaks_narrow_for_boosts_and_widen_for_cuts)
{
    // A peak adds (G - 1) |BP|^2 with the band-pass of quality Q sqrt(G). Away from Nyquist the matched
    // band-pass follows the analog |BP(jx)|^2 = (x / Qe)^2 / ((1 - x^2)^2 + (x / Qe)^2), x = f / f0.
    auto const law = [](double x, double q, double db) {
        double const g = std::pow(10.0, db / 20.0);
        double const qe = q * std::sqrt(g);
        double const bp = (x / qe) * (x / qe) / ((1.0 - x * x) * (1.0 - x * x) + (x / qe) * (x / qe));
        return 20.0 * std::log10(1.0 + (g - 1.0) * bp);
    };
    for (double db : {12.0, -12.0})
        for (double q : {1.0, 0.4})
            for (double x : {0.5, 2.0}) {
                rig r(48000, {{2, peak, 500.0, q, db}});
                auto const h = r.impulse(16384);
                EXPECT_NEAR(gain_db_at(h.l, 500.0 * x, 48000), law(x, q, db), 0.1) << db << " dB, Q " << q << ", at " << x << " f0";
            }
}

TEST(lin_eq4x, parallel_bands_are_aligned_to_the_longest)
{
    // Band 1 (513 samples) runs beside band 4 (2049): its contribution waits 1536 samples more, so the
    // pair's response is band 1's alone moved by 1536 plus band 4's, less the one shared dry impulse.
    std::vector<band_setting> const one = {{1, peak, 300.0, 0.7, 6.0}};
    std::vector<band_setting> const four = {{4, high_shelf, 3000.0, 1.2, -4.0}};
    std::vector<band_setting> both = one;
    both.push_back(four[0]);
    auto const h1 = rig(48000, one).impulse(8192).l;
    auto const h4 = rig(48000, four).impulse(8192).l;
    auto const h = rig(48000, both).impulse(8192).l;
    for (std::size_t n = 0; n < h.size(); ++n) {
        double const expected = (n >= 1536 ? h1[n - 1536] : 0.0) + h4[n] - (n == 2049 ? 1.0 : 0.0);
        ASSERT_NEAR(h[n], expected, 1e-6) << n;
    }
}

TEST(lin_eq4x, coincident_and_near_coincident_poles_in_either_lane_stay_accurate)
{
    // zeta = 1 / (2 Q) (peak: 1 / (2 Q sqrt(G))) crosses 1 at Q 0.5. Tolerance moves the right lane's
    // frequency, so the lanes' discriminants differ and may lie on either side of 0. Each lane still
    // meets its own corner law: |H|^2 = Q^2 at its own frequency.
    double const g12 = std::pow(10.0, -12.0 / 20.0);
    struct case_ {
        int type;
        double q;
        double db;
        double tolerance;
        double expected_db;
    };
    std::vector<case_> const cases = {
        {low_pass, 0.5, 0.0, 0.0, -12.04},          {low_pass, 0.5, 0.0, 37.0, -12.04},
        {low_pass, 0.49999, 0.0, -20.0, db(0.49999 * 0.49999)},
        {low_pass, 0.50001, 0.0, 20.0, db(0.50001 * 0.50001)},
        {high_pass, 0.5, 0.0, 55.0, -12.04},        {low_shelf, 0.5, 12.0, 10.0, db(1.0 + (1.0 / g12 - 1.0) * 0.25)},
        {peak, 0.5 / std::sqrt(g12), -12.0, 30.0, -12.0}, {peak, 0.9976, -12.0, -5.0, -12.0},
    };
    for (std::uint32_t rate : {44100u, 48000u})
        for (auto const& c : cases) {
            rig r(rate, {{3, c.type, 1000.0, c.q, c.db, c.tolerance}});
            auto const h = r.impulse(16384);
            double const right_hz = 1000.0 * std::exp2(c.tolerance * 0.0025);
            EXPECT_NEAR(gain_db_at(h.l, 1000.0, rate), c.expected_db, 0.05) << "left, Q " << c.q;
            EXPECT_NEAR(gain_db_at(h.r, right_hz, rate), c.expected_db, 0.05) << "right, Q " << c.q;
            EXPECT_TRUE(clean(h.l) && clean(h.r)) << "Q " << c.q;
        }
}

// The band's response straight from its definition: the reversed numerator, the all-pole impulse
// response (by its recursion) cut after 2^k samples and reversed, then the causal biquad.
std::vector<double> reference_band(lin_eq4x::coefficients const& c, int lane, unsigned k, std::size_t n)
{
    double const b0 = c.b0[lane], b1 = c.b1[lane], b2 = c.b2[lane], a1 = c.a1[lane], a2 = c.a2[lane];
    std::size_t const m = std::size_t{1} << k;
    std::vector<double> all_pole(m);
    for (std::size_t i = 0; i < m; ++i)
        all_pole[i] = (i == 0 ? 1.0 : 0.0) - a1 * (i >= 1 ? all_pole[i - 1] : 0.0) - a2 * (i >= 2 ? all_pole[i - 2] : 0.0);
    std::vector<double> x(n, 0.0), y(n, 0.0);
    x[0] = b2, x[1] = b1, x[2] = b0; // the reversed numerator's impulse response
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m && j <= i; ++j)
            y[i] += all_pole[m - 1 - j] * x[i - j];
    double s1 = 0.0, s2 = 0.0;
    for (auto& v : y) {
        double const in = v;
        v = b0 * in + s1;
        s1 = b1 * in + s2 - a1 * v;
        s2 = b2 * in - a2 * v;
    }
    return y;
}

TEST(lin_eq4x, the_band_is_the_reversed_truncated_prototype_then_the_causal_one)
{
    // Across real, coincident and complex poles in each lane: the right lane is detuned, so its poles
    // fall on the other side of the double pole from the left's.
    struct case_ {
        int type;
        double q;
        double tolerance;
    };
    for (auto const& c : {case_{low_pass, 0.3, 0.0}, case_{low_pass, 0.5, 40.0}, case_{low_pass, 0.500001, -40.0},
                          case_{high_pass, 0.499999, 40.0}, case_{low_shelf, 2.5, 0.0}}) {
        rig r(48000, {{3, c.type, 700.0, c.q, -6.0, c.tolerance}});
        auto const h = r.impulse(4200);
        auto const& rec = r.fx.bands[2];
        auto const coefficients = lin_eq4x::design(rec.type, rec.note, rec.q, rec.gain_db, rec.tolerance, 1.0f / 48000.0f, 48000);
        double const g = rec.gain_minus_one;
        for (int lane = 0; lane < 2; ++lane) {
            auto const band = reference_band(coefficients, lane, 11, h.l.size());
            auto const& y = lane == 0 ? h.l : h.r;
            bool const series = c.type == low_pass || c.type == high_pass;
            for (std::size_t n = 0; n < y.size(); ++n) {
                double const expected = series ? band[n] : (n == 2049 ? 1.0 : 0.0) + g * band[n];
                ASSERT_NEAR(y[n], expected, 2e-7) << "type " << c.type << ", Q " << c.q << ", lane " << lane << ", sample " << n;
            }
        }
    }
}

TEST(lin_eq4x, tolerance_raises_the_right_lane_by_up_to_a_quarter_octave)
{
    for (double tolerance : {100.0, -100.0, 40.0}) {
        rig r(48000, {{3, low_pass, 1000.0, 0.7071, 0.0, tolerance}});
        auto const h = r.impulse(16384);
        double const right_hz = 1000.0 * std::pow(2.0, tolerance / 400.0);
        EXPECT_NEAR(gain_db_at(h.l, 1000.0, 48000), -6.02, 0.05);
        EXPECT_NEAR(gain_db_at(h.r, right_hz, 48000), -6.02, 0.05) << tolerance;
        // and 1 kHz lies below the raised corner (above the lowered one).
        if (tolerance > 0.0) {
            EXPECT_GT(gain_db_at(h.r, 1000.0, 48000), -5.5) << tolerance;
        } else {
            EXPECT_LT(gain_db_at(h.r, 1000.0, 48000), -6.5) << tolerance;
        }
    }
}

TEST(lin_eq4x, output_does_not_depend_on_the_block_size)
{
    wave const x = noise(9000, 3);
    std::vector<band_setting> const bands = {{1, high_pass, 150.0, 0.5}, {2, peak, 400.0, 2.0, 9.0, 30.0},
                                             {3, low_shelf, 800.0, 1.5, -6.0}, {4, peak, 6000.0, 0.3, -12.0}};
    rig reference(48000, bands);
    auto const expected = reference.run(x, 128);
    for (std::size_t block : {1u, 7u, 33u, 100u}) {
        rig r(48000, bands);
        auto const y = r.run(x, block);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y.l[n], expected.l[n], 1e-6) << "block " << block << ", sample " << n;
    }
}

TEST(lin_eq4x, type_and_quality_changes_reinitialise_and_other_changes_glide)
{
    wave const x = noise(20000, 5);
    rig r(48000, {{1, peak, 300.0, 1.0, 0.0}});
    r.run(wave(x.begin(), x.begin() + 5000));
    ASSERT_EQ(r.context.latency, 513u);

    // A second band's type: latency 2049, the dry and alignment rings start from silence, so the
    // parallel path (all at 0 dB) puts out exactly nothing for 2049 samples and then the delayed input.
    set_band(r.bank, {4, peak, 3000.0, 1.0, 0.0});
    auto const after = r.run(wave(x.begin() + 5000, x.begin() + 10000));
    EXPECT_EQ(r.context.latency, 2049u);
    for (std::size_t n = 0; n < 5000; ++n)
        ASSERT_EQ(after.l[n], n < 2049 ? 0.0f : x[5000 + n - 2049]) << n;

    // Frequency, gain, Q and tolerance glide: no re-initialisation, no new report, the path keeps going.
    r.context.latency = 7;
    set_band(r.bank, {1, peak, 600.0, 2.0, 6.0, 50.0});
    auto const glided = r.run(wave(x.begin() + 10000, x.begin() + 15000));
    EXPECT_EQ(r.context.latency, 7u);
    EXPECT_EQ(r.fx.latency(), 2049u);
    EXPECT_NE(glided.l[0], 0.0f) << "no refill";

    // Quality re-initialises every band and reports again: band 4 is now 4097 samples long.
    r.bank.set<p::lin_eq4x_quality>(static_cast<float>(very_high));
    set_band(r.bank, {1, peak, 600.0, 2.0, 0.0, 50.0});
    auto const refined = r.run(wave(x.begin() + 15000, x.end()));
    EXPECT_EQ(r.context.latency, 4097u);
    for (std::size_t n = 0; n < 5000; ++n)
        ASSERT_EQ(refined.l[n], n < 4097 ? 0.0f : x[15000 + n - 4097]) << n;
}

TEST(lin_eq4x, a_frequency_change_glides_with_a_one_kilohertz_corner)
{
    // The coefficients move by 1 - exp(-2 pi 1000 / fs) of the remaining way each sample: after 48
    // samples (1 ms) 1 - e^(-2 pi) of it. The retargeted band's output right after the change thus lies
    // between the old and the new band's, close to the new one within a few milliseconds.
    wave const x = noise(12000, 11);
    auto render_with = [&](double hz_after, std::size_t switch_at) {
        rig r(48000, {{2, low_pass, 500.0, 0.7071}});
        auto y = r.run(wave(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(switch_at)));
        set_band(r.bank, {2, low_pass, hz_after, 0.7071});
        auto const z = r.run(wave(x.begin() + static_cast<std::ptrdiff_t>(switch_at), x.end()));
        y.l.insert(y.l.end(), z.l.begin(), z.l.end());
        return y.l;
    };
    auto const old_band = render_with(500.0, 12000);
    auto const new_band = render_with(4000.0, 0);
    auto const moved = render_with(4000.0, 3000);
    // Once the coefficients have glided (e^(-2 pi 250 / 48) of the step is left 250 samples on) and the
    // truncated response (1024 samples) and the causal part's memory of the old band have passed, the
    // moved band is the band designed at 4 kHz from the start.
    for (std::size_t n = 3000 + 1024 + 250; n < x.size(); ++n)
        ASSERT_NEAR(moved[n], new_band[n], 1e-4) << n;
    for (std::size_t n = 0; n < 3000; ++n)
        ASSERT_NEAR(moved[n], old_band[n], 1e-6) << n;
}

// One band through a glide, in plain doubles, lane by lane, from the band's laws: the reversed
// numerator, the all-pole part reversed and cut after 2^k terms by k stages (stage i multiplies by
// p^(2^i) and adds back its input of 2^i samples before), then the causal biquad. Once per sample of a
// sub-block of at most 32, before the sub-block is filtered, every gliding value v becomes
// (1 - s) target + s v. The stages take their poles by one of two laws:
// - from_coefficients: the poles of the gliding a1, a2, found afresh for every sub-block; a stage keeps
//   its value as u + v sqrt(D), D = (a1 / 2)^2 - a2, so real, coincident and complex poles are one law.
// - gliding: the poles glide on their own: both real poles and their residues r = 1 / (1 - other / this),
//   or the complex pole's real and imaginary parts and their ratio, the kind (real or complex) decided by
//   the left lane and switched at once; a stage keeps two real chains or one complex value.
class band_model {
public:
    enum class poles { from_coefficients, gliding };

    band_model(poles law, lin_eq4x::coefficients const& c, unsigned k, double s) : law_(law), k_(k), s_(s)
    {
        retarget(c);
        for (auto& l : lanes_) {
            l.running = l.target;
            for (unsigned i = 0; i < k; ++i)
                l.stages.emplace_back(std::size_t{1} << i, std::array<double, 2>{});
        }
    }

    void retarget(lin_eq4x::coefficients const& c)
    {
        bool const complex_kind = c.a1[0] * c.a1[0] - 4.0 * c.a2[0] < 0.0;
        for (int lane = 0; lane < 2; ++lane) {
            auto& l = lanes_[static_cast<std::size_t>(lane)];
            l.target = {c.b0[lane], c.b1[lane], c.b2[lane], c.a1[lane], c.a2[lane]};
            l.complex_kind = complex_kind;
            double const a1 = l.target[3], disc = a1 * a1 - 4.0 * l.target[4];
            auto* p = l.target.data() + 5; // first pole or re, second pole or im, residues, 1 or re / im
            if (complex_kind) {
                p[0] = -a1 / 2.0;
                p[1] = std::sqrt(-disc) / 2.0;
                p[4] = p[0] / p[1];
            } else {
                p[0] = -a1 / 2.0 + std::sqrt(disc) / 2.0;
                p[1] = -a1 / 2.0 - std::sqrt(disc) / 2.0;
                p[2] = 1.0 / (1.0 - p[1] / p[0]);
                p[3] = 1.0 / (1.0 - p[0] / p[1]);
                p[4] = 1.0;
            }
        }
    }

    // One process call: samples [from, from + n) of both lanes, in place.
    void run(std::array<std::vector<double>, 2>& x, std::size_t from, std::size_t n)
    {
        for (std::size_t at = from; at < from + n; at += 32) {
            std::size_t const count = std::min<std::size_t>(32, from + n - at);
            for (std::size_t lane = 0; lane < 2; ++lane)
                sub_block(lanes_[lane], x[lane].data() + at, count);
            counter_ += count;
        }
    }

private:
    using values = std::array<double, 10>; // b0, b1, b2, a1, a2, then the five pole values

    struct lane_state {
        values target{}, running{};
        bool complex_kind = false;
        double z1 = 0.0, z2 = 0.0, s1 = 0.0, s2 = 0.0;
        std::vector<std::vector<std::array<double, 2>>> stages;
    };

    // The reversed truncated all-pole part of one sample, given its stages' multipliers.
    double all_pole(lane_state& l, double in, std::vector<std::array<double, 2>> const& powers, double d,
                    values const& r, std::size_t sample)
    {
        bool const two_chains = law_ == poles::gliding && !l.complex_kind;
        std::array<double, 2> v{in, two_chains ? in : 0.0};
        for (unsigned i = 0; i < k_; ++i) {
            auto& before = l.stages[i][sample % l.stages[i].size()];
            auto const& p = powers[i];
            std::array<double, 2> w;
            if (law_ == poles::from_coefficients)
                w = {p[0] * v[0] + p[1] * v[1] * d, p[0] * v[1] + p[1] * v[0]};
            else if (l.complex_kind)
                w = {p[0] * v[0] - p[1] * v[1], p[0] * v[1] + p[1] * v[0]};
            else
                w = {p[0] * v[0], p[1] * v[1]};
            w[0] += before[0];
            w[1] += before[1];
            before = v;
            v = w;
        }
        if (law_ == poles::from_coefficients)
            return v[0] - r[3] / 2.0 * v[1];
        return l.complex_kind ? v[0] + r[9] * v[1] : r[7] * v[0] + r[8] * v[1];
    }

    void sub_block(lane_state& l, double* x, std::size_t count)
    {
        std::size_t const gliding = law_ == poles::gliding ? 10 : 5;
        for (std::size_t j = 0; j < count; ++j)
            for (std::size_t i = 0; i < gliding; ++i)
                l.running[i] = (1.0 - s_) * l.target[i] + s_ * l.running[i];
        values const& r = l.running;

        // Stage i's multiplier p^(2^i): a pair (u, v) standing for u + v sqrt(D), a complex number, or
        // the two real poles' powers.
        double const m = -r[3] / 2.0, d = m * m - r[4];
        std::vector<std::array<double, 2>> powers(k_);
        std::array<double, 2> p = law_ == poles::from_coefficients ? std::array<double, 2>{m, 1.0} : std::array<double, 2>{r[5], r[6]};
        for (auto& power : powers) {
            power = p;
            if (law_ == poles::from_coefficients)
                p = {p[0] * p[0] + p[1] * p[1] * d, 2.0 * p[0] * p[1]};
            else if (l.complex_kind)
                p = {p[0] * p[0] - p[1] * p[1], 2.0 * p[0] * p[1]};
            else
                p = {p[0] * p[0], p[1] * p[1]};
        }

        for (std::size_t j = 0; j < count; ++j) {
            double const in = x[j];
            double const numerator = r[2] * in + l.z1;
            l.z1 = r[1] * in + l.z2;
            l.z2 = r[0] * in;
            double const a = all_pole(l, numerator, powers, d, r, counter_ + j);
            double const y = r[0] * a + l.s1;
            l.s1 = r[1] * a + l.s2 - r[3] * y;
            l.s2 = r[2] * a - r[4] * y;
            x[j] = y;
        }
    }

    poles law_;
    unsigned k_;
    double s_;
    std::size_t counter_ = 0;
    std::array<lane_state, 2> lanes_;
};

// A band moved from one setting to another: noise through the effect in calls of `block` samples, the
// new setting handed over with the call that starts at `move_at`.
struct band_move {
    band_setting before, after;
    std::size_t block;
};

constexpr std::size_t move_at = 3072;
constexpr std::size_t move_length = 8000;

stereo render_move(band_move const& m, rig& r)
{
    wave const l = noise(move_length, 41), rr = noise(move_length, 42);
    auto part = [&](std::size_t from, std::size_t to) {
        auto const cut = [&](wave const& x) { return wave(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to)); };
        return r.run(cut(l), cut(rr), m.block);
    };
    auto y = part(0, move_at);
    set_band(r.bank, m.after);
    auto const z = part(move_at, move_length);
    y.l.insert(y.l.end(), z.l.begin(), z.l.end());
    y.r.insert(y.r.end(), z.r.begin(), z.r.end());
    return y;
}

// The same move through a model of the band, in the same calls. A parallel band adds the input delayed
// by the band's latency; its G - 1 changes at once.
std::array<std::vector<double>, 2> model_move(band_move const& m, band_model::poles law)
{
    std::uint32_t const rate = 48000;
    float const inverse_rate = 1.0f / static_cast<float>(rate);
    auto design = [&](band_setting const& s) {
        rig r(rate, {s});
        r.run(silence(1));
        auto const& b = r.fx.bands[static_cast<std::size_t>(s.band - 1)];
        return std::tuple{lin_eq4x::design(b.type, b.note, b.q, b.gain_db, b.tolerance, inverse_rate, rate),
                          b.gain_minus_one, r.fx.latency()};
    };
    auto const [before, g_before, latency] = design(m.before);
    auto const [after, g_after, unused] = design(m.after);
    unsigned const k = static_cast<unsigned>(std::countr_zero(latency - 1));
    band_model model(law, before, k, std::exp(-2.0 * std::numbers::pi * 1000.0 * static_cast<double>(inverse_rate)));

    wave const input[2] = {noise(move_length, 41), noise(move_length, 42)};
    std::array<std::vector<double>, 2> y;
    for (int lane = 0; lane < 2; ++lane)
        y[lane].assign(input[lane].begin(), input[lane].end());
    for (std::size_t from : {std::size_t{0}, move_at}) {
        std::size_t const to = from == 0 ? move_at : move_length;
        if (from == move_at)
            model.retarget(after);
        for (std::size_t at = from; at < to; at += m.block)
            model.run(y, at, std::min(m.block, to - at));
    }
    bool const parallel = m.before.type != low_pass && m.before.type != high_pass;
    if (parallel)
        for (int lane = 0; lane < 2; ++lane)
            for (std::size_t n = 0; n < move_length; ++n)
                y[lane][n] = (n >= latency ? input[lane][n - latency] : 0.0) + (n < move_at ? g_before : g_after) * y[lane][n];
    return y;
}

// Moves of frequency, gain, Q and tolerance in band 2 (2^10 + 1 samples at 48 kHz), between complex
// poles, between real poles, across their meeting point and onto it, in calls of 1, 7 and 128 samples.
std::vector<band_move> glide_moves()
{
    std::vector<band_move> moves;
    for (std::size_t block : {1u, 7u, 128u})
        for (auto [before, after] : std::initializer_list<std::pair<band_setting, band_setting>>{
                 {{2, low_pass, 500.0, 0.7071}, {2, low_pass, 4000.0, 0.7071}},
                 {{2, low_pass, 4000.0, 2.0}, {2, low_pass, 300.0, 2.0}},
                 {{2, peak, 5000.0, 2.0, 12.0}, {2, peak, 300.0, 2.0, 12.0}},
                 {{2, peak, 1000.0, 1.0, 6.0}, {2, peak, 1000.0, 1.0, -12.0}},
                 {{2, high_pass, 1000.0, 0.3}, {2, high_pass, 2000.0, 0.2}},
                 {{2, low_shelf, 1000.0, 2.0, 9.0, 0.0}, {2, low_shelf, 1000.0, 2.0, 9.0, 100.0}},
                 {{2, low_pass, 300.0, 0.2}, {2, low_pass, 300.0, 2.5}},
                 {{2, high_shelf, 1000.0, 0.45, -6.0}, {2, high_shelf, 1000.0, 0.5, -6.0, -40.0}},
             })
            moves.push_back({before, after, block});
    return moves;
}

TEST(lin_eq4x, a_glide_moves_the_coefficients_and_the_stages_take_their_poles_from_them)
{
    // The effect against the model over each whole run, at rest and through the move, in both lanes:
    // the same numbers but for the effect's one rounding of its output to single precision.
    for (auto const& m : glide_moves()) {
        rig r(48000, {m.before});
        auto const y = render_move(m, r);
        auto const expected = model_move(m, band_model::poles::from_coefficients);
        for (int lane = 0; lane < 2; ++lane) {
            auto const& got = lane == 0 ? y.l : y.r;
            for (std::size_t n = 0; n < move_length; ++n)
                ASSERT_NEAR(got[n], expected[lane][n], 1.2e-7 * std::abs(expected[lane][n]) + 1e-9)
                    << "type " << m.before.type << ", block " << m.block << ", lane " << lane << ", sample " << n;
        }
    }
}

TEST(lin_eq4x, the_output_through_a_glide_is_pinned)
{
    // Every bit of the moves above; the law itself is checked by the model.
    output_hash::fnv1a hash;
    for (auto const& m : glide_moves()) {
        rig r(48000, {m.before});
        auto const y = render_move(m, r);
        hash.add(y.l);
        hash.add(y.r);
    }
    EXPECT_EQ(hash.value, 0x1c212b4d6be9a4f3ull);
}

TEST(lin_eq4x, gliding_the_poles_on_their_own_breaks_where_they_meet_or_change_kind)
{
    // Were the poles, residues and re / im to glide each on their own, with the kind switched at once:
    // - poles that meet (Q 0.5) have infinite residues, so the band is lost outright;
    // - a switch from real to complex poles reads the gliding real poles as re and im: for the first
    //   samples of the glide a pole outside the unit circle, whose powers up to p^512 in the stages
    //   carry the output out of range;
    // - near the meeting point the residues (or re / im) are large and glide apart from the poles.
    // The effect derives its poles from the gliding coefficients and stays within its two settings'
    // own levels. At rest both laws are one; the model shows that before each move.
    struct case_ {
        band_move move;
        char const* why;
    };
    std::vector<case_> const cases = {
        {{{2, low_pass, 1000.0, 0.5, 0.0, 40.0}, {2, low_pass, 2000.0, 0.5, 0.0, 40.0}, 128}, "poles meet"},
        {{{2, low_pass, 300.0, 0.2}, {2, low_pass, 300.0, 2.5}, 1}, "real to complex"},
        {{{2, low_pass, 1000.0, 0.45}, {2, low_pass, 1000.0, 0.4999}, 128}, "near the meeting point"},
    };
    std::size_t const window = 1025 + 250;
    for (auto const& c : cases) {
        auto const& m = c.move;
        auto const level = [&](band_setting const& s) {
            rig r(48000, {s});
            auto const y = r.run(noise(move_length, 41), noise(move_length, 42), m.block);
            return std::max(dynamics_kit::peak(y.l, move_at, move_at + window), dynamics_kit::peak(y.r, move_at, move_at + window));
        };
        double const settled = std::max(level(m.before), level(m.after));
        rig r(48000, {m.before});
        auto const y = render_move(m, r);
        EXPECT_TRUE(clean(y.l) && clean(y.r)) << c.why;
        EXPECT_LT(std::max(dynamics_kit::peak(y.l, move_at, move_at + window), dynamics_kit::peak(y.r, move_at, move_at + window)), 1.25 * settled) << c.why;

        auto const gliding = model_move(m, band_model::poles::gliding);
        double worst = 0.0;
        bool finite = true;
        for (std::size_t n = move_at; n < move_at + window; ++n) {
            finite = finite && std::isfinite(gliding[0][n]) && std::isfinite(gliding[1][n]);
            worst = std::max(worst, std::abs(gliding[0][n]));
        }
        EXPECT_TRUE(!finite || worst > 10.0 * settled) << c.why << ": " << worst << " against " << settled;
        if (finite) {
            for (std::size_t n = 0; n < move_at; ++n)
                ASSERT_NEAR(y.l[n], gliding[0][n], 1e-6) << c.why << ", at rest, sample " << n;
        }
    }
}

TEST(lin_eq4x, delivery_maps_future_choices_and_converts_tolerance)
{
    test_context context;
    parameter_bank bank;
    lin_eq4x fx;
    fx.reset(context);
    qelm::effect_delivery<46>::deliver(fx, bank.params(), 0, context);
    render(fx, silence(1), silence(1));
    for (auto const& b : fx.bands)
        EXPECT_FALSE(b.changed || b.reset);

    // A "future choice" type is "Off": band 1 is already off, so nothing is raised.
    bank.set<p::lin_eq4x_band1_type>(9.0f);
    bank.set<p::lin_eq4x_band2_type>(2.0f);
    bank.set<p::lin_eq4x_band3_tolerance>(-100.0f);
    bank.set<p::lin_eq4x_quality>(5.0f); // "future choice": ignored
    qelm::effect_delivery<46>::deliver(fx, bank.params(), 0, context);
    EXPECT_EQ(fx.bands[0].type, off);
    EXPECT_FALSE(fx.bands[0].changed);
    EXPECT_EQ(fx.bands[1].type, low_shelf);
    EXPECT_TRUE(fx.bands[1].changed && fx.bands[1].reset);
    EXPECT_EQ(fx.bands[2].tolerance, -0.25f);
    EXPECT_TRUE(fx.bands[2].changed && !fx.bands[2].reset);
    EXPECT_EQ(fx.quality, normal);
    EXPECT_FALSE(fx.bands[3].changed);

    // A quality change raises both flags of every band.
    bank.set<p::lin_eq4x_quality>(2.0f);
    qelm::effect_delivery<46>::deliver(fx, bank.params(), 0, context);
    EXPECT_EQ(fx.quality, snake_oil);
    for (auto const& b : fx.bands)
        EXPECT_TRUE(b.changed && b.reset);

    // A reset with a quality other than "Normal" re-initialises every band at the next block, where the
    // quality comes back.
    fx.reset(context);
    EXPECT_EQ(fx.quality, normal);
    for (auto const& b : fx.bands)
        EXPECT_TRUE(b.changed && b.reset);
}

TEST(lin_eq4x, stays_finite_at_low_rates_and_recovers_from_non_finite_input_at_reset)
{
    // At low host rates a 20 kHz band lies above Nyquist, where the matched designs' squared
    // magnitudes round below zero and, near twice Nyquist, their division by sin^2(w0/2) explodes.
    for (std::uint32_t rate : {12345u, 22050u, 32000u})
        for (int t : {low_pass, high_pass, peak, low_shelf, high_shelf})
            for (double q : {0.1, 5.0}) {
                rig r(rate, {{4, t, 20000.0, q, 20.0, 100.0}});
                auto const y = r.run(noise(6000, 2));
                EXPECT_TRUE(clean(y.l) && clean(y.r)) << rate << " Hz, type " << t << ", Q " << q;
                // A +20 dB band gains at most G = 10, a shelf up to 1 + (G - 1) Q^2 at its corner; the
                // noise peaks at 0.5, which leaves room for the response's shape.
                EXPECT_LT(std::max(dynamics_kit::peak(y.l, 0, 6000), dynamics_kit::peak(y.r, 0, 6000)), 10.0 * std::max(1.0, q * q))
                    << rate << " Hz, type " << t << ", Q " << q;
            }
    rig r(48000, {{2, peak, 500.0, 1.0, 6.0}, {3, low_pass, 3000.0}});
    wave bad = noise(400, 4);
    bad[17] = std::numeric_limits<float>::quiet_NaN();
    bad[90] = std::numeric_limits<float>::infinity();
    r.run(bad);
    r.fx.reset(r.context);
    auto const y = r.run(noise(6000, 9));
    EXPECT_TRUE(clean(y.l) && clean(y.r));
    EXPECT_EQ(r.context.latency, 1025u + 2049u) << "band 3 in series after band 2's parallel path";
}

} // namespace
