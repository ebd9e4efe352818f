// What the hardware-unit emulations cost. `emulation_units` runs eight MV2 units at "2x" (63000 Hz, the
// fastest clock of the three units) running "68. Fast Chorus 1" in a 48 kHz host in blocks of 128, a
// second of noise in, in one converter mode (the argument): the frame's whole path (input stage, both
// conversions, the runner frame with the program LFOs and the feedback, the mix) around the program.
// rt_percent is the share of one core for all eight. `emulation_mv1_programs` does the same with eight
// MV1 units running one of their reverb programs, `emulation_mfx_programs` with eight MFX units on one of
// their programs at "1x" or "2x", `emulation_mv2_programs` with eight MV2 units running one of the
// programs generated from their listings or called out of line. `emulation_prepare`
// is what a request to prepare anew (a clock change) costs the audio thread once the designs are warm,
// with the first, cold preparation as first_prepare_ms; `emulation_warm_designs` is the processor's
// warm-up of every clock and quality of the three units at a host rate, the first (cold) one as
// first_warm_ms.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='emulation'

#include "emulations/redidede_emu.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using qelm::sarvek::mv2_unit;

constexpr int two_x = 5;
constexpr int units = 8;
constexpr int fast_chorus_1 = 68;

// Eight units of one kind, set up by `setup`, through a second of noise at the host rate in blocks of 128;
// rt_percent is the share of one core for all eight.
template <class Unit, class Setup>
void run_eight(benchmark::State& state, Setup&& setup)
{
    qelm::sarvek::warm_designs(rate);
    bench_kit::context context;
    std::vector<std::unique_ptr<Unit>> fx;
    for (int k = 0; k < units; ++k) {
        auto& u = *fx.emplace_back(std::make_unique<Unit>());
        u.reset(context);
        u.set_clock(two_x);
        setup(u);
        u.fade_remaining = 0;
        u.process({}, {}, 0);
    }
    std::array<std::array<float, block>, 2> outputs{};
    float* outs[2] = {outputs[0].data(), outputs[1].data()};
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {effect_kit::noise_block(position, 0), effect_kit::noise_block(position, 1)};
        for (auto& u : fx)
            u->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % effect_kit::noise_blocks;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
}

// Arguments: the converter mode.
void emulation_units(benchmark::State& state)
{
    auto const mode = static_cast<std::int32_t>(state.range(0));
    run_eight<mv2_unit>(state, [&](mv2_unit& u) {
        u.set_algorithm(fast_chorus_1);
        u.set_mode(mode);
    });
    state.SetLabel("8 x MV2 at \"2x\", \"68. Fast Chorus 1\", mode " + std::to_string(mode));
}

// Arguments: the program's index, the converter mode, the modtype; full modulation amount. MV1's "2x" is
// 46800 Hz.
void emulation_mv1_programs(benchmark::State& state)
{
    auto const program = static_cast<std::int32_t>(state.range(0));
    auto const mode = static_cast<std::int32_t>(state.range(1));
    auto const modtype = static_cast<std::int32_t>(state.range(2));
    run_eight<qelm::sarvek::mv1_unit>(state, [&](qelm::sarvek::mv1_unit& u) {
        u.set_algorithm(program);
        u.set_mode(mode);
        u.set_modtype(modtype);
        u.set_mod_amount(100.0f);
    });
    state.SetLabel("8 x MV1 at \"2x\", program " + std::to_string(program + 1) + ", mode " + std::to_string(mode) +
                   ", modtype " + std::to_string(modtype));
}

// Arguments: the program's index, the converter mode, the modtype, the clock; full modulation amount.
// MFX's "1x" is 23400 Hz, its "2x" 46800 Hz.
void emulation_mfx_programs(benchmark::State& state)
{
    auto const program = static_cast<std::int32_t>(state.range(0));
    auto const mode = static_cast<std::int32_t>(state.range(1));
    auto const modtype = static_cast<std::int32_t>(state.range(2));
    auto const clock = static_cast<std::int32_t>(state.range(3));
    run_eight<qelm::sarvek::mfx_unit>(state, [&](qelm::sarvek::mfx_unit& u) {
        u.set_clock(clock);
        u.set_algorithm(program);
        u.set_mode(mode);
        u.set_modtype(modtype);
        u.set_mod_amount(100.0f);
    });
    state.SetLabel("8 x MFX at \"" + std::string(clock == two_x ? "2x" : "1x") + "\", program " +
                   std::to_string(program + 1) + ", mode " + std::to_string(mode) + ", modtype " +
                   std::to_string(modtype));
}

// Arguments: the program's index, the converter mode, the modtype; full modulation amount.
void emulation_mv2_programs(benchmark::State& state)
{
    auto const program = static_cast<std::int32_t>(state.range(0));
    auto const mode = static_cast<std::int32_t>(state.range(1));
    auto const modtype = static_cast<std::int32_t>(state.range(2));
    run_eight<mv2_unit>(state, [&](mv2_unit& u) {
        u.set_algorithm(program);
        u.set_mode(mode);
        u.set_modtype(modtype);
        u.set_mod_amount(100.0f);
    });
    state.SetLabel("8 x MV2 at \"2x\", program " + std::to_string(program) + ", mode " + std::to_string(mode) +
                   ", modtype " + std::to_string(modtype));
}

// The first time `work` runs for `key` in this process, in ms of thread time: the cost on a cold design
// cache (the benchmark library calls a benchmark more than once).
template <class Work>
double first_time_ms(std::uint32_t key, Work&& work)
{
    static std::map<std::uint32_t, double> first;
    double const start = thread_seconds();
    work();
    double const ms = 1000.0 * (thread_seconds() - start);
    return first.emplace(key, ms).first->second;
}

// Argument: the host rate. Alternates MV1 between "1x" and "2x", each a full preparation.
void emulation_prepare(benchmark::State& state)
{
    auto const host = static_cast<std::uint32_t>(state.range(0));
    bench_kit::context context{{}, host};
    auto u = std::make_unique<qelm::sarvek::mv1_unit>();
    state.counters["first_prepare_ms"] = first_time_ms(host, [&] { u->reset(context); });
    qelm::sarvek::warm_designs(host);
    int clock = 3;
    for (auto _ : state) {
        clock = clock == 3 ? two_x : 3;
        u->set_clock(clock);
        u->fade_remaining = 0;
        u->process({}, {}, 0);
        benchmark::ClobberMemory();
    }
    state.counters["block_ms"] = 1000.0 * block / static_cast<double>(state.range(0));
}

void emulation_warm_designs(benchmark::State& state)
{
    auto const host = static_cast<std::uint32_t>(state.range(0));
    state.counters["first_warm_ms"] = first_time_ms(host + 1, [&] { qelm::sarvek::warm_designs(host); });
    for (auto _ : state)
        qelm::sarvek::warm_designs(host);
}

int const registered = [] {
    benchmark::RegisterBenchmark("emulation_units", emulation_units)->Arg(0)->Arg(3)->Arg(8);
    // Program 14, a network of 29 modulated reads per device sample, in each interpolation on both engines;
    benchmark::RegisterBenchmark("emulation_mv1_programs", emulation_mv1_programs)
        ->Args({13, 2, 0})
        ->Args({13, 2, 8})
        ->Args({13, 2, 24})
        ->Args({13, 6, 0})
        ->Args({13, 6, 8})
        ->Args({13, 6, 24})
        // Programs 19 and 22, a chain into a line of sections: 26 and 25 modulated reads per device sample.
        ->Args({18, 2, 0})
        ->Args({18, 6, 0})
        ->Args({21, 2, 0})
        ->Args({21, 6, 0})
        // Program 20, the chain-and-loop network at its largest: 27 modulated reads per device sample.
        ->Args({19, 2, 0})
        ->Args({19, 2, 8})
        ->Args({19, 2, 24})
        ->Args({19, 6, 0})
        ->Args({19, 6, 8})
        ->Args({19, 6, 24})
        // Program 46, the halls' network: 26 modulated reads per device sample.
        ->Args({45, 2, 0})
        ->Args({45, 2, 8})
        ->Args({45, 2, 24})
        ->Args({45, 6, 0})
        ->Args({45, 6, 8})
        ->Args({45, 6, 24})
        // Program 59, "59. Gated 600 MS": 97 modulated reads per device sample, the most of any MV1 program.
        ->Args({58, 2, 0})
        ->Args({58, 2, 8})
        ->Args({58, 2, 24})
        ->Args({58, 6, 0})
        ->Args({58, 6, 8})
        ->Args({58, 6, 24})
        // Program 63, 96 modulated reads per device sample, in the costliest kinds.
        ->Args({62, 2, 0})
        ->Args({62, 2, 8})
        ->Args({62, 6, 0})
        ->Args({62, 6, 8});
    // MFX's runners around "Pass-trough" (index 63) on each engine at "1x" and "2x", then "47. SLAP5",
    // two modulated reads per device sample, in the costliest kinds.
    auto* mfx = benchmark::RegisterBenchmark("emulation_mfx_programs", emulation_mfx_programs)
                    ->Args({63, 2, 0, 3})
                    ->Args({63, 2, 0, two_x})
                    ->Args({63, 6, 0, 3})
                    ->Args({63, 6, 0, two_x})
                    ->Args({46, 2, 0, two_x})
                    ->Args({46, 2, 8, two_x})
                    ->Args({46, 6, 0, two_x})
                    ->Args({46, 6, 8, two_x});
    // Every program at "1x" in "Allp/Mod1" on each engine. Modulated reads per device sample run from 2
    // (the single-tap echoes, the slaps and "62. STEREOGEN WIDE") to 98 ("53. REVERB REVERSE"): the
    // echoes' most is 22 ("8. ECHO MED FLAT WIDE"), the reverbs and multitaps reach 98, 95 and 89, the
    // thickeners and stereo generators 58 to 63 take 22, 8, 8, 6, 2 and 18.
    for (int program = 0; program < 63; ++program)
        mfx->Args({program, 2, 0, 3})->Args({program, 6, 0, 3});
    // "48. REVERB SHORT GATE", 72 reads out of line, at "2x"; then the worst case, "53. REVERB REVERSE" at
    // "2x" (46800 Hz), "Allp/Mod1" on 16 bits and "Spline/Mod1" on floats.
    mfx->Args({47, 2, 0, two_x})->Args({47, 6, 0, two_x})->Args({52, 2, 0, two_x})->Args({52, 6, 8, two_x});
    // "96. Stereo Generation Wide", 18 modulated reads per device sample on 16-bit memory: "Allp/Mod1" and
    // the other kinds; "70. 35 Msec", two reads, for the frame's share.
    benchmark::RegisterBenchmark("emulation_mv2_programs", emulation_mv2_programs)
        ->Args({96, 2, 0})
        ->Args({96, 2, 8})
        ->Args({96, 2, 16})
        ->Args({96, 2, 24})
        ->Args({70, 2, 0})
        // "27. Large Bright 2.5 Sec", 45 modulated reads per device sample, out of line, in "Allp/Mod1".
        ->Args({27, 2, 0})
        // "5. Medium Bright .6 Sec" (45 allpass reads per device sample), "49. Bloom 2 7 Sec" (33) and
        // "34. Slow Gate 450 Msec" (55) in "Allp/Mod1".
        ->Args({5, 2, 0})
        ->Args({49, 2, 0})
        ->Args({34, 2, 0})
        // "96. Stereo Generation Wide" on float memory ("Full Float", "Allp/Mod1"), and "51. Flange Pan 1"
        // with its feedback.
        ->Args({96, 8, 0})
        ->Args({51, 8, 0})
        // "35. Fast Gate 150 Msec" on float memory, out of line: 71 allpass reads per device sample in
        // "Full Float", "Allp/Mod1".
        ->Args({35, 8, 0})
        // "2. Small Bright .2 Sec" on float memory ("Float 16b A/D", "Allp/Mod1"): 46 allpass reads per
        // device sample, the most of the float reverbs.
        ->Args({2, 6, 0})
        // "6. Large Bright 1.2 Sec" on float memory ("Full Float", "Allp/Mod1"): 33 modulated reads per
        // device sample, the most of the float tables.
        ->Args({6, 8, 0})
        // "34. Slow Gate 450 Msec" on float memory ("Full Float", "Allp/Mod1"): 55 allpass reads inline.
        ->Args({34, 8, 0})
        // "93. Multitap Reverse Pan", 95 modulated reads per device sample, in "Allp/Mod1" and the other
        // kinds; "47. Reverse Regen. 2 Sec", 77 reads, and "92. Multitap", 49.
        ->Args({93, 2, 0})
        ->Args({93, 2, 8})
        ->Args({93, 2, 24})
        // The same on float memory ("Full Float", "Allp/Mod1"): 95 allpass reads per device sample.
        ->Args({93, 8, 0})
        ->Args({47, 2, 0})
        ->Args({92, 2, 0})
        // "12. Large Warm 1.0 Sec", out of line, 50 modulated reads: "Allp/Mod1" and the hold kind.
        ->Args({12, 2, 0})
        ->Args({12, 2, 24})
        // "41. Reverse 450 Msec", 96 modulated reads per device sample, the most of any MV2 program:
        // "Allp/Mod1" and the cubic kind.
        ->Args({41, 2, 0})
        ->Args({41, 2, 8})
        // The same on float memory ("Full Float", "Allp/Mod1"): 96 allpass reads per device sample.
        ->Args({41, 8, 0})
        // "39. Fast Gate 175 Msec", called out of line: 71 modulated reads per device sample in "Allp/Mod1".
        ->Args({39, 2, 0});
    benchmark::RegisterBenchmark("emulation_prepare", emulation_prepare)
        ->Arg(44100)
        ->Arg(96000)
        ->Arg(44056)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("emulation_warm_designs", emulation_warm_designs)
        ->Arg(22050)
        ->Arg(88200)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
