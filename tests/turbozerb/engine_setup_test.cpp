// The per-algorithm set-up constants (clock tables, output-filter designs, starting phases), the LFO
// rate laws with their single-precision increments, and the two parabolic sines the engines read the
// bank with.

#include "turbozerb/algorithms.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;

class turbozerb_setup : public flushed {};

// Adjacent floats of one sign have adjacent bit patterns, so the integer difference counts
// representable steps: 1.0f and the next float above it are 1 apart. Both arguments must have the
// same sign.
float ulps_apart(float a, float b)
{
    return std::fabs(static_cast<float>(std::bit_cast<std::int32_t>(a) - std::bit_cast<std::int32_t>(b)));
}

TEST_F(turbozerb_setup, damping_and_band_mix_are_the_bell_designs)
{
    // k = 1 / (Q A) and m1 = k (A^2 - 1), A = 10^(dB / 40), every step in single precision; the stored
    // values match to one ulp where powf rounds otherwise.
    for (algorithm_setup const& s : algorithm_setups) {
        // Dividing by 40 rather than 20 makes a the square root of the linear gain, so a * a below
        // is the full boost. At 0 dB a is 1, k is 1 / q and m1 is 0, which adds no band signal.
        float const a = std::pow(10.0f, s.boost_db / 40.0f);
        float const k = 1.0f / (s.q * a);
        float const m1 = k * (a * a - 1.0f);
        EXPECT_LE(ulps_apart(k, s.damping), 1.0f) << s.name << " k " << k;
        EXPECT_LE(ulps_apart(m1, s.band_mix), 1.0f) << s.name << " m1 " << m1;
    }
}

TEST_F(turbozerb_setup, clock_tables_and_starting_phases)
{
    struct case_ {
        algorithm a;
        std::uint32_t base_clock;
    };
    // "Base Clock" (choice 5) of each of the four tables.
    for (auto [a, rate] : {case_{algorithm::ambience, 23400}, case_{algorithm::flutter_plate, 25200},
             case_{algorithm::abyss, 25200}, case_{algorithm::vq_dre_a, 32400}, case_{algorithm::vq_dre_d, 32400},
             case_{algorithm::vq_rev5_l_hall, 44100}, case_{algorithm::chorus_b, 23400}})
        EXPECT_EQ(internal_clock(a, 5), rate) << setup_of(a).name;
    // Neighbouring choices may share a clock, so a choice cannot be recovered from its rate alone.
    EXPECT_EQ(internal_clock(algorithm::vq_dre_b, 7), internal_clock(algorithm::vq_dre_b, 8));
    for (auto const& table : clock_tables)
        for (std::uint32_t rate : table) {
            EXPECT_GE(rate, 8400u);
            EXPECT_LE(rate, 57600u);
        }

    // A phase is a fraction of a cycle scaled by 2^32, so a quarter cycle is 2^30.
    EXPECT_EQ(phase_of(0.25f), 1073741824u);
    EXPECT_EQ(phase_of(0.5f), 2147483648u);
    EXPECT_EQ(phase_of(0.75f), 3221225472u);
    // The fraction is rounded to a float before scaling. 0.3333 x 2^32 is about 1431512599.8, but
    // floats of that size lie 128 apart, which gives 1431512576.
    EXPECT_EQ(phase_of(0.3333f), 1431512576u);
    EXPECT_EQ(phase_of(0.6666f), 2863025152u);
    EXPECT_EQ(setup_of(algorithm::ambience).initial_phases, (std::array<std::uint32_t, 4>{0, 1073741824u, 2147483648u, 0}));
    EXPECT_EQ(setup_of(algorithm::vq_dre_b).initial_phases,
        (std::array<std::uint32_t, 4>{0, 1431512576u, 2863025152u, 3221225472u}));

    // The seven algorithms handed the clock rate.
    int with_rate = 0;
    // Counts the flag in the set-up table; the engine frame tests count the engines that really
    // receive a rate, and the two totals have to agree.
    for (algorithm_setup const& s : algorithm_setups)
        with_rate += s.takes_rate;
    EXPECT_EQ(with_rate, 7);
    EXPECT_TRUE(setup_of(algorithm::comb_arena).takes_rate);
    EXPECT_FALSE(setup_of(algorithm::ping_pong).takes_rate);
}

TEST_F(turbozerb_setup, rate_laws_give_the_worked_increments)
{
    float const t = 1.0f / 23400.0f;
    struct case_ {
        algorithm a;
        float m;
        std::array<std::uint32_t, 4> increments;
    };
    // 1.1 Hz at 23400 Hz: float(1.1f x T) x 2^32, truncated.
    auto const at_23400 = [t](float hz) { return static_cast<std::uint32_t>((hz * t) * 4294967296.0f); };
    std::uint32_t const arena = at_23400(1.1f);
    EXPECT_EQ(arena, 201900u);
    for (auto const& c : {case_{algorithm::ambience, 0.0f, {78924, 78924, 78924, 78924}},
             case_{algorithm::ambience, 1.0f, {115633, 115633, 115633, 115633}},
             case_{algorithm::vq_dre_a, 1.0f, {183545, 183545, 183545, 183545}},
             case_{algorithm::comb_arena, 1.0f, {arena, arena, arena, arena}}}) {
        lfo_bank bank;
        // Distinct non-zero phases show that a rate change touches the increments alone, so a
        // running LFO carries on from where it is.
        bank.phases = {1, 2, 3, 4};
        set_lfo_rates(bank, c.a, c.m, t);
        EXPECT_EQ(bank.increments, c.increments) << setup_of(c.a).name << " m " << c.m;
        EXPECT_EQ(bank.phases, (std::array<std::uint32_t, 4>{1, 2, 3, 4})) << "phases are kept";
    }

    // The midpoint shows the curve of this law: 0.14 + 6.7 x 0.5^3 = 0.14 + 0.8375 = 0.9775, where
    // a straight line between its ends would give 3.49.
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::chorus_a, 0.5f)[0], 0.9775f);
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::abyss, 0.0f)[3], 0.1f);
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::abyss, 1.0f)[1], 1.1234f * 0.6f);
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::chorus_b, 1.0f)[2], 0.473f + 3.763f * 2.0f);
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::hall, 1.0f)[3], 2.15f);
    EXPECT_FLOAT_EQ(lfo_rates(algorithm::ping_pong, 1.0f)[0], 1.54f);

    // Over m from 0 to 1 every lane of every law stays between 0.1 and 8 Hz, and a lower clock gives
    // proportionally larger increments.
    for (std::uint32_t a = 0; a < 18; ++a)
        for (float m : {0.0f, 0.25f, 0.5f, 1.0f})
            for (float f : lfo_rates(static_cast<algorithm>(a), m)) {
                // The lowest rate is the 0.1 Hz of abyss lane 3 at m = 0, and the bound sits
                // slightly under it to allow for rounding. The highest is chorus_b lane 2 at m =
                // 1, 7.999 Hz.
                EXPECT_GE(f, 0.0999f) << a << " " << m;
                EXPECT_LE(f, 8.0f) << a << " " << m;
            }
    lfo_bank slow;
    lfo_bank fast;
    // The clocks are 50400 / 8400 = 6 apart. Each increment loses a fraction of a step to
    // truncation, so the ratio is close to 6 without being exact.
    set_lfo_rates(slow, algorithm::hall, 0.3f, 1.0f / 50400.0f);
    set_lfo_rates(fast, algorithm::hall, 0.3f, 1.0f / 8400.0f);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(double(fast.increments[k]) / slow.increments[k], 6.0, 1e-4) << k;
}

TEST_F(turbozerb_setup, every_law_at_its_ends)
{
    // f0 to f3 of each law at m = 0 and m = 1 (and Chorus B's squares at m = 0.5), worked by hand from
    // the laws.
    struct case_ {
        algorithm a;
        float m;
        std::array<float, 4> hz;
    };
    // Rates may fall as m rises, as in room, so the order of the ends matters. The ends cannot
    // tell a square from a straight line, hence the chorus_b row at 0.5: lane 0 is 0.147 + 0.723 x
    // 0.25 = 0.32775, and lane 2 is 0.473 + 3.763 x (0.5 + 0.25) = 3.29525.
    case_ const cases[] = {
        {algorithm::ambience, 0, {0.43f, 0.43f, 0.43f, 0.43f}}, {algorithm::ambience, 1, {0.63f, 0.63f, 0.63f, 0.63f}},
        {algorithm::room, 0, {1.27f, 1.51f, 1.74f, 1.74f}}, {algorithm::room, 1, {0.74f, 1.08f, 1.37f, 1.37f}},
        {algorithm::hall, 0, {1.27f, 0.43f, 1.74f, 0.31f}}, {algorithm::hall, 1, {0.74f, 1.94f, 1.37f, 2.15f}},
        {algorithm::comb_hall, 0, {1.73f, 1.73f, 1.51f, 1.51f}}, {algorithm::comb_hall, 1, {1.2f, 1.2f, 0.88f, 0.88f}},
        {algorithm::comb_arena, 0, {1.73f, 1.73f, 1.53f, 1.53f}}, {algorithm::comb_arena, 1, {1.1f, 1.1f, 1.1f, 1.1f}},
        {algorithm::echo_verb, 0, {1.73f, 1.73f, 1.73f, 1.73f}}, {algorithm::echo_verb, 1, {1.1f, 1.1f, 1.1f, 1.1f}},
        {algorithm::ping_pong, 0, {2.97f, 0.21f, 3.34f, 0.84f}}, {algorithm::ping_pong, 1, {1.54f, 0.74f, 2.17f, 1.85f}},
        {algorithm::flutter_plate, 0, {0.43f, 0.43f, 0.43f, 0.43f}},
        {algorithm::flutter_plate, 1, {0.63f, 0.63f, 0.63f, 0.63f}},
        {algorithm::abyss, 0, {0.3f, 0.33702f, 0.11234f, 0.1f}}, {algorithm::abyss, 1, {0.6f, 0.67404f, 1.46042f, 1.3f}},
        {algorithm::chorus_a, 0, {0.14f, 0.13f, 0.17f, 0.15f}}, {algorithm::chorus_a, 1, {6.84f, 7.03f, 6.57f, 6.85f}},
        {algorithm::chorus_b, 0, {0.147f, 0.131f, 0.473f, 0.457f}},
        {algorithm::chorus_b, 0.5f, {0.32775f, 0.35925f, 3.29525f, 3.02725f}},
        {algorithm::chorus_b, 1, {0.87f, 1.044f, 7.999f, 7.311f}},
        {algorithm::vq_midi_49, 0, {0.2f, 0.2f, 0.2f, 0.2f}}, {algorithm::vq_midi_49, 1, {0.4f, 0.4f, 0.4f, 0.4f}},
        {algorithm::vq_midi_50, 0, {0.3f, 0.3f, 0.3f, 0.3f}}, {algorithm::vq_midi_50, 1, {0.4f, 0.4f, 0.4f, 0.4f}},
        {algorithm::vq_dre_a, 0, {0.25f, 0.25f, 0.25f, 0.25f}}, {algorithm::vq_dre_a, 1, {1.0f, 1.0f, 1.0f, 1.0f}},
        {algorithm::vq_dre_b, 0, {0.25f, 0.25f, 0.25f, 0.25f}}, {algorithm::vq_dre_b, 1, {0.4f, 0.4f, 0.4f, 0.4f}},
        {algorithm::vq_dre_c, 0, {0.25f, 0.25f, 0.25f, 0.25f}}, {algorithm::vq_dre_c, 1, {1.0f, 1.0f, 1.0f, 1.0f}},
        {algorithm::vq_dre_d, 0, {0.25f, 0.25f, 0.25f, 0.25f}}, {algorithm::vq_dre_d, 1, {0.6f, 0.6f, 0.6f, 0.6f}},
        {algorithm::vq_rev5_l_hall, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {algorithm::vq_rev5_l_hall, 1, {0.6f, 0.6f, 0.6f, 0.6f}},
    };
    for (auto const& c : cases) {
        auto const hz = lfo_rates(c.a, c.m);
        // Compared with a tolerance because the table holds decimal results while the laws round
        // in single precision; between 4 and 8 Hz one float step is about 4.8e-7.
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(hz[k], c.hz[k], 2e-6f) << setup_of(c.a).name << " m " << c.m << " lane " << k;
    }
}

TEST_F(turbozerb_setup, increments_round_the_cycles_per_frame_to_single_precision)
{
    // float(f x T) x 2^32 truncated, not the double product: the two part at some of these.
    int parted = 0;
    for (std::uint32_t a = 0; a < 18; ++a)
        for (std::uint32_t choice = 0; choice < clock_choices; ++choice)
            for (float m : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 1.0f}) {
                float const t = 1.0f / static_cast<float>(internal_clock(static_cast<algorithm>(a), choice));
                lfo_bank bank;
                set_lfo_rates(bank, static_cast<algorithm>(a), m, t);
                auto const hz = lfo_rates(static_cast<algorithm>(a), m);
                for (std::size_t k = 0; k < 4; ++k) {
                    // Must stay a float: storing the product in single precision is the rounding
                    // under test. The widening to double on the next line is exact, so only the
                    // final cast discards anything.
                    float const cycles = hz[k] * t;
                    auto const expected = static_cast<std::uint32_t>(static_cast<double>(cycles) * 0x1p32);
                    // Stops at the first mismatch, since one wrong rounding rule would otherwise
                    // fail across the whole sweep of algorithms, clocks, m values and lanes.
                    ASSERT_EQ(bank.increments[k], expected) << a << " " << choice << " " << m << " " << k;
                    parted += expected != static_cast<std::uint32_t>(double(hz[k]) * double(t) * 0x1p32);
                }
            }
    // If the two methods agreed everywhere in the sweep, the comparison above could not tell which
    // one is in use.
    EXPECT_GT(parted, 0);
}

TEST_F(turbozerb_setup, parabolic_sines)
{
    struct q27_case {
        std::uint32_t phase;
        q27 value;
    };
    // The q27 cycle starts at phase 1; phase 0 still belongs to the end of the negative half and
    // gives -1, one step below zero. The positive peak stops at 2^27 - 1 while the negative one
    // reaches -2^27. An eighth of a cycle in, the value is 0.75 x 2^27 = 100663296.
    for (auto [phase, value] : {q27_case{0, -1}, q27_case{1, 0}, q27_case{(1u << 31) + 1, 0},
             q27_case{1u << 30, 134217727}, q27_case{(1u << 30) + 1, 134217727}, q27_case{3u << 30, -134217728},
             q27_case{(3u << 30) + 1, -134217728}, q27_case{(1u << 29) + 1, 100663296}})
        EXPECT_EQ(parabolic_sine_q27(phase), value) << phase;

    struct float_case {
        std::uint32_t phase;
        float value;
    };
    // The float form needs no phase offset and reaches both peaks exactly. At 1/8 of a cycle x is
    // 0.25, giving 4 x 0.25 x 0.75 = 0.75, where a true sine would give about 0.707.
    for (auto [phase, value] : {float_case{1u << 30, 1.0f}, float_case{3u << 30, -1.0f}, float_case{0, 0.0f},
             float_case{1u << 31, 0.0f}, float_case{1u << 29, 0.75f}, float_case{7u << 29, -0.75f}})
        EXPECT_EQ(parabolic_sine(phase), value) << phase;

    // Both are 4x(1 - x) on each half cycle, x the position within it; the q27 form one step later.
    for (std::uint32_t phase = 12345; phase < 0xFFFF0000u; phase += 7654321u) {
        // Dividing by 2^31 counts half cycles, and fmod keeps the position within the current one.
        // The sign on the next line comes from which half the phase is in.
        double const x = std::fmod(phase / 0x1p31, 1.0);
        double const arc = (phase < (1u << 31) ? 1.0 : -1.0) * 4.0 * x * (1.0 - x);
        EXPECT_NEAR(parabolic_sine(phase), arc, 1e-6) << phase;
        // The + 1 lines the q27 form up with the float form, as its cycle begins one phase step
        // later.
        EXPECT_NEAR(to_float(parabolic_sine_q27(phase + 1)), arc, 1e-7) << phase;
    }
}

} // namespace
