#include "effects/dynamics/signal_crusher.h"

#include "support/distortion_rig.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace distortion_rig;
namespace p = qelm::parameters;
using crusher = qelm::vindrel::signal_crusher;

// The closing DC blocker, y = 0.99988487 y' − x' + x in double, rounded to float and clipped.
std::vector<float> dc_blocked(std::vector<float> const& x)
{
    std::vector<float> y(x.size());
    double x1 = 0.0;
    double y1 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double const v = y1 * 0.99988487 - x1 + x[i];
        x1 = x[i];
        y1 = v;
        y[i] = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, v)));
    }
    return y;
}

// Rig with only the down stage at work: no filters, no reconstruction, no resolution stage.
slot_rig<40> down_only(int mode, float ratio, std::uint32_t rate = 48000)
{
    slot_rig<40> rig(rate);
    rig.parameters.set<p::signal_crusher_down>(static_cast<float>(mode));
    rig.parameters.set<p::signal_crusher_dnfilt>(0.0f);
    rig.parameters.set<p::signal_crusher_ratio>(ratio);
    rig.parameters.set<p::signal_crusher_bits>(24.0f);
    return rig;
}

std::vector<float> ramp(std::size_t n)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.9 * std::sin(0.013 * static_cast<double>(i)) + 0.05);
    return x;
}

TEST(signal_crusher, down_stage_modes_hold_drop_and_interpolate_bit_exactly)
{
    // What the down stage makes of sample i for a capture every R samples (i = 0, R, 2R, ...): the
    // expected output is that, through the DC blocker, bit for bit.
    using law = std::function<double(std::vector<float> const&, std::size_t, double)>;
    auto captured = [](std::size_t i, double r) { return static_cast<std::size_t>(i / r) * static_cast<std::size_t>(r); };
    struct case_ {
        int mode;
        float ratio;
        law expected;
    };
    case_ const cases[] = {
        {crusher::repeat_samples, 1.0f, [](auto const& x, std::size_t i, double) { return x[i]; }},
        {crusher::repeat_samples, 7.0f, [&](auto const& x, std::size_t i, double r) { return x[captured(i, r)]; }},
        {crusher::drop_samples, 20.0f,
         [&](auto const& x, std::size_t i, double r) { return i % 20 == 0 ? x[i] * (1.0 + 1.0 / r) : 0.0; }},
        {crusher::down_linear, 5.0f,
         [&](auto const& x, std::size_t i, double r) {
             std::size_t const at = captured(i, r);
             if (at == i)
                 return static_cast<double>(x[i]);
             double const held = x[at];
             double const previous = at >= 5 ? x[at - 5] : 0.0;
             return previous + (held - previous) * static_cast<double>(i - at + 1) / r;
         }},
        {crusher::down_cosine, 4.0f,
         [&](auto const& x, std::size_t i, double r) {
             std::size_t const at = captured(i, r);
             if (at == i)
                 return static_cast<double>(x[i]);
             double const held = x[at];
             double const previous = at >= 4 ? x[at - 4] : 0.0;
             double const q = std::cos(static_cast<double>(i - at + 1) * std::numbers::pi / r);
             return (0.5 - 0.5 * q) * held + (0.5 + 0.5 * q) * previous;
         }},
    };
    for (auto const& c : cases) {
        auto rig = down_only(c.mode, c.ratio);
        auto const x = ramp(1000);
        auto const out = rig.render(x, 128);
        std::vector<float> stage(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            stage[i] = static_cast<float>(c.expected(x, i, c.ratio));
        auto const expected = dc_blocked(stage);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(out.left[i], expected[i]) << "mode " << c.mode << " ratio " << c.ratio << " sample " << i;
    }
}

TEST(signal_crusher, reconstruction_modes_interpolate_between_captures_bit_exactly)
{
    // The reconstruction stage captures every R-th sample it receives (i = 0, R, 2R, ...) and, in
    // between, moves from the capture before the last (P) to the last one (H): straight at step k of
    // R, or along half a cosine. Behind "Repeat Samples" with the same ratio it sees held values and
    // captures in step with the down stage. Expected: that, rounded to float, through the DC blocker.
    auto interpolated = [](std::vector<float> const& x, std::size_t i, std::size_t r, bool cosine) {
        std::size_t const at = i / r * r;
        if (at == i)
            return static_cast<double>(x[i]);
        double const held = x[at];
        double const previous = at >= r ? x[at - r] : 0.0;
        double const k = static_cast<double>(i - at + 1);
        if (!cosine)
            return previous + (held - previous) * k / static_cast<double>(r);
        double const q = std::cos(k * std::numbers::pi / static_cast<double>(r));
        return (0.5 - 0.5 * q) * held + (0.5 + 0.5 * q) * previous;
    };
    struct case_ {
        int down, up;
        std::size_t ratio;
    };
    case_ const cases[] = {
        {crusher::down_off, crusher::up_linear, 5}, {crusher::down_off, crusher::up_cosine, 4},
        {crusher::down_off, crusher::up_cosine, 1}, {crusher::repeat_samples, crusher::up_linear, 6},
        {crusher::repeat_samples, crusher::up_cosine, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "down " << c.down << ", up " << c.up << ", ratio " << c.ratio);
        auto rig = down_only(c.down, static_cast<float>(c.ratio));
        rig.parameters.set<p::signal_crusher_up>(static_cast<float>(c.up));
        auto const x = ramp(1000);
        auto const out = rig.render(x, 128);
        std::vector<float> stage(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            stage[i] = static_cast<float>(interpolated(x, i, c.ratio, c.up == crusher::up_cosine));
        auto const expected = dc_blocked(stage);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(out.left[i], expected[i]) << "sample " << i;
    }
}

TEST(signal_crusher, resolution_gates_below_one_step)
{
    // Without dither every sample under 2^-bits becomes 0 and the others pass; bits 0 silences all
    // but full scale.
    for (float bits : {0.0f, 1.0f, 4.5f, 10.0f}) {
        auto rig = down_only(crusher::repeat_samples, 1.0f);
        rig.parameters.set<p::signal_crusher_bits>(bits);
        rig.parameters.set<p::signal_crusher_dither>(0.0f);
        auto const x = ramp(1000);
        auto const out = rig.render(x, 128);
        double const step = std::exp2(-static_cast<double>(bits));
        std::vector<float> gated(x);
        for (auto& v : gated)
            if (std::abs(v) < step)
                v = 0.0f;
        EXPECT_EQ(out.left, dc_blocked(gated)) << bits;
    }
}

TEST(signal_crusher, dither_is_one_step_of_uniform_noise_and_blanks_in_silence)
{
    // Uniform noise of ±step × fraction has an rms of step × fraction / sqrt 3; the DC blocker barely
    // touches white noise. Blank "On" scales it by the presence envelope, which is 0 in silence.
    struct case_ {
        float bits;
        float dither;
        float blank;
        double rms; // expected, relative to step / sqrt 3
    };
    for (auto c : {case_{10.0f, 100.0f, 0.0f, 1.0}, case_{6.0f, 50.0f, 0.0f, 0.5}, case_{10.0f, 100.0f, 1.0f, 0.0},
                   case_{23.9f, 100.0f, 0.0f, 1.0}}) {
        auto rig = down_only(crusher::repeat_samples, 1.0f);
        rig.parameters.set<p::signal_crusher_bits>(c.bits);
        rig.parameters.set<p::signal_crusher_dither>(c.dither);
        rig.parameters.set<p::signal_crusher_blank>(c.blank);
        auto const out = rig.render(std::vector<float>(48000, 0.0f));
        double sum = 0.0;
        for (float v : out.left)
            sum += static_cast<double>(v) * v;
        double const step = std::exp2(-static_cast<double>(c.bits));
        double const rms = std::sqrt(sum / static_cast<double>(out.left.size())) / (step / std::sqrt(3.0));
        EXPECT_NEAR(rms, c.rms, 0.03) << c.bits << " bits, " << c.dither << " %, blank " << c.blank;
    }
}

TEST(signal_crusher, each_instance_dithers_from_a_sequence_of_its_own)
{
    // A copy carries on the same sequence: it dithers exactly as the original whatever else draws from
    // the C library's rand() in between. An instance reset in a context of another seed draws another
    // sequence; one reset again with the same seed draws the first again.
    distortion_rig::test_context context;
    auto made = [](distortion_rig::test_context& c) {
        crusher fx;
        fx.reset(c);
        fx.blank = 0.0; // dither silence too
        fx.update_parameters();
        return fx;
    };
    crusher original = made(context);
    crusher copy = original;
    distortion_rig::test_context elsewhere;
    elsewhere.seed = context.seed + 1;
    crusher another = made(elsewhere);
    auto run = [](crusher& fx) {
        std::vector<float> l(256, 0.0f), r(256, 0.0f), spare(256);
        float* outs[8] = {l.data(), r.data(), spare.data(), spare.data(), spare.data(), spare.data(), spare.data(), spare.data()};
        float const* ins[2] = {l.data(), r.data()};
        fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), 256);
        return l;
    };
    auto const first = run(original);
    for (int i = 0; i < 1000; ++i)
        std::rand();
    EXPECT_EQ(run(copy), first);
    EXPECT_NE(run(another), first);
    EXPECT_GT(peak(first), 0.0f);
    another = made(context);
    EXPECT_EQ(run(another), first);
}

TEST(signal_crusher, cutoff_follows_the_ratio_and_stays_below_nyquist)
{
    // The filters sit at min(fs / 2 / ratio, 20 kHz), held under 0.49 fs at low rates: a Butterworth
    // is -3.01 dB at its cutoff and flat well below it. Measured at ratio 1, where holding is a no-op.
    struct case_ {
        std::uint32_t rate;
        double cutoff;
    };
    for (auto c : {case_{44100, 20000.0}, case_{48000, 20000.0}, case_{32000, 15680.0}, case_{22050, 10804.5}}) {
        auto rig = down_only(crusher::repeat_samples, 1.0f, c.rate);
        rig.parameters.set<p::signal_crusher_dnfilt>(1.0f);
        auto const n = static_cast<std::size_t>(c.rate);
        double const r = c.rate;
        auto const at_cutoff = rig.render(sine(c.cutoff, r, n, 0.5));
        EXPECT_TRUE(all_clean(at_cutoff.left)) << c.rate;
        EXPECT_NEAR(db(amplitude_at(at_cutoff.left, n / 2, n / 2, c.cutoff, r) / 0.5), -3.0103, 0.02) << c.rate;
        auto rig2 = down_only(crusher::repeat_samples, 1.0f, c.rate);
        rig2.parameters.set<p::signal_crusher_dnfilt>(2.0f);
        auto const low = rig2.render(sine(1000.0, r, n, 0.5));
        EXPECT_NEAR(db(amplitude_at(low.left, n / 2, n / 2, 1000.0, r) / 0.5), 0.0, 0.01) << c.rate;
    }
}

TEST(signal_crusher, post_filter_removes_the_images_of_held_samples)
{
    // Holding every 20th sample at 44.1 kHz mirrors a 100 Hz tone around 2205 Hz; the post filter at
    // 1102.5 Hz takes the image at 2105 Hz down by far more than 60 dB while the tone keeps its level
    // (the hold's own droop is 0.03 dB).
    std::vector<double> images;
    for (float placement : {0.0f, 2.0f}) {
        auto rig = down_only(crusher::repeat_samples, 20.0f, 44100);
        rig.parameters.set<p::signal_crusher_dnfilt>(placement);
        auto const out = rig.render(sine(100.0, 44100.0, 88200, 0.5));
        images.push_back(amplitude_at(out.left, 44100, 44100, 2105.0, 44100.0));
        double const tone = db(amplitude_at(out.left, 44100, 44100, 100.0, 44100.0) / 0.5);
        EXPECT_NEAR(tone, 0.0, 0.1) << placement;
    }
    EXPECT_GT(db(images[0] / images[1]), 60.0);
}

TEST(signal_crusher, output_never_leaves_full_scale)
{
    // Steps from -1 to +1 make the DC blocker overshoot to 2; loud input and full dither add to it.
    std::vector<float> square(9600);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
    for (int mode : {0, 1, 2, 3, 4}) {
        slot_rig<40> rig;
        rig.parameters.set<p::signal_crusher_down>(static_cast<float>(mode));
        rig.parameters.set<p::signal_crusher_up>(2.0f);
        rig.parameters.set<p::signal_crusher_upfilt>(2.0f);
        rig.parameters.set<p::signal_crusher_ratio>(3.0f);
        rig.parameters.set<p::signal_crusher_bits>(1.0f);
        auto const out = rig.render(square, sine(330.0, 48000.0, square.size(), 4.0));
        for (auto const* side : {&out.left, &out.right}) {
            EXPECT_LE(peak(*side), 1.0f) << mode;
            EXPECT_EQ(peak(*side), 1.0f) << mode << ": the clip is reached";
            EXPECT_TRUE(all_clean(*side)) << mode;
        }
    }
}

using pinned_rig = slot_rig<40>;
using change = output_hash::rig_change<pinned_rig>;

// Every setting of the slot at once, as a change to apply at a frame.
struct setting {
    float down, down_filter, up, up_filter, ratio, bits, dither, blank;
};

auto apply(setting s)
{
    return [=](pinned_rig& r) {
        r.parameters.set<p::signal_crusher_down>(s.down);
        r.parameters.set<p::signal_crusher_dnfilt>(s.down_filter);
        r.parameters.set<p::signal_crusher_up>(s.up);
        r.parameters.set<p::signal_crusher_upfilt>(s.up_filter);
        r.parameters.set<p::signal_crusher_ratio>(s.ratio);
        r.parameters.set<p::signal_crusher_bits>(s.bits);
        r.parameters.set<p::signal_crusher_dither>(s.dither);
        r.parameters.set<p::signal_crusher_blank>(s.blank);
    };
}

// The exact output of the slot over loud and quiet noise through every down and up mode, each filter
// placement and the resolution gate, with the ratio and bits moved mid-stream, in calls of 1, 7, 64 and
// 333 frames. Pinned on the plain per-sample loop: a faster body must keep every bit. The dither is
// off: each instance draws it from a sequence seeded by how many were made before it in the process,
// so its bits depend on which tests ran first; its law has tests of its own.
TEST(signal_crusher, output_bits_are_pinned)
{
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 7);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.004f, 31);
    std::vector<change> const runs[] = {
        {{0, apply({1.0f, 0.0f, 0.0f, 0.0f, 20.0f, 10.0f, 0.0f, 1.0f})}},
        {{0, apply({1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 6.5f, 0.0f, 0.0f})}},
        {{0, apply({2.0f, 2.0f, 2.0f, 1.0f, 7.5f, 24.0f, 0.0f, 1.0f})},
         {2000, apply({3.0f, 1.0f, 0.0f, 0.0f, 1.0f, 12.0f, 0.0f, 1.0f})},
         {4000, apply({4.0f, 2.0f, 1.0f, 2.0f, 32.0f, 3.0f, 0.0f, 0.0f})}},
        {{0, apply({0.0f, 1.0f, 2.0f, 2.0f, 5.0f, 0.0f, 0.0f, 1.0f})},
         {3000, apply({4.0f, 0.0f, 2.0f, 1.0f, 2.5f, 16.0f, 0.0f, 1.0f})}},
    };
    auto const hash = output_hash::hash_runs<40>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xfd2bf14d5664ab2full) << std::hex << hash;
}

// The exact output at the edges of the arithmetic (impulses, signed zeros, subnormals, a burst of NaN
// and infinities), in calls of 128 frames and of drawn sizes, now with the dither on: each run seeds
// its instance's sequence, so the bits no longer depend on the instances made before. Defaults, every
// mode with both filter placements, ratios 1 and 32, bits 0 and 24, and settings moved mid-stream.
TEST(signal_crusher, output_bits_at_the_edges_are_pinned_with_the_dither_on)
{
    auto const seeded = [](unsigned seed) { return [=](pinned_rig& r) { r.effect->seed_dither(seed); }; };
    std::vector<change> const runs[] = {
        {{0, seeded(1)}},
        {{0, seeded(7)}, {0, apply({2.0f, 1.0f, 1.0f, 2.0f, 1.0f, 0.0f, 100.0f, 0.0f})},
         {9000, apply({3.0f, 2.0f, 2.0f, 1.0f, 32.0f, 24.0f, 100.0f, 1.0f})},
         {15000, apply({4.0f, 1.0f, 0.0f, 2.0f, 13.0f, 3.5f, 37.25f, 1.0f})}},
        {{0, seeded(12345)}, {0, apply({0.0f, 2.0f, 2.0f, 2.0f, 2.0f, 16.0f, 100.0f, 1.0f})},
         {12000, apply({1.0f, 2.0f, 1.0f, 1.0f, 5.5f, 1.0f, 0.01f, 0.0f})}},
    };
    auto const hash = output_hash::hash_edge_runs<40>(runs);
    EXPECT_EQ(hash, 0x3931c4d765d061eaull) << std::hex << hash;
}

TEST(signal_crusher, runs_in_place_as_it_runs_between_buffers)
{
    // The closing stages read each input frame where they write its output: in place the bits agree.
    auto const input = output_hash::stereo_gapped_noise(3000, 1.0f, 5);
    for (float down : {0.0f, 1.0f, 4.0f}) {
        std::vector<float> out[2][2];
        for (bool in_place : {false, true}) {
            slot_rig<40> rig;
            rig.parameters.set<p::signal_crusher_down>(down);
            rig.parameters.set<p::signal_crusher_ratio>(7.0f);
            rig.effect->seed_dither(3);
            auto const rendered = rig.render(input.left, input.right, 100, in_place);
            out[in_place][0] = rendered.left;
            out[in_place][1] = rendered.right;
        }
        EXPECT_EQ(out[0][0], out[1][0]) << "down mode " << down;
        EXPECT_EQ(out[0][1], out[1][1]) << "down mode " << down;
    }
}

} // namespace
