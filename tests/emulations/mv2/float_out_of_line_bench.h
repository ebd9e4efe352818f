#pragma once

// MV2's out-of-line float programs (the reverses 40 to 44 and 46 to 48, the multitaps 92 and 93), one
// device sample at a time as the float runner calls them, outside the runner: a float delay memory to fill, LFO outputs, float allpass slots, a
// write position above 32767 (only its low 15 bits address), and each sample's reads (with their slots),
// stores and tap-instance reads recorded. Inputs go in and outputs come out exactly as the program sees
// them: no quantisation, no limit, no scale.
//
//     float_program_bench b(44);                  // hold reads, depth 0, size 100 %
//     b.word(-7031) = 1.0f;                       // the long tap's word for the next sample
//     auto const out = b.step(0.0f);              // one sample; the write position moves on
//     EXPECT_EQ(out.left, -1.0f);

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

class float_program_bench {
public:
    static constexpr std::uint8_t cubic = 8, linear = 16, hold = 24;

    explicit float_program_bench(int program, std::uint8_t modtype = hold, std::uint64_t size = 0x8000)
        : program_(program), modtype(modtype), size(size)
    {
        unit_->write_pos = 40000;
    }

    output_pair<float> step(float input)
    {
        reads.clear();
        writes.clear();
        instances.clear();
        recording_run_context<float> run{depth, size, memory.data(), 0, &writes, &instances};
        auto reader = make_tap_reader<float>(modtype, allpass_state, lfo_out, unit_->write_pos,
                                             recording_tap_trace{&reads});
        mv2_float_args<recording_tap_trace, recording_run_context<float>> const args{*unit_, run, reader};
        output_pair<float> out{};
        switch (program_) {
        case 40: mv2_float_program_40(&out, &args, input); break;
        case 41: mv2_float_program_41(&out, &args, input); break;
        case 42: mv2_float_program_42(&out, &args, input); break;
        case 43: mv2_float_program_43(&out, &args, input); break;
        case 44: mv2_float_program_44(&out, &args, input); break;
        case 46: mv2_float_program_46(&out, &args, input); break;
        case 47: mv2_float_program_47(&out, &args, input); break;
        case 48: mv2_float_program_48(&out, &args, input); break;
        case 92: mv2_float_program_92(&out, &args, input); break;
        case 93: mv2_float_program_93(&out, &args, input); break;
        default: ADD_FAILURE() << "no out-of-line float program " << program_;
        }
        slots_used = run.allpass_slot;
        ++unit_->write_pos;
        return out;
    }

    // `x` at the first sample, then silence: `samples` output pairs.
    std::vector<output_pair<float>> impulse(float x, std::size_t samples)
    {
        std::vector<output_pair<float>> out;
        out.reserve(samples);
        for (std::size_t t = 0; t < samples; ++t)
            out.push_back(step(t == 0 ? x : 0.0f));
        return out;
    }

    // M[o] of the next device sample, and of the one just run.
    float& word(std::int32_t o) { return memory[word_index(unit_->write_pos, o)]; }
    float& last(std::int32_t o) { return memory[word_index(unit_->write_pos - 1, o)]; }

    std::vector<float> memory = std::vector<float>(delay_words);
    std::vector<float> allpass = std::vector<float>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<float>(allpass)};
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
