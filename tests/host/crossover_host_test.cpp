// The crossovers through a real host instance: the bands leave on the outputs of the channels they
// are routed to, add up flat, and the linear-phase crossover's latency reaches the host with all four
// bands in step.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 512;

float plain_int(int value) { return static_cast<float>(value) / 65535.0f; }
float plain_choice(int index, int steps) { return static_cast<float>(index) / static_cast<float>(steps - 1); }

// An impulse on "In-1", both sides, at sample 0.
float impulse(int channel, int index) { return channel < 2 && index == 0 ? 1.0f : 0.0f; }

// Left sides of "Out-1" .. "Out-<count>", added.
std::vector<double> left_sum(std::vector<std::vector<float>> const& out, std::vector<int> const& buses)
{
    std::vector<double> s(out[0].size(), 0.0);
    for (int bus : buses)
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] += out[static_cast<std::size_t>(2 * bus)][i];
    return s;
}

double magnitude_db(std::vector<double> const& h, double hz)
{
    std::complex<double> sum{};
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
    return 20.0 * std::log10(std::abs(sum));
}

double energy(std::vector<float> const& x)
{
    double e = 0.0;
    for (float v : x)
        e += static_cast<double>(v) * v;
    return e;
}

TEST(crossover_host, the_linkwitz_riley_program_puts_four_bands_on_out_1_to_4_that_sum_flat)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    host.plugin->setCurrentProgram(5);
    ASSERT_EQ(host.plugin->getProgramName(5), "Mix: 4-band Linkwitz-Riley crossover");
    host.run([](int, int) { return 0.0f; }, 2);

    auto const out = host.run(impulse, 16);
    for (int bus = 0; bus < 4; ++bus)
        EXPECT_GT(energy(out[static_cast<std::size_t>(2 * bus)]), 1e-4) << "Out-" << bus + 1 << " is silent";
    for (int bus = 4; bus < 8; ++bus)
        EXPECT_EQ(energy(out[static_cast<std::size_t>(2 * bus)]), 0.0) << "Out-" << bus + 1;

    // All-pass: the same gain at every frequency, whatever the channels' common gain.
    auto const h = left_sum(out, {0, 1, 2, 3});
    double const reference = magnitude_db(h, 1000.0);
    for (double hz : {30.0, 100.0, 160.0, 400.0, 1000.0, 2500.0, 6000.0, 12000.0, 20000.0})
        EXPECT_NEAR(magnitude_db(h, hz), reference, 0.01) << hz << " Hz";
}

TEST(crossover_host, the_linear_phase_crossover_reports_its_latency_and_its_bands_leave_aligned)
{
    // Channel 1 holds the crossover; its bands 2 to 4 go to channels 3, 4, 5 (the defaults), which put
    // them out on "Out-3" to "Out-5".
    rig host(rate, block,
             {{"in_selection_01", plain_int(1)},
              {"out_selection_01", plain_int(1)},
              {"out_selection_03", plain_int(4)},
              {"out_selection_04", plain_int(8)},
              {"out_selection_05", plain_int(16)},
              {"fx_type_01", plain_choice(44, 75)}});
    ASSERT_NE(host.plugin, nullptr);
    host.run([](int, int) { return 0.0f; }, 2);
    // Preparing again reports the latency, in a restart the host takes on its message thread.
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    host.run([](int, int) { return 0.0f; }, 2);
    constexpr int latency = 1024 + 512 + 64; // "180Hz", "400Hz", "2.5kHz" at 48 kHz, each "12dB/Oct"
    EXPECT_EQ(host_support::latency_told(*host.plugin, latency), latency);

    auto const out = host.run(impulse, 8);
    for (int bus : {0, 2, 3, 4})
        EXPECT_GT(energy(out[static_cast<std::size_t>(2 * bus)]), 1e-6) << "Out-" << bus + 1 << " is silent";
    auto const sum = left_sum(out, {0, 2, 3, 4});
    for (std::size_t i = 0; i < sum.size(); ++i)
        ASSERT_NEAR(sum[i], i == latency ? 1.0 : 0.0, 1e-5) << "sample " << i;
}

} // namespace
