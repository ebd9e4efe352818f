// What each effect type costs at 48 kHz in blocks of 128 with noise in and default parameters, and what
// the whole plug-in costs with all eight channels active (each running the same effect type, or none).
// The counter rt_percent is the share of one core's real-time budget: 100 means one core is busy all
// the time. The list of benchmarks comes from the effect list, so a new effect joins by existing.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='effect_type|whole_plugin'

#include "mixer/effect_types.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "effects/stereo_processor.h"
#include "parameters/choice_lists.h"
#include "parameters/families.h"
#include "parameters/parameter_table.h"
#include "plugin/processor.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;

namespace fam = qelm::parameters;

using effect_kit::default_parameters;
using effect_kit::defaults;
using effect_kit::make_processor;
using effect_kit::noise;
using effect_kit::noise_blocks;

// The processing thread's own CPU time, so that the load is that of one core whatever else runs.
void report_load(benchmark::State& state, double cpu_seconds)
{
    state.counters["rt_percent"] = bench_kit::rt_percent(state, cpu_seconds);
}

// The effect as the mixer runs it: parameters handed over, then the effect through its interface.
// With `worst_block`, each block is timed on its own and the slowest one is reported as
// worst_block_percent, its share of one block's real-time budget: what a host's deadline sees of an
// effect whose work comes in bursts.
template <int Type>
void run_effect(benchmark::State& state, default_parameters& table, char const* note = "", bool worst_block = false)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    qelm::warm_oversampling_designs(rate);
    bench_context context{bench_kit::playing_at_120()};
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);

    auto const& input = noise();
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    int position = 0;
    double worst = 0.0;
    double const start = thread_seconds();
    for (auto _ : state) {
        double const block_start = worst_block ? thread_seconds() : 0.0;
        qelm::effect_delivery<Type>::deliver(*effect, *table.params, 0, context);
        float const* ins[2] = {input.data() + 2 * position * block, input.data() + (2 * position + 1) * block};
        fx.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % noise_blocks;
        if (worst_block)
            worst = std::max(worst, thread_seconds() - block_start);
    }
    report_load(state, thread_seconds() - start);
    state.counters["latency"] = context.latency();
    if (worst_block)
        state.counters["worst_block_percent"] = 100.0 * worst * rate / block;
    state.SetLabel(std::string(qelm::fx_menu_names[Type]) + (qelm::is_placeholder<qelm::effect_class_t<Type>> ? " (placeholder)" : "") + note);
}

template <int Type>
void effect_type(benchmark::State& state)
{
    run_effect<Type>(state, defaults());
}

// What a reset costs the audio thread (choosing the effect in a channel, or a prepare) at the host rate
// of the argument, once the rate's filter designs are cached; the first reset, which designs them, is
// the counter first_reset_ms.
template <int Type>
void effect_reset(benchmark::State& state)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    bench_context context{bench_kit::playing_at_120(), static_cast<std::uint32_t>(state.range(0))};
    auto effect = std::make_unique<adapter>();
    double const start = thread_seconds();
    effect->reset(context);
    state.counters["first_reset_ms"] = 1000.0 * (thread_seconds() - start);
    for (auto _ : state) {
        effect->reset(context);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(qelm::fx_menu_names[Type]) + ", reset at 120 BPM");
}

// Channel 1's value of a parameter family, in the units the parameter holds.
struct setting {
    std::size_t slot;
    float value;
};

// The effect at chosen settings: the defaults with `settings` laid over them.
template <int Type>
void effect_with(benchmark::State& state, std::vector<setting> const& settings, char const* note, bool worst_block)
{
    default_parameters table;
    for (auto const& s : settings)
        table.values[s.slot].store(s.value);
    run_effect<Type>(state, table, note, worst_block);
}

template <int Type>
void effect_at(benchmark::State& state, std::vector<setting> const& settings, char const* note)
{
    effect_with<Type>(state, settings, note, false);
}

// The effect at chosen settings with its slowest block.
template <int Type>
void effect_worst_block(benchmark::State& state, std::vector<setting> const& settings, char const* note)
{
    effect_with<Type>(state, settings, note, true);
}

template <int Type>
void effect_worst_case(benchmark::State& state, std::vector<setting> const& settings)
{
    effect_at<Type>(state, settings, ", costliest settings");
}

// Four sixth-order Butterworth bands at "16x"; two "Steiner" bands at "16x".
std::vector<setting> eq4x_worst_case()
{
    return {{fam::slot_of<fam::eq4x_upsampling>(0), 4.0f},  {fam::slot_of<fam::eq4x_band1_type>(0), 5.0f},
            {fam::slot_of<fam::eq4x_band2_type>(0), 6.0f},  {fam::slot_of<fam::eq4x_band3_type>(0), 5.0f},
            {fam::slot_of<fam::eq4x_band4_type>(0), 6.0f},  {fam::slot_of<fam::eq4x_band1_q>(0), 6.0f},
            {fam::slot_of<fam::eq4x_band2_q>(0), 6.0f},     {fam::slot_of<fam::eq4x_band3_q>(0), 6.0f},
            {fam::slot_of<fam::eq4x_band4_q>(0), 6.0f}};
}

std::vector<setting> filter2x_worst_case()
{
    return {{fam::slot_of<fam::filter2x_oversampling>(0), 4.0f},
            {fam::slot_of<fam::filter2x_band1_type>(0), 3.0f},
            {fam::slot_of<fam::filter2x_band2_type>(0), 3.0f},
            {fam::slot_of<fam::filter2x_band1_reso>(0), 1.0f},
            {fam::slot_of<fam::filter2x_band2_reso>(0), 1.0f},
            {fam::slot_of<fam::filter2x_band1_drive>(0), 30.0f},
            {fam::slot_of<fam::filter2x_band2_drive>(0), 30.0f}};
}

// "Phaser (ZDF)" with all 21 sections, the drive's second loop solution and the stereo delay, at the
// oversampling choice `amount` (0 "Off" to 4 "16x").
std::vector<setting> mod_worst_case(float amount)
{
    return {{fam::slot_of<fam::mod_oversampling>(0), amount}, {fam::slot_of<fam::mod_mode>(0), 0.0f},
            {fam::slot_of<fam::mod_stages>(0), 100.0f},        {fam::slot_of<fam::mod_drive>(0), 50.0f},
            {fam::slot_of<fam::mod_delay_mode>(0), 1.0f}};
}

void set_plain(qelm::processor& p, std::size_t slot, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(fam::slot_id(slot));
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The plug-in as a host runs it: eight channels, each taking its own input pair to its own output pair
// through effect type `type` (0: none), with channel c's value of each family in `settings` (given for
// channel 1) laid over the defaults.
void whole_plugin_with(benchmark::State& state, int type, std::vector<setting> const& settings, char const* note)
{
    auto p = make_processor();
    for (int c = 0; c < qelm::processor::channels; ++c) {
        set_plain(*p, fam::slot_of<fam::in_selection>(c), static_cast<float>(1 << c));
        set_plain(*p, fam::slot_of<fam::out_selection>(c), static_cast<float>(1 << c));
        set_plain(*p, fam::slot_of<fam::fx_type>(c), static_cast<float>(type));
        for (auto const& s : settings)
            set_plain(*p, s.slot + static_cast<std::size_t>(c), s.value);
    }
    p->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
    juce::MidiBuffer midi;
    auto const& input = noise();
    int position = 0;
    auto fill = [&] {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, input.data() + (2 * position + c % 2) * block, block);
        position = (position + 1) % noise_blocks;
    };
    for (int warm = 0; warm < 16; ++warm) { // effects are created in the first block
        fill();
        p->processBlock(buffer, midi);
    }
    double const start = thread_seconds();
    for (auto _ : state) {
        fill();
        p->processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
    report_load(state, thread_seconds() - start);
    state.SetLabel(type == 0 ? std::string("8 channels, no effect")
                             : "8 channels of " + std::string(qelm::fx_menu_names[static_cast<std::size_t>(type)]) + note);
}

void whole_plugin(benchmark::State& state, int type)
{
    whole_plugin_with(state, type, {}, "");
}

std::string numbered(char const* prefix, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s/%02d", prefix, n);
    return name;
}

int const registered = [] {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (benchmark::RegisterBenchmark(numbered("effect_type", int(I) + 1).c_str(), &effect_type<int(I) + 1>), ...);
    }(std::make_index_sequence<qelm::effect_type_count>{});
    benchmark::RegisterBenchmark((numbered("effect_type", 23) + "/worst").c_str(), effect_worst_case<23>, eq4x_worst_case());
    benchmark::RegisterBenchmark((numbered("effect_type", 37) + "/worst").c_str(), effect_worst_case<37>, filter2x_worst_case());
    // Both bands on the K35 low-pass, which then solve side by side.
    benchmark::RegisterBenchmark((numbered("effect_type", 37) + "/two_k35").c_str(), effect_at<37>,
                                 std::vector<setting>{{fam::slot_of<fam::filter2x_band2_type>(0), 1.0f}}, ", two K35 bands");
    for (int amount = 0; amount <= 4; ++amount)
        benchmark::RegisterBenchmark((numbered("effect_type", 52) + "/worst/" + (amount == 0 ? std::string("off") : std::to_string(1 << amount) + "x")).c_str(),
                                     effect_worst_case<52>, mod_worst_case(float(amount)));
    for (int type = 0; type <= qelm::effect_type_count; ++type)
        benchmark::RegisterBenchmark(numbered("whole_plugin", type).c_str(), whole_plugin, type);
    // Eight MV2 units at their fastest clock ("2x", 63000 Hz), the costliest of the three emulations,
    // running "68. Fast Chorus 1".
    benchmark::RegisterBenchmark((numbered("whole_plugin", 55) + "/2x").c_str(), whole_plugin_with, 55,
                                 std::vector<setting>{{fam::slot_of<fam::redidede2_clock>(0), 5.0f},
                                                      {fam::slot_of<fam::redidede2_algorithm>(0), 68.0f}},
                                 ", \"2x\", \"68. Fast Chorus 1\"");
    // Eight MV1 units at theirs (46800 Hz) on "63. REVERSE - 600 MS", 96 modulated reads a device sample.
    benchmark::RegisterBenchmark((numbered("whole_plugin", 54) + "/2x").c_str(), whole_plugin_with, 54,
                                 std::vector<setting>{{fam::slot_of<fam::redidede_clock>(0), 5.0f},
                                                      {fam::slot_of<fam::redidede_algorithm>(0), 62.0f}},
                                 ", \"63. REVERSE - 600 MS\" at \"2x\"");
    // The reverb behind the fixed-rate resampler: 44056 Hz has the costliest rational stage.
    benchmark::RegisterBenchmark((numbered("effect_type", 50) + "/reset").c_str(), effect_reset<50>)
        ->Arg(44100)
        ->Arg(48000)
        ->Arg(44056)
        ->Unit(benchmark::kMicrosecond);
    // Rubberband starts its stream in the reset, feeding the stretcher its pad, a window and a hop of
    // silence.
    benchmark::RegisterBenchmark((numbered("effect_type", 48) + "/reset").c_str(), effect_reset<48>)
        ->Arg(48000)
        ->Arg(96000)
        ->Arg(192000)
        ->Unit(benchmark::kMicrosecond);
    // Worst cases: the phasers' largest stage counts at "16x".
    benchmark::RegisterBenchmark((numbered("effect_type", 24) + "/worst").c_str(), effect_worst_case<24>,
                                 std::vector<setting>{{fam::slot_of<fam::pelk_phaser_stages>(0), 50.0f},
                                                      {fam::slot_of<fam::pelk_phaser_oversampling>(0), 4.0f}});
    benchmark::RegisterBenchmark((numbered("effect_type", 25) + "/worst").c_str(), effect_worst_case<25>,
                                 std::vector<setting>{{fam::slot_of<fam::myphaser_stages>(0), 15.0f},
                                                      {fam::slot_of<fam::myphaser_topology>(0), 1.0f},
                                                      {fam::slot_of<fam::myphaser_oversampling>(0), 4.0f}});
    benchmark::RegisterBenchmark((numbered("effect_type", 26) + "/worst").c_str(), effect_worst_case<26>,
                                 std::vector<setting>{{fam::slot_of<fam::ripple_control_band_count>(0), 20.0f},
                                                      {fam::slot_of<fam::ripple_oversampling>(0), 4.0f}});
    benchmark::RegisterBenchmark((numbered("effect_type", 26) + "/16x").c_str(), effect_at<26>,
                                 std::vector<setting>{{fam::slot_of<fam::ripple_oversampling>(0), 4.0f}}, ", 16x");
    // Signal Crusher with both interpolating stages, each with its 16th-order low-pass.
    benchmark::RegisterBenchmark((numbered("effect_type", 40) + "/worst").c_str(), effect_worst_case<40>,
                                 std::vector<setting>{{fam::slot_of<fam::signal_crusher_down>(0), 4.0f},
                                                      {fam::slot_of<fam::signal_crusher_dnfilt>(0), 1.0f},
                                                      {fam::slot_of<fam::signal_crusher_up>(0), 2.0f},
                                                      {fam::slot_of<fam::signal_crusher_upfilt>(0), 2.0f}});
    // Atlantis does a frame's two transforms (up to 32768 points) inside one block: the slowest block,
    // at the defaults and with the longest window, the whole shimmer and the fastest drift.
    benchmark::RegisterBenchmark((numbered("effect_type", 29) + "/worst_block").c_str(), effect_worst_block<29>,
                                 std::vector<setting>{}, ", slowest block");
    benchmark::RegisterBenchmark((numbered("effect_type", 29) + "/worst").c_str(), effect_worst_block<29>,
                                 std::vector<setting>{{fam::slot_of<fam::atlantis_window>(0), 500.0f},
                                                      {fam::slot_of<fam::atlantis_shimmer>(0), 1.0f},
                                                      {fam::slot_of<fam::atlantis_shimmer_tone>(0), 0.3f},
                                                      {fam::slot_of<fam::atlantis_detune_spd>(0), 1200.0f}},
                                 ", costliest settings, slowest block");
    return 0;
}();

} // namespace
