// Which of MV2's float programs have their steps written out: every program the float runner runs that
// no table writes (the table programs are held by float_table_reference_test.cpp) is held to its steps
// by one of the reference tests beside this file (float_reverbs_, float_gates_, float_reverses_,
// float_regen_multitap_ and flange_chorus_reference_test.cpp). A program the runner gains by hand fails
// here until its steps join them.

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

} // namespace
