// The delays and reverbs played through a real host instance: factory programs that hold them, each
// compared with the same program whose delay or reverb channels pass their input through (effect type
// 0). Spring Box, which no factory program holds, is chosen on channel 1 of program 0.

#include "host_support.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace host_support;

constexpr double sample_rate = 48000.0;
constexpr int block = 512;
constexpr int effect_types = 75;

struct channel_type {
    int channel; // 1-based
    int type;
};

struct delay_program {
    int index;
    char const* name;
    std::vector<channel_type> with;    // set on top of the program
    std::vector<channel_type> without; // the same channels passing their input through
    std::vector<rig::setting> both;    // plain-normalised, set in both runs
};

// A quarter second of noise on every input, then silence long enough for the longest first echo
// (three quarters of a beat at the standard tempo, 18000 samples) to come back.
float burst(int channel, int index)
{
    if (index >= 12000)
        return 0.0f;
    auto const hashed = static_cast<std::uint32_t>(index * 2654435761u + static_cast<std::uint32_t>(channel) * 40503u);
    return static_cast<float>(hashed >> 8) / 8388608.0f - 1.0f;
}

// Every output channel of the program played from a fresh instance with the given effect types.
std::vector<std::vector<float>> play(delay_program const& program, std::vector<channel_type> const& types,
                                     int blocks = 60)
{
    rig r(sample_rate, block, {});
    if (r.plugin == nullptr)
        return {};
    EXPECT_EQ(r.plugin->getProgramName(program.index), juce::String(program.name));
    r.plugin->setCurrentProgram(program.index);
    // The wrapper echoes the program's values back during the next blocks; set nothing before that.
    r.run([](int, int) { return 0.0f; }, 2);
    for (auto const& t : types) {
        auto const id = juce::String::formatted("fx_type_%02d", t.channel);
        auto* type = parameter_named(*r.plugin, id);
        if (type == nullptr) {
            ADD_FAILURE() << "no parameter " << id;
            return {};
        }
        set_index(*type, t.type, effect_types);
    }
    for (auto const& extra : program.both)
        if (!r.set(extra.id, extra.normalised))
            ADD_FAILURE() << "no parameter " << extra.id;
    return r.run(burst, blocks); // 60 blocks: 0.64 s
}

// The largest difference between two renders of all channels, failing on any non-finite sample of the
// first.
double largest_difference(std::vector<std::vector<float>> const& with, std::vector<std::vector<float>> const& without)
{
    EXPECT_EQ(with.size(), 16u);
    EXPECT_EQ(without.size(), 16u);
    double largest = 0.0;
    for (std::size_t c = 0; c < std::min(with.size(), without.size()); ++c) {
        for (std::size_t i = 0; i < with[c].size(); ++i) {
            if (!std::isfinite(with[c][i])) {
                ADD_FAILURE() << "channel " << c << " sample " << i;
                return 0.0;
            }
            largest = std::max(largest, double(std::abs(with[c][i] - without[c][i])));
        }
    }
    return largest;
}

TEST(delays_host, factory_programs_play_their_delays_finite_and_audible)
{
    delay_program const programs[] = {
        {18, "FX: Bloated Phaser.", {}, {{2, 0}, {6, 0}}},         // Sample Delay, BBD
        // BBD; its channel hears only the crossover band that channel 1 sends it, and the crossover is
        // still a placeholder that sends nothing: bus 1 feeds the channel directly.
        {20, "FX: Multiband Nasal Modulations", {}, {{3, 0}}, {{"in_selection_03", 1.0f / 65535.0f}}},
        {13, "FX: Phased Delay", {}, {{2, 0}}},                  // Echo Cycles
        {16, "FX: Vocal Ambience", {}, {{4, 0}}},                // Echo Cycles
        {0, "Routing: Bus 1 Volume/Pan/Width control", {{1, 5}}, {{1, 0}}}, // Spring Box
    };
    for (auto const& program : programs) {
        SCOPED_TRACE(program.name);
        EXPECT_GT(largest_difference(play(program, program.with), play(program, program.without)), 0.01);
    }
}

TEST(delays_host, factory_programs_play_their_reverbs_with_a_finite_tail)
{
    // Four seconds: the quarter-second burst and a tail that outlasts the longest pre-delay and
    // diffusion of the reverbs.
    int const blocks = 375;
    std::size_t const tail_from = 12000 + 48000;
    delay_program const programs[] = {
        {17, "FX: Darkness", {}, {{1, 0}, {2, 0}}}, // FDN Verb Riser on two channels
        {13, "FX: Phased Delay", {}, {{4, 0}}},     // Dragonfly Early on channel 4
    };
    for (auto const& program : programs) {
        SCOPED_TRACE(program.name);
        auto const with = play(program, program.with, blocks);
        auto const without = play(program, program.without, blocks);
        EXPECT_GT(largest_difference(with, without), 0.01);
        // The burst is over long before: what still sounds is the tail, which stays bounded.
        double tail = 0.0;
        for (auto const& channel : with)
            for (std::size_t i = tail_from; i < channel.size(); ++i)
                tail = std::max(tail, double(std::abs(channel[i])));
        EXPECT_LT(tail, 16.0);
    }
}

} // namespace
