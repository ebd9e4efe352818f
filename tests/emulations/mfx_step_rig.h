#pragma once

// One MFX device sample on a rig of its own: a delay memory of either engine, a run context, the LFO
// outputs and allpass slots of a tap reader of a chosen kind, and the `program_step` a program or a stage
// is written on. Nothing else of a unit is needed, so a test sets exactly the words, the position, the
// size, the depth and the LFO values a case needs.
//
//     mfx_step_rig<std::int16_t> b(tap_kind::hold);
//     b.word(-588) = 100;                         // M[-588] at the current write position
//     auto const y = b.step().modulated(tap{1176, 0, 1, true});

#include "emulations/modulated_tap_read.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <vector>

template <class Word>
class mfx_step_rig {
public:
    using reader_type = qelm::sarvek::tap_reader<Word>;
    using run_type = qelm::sarvek::run_context<Word>;
    struct unit_stub {
        std::uint32_t write_pos = 0;
    };
    using context_type = qelm::sarvek::program_context<unit_stub, reader_type, run_type>;

    explicit mfx_step_rig(qelm::sarvek::tap_kind kind, std::uint64_t size = 32768, std::uint64_t depth = 0)
        : memory(32768), run{depth, size, memory.data(), 0},
          reader{kind, true, kind == qelm::sarvek::tap_kind::allpass ? allpass.data() : nullptr, lfo_out.data(),
                 &unit.write_pos}
    {
    }
    mfx_step_rig(mfx_step_rig const&) = delete;
    mfx_step_rig& operator=(mfx_step_rig const&) = delete;

    // The word at write_pos + offset.
    Word& word(std::int32_t offset) { return memory[(unit.write_pos + static_cast<std::uint32_t>(offset)) & 0x7fffu]; }

    // A step for the current device sample; `next()` ends it as the runner does.
    qelm::sarvek::program_step<context_type> step() { return qelm::sarvek::program_step<context_type>{context}; }
    void next()
    {
        ++unit.write_pos;
        run.allpass_slot = 0;
    }

    std::vector<Word> memory;
    std::array<Word, 128> allpass{};
    std::array<std::uint32_t, 4> lfo_out{32768, 32768, 32768, 32768};
    unit_stub unit;
    run_type run;
    reader_type reader;
    context_type context{unit, run, reader};
};
