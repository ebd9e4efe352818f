// TurboZerb as a host hears it: the built bundle with channel 1 (host bus 1 to bus 1) set to effect 53.
// At its defaults it plays "Ambience" in "32-bit float"; chosen through the host, the other two modes
// play it too. An impulse comes back as a finite reverb tail that still sounds after 100 ms and decays.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;

double rms(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(turbozerb_host, ambience_answers_an_impulse_with_a_decaying_tail_in_every_mode)
{
    // -1: the defaults, with no mode chosen.
    for (int mode : {-1, 0, 1, 2}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", 53, 75);
        choose(host, "turbozerb_algorithm_01", 0, 128);
        if (mode >= 0)
            choose(host, "turbozerb_mode_01", mode, 16);
        // Silence first, while the dynamics gain fades in (about 25 ms).
        host.run([](int, int) { return 0.0f; }, 40);
        auto const start = 40 * block;
        auto const impulse = [start](int channel, int index) { return channel < 2 && index == start ? 0.5f : 0.0f; };
        auto const out = host.run(impulse, 375, start); // one second

        std::size_t const ms = 48;
        for (std::size_t c = 0; c < 2; ++c) {
            for (float x : out[c])
                ASSERT_TRUE(std::isfinite(x)) << "mode " << mode;
            double const early = rms(out[c], 0, 100 * ms);
            double const late = rms(out[c], 100 * ms, 300 * ms);
            double const last = rms(out[c], 800 * ms, 1000 * ms);
            EXPECT_GT(late, 1e-5) << "mode " << mode << " channel " << c << ": a tail after 100 ms";
            EXPECT_LT(last, late) << "mode " << mode << " channel " << c << ": it decays";
            EXPECT_GT(early, late) << "mode " << mode << " channel " << c;
        }
    }
}

} // namespace
