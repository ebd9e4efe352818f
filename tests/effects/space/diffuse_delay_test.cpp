// ":Delay Qelm RazivIred": the tap layout from tempo, ratios, tap difference, desync and diffusion, the
// decay and filter laws of its set-up, the routing of impulses through the lines, the tap modulator's
// swing, what clears the lines, and the band-pass over its whole range.

#include "effects/space/diffuse_delay.h"

#include "support/delay_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>

#include <xmmintrin.h>

namespace {

using namespace delay_kit;
using qelm::diffuse_delay;
namespace p = qelm::parameters;

constexpr double internal_rate = 33600.0;

// At the internal rate the resampler passes frames straight through, so times are in internal samples.
struct rig : delivery_rig<51, diffuse_delay> {
    explicit rig(double bpm = 120.0, std::uint32_t host_rate = 33600) : delivery_rig(host_rate, bpm) {}
};

// The stage lengths that decide which diffusers fit into a tap.
constexpr double stage_length[4][4] = {
    {225, 556, 441, 341}, {351, 773, 426, 566}, {343, 233, 922, 534}, {161, 523, 1171, 1821}};

double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(diffuse_delay, tempo_sets_the_beat_the_delay_length_and_the_ring)
{
    // u = 33600 x 60 / bpm samples per beat, 16 units to a beat; the ring is 2 u + 167 rounded up to a
    // power of two. Without a host tempo the standard 120 BPM holds.
    struct tempo_case {
        double bpm;
        float sixteenths;
        double beat;
        float length;
        std::uint32_t ring;
    };
    for (auto const c : {tempo_case{120.0, 6.0f, 16800.0, 6300.0f, 65536}, tempo_case{0.0, 6.0f, 16800.0, 6300.0f, 65536},
                         tempo_case{120.0, 32.0f, 16800.0, 33600.0f, 65536},
                         tempo_case{std::numeric_limits<double>::quiet_NaN(), 32.0f, 16800.0, 33600.0f, 65536},
                         tempo_case{60.0, 32.0f, 33600.0, 67200.0f, 131072},
                         tempo_case{240.0, 0.5f, 8400.0, 262.5f, 32768}}) {
        SCOPED_TRACE(c.bpm);
        rig r(c.bpm);
        r.set<p::diffuse_delay_sixteenths>(c.sixteenths).deliver();
        EXPECT_DOUBLE_EQ(r.fx.samples_per_beat(), c.beat);
        EXPECT_FLOAT_EQ(r.fx.delay_length(), c.length);
        EXPECT_EQ(r.fx.ring_frames(), c.ring);
    }
}

TEST(diffuse_delay, a_new_length_glides_at_3_Hz_and_a_new_mode_recomputes_the_taps)
{
    // The delay-time smoother: state <- target + (state - target) x exp(-2 pi 3 / 33600) per frame.
    rig r;
    r.set<p::diffuse_delay_mod_depth>(0.0f).set<p::diffuse_delay_diffusion>(0.0f).deliver();
    render(r.fx, silence(67200), silence(67200));
    double const from = r.fx.smoothed_delay(0);
    EXPECT_NEAR(from, 6300.0, 0.5);
    r.set<p::diffuse_delay_sixteenths>(7.0f).deliver(); // 7350 samples
    render(r.fx, silence(3360), silence(3360));
    double const expected = 7350.0 + (from - 7350.0) * std::exp(-2.0 * std::numbers::pi * 3.0 * 3360.0 / internal_rate);
    EXPECT_NEAR(r.fx.smoothed_delay(0), expected, 0.5);

    // The mode decides whether the second ratio counts, so a new mode alone lays the taps out again.
    rig m;
    m.set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_ratio_tap34>(11.0f).deliver(); // "1:2", unused in Ping-Pong
    EXPECT_NEAR(m.fx.read_length(3), 6300.0, 0.01);
    m.set<p::diffuse_delay_mode>(3.0f).deliver();
    EXPECT_NEAR(m.fx.read_length(2), 3150.0, 0.01);
    EXPECT_NEAR(m.fx.read_length(3), 6300.0, 0.01);
}

TEST(diffuse_delay, defaults_enable_every_stage_and_read_each_tap_short_of_its_target_by_its_stages)
{
    rig r;
    r.deliver();
    EXPECT_EQ(r.fx.stage_mask(), 0xffff);
    // Target 6300 - 176 for every tap; the stages take sqrt(0.1) times their lengths from it; the read
    // adds the 176 back.
    for (int k = 0; k < 4; ++k) {
        double const stages = std::sqrt(0.1) * (stage_length[k][0] + stage_length[k][1] + stage_length[k][2] + stage_length[k][3]);
        EXPECT_NEAR(r.fx.read_length(k), 6300.0 - stages, 0.01) << k;
        EXPECT_NEAR(r.fx.tap_gain(k), 0.50097, 5e-6) << k;
        EXPECT_NEAR(r.fx.diffuser_coefficient(k), -0.05, 1e-7) << k;
    }
    // The same to one decimal.
    EXPECT_NEAR(r.fx.read_length(0), 5805.7, 0.05);
    EXPECT_NEAR(r.fx.read_length(1), 5630.9, 0.05);
    EXPECT_NEAR(r.fx.read_length(2), 5657.4, 0.05);
    EXPECT_NEAR(r.fx.read_length(3), 5137.5, 0.05);
}

TEST(diffuse_delay, the_tap_gain_loses_60_dB_over_20_fb_plus_a_millisecond)
{
    // fb = 0.004 + x^2 x 9.96e-5; a tap's gain is 0.001^((t + 176) / (33600 T60)) with its target t.
    struct decay_case {
        float feedback;
        double fb;
        double t60;
    };
    for (auto const c : {decay_case{0.0f, 0.004, 0.081}, decay_case{30.0f, 0.09364, 1.8738},
                         decay_case{50.0f, 0.253, 5.061}, decay_case{100.0f, 1.0, 20.001}}) {
        SCOPED_TRACE(c.feedback);
        rig r;
        r.set<p::diffuse_delay_feedback>(c.feedback).deliver();
        EXPECT_NEAR(r.fx.feedback(), c.fb, 1e-6);
        double const t60 = 6300.0 * std::log(0.001) / (internal_rate * std::log(r.fx.tap_gain(0)));
        EXPECT_NEAR(t60, c.t60, 2e-4 * c.t60);
    }
}

TEST(diffuse_delay, the_routings_only_move_energy_between_the_lines)
{
    // The routings permute the taps and turn them by orthogonal rotations, and the level normalisation
    // makes every line as loud as what enters it: the tail of every mode falls at the rate of the loop
    // gains alone, the same for all. At full diffusion each tap's loop has its full target length, so
    // the gain law's 60 dB in 20 fb + 0.001 = 1.8738 s (32 dB/s) bounds it; the diffusers' all-passes
    // hold some frequencies longer, which slows the broadband tail below that.
    auto const slope = [](int mode) {
        rig r;
        r.set<p::diffuse_delay_mode>(float(mode)).set<p::diffuse_delay_diffusion>(100.0f).deliver();
        std::size_t const burst = 3360, n = burst + 2 * 33600;
        auto const out = render_flushed(r.fx, joined(seeded_noise(burst, 7, 0.5f), silence(n - burst)),
                                        joined(seeded_noise(burst, 8, 0.5f), silence(n - burst)));
        auto const energy = [&](double from_s) {
            double e = 0.0;
            for (auto k = burst + std::size_t(from_s * internal_rate); k < burst + std::size_t((from_s + 0.4) * internal_rate); ++k)
                e += double(out.l[k]) * out.l[k] + double(out.r[k]) * out.r[k];
            return e;
        };
        return 10.0 * std::log10(energy(0.5) / energy(1.5)); // dB over one second
    };
    double const permuted = slope(1); // "Ping-Pong" only exchanges lines
    EXPECT_LT(permuted, 60.0 / 1.8738);
    EXPECT_GT(permuted, 20.0);
    for (int const mode : {0, 2, 3, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_NEAR(slope(mode), permuted, 1.5) << mode;
}

TEST(diffuse_delay, ratios_tap_difference_and_desync_shape_the_four_taps)
{
    // At diffusion 0 the stages take nothing, so a tap reads at max(L r, 176) - desync, L = 6300.
    struct layout_case {
        char const* what;
        int mode, ratio12, ratio34;
        float tap_diff, desync;
        double r[4];
    };
    double const k8 = 8.0 / 9.0;
    for (auto const& c : {
             layout_case{"1:2 pairs taps 0-1 against 2-3", 1, 11, 0, 0, 0, {0.5, 0.5, 1, 1}},
             layout_case{"the second ratio counts from L-C-R on", 3, 11, 10, 0, 0, {0.5, 1, 1, 2.0 / 3.0}},
             layout_case{"the second ratio is ignored in Ping-Pong", 1, 0, 11, 0, 0, {1, 1, 1, 1}},
             layout_case{"an unnamed mode plays Ping-Pong", 20, 0, 11, 0, 0, {1, 1, 1, 1}},
             layout_case{"-50 halves taps 0 and 1", 1, 0, 0, -50, 0, {0.5, 0.5, 1, 1}},
             layout_case{"+50 halves taps 2 and 3", 1, 0, 0, 50, 0, {1, 1, 0.5, 0.5}},
             layout_case{"+50 with 9:8 halves tap 3, the one not at 1", 1, 2, 0, 50, 0, {1, 1, k8, k8 / 2}},
             layout_case{"-50 with 8:9 halves tap 1, the one not at 1", 1, 1, 0, -50, 0, {k8, k8 / 2, 1, 1}},
             layout_case{"an unnamed ratio gives no length", 1, 25, 0, 0, 0, {0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(c.what);
        rig r;
        r.set<p::diffuse_delay_diffusion>(0.0f)
            .set<p::diffuse_delay_mode>(float(c.mode))
            .set<p::diffuse_ratio_tap12>(float(c.ratio12))
            .set<p::diffuse_ratio_tap34>(float(c.ratio34))
            .set<p::diffuse_delay_tap_diff>(c.tap_diff)
            .deliver();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r.fx.read_length(k), std::max(6300.0 * c.r[k], 176.0), 0.01) << k;
    }

    // Desync shortens taps 1 to 3 by 100 phi, 100 phi^2 and 100 phi^3 samples, never below the 176.
    rig d;
    d.set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_delay_desync>(100.0f).deliver();
    double const phi = std::numbers::phi;
    EXPECT_NEAR(d.fx.read_length(0), 6300.0, 0.01);
    EXPECT_NEAR(d.fx.read_length(1), 6300.0 - 100 * phi, 0.01);
    EXPECT_NEAR(d.fx.read_length(2), 6300.0 - 100 * phi * phi, 0.01);
    EXPECT_NEAR(d.fx.read_length(3), 6300.0 - 100 * phi * phi * phi, 0.01);
    d.set<p::diffuse_delay_sixteenths>(0.5f).deliver(); // L = 525, targets 349
    EXPECT_NEAR(d.fx.read_length(3), 176.0, 1e-3);
}

TEST(diffuse_delay, full_diffusion_enables_a_stage_only_where_it_still_fits)
{
    // L = 525: every target is 349 samples; a stage of length n fits while n <= what is left.
    rig r;
    r.set<p::diffuse_delay_diffusion>(100.0f).set<p::diffuse_delay_sixteenths>(0.5f).deliver();
    // Tap 0 takes 225 (124 left), tap 1 nothing (351 > 349), tap 2 takes 343, tap 3 takes 161.
    EXPECT_EQ(r.fx.stage_mask(), 0x1101);
    EXPECT_NEAR(r.fx.read_length(0), 176.0 + 124.0, 1e-3);
    EXPECT_NEAR(r.fx.read_length(1), 525.0, 1e-3);
    EXPECT_NEAR(r.fx.read_length(2), 176.0 + 6.0, 1e-3);
    EXPECT_NEAR(r.fx.read_length(3), 176.0 + 188.0, 1e-3);
    EXPECT_NEAR(r.fx.diffuser_coefficient(0), -0.5, 1e-7);
}

TEST(diffuse_delay, damping_and_band_pass_frequencies_follow_their_notes)
{
    // Damping notes 72 + 55 d' + s (-10, -10/3, +10/3, +10), at most 127; coefficient g / (1 + g) with
    // g = tan(pi f / 33600).
    struct damping_case {
        float damp, spread;
        double notes[4];
    };
    for (auto const& c : {damping_case{15.0f, 0.0f, {118.75, 118.75, 118.75, 118.75}},
                          damping_case{0.0f, 100.0f, {117.0, 123.666667, 127.0, 127.0}},
                          damping_case{100.0f, -60.0f, {78.0, 74.0, 70.0, 66.0}}}) {
        SCOPED_TRACE(c.damp);
        rig r;
        r.set<p::diffuse_delay_damp>(c.damp).set<p::diffuse_delay_freq_spread>(c.spread).deliver();
        for (int k = 0; k < 4; ++k) {
            double const g = std::tan(std::numbers::pi * note_hz(c.notes[k]) / internal_rate);
            EXPECT_NEAR(r.fx.damping_coefficient(k), g / (1.0 + g), 2e-6) << k;
        }
    }

    // Band-pass notes b + s (-3, -1, +1, +3), at most 104.90135; weight w |w|.
    struct bandpass_case {
        float note, spread, wet;
        double notes[4];
        double weight;
    };
    for (auto const& c : {bandpass_case{104.901f, 100.0f, -50.0f, {101.901, 103.901, 104.90135, 104.90135}, -0.25},
                          bandpass_case{69.0f, 0.0f, 30.0f, {69, 69, 69, 69}, 0.09},
                          bandpass_case{60.0f, -50.0f, 100.0f, {61.5, 60.5, 59.5, 58.5}, 1.0}}) {
        SCOPED_TRACE(c.note);
        rig r;
        r.set<p::diffuse_bp_freq>(c.note).set<p::diffuse_delay_freq_spread>(c.spread).set<p::diffuse_bp_wet_dry>(c.wet).deliver();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r.fx.bandpass_hz(k), note_hz(c.notes[k]), 2e-5 * note_hz(c.notes[k])) << k;
        EXPECT_NEAR(r.fx.bandpass_weight(), c.weight, 1e-6);
    }
}

TEST(diffuse_delay, transients_set_opposite_amounts_and_high_pass_its_corner)
{
    struct transient_case {
        float x;
        float amount;
    };
    for (auto const c : {transient_case{100.0f, 0.8f}, transient_case{-100.0f, -0.8f}, transient_case{25.0f, 0.2f}}) {
        rig r;
        r.set<p::diffuse_delay_transients>(c.x).deliver();
        EXPECT_NEAR(r.fx.transient_detector().attack_amount(), c.amount, 1e-7);
        EXPECT_NEAR(r.fx.transient_detector().decay_amount(), -c.amount, 1e-7);
        EXPECT_EQ(r.fx.transient_detector().gain_smoothing(), 0.5f);
        EXPECT_EQ(r.fx.transient_detector().sample_rate(), 33600.0f);
    }
    // A one-pole high-pass at 4 + 396 h^2 Hz.
    for (float const x : {0.0f, 25.0f, 100.0f}) {
        rig r;
        r.set<p::diffuse_delay_hipass>(x).deliver();
        double const h = x / 100.0;
        EXPECT_NEAR(r.fx.hipass_coefficient(), std::exp(-2.0 * std::numbers::pi * (4.0 + 396.0 * h * h) / internal_rate), 1e-6) << x;
    }
}

TEST(diffuse_delay, unnamed_choices_play_a_named_mode_and_shape)
{
    for (int const mode : {0, 5, 11, 12, 20, 31}) {
        rig r;
        r.set<p::diffuse_delay_mode>(float(mode)).deliver();
        EXPECT_EQ(r.fx.routing(), mode < 12 ? mode : 1) << mode;
    }
    for (int const shape : {0, 3, 4, 9}) {
        rig r;
        r.set<p::diffuse_delay_mod_mode>(float(shape)).deliver();
        EXPECT_EQ(r.fx.modulation_shape_in_use(), shape < 4 ? shape : 0) << shape;
    }
}

// The first sample at which |x| exceeds `level`, or the length.
std::size_t onset(wave const& x, double level, std::size_t from = 0)
{
    for (std::size_t k = from; k < x.size(); ++k)
        if (std::abs(x[k]) > level)
            return k;
    return x.size();
}

TEST(diffuse_delay, a_right_only_input_repeats_only_where_the_right_input_enters)
{
    // Modes 5 to 10 take the left input alone; the others feed the right one into some line.
    for (int mode = 0; mode < 12; ++mode) {
        rig r;
        r.set<p::diffuse_delay_mode>(float(mode)).deliver();
        auto const out = render_flushed(r.fx, silence(20000), impulse_at(100, 20000));
        double const loudest = std::max(peak(out.l, 0, out.l.size()), peak(out.r, 0, out.r.size()));
        if (mode >= 5 && mode <= 10)
            EXPECT_EQ(loudest, 0.0) << mode;
        else
            EXPECT_GT(loudest, 1e-3) << mode;
    }
}

TEST(diffuse_delay, ping_pong_repeats_a_left_impulse_first_left_then_right)
{
    // Diffusion 0: every stage is a plain delay of its base length and the rotation is still. A read at
    // a whole delay n gives the sample written n + 1 frames before (plus the interpolator's 0.418), so
    // tap k sounds 6301 + its four stages' lengths + 4 frames after what enters its line.
    rig r;
    r.set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_delay_mod_depth>(0.0f).deliver();
    auto const out = render_flushed(r.fx, impulse_at(0, 40000), silence(40000));
    auto const pass = [](int k) { return 6301.0 + stage_length[k][0] + stage_length[k][1] + stage_length[k][2] + stage_length[k][3] + 4.0; };
    // Lines 0 and 1 take the left input; taps 0 and 1 sound left. Line 2 takes tap 1 and line 3 tap 0,
    // and taps 2 and 3 sound right: the right side's first repeat is tap 1 then tap 2.
    EXPECT_NEAR(double(onset(out.l, 1e-3)), pass(0), 3.0);
    EXPECT_NEAR(double(onset(out.r, 1e-3)), pass(1) + pass(2), 3.0);
}

TEST(diffuse_delay, the_chained_modes_pan_each_pass_of_a_left_impulse_by_its_tap)
{
    // Diffusion 0 stills the rotation: modes 5 to 10 chain line 0 -> 1 -> 2 -> 3, and only line 0 hears
    // the input. The first pass is tap 0 alone, the second tap 1 alone (6300 + stages later), each panned
    // by its output pair (sqrt 2 cos, sqrt 2 sin): left/right 1.2247 / 0.7071 = sqrt 3 for left-centre, its
    // inverse for right-centre, 1 for centre, no right for left and no left for right.
    struct pan_case {
        int mode;
        double first, second; // left over right; infinity: right silent; 0: left silent
    };
    double const inf = std::numeric_limits<double>::infinity();
    double const s3 = std::sqrt(3.0);
    for (auto const c : {pan_case{5, inf, 1.0}, pan_case{6, inf, s3}, pan_case{7, s3, 0.0}, pan_case{8, inf, 1.0 / s3},
                         pan_case{9, s3, 1.0 / s3}, pan_case{10, inf, 0.0}}) {
        SCOPED_TRACE(c.mode);
        rig r;
        r.set<p::diffuse_delay_mode>(float(c.mode)).set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_delay_mod_depth>(0.0f).deliver();
        auto const out = render_flushed(r.fx, impulse_at(0, 24000), silence(24000));
        // Tap 0 sounds from 6300 + 1563 samples on, tap 1 from 6300 + 1563 + 6300 + 2116.
        for (auto const& [from, to, ratio] : {std::tuple{7000u, 15000u, c.first}, std::tuple{16000u, 24000u, c.second}}) {
            double const l = peak(out.l, from, to), r_ = peak(out.r, from, to);
            ASSERT_GT(std::max(l, r_), 1e-3) << from;
            // A silent side holds at most the high-pass tail of the pass before (some 1e-20).
            if (std::isinf(ratio))
                EXPECT_LT(r_, 1e-12 * l) << from;
            else if (ratio == 0.0)
                EXPECT_LT(l, 1e-12 * r_) << from;
            else
                EXPECT_NEAR(l / r_, ratio, 1e-5 * ratio) << from;
        }
    }

    // "Ping-Pong Stereo" keeps the two sides apart: line 0 -> 1 -> 0 from the left, 2 -> 3 -> 2 from the right.
    rig r;
    r.set<p::diffuse_delay_mode>(2.0f).set<p::diffuse_delay_diffusion>(0.0f).deliver();
    auto const out = render_flushed(r.fx, impulse_at(0, 40000), silence(40000));
    EXPECT_GT(peak(out.l, 0, 40000), 1e-3);
    EXPECT_EQ(peak(out.r, 0, 40000), 0.0);
}

TEST(diffuse_delay, tilt_ducking_and_output_gain_scale_the_wet_signal_by_their_laws)
{
    // Everything else in the path scales with its input (the line levels are normalised to what enters
    // them), so a setting's effect is the ratio of the settled outputs with and without it.
    struct gain_case {
        char const* what;
        double hz;
        float tilt, threshold, gain;
        double db, tolerance;
    };
    for (auto const& c : {
             gain_case{"tilt lifts the highs", 12000.0, 14.0f, 12.0f, -10.0f, 14.0, 0.5},
             gain_case{"tilt cuts the lows", 40.0, 14.0f, 12.0f, -10.0f, -14.0, 0.5},
             gain_case{"tilt leaves its pivot between", 330.0, 14.0f, 12.0f, -10.0f, 0.0, 0.5},
             // A 0.5 sine has a level of 0.3536: ducked to 0.01 of it, -30.97 dB.
             gain_case{"ducking holds the level at the threshold", 1000.0, 0.0f, -40.0f, -10.0f, -30.97, 0.3},
             gain_case{"output gain", 1000.0, 0.0f, 12.0f, 2.0f, 12.0, 0.01},
         }) {
        SCOPED_TRACE(c.what);
        auto const settled = [&](float tilt, float threshold, float gain) {
            rig r;
            r.set<p::diffuse_delay_tilt>(tilt)
                .set<p::diffuse_delay_ducking_threshold>(threshold)
                .set<p::diffuse_delay_gain>(gain)
                .deliver();
            wave x(3 * 33600);
            for (std::size_t k = 0; k < x.size(); ++k)
                x[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * c.hz * double(k) / internal_rate));
            auto const out = render_flushed(r.fx, x, x);
            double e = 0.0;
            for (std::size_t k = 2 * 33600; k < x.size(); ++k)
                e += double(out.l[k]) * out.l[k] + double(out.r[k]) * out.r[k];
            return e;
        };
        double const db = 10.0 * std::log10(settled(c.tilt, c.threshold, c.gain) / settled(0.0f, 12.0f, -10.0f));
        EXPECT_NEAR(db, c.db, c.tolerance);
    }
}

TEST(diffuse_delay, the_tap_modulator_swings_by_160_samples_at_full_depth_and_80_in_random)
{
    // A frequency of 0 holds the phases a quarter cycle apart: lanes 1 and 3 sit at +1 and -1.
    struct still_case {
        int shape;
        double lane1, lane3;
    };
    for (auto const c : {still_case{1, 160.0, -160.0}, still_case{2, 160.0, -160.0}, still_case{3, 160.0, -160.0},
                         still_case{0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.shape);
        rig r;
        r.set<p::diffuse_delay_mod_mode>(float(c.shape))
            .set<p::diffuse_delay_mod_freq>(0.0f)
            .set<p::diffuse_delay_mod_depth>(100.0f)
            .set<p::diffuse_ratio_tap12>(25.0f) // no length: every tap reads at 176
            .deliver();
        render(r.fx, silence(40000), silence(40000));
        // The single-precision smoother stops where a step falls below half a unit in the last place
        // (some 0.03 samples short of its target near 300).
        EXPECT_NEAR(r.fx.smoothed_delay(0), 176.0, 0.05);
        EXPECT_NEAR(r.fx.smoothed_delay(1), 176.0 + c.lane1, 0.05);
        EXPECT_NEAR(r.fx.smoothed_delay(3), 176.0 + c.lane3, 0.05); // down to the shortest read, 16
    }

    // "Random" draws targets in -0.5 .. 0.5 at every wrap: at 12 Hz and full depth a tap wanders within
    // +-80 samples of its read length and uses most of that range.
    rig r;
    r.set<p::diffuse_delay_mod_freq>(12.0f).set<p::diffuse_delay_mod_depth>(100.0f).deliver();
    render(r.fx, silence(67200), silence(67200)); // past the glide from the base length
    double lowest = 1e9, highest = -1e9;
    for (int block = 0; block < 400; ++block) {
        render(r.fx, silence(128), silence(128));
        double const d = r.fx.smoothed_delay(2) - r.fx.read_length(2);
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    EXPECT_GE(lowest, -80.0);
    EXPECT_LE(highest, 80.0);
    EXPECT_GT(highest - lowest, 60.0);
}

TEST(diffuse_delay, a_mode_or_ratio_change_silences_the_tail_and_a_new_length_glides)
{
    struct change_case {
        char const* what;
        float mode, ratio12, ratio34, sixteenths;
        bool silences;
    };
    for (auto const& c : {change_case{"mode", 0, 0, 0, 6, true}, change_case{"first ratio", 1, 3, 0, 6, true},
                          change_case{"second ratio, unused in Ping-Pong", 1, 0, 3, 6, true},
                          change_case{"delay length", 1, 0, 0, 7, false}}) {
        SCOPED_TRACE(c.what);
        rig r;
        r.deliver();
        wave const burst = joined(seeded_noise(3000, 5, 0.5f), silence(12000));
        auto const before = render_flushed(r.fx, burst, burst);
        double const ringing = peak(before.l, 12000, 15000);
        ASSERT_GT(ringing, 1e-3);
        r.set<p::diffuse_delay_mode>(c.mode)
            .set<p::diffuse_ratio_tap12>(c.ratio12)
            .set<p::diffuse_ratio_tap34>(c.ratio34)
            .set<p::diffuse_delay_sixteenths>(c.sixteenths)
            .deliver();
        // Over the shortest new read length (4843 samples for "7:8"), what was in the lines is gone
        // after the few samples in which the interpolators' states die away.
        auto const after = render_flushed(r.fx, silence(4500), silence(4500));
        double const left = std::max(peak(after.l, 64, 4500), peak(after.r, 64, 4500));
        if (c.silences)
            EXPECT_LT(left, 1e-6 * ringing);
        else
            EXPECT_GT(left, 0.1 * ringing);
    }
}

TEST(diffuse_delay, the_band_pass_stays_finite_and_bounded_over_its_whole_range)
{
    // Full-scale noise driven by +-11 dB into the band-pass at every centre from its lowest note to the
    // frequency limit, resonance 0 to 1 (of which R is twice).
    for (float const resonance : {0.0001f, 0.5f, 1.0f}) {
        for (float const drive : {0.28183829f, 1.0f, 3.5481339f}) {
            diffuse_delay::bandpass bp;
            float const hz[4] = {80.0f, 440.0f, 2000.0f, 4535.73f};
            for (int k = 0; k < 4; ++k)
                bp.tune(k, hz[k], resonance);
            auto const x = seeded_noise(33600, 9, 1.0f);
            float largest = 0.0f;
            for (std::size_t n = 0; n < x.size(); n += 4) {
                auto const y = bp.run({x[n] * drive, x[n + 1] * drive, x[n + 2] * drive, x[n + 3] * drive});
                for (float v : y) {
                    ASSERT_TRUE(std::isfinite(v)) << resonance << " " << drive;
                    largest = std::max(largest, std::abs(v));
                }
            }
            // The integrators' inputs are saturated to about 1: a step of G (at most 0.53) per frame
            // against the same leak keeps the output near the saturator's range.
            EXPECT_LT(largest, 4.0f) << resonance << " " << drive;
            EXPECT_GT(largest, 0.01f) << resonance << " " << drive;
        }
    }

    // Each frame solves the two integrators' implicit equations: with Tn the saturator, a = u + p1 +
    // lim(0.95 R p2), b = a - p2 and the previous solution (s_a, s_b),
    //   p1 = s_a - G (Tn(a_prev) + Tn(a)),  p2 = s_b + G (Tn(b_prev) + Tn(b)).
    auto const tn = [](double v) {
        double const a = std::abs(v);
        return v * (2.4555075 + 2.4555075 * a + 0.89322984 * v * v + 0.82122666 * a * v * v) /
               (2.4450665 + a * (1.0 + 0.8146427 * a) * (v * v + 2.4450665));
    };
    {
        diffuse_delay::bandpass bp;
        for (int k = 0; k < 4; ++k)
            bp.tune(k, 200.0f * float(k + 1), 0.25f * float(k + 1));
        auto const x = seeded_noise(4000, 11, 1.0f);
        double worst = 0.0;
        for (std::size_t n = 0; n < x.size(); n += 4) {
            auto const s_a = bp.p1, s_b = bp.p2;
            diffuse_delay::quad const u = {x[n], x[n + 1], x[n + 2], x[n + 3]};
            bp.run(u);
            for (int k = 0; k < 4; ++k) {
                double const rk = 0.95 * bp.r[k];
                auto const a_of = [&](double p1, double p2) { return u[k] + p1 + std::clamp(rk * p2, -1.0, 1.0); };
                double const a0 = a_of(s_a[k], s_b[k]), a1 = a_of(bp.p1[k], bp.p2[k]);
                double const f1 = bp.p1[k] - s_a[k] + bp.g[k] * (tn(a0) + tn(a1));
                double const f2 = bp.p2[k] - s_b[k] - bp.g[k] * (tn(a0 - s_b[k]) + tn(a1 - bp.p2[k]));
                worst = std::max(worst, std::abs(f1) + std::abs(f2));
            }
        }
        EXPECT_LT(worst, 1e-5); // single precision: a few ulps of the states
    }

    // The same extremes through the whole effect, at a host rate, envelope follow at both ends.
    for (float const follow : {-100.0f, 100.0f}) {
        for (float const drive : {-100.0f, 100.0f}) {
            rig r(120.0, 48000);
            r.set<p::diffuse_bp_wet_dry>(100.0f)
                .set<p::diffuse_bp_reso>(100.0f)
                .set<p::diffuse_bp_drive>(drive)
                .set<p::diffuse_bp_envfollow>(follow)
                .set<p::diffuse_delay_feedback>(100.0f)
                .deliver();
            auto const x = seeded_noise(96000, 3, 1.0f);
            auto const out = render_flushed(r.fx, x, seeded_noise(96000, 4, 1.0f));
            EXPECT_TRUE(clean(out.l) && clean(out.r)) << follow << " " << drive;
            EXPECT_LT(std::max(peak(out.l, 0, out.l.size()), peak(out.r, 0, out.r.size())), 10.0) << follow << " " << drive;
        }
    }
}

TEST(diffuse_delay, the_band_pass_wet_amount_narrows_the_lines_to_its_band)
{
    // Two tones at once (a single tone would be restored to its level by the normalisation): with the
    // band-pass at 440 Hz in full, 5 kHz loses most of its share of the repeats; the signed weight -1
    // mixes the band in inverted, which the share does not see.
    auto const share = [](float wet) {
        rig r;
        r.set<p::diffuse_bp_wet_dry>(wet).deliver();
        wave x(3 * 33600);
        for (std::size_t k = 0; k < x.size(); ++k) {
            double const t = double(k) / internal_rate;
            x[k] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 5000.0 * t));
        }
        auto const out = render_flushed(r.fx, x, x);
        auto const power = [&](double hz) { return power_at(out.l, 2 * 33600, x.size(), hz, internal_rate); };
        return 10.0 * std::log10(power(5000.0) / power(440.0));
    };
    double const open = share(0.0);
    EXPECT_LT(share(100.0), open - 10.0);
    EXPECT_LT(share(-100.0), open - 10.0);
    EXPECT_NEAR(share(30.0), open, 6.0); // a weight of 0.09 keeps most of the line as it was
}

TEST(diffuse_delay, the_line_filters_shape_the_first_repeat_by_their_laws)
{
    // "Ping-Pong Stereo" at diffusion 0: the left output is tap 0 alone, whose line hears the left input
    // through plain delays. The first repeat has passed the line filters once: the one-pole high-pass
    // (coefficient c) and the damping one-pole (g / (1 + g)), of which kd = gain0^(3.5 (1 - d')) of the
    // high band is kept. The level normalisation scales both tones alike, so the ratio of two tones in
    // the repeat against the input is |H(5 kHz) / H(440 Hz)|.
    using cplx = std::complex<double>;
    struct damping_case {
        float damp;
    };
    for (auto const c : {damping_case{0.0f}, damping_case{50.0f}, damping_case{100.0f}}) {
        SCOPED_TRACE(c.damp);
        rig r;
        r.set<p::diffuse_delay_mode>(2.0f).set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_delay_mod_depth>(0.0f)
            .set<p::diffuse_delay_damp>(c.damp).deliver();
        std::size_t const n = 14000;
        wave x(n, 0.0f);
        for (std::size_t k = 0; k < 6000; ++k) {
            double const t = double(k) / internal_rate;
            x[k] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 5000.0 * t));
        }
        auto const out = render_flushed(r.fx, x, x);
        // Input 2000 .. 5500 comes back 6301 + 1563 + 5 samples later.
        std::size_t const from = 2000 + 7869, to = 5500 + 7869;
        double const measured = 10.0 * std::log10(power_at(out.l, from, to, 5000.0, internal_rate) /
                                                  power_at(out.l, from, to, 440.0, internal_rate));

        double const d = 1.0 - c.damp / 100.0;
        double const note = 72.0 + 55.0 * d;
        double const g = std::tan(std::numbers::pi * std::min(note_hz(note), note_hz(127.0)) / internal_rate);
        double const kd = std::pow(double(r.fx.tap_gain(0)), 3.5 * (1.0 - d));
        double const hc = r.fx.hipass_coefficient();
        auto const response = [&](double hz) {
            cplx const zi = std::polar(1.0, -2.0 * std::numbers::pi * hz / internal_rate); // z^-1
            cplx const hp = 1.0 - (1.0 - hc) * zi / (1.0 - hc * zi);
            cplx const lp = g * (1.0 + zi) / ((1.0 + g) + (g - 1.0) * zi);
            return std::abs(hp * (lp + kd * (1.0 - lp)));
        };
        double const expected = 20.0 * std::log10(response(5000.0) / response(440.0));
        EXPECT_NEAR(measured, expected, 0.3);
    }
}

// Flush-to-zero and denormals-are-zero on, as the mixer sets them, or both off, whatever the thread had.
class denormal_mode {
public:
    explicit denormal_mode(bool flushed) : saved_(_mm_getcsr())
    {
        _mm_setcsr(flushed ? saved_ | 0x8040u : saved_ & ~0x8040u);
    }
    ~denormal_mode() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

TEST(diffuse_delay, a_tap_gain_beyond_float_range_keeps_the_line_filters_finite)
{
    // Feedback 0 over 32 units at a slow tempo: tap 0 loses 60 dB in 0.081 s but waits over a second, a
    // gain of 10^-40 (at 110 BPM, subnormal) to 10^-75 (at 60 BPM, below float's range), which
    // flush-to-zero makes 0. The damping filter keeps gain0^(3.5 (1 - d')) of the high band: at most
    // 10^-40 with damping, 1 with none, never NaN. A NaN in a line comes out one delay later, so the
    // run lasts past two.
    struct tempo_case {
        double bpm;
        bool flushed;
    };
    for (auto const c : {tempo_case{110.0, false}, tempo_case{110.0, true}, tempo_case{60.0, false},
                         tempo_case{60.0, true}}) {
        for (float const damp : {0.0f, 9.03f, 20.0f, 28.57f, 50.0f, 100.0f}) {
            SCOPED_TRACE(testing::Message() << c.bpm << " BPM, damping " << damp << (c.flushed ? ", flushed" : ""));
            denormal_mode const mode(c.flushed);
            rig r(c.bpm);
            r.set<p::diffuse_delay_sixteenths>(32.0f).set<p::diffuse_delay_feedback>(0.0f)
                .set<p::diffuse_delay_damp>(damp).deliver();
            ASSERT_LT(r.fx.tap_gain(0), std::numeric_limits<float>::min());
            std::size_t const n = static_cast<std::size_t>(2.2 * r.fx.delay_length());
            wave const l = seeded_noise(n, 1), rr = seeded_noise(n, 2);
            auto const out = render(r.fx, l, rr);
            EXPECT_TRUE(std::all_of(out.l.begin(), out.l.end(), [](float v) { return std::isfinite(v); }));
            EXPECT_TRUE(std::all_of(out.r.begin(), out.r.end(), [](float v) { return std::isfinite(v); }));
            // Nothing audible returns from a loop of that gain.
            EXPECT_LT(std::max(peak(out.l, 0, n), peak(out.r, 0, n)), 1e-30);
        }
    }
}

TEST(diffuse_delay, below_30_kHz_the_converters_cut_inside_the_host_band)
{
    // A full-scale tone at the host's Nyquist frequency at default settings comes back at about the
    // level it has at 48 kHz; converters cut at 15 kHz regardless would image it on the way up and alias
    // the whole internal band on the way down, thousands of times louder.
    for (std::uint32_t const host : {1234u, 12345u, 22050u, 48000u}) {
        rig r(120.0, host);
        r.deliver();
        auto const x = alternating(1.0, host * 4);
        auto const out = render_flushed(r.fx, x, x);
        EXPECT_TRUE(clean(out.l) && clean(out.r)) << host;
        EXPECT_LT(std::max(peak(out.l, 0, out.l.size()), peak(out.r, 0, out.r.size())), 4.0) << host;
    }
}

TEST(diffuse_delay, runs_at_host_rates_and_recovers_from_unusable_input_at_its_reset)
{
    // An impulse gives decaying repeats at any host rate; after NaN input the reset starts it afresh.
    for (std::uint32_t const host : {44100u, 48000u, 96000u, 22050u}) {
        SCOPED_TRACE(host);
        rig r(0.0, host);
        r.deliver();
        std::size_t const n = host * 3;
        auto const out = render_flushed(r.fx, impulse_at(0, n), silence(n));
        double const first = peak(out.l, 0, host);
        double const later = peak(out.l, 2 * host, n);
        EXPECT_GT(first, 1e-3);
        EXPECT_LT(later, first);
        EXPECT_TRUE(clean(out.l) && clean(out.r));

        wave garbage(2000, std::numeric_limits<float>::quiet_NaN());
        render(r.fx, garbage, garbage);
        r.fx.reset(r.context);
        r.deliver();
        auto const again = render_flushed(r.fx, impulse_at(0, n), silence(n));
        EXPECT_TRUE(clean(again.l) && clean(again.r));
        EXPECT_NEAR(peak(again.l, 0, host), first, 0.05 * first);
    }
}

// The output of the whole chain over pinned noise, bit for bit: the arithmetic of every stage is fixed,
// so a faster build of the same chain must give exactly these bits. Each case runs from its settings,
// changes some mid-stream (lengths that glide, diffusion that jumps, a mode change that clears the
// lines), at host rates that resample and one that passes straight through, in odd block sizes.
struct output_hash_case {
    char const* name;
    std::uint32_t host_rate;
    void (*start)(rig&);
    void (*change)(rig&); // at a third of the run
    void (*second_change)(rig&); // at two thirds
    std::uint64_t hash[4]; // for blocks of 1, 7, 64 and 333 samples
};

// Noise from a 32-bit linear congruential generator (exact on every platform), full scale, with gaps of
// silence long enough for the tail to fall toward the level floors.
wave gapped_noise(std::size_t n, std::uint32_t seed)
{
    wave x(n);
    std::uint32_t state = seed;
    for (std::size_t k = 0; k < n; ++k) {
        state = state * 1664525u + 1013904223u;
        bool const gap = (k / 6000) % 3 == 2;
        x[k] = gap ? 0.0f : static_cast<float>(static_cast<std::int32_t>(state)) * 0x1p-31f;
    }
    return x;
}

// FNV-1a over the bit patterns of the left and right outputs, sample by sample.
std::uint64_t hash_of(stereo const& out)
{
    std::uint64_t h = output_hash::start;
    for (std::size_t k = 0; k < out.l.size(); ++k) {
        output_hash::add(h, out.l[k]);
        output_hash::add(h, out.r[k]);
    }
    return h;
}

TEST(diffuse_delay, the_output_over_pinned_noise_keeps_its_bits)
{
    output_hash_case const cases[] = {
        {"defaults, length and feedback change", 48000, [](rig&) {},
         [](rig& r) { r.set<p::diffuse_delay_sixteenths>(11.0f).set<p::diffuse_delay_feedback>(80.0f).deliver(); },
         [](rig& r) { r.set<p::diffuse_delay_mod_freq>(4.0f).set<p::diffuse_delay_mod_depth>(70.0f).deliver(); },
         {16849713206605372256ull, 10842932205444688359ull, 16849713206605372256ull, 9662403334953015005ull}},
        {"sine, chained mode, full diffusion, band-pass", 44100,
         [](rig& r) {
             r.set<p::diffuse_delay_mode>(6.0f).set<p::diffuse_delay_diffusion>(100.0f).set<p::diffuse_delay_mod_mode>(1.0f)
                 .set<p::diffuse_delay_mod_freq>(3.0f).set<p::diffuse_delay_mod_depth>(60.0f)
                 .set<p::diffuse_bp_wet_dry>(70.0f).set<p::diffuse_bp_freq>(80.0f).set<p::diffuse_bp_drive>(40.0f)
                 .set<p::diffuse_bp_reso>(60.0f).set<p::diffuse_bp_envfollow>(50.0f).set<p::diffuse_delay_tilt>(6.0f)
                 .set<p::diffuse_delay_transients>(50.0f).set<p::diffuse_delay_freq_spread>(40.0f)
                 .set<p::diffuse_delay_ducking_threshold>(-20.0f).set<p::diffuse_delay_ducking_speed>(50.0f)
                 .set<p::diffuse_delay_sixteenths>(3.0f).deliver();
         },
         [](rig& r) {
             r.set<p::diffuse_delay_diffusion>(35.0f).set<p::diffuse_delay_mod_freq>(0.5f).set<p::diffuse_bp_wet_dry>(-40.0f)
                 .set<p::diffuse_delay_tilt>(-8.0f).deliver();
         },
         [](rig& r) { r.set<p::diffuse_bp_envfollow>(-60.0f).set<p::diffuse_delay_transients>(-70.0f).deliver(); },
         {8759705906209826122ull, 8759705906209826122ull, 4215588508995731423ull, 17804574738968165502ull}},
        {"triangle then trapezoid, tap ratios, parallel taps", 33600,
         [](rig& r) {
             r.set<p::diffuse_delay_mode>(11.0f).set<p::diffuse_ratio_tap12>(5.0f).set<p::diffuse_ratio_tap34>(11.0f)
                 .set<p::diffuse_delay_tap_diff>(-30.0f).set<p::diffuse_delay_desync>(60.0f)
                 .set<p::diffuse_delay_mod_mode>(2.0f).set<p::diffuse_delay_mod_depth>(100.0f)
                 .set<p::diffuse_delay_mod_freq>(7.0f).set<p::diffuse_delay_sixteenths>(2.0f).deliver();
         },
         [](rig& r) {
             r.set<p::diffuse_delay_mod_mode>(3.0f).set<p::diffuse_delay_mode>(3.0f).set<p::diffuse_delay_damp>(80.0f)
                 .set<p::diffuse_delay_hipass>(70.0f).deliver();
         },
         [](rig& r) { r.set<p::diffuse_delay_tap_diff>(25.0f).set<p::diffuse_delay_diffusion>(60.0f).deliver(); },
         {17592445540724140571ull, 17592445540724140571ull, 9397380746280838332ull, 3169050196054115587ull}},
        {"still diffusers, no depth, then random again", 96000,
         [](rig& r) {
             r.set<p::diffuse_delay_mode>(0.0f).set<p::diffuse_delay_diffusion>(0.0f).set<p::diffuse_delay_mod_depth>(0.0f)
                 .set<p::diffuse_delay_sixteenths>(1.0f).deliver();
         },
         [](rig& r) {
             r.set<p::diffuse_delay_mod_freq>(0.0f).set<p::diffuse_delay_mod_depth>(30.0f).set<p::diffuse_delay_sixteenths>(5.0f)
                 .deliver();
         },
         [](rig& r) {
             r.set<p::diffuse_delay_mode>(2.0f).set<p::diffuse_delay_mod_freq>(9.0f).set<p::diffuse_delay_diffusion>(20.0f)
                 .deliver();
         },
         {15051242439818207512ull, 12181884156979283905ull, 15051242439818207512ull, 17889483143483383712ull}},
    };
    std::size_t const blocks[] = {1, 7, 64, 333};
    for (auto const& c : cases) {
        std::size_t const n = c.host_rate * 3 / 2;
        wave const l = gapped_noise(n, 1), r = gapped_noise(n, 2);
        for (std::size_t b = 0; b < std::size(blocks); ++b) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << blocks[b]);
            rig fx(120.0, c.host_rate);
            c.start(fx);
            juce::ScopedNoDenormals flushed;
            stereo out{wave(n), wave(n)};
            wave spare(blocks[b], 0.0f);
            int changes = 0;
            for (std::size_t at = 0; at < n; at += blocks[b]) {
                // Changes land at the first block boundary at or past their point, as a host hands them over.
                if (changes == 0 && at >= n / 3) {
                    c.change(fx);
                    ++changes;
                }
                if (changes == 1 && at >= 2 * n / 3) {
                    c.second_change(fx);
                    ++changes;
                }
                auto const count = static_cast<unsigned>(std::min(blocks[b], n - at));
                float* outs[8] = {out.l.data() + at, out.r.data() + at, spare.data(), spare.data(),
                                  spare.data(), spare.data(), spare.data(), spare.data()};
                float const* ins[2] = {l.data() + at, r.data() + at};
                fx.fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), count);
            }
            EXPECT_TRUE(clean(out.l) && clean(out.r));
            EXPECT_EQ(hash_of(out), c.hash[b]);
        }
    }
}

// The exact output of the slot over loud and quiet gapped noise, impulses, signed zeros, subnormals and
// a non-finite burst, at the defaults and with every setting moved to its ends (full feedback, diffusion
// and depth, each modulation shape, the band-pass driven and following, transients, tilt, spread,
// ducking, ratios, tap difference, desync) and back, the future choices included, in calls of fixed and
// drawn sizes: a change detector beside the laws above, for rewrites that must keep every bit.
TEST(diffuse_delay, slot_output_bits_are_pinned)
{
    using slot = distortion_rig::slot_rig<51>;
    using change = output_hash::rig_change<slot>;
    struct setting {
        float mode, sixteenths, ratio12, ratio34, feedback, tap_diff, diffusion, transients, damp, hipass, tilt,
            spread, mod_mode, mod_freq, desync, depth, bp_wet, bp_freq, bp_drive, bp_reso, bp_env, gain, duck_threshold,
            duck_speed;
    };
    auto const apply = [](setting s) {
        return [=](slot& g) {
            auto& q = g.parameters;
            q.set<p::diffuse_delay_mode>(s.mode);
            q.set<p::diffuse_delay_sixteenths>(s.sixteenths);
            q.set<p::diffuse_ratio_tap12>(s.ratio12);
            q.set<p::diffuse_ratio_tap34>(s.ratio34);
            q.set<p::diffuse_delay_feedback>(s.feedback);
            q.set<p::diffuse_delay_tap_diff>(s.tap_diff);
            q.set<p::diffuse_delay_diffusion>(s.diffusion);
            q.set<p::diffuse_delay_transients>(s.transients);
            q.set<p::diffuse_delay_damp>(s.damp);
            q.set<p::diffuse_delay_hipass>(s.hipass);
            q.set<p::diffuse_delay_tilt>(s.tilt);
            q.set<p::diffuse_delay_freq_spread>(s.spread);
            q.set<p::diffuse_delay_mod_mode>(s.mod_mode);
            q.set<p::diffuse_delay_mod_freq>(s.mod_freq);
            q.set<p::diffuse_delay_desync>(s.desync);
            q.set<p::diffuse_delay_mod_depth>(s.depth);
            q.set<p::diffuse_bp_wet_dry>(s.bp_wet);
            q.set<p::diffuse_bp_freq>(s.bp_freq);
            q.set<p::diffuse_bp_drive>(s.bp_drive);
            q.set<p::diffuse_bp_reso>(s.bp_reso);
            q.set<p::diffuse_bp_envfollow>(s.bp_env);
            q.set<p::diffuse_delay_gain>(s.gain);
            q.set<p::diffuse_delay_ducking_threshold>(s.duck_threshold);
            q.set<p::diffuse_delay_ducking_speed>(s.duck_speed);
        };
    };
    // Lengths of a sixteenth and less, so that the half-second edge input comes back several times.
    setting const extreme{6, 1.5f, 0, 0, 100, 0, 100, 100, 0, 100, 14, 100, 1, 12, 0, 100, 100, 104.90135f, 100, 100, 100,
                          12, 12, 10};
    setting const other_end{11, 0.5f, 5, 11, 100, -50, 100, -100, 100, 0, -14, -100, 2, 5, 100, 100, -100, 43.349957f, -100,
                            0, -100, 0, -40, 100};
    setting const still{2, 0.75f, 22, 0, 0, 50, 0, 0, 50, 50, 3, 30, 3, 0, 30, 0, 40, 80, 10, 50, 20, -50, -20, 0};
    setting const future{31, 1.0f, 31, 17, 60, 20, 55.5f, 30, 15, 25, 0, 0, 9, 0.17f, 0, 10, 0, 69, 0, 0, 0, -10, 12, 10};
    setting const routed{3, 1.25f, 9, 12, 85, -20, 35, -40, 30, 10, -6, -60, 0, 2, 50, 60, 70, 90, 50, 80, -50, 6, -30, 70};
    std::vector<change> const runs[] = {
        {},
        {{0, apply(extreme)}, {9000, apply(other_end)}},
        {{0, apply(still)}, {7000, apply(future)}, {15000, apply(routed)}},
        {{0, apply(routed)}, {11000, apply(extreme)}, {17000, apply(still)}},
    };
    // The defaults repeat after three quarters of a second: long enough for several repeats.
    auto const loud = output_hash::stereo_gapped_noise(100000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(40000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<51>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x086f78c3555b7cc8ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<51>(runs);
    EXPECT_EQ(edges, 0x2433cf0e0c1d9a0bull) << std::hex << edges;
}

} // namespace
