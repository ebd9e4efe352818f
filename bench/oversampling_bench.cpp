// What oversampling costs per host block for each amount, what a filter design costs the first time
// and once cached, and what resetting a wrapper (building all its filters) costs with warm designs.

#include "effects/oversampling.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;

struct identity_fx {
    void reset(qelm::plugin_context&) {}
    void process(qelm::xspan<float*>, qelm::xspan<float const*>, unsigned) {}
};


template <class Down>
void process_block(benchmark::State& state)
{
    qelm::warm_oversampling_designs(48000);
    bench_context host;
    qelm::oversampled<identity_fx, Down, float> w;
    w.reset(host);
    w.set(qelm::oversampled_amount_tag{}, static_cast<int>(state.range(0)));
    std::vector<float> in(block, 0.25f);
    std::array<std::vector<float>, 8> out;
    for (auto& o : out)
        o.assign(block, 0.0f);
    float const* ins[2] = {in.data(), in.data()};
    float* outs[8];
    for (std::size_t i = 0; i < out.size(); ++i)
        outs[i] = out[i].data();
    for (auto _ : state) {
        w.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
// Off, 2x, 4x, 8x, 16x, 2x HQ, 16x HQ, 2x Low Lat, 16x HQ Low Lat.
BENCHMARK(process_block<std::true_type>)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(8)->Arg(9)->Arg(16);
BENCHMARK(process_block<std::false_type>)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(8)->Arg(9)->Arg(16);

void design_cold(benchmark::State& state)
{
    auto const c = qelm::oversampling_choice_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto d = qelm::design_oversampling_filters(c.exponent, c.quality, c.low_latency, false, true);
        benchmark::DoNotOptimize(d.taps.data());
    }
}
BENCHMARK(design_cold)->Arg(1)->Arg(4)->Arg(8)->Arg(9)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

void design_cached(benchmark::State& state)
{
    auto const c = qelm::oversampling_choice_of(static_cast<int>(state.range(0)));
    qelm::cached_oversampling_design(c.exponent, c.quality, c.low_latency, false, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(&qelm::cached_oversampling_design(c.exponent, c.quality, c.low_latency, false, true));
}
BENCHMARK(design_cached)->Arg(1)->Arg(16);

void reset_wrapper_warm(benchmark::State& state)
{
    qelm::warm_oversampling_designs(48000);
    bench_context host;
    for (auto _ : state) {
        qelm::oversampled<identity_fx, std::true_type, float> w;
        w.reset(host);
        benchmark::DoNotOptimize(&w);
    }
}
BENCHMARK(reset_wrapper_warm)->Unit(benchmark::kMicrosecond);

void switch_amount(benchmark::State& state)
{
    // Each switch lands on a set that has run before, so its histories are flushed.
    qelm::warm_oversampling_designs(48000);
    bench_context host;
    qelm::oversampled<identity_fx, std::true_type, float> w;
    w.reset(host);
    int const v = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w.set(qelm::oversampled_amount_tag{}, 0);
        w.set(qelm::oversampled_amount_tag{}, v);
    }
}
BENCHMARK(switch_amount)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
