// MV2's "44. Reverse 150 Msec" and "46. Reverse 500 Msec" on 16-bit memory, one device sample at a time:
// a full-scale word through the bank, the chains and the long tap to its exact outputs at exact calls, at
// the three sizes and in the four interpolation kinds; program 46's pre-delay and segment cascade; the
// limits of the stores; each read of a tap on a slot of its own.

#include "emulations/mv2/reverse_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

struct pair_at {
    std::size_t call;
    std::int32_t left;
    std::int32_t right;
};

std::size_t first_nonzero(std::vector<output_pair<std::int32_t>> const& out)
{
    for (std::size_t t = 0; t < out.size(); ++t)
        if (out[t].left != 0 || out[t].right != 0)
            return t;
    return out.size();
}

// 32767 at call 0, then silence, hold reads at depth 0 and 100 %: the first answer after the shortest tap
// and R(22, 4), and the long tap at its length over the chains' tails.
TEST(mv2_reverse_150, a_full_scale_word_answers_at_the_shortest_tap_and_returns_whole_at_the_long_one)
{
    reverse_rig b(44);
    auto const out = b.impulse(32767, 7100);
    EXPECT_EQ(first_nonzero(out), 165u); // L(326) + L(4): -32767/32 stored at M[22] in call 163
    for (pair_at const& p : {pair_at{165, -63, -63}, pair_at{7031, -32741, -32767}}) {
        SCOPED_TRACE(p.call);
        EXPECT_EQ(out[p.call].left, p.left);
        EXPECT_EQ(out[p.call].right, p.right);
    }
}

TEST(mv2_reverse_150, the_first_answer_moves_with_the_size_and_the_kind)
{
    struct case_ {
        std::uint64_t size;
        std::uint8_t modtype;
        std::size_t first; // L(326) + L(4), a sample sooner where cubic reads the newer word
    };
    for (case_ const& c : {case_{size_25, hold_modtype, 41}, case_{size_200, hold_modtype, 330},
                           case_{size_100, cubic_modtype, 164}, case_{size_100, linear_modtype, 165}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " modtype " << int{c.modtype});
        reverse_rig b(44, c.modtype, c.size);
        auto const out = b.impulse(32767, c.first + 2);
        ASSERT_EQ(first_nonzero(out), c.first);
        EXPECT_EQ(out[c.first].left, -63);
        EXPECT_EQ(out[c.first].right, -63);
    }
}

TEST(mv2_reverse_150, the_allpass_kind_at_depth_0_rings_through_its_slots)
{
    reverse_rig b(44, allpass_modtype);
    auto const out = b.impulse(32767, 168);
    std::int32_t const expected[] = {11, -62, -10, -1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[164 + i].left, expected[i]) << 164 + i;
        EXPECT_EQ(out[164 + i].right, expected[i]) << 164 + i;
    }
    EXPECT_EQ(b.slots_used, 53u);
}

// The store limits the input; the input line, the chains and the long tap see the limited word.
TEST(mv2_reverse_150, the_input_is_limited_where_it_is_stored)
{
    for (auto const& [x, stored] : {std::pair{40000, 32767}, std::pair{-40000, -32768}, std::pair{-1, -1}}) {
        reverse_rig b(44);
        (void)b.step(x);
        EXPECT_EQ(b.last(0), stored) << x;
    }
}

// The outputs are not limited: a full-scale long tap and last section over full-scale chains.
TEST(mv2_reverse_150, the_outputs_leave_unlimited)
{
    reverse_rig b(44);
    b.word(-7031) = -32768;       // the long tap T(0, 14062, 2)
    b.word(3868 - 133) = -32768;  // T(3868, 266, 2), read twice
    b.word(4440 - 173) = -32768;  // T(4440, 346, ~1), read twice
    auto const out = b.step(0);
    // c6 = -m5 - m6/2 - c5/2 = 16384, c3 = -R(4550, 106) - m1/2 - c2/2 = 16384
    EXPECT_EQ(b.last(3868), 16384);
    EXPECT_EQ(b.last(4440), 16384);
    EXPECT_EQ(out.left, 32768 + 32768 - 8192);
    EXPECT_EQ(out.right, 32768 + 32768 - 8192);
}

// Program 46: the pre-delay line takes the limited input negated, and M[0] takes the pre-delay's read,
// negated again, in place of the input.
TEST(mv2_reverse_500, the_input_goes_through_the_pre_delay_negated_twice)
{
    reverse_rig b(46);
    (void)b.step(32767);
    EXPECT_EQ(b.last(6332), -32767);
    EXPECT_EQ(b.last(0), 0);
    for (std::size_t t = 1; t < 2000; ++t)
        (void)b.step(0);
    (void)b.step(0); // call 2000: L(4000) later
    EXPECT_EQ(b.last(0), 32767);

    for (auto const& [x, stored] : {std::pair{40000, -32767}, std::pair{-40000, 32767}, std::pair{-32768, 32767}}) {
        reverse_rig c(46);
        (void)c.step(x);
        EXPECT_EQ(c.last(6332), stored) << x;
        EXPECT_EQ(c.last(0), 0) << x;
    }
}

TEST(mv2_reverse_500, a_full_scale_word_swells_through_the_segments_and_returns_at_the_long_tap)
{
    reverse_rig b(46);
    auto const out = b.impulse(32767, 13320);
    EXPECT_EQ(first_nonzero(out), 2012u);
    std::int32_t const swell[] = {-11, -16, -16, -13};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2012 + i].left, swell[i]) << 2012 + i;
        EXPECT_EQ(out[2012 + i].right, swell[i]) << 2012 + i;
    }
    // -(9 x 16383)/4 = -36861 from the long tap in both (L(22614) = 11307 after call 2010)
    EXPECT_EQ(out[13317].left, -38561);
    EXPECT_EQ(out[13317].right, -36724);
}

// The cascade in call 2010: h = 16383 gives g1 = -3071, g2 = -287, g3 = -107 and g4 = -80, each share
// taken of the value before, truncated on its own.
TEST(mv2_reverse_500, the_segments_pass_their_shares_on_in_the_same_call)
{
    reverse_rig b(46);
    (void)b.impulse(32767, 2011);
    EXPECT_EQ(b.last(-22), 16383);
    EXPECT_EQ(b.last(6350), -3071);
    EXPECT_EQ(b.last(6344), -287);
    EXPECT_EQ(b.last(6338), -107);
    EXPECT_EQ(b.last(22), -80);
}

// A segment passes its value on unlimited while its word holds the limited one.
TEST(mv2_reverse_500, a_segment_passes_on_its_unlimited_value)
{
    reverse_rig b(46);
    // b4 to b8 (+r/8) and R(6350, 2)/2 at full scale: g1 = 5 x 4095 + 16383 = 36858.
    for (std::uint32_t n : {2444u, 2846u, 3462u, 3702u, 4276u})
        b.word(-22 - static_cast<std::int32_t>(n / 2)) = 32767;
    b.word(6350 - 1) = 32767;
    (void)b.step(0);
    EXPECT_EQ(b.last(6350), 32767);
    EXPECT_EQ(b.last(6344), 3 * 36858 / 32);           // 3455, not 3071 from the limited word
    EXPECT_EQ(b.last(6338), 3 * (3 * 36858 / 32) / 8); // 1295
    EXPECT_EQ(b.last(22), 3 * 1295 / 4);
}

TEST(mv2_reverse_500, the_first_answer_moves_with_the_size_and_the_kind)
{
    struct case_ {
        std::uint64_t size;
        std::uint8_t modtype;
        std::size_t first; // L(4000) + L(20) + L(4) + 1
    };
    for (case_ const& c : {case_{size_25, hold_modtype, 503}, case_{size_200, hold_modtype, 4024},
                           case_{size_100, cubic_modtype, 2011}, case_{size_100, linear_modtype, 2012}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " modtype " << int{c.modtype});
        reverse_rig b(46, c.modtype, c.size);
        auto const out = b.impulse(32767, c.first + 2);
        ASSERT_EQ(first_nonzero(out), c.first);
        EXPECT_EQ(out[c.first].left, -11);
        EXPECT_EQ(out[c.first].right, -11);
    }
}

TEST(mv2_reverse_500, the_allpass_kind_at_depth_0_rings_through_its_slots)
{
    reverse_rig b(46, allpass_modtype);
    auto const out = b.impulse(32767, 2015);
    std::int32_t const expected[] = {1, -7, -14, -16};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2011 + i].left, expected[i]) << 2011 + i;
        EXPECT_EQ(out[2011 + i].right, expected[i]) << 2011 + i;
    }
    EXPECT_EQ(b.slots_used, 75u);
}

} // namespace
} // namespace qelm::sarvek
