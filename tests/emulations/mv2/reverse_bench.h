#pragma once

// MV2's reverse programs 40 to 44 and 46 on 16-bit memory, one device sample at a time as the integer
// runner calls their step functions, outside the runner: a delay memory to fill, LFO outputs, the
// allpass slots, a write position above 32767 (only its low 15 bits address), and each sample's reads
// (with their slots), stores and tap-instance reads recorded. The outputs come back unlimited.
//
//     reverse_bench b(44);                        // hold reads, depth 0, size 100 %
//     b.word(20) = -32768;                        // M[20] of the next sample, R(22, 4) at 100 %
//     auto const out = b.step(0);                 // one sample; the write position moves on
//     EXPECT_EQ(b.last(4596), 32767);             // M[4596] of the sample just run

#include "emulations/mv1_program_rig.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace qelm::sarvek {

inline constexpr std::uint8_t cubic_modtype = 8, linear_modtype = 16;

class reverse_bench {
public:
    using word_type = std::int16_t;

    explicit reverse_bench(int program, std::uint8_t modtype = hold_modtype, std::uint64_t size = 0x8000)
        : program_(program), modtype(modtype), size(size)
    {
        unit_->write_pos = 40000;
    }

    output_pair<std::int32_t> step(std::int32_t input)
    {
        reads.clear();
        writes.clear();
        instances.clear();
        recording_run_context<word_type> run{depth, size, memory.data(), 0, &writes, &instances};
        auto reader = make_tap_reader<word_type>(modtype, allpass_state, lfo_out, unit_->write_pos,
                                            recording_tap_trace{&reads});
        mv2_int16_context<recording_tap_trace, recording_run_context<word_type>> const context{*unit_, run, reader};
        output_pair<std::int32_t> out{};
        switch (program_) {
        case 40: mv2_int16_program_40(input, &out, context); break;
        case 41: mv2_int16_program_41(input, &out, context); break;
        case 42: mv2_int16_program_42(input, &out, context); break;
        case 43: mv2_int16_program_43(input, &out, context); break;
        case 44: mv2_int16_program_44(input, &out, context); break;
        case 46: mv2_int16_program_46(input, &out, context); break;
        default: ADD_FAILURE() << "no reverse program " << program_;
        }
        slots_used = run.allpass_slot;
        ++unit_->write_pos;
        return out;
    }

    // `x` at the first sample, then silence: `samples` output pairs.
    std::vector<output_pair<std::int32_t>> impulse(std::int32_t x, std::size_t samples)
    {
        std::vector<output_pair<std::int32_t>> out;
        out.reserve(samples);
        for (std::size_t t = 0; t < samples; ++t)
            out.push_back(step(t == 0 ? x : 0));
        return out;
    }

    // M[o] of the next device sample, and of the one just run.
    word_type& word(std::int32_t o) { return memory[word_index(unit_->write_pos, o)]; }
    word_type& last(std::int32_t o) { return memory[word_index(unit_->write_pos - 1, o)]; }

    std::uint32_t length(std::uint32_t n) const { return line_length(size, n); }

    std::vector<word_type> memory = std::vector<word_type>(delay_words);
    std::vector<word_type> allpass = std::vector<word_type>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<word_type>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};

private:
    std::unique_ptr<mv2_unit> unit_ = std::make_unique<mv2_unit>();
    int program_;

public:
    std::uint8_t modtype;
    std::uint64_t size;
    std::uint64_t depth = 0;

    std::vector<tap_trace_entry> reads;
    std::vector<std::int32_t> writes;
    std::vector<tap> instances;
    std::uint64_t slots_used = 0;
};

} // namespace qelm::sarvek
