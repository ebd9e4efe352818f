#pragma once

// One of MV2's out-of-line programs 47, 48, 92 and 93 on 16-bit memory, one device sample at a time as the
// integer runner calls it, but with the outputs as the program leaves them (unlimited): a delay memory and
// allpass slots to set, LFO outputs, depth, size and modtype, and each sample's modulated reads (with
// their slots), stores and tap-instance reads recorded. The write position moves on after each sample.
//
//     regen_multitap_bench b(92);                 // hold reads, depth 0, size 100 %
//     b.word(-781) = 8192;                        // M[-781] of the next sample
//     auto const out = b.step(0);
//     EXPECT_EQ(out.right, -4096);

#include "emulations/mv1_program_rig.h"
#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace qelm::sarvek {

class regen_multitap_bench {
public:
    explicit regen_multitap_bench(int program, std::uint8_t modtype = hold_modtype, std::uint64_t size = 0x8000,
                                  std::uint32_t write_pos = 0)
        : program_(program), modtype(modtype), size(size)
    {
        unit_->write_pos = write_pos;
    }

    output_pair<std::int32_t> step(std::int32_t x)
    {
        reads.clear();
        writes.clear();
        instances.clear();
        recording_run_context<std::int16_t> run{depth, size, memory.data(), 0, &writes, &instances};
        auto reader = make_tap_reader<std::int16_t>(modtype, allpass_state, lfo_out, unit_->write_pos,
                                                    recording_tap_trace{&reads});
        mv2_int16_context<recording_tap_trace, recording_run_context<std::int16_t>> const context{*unit_, run, reader};
        output_pair<std::int32_t> out{};
        switch (program_) {
        case 47: mv2_int16_program_47(x, &out, context); break;
        case 48: mv2_int16_program_48(x, &out, context); break;
        case 92: mv2_int16_program_92(x, &out, context); break;
        case 93: mv2_int16_program_93(x, &out, context); break;
        default: ADD_FAILURE() << "no out-of-line program " << program_;
        }
        slots_used = run.allpass_slot;
        ++unit_->write_pos;
        return out;
    }

    // M[o] as the next device sample addresses it, and as the last one did.
    std::int16_t& word(std::int32_t o) { return memory[word_index(unit_->write_pos, o)]; }
    std::int16_t& last(std::int32_t o) { return memory[word_index(unit_->write_pos - 1, o)]; }

    std::uint32_t write_pos() const noexcept { return unit_->write_pos; }

private:
    int program_;
    std::unique_ptr<mv2_unit> unit_ = std::make_unique<mv2_unit>(); // only its write position is read

public:
    std::uint8_t modtype;
    std::uint64_t size;
    std::uint64_t depth = 0;
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::vector<std::int16_t> memory = std::vector<std::int16_t>(delay_words);
    std::vector<std::int16_t> allpass = std::vector<std::int16_t>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<std::int16_t>(allpass)};

    std::vector<tap_trace_entry> reads;
    std::vector<std::int32_t> writes;
    std::vector<tap> instances;
    std::uint64_t slots_used = 0;
};

} // namespace qelm::sarvek
