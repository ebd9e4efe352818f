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
constexpr algorithm_choice algorithms[] = {{1, "Room"}, {2, "Hall"}, {3, "Comb Hall"}, {4, "Comb Arena"}, {11, "Vq Midi 49"}, {13, "Vq Dre A"}, {14, "Vq Dre B"}, {15, "Vq Dre C"}, {16, "Vq Dre D"}, {17, "Vq REV5 L Hall"}};
// Algorithms whose diffuser sits inside the loop: the tail builds up for half a second before it decays.
constexpr algorithm_choice building_algorithms[] = {{12, "Vq Midi 50"}};

constexpr double rate = 48000.0;
constexpr int block = 128;

double energy(std::vector<float> const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

// The two output channels of channel strip 1 playing `algorithm` in `mode` over `blocks` blocks, an
// impulse at the first sample.
std::vector<std::vector<float>> impulse_response(int algorithm, char const* name, int mode, int blocks)
{
    rig host(rate, block, {});
    EXPECT_NE(host.plugin, nullptr);
    if (host.plugin == nullptr)
        return {};
    choose(host, "fx_type_01", 53, 75);
    choose(host, "turbozerb_algorithm_01", algorithm, 128);
    choose(host, "turbozerb_mode_01", mode, 16);
    EXPECT_EQ(parameter_named(*host.plugin, "turbozerb_algorithm_01")->getCurrentValueAsText(), name);
    auto const silence = [](int, int) { return 0.0f; };
    host.run(silence, 8);
    // The dynamics gain fades in over some 25 ms; the impulse comes after it.
    auto const impulse = [](int channel, int index) { return channel < 2 && index == 4800 ? 0.8f : 0.0f; };
    auto out = host.run(impulse, blocks, 8 * block);
    out.resize(2);
    for (std::size_t c = 0; c < 2; ++c) {
        bool finite = true;
        for (float v : out[c])
            finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << name << ", mode " << mode << ", channel " << c;
        out[c].erase(out[c].begin(), out[c].begin() + (4800 - 8 * block));
    }
    return out;
}

constexpr std::size_t tenth = static_cast<std::size_t>(rate / 10);

TEST(turbozerb_tail_host, an_impulse_leaves_a_decaying_tail_in_every_mode)
{
    for (auto const& [algorithm, name] : algorithms) {
        for (int mode = 0; mode < 3; ++mode) {
            auto const out = impulse_response(algorithm, name, mode, 600); // 1.6 s
            ASSERT_EQ(out.size(), 2u);
            for (std::size_t c = 0; c < 2; ++c) {
                double const early = energy(out[c], 0, tenth);
                double const after_100_ms = energy(out[c], tenth, 2 * tenth);
                double const late = energy(out[c], out[c].size() - tenth, out[c].size());
                EXPECT_GT(early, 1e-6) << name << ", mode " << mode << ", channel " << c;
                EXPECT_GT(after_100_ms, 1e-6) << name << ", mode " << mode << ", channel " << c;
                EXPECT_LT(late, after_100_ms * 0.1) << name << ", mode " << mode << ", channel " << c;
            }
        }
    }
}

TEST(turbozerb_tail_host, a_building_tail_rises_then_decays_in_every_mode)
{
    // Over 4 s: sound within the first tenth of a second, a loudest tenth somewhere in the first
    // second, and the last tenth more than 10 dB below it.
    for (auto const& [algorithm, name] : building_algorithms) {
        for (int mode = 0; mode < 3; ++mode) {
            auto const out = impulse_response(algorithm, name, mode, 1500);
            ASSERT_EQ(out.size(), 2u);
            for (std::size_t c = 0; c < 2; ++c) {
                std::size_t loudest_at = 0;
                double loudest = 0.0;
                for (std::size_t at = 0; at + tenth <= out[c].size(); at += tenth / 2)
                    if (double const e = energy(out[c], at, at + tenth); e > loudest) {
                        loudest = e;
                        loudest_at = at;
                    }
                double const late = energy(out[c], out[c].size() - tenth, out[c].size());
                EXPECT_GT(energy(out[c], 0, tenth), 0.0) << name << ", mode " << mode << ", channel " << c;
                EXPECT_GT(loudest, 1e-4) << name << ", mode " << mode << ", channel " << c;
                EXPECT_LT(loudest_at, 10 * tenth) << name << ", mode " << mode << ", channel " << c;
                EXPECT_LT(late, loudest * 0.1) << name << ", mode " << mode << ", channel " << c;
            }
        }
    }
}

} // namespace
