// The transient shaper: transparent at its neutral settings, follower time constants read off the
// gain it applies to level steps, the gain smoother, and its place in the mixer as the reference
// effect (the strip's dry/wet law and the oversampling wrapper's latency).

#include "effects/dynamics/transience.h"
#include "plugin/processor.h"
#include "support/distortion_rig.h"
#include "support/output_hash.h"
#include "support/transient_console_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace fx_kit;
using qelm::yulvo::transience;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

transience make(float attack_amount = 0.0f, float decay_amount = 0.0f)
{
    test_context context(static_cast<std::uint32_t>(rate));
    transience fx;
    fx.reset(context);
    fx.set_attack_amount(attack_amount);
    fx.set_decay_amount(decay_amount);
    return fx;
}

TEST(transience, neutral_settings_pass_every_sample_unchanged)
{
    struct case_ {
        bool squared;
        float attack;
        float decay;
        float smoothing;
    };
    case_ const cases[] = {{false, 0.5f, 0.5f, 0.0f}, {true, 0.0f, 1.0f, 1.0f}, {false, 1.0f, 0.0f, 0.3f}};
    auto const input = join(noise(4000, 0.9f), sine(4000, 440.0, rate, 0.3));
    for (auto const& c : cases) {
        auto fx = make();
        fx.set_squared(c.squared);
        fx.set_attack(c.attack);
        fx.set_decay(c.decay);
        fx.set_gain_smoothing(c.smoothing);
        auto const out = render(fx, input, 37);
        EXPECT_EQ(out.left, input.left) << "squared " << c.squared << " attack " << c.attack;
        EXPECT_EQ(out.right, input.right);
    }
}

TEST(transience, gain_compensation_is_a_plain_gain)
{
    for (float c : {-20.0f, -6.5f, 0.25f, 12.0f, 20.0f}) {
        auto fx = make();
        fx.set_gain_compensation(c);
        auto const input = noise(2000, 0.5f);
        auto const out = render(fx, input);
        double const want = std::pow(10.0, c / 20.0);
        for (std::size_t i = 0; i < input.size(); i += 13)
            ASSERT_NEAR(out.left[i], input.left[i] * want, 1e-6 * want) << c << " dB, sample " << i;
    }
}

// A follower's one-pole coefficient for a time constant of `units` half milliseconds at 48 kHz, from
// the sample period the effect uses (1999.9999 / fs in single precision).
double coefficient(double units)
{
    double const t = static_cast<double>(1999.9999f / static_cast<float>(rate));
    return std::exp(-t / units);
}

// The effect as its channel slot holds it, its settings delivered from the parameter table.
using slot = distortion_rig::slot_rig<15>;

TEST(transience, level_steps_show_the_follower_time_constants)
{
    // A step from one settled level to another moves every follower exponentially; the gain in dB is
    // the amount times the difference of two followers, amount * (v_before - v_after) * (a^n - b^n)
    // for the two followers' coefficients a and b: on an onset the slow-attack follower's attack
    // against the fast one's; on a fall the slow-attack follower's fixed 75 ms release, or the
    // slow-release follower's release, against the fast one's 60 ms.
    double const k_attack_half = 2.0 * std::pow(60.0, 0.5);               // attack 0.5: 7.25 ms
    double const k_decay_half = 130.0 * std::pow(1000.0 / 130.0, 0.5);   // decay 0.5: 179.8 ms
    double const k_attack_one = 120.0;                                     // attack 1: 59.5 ms
    double const k_decay_one = 1000.0;                                     // decay 1: 499.5 ms

    struct case_ {
        char const* what;
        bool squared;
        float attack, decay, attack_amount, decay_amount;
        float before, after;     // constant input levels
        double slow_units;       // the slow follower's time constant in half milliseconds
        double fast_units;       // the fast follower's
    };
    case_ const cases[] = {
        {"onset, attack 0.5, boost", false, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, k_attack_half - 1.0, 1.0},
        {"onset, attack 0.5, cut", false, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 0.5f, k_attack_half - 1.0, 1.0},
        {"onset, attack 1, squared", true, 1.0f, 0.5f, 0.6f, 0.0f, 0.0f, 0.5f, k_attack_one - 1.0, 1.0},
        {"fall, decay 0.5", false, 0.5f, 0.5f, 0.0f, 1.0f, 0.8f, 0.1f, k_decay_half - 1.0, 120.0},
        {"fall, decay 1, squared", true, 0.5f, 1.0f, 0.0f, -0.7f, 0.8f, 0.1f, k_decay_one - 1.0, 120.0},
        {"fall, attack 0.5: the slow-attack follower releases in 75 ms", false, 0.5f, 0.5f, 1.0f, 0.0f, 0.8f, 0.002f,
         150.0, 120.0},
        {"fall, attack 1, squared: the same release", true, 1.0f, 0.5f, -0.8f, 0.0f, 0.9f, 0.03f, 150.0, 120.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        slot rig(static_cast<std::uint32_t>(rate));
        rig.parameters.set<p::transience_mode>(c.squared ? 1.0f : 0.0f);
        rig.parameters.set<p::transience_attack>(c.attack);
        rig.parameters.set<p::transience_decay>(c.decay);
        // Settle at the level before (silence reads -60 dB), with the amounts still 0.
        render_slot(rig, constant(static_cast<std::size_t>(4 * rate), c.before, c.before));
        rig.parameters.set<p::transience_attack_amt>(c.attack_amount);
        rig.parameters.set<p::transience_decay_amt>(c.decay_amount);

        auto level_db = [&](float x) {
            double const d = c.squared ? static_cast<double>(x) * x : x;
            return 20.0 * std::log10(std::max(d, 0.001));
        };
        double const step = level_db(c.before) - level_db(c.after);
        double const amount = c.attack_amount != 0.0f ? -c.attack_amount : c.decay_amount;
        double const a = coefficient(c.slow_units);
        double const b = coefficient(c.fast_units);

        auto const out = render_slot(rig, constant(4800, c.after, -c.after), 64);
        double largest = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            double const n = static_cast<double>(i + 1);
            double const want = amount * step * (std::pow(a, n) - std::pow(b, n));
            largest = std::max(largest, std::abs(want));
            ASSERT_NEAR(db(out.left[i] / c.after), want, 2e-3) << "sample " << i;
            ASSERT_EQ(out.right[i], -out.left[i]) << "one gain for both sides";
        }
        EXPECT_GT(largest, 3.0) << "the step must move the gain by several dB to tell anything";
    }
}

TEST(transience, gain_smoothing_glides_with_its_time_constant)
{
    // Smoothing 1 is 7.5 ms: 360 samples at 48 kHz, so a 12 dB compensation step reaches
    // 12 * (1 - e^-n/360) dB after n samples.
    slot rig(static_cast<std::uint32_t>(rate));
    rig.parameters.set<p::transience_gainsmoothing>(1.0f);
    render_slot(rig, constant(1000, 0.25f, 0.25f));
    rig.parameters.set<p::transience_gaincompensation>(12.0f);
    auto const out = render_slot(rig, constant(2000, 0.25f, 0.25f));
    for (std::size_t n : {1u, 100u, 360u, 720u, 1999u}) {
        double const want = 12.0 * (1.0 - std::exp(-static_cast<double>(n) / 360.0));
        EXPECT_NEAR(db(out.left[n - 1] / 0.25), want, 1e-3) << "after " << n << " samples";
    }
}

TEST(transience, survives_every_oversampling_choice_block_size_and_extreme_setting)
{
    using wrapped = qelm::oversampled<transience, std::true_type, float>;
    auto const input = join(join(noise(3000, 1.0f), constant(3000, 0.0f, 0.0f)), sine(3000, 9000.0, rate, 1.0));
    for (int choice : {0, 4, 16, 29}) {
        for (unsigned block : {1u, 61u, 128u}) {
            test_context context(static_cast<std::uint32_t>(rate));
            wrapped fx;
            fx.reset(context);
            fx.set(qelm::oversampled_amount_tag{}, choice);
            fx.set_attack(0.0f);
            fx.set_decay(1.0f);
            fx.set_attack_amount(1.0f);
            fx.set_decay_amount(-1.0f);
            fx.set_gain_compensation(20.0f);
            fx.set_gain_smoothing(1.0f);
            fx.set_squared(true);
            auto const out = render(fx, input, block);
            EXPECT_EQ(first_unclean(out), -1) << "choice " << choice << ", block " << block;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// In the mixer

std::unique_ptr<qelm::processor> make_processor()
{
    return std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
}

void set_plain(qelm::processor& p, char const* id, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float probe_input(int channel, int i)
{
    return static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (300.0 + 50.0 * channel) * i / rate));
}

// Blocks of `block` samples of `probe_input` on every host channel; returns the whole output.
std::vector<std::vector<float>> run(qelm::processor& p, int blocks, int block = 256)
{
    std::vector<std::vector<float>> out(16);
    juce::AudioBuffer<float> buffer(16, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, probe_input(c, b * block + i));
        p.processBlock(buffer, midi);
        for (int c = 0; c < 16; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), buffer.getReadPointer(c),
                                                    buffer.getReadPointer(c) + block);
    }
    return out;
}

TEST(transience_in_the_mixer, its_dry_wet_mix_follows_the_strip_law)
{
    // Transparent wet and dry add as sqrt(m) + sqrt(1 - m).
    struct case_ {
        float mix;
        double gain;
    };
    case_ const cases[] = {{100.0f, 1.0}, {50.0f, 1.4142135}, {25.0f, 1.3660254}, {0.0f, 1.0}};
    for (auto const& c : cases) {
        auto p = make_processor();
        p->setCurrentProgram(0); // bus 1 in and out
        set_plain(*p, "fx_type_01", 15.0f);
        set_plain(*p, "fx_mix_01", c.mix);
        p->prepareToPlay(rate, 256);
        auto const out = run(*p, 8);
        for (std::size_t i = 1024; i < out[0].size(); i += 7)
            ASSERT_NEAR(out[0][i], probe_input(0, static_cast<int>(i)) * c.gain, 2e-6) << c.mix << " %, sample " << i;
    }
}

TEST(transience_in_the_mixer, oversampling_reports_the_wrapper_latency_and_every_path_is_aligned)
{
    struct case_ {
        char const* name;
        float choice;
        std::uint32_t latency;
    };
    case_ const cases[] = {{"2x", 1.0f, 31}, {"2x HQ", 5.0f, 127}, {"2x Low Lat", 9.0f, 4}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = make_processor();
        p->setCurrentProgram(1); // every channel its own bus
        set_plain(*p, "fx_type_01", 15.0f);
        set_plain(*p, "transience_oversampling_01", c.choice);
        set_plain(*p, "fx_mix_01", 50.0f);
        p->prepareToPlay(rate, 256);
        auto const out = run(*p, 12);
        EXPECT_EQ(p->context.latencies[0], c.latency);
        EXPECT_EQ(p->latency_in_force(), c.latency);

        auto const l = static_cast<int>(c.latency);
        for (int i = 2048; i < static_cast<int>(out[0].size()); i += 5) {
            auto const at = static_cast<std::size_t>(i);
            // The wet path through the filters is within a few thousandths of flat at 300 Hz.
            ASSERT_NEAR(out[0][at], 1.4142135f * probe_input(0, i - l), 2e-3) << "channel 1, sample " << i;
            // A channel without effect is delayed by the same amount (the strip's mid/side sums round).
            ASSERT_NEAR(out[2][at], probe_input(2, i - l), 1e-6) << "channel 2, sample " << i;
        }
    }
}

// The exact output of the slot over loud and quiet noise at neutral and at working settings, both
// detectors, with the times, amounts, smoothing and compensation moved mid-stream, in calls of 1, 7,
// 64 and 333 frames. Pinned on the plain per-sample loop: a faster body must keep every bit.
TEST(transience, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<15>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float attack, attack_amount, decay, decay_amount, mode, smoothing, compensation;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::transience_attack>(s.attack);
            r.parameters.set<p::transience_attack_amt>(s.attack_amount);
            r.parameters.set<p::transience_decay>(s.decay);
            r.parameters.set<p::transience_decay_amt>(s.decay_amount);
            r.parameters.set<p::transience_mode>(s.mode);
            r.parameters.set<p::transience_gainsmoothing>(s.smoothing);
            r.parameters.set<p::transience_gaincompensation>(s.compensation);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 13);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.01f, 41);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({0.2f, 0.8f, 0.7f, -0.5f, 0.0f, 0.0f, 0.0f})},
         {3000, apply({0.9f, -1.0f, 0.1f, 1.0f, 1.0f, 0.3f, 6.0f})}},
        {{0, apply({0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, -0.0f})},
         {2000, apply({0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f})},
         {4000, apply({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -20.0f})}},
    };
    auto const hash = output_hash::hash_runs<15>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xd872985e74b40479ull) << std::hex << hash;

    // The same runs and one oversampled (the effect then runs in place on the raised block) over the
    // edge input, in calls of 128 and of drawn sizes.
    auto const oversampled = [](float choice) {
        return [=](rig& r) { r.parameters.set<p::transience_oversampling>(choice); };
    };
    std::vector<change> const edge_runs[] = {
        runs[0],
        runs[1],
        runs[2],
        {{0, oversampled(1.0f)}, {0, apply({0.3f, 0.6f, 0.8f, -0.7f, 1.0f, 0.1f, 2.0f})}, {12000, oversampled(0.0f)}},
    };
    auto const edges = output_hash::hash_edge_runs<15>(edge_runs);
    EXPECT_EQ(edges, 0x89276a121accaa6aull) << std::hex << edges;
}

} // namespace
