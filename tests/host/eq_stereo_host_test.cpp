// The exciters, console EQs and stereo tools as a host meets them: the factory program "Mix: Channel
// Strip" (Luftikus on channel 1, the Sonic Enhancer on channel 5) plays music-like input to finite,
// audible output.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace host_support;

TEST(eq_stereo_host, the_channel_strip_program_plays_finite_audio)
{
    for (double rate : {44100.0, 48000.0}) {
        rig r(rate, 128, {});
        ASSERT_NE(r.plugin, nullptr);
        int program = -1;
        for (int i = 0; i < r.plugin->getNumPrograms(); ++i)
            if (r.plugin->getProgramName(i) == "Mix: Channel Strip")
                program = i;
        ASSERT_GE(program, 0);
        r.plugin->setCurrentProgram(program);

        // Two seconds of a chord with a decaying burst on every input.
        auto const input = [rate](int channel, int index) {
            double const t = index / rate;
            double const x = 0.3 * std::sin(2.0 * M_PI * 110.0 * t) + 0.2 * std::sin(2.0 * M_PI * 1234.0 * t)
                + 0.1 * std::sin(2.0 * M_PI * 8000.0 * t + channel) + 0.3 * std::exp(-20.0 * std::fmod(t, 0.5));
            return static_cast<float>(x);
        };
        auto const out = r.run(input, static_cast<int>(2.0 * rate / 128.0));
        double energy = 0.0;
        for (auto const& channel : out)
            for (float v : channel) {
                ASSERT_TRUE(std::isfinite(v)) << rate;
                energy += static_cast<double>(v) * v;
            }
        EXPECT_GT(energy, 1.0) << rate;
    }
}

} // namespace
