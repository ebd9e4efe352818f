// "FlutterPlate" as a host hears it: the built bundle with channel 1 set to effect 53, first on
// "Ambience", then switched to "FlutterPlate" in each number mode, played an impulse: the reverb answers
// with a finite tail that is still sounding after 100 ms and dies away.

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

TEST(turbozerb_flutter_plate_host, every_mode_rings_after_an_impulse)
{
    auto const silence = [](int, int) { return 0.0f; };
    auto const impulse = [](int channel, int index) { return channel < 2 && index == 0 ? 0.5f : 0.0f; };
    for (int mode : {0, 1, 2}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        choose(host, "fx_type_01", 53, 75);
        choose(host, "turbozerb_algorithm_01", 0, 128); // "Ambience", at 23400 Hz
        host.run(silence, 8);
        choose(host, "turbozerb_algorithm_01", 7, 128); // "FlutterPlate" moves the clock to 25200 Hz
        choose(host, "turbozerb_mode_01", mode, 16);
        host.run(silence, 40); // the dynamics gain fades in
        auto const out = host.run(impulse, 150);

        std::size_t const ms = static_cast<std::size_t>(rate / 1000.0);
        for (std::size_t c = 0; c < 2; ++c) {
            for (float v : out[c])
                ASSERT_TRUE(std::isfinite(v)) << "mode " << mode;
            double const early = rms(out[c], 100 * ms, 200 * ms);
            double const late = rms(out[c], 300 * ms, 400 * ms);
            EXPECT_GT(early, 1e-4) << "mode " << mode << " channel " << c;
            EXPECT_LT(late, early) << "mode " << mode << " channel " << c;
        }
    }
}

} // namespace
