// Which of MV2's float programs have their steps written out: every program the float runner runs that
// no table writes is held to its steps by one of the reference tests beside this file (float_reverbs_,
// float_gates_, float_reverses_, float_regen_multitap_ and flange_chorus_reference_test.cpp), and every
// table program by steps written apart from its table (float_small_reverbs_, float_medium_reverbs_,
// float_bright_reverbs_, float_large_reverbs_, float_gates_30_to_38_, float_blooms_ and
// float_delays_stereo_reference_test.cpp), since float_table_reference_test.cpp reads the tables the
// generator reads. A program the runner gains, by hand or from a table, fails here until its steps join
// them.

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(mv2_float_step_references, every_hand_written_float_program_has_its_steps_written_out)
{
    std::set<int> written{12, 13, 21, 22, 32, 35, 36, 37, 39, 40, 41, 42, 43, 44, 46, 47, 48, 92, 93};
    for (int p = 50; p <= 69; ++p)
        written.insert(p);
    std::set<int> by_hand;
    for (int p = 1; p <= 99; ++p)
        if (qelm::sarvek::mv2::has_float_program(p) && !qelm::sarvek::mv2::runs_table(p))
            by_hand.insert(p);
    EXPECT_EQ(by_hand, written);
}

TEST(mv2_float_step_references, every_table_program_has_its_steps_written_out_apart_from_its_table)
{
    std::set<int> written{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 27, 28,
                          29, 30, 31, 33, 34, 38, 45, 49, 90, 91, 94, 95, 96, 97, 98, 99};
    for (int p = 70; p <= 89; ++p)
        written.insert(p);
    std::set<int> from_tables;
    for (int p = 1; p <= 99; ++p)
        if (qelm::sarvek::mv2::has_float_program(p) && qelm::sarvek::mv2::runs_table(p))
            from_tables.insert(p);
    EXPECT_EQ(from_tables, written);
}

} // namespace
