// What ":Reverb Qelm TurboZerb" costs with "Comb Hall" in each number mode: the whole effect
// (resampling to the internal clock and back, predelay, dynamics and engine) at a 48 kHz host in blocks
// of 128 at "Base Clock" (23400 Hz), noise in. rt_percent is the share of one core's real-time budget,
// as in effects_bench.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_comb_hall'

#include "bench_kit.h"
#include "turbozerb/effect.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::thread_seconds;

constexpr int blocks_of_noise = 375; // one second

void turbozerb_comb_hall(benchmark::State& state, std::int32_t mode, char const* label)
{
    bench_kit::context context;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(context);
    fx->set_algorithm(3);
    fx->set_mode(mode);
    fx->set_mod(60.0f);
    std::vector<float> noise(2 * block * blocks_of_noise);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    for (auto& v : noise)
        v = unit(random);
    std::array<std::array<float, block>, 2> outputs{};
    std::array<float*, 2> outs{outputs[0].data(), outputs[1].data()};
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {noise.data() + 2 * position * block, noise.data() + (2 * position + 1) * block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[1][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % blocks_of_noise;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
    state.SetLabel(std::string(label) + ", Base Clock, 48 kHz / 128");
}

void turbozerb_comb_hall_fixed16(benchmark::State& state)
{
    turbozerb_comb_hall(state, 0, "Comb Hall, 16-bit fixed");
}
void turbozerb_comb_hall_float16(benchmark::State& state)
{
    turbozerb_comb_hall(state, 1, "Comb Hall, 16-bit float");
}

void turbozerb_comb_hall_float32(benchmark::State& state)
{
    turbozerb_comb_hall(state, 2, "Comb Hall, 32-bit float");
}

BENCHMARK(turbozerb_comb_hall_fixed16);
BENCHMARK(turbozerb_comb_hall_float16);
BENCHMARK(turbozerb_comb_hall_float32);

} // namespace
