// The compressors, the gate and the leveller as a host hears them: the built bundle, channel 1 from
// host bus 1 to host bus 1, settled levels at 48 kHz read on the host's output.

#include "host_support.h"

#include "parameters/families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace host_support;
namespace fam = qelm::parameters;

constexpr double rate = 48000.0;
constexpr int block = 256;

// Owns one prepared plug-in for the length of a test. When loading fails, `plugin` stays null and
// the constructor returns early, so a test asserts on it before calling `set`, `choose_effect` or
// `run`, which use it unchecked.
class instance {
public:
    instance()
    {
        plugin = load_instance(rate, block);
        if (plugin == nullptr)
            return;
        plugin->setRateAndBufferSizeDetails(rate, block);
        plugin->prepareToPlay(rate, block);
    }
    ~instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // A family's channel-1 parameter at a plain value, normalised by the family's own range.
    template <class Family>
    void set(float value)
    {
        std::string const id = std::string(Family::name) + "_01";
        auto* parameter = parameter_named(*plugin, id);
        // A fatal assertion returns from `set` alone: the failure is recorded, but the calling
        // test carries on with its next statement.
        ASSERT_NE(parameter, nullptr) << id;
        auto const& d = Family::description;
        // For a choice the value is an index into the family's list; any other kind takes a plain
        // value, such as -20 for a threshold, which the range with its skew maps to 0..1.
        if (d.kind == fam::parameter_kind::choice) {
            set_index(*parameter, static_cast<int>(value), d.choices->size);
        } else {
            juce::NormalisableRange<float> range(d.range.start, d.range.end, d.range.interval, d.range.skew);
            parameter->setValueNotifyingHost(range.convertTo0to1(value));
        }
    }

    void choose_effect(int type) { set_index(*parameter_named(*plugin, "fx_type_01"), type, 75); }

    // Runs `seconds` of `input(sample)` on both channels of bus 1; returns bus 1's output.
    std::pair<std::vector<float>, std::vector<float>> run(double seconds, std::function<float(long)> const& input)
    {
        // Whole blocks only, rounded down: 1.0 s is 187.5 blocks, so 187 run and 47872 samples
        // come back.
        auto const blocks = static_cast<int>(seconds * rate / block);
        std::vector<float> left, right;
        juce::AudioBuffer<float> buffer(16, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b) {
            // The plug-in writes its output into the same buffer, so without clearing, the last
            // block's output on the other channels would come back as input.
            buffer.clear();
            for (int i = 0; i < block; ++i) {
                // The index starts from 0 at each call of `run`, while the plug-in keeps its state
                // from one call to the next.
                float const x = input(static_cast<long>(b) * block + i);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            plugin->processBlock(buffer, midi);
            for (int i = 0; i < block; ++i) {
                left.push_back(buffer.getSample(0, i));
                right.push_back(buffer.getSample(1, i));
            }
        }
        return {left, right};
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

float sine_1_khz(long k, double amplitude)
{
    return static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * k / rate));
}

float square_100_hz(long k, float amplitude)
{
    // A period is 480 samples, 240 up and 240 down. The magnitude never changes, so a settled gain
    // shows as one constant level.
    return (k % 480) < 240 ? amplitude : -amplitude;
}

// Smallest magnitude over the last `n` samples: the settled level of a square wave.
double tail_floor(std::vector<float> const& x, std::size_t n)
{
    // `n` must not exceed the length of `x`, or the unsigned start index wraps round.
    double m = HUGE_VAL;
    for (std::size_t k = x.size() - n; k < x.size(); ++k)
        m = std::min(m, static_cast<double>(std::abs(x[k])));
    return m;
}

double peak(std::vector<float> const& x)
{
    double m = 0.0;
    for (float v : x)
        m = std::max(m, static_cast<double>(std::abs(v)));
    return m;
}

TEST(compressor_gate_host, compressors_settle_at_their_laws_through_the_mixer)
{
    struct settle_case {
        char const* what;
        std::function<void(instance&)> setup;
        double expected;
    };
    // 0.1495349 follows from the input: 0.5 is -6.02 dB, 13.98 dB over the threshold; a ratio of 4
    // leaves 3.49 dB over, so -16.51 dB. Settings not named in a case stay at the plug-in's
    // defaults.
    settle_case const cases[] = {
        {"1175 at -20 dB, 1:4", [](instance& h) {
             h.choose_effect(9);
             h.set<fam::_1175_threshold>(-20.0f);
         }, 0.1495349},
        {"DazidoDuvorozo at -20 dB, bias 70", [](instance& h) {
             h.choose_effect(12);
             h.set<fam::fairly_childish_threshold>(-20.0f);
         }, 0.11658},
        {"Major Tom at -20 dB, ratio 4, hard knee, peak", [](instance& h) {
             h.choose_effect(13);
             h.set<fam::major_tom_threshold>(-20.0f);
             h.set<fam::major_tom_ratio>(4.0f);
         }, 0.1495349},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case, so no setting or envelope carries over from the one
        // before.
        instance host;
        ASSERT_NE(host.plugin, nullptr);
        c.setup(host);
        auto const out = host.run(1.0, [](long k) { return square_100_hz(k, 0.5f); });
        // The last 4800 samples are ten periods of the square, read after about 0.9 s of settling.
        EXPECT_NEAR(tail_floor(out.first, 4800), c.expected, 2e-5);
        EXPECT_NEAR(tail_floor(out.second, 4800), c.expected, 2e-5);
    }
}

TEST(compressor_gate_host, track_comp_settles_a_sine_at_its_windowed_level)
{
    instance host;
    ASSERT_NE(host.plugin, nullptr);
    host.choose_effect(39);
    host.set<fam::track_comp_compthresh>(-20.0f);
    host.set<fam::track_comp_compknee>(0.0f);
    host.set<fam::track_comp_compwindow>(50.0f);
    host.set<fam::track_comp_compfeedbk>(0.0f);
    host.set<fam::track_comp_linkamount>(0.0f);
    host.set<fam::track_comp_saturation>(0.0f);
    auto const out = host.run(1.5, [](long k) { return sine_1_khz(k, 0.5); });
    // The last 50 ms, fifty periods of 48 samples each. A sample falls on the sine's crest, so the
    // peak reads its true amplitude.
    std::vector<float> const tail(out.first.end() - 2400, out.first.end());
    // 0.1939 is the peak a 4:1 law on the RMS level gives: -9.03 dB is 10.97 over the threshold,
    // 2.74 remain, and -17.26 dB RMS is a peak of -14.25 dB.
    EXPECT_NEAR(20.0 * std::log10(peak(tail) / 0.1939), 0.0, 0.3);
}

TEST(compressor_gate_host, a_gate_passes_nothing_of_a_quiet_key)
{
    instance host;
    ASSERT_NE(host.plugin, nullptr);
    host.choose_effect(11);
    host.set<fam::gate_expander_mode>(0.0f); // "Gate"
    // The channel strip glides its gains for a few samples after the effect type changes.
    host.run(0.1, [](long) { return 0.0f; });
    auto const out = host.run(0.5, [](long k) { return sine_1_khz(k, 1e-5); });
    // Exactly zero, not merely quiet: a gate that only turned the -100 dB key down would fail
    // here.
    EXPECT_EQ(peak(out.first), 0.0);
    EXPECT_EQ(peak(out.second), 0.0);
}

TEST(compressor_gate_host, slax_at_full_gain_never_reaches_full_scale)
{
    // Half-second gaps, long enough for the leveller to go idle, then full-level bursts: a sine, and a
    // full-scale square whose limited edges the oversampling's down filter rings above.
    struct case_ {
        char const* what;
        float (*burst)(long);
    };
    case_ const bursts[] = {
        {"1 kHz sine", [](long k) { return sine_1_khz(k, 0.8); }},
        {"100 Hz square", [](long k) { return square_100_hz(k, 1.0f); }},
    };
    for (int oversampling : {0, 5, 13}) { // "Off", "2x HQ", "2x HQ Low Lat"
        for (auto const& c : bursts) {
            SCOPED_TRACE(testing::Message() << c.what << ", oversampling " << oversampling);
            instance host;
            ASSERT_NE(host.plugin, nullptr);
            host.choose_effect(14);
            host.set<fam::slax_gain>(10.0f);
            host.set<fam::slax_oversampling>(static_cast<float>(oversampling));
            auto const out = host.run(3.0, [&](long k) {
                // Each second is 24000 silent samples, then 24000 of burst. The burst is given the
                // phase, and 24000 is a whole number of periods of both signals, so each burst
                // starts at the beginning of a period.
                long const phase = k % 48000;
                return phase < 24000 ? 0.0f : c.burst(phase);
            });
            EXPECT_LT(peak(out.first), 1.0);
            EXPECT_LT(peak(out.second), 1.0);
            // Without this lower bound a silent output would pass the two checks above.
            EXPECT_GT(peak(out.first), 0.9) << "the limiter holds the loud output just below full scale";
        }
    }
}

} // namespace
