// What the emulations' modulated delay reads cost, per read for each interpolation on each engine, and
// in the worst device sample a unit can run: 97 reads (the largest MV1 program), with the LFO bank step
// and one memory write, for eight units at the fastest clock (46800 Hz). The reader takes its kind once
// per block of 32 device samples, as a runner does.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='emulation_tap_read'
//
// emulation_tap_read/<engine>/<kind>: per_read, the time of one read (the LFO step and the write shared
// out over the 97).
// emulation_tap_read/eight_units_46800/<engine>/<kind>: rt_percent, the share of one core that one
// second of device samples of eight units takes.

#include "emulations/lfo.h"
#include "emulations/modulated_tap_read.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace sv = qelm::sarvek;

// Taps of MV1 programs 9, 12, 30 and 20 in their order, the first 97: lengths from 100 to 2600 words at
// size 100 %, on all four LFO outputs.
constexpr std::array<sv::tap, 97> device_sample_taps{{
    {246, 28644, 3, true},   {1974, 23540, 2, false}, {1356, 13228, 0, false}, {284, 32364, 0, false},
    {684, 23540, 1, true},   {602, 13228, 3, true},   {1240, 31964, 2, false}, {200, 0, 1, true},
    {196, 32564, 3, true},   {396, 32364, 1, true},   {196, 32564, 3, true},   {734, 31964, 1, true},
    {396, 32364, 1, true},   {734, 31964, 1, true},   {1578, 30226, 3, true},  {1578, 30226, 3, true},
    {2406, 28644, 1, true},  {2690, 26234, 1, true},  {2690, 26234, 1, true},  {2738, 23540, 3, true},
    {2578, 20798, 3, true},  {2578, 20798, 3, true},  {2068, 18216, 1, true},  {2912, 16144, 3, true},
    {2912, 16144, 3, true},  {2966, 13228, 1, true},  {2770, 10258, 1, true},  {2770, 10258, 1, true},
    {3182, 19642, 0, false}, {1602, 26482, 2, false}, {1780, 19642, 3, true},  {1342, 10872, 1, true},
    {642, 32762, 3, true},   {642, 32762, 3, true},   {862, 32116, 1, true},   {862, 32116, 1, true},
    {1736, 31250, 3, true},  {1736, 31250, 3, true},  {2240, 29510, 1, true},  {2240, 29510, 1, true},
    {468, 27266, 3, true},   {468, 27266, 3, true},   {308, 26794, 1, true},   {308, 26794, 1, true},
    {2848, 26482, 3, true},  {3984, 23630, 3, true},  {3984, 23630, 3, true},  {4020, 19642, 1, true},
    {4742, 15618, 1, true},  {4742, 15618, 1, true},  {4114, 10872, 3, true},  {5224, 6754, 3, true},
    {5224, 6754, 3, true},   {3182, 19642, 0, false}, {4006, 10872, 2, false}, {1602, 26482, 2, false},
    {1780, 19642, 3, true},  {1342, 10872, 1, true},  {642, 32762, 3, true},   {642, 32762, 3, true},
    {862, 32116, 1, true},   {862, 32116, 1, true},   {1736, 31250, 3, true},  {1736, 31250, 3, true},
    {2240, 29510, 1, true},  {2240, 29510, 1, true},  {468, 27266, 3, true},   {468, 27266, 3, true},
    {308, 26794, 1, true},   {308, 26794, 1, true},   {2848, 26482, 3, true},  {3984, 23630, 3, true},
    {3984, 23630, 3, true},  {4020, 19642, 1, true},  {4742, 15618, 1, true},  {4742, 15618, 1, true},
    {4114, 10872, 3, true},  {5224, 6754, 3, true},   {5224, 6754, 3, true},   {422, 25882, 1, true},
    {2202, 25882, 2, false}, {642, 32762, 3, true},   {642, 32762, 3, true},   {862, 32116, 1, true},
    {862, 32116, 1, true},   {1736, 31250, 3, true},  {1736, 31250, 3, true},  {2840, 29510, 1, true},
    {2840, 29510, 1, true},  {468, 26666, 3, true},   {468, 26666, 3, true},   {308, 26194, 1, true},
    {308, 26194, 1, true},   {3848, 25882, 3, true},  {3984, 22030, 3, true},  {3984, 22030, 3, true},
    {4742, 14018, 1, true},
}};

constexpr std::uint32_t fastest_device_rate = 46800;
constexpr unsigned device_block = 32;
constexpr unsigned units = 8;

struct kind_case {
    char const* name;
    std::uint8_t modtype;
};
constexpr std::array<kind_case, 4> kinds{{{"allpass", 0}, {"cubic", 8}, {"linear", 16}, {"hold", 24}}};

// One unit's state as the runner sees it: memory full of a signal, LFOs at their fastest pattern.
template <class Word>
struct unit {
    struct context_type {
        std::uint64_t mod_depth;
        std::uint64_t size;
        Word* memory;
        std::uint64_t allpass_slot;
    };

    std::vector<Word> memory = std::vector<Word>(sv::delay_words);
    std::vector<Word> allpass = std::vector<Word>(sv::allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<Word>(allpass)};
    std::array<std::uint32_t, 4> lfo_phases = sv::lfo_start_phases;
    std::array<std::uint32_t, 4> lfo_increments = sv::lfo_increments_for(7, 100.0f, 1.0f / fastest_device_rate);
    std::array<std::uint32_t, 4> lfo_out{};
    std::uint32_t write_pos = 0;
    std::uint8_t modtype = 0;

    explicit unit(std::uint8_t m, std::uint32_t seed) : modtype(m)
    {
        std::uint32_t h = seed;
        for (Word& w : memory) {
            h = h * 1664525u + 1013904223u;
            w = static_cast<Word>(static_cast<std::int16_t>(h >> 16) / 2);
        }
        write_pos = seed;
    }

    // One device sample: the LFO bank, the 97 reads, the input written.
    template <class Reader>
    void device_sample(Reader& reader) noexcept
    {
        sv::step_lfo_bank<sv::mv1_triangle_crest>(lfo_phases, lfo_increments, lfo_out, modtype);
        context_type context{65536, 0x8000, memory.data(), 0};
        // The results are kept apart, so that no chain of sums stands between the reads.
        std::array<sv::tap_sample<Word>, device_sample_taps.size()> results;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((results[I] = sv::modulated_tap_read<device_sample_taps[I].n, device_sample_taps[I].b,
                                                  device_sample_taps[I].k, device_sample_taps[I].inverted>(reader, context)),
             ...);
        }(std::make_index_sequence<device_sample_taps.size()>{});
        benchmark::DoNotOptimize(results.data());
        auto const in = (results[0] + results[96]) / 2;
        if constexpr (std::is_floating_point_v<Word>)
            memory[write_pos & sv::delay_mask] = in;
        else
            memory[write_pos & sv::delay_mask] = static_cast<std::int16_t>(in / 2);
        ++write_pos;
    }

    auto reader() { return sv::make_tap_reader<Word>(modtype, allpass_state, lfo_out, write_pos); }
};

template <class Word>
void per_read(benchmark::State& state, std::uint8_t modtype)
{
    unit<Word> u(modtype, 12345);
    auto reader = u.reader();
    for (auto _ : state) {
        u.device_sample(reader);
        benchmark::ClobberMemory();
    }
    state.counters["per_read"] = benchmark::Counter(static_cast<double>(state.iterations()) * 97.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("97 reads, one LFO step and one write per iteration");
}

template <class Word>
void eight_units(benchmark::State& state, std::uint8_t modtype)
{
    std::vector<unit<Word>> bank;
    for (unsigned i = 0; i < units; ++i)
        bank.emplace_back(modtype, 1000u * i + 7u);
    double cpu = 0.0;
    for (auto _ : state) {
        double const start = bench_kit::thread_seconds();
        for (std::uint32_t done = 0; done < fastest_device_rate; done += device_block) {
            for (unit<Word>& u : bank) {
                auto reader = u.reader();
                for (unsigned i = 0; i < device_block; ++i)
                    u.device_sample(reader);
            }
        }
        benchmark::ClobberMemory();
        cpu += bench_kit::thread_seconds() - start;
    }
    // One iteration is one second of device samples (46816, in whole blocks of 32).
    state.counters["rt_percent"] = 100.0 * cpu / static_cast<double>(state.iterations());
    state.SetLabel("8 units x 97 reads a device sample at 46800 Hz");
}

int const registered = [] {
    for (kind_case const& k : kinds) {
        std::string const kind = k.name;
        benchmark::RegisterBenchmark(("emulation_tap_read/int16/" + kind).c_str(), per_read<std::int16_t>, k.modtype);
        benchmark::RegisterBenchmark(("emulation_tap_read/float/" + kind).c_str(), per_read<float>, k.modtype);
    }
    for (kind_case const& k : kinds) {
        std::string const kind = k.name;
        benchmark::RegisterBenchmark(("emulation_tap_read/eight_units_46800/int16/" + kind).c_str(),
                                     eight_units<std::int16_t>, k.modtype)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("emulation_tap_read/eight_units_46800/float/" + kind).c_str(), eight_units<float>,
                                     k.modtype)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
