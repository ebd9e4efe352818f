// The pseudo-stereo widener against a direct model of its law (the mid delayed by pos - 1 samples with
// linear interpolation, a six-section high-pass of coincident pole pairs, the tanh saturation, the sum
// into the side), its identities, the high-pass corner, the delay target, and a delay line sized for the
// longest read rather than for seconds of audio.

#include "effects/modulation/stereo_bub3.h"
#include "support/eq_response_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;

struct settings {
    float delay = 8.0f, strength = 0.3f, low_cut = 0.4f, side_level = 1.0f;
    float vibrato_speed = 15.0f, vibrato_amount = 0.0f, saturation = 0.0f;
    bool side_highpass = false;
};

void apply(slot_rig<35>& rig, settings const& s)
{
    rig.parameters.set<p::stereo_bub3_delay>(s.delay);
    rig.parameters.set<p::stereo_bub3_strength>(s.strength);
    rig.parameters.set<p::stereo_bub3_lowcut>(s.low_cut);
    rig.parameters.set<p::stereo_bub3_side_level>(s.side_level);
    rig.parameters.set<p::stereo_bub3_vibratospeed>(s.vibrato_speed);
    rig.parameters.set<p::stereo_bub3_vibratoamount>(s.vibrato_amount);
    rig.parameters.set<p::stereo_bub3_saturation>(s.saturation);
    rig.parameters.set<p::stereo_bub3_sidehp>(s.side_highpass ? 1.0f : 0.0f);
}

// The high-pass corner in radians per sample: exp(ln(1102.5) (low cut - 1)).
double corner(double low_cut) { return std::pow(1102.5, low_cut - 1.0); }

// One section with two coincident poles at the corner (k = 2), as a trapezoidal state-variable filter.
struct highpass_model {
    double g;
    double s1 = 0.0, s2 = 0.0;
    double operator()(double x)
    {
        double const v1 = (s1 + g * (x - s2)) / (1.0 + g * (g + 2.0));
        double const v2 = s2 + g * v1;
        s1 = 2.0 * v1 - s1;
        s2 = 2.0 * v2 - s2;
        return x - 2.0 * v1 - v2;
    }
};

stereo model(settings const& s, double fs, std::vector<float> const& l, std::vector<float> const& r)
{
    double const g = std::tan(corner(s.low_cut) / 2.0);
    std::vector<highpass_model> mid_hp(6, {g}), side_hp(6, {g});
    std::vector<float> mid(l.size());
    double const target = s.delay * 0.0005 * fs;
    double smoothed = 0.0, phase = 0.0;
    stereo out{std::vector<float>(l.size()), std::vector<float>(l.size())};
    for (std::size_t n = 0; n < l.size(); ++n) {
        mid[n] = static_cast<float>(static_cast<double>(l[n] + r[n]) * 0.5);
        phase += s.vibrato_speed / fs;
        smoothed += (target - smoothed) * (44.0 / fs);
        double const pos = smoothed + s.vibrato_amount * (0.5 * std::sin(phase) + 0.5);
        auto const d = static_cast<std::ptrdiff_t>(std::floor(pos));
        double const f = pos - std::floor(pos);
        auto at = [&](std::ptrdiff_t k) {
            return k >= 0 && k <= static_cast<std::ptrdiff_t>(n) ? static_cast<double>(mid[static_cast<std::size_t>(k)]) : 0.0;
        };
        auto const now = static_cast<std::ptrdiff_t>(n);
        // A delay of pos - 1 samples between the samples d and d - 1 back.
        double t = f * at(now - d) + (1.0 - f) * at(now - d + 1);
        for (auto& h : mid_hp)
            t = h(t);
        double side = (static_cast<double>(l[n]) - r[n]) * 0.5;
        if (s.side_highpass)
            for (auto& h : side_hp)
                side = h(side);
        if (s.saturation != 0.0f) {
            double const w = std::exp(9.0 * s.saturation - 6.0);
            t = std::tanh(w * t) / w;
        }
        out.left[n] = static_cast<float>(mid[n] + s.side_level * side + s.strength * t);
        out.right[n] = static_cast<float>(mid[n] - s.side_level * side - s.strength * t);
    }
    return out;
}

TEST(stereo_bub3, follows_the_model_of_its_law)
{
    struct case_ {
        std::uint32_t rate;
        settings s;
    };
    case_ const cases[] = {
        {44100, {}},
        {48000, {25.0f, 1.0f, 0.0f, 0.5f, 15.0f, 0.0f, 1.0f, false}},
        {96000, {1.0f, 0.7f, 1.0f, 2.0f, 30.0f, 40.0f, 0.5f, true}},
        {384000, {25.0f, 1.0f, 0.2f, 0.0f, 3.0f, 40.0f, 0.0f, true}}, // the longest read there is
        {44100, {13.0f, 0.5f, 0.6f, 1.0f, 7.5f, 22.5f, 1e-7f, false}},
    };
    for (auto const& c : cases) {
        auto const l = noise(c.rate / 4, 1, 0.5f);
        auto const r = noise(c.rate / 4, 2, 0.5f);
        slot_rig<35> rig(c.rate);
        apply(rig, c.s);
        auto const got = rig.render(l, r);
        auto const want = model(c.s, c.rate, l, r);
        for (std::size_t n = 0; n < l.size(); ++n) {
            ASSERT_NEAR(got.left[n], want.left[n], 2e-6) << c.rate << " Hz, sample " << n;
            ASSERT_NEAR(got.right[n], want.right[n], 2e-6) << c.rate << " Hz, sample " << n;
        }
    }
}

TEST(stereo_bub3, side_level_and_strength_give_the_input_or_its_mid)
{
    auto const l = noise(20000, 3, 0.9f);
    auto const r = noise(20000, 4, 0.9f);
    slot_rig<35> same(44100);
    apply(same, {8.0f, 0.0f, 0.4f, 1.0f, 15.0f, 0.0f, 0.0f, false});
    auto const out = same.render(l, r);
    slot_rig<35> mono(44100);
    apply(mono, {8.0f, 0.0f, 0.4f, 0.0f, 15.0f, 0.0f, 0.0f, false});
    auto const mid = mono.render(l, r);
    for (std::size_t n = 0; n < l.size(); ++n) {
        ASSERT_NEAR(out.left[n], l[n], 1.2e-7f) << n;
        ASSERT_NEAR(out.right[n], r[n], 1.2e-7f) << n;
        ASSERT_EQ(mid.left[n], mid.right[n]) << n;
        ASSERT_NEAR(mid.left[n], (l[n] + r[n]) / 2.0f, 1.2e-7f) << n;
    }
}

// Each of the six sections is s^2 / (s + 1)^2 at the corner's pre-warped frequency: 1/2 there, so the
// cascade passes 2^-6 (-36.1 dB) of a sine at the corner; an octave below, (1/5)^6 in the analog
// prototype's terms, and four times above, (16/17)^6.
TEST(stereo_bub3, side_highpass_corner_follows_the_low_cut)
{
    struct case_ {
        std::uint32_t rate;
        float low_cut;
    };
    for (auto const c : {case_{44100, 0.4f}, case_{48000, 0.4f}, case_{48000, 0.8f}, case_{96000, 0.1f}}) {
        double const w = corner(c.low_cut);
        double const hz = w * c.rate / (2.0 * std::numbers::pi);
        auto section = [&](double f) {
            double const s = std::tan(std::numbers::pi * f / c.rate) / std::tan(w / 2.0);
            return s * s / (s * s + 1.0);
        };
        for (double f : {hz, hz * 0.5, hz * 4.0}) {
            slot_rig<35> rig(c.rate);
            apply(rig, {8.0f, 0.0f, c.low_cut, 1.0f, 15.0f, 0.0f, 0.0f, true});
            // A pure side signal: the left output is the high-passed side.
            double const got = gain_at(
                [&](std::vector<float> const& x) {
                    std::vector<float> minus(x.size());
                    for (std::size_t i = 0; i < x.size(); ++i)
                        minus[i] = -x[i];
                    return rig.render(x, minus).left;
                },
                f, c.rate, 0.25, 2.0, 0.5);
            EXPECT_NEAR(db(got), db(std::pow(section(f), 6)), 0.02) << c.rate << " Hz, low cut " << c.low_cut << ", " << f;
        }
    }
}

TEST(stereo_bub3, delay_target_corner_and_a_ring_for_the_longest_read)
{
    slot_rig<35> rig(44100);
    rig.deliver();
    EXPECT_NEAR(rig.effect->delay_target(), 176.4, 1e-9);
    EXPECT_NEAR(rig.effect->highpass_angle(), 0.0149476, 5e-8);
    EXPECT_NEAR(rig.effect->highpass_angle(), corner(static_cast<double>(0.4f)), 1e-12);
    for (std::uint32_t rate : {1000u, 44100u, 384000u}) {
        slot_rig<35> at(rate);
        // 12.5 ms and 40 samples of vibrato, and the interpolation's second tap.
        double const longest = 0.0125 * rate + 40.0;
        EXPECT_GE(static_cast<double>(at.effect->ring_length()), std::floor(longest) + 1.0) << rate;
        EXPECT_LE(static_cast<double>(at.effect->ring_length()), longest + 3.0) << rate;
    }
}

// The exact output of the slot over loud and quiet noise with and without vibrato, saturation and the
// side high-pass, with the delay, corner and vibrato moved mid-stream, in calls of 1, 7, 64 and 333
// frames. Pinned on the straightforward per-sample loop: a faster body must keep every bit.
TEST(stereo_bub3, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<35>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float delay, strength, low_cut, side_level, vibrato_speed, vibrato_amount, saturation, side_highpass;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::stereo_bub3_delay>(s.delay);
            r.parameters.set<p::stereo_bub3_strength>(s.strength);
            r.parameters.set<p::stereo_bub3_lowcut>(s.low_cut);
            r.parameters.set<p::stereo_bub3_side_level>(s.side_level);
            r.parameters.set<p::stereo_bub3_vibratospeed>(s.vibrato_speed);
            r.parameters.set<p::stereo_bub3_vibratoamount>(s.vibrato_amount);
            r.parameters.set<p::stereo_bub3_saturation>(s.saturation);
            r.parameters.set<p::stereo_bub3_sidehp>(s.side_highpass);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(8000, 1.0f, 3);
    auto const quiet = output_hash::stereo_gapped_noise(8000, 0.02f, 29);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({25.0f, 1.0f, 0.8f, 2.0f, 30.0f, 40.0f, 0.0f, 1.0f})}},
        {{0, apply({1.0f, 0.5f, 0.1f, 0.0f, 7.5f, 12.5f, 0.6f, 0.0f})},
         {3000, apply({13.0f, 0.5f, 0.5f, 0.7f, 7.5f, 0.0f, 1.0f, 1.0f})},
         {6000, apply({4.0f, 0.9f, 0.3f, 0.7f, 0.0f, 20.0f, 0.0f, 0.0f})}},
    };
    auto const hash = output_hash::hash_runs<35>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x30d529c5186f9a4bull) << std::hex << hash;
}

// The same settings over impulses, signed zeros, subnormals and a non-finite burst, with the extremes of
// every setting among them, in calls of fixed and drawn sizes.
TEST(stereo_bub3, output_bits_at_the_edges_are_pinned)
{
    using rig = distortion_rig::slot_rig<35>;
    using change = output_hash::rig_change<rig>;
    auto const apply = [](settings s) { return [=](rig& r) { ::apply(r, s); }; };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({25.0f, 1.0f, 1.0f, 2.0f, 30.0f, 40.0f, 1.0f, true})},
         {9000, apply({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 40.0f, 1e-7f, true})}},
        {{0, apply({1.0f, 0.5f, 0.1f, 0.0f, 7.5f, 12.5f, 0.6f, false})},
         {3000, apply({13.0f, 0.5f, 0.5f, 0.7f, 7.5f, 0.0f, 1.0f, true})},
         {6000, apply({4.0f, 0.9f, 0.3f, 0.7f, 0.0f, 20.0f, 0.0f, false})}},
    };
    auto const edges = output_hash::hash_edge_runs<35>(runs);
    EXPECT_EQ(edges, 0x71b2cabb52dca9dfull) << std::hex << edges;
}

// Seconds long, so that the delay's glide reaches the point where a step no longer moves it, then is
// sent to a new delay and settles again: the output against the law worked sample by sample in the
// effect's own arithmetic (the same sections, the same order of operations), bit for bit, in calls of
// several sizes, in place and not.
TEST(stereo_bub3, a_settled_delay_reads_as_the_gliding_one_bit_for_bit)
{
    using section = qelm::tpt_svf<double>;
    struct case_ {
        std::uint32_t rate;
        float first_delay, second_delay, low_cut;
        bool side_highpass;
        unsigned block;
    };
    case_ const cases[] = {
        {48000, 8.0f, 3.0f, 0.4f, false, 128},
        {44100, 25.0f, 1.0f, 0.9f, true, 333},
        {96000, 1.0f, 17.0f, 0.0f, false, 7},
    };
    for (auto const& c : cases) {
        std::size_t const length = 3 * c.rate;
        std::size_t const change_at = length / 2 / c.block * c.block;
        auto const l = noise(length, 5, 0.5f);
        auto const r = noise(length, 6, 0.5f);

        slot_rig<35> rig(c.rate, 0, c.block);
        settings s;
        s.delay = c.first_delay;
        s.low_cut = c.low_cut;
        s.side_highpass = c.side_highpass;
        apply(rig, s);
        auto first = rig.render(std::vector<float>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(change_at)),
                                std::vector<float>(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(change_at)), c.block);
        s.delay = c.second_delay;
        apply(rig, s);
        auto second = rig.render(std::vector<float>(l.begin() + static_cast<std::ptrdiff_t>(change_at), l.end()),
                                 std::vector<float>(r.begin() + static_cast<std::ptrdiff_t>(change_at), r.end()), c.block,
                                 true);

        double const fs = c.rate;
        double const omega = std::exp(static_cast<double>(c.low_cut) * 7.005335607321001 - 7.005335607321001);
        auto const design = section::design(std::tan(omega * 0.5), 2.0);
        section::state mid_states[6] = {}, side_states[6] = {};
        std::vector<float> ring(length + 1, 0.0f); // the whole history: no wrap to model
        double smoothed = 0.0;
        std::size_t settled_samples = 0;
        for (std::size_t n = 0; n < length; ++n) {
            double const target = static_cast<double>(n < change_at ? c.first_delay : c.second_delay) * 0.0005 * fs;
            double const before = smoothed;
            smoothed += (target - smoothed) * (44.0 / fs);
            settled_samples += smoothed == before ? 1 : 0;
            double const mid = static_cast<double>(l[n] + r[n]) * 0.5;
            ring[n] = static_cast<float>(mid);
            double const whole = std::floor(smoothed);
            double const fraction = smoothed - whole;
            auto const back = static_cast<std::size_t>(whole);
            double const a = back <= n ? ring[n - back] : 0.0;
            double const b = back <= n + 1 ? ring[n + 1 - back] : 0.0;
            double t = (a - b) * fraction + b;
            for (auto& st : mid_states)
                t = section::highpass(design.k, t, section::tick(design, st, t));
            double side = (static_cast<double>(l[n]) - static_cast<double>(r[n])) * 0.5;
            if (c.side_highpass)
                for (auto& st : side_states)
                    side = section::highpass(design.k, side, section::tick(design, st, side));
            double const strength = 0.3f; // the default, as the effect holds it
            auto const want_l = static_cast<float>(mid + side + strength * t);
            auto const want_r = static_cast<float>(mid - side - strength * t);
            auto const& got = n < change_at ? first : second;
            std::size_t const i = n < change_at ? n : n - change_at;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.left[i]), std::bit_cast<std::uint32_t>(want_l))
                << c.rate << " Hz, sample " << n;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.right[i]), std::bit_cast<std::uint32_t>(want_r))
                << c.rate << " Hz, sample " << n;
        }
        // Most of each half runs with the glide at rest.
        EXPECT_GT(settled_samples, length / 2) << c.rate;
        // The vibrato's phase moves on, one step a sample, while it rests, so that it resumes where it
        // would have been.
        double const phase_step = static_cast<double>(15.0f) / static_cast<double>(static_cast<float>(fs));
        double phase = 0.0;
        for (std::size_t n = 0; n < length; ++n)
            phase += phase_step;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(rig.effect->vibrato_phase()), std::bit_cast<std::uint64_t>(phase)) << c.rate;
    }
}

} // namespace
