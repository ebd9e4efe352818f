// What the TurboZerb block machinery costs per engine block of 32 frames: the companded16 block write
// (one double-precision square root a frame), the interpolated read in each mode's arithmetic, and the
// q27 three-band equaliser, the engine output filter, and the two runners around a pass-through engine
// (their conversions and the filter). Time per iteration is time per block.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_'

#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"
#include "turbozerb/output_filter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

namespace tz = qelm::turbozerb;

// Times the pieces one at a time on deterministic ramps, so that two runs feed the same numbers.
// Each benchmark builds its signal, storage and settings before the loop and leaves the call under
// test, with its barriers, inside it. The delay line, equaliser and filter objects live across
// iterations, so the timing is of a running state and not of a fresh start. One template serves
// the storage types of the interpolated read and another the two runners, and thin wrappers give
// each case its own registered name.
constexpr std::uint32_t frames = 32;
// An allpass record of delay 913 and depth 413 owns 1327 words.
constexpr std::uint16_t delay = 913;
constexpr std::int16_t depth = 413;
// The sum of delay and depth plus one: 913 + 413 + 1 = 1327.
constexpr std::uint32_t line_words = 1327;

// Computes each value from its index instead of adding up steps, so rounding doesn't build up
// along the block. Callers pick from and step so that the ramp stays inside -1 to 1: -0.7 with a
// step of 0.043 ends at -0.7 + 31 * 0.043 = 0.633.
template <class S>
std::array<S, frames> ramp_block(float from, float step)
{
    std::array<S, frames> block{};
    for (std::uint32_t j = 0; j < frames; ++j) {
        float const v = from + step * static_cast<float>(j);
        if constexpr (std::is_same_v<S, tz::q27>)
            block[j] = tz::to_q27(v);
        else
            block[j] = v;
    }
    return block;
}

void turbozerb_companded16_write(benchmark::State& state)
{
    std::vector<tz::companded16> words(line_words);
    tz::delay_line<tz::companded16> line;
    // The line is handed a raw pointer into the vector, so the vector must neither be resized nor
    // die while the line is in use.
    line.carve(words.data(), line_words);
    auto const block = ramp_block<tz::q27>(-0.7f, 0.043f);
    for (auto _ : state) {
        line.write(block.data(), frames);
        // Nothing here reads the words back; the barrier makes the compiler carry out the stores
        // in every iteration.
        benchmark::ClobberMemory();
    }
    state.SetLabel("32 frames");
}
BENCHMARK(turbozerb_companded16_write)->Unit(benchmark::kNanosecond);

template <class W>
void turbozerb_interpolated_read(benchmark::State& state, char const* label)
{
    using sample = tz::sample_of<W>;
    std::vector<W> words(line_words);
    tz::delay_line<W> line;
    line.carve(words.data(), line_words);
    auto const signal = ramp_block<sample>(-0.6f, 0.037f);
    // Fills the line with signal before timing: 1327 / 32 gives 41 whole blocks, 1312 words, and
    // the last 15 words stay as the vector made them.
    for (std::uint32_t k = 0; k < line_words / frames; ++k)
        line.write(signal.data(), frames);
    // Controls across the whole depth, so every read lands somewhere else in the ring.
    auto const control = ramp_block<sample>(0.01f, 0.03f);
    std::array<sample, frames> out{};
    // Kept outside the loop, so a read starts from what the one before it left here.
    sample interpolation_state{};
    for (auto _ : state) {
        line.read_interpolated(out.data(), frames, delay, depth, interpolation_state, control.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(label);
}
void turbozerb_interpolated_read_fixed16(benchmark::State& state)
{
    turbozerb_interpolated_read<tz::companded16>(state, "16-bit fixed, 32 frames");
}
void turbozerb_interpolated_read_float16(benchmark::State& state)
{
    turbozerb_interpolated_read<tz::packed_float16>(state, "16-bit float, 32 frames");
}
void turbozerb_interpolated_read_float32(benchmark::State& state)
{
    turbozerb_interpolated_read<float>(state, "32-bit float, 32 frames");
}
BENCHMARK(turbozerb_interpolated_read_fixed16)->Unit(benchmark::kNanosecond);
BENCHMARK(turbozerb_interpolated_read_float16)->Unit(benchmark::kNanosecond);
BENCHMARK(turbozerb_interpolated_read_float32)->Unit(benchmark::kNanosecond);

void turbozerb_three_band_eq_q27(benchmark::State& state)
{
    auto block = ramp_block<tz::q27>(-0.5f, 0.031f);
    tz::three_band_settings<tz::q27> const settings{90000000, 40000000, 1 << 27, 100000000, 80000000};
    std::array<tz::q27, 2> eq_state{};
    for (auto _ : state) {
        // Source and destination are the same array and the ramp is not reloaded, so each
        // iteration filters the result of the last.
        tz::three_band_eq_q27(block.data(), block.data(), frames, settings, eq_state);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel("32 frames, in place");
}
BENCHMARK(turbozerb_three_band_eq_q27)->Unit(benchmark::kNanosecond);

std::array<tz::float_frame, frames> stereo_block()
{
    std::array<tz::float_frame, frames> block{};
    // One channel rises from -0.3 to 0.32 while the other falls from 0.3 to -0.165, so the two
    // never carry the same signal.
    for (std::uint32_t j = 0; j < frames; ++j)
        block[j] = {0.02f * static_cast<float>(j) - 0.3f, 0.3f - 0.015f * static_cast<float>(j)};
    return block;
}

void turbozerb_output_filter(benchmark::State& state)
{
    tz::output_filter filter;
    filter.set_up(tz::algorithm::ambience, 1.0f / 23400.0f);
    auto const in = stereo_block();
    for (auto _ : state) {
        // The filter overwrites its block, so each pass starts from a fresh copy; that copy is
        // part of the measured time.
        auto block = in;
        filter.process(block.data(), frames, 2.0f);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel("32 stereo frames");
}
BENCHMARK(turbozerb_output_filter)->Unit(benchmark::kNanosecond);

// An engine that leaves its block as it is, so only the runner's own work is measured.
template <tz::algorithm A, class M>
struct pass_through {
    tz::lfo_bank lfo;
    tz::output_filter filter;
    // Frame is deduced from the call, so the same empty body serves both the fixed and the float
    // runner.
    template <class Frame>
    void process(Frame*, std::uint64_t, tz::param_streams const&, float const*) noexcept
    {
    }
};

// The flag picks the engine's number type and the runner together, so the two can't be mismatched.
template <bool fixed>
void turbozerb_runner(benchmark::State& state)
{
    constexpr auto a = tz::algorithm::ambience;
    pass_through<a, std::conditional_t<fixed, tz::fixed16, tz::float32>> engine;
    engine.filter.set_up(a, 1.0f / 23400.0f);
    tz::param_streams streams{};
    float tone[2] = {0.5f, 0.5f};
    auto const in = stereo_block();
    for (auto _ : state) {
        auto block = in;
        // Built anew in each iteration because it points at that iteration's copy of the block;
        // streams and tone are shared by all of them.
        tz::runner_context const context{block.data(), frames, &streams, tone, 23400};
        if constexpr (fixed)
            tz::run_engine_fixed<a>(context, engine);
        else
            tz::run_engine_float<a>(context, engine);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel(fixed ? "16-bit fixed: conversions and filter" : "float: filter");
}
void turbozerb_runner_fixed(benchmark::State& state) { turbozerb_runner<true>(state); }
void turbozerb_runner_float(benchmark::State& state) { turbozerb_runner<false>(state); }
BENCHMARK(turbozerb_runner_fixed)->Unit(benchmark::kNanosecond);
BENCHMARK(turbozerb_runner_float)->Unit(benchmark::kNanosecond);

} // namespace
