// What each of the 54 TurboZerb engines costs: the whole effect (resampling to the clock, predelay,
// dynamics, the engine and its output filter) at a 48 kHz host in blocks of 128, a second of noise in,
// every other setting at its default. The arguments are the algorithm and the mode; rt_percent is the
// share of one core's real-time budget.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_algorithm'

#include "turbozerb/effect.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;

namespace tz = qelm::turbozerb;

constexpr int noise_blocks = 375; // one second
constexpr std::int64_t base_clock = 5;
constexpr std::int64_t overclock_3 = 8;

// Arguments: algorithm, mode, clock choice.
void turbozerb_algorithm(benchmark::State& state)
{
    auto const a = static_cast<std::int32_t>(state.range(0));
    auto const mode = static_cast<std::int32_t>(state.range(1));
    tz::warm_clock_designs(rate);
    bench_kit::context context;
    auto fx = std::make_unique<tz::effect>();
    fx->reset(context);
    fx->set_mode(mode);
    fx->set_algorithm(a);
    fx->set_clock_choice(static_cast<std::int32_t>(state.range(2)));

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
    static char const* const modes[] = {"16-bit fixed", "16-bit float", "32-bit float"};
    std::string label = std::string(tz::algorithm_setups[static_cast<std::size_t>(a)].name) + ", " + modes[mode];
    if (state.range(2) != base_clock)
        label += ", clock choice " + std::to_string(state.range(2));
    state.SetLabel(label);
}

std::vector<std::int64_t> every_algorithm()
{
    std::vector<std::int64_t> list;
    for (std::int64_t a = 0; a < static_cast<std::int64_t>(tz::algorithm_count); ++a)
        list.push_back(a);
    return list;
}

BENCHMARK(turbozerb_algorithm)
    ->ArgsProduct({every_algorithm(), {0, 1, 2}, {base_clock}})
    ->Args({static_cast<std::int64_t>(tz::algorithm::vq_rev5_l_hall), 2, overclock_3})
    ->Unit(benchmark::kMicrosecond);

} // namespace
