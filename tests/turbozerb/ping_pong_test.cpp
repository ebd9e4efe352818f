// "Ping Pong": its description table and the sign flip its float engines use.

#include "turbozerb/algorithms/ping_pong.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace qelm::turbozerb;

TEST(ping_pong_table, kinds_lines_and_memory)
{
    std::array<int, 12> kinds{};
    for (block_spec const& r : ping_pong_table)
        ++kinds[static_cast<std::size_t>(r.kind)];
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 13);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_delay)], 6);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::fixed_delay)], 1);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 3);

    // The lines in carving order: a modulated allpass holds delay + depth + 1 words, the closing
    // delay one more than its delay.
    std::vector<std::uint32_t> lines;
    for (block_spec const& r : ping_pong_table)
        if (std::uint32_t const words = line_size(r); words != 0)
            lines.push_back(words);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{173, 173, 668, 797, 787, 474, 1051, 972, 1237, 1191, 689, 1571, 1598,
                         2011, 1998, 1166, 2617, 196, 171, 175}));
    EXPECT_EQ(engine_words(ping_pong_table), 19715u);

    // The three inner allpass gains the loop uses as they stand: -0.3, -0.285 and +0.27.
    EXPECT_NEAR(ping_pong_table[10].as_allpass.gain * 0x1p-27, -0.3, 1e-7);
    EXPECT_NEAR(ping_pong_table[16].as_allpass.gain * 0x1p-27, -0.285, 1e-7);
    EXPECT_NEAR(ping_pong_table[22].as_allpass.gain * 0x1p-27, 0.27, 1e-7);
}

TEST(ping_pong_negate_float, flips_the_sign_bit_of_the_first_count_values)
{
    float const nan = std::bit_cast<float>(0x7FC01234u);
    std::vector<float> block{0.0f, -0.0f, 0.25f, -3.5f, std::numeric_limits<float>::infinity(), nan, 7.0f};
    negate_float(block.data(), 6);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[0]), 0x80000000u) << "+0 becomes -0";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[1]), 0u);
    EXPECT_EQ(block[2], -0.25f);
    EXPECT_EQ(block[3], 3.5f);
    EXPECT_EQ(block[4], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[5]), 0xFFC01234u) << "a NaN keeps its payload";
    EXPECT_EQ(block[6], 7.0f) << "past the count nothing changes";
}

} // namespace
