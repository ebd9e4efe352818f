#include "effects/space/atlantis.h"

#include "support/delay_test_kit.h"
#include "support/instruction_sets.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace delay_kit;
using qelm::quennick::atlantis_reverb;
namespace p = qelm::parameters;

struct rig : delivery_rig<29, atlantis_reverb> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
};

// Uniform noise of the given variance.
wave noise(std::size_t n, unsigned seed, double variance)
{
    return seeded_noise(n, seed, static_cast<float>(std::sqrt(3.0 * variance)));
}

// Least-squares slope, in dB per second, of `level` (a power) over windows of `window` samples
// between `from` and `to`.
template <class Level>
double fall_db_per_second(std::size_t from, std::size_t to, std::size_t window, Level level)
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    for (std::size_t at = from; at + window <= to; at += window, ++count) {
        double const t = static_cast<double>(at) / rate;
        double const y = 10.0 * std::log10(level(at, at + window));
        sx += t;
        sy += y;
        sxx += t * t;
        sxy += t * y;
    }
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

// The power-weighted mean of log2 of the frequency over 100 Hz to 8 kHz, both outputs: where the tail
// sits on the octave scale.
double octave_centre(stereo const& out, std::size_t from, std::size_t to)
{
    double weight = 0.0, sum = 0.0;
    for (double octave = std::log2(100.0); octave < std::log2(8000.0); octave += 1.0 / 24.0) {
        double const hz = std::exp2(octave);
        double const w = power_at(out.l, from, to, hz) + power_at(out.r, from, to, hz);
        weight += w;
        sum += w * octave;
    }
    return sum / weight;
}

TEST(atlantis, window_transform_and_hop_follow_the_window_and_the_rate)
{
    // D = min(ceil(window · rate), 32760), N the smallest power of two above D, hop = ceil(D / 4). A
    // context without a rate runs at 44.1 kHz.
    struct frame_case {
        std::uint32_t rate;
        float window_ms;
        std::uint32_t d, n, hop;
    };
    for (auto const c : {frame_case{48000, 200.0f, 9600, 16384, 2400}, frame_case{96000, 500.0f, 32760, 32768, 8190},
                         frame_case{44100, 10.0f, 441, 512, 111}, frame_case{0, 10.0f, 441, 512, 111},
                         frame_case{48000, 500.0f, 24000, 32768, 6000}, frame_case{1234, 10.0f, 13, 16, 4},
                         frame_case{32768, 500.0f, 16384, 32768, 4096}}) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.window_ms);
        rig r(c.rate);
        r.set<p::atlantis_window>(c.window_ms).deliver();
        render(r.fx, silence(256), silence(256));
        auto const f = r.fx.frame();
        EXPECT_EQ(f.window, c.d);
        EXPECT_EQ(f.fft, c.n);
        EXPECT_EQ(f.hop, c.hop);
    }
}

TEST(atlantis, the_window_holds_the_values_of_its_expression_bit_for_bit)
{
    // sin²x / sqrt(sin⁴x + cos⁴x) at x = (i + 1/2) π / D, in double precision through the library's
    // sine and cosine, rounded to float. The lengths take in the shortest and longest windows, both
    // sides of the transform sizes' steps, and D = 22099, where one value lies so near the middle
    // between two floats that only the expression itself tells which one it is. Each window is laid
    // out in pieces, as the blocks before a frame lay it out.
    for (std::uint32_t d : {8u, 9u, 15u, 16u, 17u, 479u, 480u, 4800u, 9600u, 16383u, 16384u, 22099u, 24000u, 32759u, 32760u}) {
        SCOPED_TRACE(d);
        std::vector<float> w(d, -1.0f);
        std::uint32_t const cuts[] = {0, 1, std::min(d, 7u), d / 3, d / 3 + 5, d};
        for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
            if (cuts[k] < cuts[k + 1])
                qelm::quennick::atlantis_window(w.data(), d, cuts[k], cuts[k + 1]);
        double const step = std::numbers::pi / static_cast<double>(d);
        int wrong = 0;
        for (std::uint32_t i = 0; i < d; ++i) {
            double const x = (static_cast<double>(i) + 0.5) * step;
            double const s = std::sin(x), c = std::cos(x);
            double const s2 = s * s, c2 = c * c;
            auto const expected = static_cast<float>(s2 / std::sqrt(s2 * s2 + c2 * c2));
            if (std::bit_cast<std::uint32_t>(w[i]) != std::bit_cast<std::uint32_t>(expected) && ++wrong <= 3)
                ADD_FAILURE() << "value " << i << ": " << w[i] << " instead of " << expected;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(atlantis, the_window_has_the_same_bits_with_avx_and_without)
{
    // The series runs four values to a vector either way; with AVX in one 32-byte vector, without in two
    // 16-byte halves, each value with the same operations. The test above holds the way this processor
    // runs to the expression; this holds the other way to it, over a spread of lengths (every 97th from
    // the shortest window to the longest, and the test above's), laid out in pieces that start off the
    // vectors' steps and end in a tail of single values.
    if (!instruction_sets::wider_variants_run())
        GTEST_SKIP() << "without AVX the baseline series is the only one";
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t d = 8; d <= atlantis_reverb::longest_window; d += 97)
        lengths.push_back(d);
    lengths.insert(lengths.end(), {9u, 15u, 16u, 17u, 479u, 480u, 4800u, 9600u, 16383u, 16384u, 22099u, 24000u,
                                   32759u, 32760u});
    int windows_differing = 0;
    for (std::uint32_t d : lengths) {
        auto const window = [d] {
            std::vector<float> w(d, -1.0f);
            std::uint32_t const cuts[] = {0, 1, std::min(d, 7u), d / 3, d / 3 + 5, d};
            for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
                if (cuts[k] < cuts[k + 1])
                    qelm::quennick::atlantis_window(w.data(), d, cuts[k], cuts[k + 1]);
            return w;
        };
        auto const [avx, baseline] = instruction_sets::widest_and_baseline(window);
        std::uint32_t differing = 0;
        for (std::uint32_t i = 0; i < d; ++i)
            differing += std::bit_cast<std::uint32_t>(avx[i]) == std::bit_cast<std::uint32_t>(baseline[i]) ? 0 : 1;
        if (differing != 0 && ++windows_differing <= 3)
            ADD_FAILURE() << "D " << d << ": " << differing << " values differ";
    }
    EXPECT_EQ(windows_differing, 0);
}

TEST(atlantis, delivery_stores_every_setting_and_the_band_edges_in_hertz)
{
    rig r;
    r.set<p::atlantis_decay>(1.8f)
        .set<p::atlantis_window>(180.0f)
        .set<p::atlantis_shimmer>(0.15f)
        .set<p::atlantis_shimmer_tone>(0.1f)
        .set<p::atlantis_detune_shift>(0.12f)
        .set<p::atlantis_detune_spd>(300.0f)
        .set<p::atlantis_compressor_threshold>(-12.0f)
        .set<p::atlantis_compressor_ratio>(4.0f)
        .set<p::atlantis_damping>(12.0f)
        .set<p::atlantis_damping_low>(62.369507f)
        .set<p::atlantis_damping_high>(111.07623f)
        .set<p::atlantis_ducking_threshold>(-20.0f)
        .deliver();
    auto const& fx = r.fx;
    EXPECT_EQ(fx.decay_seconds, 1.8f);
    EXPECT_EQ(fx.window_ms, 180.0f);
    EXPECT_EQ(fx.shimmer, 0.15f);
    EXPECT_EQ(fx.shimmer_tone, 0.1f);
    EXPECT_EQ(fx.detune_shift, 0.12f);
    EXPECT_EQ(fx.detune_speed, 300.0f);
    EXPECT_EQ(fx.compressor_threshold_db, -12.0f);
    EXPECT_EQ(fx.compressor_ratio, 4.0f);
    EXPECT_EQ(fx.damping, 12.0f);
    EXPECT_EQ(fx.ducking_threshold_db, -20.0f);
    // 440 · 2^((n - 69) / 12)
    EXPECT_NEAR(fx.damping_low_hz, 440.0 * std::exp2((62.369507 - 69.0) / 12.0), 1e-3);
    EXPECT_NEAR(fx.damping_high_hz, 440.0 * std::exp2((111.07623 - 69.0) / 12.0), 1e-1);
    EXPECT_EQ(fx.wet_level_db, -12.0f);
    EXPECT_EQ(fx.dry_level_db, -150.0f);
}

// No band damping, shimmer or drift: every bin falls alike.
rig& plain(rig& r)
{
    r.set<p::atlantis_damping>(1.0f).set<p::atlantis_shimmer>(0.0f).set<p::atlantis_detune_spd>(0.0f);
    return r;
}

TEST(atlantis, the_tail_falls_by_4_343_db_per_second_over_the_decay_time)
{
    // The envelope holds power and loses the factor e^(-hop / (decay · rate)) per hop: 10 log10(e) / decay
    // dB per second.
    for (float decay : {0.3f, 2.0f, 0.8f}) {
        SCOPED_TRACE(decay);
        rig r;
        plain(r).set<p::atlantis_decay>(decay).deliver();
        std::size_t const burst = seconds(1.0);
        double const span = std::min(4.0, 40.0 / (4.343 / decay)); // about 40 dB of fall
        auto const in = joined(noise(burst, 1, 0.01), silence(seconds(0.5 + span)));
        auto const out = render_flushed(r.fx, in, in);
        double const slope = fall_db_per_second(burst + seconds(0.5), in.size(), seconds(0.1), [&](std::size_t a, std::size_t b) {
            return mean_square(out.l, a, b) + mean_square(out.r, a, b);
        });
        double const expected = -10.0 * std::log10(std::exp(1.0)) / decay;
        EXPECT_NEAR(slope, expected, 0.05 * std::abs(expected));
    }
}

TEST(atlantis, steady_noise_settles_at_the_level_the_bin_scale_gives)
{
    // White noise of variance s² in both inputs: a frame's bin pair gathers 2 D s² on average (the
    // window's squares sum to D / 2), the envelope settles at that times S / (1 - a_d), and the N - 2
    // random-phase bins with four overlapping windows (squares summing to 2) give each output the
    // variance wet² (N - 2) E, with S = (D / N²)² · 0.5 · D / (4 · 0.1 · rate).
    struct level_case {
        float window_ms;
        float decay;
    };
    for (auto const c : {level_case{200.0f, 0.3f}, level_case{100.0f, 1.0f}, level_case{40.0f, 0.3f}}) {
        SCOPED_TRACE(c.window_ms);
        rig r;
        plain(r).set<p::atlantis_window>(c.window_ms).set<p::atlantis_decay>(c.decay).deliver();
        double const variance = 0.01;
        auto const in_l = noise(seconds(8.0), 2, variance);
        auto const in_r = noise(seconds(8.0), 3, variance);
        auto const out = render_flushed(r.fx, in_l, in_r);

        double const d = std::ceil(c.window_ms * 48.0);
        double const n = std::exp2(std::ceil(std::log2(d + 1.0)));
        double const hop = std::ceil(d / 4.0);
        double const s = std::pow(d / (n * n), 2.0) * 0.5 * d / (4.0 * 0.1 * rate);
        double const envelope = 2.0 * d * variance * s / (1.0 - std::exp(-hop / (c.decay * rate)));
        double const wet = std::pow(10.0, -12.0 / 20.0);
        double const expected = wet * wet * (n - 2.0) * envelope;

        std::size_t const settled = seconds(3.0);
        EXPECT_NEAR(10.0 * std::log10(mean_square(out.l, settled, out.l.size()) / expected), 0.0, 0.3);
        EXPECT_NEAR(10.0 * std::log10(mean_square(out.r, settled, out.r.size()) / expected), 0.0, 0.3);
    }
}

TEST(atlantis, loud_input_is_compressed_by_the_ratio_above_the_threshold)
{
    // Above the threshold power the bin scale follows (P / T)^(1/ratio - 1): the tail then rises by
    // 1 / ratio of the input's rise. Both levels here lie above -40 dB.
    struct ratio_case {
        float ratio;
        float threshold_db;
        double rise_db; // of the tail, for 12 dB more input
    };
    for (auto const c : {ratio_case{1.0f, -40.0f, 12.0}, ratio_case{2.0f, -40.0f, 6.0}, ratio_case{4.0f, -40.0f, 3.0},
                         ratio_case{4.0f, 0.0f, 12.0}}) {
        SCOPED_TRACE(c.ratio);
        SCOPED_TRACE(c.threshold_db);
        double level[2];
        for (int loud = 0; loud < 2; ++loud) {
            rig r;
            plain(r).set<p::atlantis_compressor_ratio>(c.ratio).set<p::atlantis_compressor_threshold>(c.threshold_db).deliver();
            double const variance = loud ? 0.01 * std::pow(10.0, 1.2) : 0.01;
            auto const in = noise(seconds(5.0), 4, variance);
            auto const out = render_flushed(r.fx, in, noise(seconds(5.0), 5, variance));
            level[loud] = mean_square(out.l, seconds(2.0), out.l.size()) + mean_square(out.r, seconds(2.0), out.r.size());
        }
        EXPECT_NEAR(10.0 * std::log10(level[1] / level[0]), c.rise_db, 0.3);
    }
}

// Equal sines at random phases every `step` Hz from `low` to `high`: noise confined to a band.
wave band(double low, double high, double step, std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
    std::vector<double> x(n, 0.0);
    int count = 0;
    for (double hz = low; hz <= high; hz += step, ++count) {
        double const phase = turn(random);
        for (std::size_t k = 0; k < n; ++k)
            x[k] += std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / rate + phase);
    }
    wave y(n);
    double const a = 0.3 / std::sqrt(count / 2.0); // total variance 0.09
    for (std::size_t k = 0; k < n; ++k)
        y[k] = static_cast<float>(a * x[k]);
    return y;
}

// The share of x[from, to) within `width` Hz of `hz`.
double share_near(wave const& x, std::size_t from, std::size_t to, double hz, double width = 15.0)
{
    double sum = 0.0;
    double const n = static_cast<double>(to - from);
    for (double f = hz - width; f <= hz + width; f += rate / n)
        sum += 2.0 * power_at(x, from, to, f) / (n * n);
    return sum / mean_square(x, from, to);
}

TEST(atlantis, outside_the_band_the_tail_falls_faster_by_the_damping)
{
    // Per hop every bin keeps a_d · d(k), with b_d = a_d^(damping - 1): d is 1 from 1.5 times the low edge
    // to 0.75 times the high edge, b_d up to 0.5 times the low edge and from 1.5 times the high edge on,
    // and blends quadratically over the two edges. An input band of equal sines then falls as the sum of
    // its bins' powers.
    double const low = 440.0 * std::exp2((55.349957 - 69.0) / 12.0); // 200 Hz
    double const high = 440.0 * std::exp2((109.0 - 69.0) / 12.0);     // 4435 Hz
    double const decay = 2.0;
    struct band_case {
        double from_hz, to_hz; // of the input band
        float damping;
    };
    for (auto const c : {band_case{1000.0, 2000.0, 3.0f}, band_case{8000.0, 16000.0, 3.0f}, band_case{20.0, 90.0, 3.0f},
                         band_case{8000.0, 16000.0, 1.0f}, band_case{500.0, 3000.0, 5.0f}, band_case{8000.0, 16000.0, 5.0f},
                         band_case{170.0, 230.0, 5.0f}, band_case{4500.0, 5500.0, 5.0f}}) {
        SCOPED_TRACE(c.from_hz);
        SCOPED_TRACE(c.damping);
        // The phases are drawn afresh on every run, and a narrow band has few bins to average them: one
        // draw in about a hundred takes the 170 to 230 Hz tail past the tolerance. Seeded, each case is
        // the same run every time.
        rig r;
        r.reseed(20261220u);
        r.set<p::atlantis_damping>(c.damping)
            .set<p::atlantis_damping_low>(55.349957f)
            .set<p::atlantis_damping_high>(109.0f)
            .set<p::atlantis_decay>(static_cast<float>(decay))
            .deliver();
        double const step = (c.to_hz - c.from_hz) / 40.0;
        std::size_t const burst = seconds(0.5);
        auto const in = joined(band(c.from_hz, c.to_hz, step, burst, 11), silence(seconds(3.5)));
        auto const out = render_flushed(r.fx, in, in);
        std::size_t const from = burst + seconds(0.3);
        double const slope = fall_db_per_second(from, in.size(), seconds(0.1), [&](std::size_t a, std::size_t b) {
            return mean_square(out.l, a, b) + mean_square(out.r, a, b);
        });

        double const hop = 2400.0, bins_per_hz = 16384.0 / rate;
        double const kept = std::exp(-hop / (decay * rate));
        double const b = std::pow(kept, c.damping - 1.0);
        auto const blend = [b](double k, double edge, double full) {
            double const u = (k - edge) / (full - edge);
            return 1.0 + (b - 1.0) * u * u;
        };
        auto const damping = [&](double hz) {
            double const k = std::round(hz * bins_per_hz);
            double const u1 = 0.75 * high * bins_per_hz, u2 = 1.5 * high * bins_per_hz;
            double const l1 = 1.5 * low * bins_per_hz, l2 = 0.5 * low * bins_per_hz;
            double d = k <= u1 ? 1.0 : k < u2 ? blend(k, u1, u2) : b;
            if (k < l1)
                d *= k > l2 ? blend(k, l1, l2) : b;
            return d;
        };
        double const expected = fall_db_per_second(from, in.size(), seconds(0.1), [&](std::size_t a, std::size_t e) {
            double const hops = (0.5 * static_cast<double>(a + e) - static_cast<double>(from)) / hop;
            double sum = 0.0;
            for (double hz = c.from_hz; hz <= c.to_hz; hz += step)
                sum += std::pow(kept * damping(hz), hops);
            return sum;
        });
        // The phases are drawn afresh each run; a band of some twenty bins (170 to 230 Hz) scatters more
        // about the law than the wide ones.
        double const tolerance = c.to_hz - c.from_hz < 100.0 ? 0.2 : 0.1;
        EXPECT_NEAR(slope, expected, tolerance * std::abs(expected));
    }
}

TEST(atlantis, shimmer_lifts_the_tail_by_an_octave_and_its_tone_by_a_twelfth)
{
    // A band around 1 kHz, then its tail. Each hop moves the share A = (1 - t) G of every bin an octave
    // up and B = t G to three times its frequency (t = tone / 1.58), so the band around 3 kHz gathers
    // B / A of what the band around 2 kHz gets.
    struct shimmer_case {
        float shimmer, tone;
        double octave_above; // least share of the tail around 2 kHz; 0: at most 1e-3
        double twelfth_per_octave; // 3 kHz against 2 kHz; 0: at most 1e-2
    };
    auto const ratio = [](double tone) {
        double const t = tone / 1.58;
        return t / (1.0 - t);
    };
    for (auto const c : {shimmer_case{0.0f, 0.0f, 0.0, 0.0}, shimmer_case{0.0f, 0.3f, 0.0, 0.0},
                         shimmer_case{1.0f, 0.0f, 1e-2, 0.0}, shimmer_case{0.3f, 0.1f, 0.1, ratio(0.1)},
                         shimmer_case{0.3f, 0.3f, 0.1, ratio(0.3)}}) {
        SCOPED_TRACE(c.shimmer);
        SCOPED_TRACE(c.tone);
        rig r;
        plain(r).set<p::atlantis_shimmer>(c.shimmer).set<p::atlantis_shimmer_tone>(c.tone).set<p::atlantis_decay>(2.0f).deliver();
        std::size_t const burst = seconds(0.5);
        auto const in = joined(band(900.0, 1100.0, 5.0, burst, 12), silence(seconds(1.5)));
        auto const out = render_flushed(r.fx, in, in);
        std::size_t const from = burst + seconds(0.1), to = burst + seconds(1.1);
        // Wide enough for the spread over neighbouring bins of both transfers.
        double const octave = share_near(out.l, from, to, 2000.0, 230.0) + share_near(out.r, from, to, 2000.0, 230.0);
        double const twelfth = share_near(out.l, from, to, 3000.0, 340.0) + share_near(out.r, from, to, 3000.0, 340.0);
        if (c.octave_above == 0.0) {
            EXPECT_LT(octave, 1e-3);
            EXPECT_LT(twelfth, 1e-3);
        } else {
            EXPECT_GT(octave, c.octave_above);
            if (c.twelfth_per_octave == 0.0)
                EXPECT_LT(twelfth / octave, 1e-2);
            else
                EXPECT_NEAR(twelfth / octave, c.twelfth_per_octave, 0.15 * c.twelfth_per_octave);
        }
    }
}

TEST(atlantis, the_drift_moves_the_tail_at_its_speed_in_the_direction_of_its_shift)
{
    // 1200 cents per second with the whole drift upward (+1) or downward (-1) moves the tail an octave
    // per second; a balanced drift (0) only spreads it.
    struct drift_case {
        float shift;
        float speed;
        double octaves_per_second;
    };
    for (auto const c : {drift_case{1.0f, 1200.0f, 1.0}, drift_case{-1.0f, 1200.0f, -1.0}, drift_case{0.0f, 1200.0f, 0.0},
                         drift_case{1.0f, 600.0f, 0.5}, drift_case{0.5f, 1200.0f, 0.5}}) {
        SCOPED_TRACE(c.shift);
        SCOPED_TRACE(c.speed);
        rig r;
        r.set<p::atlantis_damping>(1.0f)
            .set<p::atlantis_decay>(5.0f)
            .set<p::atlantis_window>(50.0f)
            .set<p::atlantis_detune_spd>(c.speed)
            .set<p::atlantis_detune_shift>(c.shift)
            .deliver();
        std::size_t const burst = seconds(0.1);
        auto const in = joined(sine(0.5, 1000.0, burst), silence(seconds(2.0)));
        auto const out = render_flushed(r.fx, in, in);
        std::size_t const span = seconds(0.1);
        double const early = octave_centre(out, burst + seconds(0.25), burst + seconds(0.25) + span);
        double const late = octave_centre(out, burst + seconds(1.25), burst + seconds(1.25) + span);
        EXPECT_NEAR(late - early, c.octaves_per_second, 0.2);
    }
}

TEST(atlantis, one_input_channel_gives_a_decorrelated_tail_on_both_outputs)
{
    for (bool left : {true, false}) {
        SCOPED_TRACE(left);
        rig r;
        r.deliver();
        auto const n = noise(seconds(1.0), 6, 0.01);
        auto const quiet = silence(n.size());
        auto const in = joined(n, silence(seconds(0.5)));
        auto const none = joined(quiet, silence(seconds(0.5)));
        auto const out = render_flushed(r.fx, left ? in : none, left ? none : in);
        std::size_t const from = seconds(0.3), to = seconds(1.2);
        double const l = mean_square(out.l, from, to);
        double const rr = mean_square(out.r, from, to);
        EXPECT_GT(l, 1e-5);
        EXPECT_NEAR(10.0 * std::log10(l / rr), 0.0, 1.0);
        double cross = 0.0;
        for (std::size_t k = from; k < to; ++k)
            cross += static_cast<double>(out.l[k]) * out.r[k];
        cross /= static_cast<double>(to - from);
        EXPECT_LT(std::abs(cross) / std::sqrt(l * rr), 0.1);
    }
}

TEST(atlantis, a_new_window_or_a_reset_cuts_the_tail)
{
    // The envelope starts afresh with the window; what the last frames already put out is at most one
    // old window long.
    auto const burst = noise(seconds(0.5), 7, 0.01);
    auto const tail_after = [&](auto change) {
        rig r;
        plain(r).set<p::atlantis_decay>(3.0f).deliver();
        render_flushed(r.fx, burst, burst);
        auto const quiet = silence(seconds(0.5));
        render_flushed(r.fx, quiet, quiet); // the input ring holds only silence now
        change(r);
        auto const out = render_flushed(r.fx, silence(seconds(1.0)), silence(seconds(1.0)));
        return peak(out.l, seconds(0.25), out.l.size()) + peak(out.r, seconds(0.25), out.r.size());
    };
    EXPECT_GT(tail_after([](rig&) {}), 1e-3);
    EXPECT_EQ(tail_after([](rig& r) { r.set<p::atlantis_window>(100.0f).deliver(); }), 0.0);
    EXPECT_EQ(tail_after([](rig& r) { r.fx.reset(r.context); }), 0.0);
    // A reset keeps the settings: the window handed over before it still holds.
    rig r;
    r.set<p::atlantis_window>(100.0f).deliver();
    r.fx.reset(r.context);
    render(r.fx, silence(64), silence(64));
    EXPECT_EQ(r.fx.frame().window, 4800u);
}

TEST(atlantis, without_transform_plans_the_frames_are_skipped_and_the_tail_stays_silent)
{
    rig r;
    r.deliver();
    for (std::uint32_t n = 16; n <= 32768; n *= 2)
        EXPECT_TRUE(r.fx.has_fft_plans(n)) << n;
    auto const in = noise(seconds(1.0), 8, 0.01);
    EXPECT_GT(peak(render_flushed(r.fx, in, in).l, seconds(0.5), in.size()), 1e-3);

    r.fx.free_fft_plans();
    EXPECT_FALSE(r.fx.has_fft_plans(16384));
    r.fx.reset(r.context);
    r.deliver();
    auto const silent = render_flushed(r.fx, in, in);
    // Only the input at -150 dB remains.
    EXPECT_LT(peak(silent.l, 0, in.size()), 1e-6);
    EXPECT_LT(peak(silent.r, 0, in.size()), 1e-6);

    // A pair that cannot be made leaves the slot without plans; one that can brings the tail back.
    EXPECT_FALSE(r.fx.make_fft_plan_pair(10, 3));
    EXPECT_FALSE(r.fx.has_fft_plans(16384));
    EXPECT_TRUE(r.fx.make_fft_plan_pair(10, 16384));
    EXPECT_GT(peak(render_flushed(r.fx, in, in).l, seconds(0.5), in.size()), 1e-3);
}

TEST(atlantis, a_reset_recovers_from_non_finite_input_and_odd_rates_stay_bounded)
{
    rig r;
    r.deliver();
    wave bad(4096, std::numeric_limits<float>::quiet_NaN());
    render(r.fx, bad, bad);
    r.fx.reset(r.context);
    r.deliver();
    auto const in = noise(seconds(1.0), 9, 0.1);
    auto const out = render_flushed(r.fx, in, in);
    EXPECT_TRUE(clean(out.l) && clean(out.r));
    EXPECT_GT(peak(out.l, seconds(0.5), in.size()), 1e-3);

    for (std::uint32_t sr : {1234u, 12345u, 384000u}) {
        SCOPED_TRACE(sr);
        rig odd(sr);
        odd.set<p::atlantis_shimmer>(1.0f).set<p::atlantis_shimmer_tone>(0.3f).set<p::atlantis_detune_spd>(1200.0f).deliver();
        auto const x = joined(noise(sr, 10, 0.3), silence(sr));
        auto const y = render_flushed(odd.fx, x, x, 17);
        EXPECT_TRUE(clean(y.l) && clean(y.r));
        EXPECT_LT(peak(y.l, 0, x.size()), 10.0);
    }
}

TEST(atlantis, output_is_pinned_bit_for_bit_over_settings_windows_and_call_sizes)
{
    // The effect's generator is seeded by a reset before each run, so the phases repeat exactly. Beside the
    // laws above, this pins every rounding: where the frame's work is done and in what order must not
    // change a bit of it, whatever the call size, window changes included.
    using parameters = distortion_rig::parameter_set;
    struct pinned_case {
        char const* what;
        std::uint32_t rate;
        void (*setting)(parameters&);
        std::vector<output_hash::change> changes;
        std::uint64_t hashes[4];
    };
    pinned_case const cases[] = {
        {"defaults", 48000, [](parameters&) {}, {}, {0x80b95edffab03e39ull, 0x80b95edffab03e39ull, 0x80b95edffab03e39ull, 0x80b95edffab03e39ull}},
        {"everything on, the window growing then shrinking",
         48000,
         [](parameters& s) {
             s.set<p::atlantis_window>(60.0f);
             s.set<p::atlantis_decay>(1.2f);
             s.set<p::atlantis_shimmer>(0.7f);
             s.set<p::atlantis_shimmer_tone>(0.2f);
             s.set<p::atlantis_detune_spd>(600.0f);
             s.set<p::atlantis_detune_shift>(0.4f);
             s.set<p::atlantis_damping>(8.0f);
             s.set<p::atlantis_damping_low>(60.0f);
             s.set<p::atlantis_damping_high>(100.0f);
             s.set<p::atlantis_compressor_threshold>(-30.0f);
             s.set<p::atlantis_compressor_ratio>(4.0f);
             s.set<p::atlantis_ducking_threshold>(-20.0f);
         },
         {{30000, [](parameters& s) { s.set<p::atlantis_window>(310.0f); }},
          {60000,
           [](parameters& s) {
               s.set<p::atlantis_window>(25.0f);
               s.set<p::atlantis_detune_shift>(-1.0f);
           }},
          {61000, [](parameters& s) { s.set<p::atlantis_window>(26.5f); }},
          {62000, [](parameters& s) { s.set<p::atlantis_window>(28.0f); }}},
         {0x61b54d45df5822a0ull, 0x59c3484be1dae387ull, 0xc09eae0efb729dd6ull, 0x7c1d0d44f05269f9ull}},
        {"the longest window at 96 kHz",
         96000,
         [](parameters& s) {
             s.set<p::atlantis_window>(500.0f);
             s.set<p::atlantis_decay>(3.0f);
         },
         {},
         {0xa402156e08f68902ull, 0xa402156e08f68902ull, 0xa402156e08f68902ull, 0xa402156e08f68902ull}},
        {"the shortest window at 44.1 kHz",
         44100,
         [](parameters& s) {
             s.set<p::atlantis_window>(10.0f);
             s.set<p::atlantis_shimmer>(1.0f);
             s.set<p::atlantis_detune_spd>(1200.0f);
             s.set<p::atlantis_detune_shift>(-0.5f);
         },
         {},
         {0x4749307ccb364ad4ull, 0x4749307ccb364ad4ull, 0x4749307ccb364ad4ull, 0x4749307ccb364ad4ull}},
    };
    auto const left = output_hash::gapped_noise(96000, 3);
    auto const right = output_hash::gapped_noise(96000, 4);
    for (auto const& c : cases) {
        for (std::size_t b = 0; b < std::size(output_hash::block_sizes); ++b) {
            unsigned const block = output_hash::block_sizes[b];
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
            distortion_rig::slot_rig<29> rig(c.rate, 0, 333);
            c.setting(rig.parameters);
            rig.reseed(20261218u);
            auto const hash = output_hash::hash_run(rig, left, right, block, c.changes);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

// The same over the inputs at the edges of the arithmetic (impulses, signed zeros, subnormals, a
// non-finite burst) in calls of 128 frames and of drawn sizes from 1: the defaults, everything on with
// the window growing to its longest, and every setting at an end of its range. Each run seeds the
// effect's generator by a reset at its start, so the phases repeat.
TEST(atlantis, output_at_the_edges_is_pinned_bit_for_bit)
{
    using rig = distortion_rig::slot_rig<29>;
    using change = output_hash::rig_change<rig>;
    auto const seeded = [](void (*setting)(distortion_rig::parameter_set&)) {
        return change{0, [setting](rig& g) {
                          g.reseed(20261219u);
                          setting(g.parameters);
                      }};
    };
    std::vector<change> const runs[] = {
        {seeded([](distortion_rig::parameter_set&) {})},
        {seeded([](distortion_rig::parameter_set& s) {
             s.set<p::atlantis_window>(60.0f); s.set<p::atlantis_decay>(1.2f); s.set<p::atlantis_shimmer>(0.7f);
             s.set<p::atlantis_shimmer_tone>(0.2f); s.set<p::atlantis_detune_spd>(600.0f);
             s.set<p::atlantis_detune_shift>(0.4f); s.set<p::atlantis_damping>(8.0f);
             s.set<p::atlantis_damping_low>(60.0f); s.set<p::atlantis_damping_high>(100.0f);
             s.set<p::atlantis_compressor_threshold>(-30.0f); s.set<p::atlantis_compressor_ratio>(4.0f);
             s.set<p::atlantis_ducking_threshold>(-20.0f);
         }),
         {12000, [](rig& g) { g.parameters.set<p::atlantis_window>(500.0f); }}},
        {seeded([](distortion_rig::parameter_set& s) {
             s.set<p::atlantis_window>(10.0f); s.set<p::atlantis_decay>(5.0f); s.set<p::atlantis_shimmer>(1.0f);
             s.set<p::atlantis_shimmer_tone>(0.3f); s.set<p::atlantis_detune_spd>(1200.0f);
             s.set<p::atlantis_detune_shift>(1.0f); s.set<p::atlantis_damping>(100.0f);
             s.set<p::atlantis_damping_low>(71.2131f); s.set<p::atlantis_damping_high>(43.349957f);
             s.set<p::atlantis_compressor_threshold>(-60.0f); s.set<p::atlantis_compressor_ratio>(10.0f);
             s.set<p::atlantis_ducking_threshold>(-40.0f); s.set<p::atlantis_ducking_speed>(100.0f);
         }),
         {9000, [](rig& g) { g.parameters.set<p::atlantis_decay>(0.01f); g.parameters.set<p::atlantis_detune_shift>(-1.0f); }},
         {15000, [](rig& g) { g.parameters.set<p::atlantis_window>(37.3f); g.parameters.set<p::atlantis_ducking_speed>(0.0f); }}},
    };
    auto const edges = output_hash::hash_edge_runs<29>(runs);
    EXPECT_EQ(edges, 0xbf37b45dfe5b429dull) << std::hex << edges;
}

} // namespace
