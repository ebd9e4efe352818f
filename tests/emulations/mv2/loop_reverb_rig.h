#pragma once

// One of MV2's loop reverbs (2, 3, 12, 13, 21, 22) on the shared rig (program_rig.h), sample after
// sample: hold reads at depth 0 and size 100 % unless changed, a write position past one wrap of the
// memory, outputs unlimited; and the checks that the loop reverbs' tests share.
//
//     loop_reverb_rig b(2);
//     b.word(-25) = 32767;                    // M[-25] of the next sample
//     auto const out = b.step(0);
//     EXPECT_EQ(b.last(-6), -32768);          // M[-6] as that sample left it

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/program_rig.h"
#include "emulations/mv2/read_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qelm::sarvek {

using loop_reverb_rig = int16_program_rig;

// A program's modulated reads as its step table writes them, "T(B, N, k)" or "T(B, N, ~k)" with B from
// -32767 to 0, in order: each as the trace keeps it (B as 0..32767 above `write_pos`) with its slot.
inline std::vector<tap_trace_entry> step_table_reads(std::string const& text)
{
    std::vector<tap_trace_entry> out;
    std::size_t at = 0;
    while ((at = text.find("T(", at)) != std::string::npos) {
        std::size_t const close = text.find(')', at);
        std::string const args = text.substr(at + 2, close - at - 2);
        int b = 0;
        unsigned n = 0, k = 0;
        bool const inverted = args.find('~') != std::string::npos;
        if (inverted)
            std::sscanf(args.c_str(), "%d, %u, ~%u", &b, &n, &k);
        else
            std::sscanf(args.c_str(), "%d, %u, %u", &b, &n, &k);
        out.push_back({n, static_cast<std::int32_t>(static_cast<std::uint32_t>(b) & delay_mask),
                       static_cast<std::uint8_t>(k), inverted, out.size()});
        at = close + 1;
    }
    return out;
}

// A plain read D(B, N) of a program, B from -32767 to 0.
struct plain_read {
    std::int32_t b;
    std::uint32_t n;
};

// The line check on one silent device sample of the rig's program at its size: every read, the
// modulated ones as traced and the plain ones given, against every word the sample writes. A read of N
// at B covers the L(N) words below B; a word that another line writes must not lie among them.
inline std::vector<std::string> reads_into_other_lines(loop_reverb_rig& b, std::vector<plain_read> const& plain)
{
    b.step(0);
    std::vector<plain_read> reads;
    for (auto const& r : b.reads)
        reads.push_back({r.b, r.n});
    reads.insert(reads.end(), plain.begin(), plain.end());
    std::vector<std::string> faults;
    for (auto const& r : reads) {
        std::uint32_t const length = line_length(b.size, r.n);
        for (std::int32_t const c : b.writes) {
            std::uint32_t const below = (static_cast<std::uint32_t>(r.b) - static_cast<std::uint32_t>(c)) & delay_mask;
            if (below != 0 && below <= length)
                faults.push_back("a read of " + std::to_string(r.n) + " at " + std::to_string(r.b) + " reaches " +
                                 std::to_string(c));
        }
    }
    return faults;
}

// What a loop reverb's tests check alike: every modulated read of one device sample as its step table
// writes it, its plain reads, and where its lowest word lies at 200 % (`lowest`) with the word that a
// word of 1000 there gives at `answer_at` after one sample.
struct loop_reverb_facts {
    int program;
    std::string reads;
    std::vector<plain_read> plain;
    std::int32_t lowest;
    std::int32_t answer_at;
    std::int16_t answer;
};

// The reads in step order, each on its own slot in the allpass kinds and none in the others, with the
// tap instances read exactly where and as the unit's read list has them.
inline void expect_reads_in_step_order(loop_reverb_facts const& f)
{
    SCOPED_TRACE(f.program);
    auto const expected = step_table_reads(f.reads);
    loop_reverb_rig b(f.program, allpass_modtype);
    b.depth = 40000;
    b.step(100);
    EXPECT_EQ(b.reads, expected);
    EXPECT_EQ(b.slots_used, expected.size());

    auto const order = std::find_if(mv2_read_orders::read_orders.begin(), mv2_read_orders::read_orders.end(),
                                    [&](auto const& o) { return o.program == f.program; });
    ASSERT_NE(order, mv2_read_orders::read_orders.end());
    EXPECT_EQ(order->slots, expected.size());
    ASSERT_EQ(b.instances.size(), order->members.size());
    for (std::size_t i = 0; i < b.instances.size(); ++i) {
        auto const& m = order->members[i];
        EXPECT_EQ(b.instances[i], (tap{m.n, m.b, m.k, m.k % 2 == 1})) << "member " << i;
    }

    for (std::uint8_t const modtype : {8, 16, 24}) {
        loop_reverb_rig other(f.program, modtype);
        other.step(100);
        EXPECT_EQ(other.reads.size(), expected.size());
        EXPECT_EQ(other.slots_used, 0u);
    }
}

// The line check at 25 % and 200 %, and nothing below the lowest word read at 200 %: with every word below
// it at full scale, silence stays silence; a word at the lowest itself is heard.
inline void expect_lines_apart(loop_reverb_facts const& f)
{
    SCOPED_TRACE(f.program);
    for (std::uint64_t const size : {0x2000u, 0x10000u}) {
        loop_reverb_rig b(f.program, hold_modtype, size);
        EXPECT_EQ(reads_into_other_lines(b, f.plain), std::vector<std::string>{}) << "size " << size;
    }

    // (The memory is a ring: the few words just above `write_pos` that the samples below move onto stay
    // clear.)
    loop_reverb_rig b(f.program, hold_modtype, 0x10000);
    for (std::int32_t o = f.lowest - 1; o >= -32760; --o)
        b.word(o) = 32767;
    for (int i = 0; i < 3; ++i) {
        auto const out = b.step(0);
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(out.right, 0);
    }
    for (std::int32_t o = f.lowest; o <= 0; ++o)
        ASSERT_EQ(b.word(o), 0) << o;

    loop_reverb_rig lowest(f.program, hold_modtype, 0x10000);
    lowest.word(f.lowest) = 1000;
    lowest.step(0);
    EXPECT_EQ(lowest.last(f.answer_at), f.answer);
}

// An input beyond 16 bits is stored limited, and the network hears only the stored word.
inline void expect_wide_input_heard_as_stored(int program)
{
    for (std::int32_t const input : {40000, -70000}) {
        SCOPED_TRACE(testing::Message() << "program " << program << ", input " << input);
        std::int32_t const stored = std::clamp(input, -32768, 32767);
        loop_reverb_rig wide(program, allpass_modtype), clamped(program, allpass_modtype);
        wide.depth = clamped.depth = 30000;
        wide.step(input);
        clamped.step(stored);
        EXPECT_EQ(wide.last(0), stored);
        for (int i = 0; i < 1500; ++i) {
            auto const a = wide.step(0), c = clamped.step(0);
            ASSERT_EQ(a.left, c.left) << i;
            ASSERT_EQ(a.right, c.right) << i;
        }
        EXPECT_EQ(wide.memory, clamped.memory);
        EXPECT_EQ(wide.allpass, clamped.allpass);
    }
}

// Through the runner: silence into cleared memory leaves every word, slot and output at 0 in every kind,
// and blocks of 1, 7 and 32 frames give the same words from the same input.
inline void expect_silence_and_block_independence(int program)
{
    SCOPED_TRACE(program);
    for (int const modtype : {0, 13, 18, 31}) {
        mv2_words::rig r;
        r.program(program).mode(2).modtype(modtype).mod_amount(100.0f).size(200.0f).clear_dc();
        auto const out = r.run(std::vector<float>(3000, 0.0f));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto const& o) { return o[0] == 0.0f && o[1] == 0.0f; }))
            << modtype;
        EXPECT_TRUE(std::all_of(r.words16().begin(), r.words16().end(), [](std::int16_t w) { return w == 0; }));
        if (auto const* slots = std::get_if<std::span<std::int16_t>>(&r->allpass_state)) {
            EXPECT_TRUE(std::all_of(slots->begin(), slots->end(), [](std::int16_t w) { return w == 0; }));
        }
    }

    std::vector<std::int32_t> words(4000);
    std::uint32_t noise = 12345;
    for (auto& w : words) {
        noise = noise * 1664525u + 1013904223u;
        w = static_cast<std::int32_t>(noise >> 16) - 32768;
    }
    std::vector<std::vector<mv2_words::word_pair>> runs;
    for (unsigned const block : {1u, 7u, 32u}) {
        mv2_words::rig r;
        r.program(program).mode(2).modtype(0).mod_amount(80.0f).size(150.0f);
        runs.push_back(mv2_words::run(r, words, block));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    EXPECT_TRUE(std::any_of(runs[0].begin() + 1000, runs[0].end(), [](auto const& o) { return o[0] != 0 && o[1] != 0; }))
        << "the loops ring";
}

// Where each side of a run first answers, and with what.
struct arrival {
    std::size_t at;
    std::int32_t value;
};

inline arrival first_nonzero(std::vector<mv2_words::word_pair> const& out, std::size_t side)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0)
            return {i, out[i][side]};
    return {out.size(), 0};
}

// 10000 at sample 0 through the runner, hold reads without modulation: where each side first answers.
inline void expect_first_arrivals(int program, float size, arrival left, arrival right)
{
    SCOPED_TRACE(testing::Message() << "program " << program << " at " << size << " %");
    mv2_words::rig r;
    r.program(program).mode(2).modtype(24).mod_amount(0.0f).size(size);
    auto const out = mv2_words::run(r, mv2_words::impulse(10000, std::max(left.at, right.at) + 10));
    auto const l = first_nonzero(out, 0), rr = first_nonzero(out, 1);
    EXPECT_EQ(l.at, left.at);
    EXPECT_EQ(l.value, left.value);
    EXPECT_EQ(rr.at, right.at);
    EXPECT_EQ(rr.value, right.value);
}

// Every output tap, the plain ones (given) and the modulated ones (the sample's first `modulated` reads),
// at one word `v`: both outputs are the sum of 3v/4 over their taps, unlimited.
inline output_pair<std::int32_t> outputs_with_taps_at(int program, std::size_t modulated,
                                                      std::vector<plain_read> const& plain_taps, std::int16_t v)
{
    loop_reverb_rig b(program);
    b.step(0);
    std::vector<tap_trace_entry> const taps(b.reads.begin(), b.reads.begin() + static_cast<std::ptrdiff_t>(modulated));
    for (auto const& t : taps)
        b.word(t.b - static_cast<std::int32_t>(line_length(b.size, t.n))) = v;
    for (auto const& t : plain_taps)
        b.word(t.b - static_cast<std::int32_t>(line_length(b.size, t.n))) = v;
    return b.step(0);
}

} // namespace qelm::sarvek
