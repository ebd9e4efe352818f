// What the pitch shifters cost at 48 kHz in blocks of 128 with noise in, in settings beyond the
// defaults: the naive shifter at its heaviest (twelve voices at "16x"), and the two library shifters a
// fifth up, whose work comes in bursts (a new analysis frame every so many blocks), so that besides the
// mean share of one core the worst single block counts: rt_percent_worst is that block's time over the
// block's duration.
//
// The *_change rows move the two library shifters through a fixed list of settings as automation does,
// sudden moves across the whole range and small steps, one a second, at 48 kHz in blocks of 128 and at
// 44.1 kHz in blocks of 64. Each move gives two figures: the worst block in the 0.1 s from the change on
// (the hand-over to the library and what the library re-plans in the blocks after it), and the worst
// block of the same setting held (0.3 to 1 s after the change); each is the least of the runs, so that
// a run disturbed by other work on the machine does not decide it. Counters: block_ms, the block's
// duration; change_worst_ms and change_percent, the worst change over all moves, against the block's
// duration; held_worst_ms and held_percent, the worst held setting; change_excess_ms, the most a
// change's worst block took beyond its setting's held worst (what the change itself costs);
// worst_change, the index of the move with the worst change block (SULVETRA_PITCH_MOVES=1 prints every
// move's figures). The *_creation rows time the reset that makes the effect (reset_ms) and the heap it
// holds afterwards (heap_mb).
//
//   build/test/bench/sulvetra_bench --benchmark_filter=pitch

#include "mixer/effect_types.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "effects/stereo_processor.h"
#include "parameters/families.h"
#include "parameters/parameter_table.h"
#include "plugin/processor.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;

namespace fam = qelm::parameters;

constexpr int noise_blocks = 375;

struct parameter_values {
    std::unique_ptr<std::atomic<float>[]> values = std::make_unique<std::atomic<float>[]>(fam::slot_count);
    std::unique_ptr<qelm::processor_params> params = std::make_unique<qelm::processor_params>();

    parameter_values()
    {
        auto p = std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
        for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
            values[slot].store(p->params().source(slot)->load());
            params->source(slot) = &values[slot];
        }
    }
    template <class Family>
    void set(float v)
    {
        values[fam::slot_of<Family>(0)].store(v);
    }
};

template <int Type>
void pitch_shifter(benchmark::State& state, std::function<void(parameter_values&)> const& settings)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    qelm::warm_oversampling_designs(rate);
    parameter_values table;
    settings(table);
    bench_context context;
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);

    std::vector<float> input(2 * noise_blocks * block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : input)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();

    int position = 0;
    auto run = [&] {
        qelm::effect_delivery<Type>::deliver(*effect, *table.params, 0, context);
        float const* ins[2] = {input.data() + 2 * position * block, input.data() + (2 * position + 1) * block};
        fx.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        position = (position + 1) % noise_blocks;
    };
    for (int warm = 0; warm < noise_blocks; ++warm)
        run();

    double worst = 0.0;
    double const start = thread_seconds();
    for (auto _ : state) {
        double const before = thread_seconds();
        run();
        worst = std::max(worst, thread_seconds() - before);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
    }
    double const elapsed = thread_seconds() - start;
    double const block_seconds = static_cast<double>(block) / rate;
    state.counters["rt_percent"] = bench_kit::rt_percent(state, elapsed);
    state.counters["rt_percent_worst"] = 100.0 * worst / block_seconds;
}

// Bytes the heap hands out, in use.
double heap_in_use()
{
    struct mallinfo2 const m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// The block that creates a library shifter builds the library and makes its buffers for every setting
// to come (":Pitch Soundtouch" grows its stage buffers, ":Pitch Rubberband" sizes its stretcher for the
// lowest pitch): the reset's thread time, in milliseconds, and the heap the effect holds after it, at 48
// and 192 kHz, each from a new effect (its buffers come fresh from the heap, as on a switch).
template <int Type>
void library_creation(benchmark::State& state)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    bench_context context(qelm::play_state{}, static_cast<std::uint32_t>(state.range(0)));
    double total = 0.0, held = 0.0;
    for (auto _ : state) {
        double const heap_before = heap_in_use();
        auto effect = std::make_unique<adapter>();
        qelm::stereo_processor<float>& fx = *effect;
        double const before = thread_seconds();
        fx.reset(context);
        total += thread_seconds() - before;
        held += heap_in_use() - heap_before;
        benchmark::DoNotOptimize(effect.get());
    }
    auto const runs = static_cast<double>(state.iterations());
    state.counters["reset_ms"] = 1000.0 * total / runs;
    state.counters["heap_mb"] = held / runs / 1e6;
}
BENCHMARK(library_creation<49>)
    ->Name("pitch/soundtouch_creation")
    ->Arg(48000)
    ->Arg(192000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(library_creation<48>)
    ->Name("pitch/rubberband_creation")
    ->Arg(48000)
    ->Arg(192000)
    ->Unit(benchmark::kMillisecond);

struct pitch_setting {
    float semitones, detune, mode;
};

// Sudden moves across the whole range (both ends, where Rubberband's windows change length three octaves
// down, ratios its resampler approximates with long phase tables) and small steps of detune; each mode
// of both shifters on the way.
constexpr pitch_setting pitch_moves[] = {
    {7.0f, 0.0f, 0.0f},    {7.0f, 0.5f, 2.0f},   {-12.0f, 0.0f, 3.0f},   {-36.0f, -1.0f, 1.0f},
    {36.0f, 1.0f, 3.0f},   {-21.0f, -0.16f, 0.0f}, {-35.0f, 0.0f, 2.0f},  {-33.0f, 0.0f, 2.0f},
    {12.0f, -0.37f, 1.0f}, {0.0f, 0.01f, 0.0f},  {-1.0f, 0.0f, 3.0f},    {0.0f, 0.0f, 0.0f},
};

template <int Type>
void set_pitch(parameter_values& table, pitch_setting const& s)
{
    if constexpr (Type == 48) {
        table.set<fam::rubberband_semitones>(s.semitones);
        table.set<fam::rubberband_detune>(s.detune);
        table.set<fam::rubberband_mode>(s.mode);
    } else {
        table.set<fam::soundtouch_semitones>(s.semitones);
        table.set<fam::soundtouch_detune>(s.detune);
        table.set<fam::soundtouch_mode>(s.mode);
    }
}

template <int Type>
void library_pitch_change(benchmark::State& state)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    auto const sample_rate = static_cast<std::uint32_t>(state.range(0));
    auto const frames = static_cast<int>(state.range(1));
    parameter_values table;
    bench_context context(qelm::play_state{}, sample_rate, static_cast<std::uint32_t>(frames));
    double const block_seconds = static_cast<double>(frames) / sample_rate;
    int const per_setting = static_cast<int>(sample_rate) / frames; // a second
    int const change_blocks = per_setting / 10;
    int const held_from = 3 * per_setting / 10;

    int const input_blocks = 2 * per_setting;
    std::vector<float> input(2 * static_cast<std::size_t>(input_blocks * frames));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : input)
        v = unit(random);
    std::vector<std::vector<float>> outputs(8, std::vector<float>(static_cast<std::size_t>(frames)));
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();

    constexpr std::size_t moves = std::size(pitch_moves);
    double const unset = std::numeric_limits<double>::infinity();
    std::array<double, moves> change_worst, held_worst;
    change_worst.fill(unset);
    held_worst.fill(unset);
    for (auto _ : state) {
        set_pitch<Type>(table, {0.0f, 0.0f, 0.0f});
        auto effect = std::make_unique<adapter>();
        qelm::stereo_processor<float>& fx = *effect;
        fx.reset(context);
        int position = 0;
        auto run = [&] {
            double const before = thread_seconds();
            qelm::effect_delivery<Type>::deliver(*effect, *table.params, 0, context);
            std::size_t const at = 2 * static_cast<std::size_t>(position * frames);
            float const* ins[2] = {input.data() + at, input.data() + at + static_cast<std::size_t>(frames)};
            fx.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2),
                       static_cast<unsigned>(frames));
            position = (position + 1) % input_blocks;
            return thread_seconds() - before;
        };
        for (int warm = 0; warm < per_setting / 2; ++warm)
            run();
        for (std::size_t k = 0; k < moves; ++k) {
            set_pitch<Type>(table, pitch_moves[k]);
            double change = 0.0, held = 0.0;
            for (int b = 0; b < per_setting; ++b) {
                double const t = run();
                if (b < change_blocks)
                    change = std::max(change, t);
                else if (b >= held_from)
                    held = std::max(held, t);
            }
            change_worst[k] = std::min(change_worst[k], change);
            held_worst[k] = std::min(held_worst[k], held);
        }
        benchmark::DoNotOptimize(outputs[0][0]);
        benchmark::ClobberMemory();
    }
    double change = 0.0, held = 0.0, excess = -unset;
    std::size_t worst = 0;
    for (std::size_t k = 0; k < moves; ++k) {
        if (change_worst[k] > change) {
            change = change_worst[k];
            worst = k;
        }
        held = std::max(held, held_worst[k]);
        excess = std::max(excess, change_worst[k] - held_worst[k]);
    }
    if (std::getenv("SULVETRA_PITCH_MOVES") != nullptr)
        for (std::size_t k = 0; k < moves; ++k)
            std::fprintf(stderr, "%s, %d Hz, blocks of %d, move %zu: change %.3f ms, held %.3f ms\n",
                         Type == 48 ? "rubberband" : "soundtouch", static_cast<int>(sample_rate), frames, k,
                         1000.0 * change_worst[k], 1000.0 * held_worst[k]);
    state.counters["block_ms"] = 1000.0 * block_seconds;
    state.counters["change_worst_ms"] = 1000.0 * change;
    state.counters["change_percent"] = 100.0 * change / block_seconds;
    state.counters["held_worst_ms"] = 1000.0 * held;
    state.counters["held_percent"] = 100.0 * held / block_seconds;
    state.counters["change_excess_ms"] = 1000.0 * excess;
    state.counters["worst_change"] = static_cast<double>(worst);
}
BENCHMARK(library_pitch_change<48>)
    ->Name("pitch/rubberband_change")
    ->Args({48000, 128})
    ->Args({44100, 64})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(library_pitch_change<49>)
    ->Name("pitch/soundtouch_change")
    ->Args({48000, 128})
    ->Args({44100, 64})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int const registered = [] {
    benchmark::RegisterBenchmark("pitch/naive_12_voices_16x", pitch_shifter<47>, [](parameter_values& t) {
        t.set<fam::naive_pitch_count>(12.0f);
        t.set<fam::naive_pitch_detune>(0.3f);
        t.set<fam::naive_pitch_amt>(7.0f);
        t.set<fam::naive_pitch_width>(80.0f);
        t.set<fam::naive_pitch_oversample>(4.0f); // "16x"
    });
    benchmark::RegisterBenchmark("pitch/rubberband_fifth_up", pitch_shifter<48>, [](parameter_values& t) {
        t.set<fam::rubberband_semitones>(7.0f);
    });
    benchmark::RegisterBenchmark("pitch/soundtouch_fifth_up", pitch_shifter<49>, [](parameter_values& t) {
        t.set<fam::soundtouch_semitones>(7.0f);
    });
    return 0;
}();

} // namespace
