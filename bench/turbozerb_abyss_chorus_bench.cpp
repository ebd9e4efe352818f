// What "Abyss", "Chorus A" and "Chorus B" cost in each number mode inside the TurboZerb effect: a 48 kHz
// host in blocks of 128, "Base Clock" (25200 Hz inside for Abyss, 23400 Hz for the choruses), noise in,
// the other settings at their defaults. rt_percent is the share of one core's real-time budget.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_algorithm'

#include "turbozerb/effect.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;

constexpr int noise_blocks = 375; // one second

void turbozerb_algorithm(benchmark::State& state)
{
    auto const a = static_cast<std::int32_t>(state.range(0));
    auto const mode = static_cast<std::int32_t>(state.range(1));
    qelm::turbozerb::warm_clock_designs(rate);
    bench_kit::context context;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(context);
    fx->set_mode(mode);
    fx->set_algorithm(a);

    std::vector<float> input(2 * noise_blocks * block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    for (auto& v : input)
        v = unit(random);
    std::array<std::array<float, block>, 2> outputs{};
    float* outs[2] = {outputs[0].data(), outputs[1].data()};

    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {input.data() + 2 * position * block, input.data() + (2 * position + 1) * block};
        fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % noise_blocks;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
    static char const* const labels[] = {"16-bit fixed", "16-bit float", "32-bit float"};
    state.SetLabel(std::string(qelm::turbozerb::algorithm_setups[static_cast<std::size_t>(a)].name) + ", " + labels[mode]);
}
BENCHMARK(turbozerb_algorithm)
    ->ArgsProduct({{static_cast<std::int64_t>(qelm::turbozerb::algorithm::abyss),
                       static_cast<std::int64_t>(qelm::turbozerb::algorithm::chorus_a),
                       static_cast<std::int64_t>(qelm::turbozerb::algorithm::chorus_b)},
        {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
