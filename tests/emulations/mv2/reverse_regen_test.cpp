// MV2's regenerating reverses "47. Reverse Regen. 2 Sec" and "48. Reverse Regen. 8 Sec" on 16-bit memory.
// One word in, hold reads at depth 0: the input and reverse lines' stores, the first faint answer through
// the shortest bank tap and the three stage lines, the stage line's own halving, the long tap's return
// whole and the loop's second pass, all at exact calls with exact values; where the first answer falls
// at 25 % and 200 %; each bank tap's gain and group by a word set under it; the input's limits; the
// reads in order with their slots and tap instances, the allpass slots kept apart; silence; blocks.

#include "emulations/mv2/regen_multitap_rig.h"

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/read_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

struct regen_program {
    int number;
    std::int32_t reverse_line;
    // The bank's length factors in reading order, and each group's gains as runs of (count, gain).
    std::vector<std::uint32_t> bank;
    std::vector<std::vector<std::pair<int, int>>> groups;
    char const* calls; // the tap instances, in order
    std::vector<std::int32_t> stores;
};

regen_program const regen_47{
    47,
    -22,
    {2444,  2846,  3462,  3702,  6050,  4276,  4490,  4864,  3088,  5420,  5724,  4070,  6220,  6512,
     6880,  7116,  10046, 7756,  8046,  9432,  8492,  8962,  9090,  9676,  7428,  10236, 10448, 10820,
     11046, 11496, 13696, 12048, 12296, 12424, 14230, 13046, 13542, 11652, 14056, 12870, 14420, 14856,
     15450, 15760, 16046, 18408, 16872, 17108, 19004, 17748, 18002, 18320, 16270, 18876, 17378, 19508,
     19712, 20070, 20198, 20548, 20834, 21134, 21446, 21608, 22024, 22486},
    {{{6, 8}, {6, -4}}, {{7, 32}, {6, -16}, {6, 8}, {4, -4}}, {{7, 8}, {7, -4}}, {{10, -4}, {7, 2}}},
    "T(4490, 262, 2) \xC3\x97" "2, T(4224, 426, 0) \xC3\x97" "2, T(-22, 22614, 0), T(3666, 210, 0) \xC3\x97" "2, "
    "T(3452, 378, 2) \xC3\x97" "2, T(-22, 22614, 0) \xC3\x97" "2",
    {4596, 4490, 4224, 3794, 3666, 3452, -2, -22, 3070, 3064, 3058, 22},
};

regen_program const regen_48{
    48,
    -40,
    {2426,  4258,  4472,  5706,  4052,  6202,  7098,  10028, 7738,  8028,  9414,  8474,  8944,  9072,  9658,
     7410,  10218, 10430, 10802, 11028, 11478, 13678, 12030, 12278, 12406, 14212, 13028, 13524, 11634, 14038,
     12852, 14402, 14838, 15432, 15742, 16028, 18390, 16854, 17090, 18986, 17730, 17984, 18302, 16252, 18858,
     17360, 19490, 19694, 20052, 20180, 20530, 20816, 21116, 21428, 21590, 22006, 22468},
    {{{2, 8}, {3, -4}}, {{5, 32}, {6, -16}, {6, 8}, {4, -4}}, {{7, 8}, {7, -4}}, {{10, -4}, {7, 2}}},
    "T(4490, 262, 2) \xC3\x97" "2, T(4224, 426, 0) \xC3\x97" "2, T(-40, 22596, ~3), T(3666, 210, 0) \xC3\x97" "2, "
    "T(3452, 378, 2) \xC3\x97" "2, T(-40, 22596, ~3) \xC3\x97" "2",
    {0, 4596, 4490, 4224, 3794, 3666, 3452, -40, 3070, 3064, 3058, 22},
};

regen_program const* const programs[] = {&regen_47, &regen_48};

constexpr std::size_t chain_reads = 11;

// The gains of a program's bank in reading order, with each tap's group (0 to 3).
struct bank_row {
    int gain;
    int group;
};
std::vector<bank_row> bank_rows(regen_program const& p)
{
    std::vector<bank_row> rows;
    for (std::size_t g = 0; g < p.groups.size(); ++g)
        for (auto const& [count, gain] : p.groups[g])
            rows.insert(rows.end(), static_cast<std::size_t>(count), {gain, static_cast<int>(g)});
    return rows;
}

// What the fixture of one word at call 0 gives: each call's outputs and the words it stored.
struct recorded_call {
    output_pair<std::int32_t> out;
    std::map<std::int32_t, std::int16_t> stored;
};

std::vector<recorded_call> impulse_run(int program, std::size_t calls, std::uint64_t size = size_100,
                                       std::int32_t word = 32767)
{
    regen_multitap_rig b(program, hold_modtype, size);
    std::vector<recorded_call> out;
    out.reserve(calls);
    for (std::size_t t = 0; t < calls; ++t) {
        recorded_call c{b.step(t == 0 ? word : 0), {}};
        for (std::int32_t o : b.writes)
            c.stored[o] = b.last(o);
        out.push_back(std::move(c));
    }
    return out;
}

std::size_t first_output(std::vector<recorded_call> const& run)
{
    for (std::size_t t = 0; t < run.size(); ++t)
        if (run[t].out.left != 0 || run[t].out.right != 0)
            return t;
    return run.size();
}

TEST(mv2_reverse_regen_47, one_word_swells_back_through_the_bank_and_returns_through_the_loop)
{
    auto const run = impulse_run(47, 22633);
    EXPECT_EQ(run[0].stored.at(-2), -16383) << "-(x/2)";
    EXPECT_EQ(run[9].stored.at(-22), -8191) << "L(18) = 9 calls later, halved";
    EXPECT_EQ(first_output(run), 1233u);
    EXPECT_EQ(run[1233].out.left, 3);
    EXPECT_EQ(run[1233].out.right, 3);
    // The shortest tap b1 (L(2444) = 1222) reads the reverse line's word in call 1231; its stage line then
    // adds half its previous word each call.
    EXPECT_EQ(run[1231].stored.at(3070), -1023);
    EXPECT_EQ(run[1232].stored.at(3070), -511);
    EXPECT_EQ(run[1233].stored.at(3070), -255);
    EXPECT_EQ(run[1231].stored.at(22), 26);
    // The long tap (L(22614) = 11307) brings the word back whole into both outputs and the input line.
    EXPECT_EQ(run[11316].out.left, 17461);
    EXPECT_EQ(run[11316].out.right, 18411);
    EXPECT_EQ(run[11316].stored.at(-2), 4095);
    EXPECT_EQ(run[22632].stored.at(-2), -1023) << "the second pass, at -1/4 again";
    EXPECT_EQ(run[22632].out.left, -4365);
    EXPECT_EQ(run[22632].out.right, -4600);
}

TEST(mv2_reverse_regen_48, one_word_swells_back_through_the_bank_and_returns_through_the_loop)
{
    auto const run = impulse_run(48, 22597);
    EXPECT_EQ(run[0].stored.at(0), 32767);
    EXPECT_EQ(run[0].stored.at(-40), -16383);
    for (auto const& [offset, word] : run[0].stored) {
        if (offset != 0 && offset != -40) {
            EXPECT_EQ(word, 0) << offset;
        }
    }
    EXPECT_EQ(first_output(run), 1215u);
    std::int32_t const swell[] = {6, 10, 10, 9, 6, 4, 2};
    for (std::size_t i = 0; i < std::size(swell); ++i) {
        EXPECT_EQ(run[1215 + i].out.left, swell[i]) << 1215 + i;
        EXPECT_EQ(run[1215 + i].out.right, swell[i]) << 1215 + i;
    }
    EXPECT_EQ(run[1213].stored.at(3070), -2047);
    EXPECT_EQ(run[1214].stored.at(3070), -1023);
    EXPECT_EQ(run[1215].stored.at(3070), -511);
    EXPECT_EQ(run[1213].stored.at(22), 53);
    EXPECT_EQ(run[11298].out.left, 34922) << "unlimited";
    EXPECT_EQ(run[11298].out.right, 36826);
    EXPECT_EQ(run[11298].stored.at(-40), 12287) << "-3/4 of the long tap";
    EXPECT_EQ(run[22596].stored.at(-40), -9215);
    EXPECT_EQ(run[22596].out.left, -26191);
    EXPECT_EQ(run[22596].out.right, -27618);
}

TEST(mv2_reverse_regen, the_first_answer_moves_with_the_size_and_at_200_percent_comes_on_even_calls)
{
    struct case_ {
        int program;
        std::uint64_t size;
        std::size_t first;
        std::int32_t value;
        std::size_t even_until; // the last call of the even-only run at 200 %, else 0
    };
    case_ const cases[] = {
        {47, size_25, 308, 3, 0},     // L(18) = 2, L(2444) = 305, L(4) = 1
        {47, size_200, 2466, 3, 2478}, // 18 + 2444 + 4; L(2) = 2 makes each stage line skip a call
        {48, size_25, 304, 6, 0},     // L(2426) = 303, L(4) = 1
        {48, size_200, 2430, 6, 2444},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        auto const run = impulse_run(c.program, std::max(c.first, c.even_until) + 2, c.size);
        EXPECT_EQ(first_output(run), c.first);
        EXPECT_EQ(run[c.first].out.left, c.value);
        EXPECT_EQ(run[c.first].out.right, c.value);
        for (std::size_t t = c.first; t <= c.even_until; ++t) {
            bool const heard = run[t].out.left != 0 || run[t].out.right != 0;
            EXPECT_EQ(heard, t % 2 == 0) << t;
        }
    }
    // 48's run at 200 %, call by call.
    auto const run = impulse_run(48, 2446, size_200);
    std::int32_t const even[] = {10, 10, 9, 6, 4, 2, 1};
    for (std::size_t i = 0; i < std::size(even); ++i)
        EXPECT_EQ(run[2432 + 2 * i].out.left, even[i]) << 2432 + 2 * i;
}

TEST(mv2_reverse_regen, the_input_is_limited_only_where_it_is_stored)
{
    struct case_ {
        int program;
        std::int32_t x;
        std::int32_t offset;
        std::int16_t stored;
    };
    case_ const cases[] = {
        {47, 40000, -2, -20000}, // halved on 32 bits, then limited
        {47, 70000, -2, -32768},
        {47, -65536, -2, 32767},
        {48, 40000, 0, 32767}, // limited, then halved
        {48, 40000, -40, -16383},
        {48, -40000, 0, -32768},
        {48, -40000, -40, 16384},
    };
    for (auto const& c : cases) {
        regen_multitap_rig b(c.program);
        b.step(c.x);
        EXPECT_EQ(b.last(c.offset), c.stored) << c.program << ": " << c.x << " at " << c.offset;
    }
}

// Each bank tap by a word set where it reads (hold, depth 0: M[line - L(N)]): its term goes into its
// group's stage line and on through the stages' gains 3/32, 3/8 and -3/4 into the bank sum.
TEST(mv2_reverse_regen, each_bank_tap_enters_its_group_with_its_gain)
{
    constexpr std::int32_t v = 20000;
    for (auto const* p : programs) {
        SCOPED_TRACE(p->number);
        auto const rows = bank_rows(*p);
        ASSERT_EQ(rows.size(), p->bank.size());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "b" << j + 1 << ", N " << p->bank[j]);
            regen_multitap_rig b(p->number);
            b.word(p->reverse_line - static_cast<std::int32_t>(line_length(size_100, p->bank[j]))) = v;
            auto const out = b.step(0);
            std::int32_t const term = rows[j].gain < 0 ? -(v / -rows[j].gain) : v / rows[j].gain;
            std::int32_t g[4] = {};
            g[rows[j].group] = term;
            g[1] += 3 * g[0] / 32;
            g[2] += 3 * g[1] / 8;
            g[3] += -(3 * g[2] / 4);
            EXPECT_EQ(b.last(3070), g[0]);
            EXPECT_EQ(b.last(3064), g[1]);
            EXPECT_EQ(b.last(3058), g[2]);
            EXPECT_EQ(b.last(22), g[3]);
            EXPECT_EQ(out.left, 0);
            EXPECT_EQ(out.right, 0);
        }
    }
}

// The chains by a bank sum set where they read it (R(22, 4) = M[20]) and by their own lines' words.
TEST(mv2_reverse_regen, the_chains_pass_the_bank_sum_through_their_stages)
{
    struct case_ {
        std::int32_t offset; // the word set to 8192
        std::map<std::int32_t, std::int16_t> stores;
        std::int32_t left, right;
    };
    // R(4596, 102) = M[4545], T(4490, 262) = M[4359], T(4224, 426) = M[4011], R(3794, 124) = M[3732],
    // T(3666, 210) = M[3561], T(3452, 378) = M[3263].
    case_ const cases[] = {
        {20, {{4596, -4096}, {4490, 2048}, {4224, -1024}, {3794, -4096}, {3666, 2048}, {3452, -1024}}, 1152, 1152},
        {4545, {{4596, -4096}, {4490, -6144}, {4224, 3072}}, 0, -3456},
        {4359, {{4490, -4096}, {4224, -6144}}, 0, 6912},
        {4011, {{4224, -4096}}, 0, -13824},
        {3732, {{3794, -4096}, {3666, -6144}, {3452, 3072}}, -3456, 0},
        {3561, {{3666, -4096}, {3452, -6144}}, 6912, 0},
        {3263, {{3452, -4096}}, -13824, 0},
    };
    for (auto const* p : programs) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << p->number << ": 8192 at M[" << c.offset << "]");
            regen_multitap_rig b(p->number);
            b.word(c.offset) = 8192;
            auto const out = b.step(0);
            for (std::int32_t line : {4596, 4490, 4224, 3794, 3666, 3452}) {
                auto const it = c.stores.find(line);
                EXPECT_EQ(b.last(line), it == c.stores.end() ? 0 : it->second) << line;
            }
            EXPECT_EQ(out.left, c.left);
            EXPECT_EQ(out.right, c.right);
        }
    }
}

TEST(mv2_reverse_regen, reads_stores_and_instances_come_in_the_programs_order)
{
    for (auto const* p : programs) {
        SCOPED_TRACE(p->number);
        regen_multitap_rig b(p->number, allpass_modtype);
        b.depth = 0x8000;
        b.lfo_out = {0x1234, 0x9abc, 0x5678, 0xdef0};
        b.step(1000);
        EXPECT_EQ(b.instances, call_list(p->calls));
        EXPECT_EQ(b.writes, p->stores);
        ASSERT_EQ(b.reads.size(), chain_reads + p->bank.size());
        EXPECT_EQ(b.slots_used, b.reads.size());
        for (std::size_t i = 0; i < b.reads.size(); ++i)
            EXPECT_EQ(b.reads[i].slot, i);
        // The instances are the first eleven reads; the bank follows on the reverse line, in table order,
        // outputs 1 and 3 always inverted and 0 and 2 never.
        for (std::size_t i = 0; i < chain_reads; ++i) {
            tap const t = b.instances[i];
            EXPECT_EQ((tap{b.reads[i].n, b.reads[i].b, b.reads[i].k, b.reads[i].inverted}), t) << i;
        }
        for (std::size_t j = 0; j < p->bank.size(); ++j) {
            auto const& r = b.reads[chain_reads + j];
            EXPECT_EQ(r.n, p->bank[j]) << "b" << j + 1;
            EXPECT_EQ(r.b, mv2::tap_base(p->reverse_line)) << "the line's base, modulo 32768";
            EXPECT_EQ(r.inverted, r.k == 1 || r.k == 3);
        }
    }
}

TEST(mv2_reverse_regen, the_banks_use_the_lfo_outputs_as_often_as_their_tables_say)
{
    struct case_ {
        regen_program const* p;
        std::array<int, 4> per_output;
    };
    case_ const cases[] = {{&regen_47, {16, 16, 17, 17}}, {&regen_48, {14, 14, 15, 14}}};
    for (auto const& c : cases) {
        regen_multitap_rig b(c.p->number, allpass_modtype);
        b.step(0);
        std::array<int, 4> count{};
        for (std::size_t j = chain_reads; j < b.reads.size(); ++j)
            ++count[b.reads[j].k];
        EXPECT_EQ(count, c.per_output) << c.p->number;
    }
}

// Only the allpass kinds take slots. From cleared slots the repeated reads of one tap agree; seeded, each
// read filters with its own slot's state and leaves its own result there.
TEST(mv2_reverse_regen, each_read_of_a_repeated_tap_keeps_its_own_allpass_slot)
{
    for (auto const* p : programs) {
        SCOPED_TRACE(p->number);
        for (std::uint8_t modtype = 0; modtype < 32; ++modtype) {
            regen_multitap_rig b(p->number, modtype);
            b.step(0);
            EXPECT_EQ(b.slots_used, modtype < 8 ? chain_reads + p->bank.size() : 0u) << int{modtype};
        }
        // Memory 0 and depth 0 (coefficient -11329): a read returns floor(11329 S / 65536) of its slot S.
        // Slots 4, 9 and 10 are the long tap's three reads: into out_R, out_L and the regeneration.
        regen_multitap_rig b(p->number, allpass_modtype);
        b.allpass[4] = 20000;
        b.allpass[9] = -12000;
        b.allpass[10] = 30000;
        auto const out = b.step(0);
        EXPECT_EQ(b.allpass[4], 3457);
        EXPECT_EQ(b.allpass[9], -2075);
        EXPECT_EQ(b.allpass[10], 5186);
        EXPECT_EQ(out.right, -(9 * 3457) / 4);
        EXPECT_EQ(out.left, -(9 * -2075) / 4);
        if (p->number == 47)
            EXPECT_EQ(b.last(-2), -(5186 / 2));
        else
            EXPECT_EQ(b.last(-40), -(3 * 5186) / 4);
        // Both reads of one chain tap: the second (slot 1) alone seeded reaches c3 and so out_R.
        regen_multitap_rig c(p->number, allpass_modtype);
        c.allpass[1] = 16384;
        auto const chain = c.step(0);
        EXPECT_EQ(c.allpass[0], 0);
        EXPECT_EQ(c.allpass[1], 2832);
        EXPECT_EQ(c.last(4224), -2832);
        EXPECT_EQ(chain.right, 9 * 2832 / 8);
    }
}

TEST(mv2_reverse_regen, silence_stays_silence_in_every_kind)
{
    for (auto const* p : programs) {
        for (std::uint8_t modtype : {0, 8, 16, 24}) {
            regen_multitap_rig b(p->number, modtype);
            b.depth = 0x10000;
            for (int t = 0; t < 3000; ++t) {
                b.lfo_out = {static_cast<std::uint32_t>(t * 37 % 65536), static_cast<std::uint32_t>(t * 91 % 65536),
                             static_cast<std::uint32_t>(t * 13 % 65536), static_cast<std::uint32_t>(t * 7 % 65536)};
                auto const out = b.step(0);
                ASSERT_EQ(out.left, 0);
                ASSERT_EQ(out.right, 0);
            }
            EXPECT_TRUE(std::all_of(b.memory.begin(), b.memory.end(), [](std::int16_t w) { return w == 0; }));
        }
    }
}

TEST(mv2_reverse_regen, the_runner_gives_the_same_words_in_any_blocks)
{
    std::vector<std::int32_t> words(1400, 0);
    for (std::size_t i = 0; i < 40; ++i)
        words[i] = static_cast<std::int32_t>((i * 7919) % 30000) - 15000;
    for (int program : {47, 48}) {
        for (int modtype : {0, 8, 16, 24}) {
            SCOPED_TRACE(testing::Message() << program << ", modtype " << modtype);
            std::vector<std::vector<mv2_words::word_pair>> runs;
            for (unsigned block : {1u, 7u, 32u}) {
                mv2_words::rig r;
                r.program(program).mode(2).modtype(modtype).mod_amount(70.0f).size(25.0f);
                runs.push_back(mv2_words::run(r, words, block));
            }
            EXPECT_EQ(runs[0], runs[1]);
            EXPECT_EQ(runs[0], runs[2]);
            auto const heard = std::count_if(runs[0].begin(), runs[0].end(),
                                             [](mv2_words::word_pair const& o) { return o[0] != 0 || o[1] != 0; });
            EXPECT_GT(heard, 100) << "the bank answers within the run at 25 %";
        }
    }
}

} // namespace
} // namespace qelm::sarvek
