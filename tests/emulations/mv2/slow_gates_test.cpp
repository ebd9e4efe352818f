// MV2's slow gates 30 to 34 on 16-bit memory. A gate is a fixed set of equally weighted taps of the
// input, not a level switch: one input word reaches the gate sum once per tap and then never again. The
// gate sum itself is a value of one device sample; the first section stores -(g/8 + g/2) of it, and with
// every other line cleared before each sample that word is the gate sum alone.

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/one_sample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using mv2_one_sample::sample_rig;
using mv2_words::word_pair;

// The word the first section stores for gate sum g while its own line is silent.
constexpr std::int32_t first_section_word(std::int32_t g)
{
    return -(g / 8 + g / 2);
}

// The first section's word on each device sample after `word` entered at write_pos 0, with every word
// but the last `keep` below the write position (the input's lines) cleared before each sample.
std::vector<std::int32_t> gate_words(int program, std::int32_t first_line, std::uint64_t size, std::int32_t keep,
                                     std::size_t samples, std::int32_t word = 10000)
{
    sample_rig b{program, 0};
    b.size = size;
    std::vector<std::int32_t> out;
    for (std::uint32_t p = 0; p < samples; ++p) {
        b.unit->write_pos = p;
        for (std::int32_t offset = 1; offset < static_cast<std::int32_t>(qelm::sarvek::delay_words) - keep; ++offset)
            b.at(offset) = 0;
        b.run(p == 0 ? word : 0);
        out.push_back(b.at(first_line));
    }
    return out;
}

// L(N) of each gate tap at `size`, and P = 0 for the input word itself.
std::map<std::size_t, std::int32_t> pulses(std::vector<std::uint32_t> const& factors, std::uint64_t size, std::int32_t g)
{
    std::map<std::size_t, std::int32_t> at{{0, g}};
    for (auto n : factors)
        at[qelm::sarvek::line_length(size, n)] = g;
    return at;
}

std::vector<std::uint32_t> const gate_33_34 = {490,  1782,  3136,  3974,  5492,  6490,  7356,  8464, 9960,
                                               10246, 11530, 12690, 14090, 15178, 16490, 17062, 17842};

TEST(mv2_slow_gates, one_input_word_reaches_the_gate_sum_once_per_tap_and_then_never)
{
    struct case_ {
        int program;
        std::uint64_t size;
        std::int32_t first_line, keep;
        std::map<std::size_t, std::int32_t> gate; // P and the gate sum; 0 elsewhere
    };
    // Program 32 takes ten of its taps from a pre-delay line that stores half of two input taps one
    // sample apart (L(2000) and L(1998)): each of those answers with two quarters on adjacent samples.
    std::map<std::size_t, std::int32_t> gate_32{{0, -5000}, {235, -5000}, {435, -5000}, {876, -5000}};
    for (std::uint32_t n : {8846u, 7974u, 6462u, 5778u, 4442u, 3492u, 2682u, 1846u, 1046u, 218u}) {
        gate_32[999 + n / 2] = -2500;
        gate_32[1000 + n / 2] = -2500;
    }
    case_ const cases[] = {
        {30, 0x8000, 14764, 3200, {{0, -5000}, {245, -5000}, {523, -5000}, {891, -5000}, {1200, -5000},
                                   {1568, -5000}, {1987, -5000}, {2567, -5000}, {2893, -5000}, {3104, -5000}}},
        {31, 0x8000, 14764, 3300, {{0, -5000}, {245, -5000}, {891, -5000}, {1568, -5000}, {1987, -5000},
                                   {2746, -5000}, {3245, -5000}}},
        {32, 0x8000, 20764, 6500, gate_32},
        {33, 0x8000, 14764, 9000, pulses(gate_33_34, 0x8000, -5000)},
        {34, 0x8000, 14764, 9000, pulses(gate_33_34, 0x8000, -5000)},
        {33, 0x2000, 14764, 2300, pulses(gate_33_34, 0x2000, -5000)},
        {34, 0x10000, 14764, 17900, pulses(gate_33_34, 0x10000, -5000)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        auto const last = c.gate.rbegin()->first;
        auto const words = gate_words(c.program, c.first_line, c.size, c.keep, last + 40);
        std::size_t mismatches = 0;
        for (std::size_t p = 0; p < words.size(); ++p) {
            auto const g = c.gate.contains(p) ? c.gate.at(p) : 0;
            if (words[p] != first_section_word(g) && ++mismatches < 5)
                ADD_FAILURE() << "P = " << p << ": " << words[p] << ", expected " << first_section_word(g);
        }
        EXPECT_EQ(mismatches, 0u);
    }
    // The last tap of 33 and 34 at 100 % and at 25 %.
    EXPECT_EQ(qelm::sarvek::line_length(0x8000, 17842), 8921u);
    EXPECT_EQ(qelm::sarvek::line_length(0x2000, 17842), 2230u);
}

TEST(mv2_slow_gates, a_click_first_answers_where_and_as_the_listings_say)
{
    struct case_ {
        int program;
        std::size_t left_at;
        std::int32_t left;
        std::size_t right_at;
        std::int32_t right;
    };
    case_ const cases[] = {
        {30, 1, 9, 5, 9},   {31, 126, 9, 123, 9},   {32, 56, 9, 123, 9},
        {33, 126, -18, 123, -18}, {34, 126, 9, 123, 9},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        mv2_words::rig r;
        r.program(c.program).mode(2).modtype(24).mod_amount(0.0f).size(100.0f);
        auto const out = mv2_words::run(r, mv2_words::impulse(10000, 200));
        for (std::size_t side : {0u, 1u}) {
            std::size_t first = 0;
            while (first < out.size() && out[first][side] == 0)
                ++first;
            ASSERT_LT(first, out.size());
            EXPECT_EQ(first, side == 0 ? c.left_at : c.right_at) << "side " << side;
            EXPECT_EQ(out[first][side], side == 0 ? c.left : c.right) << "side " << side;
        }
    }
}

TEST(mv2_slow_gates, the_gate_sum_keeps_its_full_width_and_saturates_only_where_it_is_stored)
{
    // Program 30 with the input and all nine gate taps at -32768: g = 10 x 16384 = 163840. The first
    // section stores sat(-(20480 + 81920)); the second takes -R(14764)/2 of that word and s21/8 of the
    // unsaturated -102400: 16384 + 12800.
    sample_rig b{30};
    for (std::int32_t offset = -3200; offset < 0; ++offset)
        b.at(offset) = -32768;
    b.run(-32768);
    EXPECT_EQ(b.at(14764), -32768);
    EXPECT_EQ(b.at(14270), 29184);
}

TEST(mv2_slow_gates, an_input_beyond_16_bits_reaches_the_gate_only_as_stored)
{
    // 40000 stores 32767; the gate sum is -(32767 / 2) = -16383 and the first section stores 10238
    // (20000 / 8 + 20000 / 2 = 12500 from the unsaturated input).
    for (int program : {30, 31, 32, 33, 34}) {
        SCOPED_TRACE(program);
        sample_rig b{program};
        b.run(40000);
        EXPECT_EQ(b.at(0), 32767);
        EXPECT_EQ(b.at(program == 32 ? 20764 : 14764), 10238);
    }
}

} // namespace
