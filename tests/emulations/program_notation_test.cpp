// The arithmetic of the units' programs: line lengths, word addressing, truncating divisions where they
// stand, limited stores on 16-bit memory, and the float forms that neither truncate nor limit.

#include "emulations/program_notation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

// Supplies the fields and the two recording calls that the program's memory and tap reader use,
// with plain vectors behind them. It owns nothing: the memory and both logs must outlive it, and a
// log may be null where a test makes no call that records to it.
template <class Word>
struct recording_context {
    std::uint64_t mod_depth = 0;
    std::uint64_t size = 0x8000;
    Word* memory = nullptr;
    std::uint64_t allpass_slot = 0;
    std::vector<std::int32_t>* writes = nullptr;
    std::vector<tap>* instances = nullptr;

    // Const although it appends, because the vector lies behind the pointer.
    void record_write(std::int32_t offset) const { writes->push_back(offset); }
    void record_instance(tap t) const { instances->push_back(t); }
};

TEST(program_notation, line_lengths_follow_the_size_and_never_drop_below_one_word)
{
    // The length is size x N / 65536, truncated and then raised to at least 1: 32768 x 116 / 65536
    // = 58, and a size of 0 still gives one word.
    struct row {
        std::uint64_t size;
        std::uint32_t n;
        std::uint32_t length;
    };
    for (row const& r : std::array<row, 9>{{
             {32768, 2, 1},     // size 100 %: N / 2
             {32768, 116, 58},
             {32768, 128, 64},
             {32768, 1310, 655},
             {65536, 2, 2},     // 200 %: N
             {65536, 7138, 7138},
             {8192, 2, 1},      // 25 %: 0.5 words, held at one
             {8192, 1310, 163}, // 327.5 truncated
             {0, 28000, 1},
         }})
        EXPECT_EQ(line_length(r.size, r.n), r.length) << r.size << " x " << r.n;
}

TEST(program_notation, words_are_addressed_modulo_the_memory_from_the_write_position)
{
    // The memory has 32768 words, a power of two, so masking with 0x7fff also brings negative
    // offsets round to the end. As 2^32 is a multiple of 32768, the wrap of the 32-bit position
    // goes from word 32767 to word 0.
    EXPECT_EQ(word_index(0, -1), 32767u);
    EXPECT_EQ(word_index(0xffffffffu, 1), 0u); // write_pos wraps without a jump
    EXPECT_EQ(word_index(40000, 14348), (40000u + 14348u) & 0x7fffu);

    std::vector<std::int16_t> memory(delay_words);
    // Both logs are null, as this test only reads.
    recording_context<std::int16_t> context{0, 0x8000, memory.data(), 0, nullptr, nullptr};
    // Offsets count from write position 5. `behind(b, N)` reads at b less the length of N, so (-6,
    // 116) is offset -64, which wraps to word 32709.
    program_memory const m{context, 5};
    memory[5] = 11;                           // M[0]
    memory[(5u - 6u - 58u) & 0x7fffu] = -7;   // M[-6 - L(116)] at 100 %
    memory[(5u + 7484u - 1u) & 0x7fffu] = 3;  // M[7484 - L(2)]
    EXPECT_EQ(m[0], 11);
    EXPECT_EQ(m.behind(-6, 116), -7);
    EXPECT_EQ(m.behind(7484, 2), 3);
    EXPECT_EQ(m.length(128), 64u);
}

TEST(program_notation, integer_divisions_truncate_toward_zero_where_they_stand)
{
    EXPECT_EQ(div<2>(-1), 0);
    EXPECT_EQ(div<2>(-3), -1);
    EXPECT_EQ((mul_div<5, 8>(-1)), 0);
    EXPECT_EQ((mul_div<5, 8>(-8)), -5);
    // The product is formed first, in more than 16 bits, and the result is not limited; dividing
    // first would give 511 x 135 = 68985.
    EXPECT_EQ((mul_div<135, 64>(32767)), 69117); // one truncation of 4423545 / 64
    // -27a/8 + -27a/16 truncates twice: -3 + -1 for a = 1, 3 + 1 for a = -1.
    EXPECT_EQ((mul_div<-27, 8>(1) + mul_div<-27, 16>(1)), -4);
    // Merging the two terms into -81a/16 would give 5 here, so the terms of a program cannot be
    // combined freely.
    EXPECT_EQ((mul_div<-27, 8>(-1) + mul_div<-27, 16>(-1)), 4);
    // a/2 + 2 (a/8) is not a/2 + a/4: -2 + 0 against -3 for a = -4.
    EXPECT_EQ((div<2>(-4) + 2 * div<8>(-4)), -2);
    // -4 / 8 is already 0 before the doubling, so the order of division and multiplication shows
    // in the result.
    EXPECT_EQ((div<2>(-4) + div<4>(-4)), -3);
    // floor(a/8) rounds toward minus infinity.
    EXPECT_EQ(floor_div<8>(-1), -1);
    // An exact multiple stays as it is, while -9 goes down to -2 where truncation would give -1.
    EXPECT_EQ(floor_div<8>(-8), -1);
    EXPECT_EQ(floor_div<8>(-9), -2);
    EXPECT_EQ(floor_div<8>(7), 0);
}

TEST(program_notation, float_divisions_are_products_with_the_reciprocal)
{
    // These divisors are powers of two, so their reciprocals are exact and the results can be
    // compared with ==.
    EXPECT_EQ(div<2>(-1.0f), -0.5f);
    EXPECT_EQ(div<8>(-3.0f), -0.375f);
    EXPECT_EQ((mul_div<5, 8>(-1.0f)), -0.625f);
    EXPECT_EQ((mul_div<-27, 8>(1.0f) + mul_div<-27, 16>(1.0f)), -5.0625f);
    // On floats nothing is floored; the same call on the integer -1 gives -1.
    EXPECT_EQ(floor_div<8>(-1.0f), -0.125f);
    // (P a) first, then the reciprocal: 3 x 0.1f rounds before the quarter.
    EXPECT_EQ((mul_div<3, 4>(0.1f)), (3.0f * 0.1f) * 0.25f);
}

TEST(program_notation, stores_limit_to_sixteen_bits_only_on_integer_memory)
{
    std::vector<std::int16_t> words(delay_words);
    std::vector<std::int32_t> writes;
    recording_context<std::int16_t> ints{0, 0x8000, words.data(), 0, &writes, nullptr};
    program_memory const m{ints, 100};
    m.store(-6, 40000);
    m.store(-126, -40000);
    // The lower limit itself passes unchanged, so the range is the full -32768 to 32767.
    m.store(0, -32768);
    EXPECT_EQ(m[-6], 32767);
    EXPECT_EQ(m[-126], -32768);
    EXPECT_EQ(m[0], -32768);
    EXPECT_EQ(sat(40000), 32767);
    EXPECT_EQ(sat(-5), -5);
    // One entry for each store, in call order, holding the offset as given and not the wrapped
    // word index.
    EXPECT_EQ(writes, (std::vector<std::int32_t>{-6, -126, 0}));

    // The same store on float words keeps both the fraction and the excess over 16 bits.
    std::vector<float> floats(delay_words);
    recording_context<float> fl{0, 0x8000, floats.data(), 0, &writes, nullptr};
    program_memory const f{fl, 100};
    f.store(-6, 40000.5f);
    EXPECT_EQ(f[-6], 40000.5f);
    EXPECT_EQ(sat(-40000.0f), -40000.0f);
}

TEST(program_notation, reads_through_tap_instances_are_recorded_and_in_place_reads_are_not)
{
    std::vector<std::int16_t> words(delay_words);
    std::vector<std::int16_t> slots(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass{std::span<std::int16_t>(slots)};
    // 0x8000 is the middle of the 16-bit LFO range, and the context's modulation depth is 0, so
    // the reads below land on whole words.
    std::array<std::uint32_t, 4> lfo{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t write_pos = 300;
    std::vector<tap> instances;
    recording_context<std::int16_t> context{0, 0x8000, words.data(), 0, nullptr, &instances};
    program_memory const m{context, write_pos};
    auto reader = make_tap_reader<std::int16_t>(26, allpass, lfo, write_pos);
    // At size 0x8000 the factors 178 and 226 give lengths 89 and 113, so the two reads must find
    // these words.
    words[word_index(write_pos, -126 - 89)] = 17;
    words[word_index(write_pos, -308 - 113)] = -9;

    // Both reads go through the same reader; the type of the template argument decides whether the
    // tap is recorded.
    EXPECT_EQ((read<instance({178, -126, 1, true})>(m, reader)), 17);
    EXPECT_EQ((read<program_tap{226, -308, 3, true}>(m, reader)), -9);
    // An assertion that stops the test, since the lines below index the first entry.
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].n, 178u);
    EXPECT_EQ(instances[0].b, -126);
}

} // namespace
} // namespace qelm::sarvek
