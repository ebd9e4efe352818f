#pragma once

// The frame every program runner of the three units shares, on either engine. Per block of up to 32
// device frames: the tap reader (the modtype's interpolation and the allpass state, taken once); the
// glide of size, depth and predelay; the predelay read (before the write) and the 10 Hz DC blocker; the
// quantiser of the mode. Per device sample: the run context, the LFO bank, (MV2) the program LFOs and the
// feedback of programs 50 to 69, the unit's program, `write_pos` + 1. At the end the outputs are limited
// to +-S and scaled by 1 / S into the frames, in place. The runners choose the committed program once
// per block: every program has a device-sample loop of its own, its body inlined into it.
//
// Writing a program. A program is a function template over the tap reader and the run context, kept in
// its unit's folder (a header per group of programs sharing a network, as emulations/mv1/programs_1_to_7.h),
// written in the notation of emulations/program_notation.h:
//
//     template <class Reader, class Context, class Sample>
//     output_pair<Sample> program_5(Reader& reader, Context& context, std::uint32_t write_pos, Sample in)
//     {
//         program_memory const m{context, write_pos};
//         m.store(0, in);                                           // M[0] <- in, limited on 16 bits
//         Sample const a = m.behind(2400, 1200);                    // M[2400 - L(1200)]
//         Sample const t = read<program_tap{722, 29770, 2, false}>(m, reader); // T(722, 29770, 2)
//         m.store(2400, div<2>(a) + div<2>(t));                     // each half truncated on 16 bits
//         ...
//         return {left, right};                                     // not limited here
//     }
//
// and it runs once it has its branch in the unit's programs (`unit_programs<...>::program<Index>` in
// emulations/mv1/programs.h, whose header includes the program's):
// `else if constexpr (Index == 4) return program_5(reader, context, u.write_pos, in);`. Its loop is then
// instantiated with the others of its range (emulations/mv1/program_loops.h).
// `Sample` is the engine's: `std::int32_t` on 16-bit words (divide where the network divides,
// truncating) or `float` (a division by a constant as a product with its reciprocal, no limits); `if
// constexpr (std::is_floating_point_v<Sample>)` parts the two where their grouping differs. The reader
// carries the committed modtype's interpolation and the allpass state; every modulated read goes through
// it, in the network's order, since that order assigns the allpass slots. The unit's LFO outputs
// (`u.lfo_out`, `u.program_lfo_out`) are those of the current device sample; `context.size` and
// `context.mod_depth` are its glided size and depth. `in` is the quantised input as the frame hands it:
// unlimited (`sat(in)` gives the 16-bit value that inline networks start from).
//
// Testing a program: tests/emulations/unit_rig.h runs device frames through the unit's programs
// (`rig<device::mv1> r; r.program(4).modtype(0); auto const frames = r.run_traced(inputs);`), each
// frame's output pair with the taps its reads took (N, B, k, inverted and allpass slot, in order).

#include "emulations/program_inline.h"
#include "emulations/redidede_emu.h"
#include "platform/counter_hash.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qelm::sarvek {

// 16-bit delay words; 32-bit integer intermediates, truncating divisions, saturating stores.
struct int16_engine {
    using word = std::int16_t;
    using sample = std::int32_t;
    static constexpr bool floating = false;
};

// Float delay words; single precision throughout, nothing limited before the block end.
struct float_engine {
    using word = float;
    using sample = float;
    static constexpr bool floating = true;
};

// Rebuilt for every device sample and handed to every modulated read and out-of-line program.
template <class Word>
struct run_context {
    std::uint64_t mod_depth; // 16.16, 65536 at full amount
    std::uint64_t size;      // 16.16, 32768 at 100 %
    Word* memory;            // 32768 words, addressed modulo 32768 from `write_pos`
    std::uint64_t allpass_slot;
};

template <class Sample>
struct output_pair {
    Sample left;
    Sample right;
};

namespace runner {

// Rounding to nearest with halves away from zero, as the units' converters round: v plus the largest
// float below one half with the sign of v, truncated.
inline float nearest(float v) noexcept
{
    return std::trunc(v + std::copysign(0.49999997f, v));
}

// A float that holds a whole number as a 32-bit integer; beyond the range (or NaN) at the ends.
inline std::int32_t to_int32(float v) noexcept
{
    if (!(v > -2147483648.0f))
        return INT32_MIN;
    return v < 2147483648.0f ? static_cast<std::int32_t>(v) : INT32_MAX;
}

template <class Engine>
typename Engine::sample to_sample(float whole) noexcept
{
    if constexpr (Engine::floating)
        return whole;
    else
        return to_int32(whole);
}

// A glided value (size or depth) as the unsigned 16.16 number the programs read.
inline std::uint64_t to_fixed(float v) noexcept
{
    return v > 0.0f ? static_cast<std::uint64_t>(std::min(v, 4294967296.0f)) : 0u;
}

// Triangular dither of about +-1 step of the 16-bit scale: the difference of the two halves of the
// counter's hash, -65535 .. 65535.
inline std::int32_t dither_step(std::uint32_t& counter) noexcept
{
    std::uint32_t const h = counter_hash(++counter);
    return static_cast<std::int32_t>(h & 0xffffu) - static_cast<std::int32_t>(h >> 16);
}

// The float nearest 1 / (65535 x 32767).
inline float const dither_scale = std::bit_cast<float>(0x30000180u);

// The float nearest 0.98 / 65536: the loop gain of MV2's feedback at full modulation amount.
inline float const feedback_gain = std::bit_cast<float>(0x377AE148u);

inline constexpr float scale_13_bit = 4095.0f;
inline constexpr float scale_16_bit = 32767.0f;
inline constexpr std::uint8_t full_float_mode = 8;

// Quantises the block's conditioned inputs by the mode and returns the scale S. Mode 8 exactly is left
// as it is on the float engine; every other mode is read by its bits: bit 1 the scale (clear 4095, set
// 32767), bit 0 the extra step (noise shaping at 4095, dither at 32767).
template <class Engine, class Unit>
float quantise(Unit& u, float const* y, typename Engine::sample* q, unsigned count) noexcept
{
    std::uint8_t const mode = u.mode;
    if constexpr (Engine::floating) {
        if (mode == full_float_mode) {
            std::copy_n(y, count, q);
            return 1.0f;
        }
    }
    bool const wide = (mode & 2) != 0;
    bool const extra = (mode & 1) != 0;
    float const scale = wide ? scale_16_bit : scale_13_bit;
    if (!extra) {
        for (unsigned i = 0; i < count; ++i)
            q[i] = to_sample<Engine>(nearest(y[i] * scale));
    } else if (!wide) {
        auto const& c = u.ns_coeffs;
        auto& e = u.ns_errors;
        std::uint32_t quiet = u.ns_zero_run;
        for (unsigned i = 0; i < count; ++i) {
            float const v = y[i] * scale;
            quiet = std::fabs(v) >= 0.5f ? 0u : quiet + 1u;
            float const w = quiet >= 5 ? 0.0f : ((-c[0] * e[0]) - ((e[4] * c[4] + e[3] * c[3]) + (e[2] * c[2] + e[1] * c[1]))) + v;
            float const r = nearest(w);
            e = {r - w, e[0], e[1], e[2], e[3]};
            q[i] = to_sample<Engine>(r);
        }
        u.ns_zero_run = quiet;
    } else {
        for (unsigned i = 0; i < count; ++i) {
            std::int32_t const d = dither_step(u.dither_counter);
            float const v = (static_cast<float>(d) * dither_scale + y[i]) * scale;
            q[i] = to_sample<Engine>(std::clamp(nearest(v), -scale, scale));
        }
    }
    return scale;
}

} // namespace runner

// What a block hands from the frame's prologue to its device-sample loop and on to its epilogue: the
// unit, the block's tap reader, the quantised inputs, the glided sizes and depths, the scale S, and the
// outputs the loop fills in.
template <class Engine, class Unit, class Reader>
struct frame_block {
    using sample = typename Engine::sample;
    using word = typename Engine::word;
    frame_block(Unit& unit, Reader const& block_reader, word* words, unsigned frames) noexcept
        : u(unit), reader(block_reader), memory(words), count(frames)
    {
    }

    Unit& u;
    Reader reader;
    word* memory;
    unsigned count;
    float scale = 1.0f;
    std::array<float, device_block_frames> size, depth;
    std::array<sample, device_block_frames> q;
    std::array<output_pair<sample>, device_block_frames> out;
};

// The device-sample loop of a block: per device sample the run context, the LFO bank, (MV2) the program
// LFOs and the feedback, `program(unit, reader, context, in)`, `write_pos` + 1. It is forced inline into
// each function that runs it, so that a program fixed at build time is one loop with its context in
// registers.
template <class Engine, class Unit, class Reader, class Program>
[[gnu::always_inline]] inline void run_device_samples(frame_block<Engine, Unit, Reader>& b, Program&& program) noexcept
{
    using sample = typename Engine::sample;
    using word = typename Engine::word;
    Unit& u = b.u;
    auto& reader = b.reader;
    float const scale = b.scale;
    float const inverse_scale = 1.0f / scale;
    [[maybe_unused]] float feedback = u.feedback_sample;
    [[maybe_unused]] float const feedback_scaled = runner::feedback_gain * scale;
    for (unsigned i = 0; i < b.count; ++i) {
        run_context<word> context{runner::to_fixed(b.depth[i]), runner::to_fixed(b.size[i]), b.memory, 0};
        // Every program steps the bank, the pass-through and the "future choice" entries included.
        step_lfo_bank<Unit::traits::lfo_triangle_crest>(u.lfo_phases, u.lfo_increments, u.lfo_out, u.modtype);
        sample in = b.q[i];
        bool const program_lfos = Unit::unit == device::mv2 && u.program_lfo_spec_ptr != nullptr;
        if (program_lfos) {
            if ((u.write_pos & 7u) == 0)
                step_program_lfos(*u.program_lfo_spec_ptr, u.program_lfos, u.program_lfo_out);
            // The previous output comes back into the input, with a loop gain of 0.98 at full depth.
            if constexpr (Engine::floating) {
                float const x = feedback_scaled * feedback * b.depth[i] + in;
                float const low = x > -scale ? x : -scale; // a NaN becomes -S
                in = low < scale ? low : scale;
            } else {
                in = std::clamp(in + runner::to_int32(std::trunc(feedback_scaled * feedback * b.depth[i])),
                                static_cast<std::int32_t>(-scale), static_cast<std::int32_t>(scale));
            }
        }
        output_pair<sample> const out = program(u, reader, context, in);
        b.out[i] = out;
        if constexpr (requires { reader.trace.sample_end(context.allpass_slot); })
            reader.trace.sample_end(context.allpass_slot);
        if (program_lfos)
            feedback = (static_cast<float>(out.left) + static_cast<float>(out.right)) * 0.5f * inverse_scale;
        ++u.write_pos;
    }
    u.feedback_sample = feedback;
}

// One block of up to 32 device frames through a unit's programs, rewritten in place: the frame's prologue,
// then `samples(block)`, which runs the device-sample loop, then the outputs limited to +-S and scaled into
// the frames. The tap reader is taken once per block: a unit whose allpass state does not fit its modtype
// and engine (never so once prepared) gives a silent block and changes nothing.
template <class Engine, class Trace, class Unit, class Samples>
void run_frame_blocks(Unit& u, float* frames, unsigned count, typename Engine::word* memory, Samples&& samples,
                      Trace trace) noexcept
{
    using word = typename Engine::word;
    count = std::min(count, device_block_frames);
    if (count == 0)
        return;
    using reader_type = decltype(make_tap_reader<word, Trace>(u.modtype, u.allpass_state, u.lfo_out, u.write_pos, trace));
    frame_block<Engine, Unit, reader_type> b{
        u, make_tap_reader<word, Trace>(u.modtype, u.allpass_state, u.lfo_out, u.write_pos, trace), memory, count};
    if (!b.reader.usable) {
        std::fill_n(frames, 2 * count, 0.0f);
        return;
    }

    std::array<float, device_block_frames> conditioned;
    {
        float_ring& ring = u.predelay_ring;
        float const per_ms = static_cast<float>(u.device_rate) * 0.001f;
        auto const last = static_cast<float>(ring.length - 1);
        float dc = u.dc_state;
        float const dc_coeff = u.dc_coeff;
        for (unsigned i = 0; i < count; ++i) {
            u.run_smoother.step();
            b.size[i] = u.run_smoother.value[Unit::size_lane];
            b.depth[i] = u.run_smoother.value[Unit::depth_lane];
            // The predelay is read before this frame is written: 0 ms delays by one device sample. The
            // delay never reaches past the ring, whatever the glide holds.
            float const d = per_ms * u.run_smoother.value[Unit::predelay_lane];
            auto const delay = d > 0.0f ? static_cast<std::uint32_t>(std::min(d, last)) : 0u;
            std::uint32_t read = ring.write_index - delay;
            if (read > ring.length)
                read += ring.length;
            float const x = ring.data[read * ring.stride];
            conditioned[i] = x - dc;
            dc = (dc - x) * dc_coeff + x;
            std::uint32_t const next = ring.write_index + 1 >= ring.length ? 0 : ring.write_index + 1;
            ring.write_index = next;
            // A non-finite input enters as 0: it would reach the quantiser's float-to-integer conversion,
            // hold the DC blocker's state and sit in a float line for good.
            for (std::uint32_t c = 0; c < ring.stride; ++c) {
                float const v = frames[2 * i + c];
                ring.data[next * ring.stride + c] = std::isfinite(v) ? v : 0.0f;
            }
        }
        u.dc_state = dc;
    }

    float const scale = runner::quantise<Engine>(u, conditioned.data(), b.q.data(), count);
    float const inverse_scale = 1.0f / scale;
    b.scale = scale;

    samples(b);

    for (unsigned i = 0; i < count; ++i) {
        if constexpr (Engine::floating) {
            // -S unless above it, then S unless below it: a NaN leaves as -1.0.
            auto const limited = [scale](float v) {
                float const low = v > -scale ? v : -scale;
                return low < scale ? low : scale;
            };
            frames[2 * i] = limited(b.out[i].left) * inverse_scale;
            frames[2 * i + 1] = limited(b.out[i].right) * inverse_scale;
        } else {
            auto const s = static_cast<std::int32_t>(scale);
            frames[2 * i] = static_cast<float>(std::clamp(b.out[i].left, -s, s)) * inverse_scale;
            frames[2 * i + 1] = static_cast<float>(std::clamp(b.out[i].right, -s, s)) * inverse_scale;
        }
    }
}

// One block through a per-sample dispatch: the frame, with `dispatch(unit, reader, context, in)` on every
// device sample. `trace` sees every modulated read (and, if it has `sample_end`, the allpass slot counter
// after each device sample's program); the tests run a unit's programs so, through `unit_programs` or a
// dispatch of their own.
template <class Engine, class Trace = no_tap_trace, class Unit, class Dispatch>
void run_frame(Unit& u, float* frames, unsigned count, typename Engine::word* memory, Dispatch&& dispatch,
               Trace trace = {}) noexcept
{
    run_frame_blocks<Engine>(u, frames, count, memory, [&dispatch](auto& b) { run_device_samples<Engine>(b, dispatch); },
                             trace);
}

// A unit's programs: `program<Index>(unit, reader, context, sample in)` runs the program at `Index` of the
// unit's program list on one device sample and returns its output pair; every index past the named ones
// runs the "future choice" entry. Each unit defines it for both engines in its own header
// (emulations/mv1/programs.h, mv2/programs.h, mfx/programs.h), as a chain of `if constexpr` on the index,
// one branch a program; a unit's runners and any test that runs them include that header.
template <device Unit, class Engine>
struct unit_programs;

// What a "future choice" entry beyond a unit's program list outputs: nothing runs, both outputs are 0 and
// nothing is stored, while the runner still steps the LFOs and `write_pos`. Every named index has its case.
template <class Sample>
[[nodiscard]] constexpr output_pair<Sample> future_choice() noexcept
{
    return {Sample{}, Sample{}};
}

// The committed program on one device sample, chosen at run time: a call through a table of the unit's
// programs, one function each. The tests run the units' programs so, with readers that trace their reads;
// the plug-in's runners choose the program once per block instead (`program_samples`).
template <device Unit, class Engine>
struct program_dispatch {
    using programs = unit_programs<Unit, Engine>;
    using sample = typename Engine::sample;
    using word = typename Engine::word;
    static constexpr unsigned entries = unit_traits<Unit>::program_count + 1u; // the last: "future choice"

    template <class Reader>
    using step = output_pair<sample> (*)(redidede_emu<Unit, true>&, Reader&, run_context<word>&, sample) noexcept;

    template <std::uint8_t Index, class Reader>
    static output_pair<sample> run(redidede_emu<Unit, true>& u, Reader& reader, run_context<word>& context,
                                   sample in) noexcept
    {
        return programs::template program<Index>(u, reader, context, in);
    }

    template <class Reader>
    output_pair<sample> operator()(redidede_emu<Unit, true>& u, Reader& reader, run_context<word>& context,
                                   sample in) const noexcept
    {
        static constexpr auto table = []<std::uint8_t... I>(std::integer_sequence<std::uint8_t, I...>) {
            return std::array<step<Reader>, entries>{&run<I, Reader>...};
        }(std::make_integer_sequence<std::uint8_t, entries>{});
        return table[std::min<unsigned>(u.program, entries - 1)](u, reader, context, in);
    }
};

// The plug-in's runners: the tap reader without a trace, and one device-sample loop per program.
template <class Engine, class Unit>
using plugin_block = frame_block<Engine, Unit, tap_reader<typename Engine::word>>;

template <class Engine, class Unit>
using sample_loop = void (*)(plugin_block<Engine, Unit>&) noexcept;

// A block's device samples with the program at `Index` fixed at build time: the program's body and the
// blocks it is built from are inlined into this one loop (emulations/program_inline.h), and nothing else
// is, so that each program compiles as a function of its own.
template <class Engine, class Unit, std::uint8_t Index>
[[gnu::noinline]] void program_samples(plugin_block<Engine, Unit>& b) noexcept
{
    using sample = typename Engine::sample;
    using word = typename Engine::word;
    using reader_type = tap_reader<word>;
    struct fixed_program {
        [[QELM_PROGRAM_INLINE]] output_pair<sample> operator()(Unit& u, reader_type& reader, run_context<word>& context,
                                                               sample in) const noexcept
        {
            return unit_programs<Unit::unit, Engine>::template program<Index>(u, reader, context, in);
        }
    };
    run_device_samples<Engine>(b, fixed_program{});
}

// The loops of the programs `First` to `First + Count - 1` of a unit's list, as a table indexed by
// program. Each unit's runners instantiate its ranges in source files of their own, which compile in
// parallel (emulations/mv2/int16_loops_0_to_16.cpp and the like), and declare them `extern template`.
template <class Engine, class Unit, unsigned First, unsigned Count>
sample_loop<Engine, Unit> program_loop_in(unsigned program) noexcept
{
    static constexpr auto loops = []<unsigned... I>(std::integer_sequence<unsigned, I...>) {
        return std::array<sample_loop<Engine, Unit>, Count>{&program_samples<Engine, Unit, First + I>...};
    }(std::make_integer_sequence<unsigned, Count>{});
    return loops[program - First];
}

// The loop of the committed program (index `program_count` for every "future choice" entry). Each unit's
// runners define it for both engines, from the ranges they instantiate.
template <class Engine, class Unit>
sample_loop<Engine, Unit> committed_program_loop(unsigned program) noexcept;

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::run_int16(device_block const& block, std::span<std::int16_t> memory) noexcept
{
    sample_loop<int16_engine, redidede_emu> const loop = committed_program_loop<int16_engine, redidede_emu>(
        std::min<unsigned>(block.unit->program, traits::program_count));
    run_frame_blocks<int16_engine>(*block.unit, block.frames, block.count, memory.data(), loop, no_tap_trace{});
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::run_float(device_block const& block, std::span<float> memory) noexcept
{
    sample_loop<float_engine, redidede_emu> const loop = committed_program_loop<float_engine, redidede_emu>(
        std::min<unsigned>(block.unit->program, traits::program_count));
    run_frame_blocks<float_engine>(*block.unit, block.frames, block.count, memory.data(), loop, no_tap_trace{});
}

} // namespace qelm::sarvek
