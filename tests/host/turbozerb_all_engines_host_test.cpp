// Every TurboZerb engine as a host reaches it: one instance, channel 1 set to effect 53, then each of the
// 18 algorithms in each of the three number modes chosen by parameter, and a clock change. Each engine
// answers a click with a finite tail that outlasts the click and fades.

#include "host_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int algorithms = 18;
constexpr std::size_t tenth = 4800;

double energy(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to && k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

// The choruses hold only swept copies of what they hear; every other algorithm is a reverb or an echo.
bool is_chorus(int algorithm)
{
    return algorithm == 9 || algorithm == 10;
}

// Clicks channel 1 and listens for four seconds.
void expect_a_fading_answer(rig& host, int algorithm, std::string const& what)
{
    auto const silence = [](int, int) { return 0.0f; };
    host.run(silence, 40); // the new engine starts and the dynamics gain fades in
    auto const click = [](int channel, int index) { return channel < 2 && index == 0 ? 0.9f : 0.0f; };
    auto const out = host.run(click, 1500);
    EXPECT_EQ(host.plugin->getLatencySamples(), 0) << what;
    for (std::size_t c = 0; c < 2; ++c) {
        bool finite = true;
        for (float v : out[c])
            finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << what << ", channel " << c;
        double const heard = energy(out[c], is_chorus(algorithm) ? 0 : tenth, 6 * tenth);
        double const last = energy(out[c], out[c].size() - 5 * tenth, out[c].size());
        EXPECT_GT(heard, 1e-6) << what << ", channel " << c;
        // The fixed-point engines that floor their products may keep an idle floor near -85 dB.
        double const idle_floor = 5.0 * tenth * 1e-8; // -80 dB RMS
        EXPECT_LT(last, std::max(heard * 1e-2, idle_floor)) << what << ", channel " << c;
    }
}

TEST(turbozerb_all_engines_host, every_algorithm_in_every_mode_and_a_clock_change_answer_with_a_fading_tail)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 53, 75);
    ASSERT_TRUE(host.set("turbozerb_decay_01", 0.25f));
    auto* algorithm_parameter = parameter_named(*host.plugin, "turbozerb_algorithm_01");
    auto* mode_parameter = parameter_named(*host.plugin, "turbozerb_mode_01");
    ASSERT_NE(algorithm_parameter, nullptr);
    ASSERT_NE(mode_parameter, nullptr);
    for (int algorithm = 0; algorithm < algorithms; ++algorithm) {
        for (int mode = 0; mode < 3; ++mode) {
            choose(host, "turbozerb_algorithm_01", algorithm, 128);
            choose(host, "turbozerb_mode_01", mode, 16);
            std::string const what = (algorithm_parameter->getCurrentValueAsText() + ", " + mode_parameter->getCurrentValueAsText()).toStdString();
            expect_a_fading_answer(host, algorithm, what);
        }
    }

    // "Hall" at the fastest and the slowest clock.
    choose(host, "turbozerb_algorithm_01", 2, 128);
    for (int clock : {8, 0}) {
        choose(host, "turbozerb_clock_01", clock, 9);
        expect_a_fading_answer(host, 2, "Hall at clock choice " + std::to_string(clock));
    }
}

} // namespace
