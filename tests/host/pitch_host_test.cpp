// The pitch shifters as a host meets them: each one's latency reaches the host and is where a click comes
// out, and the factory program built on them plays.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// Channel 1 from host bus 1 to host bus 1 running effect `type`, with a few blocks of a sine played
// and the processor prepared again, which reads the latency the effect reported.
int host_latency_with(int type, int naive_oversampling = 0)
{
    rig host(rate, block, {});
    if (host.plugin == nullptr)
        return -1;
    auto choose = [&](char const* id, int index, int steps) {
        auto* parameter = parameter_named(*host.plugin, id);
        EXPECT_NE(parameter, nullptr) << id;
        if (parameter != nullptr)
            set_index(*parameter, index, steps);
    };
    choose("in_selection_01", 1, 65536);
    choose("out_selection_01", 1, 65536);
    choose("fx_type_01", type, 75);
    choose("naive_pitch_oversample_01", naive_oversampling, 30);
    host.run([](int, int i) { return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate)); }, 8);
    // Preparing again reports the latency the effects hold now, in a restart the host takes on its
    // message thread.
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    return host_support::latency_told(*host.plugin, [](int latency) { return latency > 0; });
}

TEST(pitch_host, each_shifter_latency_reaches_the_host)
{
    // Naive: half of a 16384-frame grain ("SR/4" at 48 kHz); at "2x" half of 32768 raised frames plus
    // the wrapper's 31.
    EXPECT_EQ(host_latency_with(47), 8192);
    EXPECT_EQ(host_latency_with(47, 1), 8223);
    // The libraries' own delays, whatever their value, are reported.
    EXPECT_GT(host_latency_with(48), 0);
    EXPECT_GT(host_latency_with(49), 0);
}

// A click through channel 1 running effect `type` at 0 semitones: where it comes out against where the
// host is told it comes out. The processor is prepared again before the click, so that the host reads the
// latency the effect reported and the click meets an effect fresh from its reset.
struct click_delay {
    int reported = -1;
    int measured = -1;
};

click_delay click_through(int type, double sample_rate, int host_block)
{
    rig host(sample_rate, host_block, {});
    if (host.plugin == nullptr)
        return {};
    choose(host, "in_selection_01", 1, 65536);
    choose(host, "out_selection_01", 1, 65536);
    choose(host, "fx_type_01", type, 75);
    host.run([](int, int) { return 0.0f; }, 2);
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(sample_rate, host_block);
    // Preparation reports the latency, in a restart the host takes on its message thread.
    host_support::latency_told(*host.plugin, [](int latency) { return latency > 0; });

    // Well past every shifter's start-up, so that the click meets a running stream.
    int const click_at = static_cast<int>(sample_rate / 4) + 3;
    int const length = click_at + static_cast<int>(sample_rate / 2);
    auto const out = host.run([&](int c, int i) { return c < 2 && i == click_at ? 1.0f : 0.0f; },
                              (length + host_block - 1) / host_block);
    auto const& left = out[0];
    std::size_t peak = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        if (std::abs(left[i]) > std::abs(left[peak]))
            peak = i;
    return {host.plugin->getLatencySamples(), left[peak] != 0.0f ? static_cast<int>(peak) - click_at : -1};
}

TEST(pitch_host, a_click_comes_out_at_the_reported_latency)
{
    // Unshifted, Naive's heads move with its writer, so the click comes out whole at half a grain. The
    // libraries' output is held at the delay reported whatever the host's blocks (blocks of 500 pass
    // through them in pieces of 128 and 116); the tolerances leave room for what their windows and
    // overlapping sequences may do to the strongest frame of a click.
    struct case_ {
        int type;
        char const* name;
        int tolerance;
    };
    for (auto c : {case_{47, "Naive", 2}, case_{48, "Rubberband", 8}, case_{49, "Soundtouch", 64}})
        for (double sample_rate : {44100.0, 48000.0, 96000.0})
            for (int host_block : {256, 37, 500}) {
                auto const d = click_through(c.type, sample_rate, host_block);
                EXPECT_GT(d.reported, 0) << c.name << " at " << sample_rate;
                EXPECT_NEAR(d.measured, d.reported, c.tolerance)
                    << c.name << " at " << sample_rate << " Hz, blocks of " << host_block;
            }
}

TEST(pitch_host, soundtouch_round_trips_leave_the_latency_and_the_delay_of_a_fresh_effect)
{
    // Twenty round trips from 0 to +36 semitones and back under audio, each pitch held a fifth of a
    // second: the host then reads the latency a fresh effect tells at 0 semitones, and a click comes out
    // there. Unshifted, the library passes a click on whole at its latency at 48 kHz.
    int const fresh = host_latency_with(49);
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "in_selection_01", 1, 65536);
    choose(host, "out_selection_01", 1, 65536);
    choose(host, "fx_type_01", 49, 75);
    auto const sine = [](int, int i) {
        return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate));
    };
    int const hold = static_cast<int>(rate / 5) / block;
    int played = 0;
    for (int trip = 0; trip < 20; ++trip)
        for (int semitones : {36, 0}) {
            choose(host, "soundtouch_semitones_01", semitones + 36, 73);
            host.run(sine, hold, played);
            played += hold * block;
        }
    EXPECT_EQ(host_support::latency_told(*host.plugin, fresh), fresh);

    int const click_at = played + static_cast<int>(rate);
    auto const out = host.run([&](int c, int i) { return c < 2 && i == click_at ? 1.0f : 0.0f; },
                              static_cast<int>(2 * rate) / block, played);
    auto const& left = out[0];
    std::size_t peak = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        if (std::abs(left[i]) > std::abs(left[peak]))
            peak = i;
    EXPECT_EQ(static_cast<int>(peak) + played - click_at, fresh);
}

TEST(pitch_host, the_shimmer_reverb_program_plays_finite)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    int program = -1;
    for (int i = 0; i < host.plugin->getNumPrograms(); ++i)
        if (host.plugin->getProgramName(i) == "FX: Shimmer Reverb")
            program = i;
    ASSERT_GE(program, 0);
    host.plugin->setCurrentProgram(program);
    juce::Random random{27};
    auto const out = host.run([&](int, int i) { return i < 24000 ? random.nextFloat() - 0.5f : 0.0f; }, 400);
    bool finite = true;
    double energy = 0.0;
    for (auto const& channel : out)
        for (float x : channel) {
            finite = finite && std::isfinite(x);
            energy += static_cast<double>(x) * x;
        }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 0.0);
}

} // namespace
