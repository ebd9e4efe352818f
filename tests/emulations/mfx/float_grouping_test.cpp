// MFX's float programs word for word against their listings: each program runs in the unit's runner
// beside the same frame with the listing evaluated in the program's place, on noise with the modulation
// at full depth through the allpass interpolation (the kind whose slots follow the read order), and the
// outputs and the memory must agree bit for bit. A regrouped sum, a read out of order, a store to the
// wrong cell or an exchanged output all part the two. One table of programs per network.
//
// The runs from cleared memory are at 25 % size, where every line is a quarter of its 100 % length, so
// that a few thousand device samples take the input through the longest echo and back out of every
// output; the runs from filled memories take both ends of the size range (reference_run.h).

#include "emulations/mfx/float_listings.h"
#include "emulations/mfx/float_table_evaluator.h"
#include "emulations/reference_run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

using namespace mfx_float_listings;

struct listing_case {
    int program; // 1 to 63
    std::string_view listing;
};

// The listing in the program's place: one evaluation per device sample on the unit's own reader.
struct listing_reference {
    mfx_float_tables::program const* program;
    template <class Unit, class Reader, class Context>
    qelm::sarvek::output_pair<float> operator()(Unit& u, Reader& reader, Context& context, float in) const
    {
        return mfx_float_tables::run(*program, reader, context, u.write_pos, in);
    }
};

std::vector<float> const& inputs()
{
    static auto const x = reference_run::noise(6144);
    return x;
}

std::vector<float> const& filled_inputs()
{
    static auto const x = reference_run::noise(reference_run::filled_frames);
    return x;
}

void expect_listings(std::initializer_list<listing_case> cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        auto const program = mfx_float_tables::parse(c.listing);
        auto const reference = reference_run::floats_only(listing_reference{&program});
        // The listing forms every word as the program does, a zero's sign included.
        reference_run::expect_agrees(reference_run::compare<qelm::sarvek::device::mfx>(
            {.program = c.program - 1, .size = 25.0f, .words_by_bits = true}, inputs(), reference));
        for (float size : reference_run::range_ends) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", filled memory");
            reference_run::expect_agrees(reference_run::compare<qelm::sarvek::device::mfx>(
                {.program = c.program - 1, .size = size, .words_by_bits = true, .filled = true}, filled_inputs(),
                reference));
        }
    }
}

TEST(mfx_float_grouping, echoes_long_and_medium)
{
    expect_listings({{1, program_1}, {2, program_2}, {3, program_3}, {4, program_4}, {5, program_5},
                     {6, program_6}, {7, program_7}, {8, program_8}, {9, program_9}, {10, program_10},
                     {11, program_11}, {12, program_12}, {13, program_13}});
}

TEST(mfx_float_grouping, echoes_short)
{
    expect_listings({{14, program_14}, {15, program_15}, {16, program_16}, {17, program_17}, {18, program_18},
                     {19, program_19}, {21, program_21}});
}

TEST(mfx_float_grouping, two_tap_echoes)
{
    expect_listings({{22, program_22}, {23, program_23}, {24, program_24}, {25, program_25}, {26, program_26},
                     {27, program_27}, {28, program_28}, {29, program_29}, {30, program_30}});
}

TEST(mfx_float_grouping, three_tap_echoes)
{
    expect_listings({{31, program_31}, {32, program_32}, {33, program_33}, {34, program_34}, {35, program_35},
                     {36, program_36}});
}

TEST(mfx_float_grouping, regeneration_and_slap_echoes)
{
    expect_listings({{20, program_20}, {37, program_37}, {38, program_38}, {39, program_39}, {40, program_40},
                     {41, program_41}, {42, program_42}, {43, program_43}, {44, program_44}, {45, program_45},
                     {46, program_46}, {47, program_47}});
}

TEST(mfx_float_grouping, reverbs_multitap_thickeners_and_stereo_generators)
{
    expect_listings({{49, program_49}, {50, program_50}, {52, program_52}, {55, program_55}, {58, program_58},
                     {59, program_59}, {60, program_60}, {61, program_61}, {62, program_62}, {63, program_63}});
}

TEST(mfx_float_grouping, out_of_line_programs)
{
    expect_listings({{48, program_48}, {51, program_51}, {53, program_53}, {54, program_54}, {56, program_56},
                     {57, program_57}});
}

} // namespace
