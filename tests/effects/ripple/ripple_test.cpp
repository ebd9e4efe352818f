#include "effects/ripple/ripple.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;
using ripple = qelm::quennick::ripple;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

double db(double x) { return 20.0 * std::log10(x); }

// |H| of a normalised biquad at `hz`.
double magnitude(ripple::coefficients const& c, double hz, double fs)
{
    std::complex<double> const z1 = std::polar(1.0, -2.0 * pi * hz / fs);
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
}

// A phaser with its bands standing still: no free rate, no tempo rate, no offset, transport stopped.
slot_rig<26> static_ripple()
{
    slot_rig<26> rig;
    rig.parameters.set<p::ripple_phase_invbeat>(0.0f);
    rig.parameters.set<p::ripple_phase_lfo_hz>(0.0f);
    return rig;
}

TEST(ripple, without_depth_the_output_is_the_input_under_the_squared_fade_in)
{
    // The fade scales the cascade's input and output: out = fade^2 * in while the fade rises by at
    // most 20/rate per sample; 2304 samples reach 0.96, the next block ends the fade exactly at 1.
    auto rig = static_ripple();
    rig.parameters.set<p::ripple_filter_db>(0.0f);
    auto const x = sine(1000.0, rate, 4096, 0.5);
    auto const out = rig.render(x);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double const fade = i < 2304 ? static_cast<double>(i) / 2400.0
                            : i < 2432 ? 0.96 + 0.04 * static_cast<double>(i - 2304) / 128.0
                                       : 1.0;
        double const expected = fade * fade * x[i];
        ASSERT_NEAR(out.left[i], expected, 1e-6 * std::abs(expected) + 1e-12) << i;
        ASSERT_EQ(out.left[i], out.right[i]) << i;
    }
}

TEST(ripple, without_depth_a_fast_sweep_stays_the_identity_through_every_band_shift)
{
    // At 0 dB every band's numerator equals its denominator; a band entering with its output history
    // equal to its input history keeps it so, shift after shift, upwards and downwards.
    for (float lfo : {10.0f, -10.0f}) {
        auto rig = static_ripple();
        rig.parameters.set<p::ripple_filter_db>(0.0f);
        rig.parameters.set<p::ripple_phase_lfo_hz>(lfo);
        rig.parameters.set<p::ripple_phase_stereo_offset>(0.3f);
        auto const x = sine(1000.0, rate, 24000, 0.5);
        auto const out = rig.render(x, x, 100);
        for (std::size_t i = 2500; i < x.size(); ++i) {
            ASSERT_NEAR(out.left[i], x[i], 1e-5) << lfo << ' ' << i;
            ASSERT_NEAR(out.right[i], x[i], 1e-5) << lfo << ' ' << i;
        }
    }
}

TEST(ripple, every_oversampling_choice_fades_in_over_fifty_ms_and_a_change_starts_it_again)
{
    // At the raised rate the fade still takes 20/rate per raised sample: host sample j sees (j/2400)^2.
    for (int choice : {0, 1, 4, 5, 9, 16}) {
        SCOPED_TRACE(choice);
        auto rig = static_ripple();
        rig.parameters.set<p::ripple_filter_db>(0.0f);
        rig.parameters.set<p::ripple_oversampling>(static_cast<float>(choice));
        std::vector<float> const dc(9600, 0.5f);
        auto const out = rig.render(dc);
        for (std::size_t j : {600u, 1200u, 1800u, 2200u})
            EXPECT_NEAR(out.left[j], 0.5 * std::pow(static_cast<double>(j) / 2400.0, 2.0), 2e-3) << j;
        EXPECT_NEAR(out.left[4800], 0.5, 1e-3);
        EXPECT_NEAR(out.left[9599], 0.5, 1e-3);
    }
    auto rig = static_ripple();
    rig.parameters.set<p::ripple_filter_db>(0.0f);
    rig.parameters.set<p::ripple_oversampling>(1.0f); // "2x"
    std::vector<float> const dc(9600, 0.5f);
    EXPECT_NEAR(rig.render(dc).left[9599], 0.5, 1e-3);
    rig.parameters.set<p::ripple_oversampling>(5.0f); // "2x HQ": the same factor, another filter
    auto const out = rig.render(dc);
    EXPECT_LT(std::abs(out.left[100]), 0.5 * std::pow(101.0 / 2400.0, 2.0) + 1e-3);
    EXPECT_NEAR(out.left[1200], 0.5 * 0.25, 2e-3);
}

TEST(ripple, a_notch_in_the_middle_of_the_range_cuts_its_frequency_by_the_depth_less_the_compensation)
{
    // Four bands from 100 Hz to 12 kHz at phase 0: band 2 sits at 100 * 120^(2/4) = 1095.4 Hz, the
    // middle of the range, with a centre gain of -60 dB; the shelves lift it again by at most 4 dB.
    auto rig = static_ripple();
    rig.parameters.set<p::ripple_low_freq>(note_of(100.0));
    rig.parameters.set<p::ripple_high_freq>(note_of(12000.0));
    double const hz = 100.0 * std::sqrt(120.0);
    auto const x = sine(hz, rate, 48000);
    auto const out = rig.render(x);
    double const gain = db(amplitude_at(out.left, 24000, 24000, hz, rate));
    EXPECT_LT(gain, -55.0);
    EXPECT_GT(gain, -60.0);

    // The cascade is the product of its sections: four bands at positions 0 to 3 and the shelf pair.
    for (bool peak : {false, true}) {
        double expected = 1.0;
        for (double position : {0.0, 1.0, 2.0, 3.0})
            expected *= magnitude(ripple::moving_band(position, 4.0, 100.0, 12000.0, 60.0, 0.7, peak, rate), hz, rate);
        for (bool upper : {true, false})
            expected *= magnitude(ripple::edge_shelf(upper, 4.0, 100.0, 12000.0, 60.0, 0.7, peak, rate), hz, rate);
        if (!peak) {
            EXPECT_NEAR(db(expected), -56.5, 0.1);
            EXPECT_NEAR(gain, db(expected), 0.05);
            continue;
        }
        auto rig_peak = static_ripple();
        rig_peak.parameters.set<p::ripple_control_filter_mode>(1.0f);
        rig_peak.parameters.set<p::ripple_low_freq>(note_of(100.0));
        rig_peak.parameters.set<p::ripple_high_freq>(note_of(12000.0));
        auto const boosted = rig_peak.render(sine(hz, rate, 48000, 0.01));
        EXPECT_NEAR(db(amplitude_at(boosted.left, 24000, 24000, hz, rate) / 0.01), db(expected), 0.05);
    }
}

TEST(ripple, the_band_laws_give_their_centre_gains_and_the_shelves_their_compensation)
{
    // Cookbook peaking band at the middle of the range: boost 10^(D/40); notch: cut 10^(-D/20); a band at
    // either end is flat.
    double const k = 4.0, lo = 100.0, hi = 12000.0, mid = lo * std::sqrt(hi / lo);
    EXPECT_NEAR(db(magnitude(ripple::moving_band(2.0, k, lo, hi, 60.0, 0.7, true, rate), mid, rate)), 30.0, 1e-6);
    EXPECT_NEAR(db(magnitude(ripple::moving_band(2.0, k, lo, hi, 60.0, 0.7, false, rate), mid, rate)), -60.0, 1e-6);
    EXPECT_NEAR(db(magnitude(ripple::moving_band(1.0, k, lo, hi, 60.0, 0.7, false, rate), lo * std::pow(hi / lo, 0.25), rate)),
                -30.0, 1e-6);
    for (double edge : {0.0, 4.0})
        for (double hz : {50.0, 1000.0, 9000.0})
            EXPECT_NEAR(magnitude(ripple::moving_band(edge, k, lo, hi, 60.0, 0.7, true, rate), hz, rate), 1.0, 1e-9);

    // Between widely spaced corners the shelf pair nets G_n = 1 + 1.2 W^2 (1 - 10^(-D/20)) in "Notch"
    // and v = 10^(-0.03 D (W + 0.1)) in "Peak".
    struct row {
        bool peak;
        double depth, width, expected_db;
    };
    for (row const r : {row{false, 60.0, 0.7, 4.0138}, row{false, 60.0, 0.01, 0.00104}, row{true, 60.0, 0.7, -28.8},
                        row{true, 60.0, 0.01, -3.96}, row{true, 30.0, 0.3, -7.2}}) {
        double const law = r.peak ? -0.6 * r.depth * (r.width + 0.1)
                                  : db(1.0 + 1.2 * r.width * r.width * (1.0 - std::pow(10.0, -r.depth / 20.0)));
        EXPECT_NEAR(law, r.expected_db, 1e-3);
        // Twenty bands from 30 Hz to 20.48 kHz put the corners 8.6 octaves apart; 192 kHz keeps the upper
        // one clear of the rate.
        double const l = 30.0, h = 20480.0, between = std::sqrt(l * h), fast = 192000.0;
        double const pair =
            magnitude(ripple::edge_shelf(true, 20.0, l, h, r.depth, r.width, r.peak, fast), between, fast) *
            magnitude(ripple::edge_shelf(false, 20.0, l, h, r.depth, r.width, r.peak, fast), between, fast);
        EXPECT_NEAR(db(pair), law, 0.05) << r.peak << ' ' << r.width;
        // Both shelves are flat at 0 Hz.
        EXPECT_NEAR(magnitude(ripple::edge_shelf(true, 2.0, l, h, r.depth, r.width, r.peak, rate), 0.0, rate), 1.0, 1e-9);
    }

    // The entering band is the identity: numerator equal to its denominator.
    auto const e = ripple::entering_band(100.0, k, lo, hi, 0.7, rate);
    EXPECT_EQ(e.b0, 1.0);
    EXPECT_EQ(e.b1, e.a1);
    EXPECT_EQ(e.b2, e.a2);
}

TEST(ripple, a_free_rate_of_one_hertz_repeats_the_envelope_every_second_and_equal_channels_stay_equal)
{
    auto rig = static_ripple();
    rig.parameters.set<p::ripple_phase_lfo_hz>(1.0f);
    double const hz = whole_period_hz(1000.0, rate);
    auto const x = sine(hz, rate, 4 * 48000);
    auto const out = rig.render(x);
    EXPECT_EQ(out.left, out.right);
    // Envelope over 10 ms windows from the second second on: one band spacing per second brings the
    // same band pattern back, half a second does not.
    auto const envelope = [&](std::size_t at) { return db(amplitude_at(out.left, at, 480, hz, rate)); };
    double same = 0.0, half = 0.0;
    for (std::size_t at = 48000; at < 2 * 48000; at += 480) {
        same = std::max(same, std::abs(envelope(at) - envelope(at + 48000)));
        half = std::max(half, std::abs(envelope(at) - envelope(at + 24000)));
    }
    EXPECT_LT(same, 0.5);
    EXPECT_GT(half, 10.0);
}

// A context whose transport plays at 120 BPM, advancing by the host block after every host block.
class transport_context final : public qelm::plugin_context {
public:
    std::uint32_t get_sample_rate() override { return 48000; }
    std::uint32_t get_max_block_samples() override { return 128; }
    qelm::play_state get_play_state() override { return state; }
    void set_delay_compensation(std::uint32_t) override {}
    qelm::play_state state{120.0, 0, 0.0, 0.0, true, true};
};

TEST(ripple, the_tempo_sweep_advances_evenly_in_every_call_whatever_the_host_block)
{
    // invbeat 0.5 at 120 BPM: 128 / 48000 s is 1/187.5 beat, so 0.0026667 cycles per call.
    for (unsigned host_block : {128u, 512u, 2048u}) {
        SCOPED_TRACE(host_block);
        transport_context context;
        parameter_set parameters;
        parameters.set<p::ripple_phase_invbeat>(0.5f);
        qelm::effect_adapter<26> effect;
        effect.reset(context);
        std::vector<float> left(128, 0.1f), right(128, 0.1f);
        float* outs[2] = {left.data(), right.data()};
        float const* ins[2] = {left.data(), right.data()};
        double previous = 0.0;
        for (int call = 0; call < 64; ++call) {
            if (call > 0 && (call * 128) % host_block == 0) {
                context.state.time_in_samples += host_block;
                context.state.ppq_position += host_block / 48000.0 * 2.0;
                context.state.time_in_seconds += host_block / 48000.0;
            }
            qelm::effect_delivery<26>::deliver(effect, parameters.params(), 0, context);
            effect.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 128);
            double const now = effect.effect().sweep_phase();
            if (call > 0) {
                double step = now - previous;
                step -= std::floor(step + 0.5);
                ASSERT_NEAR(step, 128.0 / 48000.0 * 2.0 * 0.5, 1e-9) << call;
            }
            previous = now;
        }
    }
}

TEST(ripple, every_band_count_and_mode_stays_finite_at_low_and_odd_rates_with_low_above_high)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(2000);
    for (auto& v : x)
        v = noise(random);
    for (std::uint32_t fs : {22050u, 1234u, 12345u}) {
        for (int bands = 2; bands <= 20; ++bands) {
            for (int mode : {0, 1}) {
                for (bool low_above_high : {false, true}) {
                    slot_rig<26> rig(fs);
                    rig.parameters.set<p::ripple_control_band_count>(static_cast<float>(bands));
                    rig.parameters.set<p::ripple_control_filter_mode>(static_cast<float>(mode));
                    rig.parameters.set<p::ripple_phase_lfo_hz>(-7.0f);
                    rig.parameters.set<p::ripple_phase_stereo_offset>(0.5f);
                    rig.parameters.set<p::ripple_low_freq>(note_of(low_above_high ? 2000.0 : 30.0));
                    rig.parameters.set<p::ripple_high_freq>(note_of(low_above_high ? 1000.0 : 20480.0));
                    auto const out = rig.render(x, x, bands % 3 == 0 ? 1u : 128u);
                    std::string const where = std::to_string(fs) + " Hz, " + std::to_string(bands) + " bands, mode " +
                                              std::to_string(mode) + (low_above_high ? ", low above high" : "");
                    for (std::size_t i = 0; i < x.size(); ++i)
                        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << where << ' ' << i;
                    // Where the range lies beyond the design limit the bands stack into one large
                    // peak, but nothing grows: the last quarter stays within ten times the one before.
                    for (auto const* channel : {&out.left, &out.right})
                        EXPECT_LT(peak(*channel, 1500), 10.0f * peak(std::vector<float>(channel->begin() + 1000,
                                                                                       channel->begin() + 1500)) + 10.0f)
                            << where;
                }
            }
        }
    }
}

// The exact output of the slot over loud and quiet noise while the bands sweep both ways through
// their shifts, with the band count and mode changed mid-stream (the fade out and in), the range,
// width and gain moved, and oversampling on, in calls of 1, 7, 64 and 333 frames. Pinned on the
// straightforward per-sample loop: a faster body must keep every bit.
TEST(ripple, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<26>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float bands, mode, lfo_hz, stereo_offset, depth_db, width, gain_db, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::ripple_control_band_count>(s.bands);
            r.parameters.set<p::ripple_control_filter_mode>(s.mode);
            r.parameters.set<p::ripple_phase_lfo_hz>(s.lfo_hz);
            r.parameters.set<p::ripple_phase_stereo_offset>(s.stereo_offset);
            r.parameters.set<p::ripple_filter_db>(s.depth_db);
            r.parameters.set<p::ripple_filter_width_factor>(s.width);
            r.parameters.set<p::ripple_output_gain_db>(s.gain_db);
            r.parameters.set<p::ripple_oversampling>(s.oversampling);
        };
    };
    auto const range = [](float low_note, float high_note) {
        return [=](rig& r) {
            r.parameters.set<p::ripple_low_freq>(low_note);
            r.parameters.set<p::ripple_high_freq>(high_note);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 5);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.01f, 17);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({6.0f, 1.0f, 9.0f, 0.25f, 40.0f, 0.5f, 0.0f, 0.0f})}},
        {{0, apply({4.0f, 0.0f, -7.5f, -0.4f, 60.0f, 0.7f, 3.0f, 0.0f})},
         {5000, apply({9.0f, 1.0f, -7.5f, -0.4f, 60.0f, 0.2f, -6.0f, 0.0f})},
         {12000, range(60.0f, 90.0f)},
         {16000, apply({9.0f, 0.0f, 4.0f, 0.1f, 12.0f, 0.2f, -6.0f, 0.0f})}},
        {{0, apply({20.0f, 0.0f, 10.0f, 0.5f, 30.0f, 0.05f, 0.0f, 1.0f})}, {10000, range(95.0f, 84.0f)}},
    };
    auto const hash = output_hash::hash_runs<26>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xcb0eab5708f5b107ull) << std::hex << hash;
}

} // namespace
