// The delays and reverbs played through a real host instance: factory programs that hold them, each
// compared with the same program whose delay or reverb channels pass their input through (effect type
// 0). Spring Box, which no factory program holds, is chosen on channel 1 of program 0; so is the
// RazivIred, played an impulse.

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
        {18, "FX: Bloated Phaser.", {}, {{2, 0}, {6, 0}}, {}},     // Sample Delay, BBD
        // BBD; its channel hears only the crossover band that channel 1 sends it: bus 1 feeds the
        // channel directly, so that what it plays does not hang on the crossover's setting.
        {20, "FX: Multiband Nasal Modulations", {}, {{3, 0}}, {{"in_selection_03", 1.0f / 65535.0f}}},
        {13, "FX: Phased Delay", {}, {{2, 0}}, {}},              // Echo Cycles
        {16, "FX: Vocal Ambience", {}, {{4, 0}}, {}},            // Echo Cycles
        {0, "Routing: Bus 1 Volume/Pan/Width control", {{1, 5}}, {{1, 0}}, {}}, // Spring Box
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
        {17, "FX: Darkness", {}, {{1, 0}, {2, 0}}, {}}, // FDN Verb Riser on two channels
        {18, "FX: Bloated Phaser.", {}, {{3, 0}}, {}},  // Atlantis
        // Qelm Reverb; no play head, so no tempo: predelay and gap are 0.
        {11, "Mix: Long Sparse Reverb (metals, sax)", {}, {{1, 0}}, {}},
        {12, "Mix: Long Reverb", {}, {{2, 0}}, {}},
        {22, "FX: Chorused Reverb", {}, {{2, 0}}, {}},
        {23, "FX: Shimmer Reverb", {}, {{6, 0}}, {}},
        {15, "FX: Hard Panned Plate", {}, {{1, 0}}, {}}, // Zeq 2
        {21, "FX: Earthquake", {}, {{8, 0}}, {}},      // Zeq 2
        {13, "FX: Phased Delay", {}, {{4, 0}}, {}},     // Dragonfly Early on channel 4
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

// The Dragonfly Room in the two factory programs that hold it, each compared with the same program whose
// room channel passes its input through: the room rings on after the quarter-second burst, and its tail
// stays finite and dies away.
TEST(delays_host, factory_programs_play_the_dragonfly_room_with_a_finite_tail)
{
    int const blocks = 375; // 4 s
    delay_program const programs[] = {
        {14, "FX: Filter Rumble", {}, {{4, 0}}, {}},  // decay 2.6 s, size 20
        {16, "FX: Vocal Ambience", {}, {{3, 0}}, {}}, // decay 1.4 s, size 14
    };
    for (auto const& program : programs) {
        SCOPED_TRACE(program.name);
        auto const with = play(program, program.with, blocks);
        auto const without = play(program, program.without, blocks);
        EXPECT_GT(largest_difference(with, without), 1e-3);
        // The largest difference over [from, to) seconds: after the burst, the room's tail alone.
        auto const tail = [&](double from, double to) {
            double largest = 0.0;
            for (std::size_t c = 0; c < std::min(with.size(), without.size()); ++c)
                for (auto i = std::size_t(from * sample_rate); i < std::size_t(to * sample_rate); ++i)
                    largest = std::max(largest, double(std::abs(with[c][i] - without[c][i])));
            return largest;
        };
        double const ringing = tail(0.3, 0.8);
        EXPECT_GT(ringing, 1e-4);
        EXPECT_LT(ringing, 16.0);
        EXPECT_LT(tail(3.5, 4.0), 0.1 * ringing);
    }
}

// The RazivIred on channel 1 of program 0, whose output then holds the effect's wet signal alone: an
// impulse comes back as repeats (6 sixteenths at the standard tempo, 9000 samples, less the diffusers'
// share) that die away with the default decay of 1.87 s per 60 dB.
TEST(delays_host, the_own_delay_reverb_repeats_an_impulse_and_decays)
{
    rig r(sample_rate, block, {});
    ASSERT_NE(r.plugin, nullptr);
    r.plugin->setCurrentProgram(0);
    r.run([](int, int) { return 0.0f; }, 2);
    choose(r, "fx_type_01", 51, effect_types);
    auto const out = r.run([](int, int index) { return index == 0 ? 1.0f : 0.0f; }, 300); // 3.2 s
    ASSERT_EQ(out.size(), 16u);
    // The loudest sample of the channel's output pair in [from, to) seconds.
    auto const loudest = [&](double from, double to) {
        double largest = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            for (auto i = std::size_t(from * sample_rate); i < std::size_t(to * sample_rate); ++i) {
                EXPECT_TRUE(std::isfinite(out[c][i]));
                largest = std::max(largest, double(std::abs(out[c][i])));
            }
        return largest;
    };
    EXPECT_LT(loudest(0.0, 0.15), 1e-4); // neither the dry impulse nor an echo before the first repeat
    double const first = loudest(0.15, 0.65);
    double const second = loudest(1.15, 1.65);
    double const third = loudest(2.15, 2.65);
    EXPECT_GT(first, 1e-3);
    // A second later: 60 dB / 1.87 s, some 32 dB down, with a wide margin for the diffusion.
    EXPECT_LT(second, first * 0.2);
    EXPECT_GT(second, first * 1e-3);
    EXPECT_LT(third, second * 0.2);
}

} // namespace

// The Dragonfly Plate on channel 1 of program 0, each algorithm chosen through the host: the wet
// signal alone comes out, an impulse rings on and the tail dies away, finite throughout.
TEST(delays_host, the_dragonfly_plate_rings_with_each_algorithm_and_its_tail_stays_finite)
{
    std::vector<std::vector<float>> responses;
    for (int algorithm : {0, 1, 2}) {
        SCOPED_TRACE(algorithm);
        rig r(sample_rate, block, {});
        ASSERT_NE(r.plugin, nullptr);
        r.plugin->setCurrentProgram(0);
        r.run([](int, int) { return 0.0f; }, 2);
        choose(r, "fx_type_01", 32, effect_types);
        choose(r, "df_plate_algorithm_01", algorithm, 3);
        auto const out = r.run([](int, int index) { return index == 0 ? 1.0f : 0.0f; }, 300); // 3.2 s
        ASSERT_EQ(out.size(), 16u);
        auto const loudest = [&](double from, double to) {
            double largest = 0.0;
            for (std::size_t c = 0; c < 2; ++c)
                for (auto i = std::size_t(from * sample_rate); i < std::size_t(to * sample_rate); ++i) {
                    EXPECT_TRUE(std::isfinite(out[c][i]));
                    largest = std::max(largest, double(std::abs(out[c][i])));
                }
            return largest;
        };
        double const early = loudest(0.0, 0.5);
        double const tail = loudest(2.7, 3.2);
        EXPECT_GT(early, 1e-3);
        EXPECT_GT(tail, 0.0);
        EXPECT_LT(tail, early * 0.1);
        responses.push_back(out[0]);
    }
    // The choice reaches the engine: the three cores answer differently.
    for (std::size_t a = 0; a < responses.size(); ++a)
        for (std::size_t b = a + 1; b < responses.size(); ++b) {
            double difference = 0.0;
            for (std::size_t i = 0; i < responses[a].size(); ++i)
                difference = std::max(difference, double(std::abs(responses[a][i] - responses[b][i])));
            EXPECT_GT(difference, 1e-4) << "algorithms " << a << " and " << b;
        }
}
