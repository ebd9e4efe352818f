// What "FlutterPlate" costs in each number mode: the whole TurboZerb effect at a 48 kHz host in blocks of
// 128, at "Base Clock" (25200 Hz), on noise, with the resampling, predelay and dynamics around the
// engine. rt_percent is the share of one core's real-time budget.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_flutter_plate'

#include "bench_kit.h"
#include "turbozerb/effect.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

void turbozerb_flutter_plate(benchmark::State& state)
{
    bench_kit::context host;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(host);
    fx->set_algorithm(7);
    fx->set_mode(static_cast<std::int32_t>(state.range(0)));
    fx->set_decay(70.0f);
    fx->set_character(60.0f);
    fx->set_mod(50.0f);

    std::minstd_rand random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::array<std::vector<float>, 2> in;
    for (auto& channel : in) {
        channel.resize(bench_kit::block);
        for (float& v : channel)
            v = noise(random);
    }
    std::array<std::vector<float>, 8> out;
    for (auto& channel : out)
        channel.assign(bench_kit::block, 0.0f);
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < 8; ++c)
        outs[c] = out[c].data();
    std::array<float const*, 2> ins{in[0].data(), in[1].data()};

    double cpu = 0.0;
    for (auto _ : state) {
        double const start = bench_kit::thread_seconds();
        fx->process(qelm::xspan<float*>(outs.data(), 8), qelm::xspan<float const*>(ins.data(), 2), bench_kit::block);
        cpu += bench_kit::thread_seconds() - start;
        benchmark::DoNotOptimize(out[0].data());
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, cpu);
    static constexpr std::array<char const*, 3> modes{"16-bit fixed", "16-bit float", "32-bit float"};
    state.SetLabel(modes[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(turbozerb_flutter_plate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
