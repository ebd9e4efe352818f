// The linear-phase crossover at its heaviest: three "48dB/Oct" splits at "20Hz Insane", 48 kHz, blocks
// of 128, noise in. rt_percent is the share of one core's real-time budget, as in effects_bench.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=crossover

#include "effects/eq/linphase_iir_crossover.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t rate = 48000;
constexpr int block = 128;

class bench_context final : public qelm::plugin_context {
public:
    std::uint32_t get_sample_rate() override { return rate; }
    std::uint32_t get_max_block_samples() override { return block; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t) override {}
};

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void linphase_crossover_insane(benchmark::State& state)
{
    constexpr int mode_48db = 3;
    constexpr int quality_20hz_insane = 12;
    bench_context context;
    auto fx = std::make_unique<qelm::sulvetra_linphase_iir_crossover<4u>>();
    fx->reset(context);
    for (int k = 0; k < 3; ++k) {
        fx->set_mode(k, mode_48db);
        fx->set_quality(k, quality_20hz_insane);
    }
    std::vector<float> noise(2 * block * 375);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : noise)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {noise.data() + 2 * position * block, noise.data() + (2 * position + 1) * block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[6][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % 375;
    }
    double const audio_seconds = static_cast<double>(state.iterations()) * block / rate;
    state.counters["rt_percent"] = 100.0 * (thread_seconds() - start) / audio_seconds;
    state.SetLabel("three 48dB/Oct splits at 20Hz Insane, latency " + std::to_string(fx->latency()));
}

BENCHMARK(linphase_crossover_insane);

} // namespace
