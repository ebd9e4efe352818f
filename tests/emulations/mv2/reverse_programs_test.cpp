// What MV2's reverse programs 40 to 44 and 46 share on 16-bit memory: their modulated reads in order, the
// tap instances among them, one allpass slot per read; silence into a cleared memory; the same output in
// blocks of any size through the runner; the banks' groups of gain as the unit's documentation gives them.

#include "emulations/mv2/read_orders.h"
#include "emulations/mv1/reverse_taps.h"
#include "emulations/mv2/reverse_rig.h"

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/program_40.h"
#include "emulations/mv2/program_44.h"
#include "emulations/mv2/program_46.h"
#include "emulations/mv2/programs_41_42_43.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace qelm::sarvek {
namespace {

struct program_reads {
    int number;
    std::uint64_t reads; // modulated reads per device sample
};

constexpr program_reads programs[] = {{40, 80}, {41, 96}, {42, 87}, {43, 69}, {44, 53}, {46, 75}};

std::vector<tap> members_of(int number)
{
    for (auto const& order : mv2_read_orders::read_orders)
        if (order.program == number) {
            std::vector<tap> out;
            for (auto const& m : order.members)
                out.push_back({m.n, m.b, m.k, m.k == 1 || m.k == 3});
            return out;
        }
    return {};
}

// Every kind makes the same reads in the same order; the allpass kinds number them 0, 1, 2, ... and the
// others take no slot. The reads through the unit's tap instances are exactly the program's member reads.
TEST(mv2_reverse_programs, every_kind_makes_the_same_reads_and_the_allpass_kinds_one_slot_each)
{
    for (program_reads const& p : programs) {
        SCOPED_TRACE(p.number);
        std::vector<tap_trace_entry> allpass_reads;
        for (std::uint8_t modtype : {0, 3, 7, 8, 16, 24, 31}) {
            SCOPED_TRACE(int{modtype});
            reverse_rig b(p.number, modtype);
            b.depth = 0x9000;
            b.lfo_out = {0x1234, 0x8000, 0xfedc, 0x4321};
            (void)b.step(1000);
            (void)b.step(-2000);
            ASSERT_EQ(b.reads.size(), p.reads);
            bool const allpass = modtype < 8;
            EXPECT_EQ(b.slots_used, allpass ? p.reads : 0u);
            for (std::size_t i = 0; i < b.reads.size(); ++i)
                EXPECT_EQ(b.reads[i].slot, allpass ? i : 0u);
            EXPECT_EQ(b.instances, members_of(p.number));
            if (modtype == 0)
                allpass_reads = b.reads;
            for (std::size_t i = 0; i < b.reads.size(); ++i) {
                tap_trace_entry const& a = allpass_reads[i];
                tap_trace_entry const& r = b.reads[i];
                EXPECT_TRUE(a.n == r.n && a.b == r.b && a.k == r.k && a.inverted == r.inverted) << i;
            }
        }
    }
}

// From cleared slots the two reads of one tap at depth 0 agree; from seeded slots each read is its own
// interpolator: on silent words read j gives floor(11329 x S_j / 2^16) (coefficient -11329 at fraction 0)
// and leaves it in its slot, and the slots past the program's count keep their seeds.
TEST(mv2_reverse_programs, each_read_in_the_allpass_kinds_has_a_slot_of_its_own)
{
    for (program_reads const& p : programs) {
        SCOPED_TRACE(p.number);
        reverse_rig b(p.number, allpass_modtype);
        std::vector<std::int16_t> seeds(allpass_slots);
        for (std::size_t j = 0; j < seeds.size(); ++j)
            seeds[j] = static_cast<std::int16_t>(static_cast<int>(j) * 509 - 30000);
        std::ranges::copy(seeds, b.allpass.begin());
        auto const out = b.step(0);
        for (std::size_t j = 0; j < allpass_slots; ++j) {
            std::int32_t const y = (11329 * seeds[j]) >> 16;
            EXPECT_EQ(b.allpass[j], j < p.reads ? y : seeds[j]) << j;
        }
        EXPECT_TRUE(out.left != 0 && out.right != 0) << "the chains carry their slots' values";
    }
}

// Program 44 read for read: slots 0 and 1 are T(4440, 346, ~1) before and after its store, 2 the long tap,
// 5 and 6 T(3868, 266, 2), 7 the long tap again; on silent words the outputs are made of those reads alone.
TEST(mv2_reverse_programs, program_44s_outputs_take_each_read_from_its_own_slot)
{
    reverse_rig b(44, allpass_modtype);
    std::array<std::int16_t, 8> const seeds{-20000, 12000, 30000, 0, 0, -9000, 25000, -31000};
    std::ranges::copy(seeds, b.allpass.begin());
    auto const y = [&](std::size_t j) { return (11329 * seeds[j]) >> 16; };
    auto const out = b.step(0);
    std::int32_t const c3 = -(y(0) / 2);
    std::int32_t const c6 = -(y(5) / 2);
    EXPECT_EQ(out.right, -y(1) - y(2) - c3 / 2);
    EXPECT_EQ(out.left, -y(6) - y(7) - c6 / 2);
}

TEST(mv2_reverse_programs, silence_into_a_cleared_memory_stays_silent)
{
    for (program_reads const& p : programs) {
        for (std::uint8_t modtype : {allpass_modtype, cubic_modtype, linear_modtype, hold_modtype}) {
            SCOPED_TRACE(testing::Message() << "program " << p.number << " modtype " << int{modtype});
            reverse_rig b(p.number, modtype);
            b.depth = 0x10000;
            for (std::uint32_t t = 0; t < 600; ++t) {
                b.lfo_out = {t * 97 & 0xffff, t * 331 & 0xffff, t * 1031 & 0xffff, t * 7919 & 0xffff};
                auto const out = b.step(0);
                ASSERT_TRUE(out.left == 0 && out.right == 0) << t;
            }
            EXPECT_TRUE(std::ranges::all_of(b.memory, [](std::int16_t w) { return w == 0; }));
            EXPECT_TRUE(std::ranges::all_of(b.allpass, [](std::int16_t w) { return w == 0; }));
        }
    }
}

// Through the runner, modulated, in the allpass kind: blocks of 1, 7 and 32 frames put out the same words.
TEST(mv2_reverse_programs, blocks_of_any_size_give_the_same_output)
{
    std::mt19937 random(80);
    std::uniform_int_distribution<std::int32_t> level(-12000, 12000);
    std::vector<std::int32_t> words(15000);
    for (std::size_t i = 0; i < 400; ++i)
        words[i] = level(random);
    for (program_reads const& p : programs) {
        SCOPED_TRACE(p.number);
        std::vector<std::vector<mv2_words::word_pair>> runs;
        for (unsigned block : {1u, 7u, 32u}) {
            mv2_words::rig r;
            r.program(p.number).mode(2).modtype(2).mod_amount(80.0f).size(100.0f);
            runs.push_back(mv2_words::run(r, words, block));
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(runs[0], runs[2]);
        std::size_t const heard = static_cast<std::size_t>(std::ranges::count_if(
            runs[0], [](mv2_words::word_pair const& o) { return o[0] != 0 || o[1] != 0; }));
        EXPECT_GT(heard, 5000u);
    }
}

// The banks as the unit's documentation describes them: per group of one gain, its row count and the
// range of its length factors, in reading order.
struct group {
    std::int32_t divisor;
    std::size_t rows;
    std::uint32_t shortest;
    std::uint32_t longest;
};

template <std::size_t N>
void expect_groups(std::array<mv2::bank_row, N> const& bank, std::vector<group> const& groups)
{
    std::size_t at = 0;
    for (group const& g : groups) {
        SCOPED_TRACE(testing::Message() << "group of " << g.divisor << " from row " << at + 1);
        ASSERT_LE(at + g.rows, N);
        std::uint32_t lo = ~0u, hi = 0;
        for (std::size_t j = at; j < at + g.rows; ++j) {
            EXPECT_EQ(bank[j].divisor, g.divisor) << j + 1;
            lo = std::min<std::uint32_t>(lo, bank[j].n);
            hi = std::max<std::uint32_t>(hi, bank[j].n);
        }
        EXPECT_EQ(lo, g.shortest);
        EXPECT_EQ(hi, g.longest);
        at += g.rows;
    }
    EXPECT_EQ(at, N);
}

TEST(mv2_reverse_programs, the_banks_groups_of_gain)
{
    using namespace mv2;
    {
        SCOPED_TRACE("40");
        expect_groups(program_40::bank_1, {{-16, 4, 462, 2126}, {8, 6, 2462, 6068}, {-4, 6, 3106, 5742}});
        expect_groups(program_40::bank_2,
                      {{32, 7, 6238, 10064}, {-16, 6, 7446, 9694}, {8, 6, 10254, 13714}, {-4, 4, 12066, 14248}});
        expect_groups(program_40::bank_3, {{8, 7, 11670, 14874}, {-4, 7, 15468, 19022}});
        expect_groups(program_40::bank_4, {{-4, 10, 16288, 20216}, {2, 7, 20566, 22504}});
    }
    {
        SCOPED_TRACE("41 to 43");
        expect_groups(programs_41_42_43::bank_41, {{32, 13, 2130, 7138},
                                                   {-16, 20, 4298, 12446},
                                                   {8, 19, 10068, 18430},
                                                   {-4, 20, 14878, 24148},
                                                   {2, 16, 20856, 27068}});
        expect_groups(programs_41_42_43::bank_42, {{32, 15, 326, 6072},
                                                   {-16, 15, 3110, 10068},
                                                   {8, 16, 7450, 14252},
                                                   {-4, 16, 11674, 19026},
                                                   {2, 17, 16292, 22508}});
        expect_groups(programs_41_42_43::bank_43, {{-32, 13, 326, 5442},
                                                   {16, 13, 2130, 8984},
                                                   {-8, 13, 6242, 12318},
                                                   {4, 13, 10068, 16068},
                                                   {-2, 9, 13564, 17400}});
    }
    {
        SCOPED_TRACE("44");
        expect_groups(program_44::bank, {{-32, 9, 326, 3724},
                                         {16, 10, 2130, 6242},
                                         {-8, 11, 4512, 9698},
                                         {4, 9, 7450, 12318},
                                         {-2, 6, 10258, 12892}});
    }
    {
        SCOPED_TRACE("46");
        expect_groups(program_46::segment_1, {{-16, 3, 802, 2108}, {8, 5, 2444, 4276}, {-4, 6, 3088, 5724}});
        expect_groups(program_46::segment_2,
                      {{32, 6, 6220, 10046}, {-16, 5, 7428, 9676}, {8, 6, 10236, 13696}, {-4, 3, 12048, 14230}});
        expect_groups(program_46::segment_3, {{8, 6, 11652, 14856}, {-4, 7, 15450, 19004}});
        expect_groups(program_46::segment_4, {{4, 10, 16270, 20198}, {-2, 7, 20548, 22486}});
    }
}

// MV1's reverse programs read the same banks, written down apart: MV2's 41 and 42 are MV1's 63 and 62 row
// for row, MV2's 43 and 44 MV1's 61 and 60 with every term's sign turned.
template <int Mv1, std::size_t N>
void expect_mv1_bank(std::array<mv2::bank_row, N> const& bank, int sign)
{
    constexpr auto const& theirs = mv1::reverse_bank<Mv1>();
    ASSERT_EQ(theirs.size(), N);
    for (std::size_t j = 0; j < N; ++j) {
        SCOPED_TRACE(testing::Message() << "row " << j + 1);
        EXPECT_EQ(bank[j].n, theirs[j].n);
        EXPECT_EQ(bank[j].lfo.k, theirs[j].lfo.k);
        EXPECT_EQ(bank[j].lfo.inverted, theirs[j].lfo.inverted);
        EXPECT_EQ(bank[j].divisor, sign * theirs[j].gain);
    }
}

TEST(mv2_reverse_programs, four_banks_are_mv1s_reverse_banks)
{
    using namespace mv2;
    expect_mv1_bank<63>(programs_41_42_43::bank_41, 1);
    expect_mv1_bank<62>(programs_41_42_43::bank_42, 1);
    expect_mv1_bank<61>(programs_41_42_43::bank_43, -1);
    expect_mv1_bank<60>(program_44::bank, -1);
}

// The LFO outputs of the banks: 1 and 3 only inverted, 0 and 2 never; program 46's 64 taps 16 on each,
// program 44's 45 taps 12 on ~1 and 11 on each other.
TEST(mv2_reverse_programs, the_banks_lfo_outputs)
{
    using namespace mv2;
    auto const count = [](auto const&... banks) {
        std::array<std::size_t, 4> uses{};
        auto const add = [&](auto const& bank) {
            for (bank_row const& row : bank) {
                EXPECT_EQ(row.lfo.inverted, row.lfo.k % 2 == 1) << row.n;
                ++uses[row.lfo.k];
            }
        };
        (add(banks), ...);
        return uses;
    };
    EXPECT_EQ(count(program_46::segment_1, program_46::segment_2, program_46::segment_3, program_46::segment_4),
              (std::array<std::size_t, 4>{16, 16, 16, 16}));
    EXPECT_EQ(count(program_44::bank), (std::array<std::size_t, 4>{11, 12, 11, 11}));
    (void)count(program_40::bank_1, program_40::bank_2, program_40::bank_3, program_40::bank_4,
                programs_41_42_43::bank_41, programs_41_42_43::bank_42, programs_41_42_43::bank_43);
}

} // namespace
} // namespace qelm::sarvek
