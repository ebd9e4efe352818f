// The whole order of the modulated reads of MV2's out-of-line float programs in one device sample: the
// chains', diffusers' and long taps' reads, then each bank row in table order, one allpass slot each in
// the allpass kinds and none in the others. A read moved, dropped or doubled moves every slot after it.

#include "emulations/mv2/program_rig.h"

#include "emulations/mv2/multitaps.h"
#include "emulations/mv2/program_40.h"
#include "emulations/mv2/program_44.h"
#include "emulations/mv2/program_46.h"
#include "emulations/mv2/programs_41_42_43.h"
#include "emulations/mv2/reverse_regen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace qelm::sarvek {
namespace {

struct front_read {
    std::uint32_t n;
    std::int32_t b;
    std::uint8_t k; // 1 and 3 read inverted
};

struct bank_on_line {
    std::span<mv2::bank_row const> rows;
    std::int32_t base;
};

struct order_case {
    int program;
    std::vector<front_read> front; // the chains' and the long tap's reads, before the bank
    std::vector<bank_on_line> banks;
    std::size_t slots;
};

std::vector<order_case> const orders = {
    {40,
     {{262, 4490, 1}, {262, 4490, 1}, {426, 4224, 3}, {426, 4224, 3}, {22632, 32764, 3},
      {210, 3666, 3}, {210, 3666, 3}, {378, 3452, 1}, {378, 3452, 1}, {22632, 32764, 3}},
     {{mv2::program_40::bank_1, 32764}, {mv2::program_40::bank_2, 32764}, {mv2::program_40::bank_3, 32764},
      {mv2::program_40::bank_4, 32764}},
     80},
    {41,
     {{346, 4440, 3}, {346, 4440, 3}, {28000, 0, 1}, {150, 4022, 3}, {150, 4022, 3}, {266, 3868, 1},
      {266, 3868, 1}, {28000, 0, 1}},
     {{mv2::programs_41_42_43::bank_41, 0}},
     96},
    {42,
     {{346, 4440, 3}, {346, 4440, 3}, {23436, 0, 0}, {150, 4022, 3}, {150, 4022, 3}, {266, 3868, 0},
      {266, 3868, 0}, {23436, 0, 0}},
     {{mv2::programs_41_42_43::bank_42, 0}},
     87},
    {43,
     {{346, 4440, 1}, {346, 4440, 1}, {18750, 0, 2}, {150, 4022, 1}, {150, 4022, 1}, {266, 3868, 2},
      {266, 3868, 2}, {18750, 0, 2}},
     {{mv2::programs_41_42_43::bank_43, 0}},
     69},
    {44,
     {{346, 4440, 1}, {346, 4440, 1}, {14062, 0, 2}, {150, 4022, 1}, {150, 4022, 1}, {266, 3868, 2},
      {266, 3868, 2}, {14062, 0, 2}},
     {{mv2::program_44::bank, 0}},
     53},
    {46,
     {{4000, 6332, 1}, {462, 8490, 1}, {462, 8490, 1}, {626, 8024, 3}, {626, 8024, 3}, {22614, 32746, 1},
      {330, 7266, 3}, {330, 7266, 3}, {578, 6932, 1}, {578, 6932, 1}, {22614, 32746, 1}},
     {{mv2::program_46::segment_1, 32746}, {mv2::program_46::segment_2, 32746},
      {mv2::program_46::segment_3, 32746}, {mv2::program_46::segment_4, 32746}},
     75},
    // 47: the right chain in slots 0 to 4, the left in 5 to 9, the third end read in 10, tap n in n + 10.
    {47,
     {{262, 4490, 2}, {262, 4490, 2}, {426, 4224, 0}, {426, 4224, 0}, {22614, 32746, 0},
      {210, 3666, 0}, {210, 3666, 0}, {378, 3452, 2}, {378, 3452, 2}, {22614, 32746, 0}, {22614, 32746, 0}},
     {{mv2::regen_47_group_1, 32746}, {mv2::regen_47_group_2, 32746}, {mv2::regen_47_group_3, 32746},
      {mv2::regen_47_group_4, 32746}},
     77},
    {48,
     {{262, 4490, 2}, {262, 4490, 2}, {426, 4224, 0}, {426, 4224, 0}, {22596, 32728, 3},
      {210, 3666, 0}, {210, 3666, 0}, {378, 3452, 2}, {378, 3452, 2}, {22596, 32728, 3}, {22596, 32728, 3}},
     {{mv2::regen_48_group_1, 32728}, {mv2::regen_48_group_2, 32728}, {mv2::regen_48_group_3, 32728},
      {mv2::regen_48_group_4, 32728}},
     68},
    // 92: its taps alone, tap n in slot n - 1.
    {92, {}, {{mv2::multitap_right, 0}, {mv2::multitap_left, 0}}, 49},
    {93,
     {{134, 4596, 0}, {134, 4596, 0}, {242, 4458, 2}, {242, 4458, 2}, {28000, 0, 3}, {196, 3768, 1},
      {196, 3768, 1}},
     {{mv2::reverse_pan_bank_1, 0}, {mv2::reverse_pan_bank_2, 0}},
     95},
};

std::vector<tap_trace_entry> expected_trace(order_case const& c, bool allpass)
{
    std::vector<tap_trace_entry> out;
    auto const add = [&](std::uint32_t n, std::int32_t b, std::uint8_t k, bool inverted) {
        out.push_back({n, b, k, inverted, allpass ? out.size() : 0});
    };
    for (auto const& r : c.front)
        add(r.n, r.b, r.k, r.k == 1 || r.k == 3);
    for (auto const& bank : c.banks)
        for (auto const& row : bank.rows)
            add(row.n, bank.base, row.lfo.k, row.lfo.inverted);
    return out;
}

// Every read in its place: the front reads, then each bank row in table order, one slot each in the
// allpass kinds and none in the others.
TEST(mv2_float_out_of_line, every_read_takes_its_place_and_its_slot)
{
    for (auto const& c : orders) {
        for (std::uint8_t modtype : {0, 5, 8, 16, 24, 31}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << int{modtype});
            bool const allpass = modtype < 8;
            float_program_rig b(c.program, modtype);
            b.depth = 0x8000;
            b.lfo_out = {1000, 20000, 40000, 60000};
            (void)b.step(0.25f);
            auto const expected = expected_trace(c, allpass);
            ASSERT_EQ(expected.size(), c.slots);
            ASSERT_EQ(b.reads.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // A base addresses modulo 32768: a program may write 32746 as -22.
                tap_trace_entry read = b.reads[i];
                read.b = static_cast<std::int32_t>(static_cast<std::uint32_t>(read.b) & delay_mask);
                ASSERT_EQ(read, expected[i]) << "read " << i;
            }
            EXPECT_EQ(b.slots_used, allpass ? c.slots : 0u);
        }
    }
}

// Every bank row reaches its sum with its group's gain: one word set where a row reads it (hold kind,
// depth 0), everything else cleared, and the word that the row's bank stores, or the output it feeds,
// holds the gains of the rows that read there. A row moved to another group, a tap read twice or a tap
// left out shows here.
TEST(mv2_float_out_of_line, each_bank_row_reaches_its_sum_with_its_gain)
{
    struct bank_into {
        int program;
        std::span<mv2::bank_row const> rows;
        std::int32_t line;
        std::int32_t into; // the word the bank's sum is stored in; 0: the right output, 1: the left
    };
    bank_into const banks[] = {
        {40, mv2::program_40::bank_1, -4, 3070},          {40, mv2::program_40::bank_2, -4, 3064},
        {40, mv2::program_40::bank_3, -4, 3058},          {40, mv2::program_40::bank_4, -4, 22},
        {41, mv2::programs_41_42_43::bank_41, 0, 22},     {42, mv2::programs_41_42_43::bank_42, 0, 22},
        {43, mv2::programs_41_42_43::bank_43, 0, 22},     {44, mv2::program_44::bank, 0, 22},
        {46, mv2::program_46::segment_1, -22, 6350},      {46, mv2::program_46::segment_2, -22, 6344},
        {46, mv2::program_46::segment_3, -22, 6338},      {46, mv2::program_46::segment_4, -22, 22},
        {47, mv2::regen_47_group_1, -22, 3070},           {47, mv2::regen_47_group_2, -22, 3064},
        {47, mv2::regen_47_group_3, -22, 3058},           {47, mv2::regen_47_group_4, -22, 22},
        {48, mv2::regen_48_group_1, -40, 3070},           {48, mv2::regen_48_group_2, -40, 3064},
        {48, mv2::regen_48_group_3, -40, 3058},           {48, mv2::regen_48_group_4, -40, 22},
        {92, mv2::multitap_right, 0, 0},                  {92, mv2::multitap_left, 0, 1},
        {93, mv2::reverse_pan_bank_1, 0, 20},             {93, mv2::reverse_pan_bank_2, 0, 24},
    };
    for (auto const& bank : banks) {
        for (auto const& row : bank.rows) {
            SCOPED_TRACE(testing::Message() << "program " << bank.program << ", N " << row.n);
            float gain = 0.0f; // of every row of the bank that reads the same word
            for (auto const& other : bank.rows)
                if (other.n == row.n)
                    gain += 1.0f / static_cast<float>(other.divisor);
            float_program_rig b(bank.program);
            b.word(bank.line - static_cast<std::int32_t>(row.n / 2)) = 1.0f;
            auto const out = b.step(0.0f);
            if (bank.program == 92)
                EXPECT_EQ(bank.into == 0 ? out.right : out.left, gain);
            else
                EXPECT_EQ(b.last(bank.into), gain);
        }
    }
}

} // namespace
} // namespace qelm::sarvek
