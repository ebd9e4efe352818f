// The device run: host audio through the unit's resampler to its clock, through the runner and back.
// Every clock of every unit against the conformance suite's host rates: no runner call longer than 32
// device frames, no step short of input (a short step would show as a dip in a constant), and the
// pass-through giving a tone back at its level.

#include "emulations/redidede_emu.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qelm::sarvek::device;
using unit_rig::rig;

constexpr std::uint32_t suite_rates[] = {22050, 44100, 48000, 96000, 192000, 384000, 1234, 12345};

template <device Unit>
void check_every_clock()
{
    std::mt19937 random(5);
    std::uniform_int_distribution<unsigned> block(1, 32); // the unit hands the resampler sub-blocks of at most 32
    for (std::uint32_t host : suite_rates) {
        for (int clock = 0; clock < 6; ++clock) {
            rig<Unit> r(host);
            r.clock(clock);
            SCOPED_TRACE(testing::Message() << r->device_rate << " Hz in " << host << " Hz");
            std::size_t const settle = host / 20 + 100;
            std::size_t const n = settle + 1500;
            std::vector<float> in(n, 0.5f), left(n), right(n);
            unsigned largest = 0;
            std::size_t done = 0;
            while (done < n) {
                auto const k = static_cast<unsigned>(std::min<std::size_t>(block(random), n - done));
                r->resampler.process(left.data() + done, right.data() + done, in.data() + done, in.data() + done, k,
                                     [&](float*, unsigned count) { largest = std::max(largest, count); });
                done += k;
            }
            EXPECT_LE(largest, qelm::sarvek::device_block_frames);
            EXPECT_GE(largest, 1u);
            for (std::size_t i = settle; i < n; ++i)
                ASSERT_NEAR(left[i], 0.5f, 2e-3f) << "frame " << i;
        }
    }
}

TEST(emulation_device_run, every_clock_at_every_suite_rate_takes_whole_steps_of_at_most_32_frames)
{
    check_every_clock<device::mv1>();
    check_every_clock<device::mv2>();
}

TEST(emulation_device_run, mv2_at_2x_in_a_44_1_khz_host_takes_two_steps_per_sub_block)
{
    rig<device::mv2> r(44100);
    r.clock(5);
    std::vector<unsigned> counts;
    std::vector<float> in(32, 0.1f), out(32);
    for (int pass = 0; pass < 10; ++pass) {
        counts.clear();
        r->resampler.process(out.data(), out.data(), in.data(), in.data(), 32,
                             [&](float* frames, unsigned count) {
                                 counts.push_back(count);
                                 r->run_device_frames(frames, count);
                             });
        EXPECT_GE(counts.size(), 2u);
        for (unsigned c : counts)
            EXPECT_LE(c, 32u);
    }
}

template <device Unit>
double pass_through_gain_db(int pass_through, int mode)
{
    rig<Unit> r(48000);
    r->set_algorithm(pass_through);
    r->set_mode(mode);
    r->set_dry(-120.0f);
    constexpr int block = 128;
    constexpr int blocks = 200;
    std::vector<float> in(block * blocks), out_left(in.size()), out_right(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
    for (int b = 0; b < blocks; ++b) {
        float const* ins[2] = {in.data() + b * block, in.data() + b * block};
        float* outs[2] = {out_left.data() + b * block, out_right.data() + b * block};
        r->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), block);
    }
    // After the fade (0.15 s) and the takeover: the last 0.2 s.
    double sum_in = 0.0, sum_out = 0.0;
    for (std::size_t i = in.size() - 9600; i < in.size(); ++i) {
        sum_in += static_cast<double>(in[i]) * in[i];
        sum_out += static_cast<double>(out_left[i]) * out_left[i];
    }
    return 10.0 * std::log10(sum_out / sum_in);
}

TEST(emulation_device_run, the_pass_through_returns_a_tone_at_its_level)
{
    for (int mode : {0, 3, 8}) {
        EXPECT_NEAR(pass_through_gain_db<device::mv1>(63, mode), 0.0, 0.1) << "MV1, mode " << mode;
        EXPECT_NEAR(pass_through_gain_db<device::mv2>(0, mode), 0.0, 0.1) << "MV2, mode " << mode;
        EXPECT_NEAR(pass_through_gain_db<device::mfx>(63, mode), 0.0, 0.1) << "MFX, mode " << mode;
    }
}

} // namespace
