// MV2's regenerating reverses 47 and 48 and multitaps 92 and 93 on float memory, one device sample at a
// time: the first answers of an impulse, the regeneration's gain per pass, 92's echoes one by one, the
// words that constant inputs settle to, unlimited values, and the separate allpass slots of a tap read
// more than once. Gains are powers of two and the inputs binary fractions, so most values are exact.

#include "emulations/mv2/program_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace qelm::sarvek {
namespace {

using rig = float_program_rig;

// An impulse of v into cleared memory, hold kind at depth 0 unless stated: the first sample on which each
// output answers, and its value over v.
TEST(mv2_float_regen_multitap, an_impulse_first_answers_where_its_shortest_tap_and_the_chains_put_it)
{
    struct case_ {
        int program;
        std::uint8_t modtype;
        std::uint64_t size;
        std::size_t left_at;
        float left; // x v
        std::size_t right_at;
        float right;
    };
    case_ const cases[] = {
        // 9 to the reverse line, L(2444) = 1222 to the first tap, L(4) = 2 to the chains: -1/4 x 1/8
        // through 3/32, 3/8, -3/4 and the chains' 9/64.
        {47, rig::hold, 0x8000, 1233, 243.0f / 2097152.0f, 1233, 243.0f / 2097152.0f},
        // L(2426) + L(4): -1/2 x 1/8 through the same.
        {48, rig::hold, 0x8000, 1215, 243.0f / 1048576.0f, 1215, 243.0f / 1048576.0f},
        {48, rig::linear, 0x2000, 304, 243.0f / 1048576.0f, 304, 243.0f / 1048576.0f},
        // The shortest taps straight out: 2242 on the left, 1562 on the right.
        {92, rig::hold, 0x8000, 1121, -0.5f, 781, -0.5f},
        {92, rig::cubic, 0x8000, 1120, -0.5f, 780, -0.5f},
        // Bank 1's first tap (-1/32) and bank 2's earliest (-1/8), each through L(2) and -1/8 of the
        // diffuser.
        {93, rig::hold, 0x8000, 1066, 0.00390625f, 5035, 0.015625f},
        {93, rig::linear, 0x10000, 2132, 0.00390625f, 10070, 0.015625f},
        {93, rig::cubic, 0x8000, 1065, 0.00390625f, 5034, 0.015625f},
    };
    for (float v : {1.0f, -0.75f}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << int{c.modtype}
                                            << ", size " << c.size << ", v " << v);
            rig b(c.program, c.modtype, c.size);
            auto const out = b.impulse(v, std::max(c.left_at, c.right_at) + 1);
            for (std::size_t t = 0; t < c.left_at; ++t)
                ASSERT_EQ(out[t].left, 0.0f) << t;
            for (std::size_t t = 0; t < c.right_at; ++t)
                ASSERT_EQ(out[t].right, 0.0f) << t;
            EXPECT_EQ(out[c.left_at].left, c.left * v);
            EXPECT_EQ(out[c.right_at].right, c.right * v);
        }
    }
}

// The impulse reaches 47's reverse line through the input line, L(18) = 9 samples late, at -1/4.
TEST(mv2_float_regen_multitap, program_47_takes_the_input_through_its_input_line_into_the_reverse_line)
{
    rig b(47);
    (void)b.step(0.5f);
    EXPECT_EQ(b.last(-2), -0.25f) << "(0 + x) x -1/2";
    EXPECT_EQ(b.last(0), 0.0f) << "x itself is never stored";
    for (int t = 1; t < 9; ++t) {
        (void)b.step(0.0f);
        ASSERT_EQ(b.last(-22), 0.0f) << t;
    }
    (void)b.step(0.0f);
    EXPECT_EQ(b.last(-22), -0.125f);

    // With the end read 0, the input alone: 100000 writes -50000.
    rig c(47);
    (void)c.step(100000.0f);
    EXPECT_EQ(c.last(-2), -50000.0f);
}

// Every pass round the regeneration loop repeats the response before it at the loop's gain: 47 at -1/4
// after L(22614) + L(18) = 11316 samples, 48 at -3/4 after L(22596) = 11298. The first return also
// carries the first pass's own long tap and the chains' ringing, so the law is checked from the second
// return on, where the first pass has died away below float rounding.
TEST(mv2_float_regen_multitap, each_pass_of_the_regeneration_repeats_the_one_before_at_the_loops_gain)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        std::size_t loop;
        float gain;
    };
    for (auto const& c : {case_{47, 11316, -0.25f}, case_{48, 11298, -0.75f}}) {
        SCOPED_TRACE(c.program);
        rig b(c.program);
        auto const out = b.impulse(1.0f, 3 * c.loop);
        double peak = 0.0, worst = 0.0;
        for (std::size_t t = 2 * c.loop; t < 3 * c.loop; ++t) {
            peak = std::max(peak, static_cast<double>(std::fabs(out[t].left)));
            worst = std::max({worst, std::fabs(static_cast<double>(out[t].left) - c.gain * out[t - c.loop].left),
                              std::fabs(static_cast<double>(out[t].right) - c.gain * out[t - c.loop].right)});
        }
        EXPECT_GT(peak, 1e-4);
        EXPECT_LT(worst, 1e-5 * peak); // some ulps of the largest terms
    }
}

// 92's echoes one by one: exactly its 25 right and 24 left taps, each at L(N) with its group's gain.
TEST(mv2_float_regen_multitap, program_92_echoes_each_tap_once_with_its_gain)
{
    rig b(92);
    auto const out = b.impulse(1.0f, 14100);
    std::map<std::size_t, float> right, left;
    for (std::size_t t = 0; t < out.size(); ++t) {
        if (out[t].right != 0.0f)
            right[t] = out[t].right;
        if (out[t].left != 0.0f)
            left[t] = out[t].left;
    }
    EXPECT_EQ(right.size(), 25u);
    EXPECT_EQ(left.size(), 24u);
    std::map<std::size_t, float> const some_right{{781, -0.5f},     {2724, -0.5f},   {4501, -0.5f},
                                                  {5194, 0.25f},    {8775, -0.125f}, {9450, 0.25f},
                                                  {13998, -0.0078125f}};
    std::map<std::size_t, float> const some_left{{1121, -0.5f}, {3041, -0.5f},   {4048, 0.25f},
                                                 {6873, 0.25f}, {8913, -0.125f}, {13986, -0.0078125f}};
    for (auto const& [t, v] : some_right)
        EXPECT_EQ(right[t], v) << t;
    for (auto const& [t, v] : some_left)
        EXPECT_EQ(left[t], v) << t;
    EXPECT_EQ(right.begin()->first, 781u);
    EXPECT_EQ(right.rbegin()->first, 13998u);
    EXPECT_EQ(left.begin()->first, 1121u);
    EXPECT_EQ(left.rbegin()->first, 13986u);
}

// A constant input settles every line to the gains' sums (in every kind, the allpass reads' approach
// aside, which may rest an ulp away).
TEST(mv2_float_regen_multitap, a_constant_input_settles_to_the_gains_sums_in_every_kind)
{
    juce::ScopedNoDenormals flushed;
    for (std::uint8_t modtype : {0, 8, 16, 24}) {
        SCOPED_TRACE(int{modtype});
        {
            rig b(47, modtype);
            output_pair<float> out{};
            for (int t = 0; t < 200000; ++t) // the loop's error falls 12 dB a pass
                out = b.step(0.5f);
            EXPECT_FLOAT_EQ(b.last(-22), -0.2f * 0.5f);
            EXPECT_FLOAT_EQ(b.last(3070), 0.3f * 0.5f);
            EXPECT_FLOAT_EQ(b.last(3064), 0.21875f * 0.5f);
            EXPECT_FLOAT_EQ(b.last(3058), 0.5140625f * 0.5f);
            EXPECT_FLOAT_EQ(b.last(22), -0.585546875f * 0.5f);
            EXPECT_FLOAT_EQ(out.left, -0.208740234375f * 0.5f);
            EXPECT_FLOAT_EQ(out.right, -0.208740234375f * 0.5f);
        }
        {
            rig b(92, modtype);
            output_pair<float> out{};
            for (int t = 0; t < 15000; ++t)
                out = b.step(0.5f);
            EXPECT_FLOAT_EQ(out.right, -1.1328125f * 0.5f);
            EXPECT_FLOAT_EQ(out.left, -0.84375f * 0.5f);
        }
    }
}

// Nothing is limited: 100000 is stored as it is and comes back through 92's last right tap at -1/2.
TEST(mv2_float_regen_multitap, a_value_beyond_the_units_range_is_stored_and_carried_unlimited)
{
    rig b(92);
    std::vector<output_pair<float>> out{b.step(100000.0f)};
    EXPECT_EQ(b.last(0), 100000.0f);
    while (out.size() < 782)
        out.push_back(b.step(0.0f));
    EXPECT_EQ(out[781].right, -50000.0f);
}

// A tap read more than once takes a slot for each read. From cleared slots the reads agree; a slot
// seeded with s makes its read return eta (0 - s) on cleared memory, and only the output that takes that
// read moves, by its gain on it.
TEST(mv2_float_regen_multitap, each_read_of_a_tap_read_twice_has_its_own_allpass_slot)
{
    constexpr float seed = 0.75f;
    float const read = ((0.0f - seed) * (0.582f - 1.0f)) / (1.0f + 1.418f) + 0.0f;
    struct case_ {
        int program;
        std::size_t slot;
        bool left;  // the output that takes the read, or neither (the third end read)
        bool right;
        float gain;
    };
    case_ const cases[] = {
        // The last sections' second reads, then each chain's end read, then the loop's own.
        {47, 3, false, true, -2.25f}, {47, 8, true, false, -2.25f},
        {47, 4, false, true, -2.25f}, {47, 9, true, false, -2.25f}, {47, 10, false, false, 0.0f},
        {48, 3, false, true, -2.25f}, {48, 8, true, false, -2.25f},
        {48, 4, false, true, -2.25f}, {48, 9, true, false, -2.25f}, {48, 10, false, false, 0.0f},
        {93, 3, false, true, -1.0f},  {93, 4, false, true, -1.0f},  {93, 6, true, false, -1.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", slot " << c.slot);
        rig b(c.program, 0);
        b.allpass[c.slot] = seed;
        auto const out = b.step(0.0f);
        EXPECT_EQ(b.allpass[c.slot], read);
        EXPECT_EQ(out.left, c.left ? c.gain * read : 0.0f);
        EXPECT_EQ(out.right, c.right ? c.gain * read : 0.0f);
        for (std::size_t j = 0; j < b.allpass.size(); ++j) {
            if (j != c.slot) {
                ASSERT_EQ(b.allpass[j], 0.0f) << j;
            }
        }
    }
    // The third end read goes into the loop alone: 47's input line takes -1/2 of it, 48's reverse line -3/4.
    {
        rig b(47, 0);
        b.allpass[10] = seed;
        (void)b.step(0.0f);
        EXPECT_EQ(b.last(-2), read * -0.5f);
    }
    {
        rig b(48, 0);
        b.allpass[10] = seed;
        (void)b.step(0.0f);
        EXPECT_EQ(b.last(-40), read * -0.75f);
    }
}

} // namespace
} // namespace qelm::sarvek
