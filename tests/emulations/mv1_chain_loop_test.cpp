// MV1's chain-and-loop reverbs on single device samples: every store of a sample over a memory of equal
// words, the truncations of the smoother, the chain, the sections, the damping forms and the outputs, the
// limits where values are stored against the unlimited values handed on, and the float engine's two
// orders of the loop head's sum. Hold reads at depth 0 read M[B - L(N)], so each tap is one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

template <class Word>
output_pair<tap_sample<Word>> run_chain_loop(mv1_program_rig<Word>& r, int program, tap_sample<Word> in)
{
    output_pair<tap_sample<Word>> out{};
    [&]<int... P>(std::integer_sequence<int, P...>) {
        (
            [&] {
                if constexpr (mv1::is_chain_loop_program(P))
                    if (program == P)
                        out = r.template run<P>(in);
            }(),
            ...);
    }(std::make_integer_sequence<int, 51>{});
    return out;
}

struct worked_case {
    int program;
    std::vector<std::pair<std::int32_t, std::int32_t>> stores; // offset, word, with every word 1001
};

// The chain and the sections store the same values in all six programs; programs 26, 28 and 21 damp with
// a quarter kept, program 34 has its own section terms.
std::vector<worked_case> const worked_cases{
    {20, {{0, 1001}, {726, 1000}, {-6, -3033}, {-652, 15}, {-1518, -1508}, {-3258, -747}, {-6102, -1128}, {-6574, -937},
          {-10738, -1250}, {-14726, 376}, {14018, -1000}, {9272, 501}, {5954, -1000}, {720, 750}, {-6886, 1283}}},
    {25, {{726, 1000}, {-6, -3033}, {-652, 15}, {-1518, -1508}, {-3258, -747}, {-6102, -1128}, {-6574, -937},
          {-10738, -1250}, {-14326, 376}, {14418, -1000}, {9672, 501}, {5954, -1000}, {720, 750}, {-6886, 1283}}},
    {26, {{726, 1001}, {-6, -3033}, {-652, 15}, {-1518, -1508}, {-3258, -747}, {-6102, -1128}, {-6574, -937},
          {-10738, -1250}, {-14326, 376}, {14418, -1000}, {9672, 501}, {5954, -1000}, {720, 625}, {-6886, 1158}}},
    {28, {{-6, -3033}, {-652, 15}, {-1518, -1508}, {-3258, -747}, {-6102, -1128}, {-6574, -937},
          {-9738, -1250}, {-13326, 376}, {15418, -1000}, {10672, 501}, {5954, -1000}, {720, 625}, {-6886, 1158}}},
    {21, {{7456, 1000}, {-6, -3033}, {-512, 15}, {-1378, -1508}, {-2918, -747}, {-5562, -1128}, {-5944, -937},
          {-8408, -1250}, {-10996, 376}, {-13820, -1000}, {15202, 501}, {11884, -1000}, {7450, 625}, {-6156, 1158}}},
    {34, {{-6, -3033}, {-452, 15}, {-1058, -1508}, {-2040, -747}, {-3486, -1128}, {-3832, -937}, {-5260, -1250},
          {-8648, 376}, {-11272, -1438}, {-14878, 282}, {14972, 344}, {11810, 1129}, {-4014, 1662}}},
};

TEST(mv1_chain_loop, a_memory_of_equal_words_stores_the_documented_values_and_their_negatives)
{
    // Depth 0 in the cubic, linear and hold kinds: every read returns the common word, so each store
    // shows the truncations of its own step; -1001 gives the exact negatives (truncation toward zero).
    for (int modtype : {8, 16, 24, 31}) {
        for (int sign : {1, -1}) {
            for (worked_case const& c : worked_cases) {
                int_rig r;
                r.modtype = static_cast<std::uint8_t>(modtype);
                std::fill(r.memory.begin(), r.memory.end(), static_cast<std::int16_t>(sign * 1001));
                auto const out = run_chain_loop(r, c.program, sign * 1001);
                for (auto const& [offset, word] : c.stores)
                    EXPECT_EQ(r.at(offset), sign * word) << "program " << c.program << ", M[" << offset << "], modtype " << modtype;
                EXPECT_EQ(out.left, sign * 750) << c.program;
                EXPECT_EQ(out.right, sign * 750) << c.program;
            }
        }
    }
}

TEST(mv1_chain_loop, full_scale_words_store_limited_values_and_hand_on_unlimited_ones)
{
    int_rig r;
    std::fill(r.memory.begin(), r.memory.end(), std::int16_t{32767});
    auto const out = run_chain_loop(r, 20, 32767);
    std::vector<std::pair<std::int32_t, std::int32_t>> const stores{
        {0, 32767}, {726, 32766}, {-6, -32768}, {-652, 512}, {-1518, -32768}, {-3258, -24447}, {-6102, -32768},
        {-6574, -30687}, {-10738, -32768}, {-14726, 12288}, {14018, -32766}, {9272, 16384}, {5954, -32766},
        {720, 24575}, {-6886, 32767}};
    for (auto const& [offset, word] : stores)
        EXPECT_EQ(r.at(offset), word) << "M[" << offset << "]";
    EXPECT_EQ(out.left, 24573);
    EXPECT_EQ(out.right, 24573);

    // Program 34's damping sum exceeds 32767: limited, and the loop head takes it as limited.
    int_rig p34;
    std::fill(p34.memory.begin(), p34.memory.end(), std::int16_t{32767});
    (void)run_chain_loop(p34, 34, 32767);
    EXPECT_EQ(p34.at(14972), 11264);
    EXPECT_EQ(p34.at(11810), 32767);
    EXPECT_EQ(p34.at(-4014), 32767);
}

TEST(mv1_chain_loop, the_float_engine_scales_exactly_with_a_common_word)
{
    std::vector<std::pair<std::int32_t, float>> const stores{{726, 1.0f}, {-6, -3.03125f}, {-10738, -1.25f},
                                                             {14018, -1.0f}, {9272, 0.5f}, {720, 0.75f}};
    float_rig r;
    std::fill(r.memory.begin(), r.memory.end(), 1.0f);
    auto const out = run_chain_loop(r, 20, 1.0f);
    for (auto const& [offset, word] : stores)
        EXPECT_EQ(r.at(offset), word) << "M[" << offset << "]";
    EXPECT_EQ(out.left, 0.75f);
    EXPECT_EQ(out.right, 0.75f);

    float_rig p21;
    std::fill(p21.memory.begin(), p21.memory.end(), 1.0f);
    (void)run_chain_loop(p21, 21, 1.0f);
    EXPECT_EQ(p21.at(7450), 0.625f);
}

TEST(mv1_chain_loop, lengths_follow_the_size)
{
    // Program 23: r = M[Bx - L(42)] = 400 gives R = 100; x = M[-L(2)] = 32 and T(642, -6) = 4 store
    // w1 = -4/2 - 81*32/32 = -83.
    struct length_case {
        std::uint64_t size;
        std::int32_t l42, l2, l642;
    };
    for (length_case const c : {length_case{32768, 21, 1, 321}, {65536, 42, 2, 642}, {8192, 5, 1, 80}}) {
        int_rig r;
        r.size = c.size;
        r.at(-5950 - c.l42) = 400;
        r.at(-c.l2) = 32;
        r.at(-6 - c.l642) = 4;
        auto const out = run_chain_loop(r, 23, 0);
        EXPECT_EQ(out.right, 100) << c.size;
        EXPECT_EQ(r.at(-6), -83) << c.size;
    }
}

TEST(mv1_chain_loop, the_input_smoother_truncates_its_halves_and_never_limits)
{
    // Program 27, smoother word 1926: M[-L(2)] and M[1926 - L(2)].
    struct smoother_case {
        std::int16_t input, older, stored;
    };
    for (smoother_case const c : {smoother_case{-1, -1, 0}, {3, 3, 2}, {-32768, -32768, -32768}, {32767, 32767, 32766}}) {
        int_rig r;
        r.at(-1) = c.input;
        r.at(1925) = c.older;
        (void)run_chain_loop(r, 27, 0);
        EXPECT_EQ(r.at(1926), c.stored) << c.input;
    }
    float_rig f;
    f.at(-1) = -1.0f;
    f.at(1925) = -1.0f;
    (void)run_chain_loop(f, 27, 0.0f);
    EXPECT_EQ(f.at(1926), -1.0f);
}

TEST(mv1_chain_loop, a_chain_value_beyond_16_bits_is_stored_limited_and_handed_on_whole)
{
    // Program 23: x = 32767, t1 = 0: w1 = -(81*32767/32) = -82941 stores -32768; stage 2 with
    // t2 = 32767 and u = 0 gives -32767/2 - w1/2 = 25087 (from the limited word it would be 1).
    int_rig r;
    r.at(-1) = 32767;
    r.at(-652 - 431) = 32767;
    (void)run_chain_loop(r, 23, 0);
    EXPECT_EQ(r.at(-6), -32768);
    EXPECT_EQ(r.at(-652), 25087);

    float_rig f;
    f.at(-1) = 32767.0f;
    (void)run_chain_loop(f, 23, 0.0f);
    EXPECT_EQ(f.at(-6), -82941.46875f);
}

TEST(mv1_chain_loop, section_terms_keep_their_signs_and_truncations)
{
    // Section B fed by b = 402 on line 2 (N 3620, L 1810), its own line silent: program 23 takes -b/4
    // (wB = 100), program 24 3b/4 (wB = -301).
    struct term_case {
        int program;
        std::int32_t b2, bb, stored;
    };
    for (term_case const c : {term_case{23, -11990, -15614, 100}, {24, -13126, 16018, -301}}) {
        int_rig r;
        r.at(c.b2 - 1810) = 402;
        (void)run_chain_loop(r, c.program, 0);
        EXPECT_EQ(r.at(c.bb), c.stored) << c.program;
    }
}

TEST(mv1_chain_loop, damping_forms_keep_a_quarter_or_a_half)
{
    // Section C's feed c on line 3, its own line's word (t, and s after the store) and the damping word's
    // older value M[BD - L(2)], all else silent.
    struct damping_case {
        int program;
        std::int32_t bd, feed_at, line_at;
        std::int16_t c, line, older;
        std::int32_t d;
    };
    // Program 24: form 1, c/2; program 38: form 3, -27c/32; program 48: form 2, 15c/16.
    constexpr std::int32_t feed_24 = 12472 - 2257, line_24 = 7954 - 2312;
    constexpr std::int32_t feed_38 = 11472 - 2357, line_38 = 6754 - 2612;
    constexpr std::int32_t feed_48 = 10720 - 1857, line_48 = 7002 - 2712;
    for (damping_case const k : {damping_case{24, 3320, feed_24, line_24, 0, 0, 1000, 250},
                                 {38, 1520, feed_38, line_38, 0, 0, 1000, 500},
                                 {48, 1568, feed_48, line_48, 0, 0, 1000, 500},
                                 {24, 3320, feed_24, line_24, -6, 0, 0, 1}, // wC = 3: 3*3/4 = 2, then 2/2
                                 {38, 1520, feed_38, line_38, 4, 0, 0, 0},  // wC = 3: 3/2 = 1, then 1/2
                                 {48, 1568, feed_48, line_48, -4, 0, 0, 0}, // wC = 3: -0/2 - 3/4
                                 // s = 40, wC = -20
                                 {24, 3320, feed_24, line_24, 0, 40, 0, 22}, // (-15 + 60)/2
                                 {38, 1520, feed_38, line_38, 0, 40, 0, 15}, // (-10 + 40)/2
                                 {48, 1568, feed_48, line_48, 0, 40, 0, -15}}) { // -40/2 + 20/4
        int_rig r;
        r.at(k.feed_at) = k.c;
        r.at(k.line_at) = k.line;
        r.at(k.bd - 1) = k.older;
        (void)run_chain_loop(r, k.program, 0);
        EXPECT_EQ(r.at(k.bd), k.d) << "program " << k.program << ", c " << k.c << ", s " << k.line;
    }
}

TEST(mv1_chain_loop, the_loop_head_takes_the_damping_as_limited_and_the_chain_unlimited)
{
    // Program 49 (form 1, 15c/16, four stages): M[BD - 1] = 32767, section C's line 32767 and its feed
    // -32768 give wC = 14337 and a damping sum of 38142, stored and used as 32767; the last stage's line
    // y = -32768 gives w4 = 16384: M[Bx] = 32767 - 32768 + 8192.
    int_rig r;
    r.at(110 - 1) = 32767;
    r.at(5538 - 2712) = 32767;
    r.at(9856 - 2157) = -32768;
    r.at(-3458 - 1620) = -32768;
    (void)run_chain_loop(r, 49, 0);
    EXPECT_EQ(r.at(5538), 14337);
    EXPECT_EQ(r.at(110), 32767);
    EXPECT_EQ(r.at(-6702), 8191);

    // y = 30000, w6 = 10000, d = 10000: the sum of 45000 stores 32767.
    std::int32_t const head = mv1::loop_head<mv1::float_grouping::as_written>(10000, mv1::chain_output<std::int32_t>{30000, 10000});
    EXPECT_EQ(head, 45000);
    EXPECT_EQ(sat(head), 32767);
}

TEST(mv1_chain_loop, outputs_sum_separately_truncated_quarters_or_halves)
{
    // Program 23: L from c3 = T(1752, Bx), c4 = T(780, B2), c5 = T(1342, B3); R from r = M[Bx - L(42)],
    // c1 = T(2982, B2), c2 = T(3406, B3). Program 21 halves o1 to o3 and halves their sum into L.
    auto const fill_23 = [](auto& r) {
        for (std::int32_t at : {-5950 - 876, -11990 - 390, 13608 - 671, -5950 - 21, -11990 - 1491, 13608 - 1703})
            r.at(at) = 3;
    };
    auto const fill_21 = [](auto& r) {
        for (std::int32_t at : {-6156 - 21, -10996 - 1391, 15202 - 1503})
            r.at(at) = 3;
    };
    auto const check = [&]<class Rig>(Rig r23, Rig r21, auto quarters, auto halves) {
        fill_23(r23);
        fill_21(r21);
        auto const out23 = run_chain_loop(r23, 23, 0);
        EXPECT_EQ(out23.left, quarters);
        EXPECT_EQ(out23.right, quarters);
        EXPECT_EQ(run_chain_loop(r21, 21, 0).left, halves);
    };
    check(int_rig{}, int_rig{}, 0, 1);
    check(float_rig{}, float_rig{}, 2.25f, 2.25f);
}

TEST(mv1_chain_loop, the_float_loop_head_adds_in_each_programs_order)
{
    // d = 2^24 + 2, y = 1 and w6/2 = -0.25: d + y + w6/2 rounds to 2^24 + 4 (program 20), y + w6/2 + d to
    // 2^24 + 2 (programs 35 and 38, one with the grouped damping). The integer sums agree.
    struct order_case {
        int program;
        std::int32_t bd, older_at, y_at, bx;
        float older, head;
    };
    for (order_case const c : {order_case{20, 720, 719, -6574 - 154, -6886, 33554436.0f, 16777220.0f},
                               {38, 1520, 1519, -5574 - 154, -5886, 33554436.0f, 16777218.0f},
                               {35, 3120, 3119, -7174 - 154, -7486, 67108872.0f, 16777218.0f}}) {
        float_rig f;
        f.at(c.older_at) = c.older;
        f.at(c.y_at) = 1.0f;
        (void)run_chain_loop(f, c.program, 0.0f);
        EXPECT_EQ(f.at(c.bx), c.head) << c.program;
    }
}

TEST(mv1_chain_loop, the_chains_first_stage_reads_take_their_slots_after_the_outputs)
{
    // Six output reads before the chain in programs 20, 25, 26, 28 (five and a fixed read in the others).
    for (auto const& [program, slot] : {std::pair{20, 6u}, {23, 5u}, {34, 5u}, {49, 5u}}) {
        int_rig r;
        r.modtype = allpass_modtype;
        (void)run_chain_loop(r, program, 0);
        ASSERT_GT(r.reads.size(), slot + 1);
        EXPECT_EQ(r.reads[slot].b, -6) << program;
        EXPECT_EQ(r.reads[slot].slot, slot) << program;
        EXPECT_EQ(r.reads[slot + 1].b, -6) << program;
        EXPECT_EQ(r.reads[slot + 1].slot, slot + 1) << program;
    }
}

} // namespace
} // namespace qelm::sarvek
