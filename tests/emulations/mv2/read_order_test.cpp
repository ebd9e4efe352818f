// The order of MV2's modulated reads on 16-bit memory: every program that the integer runner runs makes
// its tap instances' reads in the listed order (its own reads may stand between them), and in the allpass
// kinds one device sample takes exactly the program's count of allpass slots, numbered in read order.

#include "emulations/mv2/read_orders.h"

#include "emulations/mv2/programs.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using qelm::sarvek::tap_trace_entry;
using rig = unit_rig::rig<qelm::sarvek::device::mv2>;

// The index in `trace` after which every member has been found in order, or the first member missing.
std::size_t members_found(std::vector<tap_trace_entry> const& trace, std::vector<mv2_read_orders::member_read> const& members)
{
    std::size_t found = 0;
    for (auto const& read : trace) {
        if (found == members.size())
            break;
        auto const& m = members[found];
        bool const inverted = m.k == 1 || m.k == 3;
        // A base addresses modulo 32768: a program may write 32746 as -22.
        bool const same_base = ((static_cast<std::uint32_t>(read.b) - static_cast<std::uint32_t>(m.b)) & 0x7fffu) == 0;
        if (read.n == m.n && same_base && read.k == m.k && read.inverted == inverted)
            ++found;
    }
    return found;
}

std::vector<tap_trace_entry> one_traced_sample(int program, int modtype, std::size_t which = 1, int mode = 2)
{
    rig r;
    r.program(program).mode(mode).modtype(modtype).mod_amount(60.0f).size(100.0f);
    auto const frames = r.run_traced(std::vector<float>(which + 1, 0.25f));
    return frames[which].taps;
}

TEST(mv2_read_orders, every_running_program_reads_its_members_in_order_and_takes_its_slot_count)
{
    int checked = 0;
    for (auto const& order : mv2_read_orders::read_orders) {
        if (!qelm::sarvek::mv2::has_int16_program(order.program))
            continue;
        SCOPED_TRACE(order.name);
        ++checked;
        auto const trace = one_traced_sample(order.program, 0);
        EXPECT_EQ(members_found(trace, order.members), order.members.size());
        ASSERT_NE(order.slots, 0u) << "a running program states its count";
        ASSERT_EQ(trace.size(), order.slots);
        for (std::size_t i = 0; i < trace.size(); ++i)
            EXPECT_EQ(trace[i].slot, i);
    }
    EXPECT_GE(checked, 34) << "40 to 44, 46, 70 to 91 and 94 to 99 at least";
}

TEST(mv2_read_orders, a_programs_own_reads_take_their_places_among_the_member_reads)
{
    int checked = 0;
    for (auto const& own : mv2_read_orders::own_reads) {
        if (!qelm::sarvek::mv2::has_int16_program(own.program))
            continue;
        SCOPED_TRACE(testing::Message() << "program " << own.program << ", place " << own.place);
        ++checked;
        auto const trace = one_traced_sample(own.program, 0);
        ASSERT_LT(own.place, trace.size());
        bool const inverted = own.read.k == 1 || own.read.k == 3;
        EXPECT_EQ(trace[own.place], (tap_trace_entry{own.read.n, own.read.b, own.read.k, inverted, own.place}));
    }
    EXPECT_EQ(checked, 5);
}

TEST(mv2_read_orders, every_running_float_program_reads_its_members_in_order_and_takes_its_slot_count)
{
    int checked = 0;
    for (auto const& listed : mv2_read_orders::read_orders) {
        if (!qelm::sarvek::mv2::has_float_program(listed.program))
            continue;
        auto const order = mv2_read_orders::float_read_order(listed);
        SCOPED_TRACE(order.name);
        ++checked;
        auto const trace = one_traced_sample(order.program, 0, 1, 8);
        EXPECT_EQ(members_found(trace, order.members), order.members.size());
        ASSERT_NE(order.slots, 0u) << "a running program states its count";
        ASSERT_EQ(trace.size(), order.slots);
        for (std::size_t i = 0; i < trace.size(); ++i)
            EXPECT_EQ(trace[i].slot, i);
    }
    EXPECT_GE(checked, 41) << "4, 6, 7, 17 to 20, 23 to 26, 28, 29, 70 to 91 and 94 to 99 at least";
}

TEST(mv2_read_orders, a_float_programs_own_reads_take_their_places_among_the_member_reads)
{
    int checked = 0;
    for (auto const& own : mv2_read_orders::own_reads) {
        if (!qelm::sarvek::mv2::has_float_program(own.program))
            continue;
        SCOPED_TRACE(testing::Message() << "program " << own.program << ", place " << own.place);
        ++checked;
        auto const trace = one_traced_sample(own.program, 0, 1, 8);
        ASSERT_LT(own.place, trace.size());
        bool const inverted = own.read.k == 1 || own.read.k == 3;
        EXPECT_EQ(trace[own.place], (tap_trace_entry{own.read.n, own.read.b, own.read.k, inverted, own.place}));
    }
    EXPECT_EQ(checked, 5);
}

// Both engines make every read of a device sample, member or own, with one signature in one order.
TEST(mv2_read_orders, both_engines_read_the_same_taps_in_the_same_order_and_slots)
{
    int checked = 0;
    for (int program = 1; program < 100; ++program) {
        if (!qelm::sarvek::mv2::has_int16_program(program) || !qelm::sarvek::mv2::has_float_program(program))
            continue;
        // 17's float table reads its input line at N 914 once where its 16-bit listing reads it twice (the
        // second read fills a word no output reaches); the float tables' test compares them with it left out.
        if (program == 17)
            continue;
        SCOPED_TRACE(program);
        ++checked;
        for (int modtype : {0, 24}) {
            auto on_16 = one_traced_sample(program, modtype, 2, 2);
            auto on_float = one_traced_sample(program, modtype, 2, 8);
            // A base addresses modulo 32768: one engine may write 32746 where the other writes -22.
            for (auto* trace : {&on_16, &on_float})
                for (auto& read : *trace)
                    read.b &= 0x7fff;
            EXPECT_EQ(on_float, on_16) << "modtype " << modtype;
        }
    }
    EXPECT_GE(checked, 55) << "20 to 69 and the tabled programs at least";
}

TEST(mv2_read_orders, the_fixture_fails_a_member_out_of_order)
{
    // The check itself: program 90's sections on 574 and 1252 swapped are not found in order.
    auto const trace = one_traced_sample(90, 0);
    std::vector<mv2_read_orders::member_read> swapped{{228, 1252, 1}, {390, 574, 3}};
    EXPECT_EQ(members_found(trace, swapped), 1u);
}

TEST(mv2_read_orders, each_allpass_modtype_takes_the_same_slots_and_the_others_none)
{
    for (auto const& order : mv2_read_orders::read_orders) {
        if (!qelm::sarvek::mv2::runs_listing(order.program))
            continue;
        SCOPED_TRACE(order.name);
        auto const reads = qelm::sarvek::mv2::listing_reads(order.program);
        for (int modtype = 0; modtype < 32; modtype += modtype < 8 ? 1 : 5) {
            SCOPED_TRACE(modtype);
            auto const trace = one_traced_sample(order.program, modtype, 3);
            ASSERT_EQ(trace.size(), reads.size());
            bool const allpass = modtype < 8;
            for (std::size_t i = 0; i < trace.size(); ++i) {
                EXPECT_EQ(trace[i], (tap_trace_entry{reads[i].n, reads[i].b, reads[i].k, reads[i].inverted,
                                                     allpass ? i : 0}));
            }
            if (allpass) {
                EXPECT_EQ(trace.back().slot + 1, order.slots) << "the counter after the sample";
            }
        }
    }
}

} // namespace

namespace {

TEST(mv2_read_orders, the_loop_reverbs_are_in_the_checked_set)
{
    for (int program : {2, 3, 12, 13, 21, 22})
        EXPECT_TRUE(qelm::sarvek::mv2::has_int16_program(program)) << program;
}

} // namespace
