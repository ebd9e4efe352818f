// MV2's reverbs with a diffuser and two loops on 16-bit memory: "1. Small Bright .1 Sec", "9. Medium Dark
// .5 Sec", "10. Medium Bright .6 Sec", "11. Medium Bright .8 Sec", "15. Medium Bright 1.1 Sec" and "27.
// Large Bright 2.5 Sec", each an out-of-line step function. They run word for word beside their step
// tables on full-scale memory in every kind of read; an impulse answers at the places and with the
// values that their direct paths give; the allpass slots, the instances and the lines' reach are checked
// against the tables.

#include "emulations/mv2/beside_step_table.h"
#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/read_orders.h"
#include "emulations/mv2/two_loop_step_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

using mv2_words::word_pair;

constexpr int programs[] = {1, 9, 10, 11, 15, 27};

// Allpass slots one device sample takes in the allpass kinds.
constexpr std::uint64_t slot_count(int program)
{
    return program == 27 ? 45 : 44;
}

std::string_view step_table(int program)
{
    for (auto const& t : mv2_step_tables::step_tables)
        if (t.program == program)
            return t.steps;
    ADD_FAILURE() << "no table for " << program;
    return {};
}

// What a step table names in order: its modulated reads (B modulo 32768, the slot they take in the
// allpass kinds), its plain reads and its stores.
struct table_reads {
    std::vector<tap_trace_entry> modulated;
    std::vector<std::pair<std::int32_t, std::uint32_t>> plain; // D(B, N)
    std::vector<std::int32_t> stores;
};

table_reads reads_of(std::string_view table)
{
    table_reads out;
    auto const number = [&](std::size_t& at) {
        while (table[at] == ' ' || table[at] == '~')
            ++at;
        bool const negative = table[at] == '-';
        if (negative)
            ++at;
        long v = 0;
        while (std::isdigit(static_cast<unsigned char>(table[at])))
            v = 10 * v + (table[at++] - '0');
        return negative ? -v : v;
    };
    for (std::size_t at = 0; at < table.size(); ++at) {
        if (table.compare(at, 2, "T(") == 0) {
            std::size_t i = at + 2;
            auto const b = static_cast<std::int32_t>(number(i));
            ++i;
            auto const n = static_cast<std::uint32_t>(number(i));
            ++i;
            while (table[i] == ' ')
                ++i;
            bool const inverted = table[i] == '~';
            auto const k = static_cast<std::uint8_t>(number(i));
            out.modulated.push_back({n, static_cast<std::int32_t>(static_cast<std::uint32_t>(b) & delay_mask), k,
                                     inverted, out.modulated.size()});
        } else if (table.compare(at, 2, "D(") == 0) {
            std::size_t i = at + 2;
            auto const b = static_cast<std::int32_t>(number(i));
            ++i;
            out.plain.emplace_back(b, static_cast<std::uint32_t>(number(i)));
        } else if (table[at] == '[') {
            std::size_t i = at + 1;
            out.stores.push_back(static_cast<std::int32_t>(number(i)));
        }
    }
    return out;
}

struct table_setting {
    std::uint8_t modtype;
    std::uint64_t size;
};

void run_beside_table(int program, table_setting s)
{
    SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << int{s.modtype} << ", size " << s.size);
    (void)run_beside_step_table(program, step_table(program), s.modtype, s.size);
}

TEST(mv2_two_loop_reverbs, run_word_for_word_beside_their_step_tables)
{
    // Each kind at another size; "Allp" twice, its slots being the state that carries over.
    table_setting const settings[] = {{0, 0x8000}, {5, 0x10000}, {8, 0x2000}, {13, 0x8000}, {16, 0x10000}, {24, 0x5000}};
    for (int program : programs)
        for (auto const& s : settings)
            run_beside_table(program, s);
}

TEST(mv2_two_loop_reverbs, the_machine_notices_a_changed_step)
{
    // The reference itself: program 11 against its table with one gain of the fourth section changed.
    std::string table(step_table(11));
    std::size_t const at = table.find("5p4/8");
    ASSERT_NE(at, std::string::npos);
    table.replace(at, 5, "3p4/4");
    int16_program_rig rig(11);
    std::mt19937 random(11);
    fill_noise(rig.memory, random);
    std::vector<std::int16_t> memory = rig.memory;
    std::vector<std::int16_t> allpass(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> const allpass_state{std::span<std::int16_t>(allpass)};
    std::uint32_t const write_pos = rig.write_pos();
    auto reader = make_tap_reader<std::int16_t>(hold_modtype, allpass_state, rig.lfo_out, write_pos);
    mv2_step_tables::machine_context context{0, 0x8000, memory.data(), 0};
    mv2_step_tables::step_table_machine machine(table, reader, context);
    (void)machine.run(0, write_pos);
    (void)rig.run(0);
    EXPECT_FALSE(rig.memory == memory);
}

TEST(mv2_two_loop_reverbs, the_worked_read_of_program_1s_first_tap)
{
    // T(-1670, 468, 0) at 100 %, full depth, LFO output 0 at 32768: length 234, span 29, so 14 whole words
    // and half a word of excursion: the read starts at -1890. The right side hears 3/4 of it.
    struct case_ {
        std::uint8_t modtype;
        std::int32_t read;
        std::int16_t slot_after;
    };
    case_ const cases[] = {
        {16, 1500, 0},   // linear: the floor of the mean
        {0, 1085, 1085}, // allpass, coefficient 2801/65536, from a cleared slot
        {24, 1000, 0},   // hold: the first word
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(int{c.modtype});
        int16_program_rig rig(1, c.modtype);
        rig.depth = 65536;
        rig.lfo_out[0] = 32768;
        rig.word(-1890) = 1000;
        rig.word(-1889) = 2000;
        auto const out = rig.run(0);
        ASSERT_FALSE(rig.reads.empty());
        EXPECT_EQ(rig.reads.front(), (tap_trace_entry{468, 32768 - 1670, 0, false, 0}));
        EXPECT_EQ(out.right, 3 * c.read / 4);
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(rig.allpass[0], c.slot_after);
    }
}

TEST(mv2_two_loop_reverbs, line_lengths_at_a_quarter_size)
{
    struct case_ {
        std::uint32_t n, length;
    };
    for (auto const& c : {case_{2, 1}, case_{24, 3}, case_{38, 4}, case_{168, 21}, case_{3220, 402}})
        EXPECT_EQ(line_length(0x2000, c.n), c.length) << c.n;
    EXPECT_EQ(line_length(0x10000, 2), 2u);
    EXPECT_EQ(line_length(0x8000, 2), 1u);
}

TEST(mv2_two_loop_reverbs, take_their_slots_in_table_order_in_the_allpass_kinds_and_none_otherwise)
{
    for (int program : programs) {
        auto const table = reads_of(step_table(program));
        ASSERT_EQ(table.modulated.size(), slot_count(program));
        for (int modtype = 0; modtype < 32; ++modtype) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            int16_program_rig rig(program, static_cast<std::uint8_t>(modtype));
            std::mt19937 random(static_cast<unsigned>(modtype));
            fill_noise(rig.memory, random);
            fill_noise(rig.allpass, random);
            auto const before = rig.allpass;
            rig.depth = 20000;
            (void)rig.run(1000);
            bool const allpass = modtype < 8;
            EXPECT_EQ(rig.slots_used, allpass ? slot_count(program) : 0u);
            ASSERT_EQ(rig.reads.size(), table.modulated.size());
            for (std::size_t i = 0; i < rig.reads.size(); ++i) {
                auto expected = table.modulated[i];
                expected.slot = allpass ? i : 0;
                EXPECT_EQ(rig.reads[i], expected) << "read " << i;
            }
            // Only the program's own slots change.
            EXPECT_TRUE(std::equal(rig.allpass.begin() + static_cast<std::ptrdiff_t>(slot_count(program)),
                                   rig.allpass.end(), before.begin() + static_cast<std::ptrdiff_t>(slot_count(program))));
            if (!allpass) {
                EXPECT_TRUE(rig.allpass == before);
            }
        }
    }
}

TEST(mv2_two_loop_reverbs, read_their_shared_taps_through_the_unit_instances_and_store_in_table_order)
{
    for (int program : programs) {
        SCOPED_TRACE(program);
        auto const table = reads_of(step_table(program));
        int16_program_rig rig(program);
        (void)rig.run(0);
        EXPECT_EQ(rig.writes, table.stores);
        auto const order = std::find_if(mv2_read_orders::read_orders.begin(), mv2_read_orders::read_orders.end(),
                                        [&](auto const& o) { return o.program == program; });
        ASSERT_NE(order, mv2_read_orders::read_orders.end());
        ASSERT_EQ(rig.instances.size(), order->members.size());
        for (std::size_t i = 0; i < order->members.size(); ++i) {
            auto const& m = order->members[i];
            EXPECT_EQ(rig.instances[i], (tap{m.n, m.b, m.k, m.k == 1 || m.k == 3})) << "instance read " << i;
        }
    }
}

TEST(mv2_two_loop_reverbs, no_read_reaches_a_word_that_another_line_stores)
{
    // At 25 % and 200 % every read R of length L below its base B stays in [B - L, B): no other store
    // lands there (as the generator checks its listings).
    for (int program : programs) {
        auto const table = reads_of(step_table(program));
        for (std::uint64_t size : {std::uint64_t{0x2000}, std::uint64_t{0x10000}}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const check = [&](std::int32_t b, std::uint32_t n) {
                std::int32_t const low = b - static_cast<std::int32_t>(line_length(size, n));
                for (std::int32_t w : table.stores) {
                    if (w != b) {
                        EXPECT_FALSE(w >= low && w < b) << "read " << n << " below " << b << " reaches the store at " << w;
                    }
                }
                EXPECT_GE(low, -32767);
            };
            for (auto const& [b, n] : table.plain)
                check(b, n);
            for (auto const& t : table.modulated)
                check(t.b - static_cast<std::int32_t>(delay_words), t.n);
        }
    }
}

// One unmodulated device sample after clear_state holds `word`; the rest is silence.
std::vector<word_pair> impulse_response(int program, float size_percent, std::size_t samples, std::int32_t word)
{
    mv2_words::rig r;
    r.program(program).mode(2).modtype(hold_modtype).mod_amount(0.0f).size(size_percent);
    return mv2_words::run(r, mv2_words::impulse(word, samples));
}

TEST(mv2_two_loop_reverbs, program_9_answers_an_impulse_with_its_low_pass_decay_through_the_direct_path)
{
    auto const out = impulse_response(9, 100.0f, 135, 32767);
    std::vector<std::int32_t> const right_tail{-2185, -1092, -545, -272, -135, -67, -32, -15, -6, -3, 0, 0, 0, 0};
    std::vector<std::int32_t> const left_tail{-2185, -1092, -545, -272, -135};
    for (std::size_t i = 0; i < 135; ++i) {
        std::int32_t const right = i >= 121 ? right_tail[i - 121] : 0;
        std::int32_t const left = i >= 130 ? left_tail[i - 130] : 0;
        EXPECT_EQ(out[i], (word_pair{left, right})) << "sample " << i;
    }
}

TEST(mv2_two_loop_reverbs, program_10_answers_an_impulse_with_single_sample_echoes)
{
    auto const out = impulse_response(10, 100.0f, 170, 32767);
    std::vector<word_pair> expected(170, word_pair{0, 0});
    expected[121][1] = -4372;
    expected[140][1] = -2551;
    expected[159][1] = 1913;
    expected[166][1] = -2551;
    expected[130][0] = -4372;
    expected[149][0] = -2551;
    expected[168][0] = 1913;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out[i], expected[i]) << "sample " << i;
}

TEST(mv2_two_loop_reverbs, each_side_first_answers_at_its_nearest_taps_length)
{
    struct case_ {
        int program;
        float size;
        std::size_t left_at, right_at;
    };
    // 10000 through the diffuser's direct path reaches the loop heads as -1185 (program 1: -1778), of
    // which the first tap passes 9/8 (program 1: 3/4): -1333 either way.
    case_ const cases[] = {
        {11, 100.0f, 130, 121}, {11, 25.0f, 33, 31}, {15, 100.0f, 130, 370}, {15, 25.0f, 33, 93},
        {1, 100.0f, 104, 13},   {27, 100.0f, 130, 370},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.size, std::max(c.left_at, c.right_at) + 1, 10000);
        for (std::size_t side : {0u, 1u}) {
            std::size_t const at = side == 0 ? c.left_at : c.right_at;
            for (std::size_t i = 0; i < at; ++i)
                ASSERT_EQ(out[i][side], 0) << "side " << side << ", sample " << i;
            EXPECT_EQ(out[at][side], -1333) << "side " << side;
        }
    }
}

TEST(mv2_two_loop_reverbs, outputs_sum_fourteen_taps_unlimited)
{
    // Every word at one value: each side is seven times the tap gain of that word, past 16 bits.
    struct case_ {
        int program;
        std::int32_t full, empty; // the side for 32767 and for -32768
    };
    case_ const cases[] = {
        {1, 7 * 24575, 7 * -24576},   {9, 7 * -36862, 7 * 36864},  {10, 7 * 36862, 7 * -36864},
        {11, 258034, 7 * -36864},     {15, 7 * 36862, 7 * -36864}, {27, 7 * 36862, 7 * -36864},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        for (std::int16_t word : {std::int16_t{32767}, std::int16_t{-32768}}) {
            int16_program_rig rig(c.program);
            std::fill(rig.memory.begin(), rig.memory.end(), word);
            auto const out = rig.run(word);
            std::int32_t const expected = word > 0 ? c.full : c.empty;
            EXPECT_EQ(out.left, expected);
            EXPECT_EQ(out.right, expected);
        }
    }
}

TEST(mv2_two_loop_reverbs, an_input_past_16_bits_is_stored_limited)
{
    // Only the input step takes the input itself, so the response is that of the limited word.
    for (int program : programs) {
        SCOPED_TRACE(program);
        for (auto const& [in, stored] : {std::pair{70000, 32767}, std::pair{-70000, -32768}}) {
            int16_program_rig over(program), at_limit(program);
            (void)over.run(in);
            EXPECT_EQ(over.word(0), stored);
            for (int i = 0; i < 400; ++i) {
                auto const a = over.step(i == 0 ? in : 0);
                auto const b = at_limit.step(i == 0 ? stored : 0);
                ASSERT_EQ(a.left, b.left) << "sample " << i;
                ASSERT_EQ(a.right, b.right) << "sample " << i;
            }
            EXPECT_TRUE(over.memory == at_limit.memory);
        }
    }
}

TEST(mv2_two_loop_reverbs, program_27s_longest_loop_read_reaches_402_words_back_at_a_quarter_size)
{
    // A word 402 below loop B's fourth line is that section's tap: 3/4 of it, negated, goes into the
    // fourth allpass, and half of that into loop B's head.
    int16_program_rig rig(27);
    rig.size = 0x2000;
    rig.word(-22718 - 402) = 1000;
    (void)rig.run(0);
    EXPECT_EQ(rig.word(-30558), -750);
    EXPECT_EQ(rig.word(-15602), -375);
    EXPECT_EQ(rig.reads[42], (tap_trace_entry{3220, 32768 - 22718, 1, true, 0}));
}

TEST(mv2_two_loop_reverbs, the_two_reads_of_an_allpass_tap_keep_separate_states)
{
    // Cleared slots give both reads of a tap the same value; seeded ones tell them apart. At depth 0 the
    // allpass coefficient is -11329/65536, so on silent memory a slot of 100 reads floor(17.3) = 17 and one
    // of -100 reads -18, and each read keeps its own result.
    struct case_ {
        int program;
        std::size_t first_slot;
        std::int32_t allpass_line, next_line;
    };
    case_ const cases[] = {{1, 19, -5174, -1670}, {27, 21, -10676, -2864}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        int16_program_rig rig(c.program, allpass_modtype);
        rig.allpass[c.first_slot] = 100;
        rig.allpass[c.first_slot + 1] = -100;
        (void)rig.run(0);
        EXPECT_EQ(rig.reads[c.first_slot].n, rig.reads[c.first_slot + 1].n) << "one tap, read twice";
        EXPECT_EQ(rig.allpass[c.first_slot], 17);
        EXPECT_EQ(rig.allpass[c.first_slot + 1], -18);
        EXPECT_EQ(rig.word(c.allpass_line), -8) << "the first read, halved into the section's sum";
        EXPECT_EQ(rig.word(c.next_line), -18 - 4) << "the second read, and half the sum";
    }
}

TEST(mv2_two_loop_reverbs, silence_into_cleared_memory_stays_silent)
{
    for (int program : programs) {
        SCOPED_TRACE(program);
        mv2_words::rig r;
        r.program(program).mode(2).modtype(0).mod_amount(100.0f).size(150.0f);
        for (auto const& o : r.run(std::vector<float>(3000, 0.0f)))
            ASSERT_EQ(o, (unit_rig::stereo{0.0f, 0.0f}));
        auto const words = r.words16();
        EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](std::int16_t w) { return w == 0; }));
        auto const slots = std::get<std::span<std::int16_t>>(r->allpass_state);
        EXPECT_TRUE(std::all_of(slots.begin(), slots.end(), [](std::int16_t w) { return w == 0; }));
    }
}

TEST(mv2_two_loop_reverbs, the_output_does_not_depend_on_the_block_length)
{
    std::vector<float> input(2000);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    for (std::size_t i = 0; i < 300; ++i)
        input[i] = noise(random);
    for (int program : programs) {
        SCOPED_TRACE(program);
        std::vector<std::vector<unit_rig::stereo>> runs;
        for (unsigned block : {1u, 7u, 32u}) {
            mv2_words::rig r;
            r.program(program).mode(2).modtype(3).mod_amount(70.0f).size(100.0f);
            runs.push_back(r.run(input, block));
        }
        EXPECT_TRUE(runs[0] == runs[1]);
        EXPECT_TRUE(runs[0] == runs[2]);
        float peak = 0.0f;
        for (auto const& o : runs[0])
            peak = std::max({peak, std::fabs(o[0]), std::fabs(o[1])});
        EXPECT_GT(peak, 0.01f) << "the program answers";
    }
}

} // namespace
} // namespace qelm::sarvek
