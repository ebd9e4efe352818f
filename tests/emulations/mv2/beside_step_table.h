#pragma once

// An out-of-line MV2 program on 16 bits word for word beside its step table: the program on the shared
// rig (program_rig.h) and `step_table_machine` on a copy of the same full-scale memory and allpass
// words, 300 device samples with a loud input, the LFO outputs jumping and depth 40000, the write position
// wrapping on the way. Every output pair and every sample's slot count must agree, and at the end every
// word: a term truncated with its neighbour, a store's limited word taken where the table goes on with its
// whole sum, a read out of its order or an exchanged output parts the two.

#include "emulations/mv2/program_rig.h"
#include "emulations/mv2/step_table_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace qelm::sarvek {

// Full-scale noise, the extremes often, so that sums pass 16 bits and the stores limit.
inline void fill_noise(std::span<std::int16_t> words, std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(-32768, 32767);
    std::uniform_int_distribution<int> extreme(0, 7);
    for (auto& w : words) {
        int const e = extreme(random);
        w = static_cast<std::int16_t>(e == 0 ? 32767 : e == 1 ? -32768 : pick(random));
    }
}

// The run in kind `modtype` at `size`; the allpass slots that the last sample took.
inline std::uint64_t run_beside_step_table(int program, std::string_view steps, std::uint8_t modtype,
                                           std::uint64_t size)
{
    std::mt19937 random(static_cast<unsigned>(program * 100 + modtype));
    int16_program_rig rig(program, modtype, size, 0xFFFFFF80u);
    rig.depth = 40000;
    fill_noise(rig.memory, random);
    fill_noise(rig.allpass, random);

    std::vector<std::int16_t> memory = rig.memory;
    std::vector<std::int16_t> allpass = rig.allpass;
    std::variant<std::span<std::int16_t>, std::span<float>> const allpass_state{std::span<std::int16_t>(allpass)};
    std::uint32_t write_pos = rig.write_pos();
    auto reader = make_tap_reader<std::int16_t>(modtype, allpass_state, rig.lfo_out, write_pos);
    mv2_step_tables::machine_context context{rig.depth, rig.size, memory.data(), 0};
    mv2_step_tables::step_table_machine machine(steps, reader, context);

    std::uniform_int_distribution<std::int32_t> input(-70000, 70000);
    std::uniform_int_distribution<std::uint32_t> lfo(0, 65535);
    for (int i = 0; i < 300; ++i) {
        for (auto& o : rig.lfo_out)
            o = lfo(random);
        std::int32_t const in = input(random);
        auto const expected = machine.run(in, write_pos);
        auto const out = rig.step(in);
        ++write_pos;
        EXPECT_EQ(out.left, expected.left) << "sample " << i;
        EXPECT_EQ(out.right, expected.right) << "sample " << i;
        EXPECT_EQ(rig.slots_used, context.allpass_slot) << "sample " << i;
        if (out.left != expected.left || out.right != expected.right || rig.slots_used != context.allpass_slot)
            break;
    }
    EXPECT_TRUE(rig.memory == memory) << "every word as the table leaves it";
    EXPECT_TRUE(rig.allpass == allpass) << "every allpass word as the table leaves it";
    return rig.slots_used;
}

} // namespace qelm::sarvek
