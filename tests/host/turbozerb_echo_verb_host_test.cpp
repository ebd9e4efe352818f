// TurboZerb's "Echo Verb" as a host hears it: channel 1 set to effect 53 with the algorithm and each
// number mode chosen through the host, an impulse played in, and a finite tail that is still there
// after 100 ms and dies away over the following seconds.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int echo_verb = 5;

double energy(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

TEST(turbozerb_echo_verb_host, each_mode_plays_a_decaying_tail)
{
    for (int mode = 0; mode < 3; ++mode) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", 53, 75);
        choose(host, "turbozerb_algorithm_01", echo_verb, 128);
        choose(host, "turbozerb_mode_01", mode, 16);
        auto const silence = [](int, int) { return 0.0f; };
        host.run(silence, 40); // the dynamics gain fades in
        auto const click = [](int channel, int index) { return channel < 2 && index == 0 ? 0.9f : 0.0f; };
        // Eight seconds after the click.
        auto const out = host.run(click, 3000);

        std::size_t const ms_100 = 4800;
        std::size_t const second = 48000;
        for (std::size_t c = 0; c < 2; ++c) {
            for (float v : out[c])
                ASSERT_TRUE(std::isfinite(v)) << "mode " << mode;
            double const after_100_ms = energy(out[c], ms_100, ms_100 + second);
            double const last_second = energy(out[c], out[c].size() - second, out[c].size());
            EXPECT_GT(after_100_ms, 1e-4) << "mode " << mode << " channel " << c;
            EXPECT_LT(last_second, after_100_ms * 1e-2) << "mode " << mode << " channel " << c;
        }
    }
}

} // namespace
