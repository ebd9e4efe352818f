// MV2's out-of-line reverbs 2, 3, 12, 13, 21 and 22, slow gate 32, fast gates 35 to 39, reverses 40 to 44
// and 46 to 48 and multitaps 92 and 93 on 16-bit memory word for word beside their step tables
// (out_of_line_step_tables.h), as the reverbs 1, 9, 10, 11, 15 and 27 are in two_loop_reverbs_test.cpp: each program on full-scale memory and allpass words, with a loud
// input and the LFO outputs jumping, in every kind of read at sizes from 25 % to 200 %, beside
// `step_table_machine` on a copy of the same memory. A term truncated with its neighbour, a store's
// limited word taken where the table goes on with its whole sum, a read out of its order or an exchanged
// output parts the two; the allpass kinds take the slots their programs count.

#include "emulations/mv2/beside_step_table.h"
#include "emulations/mv2/out_of_line_step_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace qelm::sarvek {
namespace {

// The allpass slots one device sample takes in the allpass kinds, as each program's description counts them.
std::map<int, std::uint64_t> const slot_counts{
    {2, 46},  {3, 46},  {12, 50}, {13, 49}, {22, 48}, {32, 49}, {35, 71}, {36, 32}, {37, 70}, {38, 31}, {39, 71},
    {40, 80}, {41, 96}, {42, 87}, {43, 69}, {44, 53}, {46, 75}, {47, 77}, {48, 68}, {92, 49}, {93, 95}};

struct setting {
    std::uint8_t modtype;
    std::uint64_t size;
};

void run_beside_table(mv2_step_tables::step_table const& table, setting s)
{
    SCOPED_TRACE(testing::Message() << table.name << ", modtype " << int{s.modtype} << ", size " << s.size);
    std::uint64_t const slots = run_beside_step_table(table.program, table.steps, s.modtype, s.size);
    if (auto const count = slot_counts.find(table.program); count != slot_counts.end() && s.modtype < 8) {
        EXPECT_EQ(slots, count->second);
    }
}

// Each kind at another size; "Allp" three times, its slots being the state that carries over.
setting const settings[] = {{0, 0x8000}, {5, 0x10000}, {8, 0x2000}, {13, 0x8000}, {16, 0x10000}, {24, 0x5000}, {2, 0x2000}};

void run_programs_beside_their_tables(int first, int last)
{
    for (auto const& table : mv2_step_tables::out_of_line_step_tables)
        if (table.program >= first && table.program <= last)
            for (auto const& s : settings)
                run_beside_table(table, s);
}

TEST(mv2_out_of_line_step_tables, reverbs_and_gates_run_word_for_word_beside_their_step_tables)
{
    run_programs_beside_their_tables(1, 39);
}

TEST(mv2_out_of_line_step_tables, reverses_and_multitaps_run_word_for_word_beside_their_step_tables)
{
    run_programs_beside_their_tables(40, 99);
}

} // namespace
} // namespace qelm::sarvek
