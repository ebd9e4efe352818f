// The transient gate: its two outputs add up to the input, a steady tone is tonal and an onset is
// transient, the gate's hold follows the decay setting, the shapes and detector channels act as
// named, and silence stays silence.

#include "effects/dynamics/transient_gate.h"
#include "effects/conversions.h"
#include "support/distortion_rig.h"
#include "support/output_hash.h"
#include "support/transient_console_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fx_kit;
using qelm::transient_gate_fx;

constexpr double rate = 48000.0;
constexpr std::size_t ms = 48;

struct settings {
    float decay = 0.25f;
    float recovery = 0.35f;
    float high_pass_hz = 75.0f;
    std::int32_t decay_shape = 0;
    std::int32_t detect_shape = 0;
    std::int32_t channels = 0;
};

stereo run(settings const& s, bool tonal, stereo const& input, unsigned block = 128)
{
    test_context context(static_cast<std::uint32_t>(rate));
    transient_gate_fx fx;
    fx.reset(context);
    fx.set_decay(s.decay);
    fx.set_recovery(s.recovery);
    fx.set_high_pass(s.high_pass_hz);
    fx.set_decay_shape(s.decay_shape);
    fx.set_detect_shape(s.detect_shape);
    fx.set_detect_channels(s.channels);
    fx.set_tonal_output(tonal);
    return render(fx, input, block);
}

// Silence, then a 2 kHz tone that starts sharply, with noise bursts on the other side.
stereo onsets()
{
    auto s = join(constant(100 * ms, 0.0f, 0.0f), sine(1000 * ms, 2000.0, rate, 0.5, 1.0));
    auto const bursts = noise(s.size(), 0.4f, 3);
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((i / (150 * ms)) % 2 == 1)
            s.right[i] += bursts.right[i];
    return s;
}

TEST(transient_gate, transient_and_tonal_outputs_add_up_to_the_input)
{
    settings const cases[] = {
        {},
        {0.0f, 0.0f, 10.0f, 4, 1, 1},
        {1.0f, 1.0f, 1000.0f, 2, 3, 3},
        {0.474f, 0.294f, 82.0f, 1, 4, 2},
    };
    auto const input = onsets();
    for (auto const& s : cases) {
        auto const transient = run(s, false, input, 37);
        auto const tonal = run(s, true, input, 128);
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Each part is rounded to float once.
            ASSERT_NEAR(transient.left[i] + tonal.left[i], input.left[i], 1.2e-7) << "sample " << i;
            ASSERT_NEAR(transient.right[i] + tonal.right[i], input.right[i], 1.2e-7) << "sample " << i;
        }
    }
}

TEST(transient_gate, a_steady_tone_is_tonal_and_its_onset_transient)
{
    auto const input = join(constant(100 * ms, 0.0f, 0.0f), sine(3000 * ms, 1000.0, rate, 0.5));
    auto const transient = run({}, false, input);
    double const tone = rms(input.left, 2000 * ms, 3000 * ms);
    EXPECT_LT(db(rms(transient.left, 2000 * ms, 3000 * ms) / tone), -20.0) << "settled: nearly no transient";
    EXPECT_GT(db(rms(transient.left, 100 * ms, 103 * ms) / rms(input.left, 100 * ms, 103 * ms)), -6.0)
        << "the first milliseconds pass as transient";
}

TEST(transient_gate, the_decay_setting_holds_the_gate_open)
{
    // An onset from silence keeps the fast envelope ahead for some 20 ms; after that the gate falls
    // with its release, 0.001 * 2500^decay seconds: 1 ms at 0, 2.5 s at 1.
    struct case_ {
        float decay;
        double share_after_50_ms_low, share_after_50_ms_high;
        double share_after_1_s_low, share_after_1_s_high;
    };
    case_ const cases[] = {{0.0f, 0.0, 0.2, 0.0, 0.1}, {1.0f, 0.95, 1.0, 0.6, 0.8}};
    auto const input = join(constant(100 * ms, 0.0f, 0.0f), sine(1200 * ms, 2000.0, rate, 0.5));
    for (auto const& c : cases) {
        settings s;
        s.decay = c.decay;
        auto const out = run(s, false, input);
        auto share = [&](std::size_t from) {
            return rms(out.left, from, from + ms / 2) / rms(input.left, from, from + ms / 2);
        };
        EXPECT_GE(share(150 * ms), c.share_after_50_ms_low) << "decay " << c.decay;
        EXPECT_LE(share(150 * ms), c.share_after_50_ms_high) << "decay " << c.decay;
        EXPECT_GE(share(1100 * ms), c.share_after_1_s_low) << "decay " << c.decay;
        EXPECT_LE(share(1100 * ms), c.share_after_1_s_high) << "decay " << c.decay;
    }
}

TEST(transient_gate, decay_shapes_are_powers_of_the_same_gate)
{
    auto const input = onsets();
    auto const linear = run({}, false, input);
    for (int shape = 1; shape <= 4; ++shape) {
        settings s;
        s.decay_shape = shape;
        auto const shaped = run(s, false, input);
        for (std::size_t i = 0; i < input.size(); i += 5) {
            if (std::abs(input.left[i]) < 0.05f)
                continue;
            double const g = static_cast<double>(linear.left[i]) / input.left[i];
            ASSERT_NEAR(shaped.left[i] / input.left[i], std::pow(g, shape + 1), 2e-6) << "shape " << shape << ", sample " << i;
        }
    }
}

TEST(transient_gate, unnamed_choices_act_as_the_first_named_one)
{
    auto const input = onsets();
    auto const reference = run({}, false, input);
    settings const cases[] = {
        {.decay_shape = 5}, {.decay_shape = 15}, {.detect_shape = 5}, {.detect_shape = 15}, {.channels = 4}, {.channels = 15},
    };
    for (auto const& s : cases) {
        auto const out = run(s, false, input);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}

TEST(transient_gate, detector_channels_decide_which_side_opens_the_gate)
{
    // One gate for both sides shows as out_left * in_right == out_right * in_left.
    struct case_ {
        std::int32_t channels;
        bool shared_gate;
        bool mirrors_stereo_on_opposite_signals; // "Mid" averages magnitudes, it does not add signals
    };
    case_ const cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {3, true, false}};
    auto const input = onsets();
    stereo opposite = input;
    for (std::size_t i = 0; i < opposite.size(); ++i)
        opposite.right[i] = -opposite.left[i];
    auto const stereo_opposite = run({}, false, opposite);
    for (auto const& c : cases) {
        settings s;
        s.channels = c.channels;
        auto const out = run(s, false, input);
        double worst = 0.0;
        for (std::size_t i = 0; i < input.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<double>(out.left[i]) * input.right[i]
                                              - static_cast<double>(out.right[i]) * input.left[i]));
        if (c.shared_gate) {
            EXPECT_LT(worst, 1e-6) << "choice " << c.channels;
        } else {
            EXPECT_GT(worst, 1e-3) << "choice " << c.channels;
        }
        if (c.mirrors_stereo_on_opposite_signals) {
            EXPECT_EQ(run(s, false, opposite).left, stereo_opposite.left) << "choice " << c.channels;
        }
    }
}

TEST(transient_gate, the_high_pass_keeps_low_notes_out_of_the_detector)
{
    // The measure is relative, so a low note alone opens the gate at any corner; under a loud 40 Hz
    // tone, 1 ms ticks at 4 kHz every 100 ms open it only when the high-pass keeps the tone out.
    auto input = sine(3000 * ms, 40.0, rate, 0.5);
    for (std::size_t at = 0; at + ms < input.size(); at += 100 * ms)
        for (std::size_t k = 0; k < ms; ++k)
            input.left[at + k] += static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 4000.0 * k / rate));
    auto share = [&](float corner_hz) {
        settings s;
        s.high_pass_hz = corner_hz;
        return rms(run(s, false, input).left, 1000 * ms, 3000 * ms) / rms(input.left, 1000 * ms, 3000 * ms);
    };
    EXPECT_GT(db(share(1000.0f) / share(10.0f)), 12.0);
}

// The effect's law, sample by sample: the detector's high-pass, the two log-domain envelopes, the
// gate with its attack and release, the 250 Hz smoother and the two shapes.
class transient_gate_law {
public:
    struct settings {
        float decay, recovery, high_pass_hz;
        int decay_shape, detect_shape, channels;
        bool tonal;
    };

    transient_gate_law(double fs, settings const& s) : s_(s)
    {
        double const r = static_cast<double>(1.0f / static_cast<float>(fs));
        auto const one_pole = [](double angle) { return std::tan(angle) / (1.0 + std::tan(angle)); };
        gate_attack_ = fast_attack_ = std::exp(-2000.0 * r);
        slow_attack_ = std::exp(-200.0 * r);
        // 0.001 * 2500^decay seconds; 10^(recovery - 1) seconds.
        gate_release_ = std::exp(-r / std::exp(s.decay * 7.824046010856293 - 6.907755278982138));
        envelope_release_ = std::exp(-r / std::exp(s.recovery * 2.302585092994046 - 2.302585092994046));
        high_pass_ = one_pole(std::numbers::pi * s.high_pass_hz * r);
        smoother_ = one_pole(std::numbers::pi * 250.0 * r);
    }

    void run(float in_l, float in_r, float& out_l, float& out_r)
    {
        double const v[2] = {in_l, in_r};
        double a[2];
        for (int c = 0; c < 2; ++c) {
            double const w = (v[c] - low_[c]) * high_pass_;
            a[c] = std::abs(v[c] - (low_[c] + w));
            low_[c] += 2.0 * w;
        }
        if (s_.channels == 1)
            a[0] = a[1] = 0.5 * (a[0] + a[1]);
        else if (s_.channels == 2)
            a[1] = a[0];
        else if (s_.channels == 3)
            a[0] = a[1];
        float* out[2] = {&out_l, &out_r};
        for (int c = 0; c < 2; ++c) {
            double const level = std::log(power(a[c], s_.detect_shape) + 1e-17);
            fast_[c] = level + (fast_[c] < level ? fast_attack_ : envelope_release_) * (fast_[c] - level);
            slow_[c] = level + (slow_[c] < level ? slow_attack_ : envelope_release_) * (slow_[c] - level);
            double const x = (std::exp(fast_[c]) - std::exp(slow_[c])) / std::exp(fast_[c]);
            gate_[c] = x + (gate_[c] < x ? gate_attack_ : gate_release_) * (gate_[c] - x);
            double const u = (gate_[c] - smoothed_[c]) * smoother_;
            double const g = smoothed_[c] + u;
            smoothed_[c] += 2.0 * u;
            double const part = v[c] * power(g, s_.decay_shape);
            *out[c] = static_cast<float>(s_.tonal ? v[c] - part : part);
        }
    }

private:
    // Shapes 0 to 4 raise to the powers 1 to 5; the unnamed ones leave the value as it is.
    static double power(double x, int shape)
    {
        double y = x;
        for (int k = 0; k < (shape <= 4 ? shape : 0); ++k)
            y *= x;
        return y;
    }

    settings s_;
    double gate_attack_, fast_attack_, slow_attack_, gate_release_, envelope_release_, high_pass_, smoother_;
    double low_[2] = {}, fast_[2] = {}, slow_[2] = {}, gate_[2] = {}, smoothed_[2] = {};
};

TEST(transient_gate, delivered_settings_give_the_law_of_the_gate_release_and_smoother)
{
    // Every setting comes through the parameter table and the effect host's delivery; the output is
    // the law's, sample by sample, on two different channel signals. Output choices 2 to 7 give the
    // transient part. Tolerance: two float steps; a gate release or a smoother off by a factor, or a
    // future output choice taken as tonal, leave far more.
    namespace p = qelm::parameters;
    struct case_ {
        float decay, recovery, high_pass_note;
        int decay_shape, detect_shape, channels, output;
    };
    case_ const cases[] = {
        {25.0f, 35.0f, 38.369507f, 0, 0, 0, 0}, {0.0f, 0.0f, 3.4868205f, 4, 1, 1, 1},
        {100.0f, 100.0f, 83.2131f, 2, 3, 3, 2}, {47.4f, 29.4f, 50.0f, 1, 4, 2, 3},
        {10.0f, 60.0f, 40.0f, 3, 2, 0, 4},      {60.0f, 10.0f, 60.0f, 5, 15, 4, 5},
        {80.0f, 50.0f, 30.0f, 0, 0, 1, 6},      {35.0f, 80.0f, 45.0f, 15, 5, 15, 7},
    };
    auto const input = onsets();
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << ", output " << c.output);
        distortion_rig::slot_rig<45> rig(static_cast<std::uint32_t>(rate));
        rig.parameters.set<p::transient_gate_decay>(c.decay);
        rig.parameters.set<p::transient_gate_detect_recovery>(c.recovery);
        rig.parameters.set<p::transient_gate_detect_hipass>(c.high_pass_note);
        rig.parameters.set<p::transient_gate_decay_shape>(static_cast<float>(c.decay_shape));
        rig.parameters.set<p::transient_gate_detect_shape>(static_cast<float>(c.detect_shape));
        rig.parameters.set<p::transient_gate_detect_channels>(static_cast<float>(c.channels));
        rig.parameters.set<p::transient_gate_output>(static_cast<float>(c.output));
        auto const out = rig.render(input.left, input.right);
        transient_gate_law law(rate, {c.decay * 0.01f, c.recovery * 0.01f, qelm::convert::note_to_hz(c.high_pass_note),
                                      c.decay_shape, c.detect_shape, c.channels, c.output == 1});
        EXPECT_EQ(fx_kit::first_departure(out, input, law, 2.5e-7f), -1);
    }
}

TEST(transient_gate, silence_stays_silence_and_every_block_size_and_oversampling_choice_is_clean)
{
    using wrapped = qelm::oversampled<transient_gate_fx, std::true_type, float>;
    auto const input = join(join(noise(3000, 1.0f), constant(3000, 0.0f, 0.0f)), sine(3000, 15000.0, rate, 1.0));
    for (int choice : {0, 4, 16, 29}) {
        for (unsigned block : {1u, 61u, 128u}) {
            for (bool tonal : {false, true}) {
                test_context context(static_cast<std::uint32_t>(rate));
                wrapped fx;
                fx.reset(context);
                fx.set(qelm::oversampled_amount_tag{}, choice);
                fx.set_decay(1.0f);
                fx.set_detect_shape(4);
                fx.set_decay_shape(4);
                fx.set_tonal_output(tonal);
                EXPECT_EQ(first_nonzero(render(fx, constant(500, 0.0f, 0.0f), block)), -1);
                auto const out = render(fx, input, block);
                EXPECT_EQ(first_unclean(out), -1) << "choice " << choice << ", block " << block;
            }
        }
    }
}

// The exact output of the slot over loud and quiet noise through every shape, detector and output,
// with the decay, recovery and corner moved mid-stream, in calls of 1, 7, 64 and 333 frames. Pinned on
// the plain per-sample loop: a faster body must keep every bit.
TEST(transient_gate, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<45>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float decay, decay_shape, recovery, detect_shape, high_pass, channels, output;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::transient_gate_decay>(s.decay);
            r.parameters.set<p::transient_gate_decay_shape>(s.decay_shape);
            r.parameters.set<p::transient_gate_detect_recovery>(s.recovery);
            r.parameters.set<p::transient_gate_detect_shape>(s.detect_shape);
            r.parameters.set<p::transient_gate_detect_hipass>(s.high_pass);
            r.parameters.set<p::transient_gate_detect_channels>(s.channels);
            r.parameters.set<p::transient_gate_output>(s.output);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.01f, 37);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({80.0f, 1.0f, 0.0f, 2.0f, 10.0f, 1.0f, 1.0f})},
         {3000, apply({5.0f, 3.0f, 100.0f, 4.0f, 80.0f, 2.0f, 0.0f})}},
        {{0, apply({0.0f, 4.0f, 60.0f, 1.0f, 50.0f, 3.0f, 0.0f})},
         {2000, apply({100.0f, 2.0f, 20.0f, 3.0f, 25.0f, 0.0f, 1.0f})},
         {4000, apply({40.0f, 7.0f, 35.0f, 9.0f, 38.0f, 5.0f, 1.0f})}},
    };
    auto const hash = output_hash::hash_runs<45>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x6a7dcc2be5918c52ull) << std::hex << hash;

    // The same runs and one oversampled (the effect then runs in place on the raised block) over the
    // edge input, in calls of 128 and of drawn sizes.
    auto const oversampled = [](float choice) {
        return [=](rig& r) { r.parameters.set<p::transient_gate_oversampling>(choice); };
    };
    std::vector<change> const edge_runs[] = {
        runs[0],
        runs[1],
        runs[2],
        {{0, oversampled(1.0f)}, {0, apply({60.0f, 2.0f, 50.0f, 1.0f, 45.0f, 1.0f, 1.0f})}, {12000, oversampled(0.0f)}},
    };
    auto const edges = output_hash::hash_edge_runs<45>(edge_runs);
    EXPECT_EQ(edges, 0xb6b293035d8d2ffaull) << std::hex << edges;

    // One detector taking over from two, whose envelopes then differ between the sides, and back.
    std::vector<change> const handovers[] = {
        {{1500, apply({30.0f, 0.0f, 20.0f, 0.0f, 40.0f, 1.0f, 0.0f})},
         {3000, apply({30.0f, 1.0f, 50.0f, 2.0f, 40.0f, 0.0f, 0.0f})},
         {4500, apply({30.0f, 0.0f, 50.0f, 0.0f, 40.0f, 3.0f, 1.0f})}},
    };
    auto const handed = output_hash::hash_runs<45>(handovers, {&loud, &quiet});
    EXPECT_EQ(handed, 0x9cd838290dd78a07ull) << std::hex << handed;
}

} // namespace
