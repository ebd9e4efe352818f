// MV1's halls (programs 31, 36, 37, 39 to 42, 44 to 46) and their relatives 12, 30 and 33 on single device
// samples: the input smoother's truncated halves and its one-sample delay, the chain's first stage, the
// section gains with their signs, program 12's recursive word written twice, the loop low-pass stored
// limited and taken by the head as stored, the outputs' truncations, and the float engine's full values
// and order. Hold reads at depth 0 read M[B - L(N)], so each tap is one word to set (L(N) = N/2 at 100 %).

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

template <class Word>
output_pair<tap_sample<Word>> run_hall(mv1_program_rig<Word>& r, int program, tap_sample<Word> in)
{
    output_pair<tap_sample<Word>> out{};
    bool ran = false;
    [&]<int... P>(std::integer_sequence<int, P...>) {
        (
            [&] {
                if constexpr (mv1::is_hall_program(P))
                    if (program == P) {
                        out = r.template run<P>(in);
                        ran = true;
                    }
            }(),
            ...);
    }(std::make_integer_sequence<int, 51>{});
    EXPECT_TRUE(ran) << program;
    return out;
}

// Where each program's network reads and writes, at size 100 %.
struct layout {
    int program;
    std::int32_t smoother;   // the input smoother's word, 0 for none
    std::int32_t feed_a;     // section A's feed, M[head - L(NA)]
    std::int32_t section_a;  // section A's line
    std::int32_t outputs_l[3], outputs_r[3]; // the words read by o3 to o5, and by p, o1, o2
};

constexpr std::int32_t hall_l[3] = {-7486 - 1010, -14726 - 890, 9072 - 671};
constexpr std::int32_t hall_r[3] = {-7486 - 21, -14726 - 1891, 9072 - 2003};
constexpr std::int32_t hall_ll[3] = {-7486 - 801, -14726 - 990, 9072 - 571}; // Nb 1602 or 1802, Nc 1980, Nd 1142
constexpr std::int32_t hall_rr[3] = {-7486 - 21, -14726 - 1891, 9072 - 1703};  // Ne 3406

std::vector<layout> const layouts{
    {12, 1526, -6286 - 1424, -9138, {-6286 - 801, -13126 - 890, 10872 - 671}, {-6286 - 21, -13126 - 1591, 10872 - 1203}},
    {30, 1526, -6286 - 1424, -9138, {-6286 - 801, -13126 - 890, 10872 - 671}, {-6286 - 21, -13126 - 1591, 10872 - 2003}},
    {33, 1526, -6286 - 1424, -9138, {-6286 - 801, -13126 - 890, 10872 - 671}, {-6286 - 21, -13126 - 1591, 10872 - 2003}},
    {31, 126, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {36, 0, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {37, 126, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {39, 0, -7486 - 1624, -10738, {hall_ll[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {40, 126, -7486 - 1624, -10738, {-7486 - 901, hall_ll[1], hall_ll[2]}, {hall_rr[0], hall_rr[1], hall_rr[2]}},
    {41, 126, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {42, 0, -7486 - 1624, -10738, {hall_ll[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {44, 0, -7486 - 1624, -10738, {-7486 - 901, hall_ll[1], hall_ll[2]}, {hall_rr[0], hall_rr[1], hall_rr[2]}},
    {45, 126, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
    {46, 0, -7486 - 1624, -10738, {hall_l[0], hall_l[1], hall_l[2]}, {hall_r[0], hall_r[1], hall_r[2]}},
};

// The word the chain takes as x: the smoother's older word, or the input of L(2) samples before.
std::int32_t x_word(layout const& l, std::uint32_t l2 = 1)
{
    return static_cast<std::int32_t>(l.smoother - static_cast<std::int32_t>(l2));
}

TEST(mv1_halls, a_cleared_memory_gives_silence_on_the_first_sample_and_keeps_only_the_input)
{
    // No read of these programs reaches the word written at offset 0 in the same sample.
    for (layout const& l : layouts) {
        int_rig r;
        r.modtype = allpass_modtype;
        r.depth = 65536;
        auto const out = run_hall(r, l.program, 1000);
        EXPECT_EQ(out.left, 0) << l.program;
        EXPECT_EQ(out.right, 0) << l.program;
        EXPECT_EQ(r.at(0), 1000) << l.program;
        EXPECT_EQ(std::count(r.memory.begin(), r.memory.end(), std::int16_t{0}), static_cast<long>(delay_words) - 1) << l.program;
    }
}

TEST(mv1_halls, the_input_smoother_truncates_its_halves)
{
    // M[-L(2)] = M[P - L(2)] = -3 store -1 + -1; 3 and 3 store 2.
    for (layout const& l : layouts) {
        if (l.smoother == 0)
            continue;
        for (auto const& [word, stored] : {std::pair{-3, -2}, {3, 2}, {-32768, -32768}, {32767, 32766}}) {
            int_rig r;
            r.at(-1) = static_cast<std::int16_t>(word);
            r.at(l.smoother - 1) = static_cast<std::int16_t>(word);
            (void)run_hall(r, l.program, 0);
            EXPECT_EQ(r.at(l.smoother), stored) << "program " << l.program << ", " << word;
        }
    }
}

TEST(mv1_halls, the_smoother_delays_the_input_by_a_sample)
{
    // Only M[-1] = 32 (the previous input): without a smoother x = 32 and d1 = -81*32/32; with one,
    // M[P] = 16 and x = M[P - 1] = 0, so d1 = 0. Program 46 keeps its low-pass at 126, which stays 0.
    for (layout const& l : layouts) {
        int_rig r;
        r.at(-1) = 32;
        (void)run_hall(r, l.program, 0);
        EXPECT_EQ(r.at(-6), l.smoother == 0 ? -81 : 0) << l.program;
        if (l.smoother != 0) {
            EXPECT_EQ(r.at(l.smoother), 16) << l.program;
        }
    }
}

TEST(mv1_halls, the_first_stage_truncates_81_x_32_toward_zero)
{
    // x = -1, zero taps: 81*(-1)/32 = -2, so d1 = 2 (not 3); at size 200 % L(2) = 2.
    for (layout const& l : layouts) {
        for (std::uint64_t size : {0x8000u, 0x10000u}) {
            std::uint32_t const l2 = size == 0x10000u ? 2 : 1;
            int_rig r;
            r.size = size;
            r.at(x_word(l, l2)) = -1;
            (void)run_hall(r, l.program, 0);
            EXPECT_EQ(r.at(-6), 2) << "program " << l.program << ", size " << size;
        }
    }
}

TEST(mv1_halls, a_first_stage_beyond_16_bits_is_stored_limited_and_handed_on_whole)
{
    // x = 32767: d1 = -(81*32767/32) = -82941, stored -32768; stage 2 with its own line at 32767 takes
    // half the unlimited d1: -(0 + 16383 - 41470) = 25087. The float engine stores d1 itself.
    for (layout const& l : layouts) {
        int_rig r;
        r.at(x_word(l)) = 32767;
        r.at(-652 - 431) = 32767;
        (void)run_hall(r, l.program, 0);
        EXPECT_EQ(r.at(-6), -32768) << l.program;
        EXPECT_EQ(r.at(-652), 25087) << l.program;

        float_rig f;
        f.at(x_word(l)) = 32767.0f;
        (void)run_hall(f, l.program, 0.0f);
        EXPECT_EQ(f.at(-6), -82941.46875f) << l.program;
    }
}

TEST(mv1_halls, section_a_takes_its_feed_with_each_programs_gain_and_sign)
{
    // Feed 32 or 33 on the head, section A's own line silent: u1 = -g1(f). 15*33/16 truncates once (30),
    // -27*33/32 to -27 (so u1 = 27 for both), and program 12's -f/4 gives 8. The float engine keeps the
    // fractions.
    struct gain_case {
        int program;
        std::int32_t u32, u33;
        float u33_float;
    };
    for (gain_case const c : {gain_case{12, 8, 8, 8.25f}, {30, -24, -24, -24.75f}, {33, -20, -20, -20.625f},
                              {31, -30, -30, -30.9375f}, {36, -32, -33, -33.0f}, {37, -32, -33, -33.0f},
                              {39, 27, 27, 27.84375f}, {40, -24, -24, -24.75f}, {41, 27, 27, 27.84375f},
                              {42, -24, -24, -24.75f}, {44, -30, -30, -30.9375f}, {45, -30, -30, -30.9375f},
                              {46, -32, -33, -33.0f}}) {
        layout const& l = *std::find_if(layouts.begin(), layouts.end(), [&](layout const& x) { return x.program == c.program; });
        // Loop line 2 takes u1/2 plus the line read again (0); in program 12 through its recursive word.
        std::int32_t const line_2 = l.section_a == -9138 ? -13126 : -14726;
        for (auto const& [feed, u1] : {std::pair{32, c.u32}, {33, c.u33}}) {
            int_rig r;
            r.at(l.feed_a) = static_cast<std::int16_t>(feed);
            (void)run_hall(r, c.program, 0);
            EXPECT_EQ(r.at(l.section_a), u1) << "program " << c.program << ", feed " << feed;
            EXPECT_EQ(r.at(line_2), u1 / 2) << c.program;
        }
        float_rig f;
        f.at(l.feed_a) = 33.0f;
        (void)run_hall(f, c.program, 0.0f);
        EXPECT_EQ(f.at(l.section_a), c.u33_float) << c.program;
        EXPECT_EQ(f.at(line_2), c.u33_float * 0.5f) << c.program;
    }
}

TEST(mv1_halls, program_12_writes_its_recursive_word_limited_to_both_of_its_lines)
{
    // Section A's line at 32767 (t = s), the recursive word's older value 32767: u1 = -16383 and
    // y = -8191 + 32767 + 16383 = 40959, stored limited at M[1520] and M[-13126] alike.
    int_rig r;
    r.at(-9138 - 1992) = 32767;
    r.at(1519) = 32767;
    (void)run_hall(r, 12, 0);
    EXPECT_EQ(r.at(-9138), -16383);
    EXPECT_EQ(r.at(1520), 32767);
    EXPECT_EQ(r.at(-13126), 32767);

    float_rig f;
    f.at(-9138 - 1992) = 32767.0f;
    f.at(1519) = 32767.0f;
    (void)run_hall(f, 12, 0.0f);
    EXPECT_EQ(f.at(-9138), -16383.5f);
    EXPECT_EQ(f.at(1520), 40958.75f); // -8191.75 + 32767 + 16383.5
    EXPECT_EQ(f.at(-13126), 40958.75f);
}

TEST(mv1_halls, the_loop_low_pass_keeps_a_quarter_or_a_half)
{
    // Only the low-pass word's older value: form 1 keeps 1000/4, form 3 (programs 33 and 41) 1000/2.
    struct form_case {
        int program;
        std::int32_t word, kept;
    };
    for (form_case const c : {form_case{30, 1520, 250}, {33, 1520, 500}, {37, 120, 250}, {41, 120, 500}, {46, 126, 250},
                              {39, 120, 250}}) {
        int_rig r;
        r.at(c.word - 1) = 1000;
        (void)run_hall(r, c.program, 0);
        EXPECT_EQ(r.at(c.word), c.kept) << c.program;
    }
}

TEST(mv1_halls, the_loop_head_adds_the_low_pass_as_stored)
{
    // The low-pass's older word 32767, section C's line 32767 and a full-scale feed give a sum beyond
    // 32767 (in the comments), stored limited; the chain's last line y = -10000 gives d6 = 5000, and the
    // head takes 32767 - 10000 + 2500 = 25267 (from the unlimited sum it would be 1500 more or so).
    struct head_case {
        int program;
        std::int32_t feed_c, line_c, low_pass, head, chain_end;
        std::int16_t feed;
    };
    for (head_case const c : {head_case{30, 10872 - 2057, 6754 - 2612, 1520, -6286, -5974 - 154, -32768}, // 34302
                              {33, 10872 - 2057, 6754 - 2612, 1520, -6286, -5974 - 154, -32768},          // 34814
                              {39, 9072 - 2157, 4754 - 2312, 120, -7486, -7174 - 154, -32768},            // 35838
                              {41, 9072 - 2157, 4754 - 2312, 120, -7486, -7174 - 154, -32768},            // 34814
                              {46, 9072 - 2157, 4754 - 2312, 126, -7486, -7174 - 154, 32767}}) {          // 36990
        int_rig r;
        r.at(c.feed_c) = c.feed;
        r.at(c.line_c) = 32767;
        r.at(c.low_pass - 1) = 32767;
        r.at(c.chain_end) = -10000;
        (void)run_hall(r, c.program, 0);
        EXPECT_EQ(r.at(c.low_pass), 32767) << c.program;
        EXPECT_EQ(r.at(c.head), 25267) << c.program;
    }
}

TEST(mv1_halls, outputs_sum_separately_truncated_quarters_or_halves_halved)
{
    // Every read of an output at 3: three quarters truncate to 0; program 12 halves them (1 each) and
    // halves the sum once more (1). The float engine gives 2.25 in both forms.
    for (layout const& l : layouts) {
        int_rig r;
        float_rig f;
        for (std::int32_t at : l.outputs_l) {
            r.at(at) = 3;
            f.at(at) = 3.0f;
        }
        for (std::int32_t at : l.outputs_r) {
            r.at(at) = 3;
            f.at(at) = 3.0f;
        }
        auto const out = run_hall(r, l.program, 0);
        std::int32_t const expected = l.program == 12 ? 1 : 0;
        EXPECT_EQ(out.left, expected) << l.program;
        EXPECT_EQ(out.right, expected) << l.program;
        auto const fout = run_hall(f, l.program, 0.0f);
        EXPECT_EQ(fout.left, 2.25f) << l.program;
        EXPECT_EQ(fout.right, 2.25f) << l.program;
    }
    // Left and right apart: only the words of L.
    for (layout const& l : layouts) {
        int_rig r;
        for (std::int32_t at : l.outputs_l)
            r.at(at) = 400;
        auto const out = run_hall(r, l.program, 0);
        EXPECT_EQ(out.left, 300) << l.program;
        EXPECT_EQ(out.right, 0) << l.program;
    }
}

TEST(mv1_halls, program_12s_float_head_adds_in_the_written_order)
{
    // uC/2 = 2^24, y6 = 3, sC = 0, w6/2 = -0.75: ((2^24 + 3) + 0) - 0.75 rounds to 2^24 + 4; any other
    // order of the same four terms gives 2^24 + 2.
    float_rig f;
    f.at(10872 - 2057) = 134217728.0f; // section C's feed: uC = f/4
    f.at(-5974 - 154) = 3.0f;          // the chain's last line
    (void)run_hall(f, 12, 0.0f);
    EXPECT_EQ(f.at(6754), 33554432.0f);
    EXPECT_EQ(f.at(-6286), 16777220.0f);
}

} // namespace
} // namespace qelm::sarvek
