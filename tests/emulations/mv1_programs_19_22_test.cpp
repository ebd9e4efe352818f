// MV1 programs 19 and 22 on single device samples: every store over a memory of equal words, the
// truncations of the smoother, the chain and the outputs, the limits where values are stored against the
// unlimited values handed on, the damping of program 22 that enters its loop head as stored, and the
// float engine's own order of the chain's, the loop head's and the outputs' sums. Hold reads at depth 0
// read M[B - L(N)], so each tap is one word to set (L(N) = N/2 at size 100 %).

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

template <class Word>
output_pair<tap_sample<Word>> run_19_22(mv1_program_rig<Word>& r, int program, tap_sample<Word> in)
{
    return program == 19 ? r.template run<19>(in) : r.template run<22>(in);
}

// The words the taps read at size 100 %: M[B - N/2].
namespace p19 {
constexpr std::int32_t o4 = -5182 - 1101, o5 = -11822 - 690, o6 = 12976 - 471; // L
constexpr std::int32_t o1 = -5182 - 211, o2 = -11822 - 1391, o3 = 12976 - 1403; // R
constexpr std::int32_t stage_1 = -6 - 321, stage_2 = -652 - 431, stage_6 = -4890 - 144;
constexpr std::int32_t feed_a = -5182 - 1724, line_a = -8634 - 1592, feed_b = -11822 - 1910, line_b = -15646 - 2071;
constexpr std::int32_t feed_c = 12976 - 1857, line_c = 9258 - 2212;
} // namespace p19
namespace p22 {
constexpr std::int32_t r = -3148 - 11, o1 = -6570 - 796, o2 = -10964 - 1001, o3 = -6570 - 445, o4 = -10964 - 336;
constexpr std::int32_t stage_1 = -6 - 160, stage_2 = -330 - 215, stage_5 = -2754 - 117, stage_6 = -2992 - 76;
constexpr std::int32_t feed_c = -10964 - 1028, line_c = -13024 - 1306, damping_older = -15646 - 1;
} // namespace p22

struct equal_words_case {
    int program;
    std::vector<std::pair<std::int32_t, std::int32_t>> stores; // offset, word, with every word 1001
};

// The chain stores the same values in both; program 19's sections take 3/4 then 5/8 twice of their
// feeds, program 22's 5/8 then 3/4 twice; both dampings keep half their older words.
std::vector<equal_words_case> const equal_words_cases{
    {19, {{0, 1001}, {4830, 1000}, {-6, -3033}, {-652, 15}, {-1518, -1508}, {-2858, -747}, {-4478, -1128}, {-4890, -937},
          {-8634, -1250}, {-11822, 376}, {-15646, -1125}, {12976, 439}, {9258, -1125}, {4824, 719}, {-5182, 1252}}},
    {22, {{0, 1001}, {-15640, 1000}, {-6, -3033}, {-330, 15}, {-764, -1508}, {-1636, -747}, {-2754, -1128}, {-2992, -937},
          {-4576, -1125}, {-6570, 439}, {-8584, -1250}, {-10964, 376}, {-13024, -1250}, {-15646, 688}, {-3148, 1221}}},
};

TEST(mv1_programs_19_22, a_memory_of_equal_words_stores_the_documented_values_and_their_negatives)
{
    // Depth 0 in the cubic, linear and hold kinds: every read returns the common word, so each store shows
    // the truncations of its own step; -1001 gives the exact negatives (truncation toward zero).
    for (int modtype : {8, 16, 24}) {
        for (int sign : {1, -1}) {
            for (equal_words_case const& c : equal_words_cases) {
                int_rig r;
                r.modtype = static_cast<std::uint8_t>(modtype);
                std::fill(r.memory.begin(), r.memory.end(), static_cast<std::int16_t>(sign * 1001));
                auto const out = run_19_22(r, c.program, sign * 1001);
                for (auto const& [offset, word] : c.stores)
                    EXPECT_EQ(r.at(offset), sign * word) << "program " << c.program << ", M[" << offset << "], modtype " << modtype;
                EXPECT_EQ(out.left, sign * 750) << c.program;
                EXPECT_EQ(out.right, sign * 750) << c.program;
            }
        }
    }
}

TEST(mv1_programs_19_22, the_float_engine_scales_exactly_with_a_common_word)
{
    struct float_case {
        int program;
        std::vector<std::pair<std::int32_t, float>> stores;
    };
    for (float_case const& c :
         {float_case{19, {{4830, 1.0f}, {-6, -3.03125f}, {-652, 0.015625f}, {-8634, -1.25f}, {-11822, 0.375f},
                          {-15646, -1.125f}, {12976, 0.4375f}, {9258, -1.125f}, {4824, 0.71875f}, {-5182, 1.25048828125f}}},
          float_case{22, {{-15640, 1.0f}, {-6, -3.03125f}, {-4576, -1.125f}, {-6570, 0.4375f}, {-13024, -1.25f},
                          {-15646, 0.6875f}}}}) {
        float_rig r;
        std::fill(r.memory.begin(), r.memory.end(), 1.0f);
        auto const out = run_19_22(r, c.program, 1.0f);
        for (auto const& [offset, word] : c.stores)
            EXPECT_EQ(r.at(offset), word) << "program " << c.program << ", M[" << offset << "]";
        EXPECT_EQ(out.left, 0.75f) << c.program;
        EXPECT_EQ(out.right, 0.75f) << c.program;
    }
}

TEST(mv1_programs_19_22, the_input_smoother_truncates_its_halves)
{
    // M[-L(2)] and M[P - L(2)], P = 4830 (program 19) or -15640 (program 22).
    struct smoother_case {
        std::int16_t input, older, stored;
    };
    for (auto const& [program, p] : {std::pair{19, 4830}, {22, -15640}}) {
        for (smoother_case const c : {smoother_case{-3, -3, -2}, {-1, -1, 0}, {3, 3, 2}, {32767, 32767, 32766}}) {
            int_rig r;
            r.at(-1) = c.input;
            r.at(p - 1) = c.older;
            (void)run_19_22(r, program, 0);
            EXPECT_EQ(r.at(p), c.stored) << "program " << program << ", " << c.input;
        }
    }
    // At size 200 % L(2) = 2: the input word of two samples before.
    int_rig r;
    r.size = 65536;
    r.at(-2) = 100;
    r.at(-1) = 1000;
    (void)r.run<19>(0);
    EXPECT_EQ(r.at(4830), 50);
}

TEST(mv1_programs_19_22, the_first_stage_truncates_81_x_over_32_once)
{
    // x = M[P - L(2)] = -1 with a silent stage-1 line: 81*x/32 = -2 (not -3 from -2.53), h1 = 2.
    for (auto const& [program, p] : {std::pair{19, 4830}, {22, -15640}}) {
        int_rig r;
        r.at(p - 1) = -1;
        (void)run_19_22(r, program, 0);
        EXPECT_EQ(r.at(-6), 2) << program;

        float_rig f;
        f.at(p - 1) = -1.0f;
        (void)run_19_22(f, program, 0.0f);
        EXPECT_EQ(f.at(-6), 2.53125f) << program;
    }
}

TEST(mv1_programs_19_22, a_chain_value_beyond_16_bits_is_stored_limited_and_handed_on_whole)
{
    // x = -32768, stage 1's line silent: h1 = 82944 stores 32767; stage 2 with its line at -32768 takes
    // h1/2 unlimited: 16384 - 41472 = -25088 (from the stored word it would be 1).
    struct program_words {
        int program;
        std::int32_t p, stage_2_line, stage_2;
    };
    for (program_words const c : {program_words{19, 4830, p19::stage_2, -652}, {22, -15640, p22::stage_2, -330}}) {
        int_rig r;
        r.at(c.p - 1) = -32768;
        r.at(c.stage_2_line) = -32768;
        (void)run_19_22(r, c.program, 0);
        EXPECT_EQ(r.at(-6), 32767) << c.program;
        EXPECT_EQ(r.at(c.stage_2), -25088) << c.program;

        // The float memory keeps a d1 below -32768 whole.
        float_rig f;
        f.at(c.p - 1) = 32767.0f;
        (void)run_19_22(f, c.program, 0.0f);
        EXPECT_EQ(f.at(-6), -82941.46875f) << c.program;
    }
}

TEST(mv1_programs_19_22, the_float_chain_adds_its_own_lines_tap_last)
{
    // Stage 2 with x = 0, stage 1's line 3 and stage 2's line 2^25: h1 = -1.5 and h2 = -(2^24 + (3 - 0.75))
    // = -16777218; the left-to-right -3 - 2^24 + 0.75 would round to -16777220.
    for (auto const& [program, stage_1, stage_2, b2] : {std::tuple{19, p19::stage_1, p19::stage_2, -652},
                                                       std::tuple{22, p22::stage_1, p22::stage_2, -330}}) {
        float_rig f;
        f.at(stage_1) = 3.0f;
        f.at(stage_2) = 33554432.0f;
        (void)run_19_22(f, program, 0.0f);
        EXPECT_EQ(f.at(-6), -1.5f) << program;
        EXPECT_EQ(f.at(b2), -16777218.0f) << program;
    }
}

TEST(mv1_programs_19_22, program_19s_sections_take_three_quarters_then_five_eighths)
{
    // Feeds of 402 with silent lines: section A stores -(3*402/4) = -301 and passes -301/2 = -150 on;
    // section B stores -(5*402/8) = -251 and passes -125; the unread section on the chain's end stores
    // -(5*402/8) - 100/2 from its feed and its line.
    int_rig r;
    r.at(p19::feed_a) = 402;
    r.at(p19::feed_b) = 402;
    r.at(p19::feed_c) = 402;
    r.at(p19::line_c) = 100;
    (void)r.run<19>(0);
    EXPECT_EQ(r.at(-8634), -301);
    EXPECT_EQ(r.at(-11822), -150);
    EXPECT_EQ(r.at(-15646), -251);
    EXPECT_EQ(r.at(12976), -125);
    EXPECT_EQ(r.at(9258), -301);

    // Each section's line read twice around its store, and the sum passed on: t = 1000 on line A gives
    // e = -500 and M[-11822] = -250 + 1000.
    int_rig lines;
    lines.at(p19::line_a) = 1000;
    lines.at(p19::line_b) = -1000;
    (void)lines.run<19>(0);
    EXPECT_EQ(lines.at(-8634), -500);
    EXPECT_EQ(lines.at(-11822), 750);
    EXPECT_EQ(lines.at(-15646), 500);
    EXPECT_EQ(lines.at(12976), -750);
}

TEST(mv1_programs_19_22, program_19s_head_takes_the_chain_and_its_damped_end)
{
    // The last stage's line y = 1000 (h6 = -500): M[-5182] = 1000 - 250, the loop's end silent.
    int_rig r;
    r.at(p19::stage_6) = 1000;
    (void)r.run<19>(0);
    EXPECT_EQ(r.at(-4890), -500);
    EXPECT_EQ(r.at(-5182), 750);

    // The section on the chain's end, fed 402 from 12976 with 100 on its own line, sums w = -50 - 251 =
    // -301 and reads s = 100 again; the damping word keeps half its older word and adds (w/2 + s)/2 =
    // -25, each half truncated, limited before the head adds it to a silent chain. A damping word fed from
    // its older value alone would leave it 0 over a silent older word; a quarter kept would give 225.
    struct damping_case {
        std::int16_t feed, line, older, damped;
    };
    for (damping_case const c : {damping_case{402, 100, 0, -25}, {402, 100, 1001, 475}, {0, 0, -1001, -500},
                                 {-402, -100, -3, 24}, {-32768, 32767, 32767, 32767}}) {
        int_rig ends;
        ends.at(p19::feed_c) = c.feed;
        ends.at(p19::line_c) = c.line;
        ends.at(4824 - 1) = c.older;
        (void)ends.run<19>(0);
        EXPECT_EQ(ends.at(4824), c.damped) << c.feed << ", " << c.line << ", " << c.older;
        EXPECT_EQ(ends.at(-5182), c.damped) << c.feed << ", " << c.line << ", " << c.older;
    }

    // The float engine damps older/2 + (w/2 + s)/2 (w = -1, s = 2, older 1: 1.25) and adds the head as
    // d + y + h6/2: with y = 2^24 and h6 = -2^23, d + y rounds up to 2^24 + 2 first and the head is
    // 12582914, where y + h6/2 + d would give 12582913.
    float_rig f;
    f.at(p19::line_c) = 2.0f;
    f.at(4824 - 1) = 1.0f;
    f.at(p19::stage_6) = 16777216.0f;
    (void)f.run<19>(0.0f);
    EXPECT_EQ(f.at(4824), 1.25f);
    EXPECT_EQ(f.at(-4890), -8388608.0f);
    EXPECT_EQ(f.at(-5182), 12582914.0f);
}

TEST(mv1_programs_19_22, program_22s_damping_is_limited_before_the_head_adds_it)
{
    // older = 32767, line C's tap 32767 and its feed -32768: e = -16383 + 24576 = 8193 and the damping sum
    // 16383 + (4096 + 32767)/2 = 34814 stores 32767; the head adds it as stored to g = -32768 and
    // h6/2 = 8192: 8191 (from the sum it would be 10238).
    int_rig r;
    r.at(p22::damping_older) = 32767;
    r.at(p22::line_c) = 32767;
    r.at(p22::feed_c) = -32768;
    r.at(p22::stage_6) = -32768;
    (void)r.run<22>(0);
    EXPECT_EQ(r.at(-13024), 8193);
    EXPECT_EQ(r.at(-15646), 32767);
    EXPECT_EQ(r.at(-2992), 16384);
    EXPECT_EQ(r.at(-3148), 8191);

    float_rig f;
    f.at(p22::damping_older) = 32767.0f;
    f.at(p22::line_c) = 32767.0f;
    f.at(p22::feed_c) = -32768.0f;
    (void)f.run<22>(0.0f);
    EXPECT_EQ(f.at(-15646), 34815.125f);

    // Damping on older words alone keeps half; the float head adds (g + s) + h6/2: g = 3, s = 2^24 give
    // 16777220, where g + h6/2 + s would give 16777218.
    int_rig half;
    half.at(p22::damping_older) = -1001;
    (void)half.run<22>(0);
    EXPECT_EQ(half.at(-15646), -500);

    float_rig order;
    order.at(p22::damping_older) = 33554432.0f;
    order.at(p22::stage_6) = 3.0f;
    (void)order.run<22>(0.0f);
    EXPECT_EQ(order.at(-15646), 16777216.0f);
    EXPECT_EQ(order.at(-3148), 16777220.0f);
}

TEST(mv1_programs_19_22, program_22s_fixed_tap_follows_the_size)
{
    // r = M[-3148 - L(22)]: L(22) = 11, 2 and 22 at sizes 100 %, 25 % and 200 %; a quarter of it in both
    // outputs.
    for (auto const& [size, l22] : {std::pair{32768u, 11}, {8192u, 2}, {65536u, 22}}) {
        int_rig r;
        r.size = size;
        r.at(-3148 - l22) = 400;
        auto const out = r.run<22>(0);
        EXPECT_EQ(out.left, 100) << size;
        EXPECT_EQ(out.right, 100) << size;
    }
}

TEST(mv1_programs_19_22, outputs_sum_separately_truncated_quarters)
{
    // Three reads of -3 give 0 on the integer engine (not -2), -2.25 on the float engine.
    auto const fill = [](auto& r, int program, float v) {
        std::vector<std::int32_t> const at = program == 19 ? std::vector{p19::o4, p19::o5, p19::o6, p19::o1, p19::o2, p19::o3}
                                                           : std::vector{p22::r, p22::o3, p22::o4, p22::o1, p22::o2};
        for (std::int32_t o : at)
            r.at(o) = static_cast<typename std::remove_reference_t<decltype(r)>::value>(v);
    };
    for (int program : {19, 22}) {
        int_rig r;
        fill(r, program, -3.0f);
        auto const out = run_19_22(r, program, 0);
        EXPECT_EQ(out.left, 0) << program;
        EXPECT_EQ(out.right, 0) << program;

        float_rig f;
        fill(f, program, -3.0f);
        auto const fout = run_19_22(f, program, 0.0f);
        EXPECT_EQ(fout.left, -2.25f) << program;
        EXPECT_EQ(fout.right, -2.25f) << program;
    }
    // Left and right from their own reads: program 19 L from o4 to o6, R from o1 to o3.
    int_rig sides;
    sides.at(p19::o5) = 400;
    sides.at(p19::o2) = -800;
    auto const out = sides.run<19>(0);
    EXPECT_EQ(out.left, 100);
    EXPECT_EQ(out.right, -200);
}

TEST(mv1_programs_19_22, float_outputs_add_in_each_programs_order)
{
    // Program 19: (o6 + (o4 + o5)) / 4 with o4 = 2^24, o5 = 1, o6 = -2^24 is 0 (o4 + (o5 + o6) would give
    // 0.25). Program 22: ((o4 + o3) + r) / 4 with r = 2^24, o3 = -2^24, o4 = -1 is 0 ((r + o3) + o4 would
    // give -0.25).
    float_rig f19;
    f19.at(p19::o4) = 16777216.0f;
    f19.at(p19::o5) = 1.0f;
    f19.at(p19::o6) = -16777216.0f;
    f19.at(p19::o1) = 16777216.0f;
    f19.at(p19::o2) = 1.0f;
    f19.at(p19::o3) = -16777216.0f;
    auto const out19 = f19.run<19>(0.0f);
    EXPECT_EQ(out19.left, 0.0f);
    EXPECT_EQ(out19.right, 0.0f);

    float_rig f22;
    f22.at(p22::r) = 16777216.0f;
    f22.at(p22::o3) = -16777216.0f;
    f22.at(p22::o4) = -1.0f;
    f22.at(p22::o1) = -16777216.0f;
    f22.at(p22::o2) = -1.0f;
    auto const out22 = f22.run<22>(0.0f);
    EXPECT_EQ(out22.left, 0.0f);
    EXPECT_EQ(out22.right, 0.0f);
}

TEST(mv1_programs_19_22, a_cleared_memory_stores_only_the_input_on_the_first_sample)
{
    for (int program : {19, 22}) {
        for (std::uint8_t modtype : {allpass_modtype, std::uint8_t{8}, hold_modtype}) {
            int_rig r;
            r.modtype = modtype;
            r.depth = 65536;
            auto const out = run_19_22(r, program, 32767);
            EXPECT_EQ(out.left, 0) << program;
            EXPECT_EQ(out.right, 0) << program;
            std::size_t nonzero = 0;
            for (std::int16_t w : r.memory)
                nonzero += w != 0 ? 1 : 0;
            EXPECT_EQ(nonzero, 1u) << program;
            EXPECT_EQ(r.at(0), 32767) << program;
        }
    }
}

} // namespace
} // namespace qelm::sarvek
