// TurboZerb's "Ping Pong" as a host hears it: channel 1 set to effect 53 with the algorithm and each
// number mode chosen through the host, an impulse played into the left input only. Its echo comes back on
// the left, well before the right, and the tail stays finite.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int ping_pong = 6;

std::size_t first_audible(std::vector<float> const& x)
{
    for (std::size_t k = 0; k < x.size(); ++k)
        if (std::abs(x[k]) > 1e-4f)
            return k;
    return x.size();
}

TEST(turbozerb_ping_pong_host, a_left_impulse_comes_back_left_first)
{
    for (int mode = 0; mode < 3; ++mode) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", 53, 75);
        choose(host, "turbozerb_algorithm_01", ping_pong, 128);
        choose(host, "turbozerb_mode_01", mode, 16);
        auto const silence = [](int, int) { return 0.0f; };
        host.run(silence, 40); // the dynamics gain fades in
        auto const click = [](int channel, int index) { return channel == 0 && index == 0 ? 0.9f : 0.0f; };
        auto const out = host.run(click, 750); // two seconds
        for (std::size_t c = 0; c < 2; ++c)
            for (float v : out[c])
                ASSERT_TRUE(std::isfinite(v)) << "mode " << mode;
        std::size_t const left = first_audible(out[0]);
        std::size_t const right = first_audible(out[1]);
        // At the default character the left echo needs 921 internal frames (39 ms at "Base Clock") and the
        // right one 4194 (179 ms): no direct sound, and the right well behind the left.
        EXPECT_GT(left, static_cast<std::size_t>(0.030 * rate)) << "mode " << mode;
        EXPECT_LT(left, static_cast<std::size_t>(0.060 * rate)) << "mode " << mode;
        EXPECT_GT(right, left + static_cast<std::size_t>(0.100 * rate)) << "mode " << mode;
        EXPECT_LT(right, out[1].size()) << "mode " << mode;
    }
}

} // namespace
