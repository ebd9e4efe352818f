// MV2's table programs on float memory held bit for bit to their tables: noise through the plug-in's
// runner and, beside it, through the same frame with each table read and evaluated step by step
// (float_table_evaluator.h), in "Full Float" with every read modulated at full depth and rate. Under the
// allpass kind the slots follow the order of the reads; under the spline kind the reads are fractional.
// A regrouped sum, a read out of its order, a wrong gain or the outputs exchanged part the two. The
// generator reads the same tables, so this holds the generated bodies to the tables, not the tables to
// the programs: a table regrouped regroups its body too. Steps written out apart from the tables hold
// that, for every table program (float_step_references_test.cpp names the tests).

#include "emulations/mv2/float_table_evaluator.h"
#include "emulations/reference_run.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using qelm::sarvek::device;

struct network_case {
    char const* network;
    std::vector<int> programs;
    std::size_t frames = 3000; // enough for the noise to reach the outputs' longest line
};

// One row per network of the tables: a table or a program that goes missing fails here too.
std::vector<network_case> const networks{
    {"Small bright reverbs 2 and 3", {2, 3}},
    {"1. Small Bright .1 Sec", {1}},
    {"4. Medium Warm 1.1 Sec", {4}},
    {"Medium reverbs 5 and 8", {5, 8}},
    {"Large reverbs 6 and 7", {6, 7}},
    {"9. Medium Dark .5 Sec", {9}},
    {"10. Medium Bright .6 Sec", {10}},
    {"11. Medium Bright .8 Sec", {11}},
    {"Medium reverbs 14 and 16", {14, 16}},
    {"15. Medium Bright 1.1 Sec", {15}},
    {"17. Large Bright 1.6 Sec", {17}},
    {"18. Large Dark 1.7 Sec", {18}},
    {"Medium bright reverbs 19 and 20", {19, 20}},
    {"Large reverbs 23 and 25", {23, 25}},
    {"Large reverbs 24 and 26", {24, 26}},
    {"27. Large Bright 2.5 Sec", {27}},
    {"Extra-large reverbs 28 and 29", {28, 29}},
    {"30. Slow Gate 100 Msec", {30}},
    {"31. Slow Gate 200 Msec", {31}},
    {"Slow gates 33 and 34", {33, 34}},
    {"38. Fast Gate 100 Msec", {38}},
    {"Blooms 45 and 49", {45, 49}},
    // Reads up to 31410 words long, 6282 device samples at size 40 %.
    {"Delay programs 70 to 89", {70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89}, 8192},
    {"90. 2 Tap Ambient", {90}, 8192},
    {"91. 3 Tap Pan", {91}},
    {"94. Thickener/frozen Flange", {94}},
    {"95. Stereo Generation", {95}},
    {"96. Stereo Generation Wide", {96}},
    {"Regenerated delays 97 to 99", {97, 98, 99}, 8192},
};

std::map<int, mv2_float_tables::program> const& tables()
{
    static auto const loaded = mv2_float_tables::load(SULVETRA_MV2_TABLES_DIR);
    return loaded;
}

TEST(mv2_float_table_reference, the_tables_hold_every_network_and_program)
{
    std::size_t count = 0;
    for (auto const& net : networks) {
        for (int p : net.programs) {
            SCOPED_TRACE(p);
            ASSERT_TRUE(tables().contains(p));
            EXPECT_EQ(tables().at(p).network, net.network);
            EXPECT_FALSE(tables().at(p).rows.empty());
            ++count;
        }
    }
    EXPECT_EQ(tables().size(), count);
}

// 3000 device samples per reverb program: at size 40 % the loops' lines are short enough that the noise
// has come round them several times, so a fault in a feedback path shows as well as one in a first path.
// The delays run until their longest read has given back the noise. Both ends of the size range run
// from filled memories.
TEST(mv2_float_table_reference, every_table_program_runs_bit_for_bit_as_its_table_groups_it)
{
    for (auto const& net : networks) {
        SCOPED_TRACE(net.network);
        for (int p : net.programs) {
            auto const& table = tables().at(p);
            auto const reference = reference_run::floats_only([&table](auto& u, auto& reader, auto& context, float in) {
                return mv2_float_tables::run(table, reader, context, u.write_pos, in);
            });
            reference_run::expect_program_agrees<device::mv2>(p, reference, {40.0f}, net.frames, {8}, {0, 8});
            reference_run::expect_program_agrees_at_range_ends<device::mv2>(p, reference, {8}, {0, 8});
        }
    }
}

} // namespace
