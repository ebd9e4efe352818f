#pragma once

// One of MV2's out-of-line step functions on memory of its own, one device sample at a time, outside the
// runner: a delay memory and allpass slots to fill, LFO outputs, depth, size and kind of read, a write
// position (40000 unless given, past one wrap of the memory: only its low 15 bits address), and each
// sample's modulated reads (with their slots), stores and tap-instance reads recorded. Inputs go in and
// outputs come out as the program sees them: on 16 bits not limited, on floats not quantised or scaled.
//
//     int16_program_rig b(44);                    // hold reads, depth 0, size 100 %
//     b.word(20) = -32768;                        // M[20] of the next sample
//     auto const out = b.step(0);                 // one sample; the write position moves on
//     EXPECT_EQ(b.last(4596), 32767);             // M[4596] of the sample just run
//
// The step functions come from one table for each word (program_rig.cpp), so that their recording
// instances are compiled once rather than in every test that runs them.

#include "emulations/mv1_program_rig.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

namespace qelm::sarvek {

template <class Word>
using mv2_recording_context = mv2_program_context<Word, recording_tap_trace, recording_run_context<Word>>;

template <class Word>
using mv2_recording_step = void (*)(tap_sample<Word>, output_pair<tap_sample<Word>>*,
                                    mv2_recording_context<Word> const&);

// The recording instance of an out-of-line program's step function on 16 bits or on floats (the float
// ones taking their arguments in the integer ones' order), or nullptr where the program has none.
mv2_recording_step<std::int16_t> mv2_int16_recording_step(int program);
mv2_recording_step<float> mv2_float_recording_step(int program);

template <class Word>
class mv2_program_rig {
public:
    using word_type = Word;
    using sample = tap_sample<Word>;

    static constexpr std::uint8_t cubic = 8, linear = 16, hold = hold_modtype;

    explicit mv2_program_rig(int program, std::uint8_t modtype = hold_modtype, std::uint64_t size = 0x8000,
                               std::uint32_t write_pos = 40000)
        : modtype(modtype), size(size), step_(recording_step(program))
    {
        unit_->write_pos = write_pos;
        if (step_ == nullptr)
            ADD_FAILURE() << "no out-of-line program " << program;
    }

    // The program on the device sample at the write position, which stays.
    output_pair<sample> run(sample in)
    {
        reads.clear();
        writes.clear();
        instances.clear();
        recording_run_context<Word> run{depth, size, memory.data(), 0, &writes, &instances};
        auto reader = make_tap_reader<Word>(modtype, allpass_state, lfo_out, unit_->write_pos,
                                            recording_tap_trace{&reads});
        mv2_recording_context<Word> const context{*unit_, run, reader};
        output_pair<sample> out{};
        if (step_ != nullptr)
            step_(in, &out, context);
        slots_used = run.allpass_slot;
        return out;
    }

    // The sample, then the write position moved on as the runner moves it.
    output_pair<sample> step(sample in)
    {
        auto const out = run(in);
        ++unit_->write_pos;
        return out;
    }

    // `x` at the first sample, then silence: `samples` output pairs.
    std::vector<output_pair<sample>> impulse(sample x, std::size_t samples)
    {
        std::vector<output_pair<sample>> out;
        out.reserve(samples);
        for (std::size_t t = 0; t < samples; ++t)
            out.push_back(step(t == 0 ? x : sample{}));
        return out;
    }

    // M[o] of the next device sample, and of the one just run.
    Word& word(std::int32_t o) { return memory[word_index(unit_->write_pos, o)]; }
    Word& last(std::int32_t o) { return memory[word_index(unit_->write_pos - 1, o)]; }

    std::uint32_t write_pos() const noexcept { return unit_->write_pos; }
    std::uint32_t length(std::uint32_t n) const { return line_length(size, n); }

    std::vector<Word> memory = std::vector<Word>(delay_words);
    std::vector<Word> allpass = std::vector<Word>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<Word>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint8_t modtype;
    std::uint64_t size;
    std::uint64_t depth = 0;

    std::vector<tap_trace_entry> reads;
    std::vector<std::int32_t> writes;
    std::vector<tap> instances;
    std::uint64_t slots_used = 0;

private:
    static mv2_recording_step<Word> recording_step(int program)
    {
        if constexpr (std::is_same_v<Word, float>)
            return mv2_float_recording_step(program);
        else
            return mv2_int16_recording_step(program);
    }

    mv2_recording_step<Word> step_;
    std::unique_ptr<mv2_unit> unit_ = std::make_unique<mv2_unit>(); // only its write position is read
};

using int16_program_rig = mv2_program_rig<std::int16_t>;
using float_program_rig = mv2_program_rig<float>;

} // namespace qelm::sarvek
