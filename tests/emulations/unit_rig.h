#pragma once

// A hardware-unit emulation on a test rig: reset at a host rate, settings taken over at once (no fade to
// wait for), and device frames fed straight to the unit's runner, frame by frame or in blocks, with the
// outputs, the delay memory and the positions to read afterwards. Program tests drive one program on
// one engine with it:
//
//     unit_rig::rig<device::mv1> r;
//     r.program(12).mode(4).size(100.0f);      // program 13 on the float engine, 13-bit input
//     auto const out = r.run(impulse(2000));   // one output pair per device frame
//     float const word = r.word(-361);         // the delay memory relative to write_pos
//
// and see which modulated reads a device sample takes, in order, with their allpass slots:
//
//     r.modtype(0).mod_amount(100.0f);
//     auto const frames = r.run_traced({0.5f, 0.0f});
//     EXPECT_EQ(frames[1].taps[0], (tap_trace_entry{722, 29770, 2, false, 0}));

#include "emulations/mfx/programs.h"
#include "emulations/mv1/programs.h"
#include "emulations/mv2/programs.h"
#include "emulations/redidede_emu.h"
#include "emulations/tap_trace.h"

#include "support/dynamics_test_kit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace unit_rig {

using qelm::sarvek::device;
using qelm::sarvek::tap_trace_entry;
using stereo = std::array<float, 2>;

// One device frame run with its reads recorded.
struct traced_frame {
    stereo out;
    std::vector<tap_trace_entry> taps;
    std::uint64_t slots_after = 0; // the allpass slot counter as the frame's program left it
};

template <device Unit>
class rig {
public:
    using unit_type = qelm::sarvek::redidede_emu<Unit, true>;

    explicit rig(std::uint32_t host_rate = 48000) : context_(host_rate)
    {
        unit_->reset(context_);
        take_over();
    }

    unit_type& unit() noexcept { return *unit_; }
    unit_type* operator->() noexcept { return unit_.get(); }
    dynamics_kit::test_context& context() noexcept { return context_; }

    // Commits whatever waits and executes its request now, as the first block after a fade would.
    rig& take_over()
    {
        unit_->fade_remaining = 0;
        unit_->process({}, {}, 0);
        return *this;
    }

    // Choices, each taken over at once (a program change clears the memory and the positions; the
    // others prepare the unit anew).
    rig& program(int index) { return chosen(&unit_type::set_algorithm, index); }
    rig& mode(int index) { return chosen(&unit_type::set_mode, index); }
    rig& modtype(int index) { return chosen(&unit_type::set_modtype, index); }
    rig& clock(int index) { return chosen(&unit_type::set_clock, index); }
    rig& aa(int index) { return chosen(&unit_type::set_aa, index); }

    // Glided settings, set without the glide: the runner sees them from the first frame.
    rig& size(float percent) { return jumped(&unit_type::set_size, percent); }
    rig& predelay(float ms) { return jumped(&unit_type::set_predelay, ms); }
    rig& mod_amount(float percent) { return jumped(&unit_type::set_mod_amount, percent); }

    // The DC blocker's state, so that an input shows unchanged on its first frames.
    rig& clear_dc()
    {
        unit_->dc_state = 0.0f;
        return *this;
    }

    // Device frames through the runner in blocks of `block` (1 to 32); one output pair per input.
    std::vector<stereo> run(std::vector<float> const& inputs, unsigned block = qelm::sarvek::device_block_frames)
    {
        std::vector<stereo> out;
        out.reserve(inputs.size());
        std::vector<float> frames(2 * block);
        for (std::size_t at = 0; at < inputs.size(); at += block) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(block, inputs.size() - at));
            for (unsigned i = 0; i < n; ++i)
                frames[2 * i] = frames[2 * i + 1] = inputs[at + i];
            unit_->run_device_frames(frames.data(), n);
            for (unsigned i = 0; i < n; ++i)
                out.push_back({frames[2 * i], frames[2 * i + 1]});
        }
        return out;
    }

    stereo frame(float input) { return run({input}, 1).front(); }

    // The same through the unit's programs one device frame at a time (the output does not depend on the
    // blocks), each frame's modulated reads recorded as the programs take them. Tracing compiles every
    // program of the unit on both engines once more, so it is defined in unit_rig_traced.h and built once
    // per unit (unit_rig_traced_<unit>.cpp), not in every test that traces.
    std::vector<traced_frame> run_traced(std::vector<float> const& inputs);

    bool integer_memory() const noexcept { return unit_->delay_memory.index() == 0; }

    std::span<std::int16_t> words16() { return std::get<std::span<std::int16_t>>(unit_->delay_memory); }
    std::span<float> words_float() { return std::get<std::span<float>>(unit_->delay_memory); }

    // The delay memory word at write_pos + offset (modulo 32768), whichever engine holds it.
    float word(int offset)
    {
        std::uint32_t const at = (unit_->write_pos + static_cast<std::uint32_t>(offset)) & 0x7fffu;
        return integer_memory() ? static_cast<float>(words16()[at]) : words_float()[at];
    }

private:
    template <class Setter>
    rig& chosen(Setter set, int index)
    {
        (unit_.get()->*set)(index);
        return take_over();
    }
    template <class Setter>
    rig& jumped(Setter set, float value)
    {
        (unit_.get()->*set)(value);
        unit_->run_smoother.value = unit_->run_smoother.target;
        return *this;
    }

    dynamics_kit::test_context context_;
    // The unit holds its resampler by value; tests keep it on the heap.
    std::unique_ptr<unit_type> unit_ = std::make_unique<unit_type>();
};

} // namespace unit_rig
