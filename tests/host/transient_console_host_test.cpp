// The transient shaper, the clipper, the transient gate, the console summing effect and the console
// colour effect as a host hears them through the built VST3.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// Choice and int parameters: index over the number of entries less one.
constexpr float choice(int index, int entries)
{
    return static_cast<float>(index) / static_cast<float>(entries - 1);
}
constexpr float fx_type(int type) { return choice(type, 75); }
constexpr float bus_mask(int mask) { return static_cast<float>(mask) / 65535.0f; }
// Linear float ranges.
constexpr float linear(float value, float start, float end) { return (value - start) / (end - start); }

using setting = rig::setting;
using signal = rig::signal;

// A fresh instance with channel 1 reading and feeding bus 1, then `settings`.
class instance : public rig {
public:
    explicit instance(std::vector<setting> const& settings) : rig(rate, block, with_bus_1(settings)) {}

private:
    static std::vector<setting> with_bus_1(std::vector<setting> const& settings)
    {
        std::vector<setting> all{{"in_selection_01", bus_mask(1)}, {"out_selection_01", bus_mask(1)}};
        all.insert(all.end(), settings.begin(), settings.end());
        return all;
    }
};

float tone(int channel, int i)
{
    return static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * (250.0 + 40.0 * channel) * i / rate));
}

float bus1_only(int channel, int i)
{
    return channel < 2 ? tone(channel, i) : 0.0f;
}

TEST(transient_console_host, transience_is_transparent_and_mixes_by_the_strip_law)
{
    struct case_ {
        float mix;
        float gain;
    };
    case_ const cases[] = {{100.0f, 1.0f}, {50.0f, 1.4142135f}, {25.0f, 1.3660254f}, {0.0f, 1.0f}};
    for (auto const& c : cases) {
        instance m({{"fx_type_01", fx_type(15)}, {"fx_mix_01", c.mix / 100.0f}});
        ASSERT_NE(m.plugin, nullptr);
        auto const out = m.run(bus1_only, 8);
        for (int i = 4 * block; i < 8 * block; i += 3)
            ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], c.gain * tone(0, i), 2e-6) << c.mix << " %, sample " << i;
    }
}

TEST(transient_console_host, transience_oversampling_reports_the_wrapper_latency)
{
    struct case_ {
        char const* name;
        int choice_index;
        int latency;
    };
    case_ const cases[] = {{"2x", 1, 31}, {"2x HQ", 5, 127}, {"2x Low Lat", 9, 4}};
    for (auto const& c : cases) {
        instance m({{"fx_type_01", fx_type(15)}, {"transience_oversampling_01", choice(c.choice_index, 30)},
                    {"fx_mix_01", 0.5f}});
        ASSERT_NE(m.plugin, nullptr);
        auto const out = m.run(bus1_only, 16);
        for (int i = 8 * block; i < 16 * block; i += 5)
            ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], 1.4142135f * tone(0, i - c.latency), 2e-3)
                << c.name << ", sample " << i;
        // Preparing again reports the latency the effects hold now, in a restart the host takes on its
        // message thread.
        m.plugin->releaseResources();
        m.plugin->prepareToPlay(rate, block);
        EXPECT_EQ(host_support::latency_told(*m.plugin, c.latency), c.latency) << c.name;
    }
}

TEST(transient_console_host, the_clipper_holds_its_ceiling_and_silence_stays_silence)
{
    // Loud noise, and a full-scale square whose clipped edges the oversampling's down filter rings
    // above; the ceiling holds at the host's output either way.
    juce::Random random{11};
    signal const noise = [&](int, int) { return random.nextFloat() * 4.0f - 2.0f; };
    signal const square = [](int, int i) { return (i % 480) < 240 ? 1.0f : -1.0f; };
    for (int oversampling : {0, 5, 13}) { // "Off", "2x HQ", "2x HQ Low Lat"
        for (auto const* loud : {&noise, &square}) {
            SCOPED_TRACE(testing::Message() << (loud == &noise ? "noise" : "square") << ", oversampling " << oversampling);
            instance m({{"fx_type_01", fx_type(16)},
                        {"event_horizon_2_oversampling_01", choice(oversampling, 30)},
                        {"event_horizon_2_threshold_01", linear(-10.0f, -30.0f, 0.0f)},
                        {"event_horizon_2_ceiling_01", linear(-0.1f, -20.0f, 0.0f)}});
            ASSERT_NE(m.plugin, nullptr);
            auto const out = m.run(*loud, 40);
            float highest = 0.0f;
            // After the first block, in which the strip's dry ramp still fades the input out.
            for (std::size_t i = block; i < out[0].size(); ++i)
                highest = std::max({highest, std::abs(out[0][i]), std::abs(out[1][i])});
            EXPECT_LE(highest, 0.9885531f);
            EXPECT_GT(highest, 0.98f);

            auto const quiet = m.run([](int, int) { return 0.0f; }, 8);
            // Oversampled, the filters still carry the loud input's tail for their length.
            std::size_t const tail = oversampling == 0 ? 0 : 2 * block;
            for (int c = 0; c < 2; ++c)
                for (std::size_t i = tail; i < quiet[static_cast<std::size_t>(c)].size(); ++i)
                    ASSERT_EQ(quiet[static_cast<std::size_t>(c)][i], 0.0f) << "sample " << i;
        }
    }
}

TEST(transient_console_host, transient_and_tonal_channels_sum_back_to_the_input)
{
    // Program 9's idea: the same gate on two channels, one giving the transient part, the other the
    // tonal part, both into bus 1.
    instance m({{"fx_type_01", fx_type(45)},
                {"fx_type_02", fx_type(45)},
                {"in_selection_02", bus_mask(1)},
                {"out_selection_02", bus_mask(1)},
                {"transient_gate_output_02", choice(1, 8)}});
    ASSERT_NE(m.plugin, nullptr);
    auto const bursts = [](int channel, int i) {
        bool const on = (i / 4800) % 2 == 1;
        return channel < 2 && on ? tone(channel, i) * 2.0f : 0.0f;
    };
    auto const out = m.run(bursts, 60);
    for (int i = 2 * block; i < 60 * block; ++i) {
        ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], bursts(0, i), 2e-6) << "sample " << i;
        ASSERT_NEAR(out[1][static_cast<std::size_t>(i)], bursts(1, i), 2e-6) << "sample " << i;
    }
}

TEST(transient_console_host, console_generations_on_the_summing_path)
{
    // Channel 1 sums every host bus through the console stages.
    struct case_ {
        char const* what;
        int generation;
        float dc;     // on bus 1 left; every other input silent
        float expect; // output bus 1 left from the second block on
    };
    case_ const cases[] = {{"Console4, 0.5", 0, 0.5f, 0.42773438f}, {"Console4, 1.0", 0, 1.0f, 0.0f}, {"Console6, 0.5", 2, 0.5f, 0.5f}};
    for (auto const& c : cases) {
        instance m({{"fx_type_01", fx_type(1)}, {"in_selection_01", bus_mask(255)}, {"consoles_type_01", choice(c.generation, 20)}});
        ASSERT_NE(m.plugin, nullptr);
        float const dc = c.dc;
        auto const out = m.run([dc](int channel, int) { return channel == 0 ? dc : 0.0f; }, 4);
        for (int i = block; i < 4 * block; ++i)
            ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], c.expect, 1e-7) << c.what << ", sample " << i;
    }

    instance six({{"fx_type_01", fx_type(1)}, {"in_selection_01", bus_mask(255)}, {"consoles_type_01", choice(2, 20)}});
    ASSERT_NE(six.plugin, nullptr);
    auto const out = six.run(bus1_only, 6);
    for (int i = block; i < 6 * block; ++i)
        ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], tone(0, i), 2e-7) << "Console6 passes one source, sample " << i;
}

TEST(transient_console_host, busscolors4_at_dry_wet_0_returns_the_input)
{
    instance m({{"fx_type_01", fx_type(6)}, {"busscolors4_dry_wet_01", 0.0f}, {"busscolors4_drive_01", 1.0f},
                {"busscolors4_color_01", choice(3, 8)}});
    ASSERT_NE(m.plugin, nullptr);
    auto const out = m.run(bus1_only, 6);
    for (int i = block; i < 6 * block; ++i)
        ASSERT_NEAR(out[0][static_cast<std::size_t>(i)], tone(0, i), 1e-7) << "sample " << i;
}

} // namespace
