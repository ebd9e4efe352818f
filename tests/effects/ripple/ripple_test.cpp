#include "effects/ripple/ripple.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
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

TEST(ripple, the_right_channel_runs_half_the_stereo_offset_ahead_and_the_left_half_behind)
{
    // Four notches from 100 Hz to 12 kHz standing still at phase 0 with a stereo offset of half a
    // band: the right channel's bands sit at positions i + 0.25, the left's at i - 0.25. Each channel's
    // deepest notch (nearest the middle, position 2) is the one at 2.25 on the right and 1.75 on the
    // left; there the other channel lies between two of its own bands and, with the shelves' lift,
    // passes the tone at about 0 dB.
    auto rig = static_ripple();
    rig.parameters.set<p::ripple_low_freq>(note_of(100.0));
    rig.parameters.set<p::ripple_high_freq>(note_of(12000.0));
    rig.parameters.set<p::ripple_phase_stereo_offset>(0.5f);
    auto const at = [](double position) { return 100.0 * std::pow(120.0, position / 4.0); };
    for (double position : {1.75, 2.25}) {
        double const hz = at(position);
        auto const out = rig.render(sine(hz, rate, 48000, 0.5));
        double const left = db(amplitude_at(out.left, 24000, 24000, hz, rate) / 0.5);
        double const right = db(amplitude_at(out.right, 24000, 24000, hz, rate) / 0.5);
        double const own = position > 2.0 ? right : left;
        double const other = position > 2.0 ? left : right;
        EXPECT_LT(own, -45.0) << position;
        EXPECT_GT(other, -6.0) << position;
    }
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

// Oversampling runs the phaser at up to 16 times the host rate: with 8x or 16x a 384 or 768 kHz host
// puts a band at 30 Hz at 0.001 % of the running rate or below, where coefficients rounded to 32 bits
// no longer keep a low band's poles inside the unit circle nor its gain near 0 Hz.
struct fast_setting {
    char const* what;
    float bands, mode, low_hz, high_hz, width, depth_db, lfo_hz;
};

struct oversampling_choice {
    float choice;
    char const* name;
};
constexpr oversampling_choice oversampling_off{0.0f, "Off"}, oversampling_8x{3.0f, "8x"},
    oversampling_16x{4.0f, "16x"};

// The slot with no tempo rate and the transport stopped, so only the free rate moves the bands.
std::unique_ptr<slot_rig<26>> fast_rig(fast_setting const& s, std::uint32_t fs, oversampling_choice o)
{
    auto rig = std::make_unique<slot_rig<26>>(fs);
    auto& set = rig->parameters;
    set.set<p::ripple_phase_invbeat>(0.0f);
    set.set<p::ripple_control_band_count>(s.bands);
    set.set<p::ripple_control_filter_mode>(s.mode);
    set.set<p::ripple_low_freq>(note_of(s.low_hz));
    set.set<p::ripple_high_freq>(note_of(s.high_hz));
    set.set<p::ripple_filter_width_factor>(s.width);
    set.set<p::ripple_filter_db>(s.depth_db);
    set.set<p::ripple_phase_lfo_hz>(s.lfo_hz);
    set.set<p::ripple_oversampling>(o.choice);
    return rig;
}

constexpr fast_setting wide_notches{"wide notches standing", 20.0f, 0.0f, 30.0f, 1000.0f, 0.7f, 60.0f, 0.0f};
constexpr fast_setting wide_peaks{"wide peaks standing", 20.0f, 1.0f, 30.0f, 1000.0f, 0.7f, 60.0f, 0.0f};

TEST(ripple, at_megahertz_running_rates_the_extremes_of_the_settings_stay_bounded)
{
    // Bands at the low end of the range, narrow and wide, sweeping both ways and standing, with and
    // without depth, on full-scale noise and a full-scale sine among the low bands, 62.5 ms each (past
    // the 50 ms fade-in): a pole past z = 1 grows beyond any bound within that. Sound, the loudest of
    // them (the wide peaks on noise) stays below +4 dBFS; the bound is +12 dBFS.
    fast_setting const settings[] = {
        {"narrow notches sweeping up", 20.0f, 0.0f, 30.0f, 1000.0f, 0.01f, 60.0f, 10.0f},
        {"narrow notches sweeping down the whole range", 20.0f, 0.0f, 30.0f, 20480.0f, 0.01f, 60.0f, -10.0f},
        wide_notches,
        wide_peaks,
        {"two narrow peaks sweeping down", 2.0f, 1.0f, 30.0f, 1000.0f, 0.01f, 60.0f, -10.0f},
        {"no depth", 2.0f, 0.0f, 30.0f, 1000.0f, 0.01f, 0.0f, -10.0f},
    };
    juce::ScopedNoDenormals flushed; // as the mixer runs every block
    for (std::uint32_t fs : {384000u, 768000u}) {
        std::mt19937 random(fs);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> noise(fs / 16);
        for (auto& v : noise)
            v = uniform(random);
        std::vector<float> const tone = sine(40.0, fs, fs / 16);
        std::vector<float> const* const inputs[] = {&noise, &tone};
        for (auto const o : {oversampling_off, oversampling_8x, oversampling_16x}) {
            for (auto const& s : settings) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, oversampling " << o.name << ", " << s.what);
                for (auto const* input : inputs) {
                    auto const out = fast_rig(s, fs, o)->render(*input);
                    for (auto const* channel : {&out.left, &out.right}) {
                        ASSERT_TRUE(all_clean(*channel));
                        ASSERT_LT(peak(*channel), 4.0f);
                    }
                }
            }
        }
    }
}

TEST(ripple, at_megahertz_running_rates_the_bands_keep_the_response_they_have_at_48_khz)
{
    juce::ScopedNoDenormals flushed;
    // Standing bands shape a 100 Hz tone, between the seventh and the eighth band, as they do at 48 kHz,
    // over the same stretch of time after the onset (the low peaks still ring from it then). The
    // 48 kHz run keeps 32-bit records and lags by less than the wrapper's latency; the two differ by
    // about 0.01 dB.
    for (auto const& s : {wide_notches, wide_peaks}) {
        auto const gain_at = [&](std::uint32_t fs, oversampling_choice o) {
            double const hz = whole_period_hz(100.0, fs);
            auto const n = static_cast<std::size_t>(fs / 5);
            auto const out = fast_rig(s, fs, o)->render(sine(hz, fs, n, 0.25));
            return db(amplitude_at(out.left, n - fs / 20, fs / 20, hz, fs) / 0.25);
        };
        double const reference = gain_at(48000, oversampling_off);
        for (std::uint32_t fs : {384000u, 768000u})
            for (auto const o : {oversampling_off, oversampling_16x})
                EXPECT_NEAR(gain_at(fs, o), reference, 0.05) << s.what << ", " << fs << " Hz, " << o.name;
    }

    // Twenty peaks stacked within the octave from 2 kHz down to 1 kHz make a narrow cluster some 50 dB
    // loud whose gain at 0 Hz is 1. Up there coefficients rounded to 32 bits jitter at the block rate
    // (each block's ramp starts again from the rounded values) and the cluster rings with them: DC
    // comes out swinging by decibels. Here it stays within 0.02 dB from 0.25 s on.
    fast_setting const cluster{"a cluster of narrow peaks", 20.0f, 1.0f, 2000.0f, 1000.0f, 0.7f, 60.0f, 0.0f};
    for (std::uint32_t fs : {384000u, 768000u}) {
        auto const n = static_cast<std::size_t>(fs * 3 / 10);
        auto const out = fast_rig(cluster, fs, oversampling_16x)->render(std::vector<float>(n, 0.5f));
        auto const [low, high] = std::minmax_element(out.left.end() - fs / 20, out.left.end());
        EXPECT_NEAR(db(*low / 0.5), 0.0, 0.05) << fs;
        EXPECT_NEAR(db(*high / 0.5), 0.0, 0.05) << fs;
    }
}

// The phaser with the transport stopped, no host tempo and a free rate, built from its laws alone:
// the band and shelf designs, coefficient ramps cut at the next wrap, the record shift with the band
// that enters at the end of the range the sweep comes from, the channel phases half the stereo offset
// either side of the sweep, the fade and the gain ramp. Records live as floats between designs and run
// as doubles, as the phaser keeps them.
class ripple_model {
public:
    struct settings {
        int bands;
        bool peak;
        double low_hz, high_hz, depth_db, width, lfo_hz, stereo_offset, gain_db;
    };

    ripple_model(settings s, double fs) : s_(s), fs_(fs) {}

    void process(float* left, float* right, unsigned n)
    {
        double const samples = n;
        gain_step_ = (std::exp2(s_.gain_db * log2_10_over_20) - gain_) / samples;
        double const most = 20.0 / fs_;
        fade_step_ = std::clamp((1.0 - fade_) / samples, -most, most);
        if (!running_) { // the first block: identity records, designed at once
            running_ = true;
            ramp_ = 0.0;
            step_ = 0.0;
            for (auto& m : memory_) {
                m.fill(0.0f);
                for (int r = 0; r < capacity; ++r)
                    m[static_cast<std::size_t>(r * floats + b0)] = 1.0f;
            }
            redesign();
        }
        double const total = samples / fs_ * s_.lfo_hz;
        ramp_ = samples;
        step_ = total / samples;
        store(0);
        store(1);
        redesign();
        double const x = phase_ + total;
        phase_ = x - std::floor(x);

        float* const io[2] = {left, right};
        for (unsigned i = 0; i < n; ++i) {
            float y[2];
            for (int c = 0; c < 2; ++c)
                y[c] = static_cast<float>(cascade(c, static_cast<double>(io[c][i]) * fade_));
            for (int c = 0; c < 2; ++c) {
                auto& w = working_[static_cast<std::size_t>(c)];
                for (int r = 0; r < records(); ++r)
                    for (int e = 0; e < 10; e += 2)
                        w[static_cast<std::size_t>(r * floats + e)] += w[static_cast<std::size_t>(r * floats + e + 1)];
            }
            for (int c = 0; c < 2; ++c) {
                double& phase = channel_phase_[static_cast<std::size_t>(c)];
                phase += step_;
                while (phase > 1.0)
                    shift(c, +1);
                while (phase < 0.0)
                    shift(c, -1);
            }
            for (int c = 0; c < 2; ++c)
                io[c][i] = static_cast<float>(static_cast<double>(y[c]) * (gain_ * fade_));
            fade_ += fade_step_;
            gain_ += gain_step_;
            ramp_ -= 1.0;
        }
    }

private:
    static constexpr int floats = 14, capacity = 25;
    static constexpr int a1 = 0, a2 = 2, b0 = 4, b1 = 6, b2 = 8, x1 = 10, x2 = 11, y1 = 12, y2 = 13;
    static constexpr double log2_10_over_40 = 0.08304820237218406;
    static constexpr double log2_10_over_20 = 0.16609640474436813;
    using coefficients = std::array<double, 5>; // a1, a2, b0, b1, b2

    int records() const { return s_.bands + 2; }

    static double sinh_of(double y)
    {
        double const e = std::exp(y);
        return (e - 1.0 / e) / 2.0;
    }

    coefficients moving(double p) const
    {
        double const k = s_.bands, span = std::log(s_.high_hz / s_.low_hz);
        double const w = 2.0 * pi * (s_.low_hz * std::exp(span * p / k)) / fs_;
        double const c = std::cos(2.0 * pi * p / k);
        double const h = s_.width * 0.5 * span / k;
        double const alpha = std::sin(w) * sinh_of(w * h / std::sin(w));
        double const cw = -2.0 * std::cos(w);
        if (s_.peak) {
            double const a = std::sqrt(1.0 + (std::exp2(s_.depth_db * log2_10_over_40) - 1.0) * (1.0 - c) * 0.5);
            double const a0 = 1.0 + alpha / a;
            return {cw / a0, (1.0 - alpha / a) / a0, (1.0 + alpha * a) / a0, cw / a0, (1.0 - alpha * a) / a0};
        }
        double const m = std::exp2(s_.depth_db * (c - 1.0) * log2_10_over_40);
        double const a0 = 1.0 + alpha;
        return {cw / a0, (1.0 - alpha) / a0, (1.0 + m * alpha) / a0, cw / a0, (1.0 - m * alpha) / a0};
    }

    coefficients shelf(bool upper) const
    {
        double const k = s_.bands, ratio = s_.high_hz / s_.low_hz;
        double const full = std::exp2(-s_.depth_db * log2_10_over_20);
        double const hz = upper ? s_.low_hz * std::pow(ratio, (k - 0.4) / k) / (full + 1.18)
                                : s_.low_hz * std::pow(ratio, 0.4 / k) * (full + 1.18);
        double const w = 2.0 * pi * hz / fs_;
        double const g = s_.peak ? std::exp2(-s_.depth_db * (s_.width + 0.1) * 0.09965784284662087)
                                 : 1.0 + 1.2 * s_.width * s_.width * (1.0 - full);
        double const slope = s_.peak ? 1.0 : 1.8 - full;
        double const a = upper ? std::sqrt(1.0 / g) : std::sqrt(g);
        double const cw = std::cos(w);
        double const q = std::sin(w) * std::sqrt(a * ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0));
        double const a0 = (a + 1.0) - (a - 1.0) * cw + q;
        return {2.0 * ((a - 1.0) - (a + 1.0) * cw) / a0, ((a + 1.0) - (a - 1.0) * cw - q) / a0,
                a * ((a + 1.0) + (a - 1.0) * cw + q) / a0, -2.0 * a * ((a - 1.0) + (a + 1.0) * cw) / a0,
                a * ((a + 1.0) + (a - 1.0) * cw - q) / a0};
    }

    // The identity band with the centre and bandwidth of a band at `hz`.
    coefficients entering(double hz) const
    {
        double const w = 2.0 * pi * hz / fs_;
        double const octaves = s_.width * std::log2(s_.high_hz / s_.low_hz) / s_.bands;
        double const alpha = std::sin(w) * sinh_of(0.34657359027997264 * octaves * w / std::sin(w));
        double const a = -2.0 * std::cos(w) / (1.0 + alpha), b = (1.0 - alpha) / (1.0 + alpha);
        return {a, b, 1.0, a, b};
    }

    void design(int c, double phase)
    {
        double t = ramp_;
        if (step_ > 0.0)
            t = std::min(t, std::ceil((1.0 - phase) / step_));
        else if (step_ < 0.0)
            t = std::min(t, std::ceil(phase / -step_));
        t = std::max(t, 0.0);
        double const u = t != 0.0 ? 1.0 / t : 0.0;
        double const end = phase + step_ * t;
        auto& m = memory_[static_cast<std::size_t>(c)];
        for (int r = 0; r < records(); ++r) {
            coefficients const target = r < s_.bands ? moving(r + end) : shelf(r == s_.bands);
            for (int e = 0; e < 5; ++e) {
                auto const at = static_cast<std::size_t>(r * floats + 2 * e);
                if (t == 0.0) {
                    m[at] = static_cast<float>(target[static_cast<std::size_t>(e)]);
                    m[at + 1] = 0.0f;
                } else {
                    m[at + 1] = static_cast<float>((target[static_cast<std::size_t>(e)] - m[at]) * u);
                }
            }
        }
    }

    void store(int c)
    {
        for (int i = 0; i < records() * floats; ++i)
            memory_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                static_cast<float>(working_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
    }

    void load(int c)
    {
        for (int i = 0; i < records() * floats; ++i)
            working_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                memory_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    }

    // Each channel's phase taken next to where it is, congruent to the sweep phase -/+ half the offset.
    void redesign()
    {
        for (int c = 0; c < 2; ++c) {
            double& phase = channel_phase_[static_cast<std::size_t>(c)];
            double const anchor = phase_ + (c == 0 ? -0.5 : 0.5) * s_.stereo_offset;
            phase = anchor + std::floor(phase - anchor + 0.5);
            design(c, phase);
        }
        load(0);
        load(1);
    }

    // One band spacing up (the top band leaves, one enters at the low end) or down.
    void shift(int c, int direction)
    {
        double& phase = channel_phase_[static_cast<std::size_t>(c)];
        phase -= direction;
        store(c);
        auto& m = memory_[static_cast<std::size_t>(c)];
        int const k = s_.bands;
        auto const record = [&](int r) { return m.begin() + r * floats; };
        int entry = 0;
        if (direction > 0) {
            std::copy_backward(record(0), record(k - 1), record(k));
        } else {
            std::copy(record(1), record(k), record(0));
            entry = k - 1;
        }
        coefficients const e = entering(direction > 0 ? s_.low_hz : s_.high_hz);
        for (int j = 0; j < 5; ++j)
            m[static_cast<std::size_t>(entry * floats + 2 * j)] = static_cast<float>(e[static_cast<std::size_t>(j)]);
        m[static_cast<std::size_t>(entry * floats + y1)] = m[static_cast<std::size_t>(entry * floats + x1)];
        m[static_cast<std::size_t>(entry * floats + y2)] = m[static_cast<std::size_t>(entry * floats + x2)];
        design(c, phase);
        load(c);
    }

    double cascade(int c, double x)
    {
        auto& w = working_[static_cast<std::size_t>(c)];
        for (int r = 0; r < records(); ++r) {
            double* q = w.data() + r * floats;
            double const y = (q[b2] * q[x2] + (q[b1] * q[x1] + q[b0] * x)) - (q[a2] * q[y2] + q[a1] * q[y1]);
            q[x2] = q[x1];
            q[x1] = x;
            q[y2] = q[y1];
            q[y1] = y;
            x = y;
        }
        return x;
    }

    settings s_;
    double fs_;
    bool running_ = false;
    std::array<std::array<float, floats * capacity>, 2> memory_{};
    std::array<std::array<double, floats * capacity>, 2> working_{};
    double phase_ = 0.0, step_ = 0.0, ramp_ = 0.0;
    std::array<double, 2> channel_phase_{};
    double fade_ = 0.0, fade_step_ = 0.0, gain_ = 1.0, gain_step_ = 0.0;
};

TEST(ripple, the_output_follows_a_model_built_from_the_band_laws_through_shifts_both_ways)
{
    // Long calls give long coefficient ramps, so a band entering at the wrong end of the range, a shift
    // the wrong way or channel phases swapped would move the output by far more than float rounding.
    struct case_ {
        ripple_model::settings s;
        unsigned block;
    };
    case_ const cases[] = {
        {{3, false, 100.0, 12000.0, 60.0, 0.7, 3.0, 0.3, 0.0}, 2048},
        {{5, true, 200.0, 8000.0, 40.0, 0.4, -2.5, -0.45, -3.0}, 1000},
        {{2, false, 50.0, 5000.0, 50.0, 0.55, 0.7, 0.5, 2.0}, 4096},
    };
    auto const input = output_hash::stereo_gapped_noise(40000, 0.5f, 3);
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s.bands << " bands, " << c.s.lfo_hz << " Hz, blocks of " << c.block);
        auto rig = static_ripple();
        rig.parameters.set<p::ripple_control_band_count>(static_cast<float>(c.s.bands));
        rig.parameters.set<p::ripple_control_filter_mode>(c.s.peak ? 1.0f : 0.0f);
        float const low_note = note_of(c.s.low_hz), high_note = note_of(c.s.high_hz);
        rig.parameters.set<p::ripple_low_freq>(low_note);
        rig.parameters.set<p::ripple_high_freq>(high_note);
        rig.parameters.set<p::ripple_filter_db>(static_cast<float>(c.s.depth_db));
        rig.parameters.set<p::ripple_filter_width_factor>(static_cast<float>(c.s.width));
        rig.parameters.set<p::ripple_phase_lfo_hz>(static_cast<float>(c.s.lfo_hz));
        rig.parameters.set<p::ripple_phase_stereo_offset>(static_cast<float>(c.s.stereo_offset));
        rig.parameters.set<p::ripple_output_gain_db>(static_cast<float>(c.s.gain_db));
        auto const out = rig.render(input.left, input.right, c.block);

        // The model takes the settings as the phaser receives them: single-precision values and the
        // frequencies of the note numbers.
        auto s = c.s;
        s.low_hz = qelm::convert::note_to_hz(low_note);
        s.high_hz = qelm::convert::note_to_hz(high_note);
        s.depth_db = static_cast<float>(s.depth_db);
        s.width = static_cast<float>(s.width);
        s.lfo_hz = static_cast<float>(s.lfo_hz);
        s.stereo_offset = static_cast<float>(s.stereo_offset);
        s.gain_db = static_cast<float>(s.gain_db);
        ripple_model model(s, rate);
        auto expected = input;
        for (std::size_t at = 0; at < expected.left.size(); at += c.block) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(c.block, expected.left.size() - at));
            model.process(expected.left.data() + at, expected.right.data() + at, n);
        }
        double worst = 0.0;
        for (std::size_t i = 0; i < input.left.size(); ++i)
            worst = std::max({worst, std::abs(double(out.left[i]) - expected.left[i]),
                              std::abs(double(out.right[i]) - expected.right[i])});
        // The model rounds where the phaser does, so the two agree to the bit.
        EXPECT_EQ(worst, 0.0);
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
