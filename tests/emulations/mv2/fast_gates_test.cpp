// MV2's fast gates "35. Fast Gate 150 Msec" to "39. Fast Gate 175 Msec" on 16-bit memory. Outside the
// runner, one device sample at a time: every modulated read in order with its slot and tap instance, every
// store in order, the limits at the stores, the unclamped outputs, the allpass slots' separation, and each
// whole network against a model of its lines written as recurrences in time. Through the runner: where and
// how an impulse first answers, silence, the block partition, and which words each program reads at 25,
// 100 and 200 % size.

#include "emulations/mv2/fast_gates.h"
#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/program_rig.h"
#include "emulations/mv2/read_orders.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint8_t allpass_kind = 0, cubic_kind = 8, linear_kind = 16, hold_kind = 24;
constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;
constexpr std::array<int, 5> programs{35, 36, 37, 38, 39};

// Each program's modulated reads and stores in table order, bases modulo 32768 (-22 is 32746).
struct program_table {
    int program;
    char const* reads;
    std::vector<std::int32_t> writes;
};

program_table const tables[] = {
    {35,
     "306/4530/3 inv twice; 546/4220/1 inv twice; 362/3582/1 inv twice; 466/3216/3 inv twice; "
     "440/32746/2; 802/32746/3 inv; 1046/32746/0; 1500/32746/1 inv; 1728/32746/2; "
     "236/30766/0; 464/30766/1 inv; 866/30766/2; 1108/30766/3 inv; 1482/30766/0; 1722/30766/1 inv; "
     "2090/30766/2; 2296/30766/3 inv; 2510/30766/0; 2884/30766/1 inv; 3156/30766/2; 3440/30766/3 inv; "
     "3744/30766/0; 4070/30766/1 inv; 4240/30766/2; 4532/30766/3 inv; 4900/30766/0; 5136/30766/1 inv; "
     "5448/30766/2; 5776/30766/3 inv; 6066/30766/0; 6302/30766/1 inv; 6512/30766/2; 6982/30766/3 inv; "
     "7110/30766/0; "
     "16188/30766/0; 15696/30766/3 inv; 15584/30766/2; 15028/30766/1 inv; 14922/30766/0; 14756/30766/3 inv; "
     "14276/30766/2; 14182/30766/1 inv; 13728/30766/0; 13452/30766/3 inv; 13312/30766/2; 12836/30766/1 inv; "
     "12726/30766/0; 12306/30766/3 inv; 12034/30766/2; 11932/30766/1 inv; 11454/30766/0; 11312/30766/3 inv; "
     "10988/30766/2; 10636/30766/1 inv; 10520/30766/0; 10036/30766/3 inv; 9914/30766/2; 9466/30766/1 inv; "
     "9252/30766/0; 9100/30766/3 inv; 8676/30766/2; 8418/30766/1 inv; 8090/30766/0; 7840/30766/3 inv; "
     "7598/30766/2; 7236/30766/1 inv; "
     "1978/32746/3 inv",
     {0, 4596, 4530, 4220, 3670, 3582, 3216, 0, 32746, 22, 2746, 22, 2740, 30766}},
    {36,
     "3000/3592/3 inv; 346/4440/0 twice; 150/4022/0 twice; 266/3868/2 twice; "
     "304/32746/2; 444/32746/3 inv; 802/32746/0; 1046/32746/1 inv; 1500/32746/2; 1728/32746/3 inv; "
     "2108/32746/0; 2216/32746/1 inv; 2444/32746/2; 2846/32746/3 inv; 3088/32746/0; 3462/32746/1 inv; "
     "3702/32746/2; 4070/32746/3 inv; 4276/32746/0; 4490/32746/1 inv; 4864/32746/2; 5136/32746/3 inv; "
     "5420/32746/0; 5724/32746/1 inv; 6050/32746/2; 6220/32746/3 inv; 6512/32746/0; 6880/32746/1 inv; "
     "7116/32746/2",
     {3592, 32766, 4596, 4550, 4440, 4090, 4022, 3868, 32758, 32746, 22}},
    {37,
     "306/12530/1 inv twice; 546/12220/3 inv twice; 362/11582/3 inv twice; 466/11216/1 inv twice; "
     "3000/10728/3 inv; "
     "1046/32746/0; 1500/32746/1 inv; 1728/32746/2; "
     "236/30766/2; 464/30766/3 inv; 866/30766/0; 1108/30766/1 inv; 1482/30766/2; 1722/30766/3 inv; "
     "2090/30766/0; 2296/30766/1 inv; 2510/30766/2; 2884/30766/3 inv; 3156/30766/0; 3440/30766/1 inv; "
     "3744/30766/2; 4070/30766/3 inv; 4240/30766/0; 4532/30766/1 inv; 4900/30766/2; 5136/30766/3 inv; "
     "5448/30766/0; 5776/30766/1 inv; 6066/30766/2; 6302/30766/3 inv; 6512/30766/0; 6982/30766/1 inv; "
     "7110/30766/2; "
     "16188/30766/2; 15696/30766/1 inv; 15584/30766/0; 15028/30766/3 inv; 14922/30766/2; 14756/30766/1 inv; "
     "14276/30766/0; 14182/30766/3 inv; 13728/30766/2; 13452/30766/1 inv; 13312/30766/0; 12836/30766/3 inv; "
     "12726/30766/2; 12306/30766/1 inv; 12034/30766/0; 11932/30766/3 inv; 11454/30766/2; 11312/30766/1 inv; "
     "10988/30766/0; 10636/30766/3 inv; 10520/30766/2; 10036/30766/1 inv; 9914/30766/0; 9466/30766/3 inv; "
     "9252/30766/2; 9100/30766/1 inv; 8676/30766/0; 8418/30766/3 inv; 8090/30766/2; 7840/30766/1 inv; "
     "7598/30766/0; 7236/30766/3 inv; "
     "1978/32746/3 inv",
     {12596, 12530, 12220, 11670, 11582, 11216, 10728, 32764, 32760, 32746, 22, 10746, 22, 10740, 30766}},
    {38,
     "346/4440/2 twice; 150/4022/2 twice; 266/3868/3 inv twice; "
     "304/32746/0; 444/32746/1 inv; 802/32746/2; 1046/32746/3 inv; 1500/32746/0; 1728/32746/1 inv; "
     "2108/32746/2; 2216/32746/3 inv; 2444/32746/0; 2846/32746/1 inv; 3088/32746/2; 3462/32746/3 inv; "
     "3702/32746/0; 4070/32746/1 inv; 4276/32746/2; 4490/32746/3 inv; 4864/32746/0; 5136/32746/1 inv; "
     "5420/32746/2; 5724/32746/3 inv; 6050/32746/0; 6220/32746/1 inv; 6512/32746/2; 6880/32746/3 inv; "
     "7116/32746/0",
     {4596, 4550, 4440, 4090, 4022, 3868, 32764, 32746, 22}},
    {39,
     "306/4530/0 twice; 546/4220/2 twice; 362/3582/2 twice; 466/3216/0 twice; "
     "440/32746/3 inv; 802/32746/0; 1046/32746/1 inv; 1500/32746/2; 1728/32746/3 inv; "
     "236/30766/1 inv; 464/30766/2; 866/30766/3 inv; 1108/30766/0; 1482/30766/1 inv; 1722/30766/2; "
     "2090/30766/3 inv; 2296/30766/0; 2510/30766/1 inv; 2884/30766/2; 3156/30766/3 inv; 3440/30766/0; "
     "3744/30766/1 inv; 4070/30766/2; 4240/30766/3 inv; 4532/30766/0; 4900/30766/1 inv; 5136/30766/2; "
     "5448/30766/3 inv; 5776/30766/0; 6066/30766/1 inv; 6302/30766/2; 6512/30766/3 inv; 6982/30766/0; "
     "7110/30766/1 inv; "
     "16188/30766/1 inv; 15696/30766/0; 15584/30766/3 inv; 15028/30766/2; 14922/30766/1 inv; 14756/30766/0; "
     "14276/30766/3 inv; 14182/30766/2; 13728/30766/1 inv; 13452/30766/0; 13312/30766/3 inv; 12836/30766/2; "
     "12726/30766/1 inv; 12306/30766/0; 12034/30766/3 inv; 11932/30766/2; 11454/30766/1 inv; 11312/30766/0; "
     "10988/30766/3 inv; 10636/30766/2; 10520/30766/1 inv; 10036/30766/0; 9914/30766/3 inv; 9466/30766/2; "
     "9252/30766/1 inv; 9100/30766/0; 8676/30766/3 inv; 8418/30766/2; 8090/30766/1 inv; 7840/30766/0; "
     "7598/30766/3 inv; 7236/30766/2; "
     "1978/32746/0",
     {4596, 4530, 4220, 3670, 3582, 3216, 32764, 32746, 22, 2746, 22, 2740, 30766}},
};

program_table const& table_of(int program)
{
    return *std::find_if(std::begin(tables), std::end(tables), [&](auto const& t) { return t.program == program; });
}

// The read-order fixture's member reads of a program, as tap instances.
std::vector<tap> members_of(int program)
{
    std::vector<tap> out;
    for (auto const& order : mv2_read_orders::read_orders)
        if (order.program == program)
            for (auto const& m : order.members)
                out.push_back({m.n, m.b, m.k, m.k == 1 || m.k == 3});
    return out;
}

TEST(mv2_fast_gates, every_read_takes_its_slot_in_table_order_and_the_chains_read_through_instances)
{
    struct case_ {
        int program;
        std::size_t slots;
    };
    for (auto const c : {case_{35, 71}, case_{36, 32}, case_{37, 70}, case_{38, 31}, case_{39, 71}}) {
        SCOPED_TRACE(c.program);
        auto const expected = read_list(table_of(c.program).reads);
        ASSERT_EQ(expected.size(), c.slots);
        for (std::uint8_t kind : {allpass_kind, std::uint8_t{5}, cubic_kind, linear_kind, hold_kind, std::uint8_t{31}}) {
            SCOPED_TRACE(static_cast<int>(kind));
            int16_program_rig rig(c.program, kind);
            rig.depth = 40000;
            for (int t = 0; t < 3; ++t) {
                rig.step(1000 * t);
                ASSERT_EQ(rig.reads.size(), expected.size());
                bool const allpass = kind < 8;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    auto e = expected[i];
                    e.slot = allpass ? i : 0;
                    EXPECT_EQ(rig.reads[i], e) << "read " << i;
                }
                EXPECT_EQ(rig.slots_used, allpass ? c.slots : 0u);
                EXPECT_EQ(rig.instances, members_of(c.program));
                EXPECT_EQ(rig.writes, table_of(c.program).writes);
            }
        }
    }
}

TEST(mv2_fast_gates, the_stores_limit_the_input_as_each_program_takes_it)
{
    struct case_ {
        int program;
        std::int32_t in;
        std::int32_t offset; // the word the input first reaches
        std::int16_t stored;
    };
    case_ const cases[] = {
        {35, 70000, 0, 16383},     // stored as 32767, then smoothed: the cell holds half the limited word
        {35, -70000, 0, -16384},
        {35, 40000, 0, 16383},
        {36, 70000, 3592, 32767},  // the input line
        {36, -70000, 3592, -32768},
        {37, 32768, 10728, -32768}, // negated before the limit
        {37, 40000, 10728, -32768},
        {37, -32768, 10728, 32767},
        {37, -70000, 10728, 32767},
        {37, 32767, 10728, -32767},
        {38, 40000, 32764, 20000},  // halved before the limit, only the sum is limited
        {38, 70000, 32764, 32767},
        {38, -40001, 32764, -20000},
        {39, 40000, 32764, 20000},
        {39, -40001, 32764, -20000},
        {39, 70000, 32764, 32767},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", input " << c.in);
        int16_program_rig rig(c.program);
        rig.step(c.in);
        EXPECT_EQ(rig.last(c.offset), c.stored);
    }
}

TEST(mv2_fast_gates, program_35_takes_the_limited_early_word_into_the_sum_lines_final_word)
{
    // Every early tap reads 32767: the early sum -507873 is stored as -32768. The late smoother's earlier
    // word -32768 gives a quarter of -8192, so the final word is -8192 + 32768; the unlimited early sum
    // would have stored 32767.
    int16_program_rig rig(35);
    std::fill(rig.memory.begin(), rig.memory.end(), std::int16_t{32767});
    rig.word(2746 - 1) = -32768;
    rig.step(0);
    EXPECT_EQ(rig.last(22), 24576);
    EXPECT_EQ(rig.last(2746), 32767) << "the late sum 81920 - 16384 limited";
}

TEST(mv2_fast_gates, a_first_stage_stores_its_sum_limited_while_the_next_stage_takes_it_whole)
{
    struct case_ {
        int program;
        std::vector<std::pair<std::int32_t, std::int16_t>> words; // before the sample
        std::vector<std::pair<std::int32_t, std::int16_t>> stored;
    };
    case_ const cases[] = {
        // x = -32768 on both chains, chain 1's z = -32768: w = -49152 stored as 32767, and stage 2 takes
        // w/2 - z' = -24576 + 32768 (the limited sum would give 16384).
        {35, {{20, -32768}, {4596 - 31, -32768}}, {{4596, 32767}, {4530, 8192}, {3670, 32767}, {3582, -16384}}},
        {37, {{20, -32768}, {12596 - 31, -32768}}, {{12596, 32767}, {12530, 8192}, {11670, 32767}}},
        {39, {{20, -32768}, {4596 - 31, -32768}}, {{4596, 32767}, {4530, 8192}}},
        // Both halves -16384: 32768 is stored as 32767, and stage 2 takes -32768/2 + 32768 (16385 from the
        // limited word).
        {36, {{20, -32768}, {4596 - 21, -32768}, {4090 - 32, -32768}}, {{4596, 32767}, {4550, 16384}, {4090, 32767}}},
        {38, {{20, -32768}, {4596 - 21, -32768}, {4090 - 32, -32768}}, {{4596, 32767}, {4550, 16384}, {4090, 32767}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        int16_program_rig rig(c.program);
        for (auto const& [o, w] : c.words)
            rig.word(o) = w;
        rig.step(0);
        for (auto const& [o, w] : c.stored)
            EXPECT_EQ(rig.last(o), w) << "M[" << o << "]";
    }
}

TEST(mv2_fast_gates, the_outputs_leave_unclamped)
{
    struct case_ {
        int program;
        std::int32_t offset; // a chain's last stage, L(N) behind its base at 100 %
        std::int32_t left, right;
    };
    case_ const cases[] = {
        {35, 4220 - 273, 0, 55296},   // 9/4 of (-16384/2 + 32768): -18432 + 73728
        {35, 3216 - 233, 55296, 0},
        {37, 12220 - 273, 0, 55296},
        {39, 3216 - 233, 55296, 0},
        {36, 4440 - 173, 0, -36864}, // 3/2 of -32768 + 3/4 of 16384
        {38, 3868 - 133, -36864, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        int16_program_rig rig(c.program);
        rig.word(c.offset) = -32768;
        auto const out = rig.step(0);
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.right, c.right);
    }
}

TEST(mv2_fast_gates, a_stage_read_twice_holds_two_allpass_states)
{
    // From cleared slots the two reads of one stage see the same words and give the same result; a slot
    // seeded apart gives another result, and the stage's store after it follows that read.
    struct case_ {
        int program;
        std::int32_t read; // the stage's words, L(N) behind its base at 100 %
        std::size_t first_slot;
        std::int32_t next_store; // the store that takes the second read
    };
    case_ const cases[] = {{35, 4530 - 153, 0, 4220}, {37, 12530 - 153, 0, 12220}, {39, 4530 - 153, 0, 4220},
                           {36, 4022 - 75, 3, 3868},  {38, 4022 - 75, 2, 3868}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        int16_program_rig cleared(c.program, allpass_kind), seeded(c.program, allpass_kind);
        for (int16_program_rig* b : {&cleared, &seeded}) {
            b->word(c.read) = 1000;
            b->word(c.read + 1) = 3000;
        }
        seeded.allpass[c.first_slot + 1] = 5000;
        cleared.step(0);
        seeded.step(0);
        EXPECT_NE(cleared.allpass[c.first_slot], 0);
        EXPECT_EQ(cleared.allpass[c.first_slot], cleared.allpass[c.first_slot + 1]);
        EXPECT_EQ(seeded.allpass[c.first_slot], cleared.allpass[c.first_slot]);
        EXPECT_NE(seeded.allpass[c.first_slot + 1], cleared.allpass[c.first_slot + 1]);
        EXPECT_NE(seeded.last(c.next_store), cleared.last(c.next_store));
    }
}

// --- Each network as recurrences over its lines' words in time ------------------------------------------
//
// With hold reads at depth 0 and size 100 %, a read of length factor N at time t takes the word its line
// stored at t - N/2. The models below follow the programs' topology line by line; they share nothing with
// the programs but the tap tables above.

std::int32_t sat16(std::int32_t v)
{
    return std::clamp<std::int32_t>(v, -32768, 32767);
}

// A line's stored words by time, 0 before the first.
struct history {
    std::vector<std::int32_t> w;
    std::int32_t operator()(std::ptrdiff_t t) const { return t < 0 ? 0 : w[static_cast<std::size_t>(t)]; }
    void push(std::int32_t v) { w.push_back(sat16(v)); }
};

std::vector<tap_trace_entry> reads_in(std::vector<tap_trace_entry> const& all, std::size_t from, std::size_t to)
{
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Programs 35, 37 and 39.
std::vector<output_pair<std::int32_t>> long_network_model(int program, std::vector<std::int32_t> const& in)
{
    auto const reads = read_list(table_of(program).reads);
    std::size_t const early_from = program == 37 ? 9 : 8;
    auto const early = reads_in(reads, early_from, early_from + (program == 37 ? 28 : 30));
    auto const late = reads_in(reads, reads.size() - 33, reads.size() - 1);
    std::array<int, 4> const late_divisors{-16, 8, -4, 2};

    history pre, delayed, cell, tap, long_line, late_smoother, filter, sum, c1[3], c2[3];
    std::vector<output_pair<std::int32_t>> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto const t = static_cast<std::ptrdiff_t>(i);
        // The chains, on the sum line two samples back.
        auto const chain = [&](history* c, std::ptrdiff_t d1, std::ptrdiff_t d2, std::ptrdiff_t d3) {
            std::int32_t const x = sum(t - 2);
            std::int32_t const z1 = c[0](t - d1), z2 = c[1](t - d2), z3 = c[2](t - d3);
            std::int32_t const w1 = x + z1 / 2;
            c[0].push(-w1);
            std::int32_t const w2 = w1 / 2 - z1 - z2 / 2;
            c[1].push(w2);
            std::int32_t const w3 = z2 + z3 / 2 + w2 / 2;
            c[2].push(-w3);
            return 9 * w3 / 8 - 9 * z3 / 4;
        };
        std::int32_t const right = chain(c1, 31, 153, 273);
        std::int32_t const left = chain(c2, 42, 181, 233);
        // The front end into the tap line.
        std::int32_t direct = 0;
        if (program == 35) {
            cell.push(sat16(in[i]) / 2 + cell(t - 1) / 2);
            tap.push(3 * cell(t - 10) / 8);
        } else if (program == 37) {
            pre.push(-in[i]);
            delayed.push(-pre(t - 1500));
            cell.push(delayed(t - 2) / 2 + cell(t - 1) / 2);
            direct = 3 * cell(t - 6) / 8;
            tap.push(direct);
        } else {
            cell.push(3 * cell(t - 1) / 4 + in[i] / 2);
            tap.push(3 * cell(t - 8) / 8);
        }
        std::int32_t a = -(direct / 2) - long_line(t - 64) / 2;
        for (auto const& e : early)
            a -= (e.b == 32746 ? tap : long_line)(t - e.n / 2) / 2;
        std::int32_t b = late_smoother(t - 1) / 2;
        for (std::size_t j = 0; j < late.size(); ++j) {
            int const d = late_divisors[j / 8];
            std::int32_t const v = long_line(t - late[j].n / 2) / (d < 0 ? -d : d);
            b += d < 0 ? -v : v;
        }
        late_smoother.push(b);
        sum.push(late_smoother(t - 1) / 4 - sat16(a));
        filter.push(-(filter(t - 1) / 2) - tap(t - 989) / 2);
        long_line.push(-filter(t - 1));
        out.push_back({left, right});
    }
    return out;
}

// Programs 36 and 38.
std::vector<output_pair<std::int32_t>> short_network_model(int program, std::vector<std::int32_t> const& in)
{
    auto const reads = read_list(table_of(program).reads);
    auto const gate = reads_in(reads, reads.size() - 25, reads.size());

    history input, inverted, low_pass, tap, sum, a[3], b[3];
    std::vector<output_pair<std::int32_t>> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto const t = static_cast<std::ptrdiff_t>(i);
        if (program == 36) {
            input.push(in[i]);
            inverted.push(-input(t - 1500));
        }
        std::int32_t const x = sum(t - 2);
        // Chain 1: two plain stages, one modulated; chain 2: one plain, two modulated.
        std::int32_t const a1z = a[0](t - 21), a2z = a[1](t - 53), a3z = a[2](t - 173);
        std::int32_t const a1 = -(x / 2) - a1z / 2;
        std::int32_t const a2 = -(a1 / 2) - a2z / 2 - a1z;
        std::int32_t const a3 = -a2z - a3z / 2 - a2 / 2;
        a[0].push(a1);
        a[1].push(a2);
        a[2].push(a3);
        std::int32_t const b1z = b[0](t - 32), b2z = b[1](t - 75), b3z = b[2](t - 133);
        std::int32_t const b1 = -(x / 2) - b1z / 2;
        std::int32_t const b2 = -(b1 / 2) - b1z - b2z / 2;
        std::int32_t const b3 = -b2z - b3z / 2 - b2 / 2;
        b[0].push(b1);
        b[1].push(b2);
        b[2].push(b3);
        if (program == 36) {
            low_pass.push(inverted(t - 4) / 2 + low_pass(t - 1) / 2);
            tap.push(low_pass(t - 5) / 2);
        } else {
            low_pass.push(3 * low_pass(t - 1) / 4 + in[i] / 2);
            tap.push(low_pass(t - 8) / 2);
        }
        std::int32_t g = 0;
        for (auto const& e : gate)
            g -= tap(t - e.n / 2) / 2;
        sum.push(g);
        out.push_back({3 * b3z / 2 + 3 * b3 / 4, 3 * a3z / 2 + 3 * a3 / 4});
    }
    return out;
}

TEST(mv2_fast_gates, each_network_follows_its_lines_word_for_word)
{
    // Loud noise, limited where the programs limit it, then silence: 14000 samples reach past program 37's
    // longest path (1508 + 989 + 1 + 8094 samples) and its chains' ringing.
    std::mt19937 rng(79);
    std::uniform_int_distribution<std::int32_t> loud(-45000, 45000);
    std::vector<std::int32_t> in(14000, 0);
    for (std::size_t i = 0; i < 3000; ++i)
        in[i] = loud(rng);
    for (int program : programs) {
        SCOPED_TRACE(program);
        int16_program_rig rig(program);
        bool const long_network = program == 35 || program == 37 || program == 39;
        auto const model = long_network ? long_network_model(program, in) : short_network_model(program, in);
        std::size_t mismatches = 0, sounding = 0;
        for (std::size_t t = 0; t < in.size(); ++t) {
            auto const out = rig.step(in[t]);
            if (out.left != model[t].left || out.right != model[t].right) {
                if (++mismatches < 4)
                    ADD_FAILURE() << "sample " << t << ": " << out.left << ", " << out.right << " against "
                                  << model[t].left << ", " << model[t].right;
            }
            sounding += out.left != 0 && t > 9000 ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);
        if (long_network) {
            EXPECT_GT(sounding, 0u) << "the late taps still sound";
        }
    }
}

// --- Through the runner ----------------------------------------------------------------------------------

std::vector<mv2_words::word_pair> impulse_response(int program, float size_percent, std::size_t samples)
{
    mv2_words::rig r;
    r.program(program).mode(2).modtype(hold_kind).mod_amount(0.0f).size(size_percent);
    return mv2_words::run(r, mv2_words::impulse(10000, samples));
}

TEST(mv2_fast_gates, an_impulse_first_answers_where_and_as_the_tables_give)
{
    struct case_ {
        int program;
        float size;
        std::size_t at;
        std::int32_t value; // both sides
    };
    case_ const cases[] = {
        {35, 100.0f, 232, 263},  {37, 100.0f, 1510, 263}, {39, 100.0f, 230, 263},
        {36, 100.0f, 1663, -117}, {36, 25.0f, 416, -117},  {38, 100.0f, 162, 117},
        {38, 25.0f, 41, 117},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.size, c.at + 10);
        for (std::size_t i = 0; i < c.at; ++i)
            ASSERT_EQ(out[i], (mv2_words::word_pair{0, 0})) << "sample " << i;
        EXPECT_EQ(out[c.at], (mv2_words::word_pair{c.value, c.value}));
    }
}

TEST(mv2_fast_gates, silence_into_empty_memory_stays_silent_in_every_kind)
{
    for (int program : programs) {
        for (int kind : {0, 3, 8, 16, 24}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << kind);
            unit_rig::rig<device::mv2> r;
            r.program(program).mode(2).modtype(kind).mod_amount(100.0f).size(200.0f);
            for (auto const& o : r.run(std::vector<float>(3000, 0.0f)))
                ASSERT_EQ(o, (unit_rig::stereo{0.0f, 0.0f}));
        }
    }
}

TEST(mv2_fast_gates, blocks_of_any_length_give_the_same_output)
{
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<float> in(4000, 0.0f);
    for (std::size_t i = 0; i < 1500; ++i)
        in[i] = noise(rng);
    for (int program : programs) {
        SCOPED_TRACE(program);
        std::vector<std::vector<unit_rig::stereo>> outs;
        for (unsigned block : {1u, 7u, 32u}) {
            unit_rig::rig<device::mv2> r;
            r.program(program).mode(2).modtype(2).mod_amount(70.0f).size(60.0f);
            outs.push_back(r.run(in, block));
        }
        EXPECT_EQ(outs[0], outs[1]);
        EXPECT_EQ(outs[0], outs[2]);
        EXPECT_TRUE(std::any_of(outs[0].begin(), outs[0].end(), [](auto const& o) { return o[0] != 0.0f; }));
    }
}

// --- Which words a device sample reads ------------------------------------------------------------------
//
// With hold reads at depth 0 every read takes one word. One word of 10000 in otherwise empty memory shows
// whether a sample reads it: some store or output then differs from 0.

std::set<std::int32_t> words_read(int program, std::uint64_t size)
{
    int16_program_rig rig(program, hold_kind, size);
    std::set<std::int32_t> read;
    for (std::int32_t o = 0; o < static_cast<std::int32_t>(delay_words); ++o) {
        rig.word(o) = 10000;
        auto const out = rig.run(0);
        bool answered = out.left != 0 || out.right != 0;
        for (std::int32_t w : rig.writes) {
            answered = answered || rig.word(w) != 0;
            rig.word(w) = 0;
        }
        rig.word(o) = 0;
        if (answered)
            read.insert(o);
    }
    return read;
}

// Each program's lines: the write offset and the lowest word a read reaches at 200 %, modulo 32768.
struct line {
    std::int32_t head, lowest;
};

std::vector<line> lines_of(int program)
{
    auto const m = [](std::int32_t head, std::int32_t lowest) { return line{head & 0x7fff, lowest & 0x7fff}; };
    std::int32_t const o = program == 37 ? 8000 : 0;
    switch (program) {
    case 36:
    case 38: {
        std::vector<line> l{m(-22, -7138), m(-32746, -32750), m(-28172, -28214), m(-28218, -28324),
                            m(-28328, -28674), m(-28678, -28742), m(-28746, -28896), m(-28900, -29166)};
        if (program == 36) {
            l.push_back(m(-29176, -32176));
            l.push_back(m(-2, -10));
            l.push_back(m(-10, -20));
        } else {
            l.push_back(m(-4, -20));
        }
        return l;
    }
    default: {
        std::vector<line> l{m(-22, -2000),           m(-2002, -18190),         m(-32746, -32750),
                            m(-28172 + o, -28234 + o), m(-28238 + o, -28544 + o), m(-28548 + o, -29094 + o),
                            m(-29098 + o, -29182 + o), m(-29186 + o, -29548 + o), m(-29552 + o, -30018 + o),
                            m(-30022 + o, -30024 + o), m(-30028 + o, -30030 + o)};
        if (program == 35)
            l.push_back(m(0, -20));
        if (program == 37) {
            l.push_back(m(-22040, -25040));
            l.push_back(m(-4, -8));
            l.push_back(m(-8, -20));
        }
        if (program == 39)
            l.push_back(m(-4, -20));
        return l;
    }
    }
}

TEST(mv2_fast_gates, every_read_stays_on_its_lines_and_at_200_percent_reaches_each_lines_lowest_word)
{
    for (int program : programs) {
        auto const lines = lines_of(program);
        for (std::uint64_t size : {size_25, size_100, size_200}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const read = words_read(program, size);
            for (std::int32_t o : read) {
                bool const on_a_line = std::any_of(lines.begin(), lines.end(), [&](line const& l) {
                    return ((l.head - o) & 0x7fff) <= ((l.head - l.lowest) & 0x7fff);
                });
                EXPECT_TRUE(on_a_line) << "M[" << o << "] lies on no line";
            }
            if (size == size_200) {
                for (line const& l : lines)
                    EXPECT_TRUE(read.contains(l.lowest)) << "line " << l.head << " down to " << l.lowest;
            }
        }
    }
}

} // namespace
} // namespace qelm::sarvek
