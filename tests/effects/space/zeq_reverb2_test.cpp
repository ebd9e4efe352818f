#include "effects/space/zeq_reverb2.h"

#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace {

using namespace delay_kit;
using qelm::zeq::reverb2;
namespace p = qelm::parameters;
namespace zeq = qelm::zeq;

constexpr double sr = 44100.0;

struct rig : delivery_rig<34, reverb2> {
    explicit rig(std::uint32_t rate = 44100, double bpm = 120.0) : delivery_rig(rate, bpm) {}
};

TEST(zeq_reverb2, every_line_is_the_prime_at_or_above_its_length)
{
    struct prime_case {
        std::uint32_t n, prime;
    };
    for (auto const c : {prime_case{0, 0}, prime_case{3, 3}, prime_case{4, 5}, prime_case{1952, 1973},
                         prime_case{44100, 44101}, prime_case{8821, 8821}})
        EXPECT_EQ(reverb2::prime_at_least(c.n), c.prime) << c.n;

    // A context without a rate works at 44.1 kHz.
    for (std::uint32_t rate : {44100u, 0u}) {
        SCOPED_TRACE(rate);
        rig r(rate);
        EXPECT_EQ(r.fx.predelay_length(), 44101u);
        std::uint32_t const left[4] = {1973, 2111, 2297, 2467};
        std::uint32_t const right[4] = {1973, 2129, 2281, 2503};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r.fx.comb_length(0, k), left[k]) << k;
            EXPECT_EQ(r.fx.comb_length(1, k), right[k]) << k;
        }
        EXPECT_EQ(r.fx.modulated_length(0), 883u);
        EXPECT_EQ(r.fx.modulated_length(1), 883u);
        EXPECT_EQ(r.fx.modulated_length(2), 8821u);
        EXPECT_EQ(r.fx.modulated_length(3), 8821u);
        std::uint32_t const series_left[5] = {263, 281, 307, 331, 353};
        std::uint32_t const series_right[5] = {251, 269, 293, 311, 337};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r.fx.series_length(0, k), series_left[k]) << k;
            EXPECT_EQ(r.fx.series_length(1, k), series_right[k]) << k;
        }
    }
}

TEST(zeq_reverb2, the_hand_over_maps_every_setting_onto_its_curve)
{
    rig r;
    r.deliver();
    EXPECT_NEAR(r.fx.decay, 0.4696974f, 1e-6);
    // Working frequency (9900/19) · 20^((f - 100) / 9900) - 8000/19: 880 Hz works at about 238.71 Hz.
    double const f880 = 9900.0 / 19.0 * std::pow(20.0, 780.0 / 9900.0) - 8000.0 / 19.0;
    EXPECT_NEAR(r.fx.frequency[zeq::peak], f880, 0.01);
    EXPECT_NEAR(f880, 238.71, 0.01);
    EXPECT_NEAR(r.fx.gain[zeq::peak], 0.5, 1e-6);
    EXPECT_NEAR(r.fx.width, 0.4f, 1e-7);

    r.set<p::zeq_reverb2_decay>(100.0f).set<p::zeq_reverb2_lowshelf_gain>(6.0f).set<p::zeq_reverb2_highshelf_gain>(18.0f);
    r.set<p::zeq_reverb2_stereo_width>(0.0f).deliver();
    EXPECT_NEAR(r.fx.decay, 0.99f, 1e-6);
    EXPECT_NEAR(r.fx.loop_gain(), 0.98802f, 1e-6);
    // Knob 0.5 (10^(-dB/20) - 10^(-0.9)) / (1 - 10^(-0.9)).
    auto const knob = [](double db) { return 0.5 * (std::pow(10.0, -db / 20.0) - std::pow(10.0, -0.9)) / (1.0 - std::pow(10.0, -0.9)); };
    EXPECT_NEAR(r.fx.gain[zeq::low_shelf], knob(6.0), 1e-6);
    EXPECT_NEAR(knob(6.0), 0.21467, 1e-5);
    EXPECT_NEAR(r.fx.gain[zeq::high_shelf], 0.0, 1e-6);
    EXPECT_EQ(r.fx.width, 0.0f);
}

TEST(zeq_reverb2, the_predelay_knob_adds_whole_sixteenths_and_uses_120_bpm_without_a_tempo)
{
    // Knob (20^(t / 1000 ms) - 1) / 19.
    struct predelay_case {
        double bpm;
        float ms, sync;
        double total_ms;
    };
    for (auto const c : {predelay_case{120.0, 100.0f, 0.0f, 100.0}, predelay_case{120.0, 0.0f, 100.0f, 93.75},
                         predelay_case{0.0, 0.0f, 100.0f, 93.75}, predelay_case{60.0, 10.0f, 100.0f, 72.5},
                         predelay_case{120.0, 1000.0f, 500.0f, 1000.0}}) {
        SCOPED_TRACE(c.total_ms);
        rig r(44100, c.bpm);
        r.set<p::zeq_reverb2_predelay>(c.ms).set<p::zeq_reverb2_predelay_sync>(c.sync).deliver();
        EXPECT_NEAR(r.fx.predelay, (std::pow(20.0, c.total_ms / 1000.0) - 1.0) / 19.0, 2e-6);
    }
    rig r;
    r.set<p::zeq_reverb2_predelay>(100.0f).deliver();
    EXPECT_NEAR(r.fx.predelay, 0.018383, 1e-6);
}

// b2 / a0 of a section: what it passes of an input on the next sample.
double newest_tap(zeq::band band, double hz, double db)
{
    double const w0 = 2.0 * std::numbers::pi * hz / sr;
    double const a = std::pow(10.0, db / 40.0);
    if (band == zeq::peak) {
        double const alpha = std::sin(w0) * std::sinh(0.36390224 * w0 / std::sin(w0));
        return (1.0 - alpha * a) / (1.0 + alpha / a);
    }
    double const alpha = std::sin(w0) / 2.1;
    double const c = std::cos(w0);
    double const slope = 2.0 * std::sqrt(a) * alpha;
    if (band == zeq::high_shelf)
        return a * ((a + 1.0) + (a - 1.0) * c - slope) / ((a + 1.0) - (a - 1.0) * c + slope);
    return a * ((a + 1.0) - (a - 1.0) * c - slope) / ((a + 1.0) + (a - 1.0) * c + slope);
}

// The gain a band works with for a setting of 0..18: 18 (2 knob - 1) dB, with the knob
// 0.5 (10^(-x/20) - 10^(-0.9)) / (1 - 10^(-0.9)); 12 dB works as about -15.4 dB.
double in_use_db(double setting)
{
    double const knob = 0.5 * (std::pow(10.0, -setting / 20.0) - std::pow(10.0, -0.9)) / (1.0 - std::pow(10.0, -0.9));
    return 18.0 * (2.0 * knob - 1.0);
}

double working_hz(float note)
{
    double const f = qelm::convert::note_to_hz(note);
    return 9900.0 / 19.0 * std::pow(20.0, (f - 100.0) / 9900.0) - 8000.0 / 19.0;
}

TEST(zeq_reverb2, an_impulse_takes_the_predelay_then_three_equaliser_samples_then_the_crosswise_all_passes)
{
    // The pre-delay looks D = floor((A - 2) · knob + 1) entries back in the interleaved stream: an even
    // D keeps the channel and delays D / 2 frames, an odd D moves a left input to the right path after
    // (D - 1) / 2 frames. Each equaliser section answers one sample late with b2 of its input. The
    // first sound is the all-passes' direct share: a left path enters long all-pass 1 (-0.45 g' to the
    // left sum) and short all-pass 2 (-0.5 g' to the right sum), a right path the other two; the five
    // series all-passes pass (-0.68)^5 at once. Width 100 keeps the sums apart.
    struct predelay_case {
        float ms;
        float peak_db; // the peak band's setting (0..18, a cut)
    };
    double const g = 0.69 * 0.68;
    for (auto const c : {predelay_case{0.0f, 0.0f}, predelay_case{100.0f, 0.0f}, predelay_case{1000.0f, 12.0f}}) {
        SCOPED_TRACE(c.ms);
        rig r;
        r.set<p::zeq_reverb2_predelay>(c.ms).set<p::zeq_reverb2_stereo_width>(100.0f).set<p::zeq_reverb2_decay>(0.0f);
        r.set<p::zeq_reverb2_peak_gain>(c.peak_db).deliver();
        float const s = static_cast<float>(c.ms * 0.001);
        float const knob = std::exp(2.99573231f * s) * 0.0526315793f - 0.0526315793f;
        auto const d = static_cast<std::size_t>(std::floor(static_cast<float>(44101 - 2) * knob + 1.0f));
        bool const crossed = d % 2 == 1;
        std::size_t const at = 44100;
        std::size_t const arrival = at + (crossed ? (d - 1) / 2 : d / 2) + 3;
        float const height = 0.01f;
        auto const out = render(r.fx, impulse_at(at, arrival + 4, height), wave(arrival + 4, 0.0f));

        double const e = 0.5 * height * newest_tap(zeq::high_shelf, working_hz(101.52592f), 0.0)
                         * newest_tap(zeq::low_shelf, working_hz(55.349957f), 0.0)
                         * newest_tap(zeq::peak, working_hz(81.0f), in_use_db(c.peak_db));
        double const series = std::pow(-0.68, 5);
        double const left = series * (crossed ? -0.5 : -0.45) * g * e;
        double const right = series * (crossed ? -0.45 : -0.5) * g * e;
        EXPECT_LT(peak(out.l, 0, arrival), 1e-7);
        EXPECT_LT(peak(out.r, 0, arrival), 1e-7);
        EXPECT_NEAR(out.l[arrival], left, 1e-4 * std::abs(left));
        EXPECT_NEAR(out.r[arrival], right, 1e-4 * std::abs(right));
    }
}

TEST(zeq_reverb2, width_0_gives_two_equal_outputs_and_the_decay_lengthens_the_tail)
{
    wave const l = seeded_noise(44100, 3, 0.5f), rr = seeded_noise(44100, 4, 0.5f);
    rig centred;
    centred.set<p::zeq_reverb2_stereo_width>(0.0f).deliver();
    auto const both = render(centred.fx, l, rr);
    EXPECT_GT(peak(both.l, 0, both.l.size()), 0.01);
    EXPECT_EQ(both.l, both.r);

    // The combs' loop gain 0.998 · knob: the tail's level a second after the input falls by far more at
    // decay 20 (knob 0.47) than at decay 100 (knob 0.99).
    auto const tail_level = [&](float decay) {
        rig r;
        r.set<p::zeq_reverb2_decay>(decay).deliver();
        auto const in = joined(l, silence(2 * 44100));
        auto const out = render(r.fx, in, in);
        EXPECT_TRUE(clean(out.l) && clean(out.r));
        return peak(out.l, 2 * 44100, 3 * 44100) / peak(out.l, 44100 - 4410, 44100);
    };
    EXPECT_LT(tail_level(20.0f), 0.05);
    EXPECT_GT(tail_level(100.0f), 0.2);
}

TEST(zeq_reverb2, silence_carries_only_the_dither_below_a_billionth)
{
    // Each frame adds draw · 2^-31 · 1e-9 to both inputs: silence comes out neither exactly 0 nor
    // anywhere near audible, within the network's gain of that (below 1e-7).
    rig r;
    r.set<p::zeq_reverb2_decay>(100.0f).deliver();
    auto const out = render_flushed(r.fx, silence(44100), silence(44100));
    EXPECT_GT(peak(out.l, 0, out.l.size()), 0.0);
    EXPECT_LT(peak(out.l, 0, out.l.size()), 1e-7);
    EXPECT_LT(peak(out.r, 0, out.r.size()), 1e-7);
}

TEST(zeq_reverb2, bands_at_10_khz_stay_bounded_below_20_khz_rates)
{
    // 10 kHz lies above half of 12345 Hz: the designs stop just below it.
    auto const in = joined(seeded_noise(12345, 5, 1.0f), silence(2 * 12345));
    rig r(12345);
    float const top = 123.07623f;
    r.set<p::zeq_reverb2_lowshelf_frequency>(top).set<p::zeq_reverb2_peak_frequency>(top);
    r.set<p::zeq_reverb2_highshelf_frequency>(top).set<p::zeq_reverb2_lowshelf_gain>(18.0f);
    r.set<p::zeq_reverb2_peak_gain>(18.0f).set<p::zeq_reverb2_highshelf_gain>(18.0f).set<p::zeq_reverb2_decay>(100.0f);
    r.deliver();
    auto const out = render_flushed(r.fx, in, in);
    EXPECT_TRUE(clean(out.l) && clean(out.r));
    EXPECT_LT(peak(out.l, 0, out.l.size()), 20.0);
    EXPECT_LT(peak(out.r, 0, out.r.size()), 20.0);
}

TEST(zeq_reverb2, the_modulation_follows_the_c_library_sequence_seeded_at_reset)
{
    wave const in = seeded_noise(44100, 9, 0.5f);
    // Every reset seeds the sequence from the context's seed: a second reset leaves the effect as the
    // first did, and another seed plays otherwise.
    auto const played = [&](unsigned seed, int resets) {
        rig r;
        r.context.seed = seed;
        for (int i = 0; i < resets; ++i)
            r.fx.reset(r.context);
        r.deliver();
        return render(r.fx, in, in);
    };
    auto const a = played(1, 1);
    auto const b = played(1, 2);
    auto const c = played(2, 1);
    EXPECT_EQ(a.l, b.l);
    EXPECT_NE(a.l, c.l);
}

// Where a constant input settles after one band at 0 dB. At rest each stored input is the bend of the
// one after it (K(v, c) = v - k v² (v + c)), and a section with b = a (every band at 0 dB) answers
// (s0 + a1 s1 + a2 s2) / (1 + a1 + a2). The error follows v up to ±3.
double settled(double x, zeq::band band, double hz, double rate, double k)
{
    auto const bent = [k](double v, double c) {
        double const u = std::clamp(v, -3.0, 3.0);
        return v - k * u * u * (u + c);
    };
    double const w0 = 2.0 * std::numbers::pi * hz / rate;
    double const alpha = band == zeq::peak ? std::sin(w0) * std::sinh(0.36390224 * w0 / std::sin(w0))
                                           : std::sin(w0) / 2.1;
    double const a1 = -2.0 * std::cos(w0) / (1.0 + alpha);
    double const a2 = (1.0 - alpha) / (1.0 + alpha);
    bool const low = band == zeq::low_shelf;
    double const s2 = low ? bent(x, 0.01) : x;
    double const s1 = bent(s2, low ? 0.05 : 0.04);
    double const s0 = bent(s1, low ? -0.08 : -0.05);
    return (s0 + a1 * s1 + a2 * s2) / (1.0 + a1 + a2);
}

double settled_chain(double x, std::array<float, zeq::bands> const& hz, double rate, double k)
{
    for (auto const band : {zeq::high_shelf, zeq::low_shelf, zeq::peak})
        x = settled(x, band, hz[band], rate, k);
    return x;
}

double run_constant(double x, std::array<float, zeq::bands> const& hz, double rate, double seconds)
{
    zeq::equaliser e;
    e.reset(static_cast<float>(rate));
    std::array<float, zeq::bands> const knobs{0.5f, 0.5f, 0.5f};
    double y = 0.0;
    for (auto n = static_cast<long>(seconds * rate); n > 0; --n)
        y = e.run(x, hz, knobs);
    return y;
}

TEST(zeq_reverb2, a_constant_input_settles_where_the_bent_memory_puts_it)
{
    // The bend's constant error meets no zero that cancels it: each section lifts it by about 1 / w0²,
    // so the offset grows with the square of the rate. Up to 48 kHz the memory bends by 0.002 v³;
    // above it by 0.002 (48000 / rate)² v³, which keeps the offset near its 48 kHz size. The settled
    // level is exact to rounding (1e-9); the offsets of the higher rates stay within 15 % of 48 kHz's
    // (1 / w0² is the small-angle form of the lift, which 3 kHz at 48 kHz already leaves by 11 %),
    // where the full bend gives 3 to 8600 times 48 kHz's at 88.2 kHz and runs away at 192 kHz.
    struct constant_case {
        std::array<float, zeq::bands> hz; // high shelf, low shelf, peak
        double level;
    };
    constant_case const cases[] = {{{787.4f, 116.3f, 238.7f}, 0.5}, {{100.0f, 100.0f, 100.0f}, 0.5},
                                   {{3000.0f, 400.0f, 1000.0f}, -0.25}};
    for (auto const& c : cases) {
        double const offset_48k = settled_chain(c.level, c.hz, 48000.0, 0.002) - c.level;
        ASSERT_GT(std::abs(offset_48k), 0.001 * std::abs(c.level));
        for (double const rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0}) {
            SCOPED_TRACE(testing::Message() << c.hz[0] << " Hz, " << c.level << ", " << rate << " Hz");
            double const ratio = std::min(1.0, 48000.0 / rate);
            double const expected = settled_chain(c.level, c.hz, rate, 0.002 * ratio * ratio);
            double const y = run_constant(c.level, c.hz, rate, 0.5);
            EXPECT_NEAR(y, expected, 1e-9 * std::max(1.0, std::abs(expected)));
            if (rate > 48000.0) {
                EXPECT_NEAR(y - c.level, offset_48k, 0.15 * std::abs(offset_48k));
            }
        }
    }
}

TEST(zeq_reverb2, a_constant_input_settles_where_the_all_passes_put_it_since_the_combs_cancel)
{
    // At rest every comb line passes e / (1 - f), and their signs +, -, +, - cancel that; an all-pass
    // passes a constant unchanged, the modulated ones as -0.5 (1 + g') / (1 - g') (short, fed the other
    // channel) and 0.45 (long, same channel). Pre-delay 0 reads one entry back, so each path hears half
    // of the other input, through the equaliser's settled level. Three seconds leave the combs (decay
    // 30, loop gain 0.62) and the long all-passes (0.47 per pass) far below the 1e-4 tolerance.
    double const g = static_cast<double>(0.69f * 0.68f);
    std::array<float, zeq::bands> const hz{static_cast<float>(working_hz(101.52592f)),
                                           static_cast<float>(working_hz(55.349957f)),
                                           static_cast<float>(working_hz(81.0f))};
    struct constant_pair {
        float l, r;
    };
    for (auto const c : {constant_pair{0.2f, -0.1f}, constant_pair{-0.3f, 0.05f}}) {
        SCOPED_TRACE(c.l);
        rig r;
        r.set<p::zeq_reverb2_stereo_width>(100.0f).set<p::zeq_reverb2_decay>(30.0f).deliver();
        auto const n = static_cast<std::size_t>(3 * sr);
        auto const out = render(r.fx, wave(n, c.l), wave(n, c.r));
        double const e_l = settled_chain(0.5 * c.r, hz, sr, 0.002);
        double const e_r = settled_chain(0.5 * c.l, hz, sr, 0.002);
        double const cross = -0.5 * (1.0 + g) / (1.0 - g);
        EXPECT_NEAR(out.l[n - 1], cross * e_r + 0.45 * e_l, 1e-4);
        EXPECT_NEAR(out.r[n - 1], cross * e_l + 0.45 * e_r, 1e-4);
    }
}

// The least-squares slope in dB per second of the energy of both outputs, filtered by `filter`, in
// windows of `window` samples from `from` on.
double energy_slope(stereo const& out, std::vector<biquad> const& filter, std::size_t from, std::size_t to,
                    std::size_t window)
{
    auto l = std::vector<double>(out.l.begin(), out.l.end());
    auto r = std::vector<double>(out.r.begin(), out.r.end());
    for (auto const& section : filter) {
        l = section.run(l);
        r = section.run(r);
    }
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    for (std::size_t at = from; at + window <= to; at += window, ++count) {
        double energy = 0.0;
        for (std::size_t k = at; k < at + window; ++k)
            energy += l[k] * l[k] + r[k] * r[k];
        double const t = static_cast<double>(at) / sr;
        double const db = 10.0 * std::log10(energy);
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
    }
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

// A second-order low or high pass of quality 0.707 from the cookbook formulas.
biquad pass_section(double hz, bool high)
{
    double const w0 = 2.0 * std::numbers::pi * hz / sr;
    double const alpha = std::sin(w0) / std::sqrt(2.0);
    double const c = std::cos(w0);
    double const a0 = 1.0 + alpha;
    double const k = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    return {k / a0, (high ? -2.0 : 2.0) * k / a0, k / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

TEST(zeq_reverb2, the_tail_decays_at_the_combs_loop_gain_and_faster_where_they_damp)
{
    // At decay 100 each comb line loses 20 log10(0.98802) dB per pass of about 0.988 (L - 2) samples,
    // and its damping h = v + kd (h - v) loses (1 - kd) / |1 - kd e^-jw| more; the noise that sets kd
    // settles at 500.5, so kd = 0.1 times the pair's gain (0.062 to 0.069). Below 100 Hz the damping
    // takes almost nothing: the energy falls between the longest line's (2503) and the shortest's
    // (1973) rate. Above 15 kHz it falls between the rates at 12 kHz (what the filter lets through of
    // the slower band below) and at half the rate. 15 % either side for the beating of the modes.
    rig r;
    r.set<p::zeq_reverb2_decay>(100.0f).set<p::zeq_reverb2_stereo_width>(100.0f).deliver();
    auto const in = joined(seeded_noise(22050, 3, 0.5f), silence(8 * 44100));
    auto const out = render(r.fx, in, in);

    auto const rate = [](double length, double kd, double hz) {
        double const w = 2.0 * std::numbers::pi * hz / sr;
        double const damping = (1.0 - kd) / std::sqrt(1.0 - 2.0 * kd * std::cos(w) + kd * kd);
        return 20.0 * std::log10(0.98802 * damping) * sr / (0.98802 * (length - 2.0));
    };
    double const kd_long = 0.1 * 0.6239944, kd_short = 0.1 * 0.68775666;
    double const low = energy_slope(out, {pass_section(100.0, false)}, 44100, out.l.size(), 11025);
    EXPECT_GT(low, 1.15 * rate(1973.0, kd_short, 0.0));
    EXPECT_LT(low, 0.85 * rate(2503.0, kd_long, 0.0));
    auto const high_pass = pass_section(15000.0, true);
    double const high = energy_slope(out, {high_pass, high_pass, high_pass, high_pass}, 13230, 57330, 2205);
    EXPECT_GT(high, 1.15 * rate(1973.0, kd_short, sr / 2.0));
    EXPECT_LT(high, 0.85 * rate(2503.0, kd_long, 12000.0));
}

TEST(zeq_reverb2, the_bend_error_stops_growing_past_3_and_loud_or_changing_input_stays_bounded)
{
    // A section lifts any difference between its stored inputs by about A / w0², so an error growing
    // as v³ would hand the next section ever larger values. Twenty times full scale settles where an
    // error held at its size for 3 puts it.
    std::array<float, zeq::bands> const hz{787.4f, 116.3f, 238.7f};
    for (double const level : {20.0, -20.0}) {
        SCOPED_TRACE(level);
        double const expected = settled_chain(level, hz, 48000.0, 0.002);
        EXPECT_NEAR(run_constant(level, hz, 48000.0, 0.5), expected, 1e-9 * std::abs(expected));
    }

    // Every setting moving every 0.1 s, one in five to an end of its range, under full-scale noise: a
    // change leaves the low bands a transient of a few times full scale, which the whole bend's error
    // would lift past +120 dB at 48 kHz. With it the changes peak near 15 at 48 kHz and 38 at 192 kHz,
    // held here under 200 (+46 dB).
    for (std::uint32_t const rate : {48000u, 192000u}) {
        SCOPED_TRACE(rate);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto const setting = [&](float low, float high) {
            float const pick = unit(random);
            return low + (high - low) * (pick < 0.1f ? 0.0f : pick < 0.2f ? 1.0f : unit(random));
        };
        rig r(rate);
        double loudest = 0.0;
        for (unsigned step = 0; step < 20; ++step) {
            wave const l = seeded_noise(rate / 10, 2 * step, 1.0f), rr = seeded_noise(rate / 10, 2 * step + 1, 1.0f);
            float const note_low = 43.35f, note_high = 123.05f;
            r.set<p::zeq_reverb2_decay>(setting(0.0f, 100.0f)).set<p::zeq_reverb2_stereo_width>(setting(0.0f, 100.0f));
            r.set<p::zeq_reverb2_lowshelf_frequency>(setting(note_low, note_high));
            r.set<p::zeq_reverb2_peak_frequency>(setting(note_low, note_high));
            r.set<p::zeq_reverb2_highshelf_frequency>(setting(note_low, note_high));
            r.set<p::zeq_reverb2_lowshelf_gain>(setting(0.0f, 18.0f)).set<p::zeq_reverb2_peak_gain>(setting(0.0f, 18.0f));
            r.set<p::zeq_reverb2_highshelf_gain>(setting(0.0f, 18.0f)).set<p::zeq_reverb2_predelay>(setting(0.0f, 1000.0f));
            r.deliver();
            auto const out = render_flushed(r.fx, l, rr);
            ASSERT_TRUE(clean(out.l) && clean(out.r)) << step;
            loudest = std::max({loudest, peak(out.l, 0, l.size()), peak(out.r, 0, l.size())});
        }
        EXPECT_LT(loudest, 200.0);
    }
}

TEST(zeq_reverb2, full_scale_input_stays_bounded_at_every_rate_with_every_band_at_100_hz)
{
    // A constant and a 440 Hz square at full scale with the bands where their sections lift the bend's
    // error the most; the output stays in the range the same input reaches at 48 kHz.
    auto const loudest = [](std::uint32_t rate, bool square) {
        auto const n = static_cast<std::size_t>(rate);
        wave in(n);
        auto const half = static_cast<std::size_t>(rate / 880);
        for (std::size_t k = 0; k < n; ++k)
            in[k] = square && (k / half) % 2 == 1 ? -1.0f : 1.0f;
        rig r(rate);
        float const low = 43.349957f; // 100 Hz
        r.set<p::zeq_reverb2_lowshelf_frequency>(low).set<p::zeq_reverb2_peak_frequency>(low);
        r.set<p::zeq_reverb2_highshelf_frequency>(low).set<p::zeq_reverb2_decay>(100.0f).deliver();
        auto const out = render_flushed(r.fx, in, in);
        EXPECT_TRUE(clean(out.l) && clean(out.r));
        return std::max(peak(out.l, 0, n), peak(out.r, 0, n));
    };
    for (bool const square : {false, true}) {
        double const at_48k = loudest(48000, square);
        for (std::uint32_t const rate : {88200u, 96000u, 192000u, 384000u}) {
            SCOPED_TRACE(testing::Message() << rate << (square ? " Hz, square" : " Hz, constant"));
            EXPECT_LT(loudest(rate, square), 2.0 * at_48k);
        }
    }
}

// The output over pinned noise, bit for bit, in calls of 1, 7, 64 and 333 frames. The effect resets with
// one seed, so no draw depends on what ran before; every stage's arithmetic is fixed, so a faster build
// of the same network must keep each bit.
TEST(zeq_reverb2, the_output_over_pinned_noise_keeps_its_bits)
{
    using parameters = distortion_rig::parameter_set;
    struct pinned_case {
        char const* what;
        std::uint32_t rate;
        void (*setting)(parameters&);
        std::vector<output_hash::change> changes;
        std::uint64_t hashes[4];
    };
    pinned_case const cases[] = {
        {"defaults", 44100, [](parameters&) {}, {}, {0x4343d99c71122b6cull, 0x4343d99c71122b6cull, 0x4343d99c71122b6cull, 0x4343d99c71122b6cull}},
        {"long decay, narrow, bands moved, predelay, then changed", 48000,
         [](parameters& s) {
             s.set<p::zeq_reverb2_decay>(95.0f); s.set<p::zeq_reverb2_stereo_width>(20.0f);
             s.set<p::zeq_reverb2_lowshelf_gain>(9.0f); s.set<p::zeq_reverb2_peak_frequency>(90.0f);
             s.set<p::zeq_reverb2_highshelf_gain>(12.0f); s.set<p::zeq_reverb2_predelay>(120.0f);
             s.set<p::zeq_reverb2_ducking_threshold>(-20.0f); s.set<p::zeq_reverb2_ducking_speed>(60.0f);
         },
         {{30000, [](parameters& s) { s.set<p::zeq_reverb2_peak_gain>(15.0f); s.set<p::zeq_reverb2_decay>(30.0f); }},
          {60000, [](parameters& s) { s.set<p::zeq_reverb2_predelay>(5.0f); s.set<p::zeq_reverb2_lowshelf_frequency>(50.0f); }}},
         {0xc4ec56afe0e8cf93ull, 0x155d9044a778e0d5ull, 0x4381888ee457e514ull, 0x618d9b5191d31238ull}},
    };
    auto const left = output_hash::gapped_noise(80000, 9);
    auto const right = output_hash::gapped_noise(80000, 10);
    for (auto const& c : cases) {
        for (std::size_t b = 0; b < std::size(output_hash::block_sizes); ++b) {
            unsigned const block = output_hash::block_sizes[b];
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
            distortion_rig::slot_rig<34> rig(c.rate, 0, 333);
            rig.reseed(11u);
            c.setting(rig.parameters);
            auto const hash = output_hash::hash_run(rig, left, right, block, c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}


// The output over impulses into silence, negative zeros, subnormals and a non-finite burst, in calls of
// 128 frames and of drawn sizes from 1, at the defaults, at the ends of every range (then thrown to the
// other ends mid-stream) and at a tempo-synced predelay with moved bands. Each run resets with one seed,
// so no draw depends on what ran before.
TEST(zeq_reverb2, the_output_over_edge_input_keeps_its_bits)
{
    using slot = distortion_rig::slot_rig<34>;
    using change = output_hash::rig_change<slot>;
    auto const restart = [](slot& g) { g.reseed(11u); };
    std::vector<change> const runs[] = {
        {{0, restart}},
        {{0,
          [&](slot& g) {
              restart(g);
              auto& s = g.parameters;
              s.set<p::zeq_reverb2_decay>(100.0f); s.set<p::zeq_reverb2_stereo_width>(0.0f);
              s.set<p::zeq_reverb2_lowshelf_frequency>(123.07623f); s.set<p::zeq_reverb2_lowshelf_gain>(18.0f);
              s.set<p::zeq_reverb2_peak_frequency>(43.349957f); s.set<p::zeq_reverb2_peak_gain>(18.0f);
              s.set<p::zeq_reverb2_highshelf_frequency>(43.349957f); s.set<p::zeq_reverb2_highshelf_gain>(18.0f);
              s.set<p::zeq_reverb2_predelay>(1000.0f); s.set<p::zeq_reverb2_predelay_sync>(1000.0f);
              s.set<p::zeq_reverb2_ducking_threshold>(-40.0f); s.set<p::zeq_reverb2_ducking_speed>(100.0f);
          }},
         {12000,
          [](slot& g) {
              auto& s = g.parameters;
              s.set<p::zeq_reverb2_decay>(0.0f); s.set<p::zeq_reverb2_stereo_width>(100.0f);
              s.set<p::zeq_reverb2_lowshelf_frequency>(43.349957f); s.set<p::zeq_reverb2_lowshelf_gain>(0.0f);
              s.set<p::zeq_reverb2_peak_frequency>(123.07623f); s.set<p::zeq_reverb2_peak_gain>(0.0f);
              s.set<p::zeq_reverb2_highshelf_frequency>(123.07623f); s.set<p::zeq_reverb2_highshelf_gain>(0.0f);
              s.set<p::zeq_reverb2_predelay>(0.0f); s.set<p::zeq_reverb2_predelay_sync>(0.0f);
              s.set<p::zeq_reverb2_ducking_threshold>(12.0f); s.set<p::zeq_reverb2_ducking_speed>(0.0f);
          }}},
        {{0,
          [&](slot& g) {
              restart(g);
              g.context.state.bpm = 97.0;
              auto& s = g.parameters;
              s.set<p::zeq_reverb2_decay>(70.0f); s.set<p::zeq_reverb2_stereo_width>(85.0f);
              s.set<p::zeq_reverb2_peak_frequency>(70.0f); s.set<p::zeq_reverb2_peak_gain>(6.0f);
              s.set<p::zeq_reverb2_lowshelf_gain>(3.5f); s.set<p::zeq_reverb2_predelay_sync>(100.0f);
              s.set<p::zeq_reverb2_predelay>(7.0f);
          }}},
    };
    auto const hash = output_hash::hash_edge_runs<34>(runs);
    EXPECT_EQ(hash, 0x121cf86705b78f13ull) << "0x" << std::hex << hash;
}

} // namespace
