// Which of MV2's 16-bit programs from the generated listings have their rows written out apart from the
// listings: every program the integer runner takes from a listing is held word for word by one of
// int16_delays_stereo_, int16_medium_reverbs_, int16_large_reverbs_ and
// int16_blooms_gates_reference_test.cpp, since the generator's check and the programs' other tests read
// the listings the bodies are generated from. A program that joins the listings or the dispatch of
// listed programs fails here until its rows join them.

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(mv2_int16_listing_references, every_listed_16_bit_program_has_its_rows_written_out_apart_from_its_listing)
{
    std::set<int> written{4, 5, 6, 7, 8, 14, 16, 17, 18, 19, 20, 23, 24, 25, 26, 28, 29, 30, 31, 33, 34, 45, 49,
                          90, 91, 94, 95, 96, 97, 98, 99};
    for (int p = 70; p <= 89; ++p)
        written.insert(p);
    std::set<int> listed, dispatched;
    for (int p = 0; p <= 127; ++p) {
        if (qelm::sarvek::mv2::has_listing(p))
            listed.insert(p);
        if (qelm::sarvek::mv2::runs_listing(p))
            dispatched.insert(p);
    }
    EXPECT_EQ(listed, written);
    EXPECT_EQ(dispatched, written);
}

} // namespace
