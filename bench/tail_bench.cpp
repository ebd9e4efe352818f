// What finding the plug-in's tail costs the audio thread each block: the bounds of eight effects whose
// bounds take the most arithmetic (a ripple's band poles, a chorus's units, the reverbs' lines).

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

} // namespace
