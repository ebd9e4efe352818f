#pragma once

// One device sample of an MV2 program on 16-bit memory of the test's own making, through the integer
// runner's own dispatch: the words a test places are the words the program reads, with no frame, no
// predelay and no DC blocker around it. Hold kind and no modulation by default, so that every modulated
// read T(B, N, k) is the word L(N) below its base.

#include "emulations/mv2/programs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace mv2_one_sample {

using qelm::sarvek::output_pair;

constexpr std::uint64_t size_100 = 0x8000;

struct sample_rig {
    explicit sample_rig(int program, std::uint32_t write_pos = 5000)
    {
        unit->program = static_cast<std::uint8_t>(program);
        unit->write_pos = write_pos;
    }

    // M[write_pos + offset].
    std::int16_t& at(std::int32_t offset) { return memory[qelm::sarvek::word_index(unit->write_pos, offset)]; }

    output_pair<std::int32_t> run(std::int32_t in)
    {
        using namespace qelm::sarvek;
        std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<std::int16_t>(slots)};
        auto reader = make_tap_reader<std::int16_t>(modtype, allpass, lfo_out, unit->write_pos);
        run_context<std::int16_t> context{depth, size, memory.data(), 0};
        auto const out = unit_programs<device::mv2, int16_engine>{}(*unit, reader, context, in);
        slots_taken = context.allpass_slot;
        return out;
    }

    std::unique_ptr<qelm::sarvek::mv2_unit> unit = std::make_unique<qelm::sarvek::mv2_unit>();
    std::vector<std::int16_t> memory = std::vector<std::int16_t>(qelm::sarvek::delay_words, 0);
    std::vector<std::int16_t> slots = std::vector<std::int16_t>(qelm::sarvek::allpass_slots, 0);
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint64_t size = size_100;
    std::uint64_t depth = 0;
    std::uint8_t modtype = 24;
    std::uint64_t slots_taken = 0;
};

} // namespace mv2_one_sample
