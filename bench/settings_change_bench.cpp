// The block that takes an effect's dearest settings change, against the block's time: channel 1 holds
// the effect, reading "In-1" and feeding "Out-1", and the settings move from one state to another and
// back every 60 blocks, handed over as the VST3 wrapper hands a host's changes over (through the
// parameters, before the block). Each block's thread CPU time is taken with its hand-over.
//
// A change that needs room (longer lines, a larger buffer) is asked of the room worker and comes into
// force a lead later (platform/room.h), in the block that takes the room. The blocks run at a real-time
// pace, each started at its time, so that the worker has what a host's clock gives it. A change counts
// from its hand-over until nothing of the processor waits for room any more, and two blocks after.
//
// Counters: change_to_worst_ms and change_back_worst_ms (the worst block of the changes to the second
// state and back), ordinary_worst_ms (the worst of the other blocks), budget_ms (the block's time),
// over_budget (blocks beyond it). Every iteration is a fresh processor; the figures are those of the
// best iteration, so that one disturbed run does not decide them, and change_worst_any_ms the worst
// change block of all. Run it on a quiet core:
//
//   taskset -c 3 build/test/bench/sulvetra_bench --benchmark_filter=settings_change

#include "parameters/choice_lists.h"
#include "plugin/processor.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/room.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int fx_type_choices = 75;
constexpr int blocks_per_state = 100;
constexpr int changes = 15;
constexpr int settle_blocks = 200;

struct setting {
    char const* id;
    char const* text;
};

struct change_case {
    int type;
    std::vector<setting> from;
    std::vector<setting> to;
    int program = 0; // 0: "In-1" through channel 1 to "Out-1"; 1: every bus through its own channel
};

// The normalised value at which `parameter` shows `text`.
float value_showing(juce::RangedAudioParameter& parameter, char const* text)
{
    int const steps = parameter.getNumSteps();
    for (int i = 0; i < steps; ++i) {
        float const value = static_cast<float>(i) / static_cast<float>(steps - 1);
        if (parameter.getText(value, 1024) == text)
            return value;
    }
    return parameter.getValue();
}

struct prepared_setting {
    juce::RangedAudioParameter* parameter;
    float value;
};

std::vector<prepared_setting> prepare(qelm::processor& p, std::vector<setting> const& settings)
{
    std::vector<prepared_setting> prepared;
    for (auto const& s : settings)
        if (auto* parameter = p.get_parameter_state().getParameter(s.id))
            prepared.push_back({parameter, value_showing(*parameter, s.text)});
    return prepared;
}

void hand_over(std::vector<prepared_setting> const& settings)
{
    for (auto const& s : settings)
        if (s.parameter->getValue() != s.value)
            s.parameter->setValueNotifyingHost(s.value);
}

struct run_result {
    double change_to_worst_ms = 0.0;
    double change_back_worst_ms = 0.0;
    double ordinary_worst_ms = 0.0;
    int over_budget = 0;
};

// Whether any part of the processor waits for the room worker.
bool waits_for_room(qelm::processor const& p)
{
    auto const busy = [](qelm::room_lane const& lane) { return lane.asked() != 0 || lane.made(); };
    if (p.routing_waits || p.schedule.pending() || busy(p.lines_room) || busy(p.history_room))
        return true;
    for (auto const& lane : p.effect_rooms)
        if (busy(lane))
            return true;
    return false;
}

run_result run_once(change_case const& c, double rate, int block)
{
    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    p->setCurrentProgram(c.program);
    auto* const type = p->get_parameter_state().getParameter("fx_type_01");
    type->setValueNotifyingHost(static_cast<float>(c.type) / (fx_type_choices - 1));
    p->prepareToPlay(rate, block);
    auto const from = prepare(*p, c.from);
    auto const to = prepare(*p, c.to);
    hand_over(from);

    juce::AudioBuffer<float> buffer(16, block);
    juce::MidiBuffer midi;
    juce::Random noise(7);
    auto fill = [&] {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, 0.25f * (2.0f * noise.nextFloat() - 1.0f));
    };
    for (int b = 0; b < settle_blocks; ++b) {
        fill();
        p->processBlock(buffer, midi);
    }

    double const budget_ms = 1000.0 * block / rate;
    run_result result;
    auto const started = std::chrono::steady_clock::now();
    std::int64_t frame = 0;
    for (int k = 0; k < 2 * changes; ++k) {
        auto const& state = k % 2 == 0 ? to : from;
        int after_room = 0;
        for (int b = 0; b < blocks_per_state; ++b) {
            fill();
            std::this_thread::sleep_until(started + std::chrono::duration<double>(static_cast<double>(frame) / rate));
            frame += block;
            double const start = bench_kit::thread_seconds();
            if (b == 0)
                hand_over(state);
            p->processBlock(buffer, midi);
            double const ms = 1000.0 * (bench_kit::thread_seconds() - start);
            after_room = waits_for_room(*p) ? 0 : after_room + 1;
            bool const changing = b < 4 || after_room <= 2;
            auto& worst = !changing ? result.ordinary_worst_ms
                : k % 2 == 0        ? result.change_to_worst_ms
                                    : result.change_back_worst_ms;
            worst = std::max(worst, ms);
            result.over_budget += ms > budget_ms ? 1 : 0;
        }
    }
    return result;
}

void settings_change(benchmark::State& state, change_case const& c, double rate, int block)
{
    run_result best{1e9, 1e9, 1e9, 1 << 30};
    double change_worst_any = 0.0;
    for (auto _ : state) {
        auto const r = run_once(c, rate, block);
        best.change_to_worst_ms = std::min(best.change_to_worst_ms, r.change_to_worst_ms);
        best.change_back_worst_ms = std::min(best.change_back_worst_ms, r.change_back_worst_ms);
        best.ordinary_worst_ms = std::min(best.ordinary_worst_ms, r.ordinary_worst_ms);
        best.over_budget = std::min(best.over_budget, r.over_budget);
        change_worst_any = std::max({change_worst_any, r.change_to_worst_ms, r.change_back_worst_ms});
    }
    state.counters["change_to_worst_ms"] = best.change_to_worst_ms;
    state.counters["change_back_worst_ms"] = best.change_back_worst_ms;
    state.counters["change_worst_any_ms"] = change_worst_any;
    state.counters["ordinary_worst_ms"] = best.ordinary_worst_ms;
    state.counters["budget_ms"] = 1000.0 * block / rate;
    state.counters["over_budget"] = best.over_budget;
}

// The crossover at its defaults, and with its three splits at the steepest slope and the longest quality.
std::vector<setting> const crossover_defaults = {
    {"lin_iir_crossv_band1_mode", "12dB/Oct"}, {"lin_iir_crossv_band2_mode", "12dB/Oct"},
    {"lin_iir_crossv_band3_mode", "12dB/Oct"}, {"lin_iir_crossv_band1_quality", "180Hz"},
    {"lin_iir_crossv_band2_quality", "400Hz"}, {"lin_iir_crossv_band3_quality", "2.5kHz"}};
std::vector<setting> const crossover_longest = {
    {"lin_iir_crossv_band1_mode", "48dB/Oct"}, {"lin_iir_crossv_band2_mode", "48dB/Oct"},
    {"lin_iir_crossv_band3_mode", "48dB/Oct"}, {"lin_iir_crossv_band1_quality", "20Hz Insane"},
    {"lin_iir_crossv_band2_quality", "20Hz Insane"}, {"lin_iir_crossv_band3_quality", "20Hz Insane"}};

void register_cases()
{
    struct named_case {
        char const* name;
        change_case c;
    };
    static std::vector<named_case> const cases = {
        {"crossover_lin_band_mode_latency",
         {44, {{"lin_iir_crossv_band2_mode", "Off"}}, {{"lin_iir_crossv_band2_mode", "48dB/Oct"}}}},
        {"crossover_lin_longest_latency", {44, crossover_defaults, crossover_longest}},
        // Every bus through its own channel: sixteen alignment lines of the whole latency.
        {"crossover_lin_longest_latency_eight_buses", {44, crossover_defaults, crossover_longest, 1}},
        {"qelm_mod_oversampling_2x", {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "2x"}}}},
        {"qelm_mod_oversampling_2x_hq_low_lat",
         {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "2x HQ Low Lat"}}}},
        {"qelm_mod_oversampling_4x", {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "4x"}}}},
        {"qelm_mod_oversampling_8x", {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "8x"}}}},
        {"qelm_mod_oversampling_16x", {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "16x"}}}},
        {"qelm_mod_oversampling_16x_hq",
         {52, {{"mod_oversampling_01", "Off"}}, {{"mod_oversampling_01", "16x HQ"}}}},
        {"turbozerb_clock_overclock_3",
         {53, {{"turbozerb_clock_01", "Base Clock"}}, {{"turbozerb_clock_01", "Overclock 3"}}}},
        {"turbozerb_clock_downclock_5",
         {53, {{"turbozerb_clock_01", "Base Clock"}}, {{"turbozerb_clock_01", "Downclock 5"}}}},
    };
    struct set_up {
        char const* name;
        double rate;
        int block;
    };
    static constexpr set_up set_ups[] = {{"48k_128", 48000.0, 128}, {"44k1_64", 44100.0, 64}};
    for (auto const& s : set_ups)
        for (auto const& nc : cases)
            benchmark::RegisterBenchmark((std::string("settings_change/") + nc.name + "/" + s.name).c_str(),
                                         [&nc, &s](benchmark::State& state) { settings_change(state, nc.c, s.rate, s.block); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
}

int const registered = (register_cases(), 0);

} // namespace
