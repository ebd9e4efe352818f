// "Chorus A" and "Chorus B" as a host hears them: the built bundle with channel 1 set to effect 53, the
// algorithm in each number mode at "Base Clock" and character 0, half a second of a 440 Hz tone, then
// silence. The output is only the tone's delayed, swept copies: nothing for the first 2 ms (the shortest
// path is 124 internal frames, 5.3 ms), then the tone, and below -100 dBFS within 0.5 s after it stops.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int tone_from = 8 * block;         // after the dynamics gain has faded in
constexpr int tone_to = tone_from + 24000;   // half a second

double peak(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t k = from; k < to && k < x.size(); ++k)
        p = std::max(p, std::fabs(static_cast<double>(x[k])));
    return p;
}

TEST(turbozerb_chorus_host, each_mode_gives_swept_copies_that_stop)
{
    for (int algorithm : {9, 10}) {
        for (int mode : {0, 1, 2}) {
            rig host(rate, block, {});
            ASSERT_NE(host.plugin, nullptr);
            choose(host, "fx_type_01", 53, 75);
            choose(host, "turbozerb_algorithm_01", algorithm, 128);
            choose(host, "turbozerb_mode_01", mode, 16);
            auto const input = [](int channel, int index) {
                bool const on = channel < 2 && index >= tone_from && index < tone_to;
                return on ? static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * index / rate)) : 0.0f;
            };
            auto const out = host.run(input, 375); // one second
            for (std::size_t c = 0; c < 2; ++c) {
                double const onset = peak(out[c], tone_from, tone_from + 96);
                double const during = peak(out[c], tone_from + 2400, tone_to);
                EXPECT_LT(onset, 0.01 * during) << algorithm << " mode " << mode << " channel " << c;
                double const after = peak(out[c], tone_to + 24000, out[c].size());
                EXPECT_GT(during, 0.01) << algorithm << " mode " << mode << " channel " << c;
                EXPECT_LT(20.0 * std::log10(after + 1e-30), -100.0) << algorithm << " mode " << mode << " channel " << c;
            }
        }
    }
}

} // namespace
