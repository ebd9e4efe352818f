// TurboZerb's tank algorithms as a host hears them, in each number mode: channel 1 set to effect 53, the
// algorithm and the mode chosen through the host, one impulse played. The reverb answers with a finite
// tail that still carries energy a tenth of a second on and has faded by a second and a half.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

struct algorithm_choice {
    int index;
    char const* name;
};
constexpr algorithm_choice algorithms[] = {{1, "Room"}, {2, "Hall"}, {3, "Comb Hall"}, {15, "Vq Dre C"}, {16, "Vq Dre D"}};

constexpr double rate = 48000.0;
constexpr int block = 128;

double energy(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

TEST(turbozerb_tail_host, an_impulse_leaves_a_decaying_tail_in_every_mode)
{
    for (auto const& [algorithm, name] : algorithms) {
        for (int mode = 0; mode < 3; ++mode) {
            rig host(rate, block, {});
            ASSERT_NE(host.plugin, nullptr);
            choose(host, "fx_type_01", 53, 75);
            choose(host, "turbozerb_algorithm_01", algorithm, 128);
            choose(host, "turbozerb_mode_01", mode, 16);
            EXPECT_EQ(parameter_named(*host.plugin, "turbozerb_algorithm_01")->getCurrentValueAsText(), name);
            auto const silence = [](int, int) { return 0.0f; };
            host.run(silence, 8);
            // The dynamics gain fades in over some 25 ms; the impulse comes after it.
            auto const impulse = [](int channel, int index) { return channel < 2 && index == 4800 ? 0.8f : 0.0f; };
            auto const out = host.run(impulse, 600, 8 * block); // 1.6 s
            for (std::size_t c = 0; c < 2; ++c) {
                bool finite = true;
                for (float v : out[c])
                    finite = finite && std::isfinite(v);
                EXPECT_TRUE(finite) << name << ", mode " << mode << ", channel " << c;
                std::size_t const hit = 4800 - 8 * block;
                std::size_t const tenth = static_cast<std::size_t>(rate / 10);
                double const early = energy(out[c], hit, hit + tenth);
                double const after_100_ms = energy(out[c], hit + tenth, hit + 2 * tenth);
                double const late = energy(out[c], out[c].size() - tenth, out[c].size());
                EXPECT_GT(early, 1e-6) << name << ", mode " << mode << ", channel " << c;
                EXPECT_GT(after_100_ms, 1e-6) << name << ", mode " << mode << ", channel " << c;
                EXPECT_LT(late, after_100_ms * 0.1) << name << ", mode " << mode << ", channel " << c;
            }
        }
    }
}

} // namespace
