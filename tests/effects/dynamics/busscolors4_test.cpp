// The console colour effect: its kernels, their taps spread with the rate, the saturation and soft
// clip, the drive and dry/wet laws, and that it neither builds up DC nor leaves silence.

#include "effects/dynamics/busscolors4.h"
#include "effects/dynamics/busscolors4_kernels.h"
#include "effects/conversions.h"
#include "support/output_hash.h"
#include "support/transient_console_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace {

using namespace fx_kit;
using qelm::tessomar::busscolors4;
using qelm::tessomar::busscolors4_kernels;

enum colour { dark, rock, lush, vibe, holo, punch, steel, tube };

busscolors4 make(test_context& context, int colour_index, float drive_db = 0.0f, float dry_wet = 100.0f)
{
    busscolors4 fx;
    fx.reset(context);
    fx.set_drive(drive_db);
    fx.set_colour(colour_index);
    fx.set_dry_wet(dry_wet);
    return fx;
}

TEST(busscolors4, kernels_start_with_the_given_taps_and_decay)
{
    // Taps 1 and 2 (intercept, slope) as the colour table gives them.
    struct case_ {
        colour c;
        double i1, s1, i2, s2;
    };
    case_ const cases[] = {
        {dark, 0.6128328894220132, 0.00024011410669522, -0.24036380659761222, 0.00020789518206241},
        {rock, 0.6788791618527406, 0.00068787552301086, -0.25671050678827934, -0.0001769174945449},
        {lush, 0.2064160269316795, -0.00078952185394898, -0.07601816702459827, -0.00022786334179951},
        {vibe, -0.258679353586565, 0.00045755657070112, 0.11509367290253694, -0.00017494270657228},
        {holo, 0.5918844027455189, -0.00008361469668405, -0.24439750948076133, -0.00002651678396848},
        {punch, 0.09299870608542582, -0.00009582362368873, -0.1194784771074101, 0.0000450089160277},
        {steel, -0.23505923670562212, 0.00028312859289245, 0.08188436704577637, -0.00008817721351341},
        {tube, -0.2064160269316795, 0.00078952185394898, 0.07601816702459827, 0.00022786334179951},
    };
    for (auto const& c : cases) {
        auto const& k = busscolors4_kernels[c.c];
        EXPECT_EQ(k[0].intercept, c.i1) << c.c;
        EXPECT_EQ(k[0].slope, c.s1) << c.c;
        EXPECT_EQ(k[1].intercept, c.i2) << c.c;
        EXPECT_EQ(k[1].slope, c.s2) << c.c;
        double dc = 1.0;
        double tail_peak = 0.0;
        for (int t = 0; t < 33; ++t) {
            dc += k[static_cast<std::size_t>(t)].intercept;
            EXPECT_LT(std::abs(k[static_cast<std::size_t>(t)].slope), 0.001) << c.c << " tap " << t + 1;
            if (t >= 25)
                tail_peak = std::max(tail_peak, std::abs(k[static_cast<std::size_t>(t)].intercept));
        }
        EXPECT_LT(tail_peak, 0.1 * std::abs(c.i2)) << c.c << ": the last taps have died away";
        EXPECT_GT(dc, 0.75) << c.c;
        EXPECT_LT(dc, 1.5) << c.c;
    }
    for (std::size_t t = 0; t < 33; ++t) {
        EXPECT_EQ(busscolors4_kernels[tube][t].intercept, -busscolors4_kernels[lush][t].intercept) << t;
        EXPECT_EQ(busscolors4_kernels[tube][t].slope, -busscolors4_kernels[lush][t].slope) << t;
    }
}

TEST(busscolors4, taps_spread_with_the_sample_rate)
{
    // A small impulse: the output at c[k] samples is w_k times it, with c[k] = int(k * rate / 44100),
    // the ratio held to 1 .. 4.5; no tap lands in between.
    struct case_ {
        std::uint32_t rate;
        std::size_t tap1, tap2;
        std::vector<std::size_t> silent;
    };
    case_ const cases[] = {
        {44100, 1, 2, {}}, {48000, 1, 2, {}}, {96000, 2, 4, {1, 3, 5}}, {384000, 4, 9, {1, 2, 3, 5, 6, 7, 8}},
    };
    double const delta = 1e-4;
    auto const& k = busscolors4_kernels[dark];
    for (auto const& c : cases) {
        test_context context(c.rate);
        auto fx = make(context, dark);
        auto input = constant(64, 0.0f, 0.0f);
        input.left[0] = static_cast<float>(delta);
        auto const out = render(fx, input);
        EXPECT_NEAR(out.left[c.tap1] / delta, k[0].intercept, 2e-4) << c.rate;
        EXPECT_NEAR(out.left[c.tap2] / delta, k[1].intercept, 2e-4) << c.rate;
        for (std::size_t i : c.silent)
            EXPECT_EQ(out.left[i], 0.0f) << c.rate << " Hz, sample " << i;
        EXPECT_EQ(peak(out.right), 0.0f) << "the sides are independent";
    }
}

TEST(busscolors4, small_signal_response_is_the_kernel)
{
    // At 44.1 kHz tap k sits at k samples: a quiet tone is shaped by |1 + sum w_k z^-k|.
    for (int c = dark; c <= tube; ++c) {
        for (double hz : {1000.0, 10000.0, 16000.0}) {
            std::complex<double> h = 1.0;
            for (int t = 1; t <= 33; ++t)
                h += busscolors4_kernels[static_cast<std::size_t>(c)][static_cast<std::size_t>(t - 1)].intercept
                    * std::polar(1.0, -2.0 * std::numbers::pi * hz * t / 44100.0);
            test_context context(44100);
            auto fx = make(context, c);
            auto const out = render(fx, sine(44100, hz, 44100.0, 1e-3));
            double const gain = amplitude_at(out.left, hz, 44100.0, 4410, 44100) / 1e-3;
            EXPECT_NEAR(db(gain), db(std::abs(h)), 0.01) << "colour " << c << ", " << hz << " Hz";
        }
    }
}

TEST(busscolors4, drive_raises_the_level_by_half_its_decibels)
{
    // Input gain 10^(d/20), output gain 10^(-d/40): a quiet tone comes out d/2 dB louder.
    test_context context(48000);
    auto reference = make(context, holo);
    double const at_0 = amplitude_at(render(reference, sine(48000, 1000.0, 48000.0, 1e-4)).left, 1000.0, 48000.0, 4800, 48000);
    for (float d : {-24.0f, -12.0f, 6.0f, 24.0f}) {
        auto fx = make(context, holo, d);
        auto const out = render(fx, sine(48000, 1000.0, 48000.0, 1e-4));
        EXPECT_NEAR(db(amplitude_at(out.left, 1000.0, 48000.0, 4800, 48000) / at_0), d / 2.0, 0.01) << d << " dB";
    }
}

TEST(busscolors4, hot_samples_saturate_to_one_before_the_kernel)
{
    // Beyond pi/2 the sine saturation gives exactly +-1; the soft clip turns 1 into cos 1.
    for (float x : {2.0f, 4.0f, -3.0f}) {
        test_context context(48000);
        auto fx = make(context, steel);
        auto const out = render(fx, constant(1, x, 0.0f));
        EXPECT_FLOAT_EQ(out.left[0], static_cast<float>(std::copysign(std::cos(1.0), x))) << x;
    }
}

TEST(busscolors4, dry_wet_counts_whole_percents_and_zero_is_the_input_itself)
{
    auto const input = join(noise(3000, 1.5f), sine(3000, 300.0, 48000.0, 0.8));
    for (int c = dark; c <= tube; ++c) {
        test_context context(48000);
        auto fx = make(context, c, 18.0f, 0.0f);
        auto const out = render(fx, input, 77);
        EXPECT_EQ(out.left, input.left) << "colour " << c;
        EXPECT_EQ(out.right, input.right) << "colour " << c;
    }
    struct case_ {
        float set, counts_as;
    };
    case_ const cases[] = {{99.99f, 99.0f}, {50.5f, 50.0f}, {0.99f, 0.0f}};
    for (auto const& c : cases) {
        test_context context(48000);
        auto a = make(context, punch, 6.0f, c.set);
        auto b = make(context, punch, 6.0f, c.counts_as);
        EXPECT_EQ(render(a, input).left, render(b, input).left) << c.set << " %";
    }
}

// The effect's law, sample by sample, for checking trajectories and settled levels where the loudness
// moves the kernel: sine saturation, the leaky peak level, the loudness window over a ring of 45
// positions written twice, 44 apart, the density-weighted kernel, the cosine clip and the mix.
class busscolors4_law {
public:
    busscolors4_law(double rate, int colour, float drive_db, float dry_wet)
        : kernel_(busscolors4_kernels[static_cast<std::size_t>(colour)]),
          input_gain_(qelm::convert::db_to_gain(drive_db)),
          output_gain_(static_cast<float>(std::pow(10.0, -drive_db / 40.0))),
          wet_(static_cast<float>(std::trunc(dry_wet) * 0.01))
    {
        int const bases[8] = {4, 3, 5, 8, 5, 7, 7, 6};
        double const stretch = std::clamp(rate / 44100.0, 1.0, 4.5);
        for (int k = 1; k <= 33; ++k)
            taps_[k] = static_cast<int>(k * stretch);
        window_ = static_cast<int>(bases[colour] * stretch);
        if (window_ < 4)
            window_ = 3;
        history_ = static_cast<int>(34 * stretch);
    }

    void run(float in_l, float in_r, float& out_l, float& out_r)
    {
        if (position_ < 0 || position_ > 44)
            position_ = 44;
        out_l = mix(in_l, side_of(left_, in_l));
        out_r = mix(in_r, side_of(right_, in_r));
        --position_;
    }

private:
    struct side {
        double history[175] = {};
        double ring[99] = {};
        double loudness = 0.0;
        double slow = 0.0;
    };

    double side_of(side& s, float input)
    {
        double const x = static_cast<double>(input_gain_) * input;
        double const v = std::copysign(std::abs(x) <= 1.57079633 ? std::sin(std::abs(x)) : 1.0, x > 0.0 ? 1.0 : -1.0);
        s.slow = std::min(std::abs(x) + s.slow * 0.999, 1.5);
        s.ring[position_] = s.ring[position_ + 44] = std::abs(v);
        s.loudness = std::clamp(s.loudness + std::abs(v) / window_ - s.ring[position_ + window_] / window_ - 0.000001,
                                0.0, 100.0);
        for (int j = history_ - 1; j >= 0; --j)
            s.history[j + 1] = s.history[j];
        s.history[0] = v;
        double const density = s.loudness * (s.slow + 2.5) / window_;
        double y = v;
        for (std::size_t k = 1; k <= 33; ++k)
            y += (kernel_[k - 1].intercept + kernel_[k - 1].slope * density) * s.history[taps_[k]];
        return y > 0.0 ? y - (1.0 - std::cos(y)) : y + (1.0 - std::cos(y));
    }

    float mix(float input, double y) const
    {
        if (wet_ == 1.0f)
            return static_cast<float>(output_gain_ * y);
        return static_cast<float>(input * (1.0 - wet_) + static_cast<double>(output_gain_) * wet_ * y);
    }

    std::array<qelm::tessomar::busscolors4_tap, 33> const& kernel_;
    float input_gain_, output_gain_, wet_;
    int taps_[34] = {};
    int window_ = 3;
    int history_ = 34;
    side left_, right_;
    int position_ = 0;
};

TEST(busscolors4, loud_input_moves_the_kernel_by_its_loudness_as_the_law_gives)
{
    // Silence, then loud and different signals on the two sides for a second: the loudness climbs over
    // its window, the peak level to its cap of 1.5, and the slopes move every kernel weight by up to a
    // few 1e-4; then the loudness holds each side's level. Every sample is checked against the law.
    // Tolerance: a few float steps of the output; a loudness that reads the ring one place off or a
    // slope of the wrong sign moves the output by 5e-6 and more.
    struct case_ {
        std::uint32_t rate;
        colour c;
        float drive_db;
        float dry_wet;
    };
    case_ const cases[] = {
        {44100, dark, 0.0f, 100.0f}, {48000, lush, 6.0f, 100.0f}, {48000, tube, 0.0f, 100.0f},
        {96000, vibe, 12.0f, 100.0f}, {96000, steel, -6.0f, 60.0f}, {192000, rock, 3.0f, 100.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, colour " << c.c << ", drive " << c.drive_db);
        double const r = c.rate;
        stereo loud(c.rate);
        for (std::size_t i = 0; i < loud.size(); ++i) {
            double const t = static_cast<double>(i) / r;
            loud.left[i] = std::fmod(t * 150.0, 1.0) < 0.5 ? 0.9f : -0.9f;
            loud.right[i] = static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * 440.0 * t)
                                               + 0.2 * std::sin(2.0 * std::numbers::pi * 2500.0 * t));
        }
        auto const input = join(constant(c.rate / 10, 0.0f, 0.0f), loud);
        test_context context(c.rate);
        auto fx = make(context, c.c, c.drive_db, c.dry_wet);
        auto const out = render(fx, input, 100);
        busscolors4_law law(r, c.c, c.drive_db, c.dry_wet);
        EXPECT_EQ(fx_kit::first_departure(out, input, law, 4e-7f), -1);
    }
}

TEST(busscolors4, no_dc_builds_up_and_silence_stays_silence)
{
    for (float drive : {-24.0f, 0.0f, 24.0f}) {
        for (int c : {dark, vibe, tube}) {
            test_context context(96000);
            auto fx = make(context, c, drive);
            auto const dc = render(fx, constant(3 * 96000, 0.5f, -0.25f), 128);
            EXPECT_EQ(first_unclean(dc), -1);
            double const end = dc.left.back();
            // Settled but for a creep of parts per million: the loudness window leaks 1e-6 a sample.
            EXPECT_NEAR(dc.left[dc.size() - 20000], end, 1e-4) << "settled, drive " << drive << ", colour " << c;
            EXPECT_LT(std::abs(end), 2.0);

            auto const loud = render(fx, noise(20000, 4.0f), 33);
            EXPECT_EQ(first_unclean(loud), -1);
            EXPECT_LT(peak(loud.left), 2.5f);
            auto const after = render(fx, constant(4000, 0.0f, 0.0f), 1);
            EXPECT_EQ(first_nonzero(after, 200), -1) << "the history empties within its 153 samples";
        }
    }
}

// The exact output of the slot over loud and quiet noise through every colour, with the drive, the
// colour and the mix moved mid-stream, in calls of 1, 7, 64 and 333 frames. Pinned on the per-sample
// loop: a faster body must keep every bit.
TEST(busscolors4, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<6>;
    using change = output_hash::rig_change<rig>;
    auto const apply = [](float drive, int colour_index, float dry_wet) {
        return [=](rig& r) {
            r.parameters.set<p::busscolors4_drive>(drive);
            r.parameters.set<p::busscolors4_color>(static_cast<float>(colour_index));
            r.parameters.set<p::busscolors4_dry_wet>(dry_wet);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.02f, 23);
    std::vector<change> const runs[] = {
        {},
        {{0, apply(24.0f, tube, 100.0f)}, {2000, apply(6.0f, rock, 37.5f)}, {4000, apply(-24.0f, lush, 0.0f)}},
        {{0, apply(12.0f, vibe, 100.0f)}, {1500, apply(3.0f, holo, 100.0f)}, {3000, apply(18.0f, punch, 64.0f)},
         {4500, apply(0.0f, steel, 100.0f)}},
    };
    auto const hash = output_hash::hash_runs<6>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xc1da09021cce5a6dull) << std::hex << hash;
}

// The exact output at the edges of the arithmetic (impulses, signed zeros, subnormals, a burst of NaN
// and infinities), in calls of 128 frames and of drawn sizes: the defaults, every colour, the extreme
// drives and mixes of 0, a fraction and just under 100 %.
TEST(busscolors4, output_bits_at_the_edges_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<6>;
    using change = output_hash::rig_change<rig>;
    auto const apply = [](float drive, int colour_index, float dry_wet) {
        return [=](rig& r) {
            r.parameters.set<p::busscolors4_drive>(drive);
            r.parameters.set<p::busscolors4_color>(static_cast<float>(colour_index));
            r.parameters.set<p::busscolors4_dry_wet>(dry_wet);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply(24.0f, rock, 100.0f)}, {6000, apply(-24.0f, lush, 99.99f)}, {12000, apply(7.5f, vibe, 0.0f)},
         {18000, apply(0.01f, holo, 50.0f)}},
        {{0, apply(-3.0f, punch, 100.0f)}, {8000, apply(24.0f, steel, 100.0f)}, {16000, apply(12.0f, tube, 12.5f)}},
    };
    auto const hash = output_hash::hash_edge_runs<6>(runs);
    EXPECT_EQ(hash, 0x61bec8ef788284faull) << std::hex << hash;
}

} // namespace
