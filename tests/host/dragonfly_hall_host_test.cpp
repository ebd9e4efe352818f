// The Dragonfly Hall chosen through a real host instance on channel 1 of program 0 and played an
// impulse: the reverberation rings on and dies away, finite throughout.

#include "host_support.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double sample_rate = 48000.0;
constexpr int block = 512;
constexpr int effect_types = 75;
constexpr int hall_type = 31;

TEST(dragonfly_hall_host, the_hall_chosen_through_the_host_rings_and_its_tail_stays_finite)
{
    rig r(sample_rate, block, {});
    ASSERT_NE(r.plugin, nullptr);
    r.plugin->setCurrentProgram(0);
    r.run([](int, int) { return 0.0f; }, 2);
    choose(r, "fx_type_01", hall_type, effect_types);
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
    // Wet only, and the late reverb waits for the default predelay of 10 ms (the reflections longer).
    EXPECT_EQ(loudest(0.0, 0.0099), 0.0);
    // The default decay of 2 s: some 40 dB down 2.7 s after the reverb's first second.
    double const first = loudest(0.0, 0.5);
    double const tail = loudest(2.7, 3.2);
    EXPECT_GT(first, 1e-3);
    EXPECT_GT(tail, 0.0);
    EXPECT_LT(tail, first * 0.1);
}

} // namespace
