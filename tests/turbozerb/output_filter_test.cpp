// The engines' output filter: coefficients from the bell design at the internal clock, unit DC gain and
// the boost 1 + m1 / k at the centre, both before the output gain; Ping Pong's detuned lanes; state
// carried across blocks; and the empty calls.

#include "turbozerb/output_filter.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;

class turbozerb_output_filter : public flushed {};

constexpr float base_period = 1.0f / 23400.0f;

// The amplitude of the output to a unit sine at `hz` over whole cycles of one second, after one second
// of settling; both lanes fed alike.
std::array<double, 2> gain_at(output_filter filter, float gain, double hz, double rate = 23400.0)
{
    auto const frames = static_cast<std::size_t>(rate);
    std::array<double, 2> sin_part{};
    std::array<double, 2> cos_part{};
    for (int second = 0; second < 2; ++second) {
        for (std::size_t start = 0; start < frames; start += 32) {
            std::array<float_frame, 32> block{};
            std::size_t const n = std::min<std::size_t>(32, frames - start);
            for (std::size_t i = 0; i < n; ++i) {
                auto const x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(start + i) / rate));
                block[i] = {x, x};
            }
            filter.process(block.data(), n, gain);
            if (second == 1)
                for (std::size_t i = 0; i < n; ++i) {
                    double const phase = 2.0 * std::numbers::pi * hz * double(start + i) / rate;
                    sin_part[0] += block[i].left * std::sin(phase);
                    cos_part[0] += block[i].left * std::cos(phase);
                    sin_part[1] += block[i].right * std::sin(phase);
                    cos_part[1] += block[i].right * std::cos(phase);
                }
        }
    }
    return {2.0 / double(frames) * std::hypot(sin_part[0], cos_part[0]),
        2.0 / double(frames) * std::hypot(sin_part[1], cos_part[1])};
}

// One unit in the last place of the float nearest v.
double ulp(double v)
{
    float const f = static_cast<float>(v);
    return std::nextafter(f, 2.0f * f) - f;
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

TEST_F(turbozerb_output_filter, coefficients_follow_the_bell_design)
{
    for (std::uint32_t index = 0; index < 18; ++index) {
        auto const a = static_cast<algorithm>(index);
        algorithm_setup const& s = setup_of(a);
        output_filter filter;
        filter.s1 = {5.0f, 5.0f};
        filter.set_up(a, base_period);
        for (std::size_t lane = 0; lane < 2; ++lane) {
            double const g = std::tan(std::numbers::pi * s.centre_hz[lane] / 23400.0);
            double const a1 = 1.0 / ((s.damping + g) * g + 1.0);
            // tanf is allowed a few ulp; the rest is exact single-precision arithmetic.
            EXPECT_NEAR(filter.a1[lane], a1, 8 * ulp(float(a1))) << s.name;
            EXPECT_NEAR(filter.a2[lane], a1 * g, 8 * ulp(float(a1 * g))) << s.name;
            EXPECT_NEAR(filter.a3[lane], a1 * g * g, 8 * ulp(float(a1 * g * g))) << s.name;
            EXPECT_EQ(filter.m0[lane], 1.0f);
            EXPECT_EQ(filter.m1[lane], s.band_mix);
            EXPECT_EQ(filter.m2[lane], 0.0f);
            EXPECT_EQ(filter.s1[lane], 0.0f);
            EXPECT_EQ(filter.s2[lane], 0.0f);
        }
        bool const detuned = filter.a1[0] != filter.a1[1];
        EXPECT_EQ(detuned, a == algorithm::ping_pong) << s.name;
    }
}

TEST_F(turbozerb_output_filter, dc_passes_and_the_centre_is_boosted)
{
    struct case_ {
        algorithm a;
        double centre_gain; // G (1 + m1 / k)
    };
    // Ambience: 2 x 2.0300 (about 12.17 dB); Comb Arena: 64 x 1.4125.
    for (auto [a, centre_gain] : {case_{algorithm::ambience, 2.0 * (1.0 + 1.9024423 / 1.8469981)},
             case_{algorithm::comb_arena, 64.0 * (1.0 + 0.54235476 / 1.31468)},
             case_{algorithm::vq_rev5_l_hall, 16.0 * (1.0 + 0.5310977 / 2.3793943)}}) {
        algorithm_setup const& s = setup_of(a);
        output_filter filter;
        filter.set_up(a, base_period);
        auto const centre = gain_at(filter, s.output_gain, s.centre_hz[0]);
        EXPECT_NEAR(db(centre[0]), db(centre_gain), 0.01) << s.name;
        EXPECT_NEAR(db(centre[1]), db(centre_gain), 0.01) << s.name;

        // A held 0.25 settles to G x 0.25.
        std::array<float_frame, 32> block{};
        for (int k = 0; k < 2000; ++k) {
            block.fill({0.25f, 0.25f});
            filter.process(block.data(), 32, s.output_gain);
        }
        EXPECT_NEAR(block[31].left, 0.25 * s.output_gain, 1e-4 * s.output_gain) << s.name;
        EXPECT_NEAR(block[31].right, 0.25 * s.output_gain, 1e-4 * s.output_gain) << s.name;
    }
    EXPECT_NEAR(db(2.0 * (1.0 + 1.9024423 / 1.8469981)), 12.17, 0.01);
}

TEST_F(turbozerb_output_filter, ping_pong_tunes_its_lanes_apart)
{
    output_filter filter;
    filter.set_up(algorithm::ping_pong, base_period);
    // Each lane peaks at its own centre: the left lane gains more at 440 Hz, the right at 460 Hz.
    auto const at_440 = gain_at(filter, 4.0f, 440.0);
    auto const at_460 = gain_at(filter, 4.0f, 460.0);
    double const peak = 4.0 * (1.0 + 0.3602261 / 1.9109915);
    EXPECT_NEAR(at_440[0], peak, peak * 1e-3);
    EXPECT_NEAR(at_460[1], peak, peak * 1e-3);
    EXPECT_NE(at_440[0], at_440[1]);

    std::array<float_frame, 32> block{};
    for (std::size_t i = 0; i < 32; ++i) {
        float const x = std::sin(0.3f * float(i));
        block[i] = {x, x};
    }
    filter.process(block.data(), 32, 4.0f);
    int differ = 0;
    for (auto const& f : block)
        differ += f.left != f.right;
    EXPECT_GT(differ, 16);
}

TEST_F(turbozerb_output_filter, blocks_carry_the_state_and_empty_calls_touch_nothing)
{
    output_filter whole;
    whole.set_up(algorithm::abyss, 1.0f / 25200.0f);
    output_filter halves = whole;
    turbozerb_test::noise source(31);
    std::array<float_frame, 32> in{};
    for (auto& f : in)
        f = {source.next(0.9f), source.next(0.9f)};
    auto one = in;
    auto two = in;
    whole.process(one.data(), 32, 1.0f);
    halves.process(two.data(), 16, 1.0f);
    halves.process(two.data() + 16, 16, 1.0f);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(one[i]), std::bit_cast<std::uint64_t>(two[i])) << i;
    }
    EXPECT_EQ(whole.s1, halves.s1);
    EXPECT_EQ(whole.s2, halves.s2);

    auto const states = whole;
    auto untouched = in;
    whole.process(untouched.data(), 0, 16.0f);
    whole.process(nullptr, 32, 16.0f);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(untouched[i]), std::bit_cast<std::uint64_t>(in[i]));
    EXPECT_EQ(whole.s1, states.s1);
    EXPECT_EQ(whole.s2, states.s2);

    // Zeros from the set-up state stay zeros, and so do the states.
    output_filter fresh;
    fresh.set_up(algorithm::hall, base_period);
    std::array<float_frame, 32> zeros{};
    fresh.process(zeros.data(), 32, 8.0f);
    for (auto const& f : zeros) {
        EXPECT_EQ(f.left, 0.0f);
        EXPECT_EQ(f.right, 0.0f);
    }
    EXPECT_EQ(fresh.s1, (output_filter::pair{}));
    EXPECT_EQ(fresh.s2, (output_filter::pair{}));
}

} // namespace
