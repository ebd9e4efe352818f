#include "emulations/lfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace qelm::sarvek {
namespace {

using quad = std::array<std::uint32_t, 4>;

TEST(lfo_increments, follow_pattern_rate_and_device_period_in_single_precision)
{
    // Expected values: the rate law and 2^32 x (1 / rate) rounded to single precision at every step,
    // truncated; a negative rate wraps modulo 2^32.
    struct row {
        std::uint8_t modtype;
        float mod_rate;
        float device_rate;
        quad expected;
    };
    for (row const& r : std::array<row, 5>{{
             {0, 50.0f, 23400.0f, {83054, 83054, 84889, 84889}},
             // Pattern 6 at full rate: LFO 1 runs at -0.92 Hz, backwards.
             {6, 100.0f, 23400.0f, {220254, 4294798435u, 490066, 792917}},
             // Only the pattern counts: "Spline/Mod7" is pattern 6.
             {14, 100.0f, 23400.0f, {220254, 4294798435u, 490066, 792917}},
             {7, 100.0f, 46800.0f, {844309, 4294791093u, 1070988, 451522}},
             {4, 1.0f, 8400.0f, {240350, 86959, 92092, 347796}},
         }}) {
        float const device_period = 1.0f / r.device_rate;
        EXPECT_EQ(lfo_increments_for(r.modtype, r.mod_rate, device_period), r.expected)
            << "modtype " << int(r.modtype) << ", mod_rate " << r.mod_rate;
    }
    EXPECT_NEAR(lfo_rates(6, 100.0f)[1], -0.92f, 1e-6f);
    // A unit that has not been prepared yet holds a device period of 0: the LFOs stand.
    EXPECT_EQ(lfo_increments_for(7, 100.0f, 0.0f), (quad{0, 0, 0, 0}));
}

TEST(lfo_increments, mod_amount_gives_the_cubed_depth)
{
    EXPECT_EQ(mod_depth_for(100.0f), 65536.0f);
    EXPECT_EQ(mod_depth_for(50.0f), 8192.0f);
    EXPECT_EQ(mod_depth_for(0.0f), 0.0f);
    EXPECT_NEAR(mod_depth_for(20.0f), 65536.0f * 0.008f, 0.01f);
}

// Every lane of the bank at one phase, with no advance.
quad outputs_at(std::uint32_t phase, std::uint8_t modtype, std::int64_t crest)
{
    quad phases{phase, phase, phase, phase};
    quad out{};
    if (crest == mv1_triangle_crest)
        step_lfo_bank<mv1_triangle_crest>(phases, quad{}, out, modtype);
    else
        step_lfo_bank<triangle_crest>(phases, quad{}, out, modtype);
    return out;
}

TEST(lfo_bank, crests_and_troughs_of_every_pattern_and_lane)
{
    // floor(w x K / 2^47) + 32768 for the crest and trough w of each wave, from the amplitude table.
    struct row {
        std::uint8_t pattern;
        quad crest_mv1;
        quad crest_mv2;
        quad trough;
    };
    for (row const& r : std::array<row, 8>{{
             {0, {52992, 52917, 52654, 52577}, {52991, 52917, 52654, 52577}, {12544, 12618, 12881, 12958}},
             {1, {52684, 52992, 52917, 52577}, {52684, 52991, 52917, 52577}, {12851, 12544, 12618, 12958}},
             {2, {52684, 52766, 52917, 52577}, {52684, 52766, 52917, 52577}, {12851, 12769, 12618, 12958}},
             {3, {52684, 52766, 52917, 52577}, {52684, 52766, 52917, 52577}, {12851, 12769, 12618, 12958}},
             {4, {52556, 52915, 52556, 52556}, {52556, 52915, 52556, 52556}, {12979, 12620, 12979, 12979}},
             {5, {52556, 52556, 52556, 52915}, {52556, 52556, 52556, 52915}, {12979, 12979, 12979, 12620}},
             // The parabola stops at 2^31 - 1 on every unit.
             {6, {52991, 52917, 52881, 52766}, {52991, 52917, 52881, 52766}, {12544, 12618, 12654, 12769}},
             {7, {52863, 52761, 52812, 52556}, {52863, 52761, 52812, 52556}, {12672, 12774, 12723, 12979}},
         }}) {
        SCOPED_TRACE(int(r.pattern));
        EXPECT_EQ(outputs_at(0x40000000u, r.pattern, mv1_triangle_crest), r.crest_mv1);
        EXPECT_EQ(outputs_at(0x40000000u, r.pattern, triangle_crest), r.crest_mv2);
        EXPECT_EQ(outputs_at(0xC0000000u, r.pattern, mv1_triangle_crest), r.trough);
        EXPECT_EQ(outputs_at(0xC0000000u, r.pattern, triangle_crest), r.trough);
        // The triangle crosses its centre at phase 0, the parabola one step later.
        EXPECT_EQ(outputs_at(r.pattern < 6 ? 0u : 1u, r.pattern, mv1_triangle_crest), (quad{32768, 32768, 32768, 32768}));
        // Only the low three bits choose the wave and amplitudes.
        EXPECT_EQ(outputs_at(0x40000000u, static_cast<std::uint8_t>(r.pattern + 24), mv1_triangle_crest), r.crest_mv1);
    }
    // Halfway up: the triangle at half its crest, the parabola at three quarters.
    EXPECT_EQ(outputs_at(0x20000000u, 0, mv1_triangle_crest)[0], 32768u + 10112u);
    EXPECT_EQ(outputs_at(0x20000000u, 6, mv1_triangle_crest)[0], 32768u + 15168u);
    EXPECT_EQ(outputs_at(0xA0000000u, 0, mv1_triangle_crest)[0], 32768u - 10112u);
}

TEST(lfo_bank, waves_keep_their_shape_over_a_cycle)
{
    // The triangle is 2 x the phase's distance from its zero crossing (even phases): rising through
    // phase 0, falling through 2^31. The parabola is 4 m (1 - m / 2^31) within its floor, m the distance
    // from phase 1, negative on the second half.
    for (std::uint64_t p = 0; p < (std::uint64_t{1} << 32); p += 0x00100002u) {
        auto const phase = static_cast<std::uint32_t>(p & ~std::uint64_t{1});
        auto const centred = static_cast<std::int32_t>(phase);
        std::int64_t const rising = 2 * std::int64_t{centred};
        std::int64_t const falling = 2 * ((std::int64_t{1} << 31) - std::int64_t{phase});
        std::int64_t const expected = (centred >= -0x40000000 && centred <= 0x40000000) ? rising : falling;
        ASSERT_EQ(triangle_wave(phase, mv1_triangle_crest), expected) << phase;

        std::uint32_t const q = phase - 1u;
        bool const positive = q < 0x80000000u;
        double const m = positive ? double(q) : 4294967296.0 - double(q);
        double const arc = 4.0 * m * (1.0 - m / 2147483648.0);
        ASSERT_NEAR(double(parabola_wave(phase)), positive ? arc : -arc, 4.0) << phase;
    }
}

TEST(lfo_bank, every_output_of_a_phase_sweep_is_exact)
{
    // A multiplier off by a few units moves an output by one step only where w x K / 2^47 sits next to
    // a whole number, so the whole sweep is compared: h = 31 h + lfo_out over 65536 phases and the four
    // lanes, modulo 2^64. The expected hashes come from an exact big-integer evaluation of the waves and
    // the amplitude table.
    constexpr std::array<std::uint64_t, 8> expected{
        0x69f41387088d73e4u, 0x9df1d109863246bcu, 0x81682de294a57cbau, 0x81682de294a57cbau,
        0x61c37a22b56e2543u, 0x31e7d09bfaa6ba03u, 0xee637d293aa7507au, 0xc602eff74ddff137u,
    };
    for (std::uint8_t pattern = 0; pattern < 8; ++pattern) {
        std::uint64_t h = 0;
        for (std::uint32_t i = 0; i < 65536; ++i)
            for (std::uint32_t const v : outputs_at(i * 65537u + 12345u, pattern, mv1_triangle_crest))
                h = h * 31u + v;
        EXPECT_EQ(h, expected[pattern]) << int(pattern);
    }
}

TEST(lfo_bank, advances_every_phase_before_it_reads)
{
    quad phases = lfo_start_phases;
    // Lane 3 steps backwards, as a negative rate does.
    quad const increments{0x10000000u, 0x20000000u, 0x40000000u, 0u - 0x40000000u};
    quad out{};
    step_lfo_bank<mv1_triangle_crest>(phases, increments, out, 0);
    EXPECT_EQ(phases, (quad{0x10000000u, 0x60000000u, 0x40000000u, 0u}));
    EXPECT_EQ(out[2], 52654u); // lane 2 at its crest
    EXPECT_EQ(out[3], 32768u);
    step_lfo_bank<mv1_triangle_crest>(phases, increments, out, 0);
    EXPECT_EQ(phases, (quad{0x20000000u, 0x80000000u, 0x80000000u, 0xC0000000u}));
    EXPECT_EQ(out[1], 32768u);
    EXPECT_EQ(out[3], 12958u); // lane 3 at its trough
}

} // namespace
} // namespace qelm::sarvek
