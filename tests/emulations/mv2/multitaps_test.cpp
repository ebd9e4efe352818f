// MV2's multitaps "92. Multitap" and "93. Multitap Reverse Pan" on 16-bit memory. With hold reads at
// depth 0 a tap reads the word L(N) below its base, so one word set in memory answers through exactly the
// taps that read it: each tap's gain, sign and side (92), each bank's register and the two diffusers'
// stages (93), the registers' one-call (two at 200 %) delay, the direct tap; the reads in order with
// their slots and tap instances, a tap read twice keeping two allpass slots; what each program stores;
// silence; blocks through the runner.

#include "emulations/mv2/regen_multitap_rig.h"

#include "emulations/mv2/mv2_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace qelm::sarvek {
namespace {

// Holds the expected taps of programs 92 and 93 as tables and checks the programs against them.
// The single-word tests build a fresh regen_multitap_rig, set a word where a tap reads, run a
// sample with `step`, and compare the outputs and stored words with the table's gain applied by
// `term`. A fresh rig matters because the write position moves on with each step, so a word once
// set lies one lower for the next sample. The traced reads are held against the same tables, and
// the last test sends both programs through mv2_words::rig instead.
constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

// Taps in reading order: the length factors, and the gains as runs of (count, gain).
struct tap_list {
    std::vector<std::uint32_t> n;
    // The second number is a signed divisor, not a factor: {5, -128} stands for five taps that
    // each enter as -1/128 of their word. The counts must add up to the size of `n`, as
    // 5+4+5+4+2+2+3 = 25 does for right_92.
    std::vector<std::pair<int, int>> gains;

    // Unrolls the runs so that index j matches n[j]: {{2, -8}, {1, 4}} gives -8, -8, 4. The
    // lengths are not compared here, so the tests assert that they agree before indexing both.
    std::vector<int> gain_per_tap() const
    {
        std::vector<int> g;
        for (auto const& [count, gain] : gains)
            g.insert(g.end(), static_cast<std::size_t>(count), gain);
        return g;
    }
};

// 92: t1 to t25 into out_R, then t26 to t49 into out_L.
tap_list const right_92{{27996, 27936, 27910, 27914, 27630, 27638, 27498, 27512, 27352, 27104, 26638, 26370, 25854,
                         25312, 24676, 23838, 22722, 21366, 19670, 17550, 18900, 10388, 9002, 5448, 1562},
                        {{5, -128}, {4, 64}, {5, -32}, {4, 16}, {2, -8}, {2, 4}, {3, -2}}};
tap_list const left_92{{27972, 27838, 27836, 27944, 27614, 27708, 27454, 27238, 27038, 26914, 26578, 26142,
                        25454, 24898, 24032, 23142, 21962, 20320, 18290, 17826, 13746, 8096, 6082, 2242},
                       {{6, -128}, {3, 64}, {3, -32}, {4, 16}, {4, -8}, {2, 4}, {2, -2}}};

// 93: bank 1 into M[20], bank 2 into M[24].
tap_list const bank_1_93{{2130,  2466,  3110,  3724,  7138,  4886,  5442,  5746,  5158,  6902,  26224,
                          7450,  7778,  8304,  8984,  12070, 24690, 22222, 10470, 11068, 11518, 10068,
                          20422, 18246, 25562, 10842, 13068, 13718, 14252, 17130, 15472, 18430, 16292},
                         {{7, -32}, {6, 16}, {7, -8}, {7, 4}, {6, -2}}};
tap_list const bank_2_93{{11518, 11674, 10068, 12318, 10842, 12892, 13068, 13564, 13718, 14078, 14252,
                          14442, 17130, 15068, 15472, 15782, 18430, 16292, 16556, 16894, 14878, 17400, 17770,
                          18024, 18342, 16068, 18898, 19026, 19530, 19734, 20092, 20220, 20570, 24148, 21156,
                          21468, 23430, 22046, 22370, 22508, 22958, 23092, 21630, 23694, 20856, 24224, 24558,
                          24830, 25032, 25492, 25630, 26092, 26434, 26756, 27068},
                         {{19, -8}, {20, 4}, {16, -2}}};

// What a tap adds for the word v. The magnitude is divided first and rounds toward zero, whatever
// the signs: 30000 at -128 gives -234, and -127 at -128 gives 0, where an arithmetic shift would
// round down to -1 and leave an offset.
std::int32_t term(std::int32_t v, int gain)
{
    return gain < 0 ? -(v / -gain) : v / gain;
}

std::int32_t at(std::uint64_t size, std::uint32_t n)
{
    return -static_cast<std::int32_t>(line_length(size, n));
}

TEST(mv2_multitap_92, one_word_answers_through_the_taps_that_read_it)
{
    struct case_ {
        std::uint64_t size;
        std::int32_t offset;
        std::int16_t word;
        std::int32_t left, right;
    };
    // Each row names both outputs, so a tap on the wrong side fails as well as one with the wrong
    // gain. The offsets -781 and -780 form a pair: the second lies one word off the tap and must
    // stay unheard.
    case_ const cases[] = {
        {size_100, -781, 8192, 0, -4096},   // t25, L(1562)
        {size_100, -1121, 8192, -4096, 0},  // t49, L(2242)
        {size_100, -13998, 8192, 0, -64},   // t1, L(27996)
        {size_100, -13998, -127, 0, 0},     // -127/128 truncates to 0
        {size_200, -27996, 8192, 0, -64},   // t1 at 200 %
        {size_25, -195, 8192, 0, -4096},    // t25 at 25 %
        {size_100, -780, 8192, 0, 0},       // beside t25: no tap
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " at M[" << c.offset << "], size " << c.size);
        regen_multitap_rig b(92, hold_modtype, c.size);
        b.word(c.offset) = c.word;
        auto const out = b.step(0);
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.right, c.right);
    }
}

TEST(mv2_multitap_92, each_tap_feeds_its_side_with_its_gain)
{
    struct side {
        tap_list const* taps;
        bool left;
    };
    for (auto const& s : {side{&right_92, false}, side{&left_92, true}}) {
        auto const gains = s.taps->gain_per_tap();
        // The loop below indexes `n` by the number of gains, so a mismatch has to end the test
        // here.
        ASSERT_EQ(gains.size(), s.taps->n.size());
        for (std::size_t j = 0; j < gains.size(); ++j) {
            SCOPED_TRACE(testing::Message() << (s.left ? "left" : "right") << " tap " << j << ", N " << s.taps->n[j]);
            // 30000 is no multiple of 32, 64 or 128, so those gains also show the rounding. Both
            // signs are needed: 30000/128 = 234.375 must give 234 either way, while rounding down
            // would turn -234.375 into -235.
            for (std::int16_t word : {std::int16_t{30000}, std::int16_t{-30000}}) {
                regen_multitap_rig b(92);
                b.word(at(size_100, s.taps->n[j])) = word;
                auto const out = b.step(0);
                EXPECT_EQ(s.left ? out.left : out.right, term(word, gains[j]));
                EXPECT_EQ(s.left ? out.right : out.left, 0);
            }
        }
    }
}

TEST(mv2_multitap_92, stores_nothing_but_its_input_in_any_kind)
{
    // One modtype from each group of eight, with different low bits too.
    for (std::uint8_t modtype : {0, 9, 18, 27}) {
        SCOPED_TRACE(int{modtype});
        regen_multitap_rig b(92, modtype);
        b.depth = 0x10000;
        b.lfo_out = {0x0102, 0xfedc, 0x8765, 0x4321};
        // 40503 is odd, so indices that differ in their low 16 bits give different words. A stray
        // store therefore shows unless it happens to write the value already there.
        for (std::size_t i = 0; i < b.memory.size(); ++i)
            b.memory[i] = static_cast<std::int16_t>((i * 40503u) & 0xffffu);
        auto before = b.memory;
        b.step(40000);
        // `step` has moved the write position on by one, so M[0] of the sample just run lies at
        // write_pos() - 1. The input 40000 does not fit 16 bits and must be stored as 32767.
        before[word_index(b.write_pos() - 1, 0)] = 32767;
        EXPECT_EQ(b.memory, before);
        EXPECT_EQ(b.writes, (std::vector<std::int32_t>{0}));
        EXPECT_TRUE(b.instances.empty()) << "92 reads through no tap instance";
    }
}

TEST(mv2_multitap_92, linear_reads_at_depth_0_are_the_held_words)
{
    // Both rigs get the same uneven memory, so a linear read that took in any share of a
    // neighbouring word would part from the held one.
    regen_multitap_rig hold(92, hold_modtype), linear(92, 16);
    for (auto* b : {&hold, &linear})
        for (std::size_t i = 0; i < b->memory.size(); ++i)
            b->memory[i] = static_cast<std::int16_t>((i * 2654435761u) >> 16);
    for (int t = 0; t < 50; ++t) {
        auto const h = hold.step(t * 100);
        auto const l = linear.step(t * 100);
        EXPECT_EQ(h.left, l.left);
        EXPECT_EQ(h.right, l.right);
        // Without this, two silent outputs would count as agreement.
        EXPECT_NE(h.left, 0);
    }
}

TEST(mv2_multitap_92, reads_its_49_taps_in_order_on_49_slots)
{
    regen_multitap_rig b(92, allpass_modtype);
    b.step(0);
    ASSERT_EQ(b.reads.size(), 49u);
    EXPECT_EQ(b.slots_used, 49u);
    // How many taps use each k, counted per side. The tables above carry no k, so these totals, 25
    // on the right and 24 on the left, are what pins it.
    std::array<int, 4> right{}, left{};
    for (std::size_t i = 0; i < b.reads.size(); ++i) {
        auto const& r = b.reads[i];
        EXPECT_EQ(r.slot, i);
        EXPECT_EQ(r.b, 0);
        EXPECT_EQ(r.n, i < 25 ? right_92.n[i] : left_92.n[i - 25]) << i;
        EXPECT_EQ(r.inverted, r.k == 1 || r.k == 3);
        ++(i < 25 ? right : left)[r.k];
    }
    EXPECT_EQ(right, (std::array<int, 4>{5, 10, 3, 7}));
    EXPECT_EQ(left, (std::array<int, 4>{7, 3, 9, 5}));
}

struct case_93 {
    std::int32_t offset;
    std::map<std::int32_t, std::int16_t> stores; // the words of 4596, 4458, 3862, 3768, 20 and 24
    std::int32_t left, right;
};

void expect_93(regen_multitap_rig& b, case_93 const& c, output_pair<std::int32_t> out)
{
    // A line missing from `stores` must hold 0, so a case also proves that its word reached no
    // other store. `last` looks at the sample just run, so this has to follow directly on the step
    // that gave `out`.
    for (std::int32_t line : {4596, 4458, 3862, 3768, 20, 24}) {
        auto const it = c.stores.find(line);
        EXPECT_EQ(b.last(line), it == c.stores.end() ? 0 : it->second) << "M[" << line << "]";
    }
    EXPECT_EQ(out.left, c.left);
    EXPECT_EQ(out.right, c.right);
}

TEST(mv2_multitap_reverse_pan_93, one_word_answers_through_the_diffusers_banks_and_direct_tap)
{
    // The row for 4529 traced: the first read stores -8192/2 = -4096 in M[4596]. Half of that,
    // inverted, is 2048, and the second read takes off 8192, which leaves -6144 in M[4458]. Half
    // of that, inverted, is 3072 on the right. A program that made only one of the two reads would
    // miss these numbers.
    case_93 const cases[] = {
        {23, {{4596, -4096}, {4458, 2048}}, 0, -1024},     // R(24, 2): the right diffuser
        {4529, {{4596, -4096}, {4458, -6144}}, 0, 3072},   // T(4596, 134, 0): both reads
        {4337, {{4458, -4096}}, 0, -6144},                 // T(4458, 242, 2): both reads
        {19, {{3862, -4096}, {3768, 2048}}, -1024, 0},     // R(20, 2): the left diffuser
        {3817, {{3862, -4096}, {3768, -6144}}, 3072, 0},   // R(3862, 90)
        {3670, {{3768, -4096}}, -6144, 0},                 // T(3768, 196, ~1): both reads
        {-14000, {}, 0, -8192},                            // the direct tap z
        {-1065, {{20, -256}}, 0, 0},                       // p1
        {-13534, {{24, -4096}}, 0, 0},                     // q55
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "8192 at M[" << c.offset << "]");
        regen_multitap_rig b(93);
        b.word(c.offset) = 8192;
        auto const out = b.step(0);
        expect_93(b, c, out);
    }
}

// The register is read back over L(2) words, which is 1 at 100 % and 2 at 200 %. A word stored at
// M[20] lies at M[19] one call later and at M[18] after two, and that is when the diffuser meets
// it.
TEST(mv2_multitap_reverse_pan_93, a_register_reaches_its_diffuser_one_call_later_two_at_200_percent)
{
    struct case_ {
        std::uint64_t size;
        std::size_t calls_later;
    };
    for (auto const& c : {case_{size_100, 1}, case_{size_200, 2}}) {
        SCOPED_TRACE(c.size);
        regen_multitap_rig b(93, hold_modtype, c.size);
        b.word(at(c.size, 2130)) = 8192; // p1
        b.step(0);
        EXPECT_EQ(b.last(20), -256);
        // Runs only at 200 %, where one call must pass in silence before the register is heard.
        for (std::size_t t = 1; t < c.calls_later; ++t)
            EXPECT_EQ(b.step(0).left, 0);
        auto const out = b.step(0);
        EXPECT_EQ(b.last(3862), 128);
        EXPECT_EQ(b.last(3768), -64);
        EXPECT_EQ(out.left, 32);
        EXPECT_EQ(out.right, 0);
    }
}

// Every bank tap by a word set where it reads: its terms (one per bank that reads it) in the registers.
TEST(mv2_multitap_reverse_pan_93, each_bank_tap_enters_its_registers_with_its_gains)
{
    // 24000 divides evenly by each gain used in the two banks (24000/32 = 750), so rounding plays
    // no part here.
    constexpr std::int16_t v = 24000;
    auto const g1 = bank_1_93.gain_per_tap(), g2 = bank_2_93.gain_per_tap();
    ASSERT_EQ(g1.size(), bank_1_93.n.size());
    ASSERT_EQ(g2.size(), bank_2_93.n.size());
    // Keyed by N because one word answers through both banks if both read it: 11518 gives 24000/4
    // = 6000 in M[20] and -24000/8 = -3000 in M[24].
    std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> expected; // N: M[20], M[24]
    for (std::size_t j = 0; j < g1.size(); ++j)
        expected[bank_1_93.n[j]].first += term(v, g1[j]);
    for (std::size_t j = 0; j < g2.size(); ++j)
        expected[bank_2_93.n[j]].second += term(v, g2[j]);
    EXPECT_EQ(expected.size(), 33u + 55u - 10u) << "ten taps in both banks";
    for (auto const& [n, registers] : expected) {
        SCOPED_TRACE(n);
        regen_multitap_rig b(93);
        b.word(at(size_100, n)) = v;
        auto const out = b.step(0);
        EXPECT_EQ(b.last(20), registers.first);
        EXPECT_EQ(b.last(24), registers.second);
        // The sums have only just been stored, and the diffusers read them at least one call
        // later, so both outputs are still 0.
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(out.right, 0);
    }
}

TEST(mv2_multitap_reverse_pan_93, reads_stores_and_instances_come_in_the_programs_order)
{
    regen_multitap_rig b(93, allpass_modtype);
    b.depth = 0x6000;
    b.lfo_out = {0x1111, 0x2222, 0x3333, 0x4444};
    b.step(-5000);
    EXPECT_EQ(b.writes, (std::vector<std::int32_t>{0, 4596, 4458, 3862, 3768, 20, 24}));
    // The multiplication sign is spelled as its two UTF-8 bytes, and the literal is broken before
    // the 2 because a hex escape would otherwise take that digit in as well.
    EXPECT_EQ(b.instances,
              call_list("T(4596, 134, 0) \xC3\x97" "2, T(4458, 242, 2) \xC3\x97" "2, T(3768, 196, ~1) \xC3\x97" "2, "
                        "T(0, 2130, ~1), T(0, 11518, ~3), T(0, 10068, ~3), T(0, 10842, ~1), T(0, 13068, 0), "
                        "T(0, 13718, 2), T(0, 14252, 0), T(0, 17130, 2), T(0, 15472, 0), T(0, 18430, 0), "
                        "T(0, 16292, ~3), T(0, 11518, ~3), T(0, 10068, ~3), T(0, 10842, ~1), T(0, 13068, 0), "
                        "T(0, 13718, 2), T(0, 14252, 0), T(0, 17130, 2), T(0, 15472, 0), T(0, 18430, 0), "
                        "T(0, 16292, ~3)"));
    ASSERT_EQ(b.reads.size(), 95u);
    EXPECT_EQ(b.slots_used, 95u);
    // The seven reads ahead of the banks. The plain reads R(24, 2), R(20, 2) and R(3862, 90) are
    // not traced and take no slot, so the total is 7 + 33 + 55 = 95.
    auto const head = read_list("134/4596/0 twice; 242/4458/2 twice; 28000/0/3 inv; 196/3768/1 inv twice");
    for (std::size_t i = 0; i < b.reads.size(); ++i) {
        auto const& r = b.reads[i];
        EXPECT_EQ(r.slot, i);
        EXPECT_EQ(r.inverted, r.k == 1 || r.k == 3);
        if (i < head.size()) {
            EXPECT_EQ(r, head[i]) << i;
        } else {
            EXPECT_EQ(r.b, 0);
            // Reads 7 to 39 belong to bank 1 and 40 to 94 to bank 2, hence the two offsets.
            EXPECT_EQ(r.n, i < 40 ? bank_1_93.n[i - 7] : bank_2_93.n[i - 40]) << "read " << i + 1;
        }
    }
}

// From cleared slots a tap read twice gives one value; seeded, each read keeps its own slot. Memory 0 and
// depth 0 (coefficient -11329): a read returns floor(11329 S / 65536) of its slot S.
TEST(mv2_multitap_reverse_pan_93, each_read_of_a_repeated_tap_keeps_its_own_allpass_slot)
{
    // Covers every modtype: the first eight use a slot for each read, the other 24 use none.
    for (std::uint8_t modtype = 0; modtype < 32; ++modtype) {
        regen_multitap_rig b(93, modtype);
        b.step(0);
        EXPECT_EQ(b.slots_used, modtype < 8 ? 95u : 0u) << int{modtype};
    }
    regen_multitap_rig b(93, allpass_modtype);
    // Slots follow reading order: seven reads come before bank 1, so p21 is 7 + 20 = 27, and q1
    // follows the 33 taps of bank 1 at 40.
    b.allpass[27] = 16384; // p21, 11518/0/3: +1/4 into M[20]
    b.allpass[40] = -8192; // q1, the same tap: -1/8 into M[24]
    b.allpass[1] = 4096;   // a2, the second read of 4596: into c2 and out_R
    auto const out = b.step(0);
    EXPECT_EQ(b.allpass[27], 2832);
    // -8192 * 11329 / 65536 is -1416.125, and rounding down gives -1417. The slot keeps the value
    // that the read returned.
    EXPECT_EQ(b.allpass[40], -1417);
    EXPECT_EQ(b.allpass[1], 708);
    // The first read of 4596 has its own empty slot and must stay 0. Otherwise M[4458] would hold
    // more than the second read's -708.
    EXPECT_EQ(b.allpass[0], 0);
    EXPECT_EQ(b.last(20), 2832 / 4);
    EXPECT_EQ(b.last(24), -(-1417 / 8));
    EXPECT_EQ(b.last(4458), -708);
    EXPECT_EQ(out.right, 708 / 2);
}

TEST(mv2_multitaps, silence_stays_silence_in_every_kind)
{
    for (int program : {92, 93}) {
        for (std::uint8_t modtype : {0, 8, 16, 24}) {
            regen_multitap_rig b(program, modtype);
            b.depth = 0x10000;
            for (int t = 0; t < 2000; ++t) {
                // The four values move at different rates, so the reads keep shifting against each
                // other at full depth. Interpolating or filtering zeros must not leave even a
                // rounding step of 1 behind.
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

TEST(mv2_multitaps, the_runner_gives_the_same_words_in_any_blocks)
{
    // A burst of 40 words, then silence. At 25 % the longest tap is 28000/8 = 3500 words, so 3600
    // frames leave room for the burst to come through it.
    std::vector<std::int32_t> words(3600, 0);
    for (std::size_t i = 0; i < 40; ++i)
        words[i] = static_cast<std::int32_t>((i * 7919) % 30000) - 15000;
    for (int program : {92, 93}) {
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
            // Three silent runs would also be equal, so the output has to be non-zero in more than
            // 100 frames.
            auto const heard = std::count_if(runs[0].begin(), runs[0].end(),
                                             [](mv2_words::word_pair const& o) { return o[0] != 0 || o[1] != 0; });
            EXPECT_GT(heard, 100);
        }
    }
}

} // namespace
} // namespace qelm::sarvek
