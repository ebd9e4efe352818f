// "Abyss" as a host hears it: the built bundle with channel 1 set to effect 53, algorithm "Abyss" in each
// number mode at "Base Clock", an impulse in. The tail is finite, starts once the shorter tank branch has
// passed (4627 frames at 25200 Hz, about 0.18 s) and decays.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int impulse_at = 8 * block; // after the dynamics gain has faded in

double energy(std::vector<float> const& x, double from_s, double to_s)
{
    auto const from = static_cast<std::size_t>(impulse_at + from_s * rate);
    auto const to = static_cast<std::size_t>(impulse_at + to_s * rate);
    double sum = 0.0;
    for (std::size_t k = from; k < to && k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

TEST(turbozerb_abyss_host, each_mode_rings_after_the_tank_delay)
{
    for (int mode : {0, 1, 2}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", 53, 75);
        choose(host, "turbozerb_algorithm_01", 8, 128);
        choose(host, "turbozerb_mode_01", mode, 16);
        auto const input = [](int channel, int index) { return channel < 2 && index == impulse_at ? 0.5f : 0.0f; };
        auto const out = host.run(input, 8 * 375); // eight seconds

        for (std::size_t c = 0; c < 2; ++c) {
            bool finite = true;
            for (float v : out[c])
                finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << "mode " << mode << " channel " << c;
        }
        // Left and right together: nothing of note before 0.17 s, the tail from 0.19 s on, dying away.
        auto both = [&](double from_s, double to_s) { return energy(out[0], from_s, to_s) + energy(out[1], from_s, to_s); };
        double const before = both(0.0, 0.17);
        double const start = both(0.19, 0.5);
        double const late = both(6.0, 7.0);
        EXPECT_GT(both(0.1, 1.0), 1e-4) << "mode " << mode;
        EXPECT_LT(before, 1e-6 * start) << "mode " << mode;
        EXPECT_LT(late, 0.1 * start) << "mode " << mode;
    }
}

} // namespace
