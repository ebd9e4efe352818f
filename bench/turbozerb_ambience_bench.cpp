// What TurboZerb costs playing "Ambience" in each number mode: the whole effect (resampling to the
// "Base Clock" of 23400 Hz and back, predelay, dynamics, engine and output filter) on noise at a 48 kHz
// host in blocks of 128, every setting at its default but the mode. rt_percent is the share of one core.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_ambience'

#include "bench_kit.h"
#include "turbozerb/effect.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t noise_blocks = 64;

std::vector<float> noise_input()
{
    std::vector<float> x(2 * noise_blocks * bench_kit::block);
    std::uint32_t s = 12345u;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float>(s >> 8) * 0x1p-23f - 1.0f);
    }
    return x;
}

void turbozerb_ambience(benchmark::State& state, std::int32_t mode, char const* label)
{
    qelm::turbozerb::warm_clock_designs(bench_kit::rate);
    bench_kit::context context;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(context);
    fx->set_mode(mode);
    auto const input = noise_input();
    std::array<std::array<float, bench_kit::block>, 2> outputs{};
    std::array<float*, 2> outs{outputs[0].data(), outputs[1].data()};
    std::uint32_t position = 0;
    double const start = bench_kit::thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {input.data() + 2 * position * bench_kit::block,
            input.data() + (2 * position + 1) * bench_kit::block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2),
            bench_kit::block);
        benchmark::DoNotOptimize(outputs[0][bench_kit::block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % noise_blocks;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, bench_kit::thread_seconds() - start);
    state.SetLabel(label);
}

void turbozerb_ambience_fixed16(benchmark::State& state) { turbozerb_ambience(state, 0, "16-bit fixed"); }
void turbozerb_ambience_float16(benchmark::State& state) { turbozerb_ambience(state, 1, "16-bit float"); }
void turbozerb_ambience_float32(benchmark::State& state) { turbozerb_ambience(state, 2, "32-bit float"); }
BENCHMARK(turbozerb_ambience_fixed16)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_ambience_float16)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_ambience_float32)->Unit(benchmark::kMicrosecond);

} // namespace
