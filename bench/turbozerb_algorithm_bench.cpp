// What the TurboZerb algorithms cost in each number mode: the whole effect (resampling to "Base Clock",
// the engine and its output filter) at a 48 kHz host in blocks of 128, noise in, every other setting at
// its default. The argument is the mode; rt_percent is the share of one core's real-time budget.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_algorithm'

#include "turbozerb/turbozerb.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int base_clock = 5;

template <int Algorithm, int Clock = base_clock>
void turbozerb_algorithm(benchmark::State& state)
{
    bench_kit::context context;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(context);
    fx->set_algorithm(Algorithm);
    fx->set_mode(static_cast<std::int32_t>(state.range(0)));
    fx->set_clock_choice(Clock);

    std::vector<float> left(bench_kit::block), right(bench_kit::block);
    std::vector<float> out_left(bench_kit::block), out_right(bench_kit::block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float* outs[2] = {out_left.data(), out_right.data()};
    float const* ins[2] = {left.data(), right.data()};

    double cpu_seconds = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < bench_kit::block; ++i) {
            left[i] = unit(random);
            right[i] = unit(random);
        }
        double const start = bench_kit::thread_seconds();
        fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), bench_kit::block);
        cpu_seconds += bench_kit::thread_seconds() - start;
        benchmark::DoNotOptimize(out_left.data());
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, cpu_seconds);
    static char const* const modes[] = {"16-bit fixed", "16-bit float", "32-bit float"};
    state.SetLabel(modes[state.range(0)]);
}
constexpr int room = 1;
constexpr int hall = 2;
constexpr int comb_hall = 3;
constexpr int comb_arena = 4;
constexpr int echo_verb = 5;
constexpr int ping_pong = 6;
constexpr int vq_midi_49 = 11;
constexpr int vq_midi_50 = 12;
constexpr int vq_dre_a = 13;
constexpr int vq_dre_b = 14;
BENCHMARK(turbozerb_algorithm<room>)->Name("turbozerb_algorithm/room")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<hall>)->Name("turbozerb_algorithm/hall")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<comb_hall>)->Name("turbozerb_algorithm/comb_hall")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<echo_verb>)->Name("turbozerb_algorithm/echo_verb")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<ping_pong>)->Name("turbozerb_algorithm/ping_pong")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<comb_arena>)->Name("turbozerb_algorithm/comb_arena")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<vq_midi_49>)->Name("turbozerb_algorithm/vq_midi_49")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<vq_midi_50>)->Name("turbozerb_algorithm/vq_midi_50")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<17>)->Name("turbozerb_algorithm/vq_rev5_l_hall")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<17, 8>)->Name("turbozerb_algorithm/vq_rev5_l_hall/overclock_3")->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<vq_dre_a>)->Name("turbozerb_algorithm/vq_dre_a")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<vq_dre_b>)->Name("turbozerb_algorithm/vq_dre_b")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<15>)->Name("turbozerb_algorithm/vq_dre_c")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(turbozerb_algorithm<16>)->Name("turbozerb_algorithm/vq_dre_d")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
