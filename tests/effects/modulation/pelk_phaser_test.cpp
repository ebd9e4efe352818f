#include "effects/modulation/pelk_phaser.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

// The resistance at depth 0 (or a resting LFO) and skew 0: p = 0.5.
double rest_resistance()
{
    return 100000.0 * std::pow(401.0 - 400.0 * 0.5, -0.75);
}

// A phaser whose resistance is fixed: depth 0 with the LFO running, so only the smoothing (10 Hz) has
// to die away; measurements start after one second.
slot_rig<24> fixed_phaser(float feedback, float modulation, float stages)
{
    slot_rig<24> rig;
    rig.parameters.set<p::pelk_phaser_lfo_depth>(0.0f);
    rig.parameters.set<p::pelk_phaser_lfo_freq>(note_of(3.0));
    rig.parameters.set<p::pelk_phaser_feedback>(feedback);
    rig.parameters.set<p::pelk_phaser_modulation>(modulation);
    rig.parameters.set<p::pelk_phaser_stages>(stages);
    return rig;
}

constexpr std::size_t settle = 48000;
constexpr std::size_t window = 9600;

TEST(pelk_phaser, depth_zero_holds_the_resistance_that_puts_a_stage_at_ninety_degrees)
{
    // One stage at R = 1873 ohm, C = 25 nF: the analog all-pass (sRC - 1)/(sRC + 1) is +90 degrees at
    // 1/(RC); the bilinear transform moves that to 2 atan(1 / (2 fs R C)).
    double const r = rest_resistance();
    EXPECT_NEAR(r, 1873.0, 0.5);
    double const w = 2.0 * std::atan(1.0 / (2.0 * rate * r * 25e-9));
    double const hz = w * rate / (2.0 * pi);
    auto rig = fixed_phaser(0.0f, 1.0f, 1.0f);
    auto const x = sine(hz, rate, settle + window, 0.01);
    auto const out = rig.render(x);
    auto const chain = component(out.left, settle, window, hz, rate);
    auto const section = component(out.right, settle, window, hz, rate);
    EXPECT_NEAR(std::abs(chain) / std::abs(section), 1.0, 1e-3);
    EXPECT_NEAR(phase_difference(chain, section), pi / 2.0, 2e-3);
}

TEST(pelk_phaser, without_feedback_the_section_is_an_all_pass_and_feedback_deepens_its_notch)
{
    // At w0 = 1 / (R C1) the numerator is -j C2 R w0 = -2j and the denominator 2j (1 + fb), a gain of
    // 1 / (1 + fb); far from w0 the gain
    // is 1 / (1 - fb) at both ends, and 1 everywhere without feedback. Small signals keep the tanh linear.
    double const r = rest_resistance();
    double const f0 = std::atan(1.0 / (2.0 * rate * r * 15e-9)) * rate / pi;
    struct case_ {
        float feedback;
        double hz;
        double gain;
    };
    for (auto c : {case_{0.0f, 100.0, 1.0}, case_{0.0f, 1000.0, 1.0}, case_{0.0f, f0, 1.0}, case_{0.0f, 15000.0, 1.0},
                   case_{0.5f, f0, 1.0 / 1.5}, case_{0.9f, f0, 1.0 / 1.9}}) {
        double const hz = whole_period_hz(c.hz, rate);
        auto rig = fixed_phaser(c.feedback, 0.0f, 8.0f);
        auto const out = rig.render(sine(hz, rate, settle + window, 0.001));
        double const gain = std::abs(component(out.right, settle, window, hz, rate)) / 0.001;
        EXPECT_NEAR(db(gain), db(c.gain), 0.05) << "feedback " << c.feedback << " at " << hz << " Hz";
    }
    // And at w0 without feedback H = -2j / 2j = -1: the all-pass is half way through its turn.
    auto rig = fixed_phaser(0.0f, 0.0f, 8.0f);
    auto const x = sine(f0, rate, settle + window, 0.001);
    auto const out = rig.render(x);
    EXPECT_NEAR(std::abs(phase_difference(component(out.right, settle, window, f0, rate),
                                          component(x, settle, window, f0, rate))), pi, 0.01);
}

TEST(pelk_phaser, the_modulation_magnitude_blends_the_chain_into_output_zero)
{
    auto const x = sine(440.0, rate, 4800, 0.3);
    auto none = fixed_phaser(0.0f, 0.0f, 8.0f).render(x);
    EXPECT_EQ(none.left, none.right);

    auto plus = fixed_phaser(0.0f, 0.6f, 8.0f).render(x);
    auto minus = fixed_phaser(0.0f, -0.6f, 8.0f).render(x);
    EXPECT_EQ(plus.left, minus.left);
    EXPECT_EQ(plus.right, minus.right);
    EXPECT_EQ(plus.right, none.right);
    EXPECT_NE(plus.left, plus.right);
}

TEST(pelk_phaser, a_fractional_stage_count_fades_the_last_stage_in)
{
    // With a fixed resistance everything is linear: 2.25 stages give 0.75 of two stages and 0.25 of three.
    auto const x = sine(whole_period_hz(2000.0, rate), rate, settle + window, 0.01);
    auto two = fixed_phaser(0.0f, 1.0f, 2.0f).render(x);
    auto three = fixed_phaser(0.0f, 1.0f, 3.0f).render(x);
    auto blend = fixed_phaser(0.0f, 1.0f, 2.25f).render(x);
    double worst = 0.0;
    for (std::size_t i = settle; i < x.size(); ++i)
        worst = std::max(worst, std::abs(blend.left[i] - (0.75 * two.left[i] + 0.25 * three.left[i])));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(std::abs(two.left[settle + 7] - three.left[settle + 7]), 1e-3);
}

TEST(pelk_phaser, every_source_reads_its_share_of_the_input_pair)
{
    auto const x = sine(700.0, rate, 4800, 0.4);
    auto const y = sine(1900.0, rate, 4800, 0.4);
    std::vector<float> neg(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        neg[i] = -x[i];
    auto mid = fixed_phaser(0.3f, 0.5f, 4.0f).render(x, x);
    struct case_ {
        int source;
        std::vector<float> const* left;
        std::vector<float> const* right;
    };
    for (auto c : {case_{1, &x, &y}, case_{2, &y, &x}, case_{3, &x, &neg}}) {
        auto rig = fixed_phaser(0.3f, 0.5f, 4.0f);
        rig.parameters.set<p::pelk_phaser_src_channel>(static_cast<float>(c.source));
        auto out = rig.render(*c.left, *c.right);
        EXPECT_EQ(out.left, mid.left) << "source " << c.source;
    }
}

TEST(pelk_phaser, the_host_computes_the_lfo_increment_from_rate_and_multiplier)
{
    struct case_ {
        double hz;
        int mult;
        std::uint32_t increment;
        float decay;
    };
    // 1 Hz x 10 at 48 kHz: 10 / 48000 of 2^32, truncated; decay exp(-4 pi 10 / 48000).
    for (auto c : {case_{1.0, 1, 894784u, 0.99738544f}, case_{1.0, 0, 89478u, 0.99973823f}}) {
        slot_rig<24> rig;
        rig.parameters.set<p::pelk_phaser_lfo_freq>(note_of(c.hz));
        rig.parameters.set<p::pelk_phaser_freq_mult>(static_cast<float>(c.mult));
        rig.deliver();
        EXPECT_EQ(rig.effect->lfo_increment, c.increment);
        EXPECT_NEAR(rig.effect->lfo_decay, c.decay, 1e-7);
    }
    slot_rig<24> rig;
    rig.parameters.set<p::pelk_phaser_lfo_freq>(-80.0f);
    rig.deliver();
    EXPECT_EQ(rig.effect->lfo_increment, 0u);
    EXPECT_EQ(rig.effect->lfo_decay, 1.0f);
}

TEST(pelk_phaser, the_lowest_lfo_frequency_stops_the_sweep)
{
    // A moving resistance changes the output from one period of a steady tone to the next; a resting
    // one does not.
    double const hz = whole_period_hz(1000.0, rate);
    auto const period = static_cast<std::size_t>(rate / hz);
    for (float note : {-80.0f, note_of(5.0)}) {
        slot_rig<24> rig;
        rig.parameters.set<p::pelk_phaser_lfo_depth>(0.9f);
        rig.parameters.set<p::pelk_phaser_lfo_freq>(note);
        rig.parameters.set<p::pelk_phaser_modulation>(1.0f);
        auto const out = rig.render(sine(hz, rate, settle + window, 0.1));
        double change = 0.0;
        for (std::size_t i = settle; i + period < out.left.size(); ++i)
            change = std::max(change, std::abs(double(out.left[i + period]) - out.left[i]));
        if (note == -80.0f)
            EXPECT_LT(change, 1e-6);
        else
            EXPECT_GT(change, 1e-2);
    }
}

TEST(pelk_phaser, oversampling_reports_the_filter_latency_and_loud_input_stays_finite)
{
    slot_rig<24> rig;
    rig.parameters.set<p::pelk_phaser_oversampling>(1.0f); // "2x"
    rig.parameters.set<p::pelk_phaser_feedback>(0.97f);
    rig.parameters.set<p::pelk_phaser_stages>(50.0f);
    rig.parameters.set<p::pelk_phaser_lfo_depth>(0.95f);
    rig.parameters.set<p::pelk_phaser_lfo_freq>(note_of(16.0));
    rig.parameters.set<p::pelk_phaser_d1>(0.1f);
    auto const out = rig.render(sine(3000.0, rate, 9600, 4.0), 37);
    EXPECT_EQ(rig.context.latency, 31u);
    EXPECT_TRUE(all_clean(out.left));
    EXPECT_TRUE(all_clean(out.right));
    EXPECT_LT(peak(out.left), 100.0f);
}

// The exact output of the slot over loud and quiet gapped noise, impulses, signed zeros, subnormals and
// a non-finite burst, at the defaults and with every setting moved (skew, fractional stages, feedback,
// drives, each source, the rate multiplier, oversampling), in calls of fixed and drawn sizes: a change
// detector beside the laws above, for rewrites that must keep every bit.
TEST(pelk_phaser, output_bits_are_pinned)
{
    using rig = slot_rig<24>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float depth, freq, feedback, modulation, stages, mult, skew, source, d1, d2, d3, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](rig& g) {
            auto& q = g.parameters;
            q.set<p::pelk_phaser_lfo_depth>(s.depth);
            q.set<p::pelk_phaser_lfo_freq>(note_of(s.freq));
            q.set<p::pelk_phaser_feedback>(s.feedback);
            q.set<p::pelk_phaser_modulation>(s.modulation);
            q.set<p::pelk_phaser_stages>(s.stages);
            q.set<p::pelk_phaser_freq_mult>(s.mult);
            q.set<p::pelk_phaser_skew>(s.skew);
            q.set<p::pelk_phaser_src_channel>(s.source);
            q.set<p::pelk_phaser_d1>(s.d1);
            q.set<p::pelk_phaser_d2>(s.d2);
            q.set<p::pelk_phaser_d3>(s.d3);
            q.set<p::pelk_phaser_oversampling>(s.oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({0.9f, 2.0f, 0.8f, -0.7f, 12.4f, 0.0f, 1.5f, 3.0f, 0.3f, 2.0f, 4.0f, 0.0f})},
         {9000, apply({0.5f, 0.5f, 0.3f, 1.0f, 49.7f, 1.0f, -2.5f, 1.0f, 5.0f, 0.1f, 1.0f, 0.0f})}},
        {{0, apply({0.95f, 7.0f, 0.97f, 0.4f, 1.0f, 0.0f, 0.0f, 2.0f, 1.0f, 1.0f, 0.2f, 1.0f})},
         {13000, apply({0.2f, 1.0f, 0.0f, 1.0f, 3.5f, 1.0f, 3.0f, 0.0f, 2.0f, 3.0f, 1.0f, 2.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<24>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x899a233cdb9a3c53ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<24>(runs);
    EXPECT_EQ(edges, 0x47aeff3a634d10caull) << std::hex << edges;
}

// The chain at every stage count up to a dozen, each held long enough to settle and some approached from
// above and some from below, with a modulation that lets the chain reach output 0: pins the stage-by-
// stage passes at each count, the counts whose last pair has one stage and those whose has two.
TEST(pelk_phaser, output_bits_are_pinned_at_every_short_stage_count)
{
    using rig = slot_rig<24>;
    using change = output_hash::rig_change<rig>;
    auto const stages_at = [](float stages) {
        return [=](rig& g) {
            g.parameters.set<p::pelk_phaser_modulation>(0.8f);
            g.parameters.set<p::pelk_phaser_stages>(stages);
        };
    };
    std::vector<change> sweep;
    float const counts[] = {2.0f, 3.0f, 5.0f, 4.0f, 6.0f, 7.0f, 9.0f, 10.0f, 12.0f, 11.0f, 13.0f, 1.0f, 8.0f};
    for (std::size_t i = 0; i < std::size(counts); ++i)
        sweep.push_back({i * 3000, stages_at(counts[i])});
    std::vector<change> const runs[] = {sweep};
    auto const loud = output_hash::stereo_gapped_noise(40000, 1.0f, 31);
    auto const hash = output_hash::hash_runs<24>(runs, {&loud});
    EXPECT_EQ(hash, 0x54948de10232210bull) << std::hex << hash;
}

} // namespace
