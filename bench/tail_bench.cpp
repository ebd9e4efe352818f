// What finding the plug-in's tail costs the audio thread each block: the bounds of eight effects whose
// bounds take the most arithmetic (a ripple's band poles, a chorus's units, the reverbs' lines), and
// the bounds found anew whenever a setting moves (Filter2x's band models, the Dragonfly room's tank and
// the plate's chains).

#include "effects/dragonfly/plate.h"
#include "effects/dragonfly/room_effect.h"
#include "effects/eq/filter2x.h"
#include "mixer/effect_types.h"
#include "mixer/fx_slot.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

class bench_context final : public qelm::plugin_context {
public:
    std::uint32_t get_sample_rate() override { return 48000; }
    std::uint32_t get_max_block_samples() override { return 128; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t) override {}
};

template <int Type>
void put(std::array<qelm::fx_variant, 8>& slots, int channel, bench_context& context)
{
    slots[static_cast<std::size_t>(channel)].emplace<Type>().reset(context);
}

void longest_tail_of_eight_slots(benchmark::State& state)
{
    bench_context context;
    auto held = std::make_unique<std::array<qelm::fx_variant, 8>>(); // effects are held in place: large
    auto& slots = *held;
    put<26>(slots, 0, context); // ":Modulation: Ripple Phaser"
    put<27>(slots, 1, context); // ":Modulation: Ze Big Chorus"
    put<52>(slots, 2, context); // ":Modulation: Qelm Mod"
    put<50>(slots, 3, context); // ":Reverb Qelm Reverb"
    put<34>(slots, 4, context); // ":Reverb Zeq 2"
    put<38>(slots, 5, context); // ":Reverb FDN Verb Riser"
    put<28>(slots, 6, context); // ":Modulation: Ze Little Chorus"
    put<2>(slots, 7, context);  // ":Delay BBD"
    for (auto _ : state)
        benchmark::DoNotOptimize(qelm::longest_effect_tail(slots));
}
BENCHMARK(longest_tail_of_eight_slots);

// A setting that moves every block (automation) makes the bounds that keep what they found start
// again once it has moved past their margin. Filter2x searches for its bound a budget of products for
// each sample it processes: the block's cost is its filtering of 128 silent frames and that budget.
void filter2x_tail_as_a_corner_moves(benchmark::State& state)
{
    bench_context context;
    qelm::filter2x fx;
    fx.reset(context);
    for (auto& b : fx.bands) {
        b.type = static_cast<std::uint8_t>(state.range(0));
        b.resonance = 0.5f;
        b.feedback = 0.3f;
        b.tolerance = 0.5f;
    }
    std::array<float, 2 * 128> silence{};
    float* outs[2] = {silence.data(), silence.data() + 128};
    float const* ins[2] = {silence.data(), silence.data() + 128};
    float hz = 100.0f;
    for (auto _ : state) {
        hz = hz < 1000.0f ? hz * 1.01f : 100.0f;
        for (auto& b : fx.bands)
            b.hz = hz;
        fx.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 128);
        benchmark::DoNotOptimize(fx.tail_seconds());
    }
}
BENCHMARK(filter2x_tail_as_a_corner_moves)->Arg(qelm::filter2x::k35)->Arg(qelm::filter2x::steiner_asym)
    ->Arg(qelm::filter2x::ladder_4pole)->Arg(qelm::filter2x::ladder_2pole);

void room_tail_as_the_decay_moves(benchmark::State& state)
{
    bench_context context;
    auto fx = std::make_unique<qelm::dragonfly::room>();
    fx->reset(context);
    float decay = 0.1f;
    for (auto _ : state) {
        decay = decay < 10.0f ? decay * 1.01f : 0.1f;
        fx->set_parameter(qelm::dragonfly::room::decay, decay);
        benchmark::DoNotOptimize(fx->tail_seconds());
    }
}
BENCHMARK(room_tail_as_the_decay_moves);

void plate_tail_as_the_damping_moves(benchmark::State& state)
{
    bench_context context;
    auto fx = std::make_unique<qelm::dragonfly::plate>();
    fx->reset(context);
    fx->set_parameter(qelm::dragonfly::plate::algorithm, static_cast<float>(state.range(0)));
    float hz = 100.0f;
    for (auto _ : state) {
        hz = hz < 10000.0f ? hz * 1.01f : 100.0f;
        fx->set_parameter(qelm::dragonfly::plate::damp, hz);
        benchmark::DoNotOptimize(fx->tail_seconds());
    }
}
BENCHMARK(plate_tail_as_the_damping_moves)->Arg(0)->Arg(1);

} // namespace
