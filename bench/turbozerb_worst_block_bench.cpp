// What TurboZerb's changes, and switching a channel's effect type, cost the block they land in and the
// blocks after: the plug-in at 48 kHz in blocks of 128, channel 1 taking input pair 1 to output pair 1,
// noise in, every change handed over between blocks as a host does. Each block's CPU time (the
// processing thread's own clock) is taken alone; the counters give the average, the 99th percentile and
// the worst block in milliseconds and how many blocks went over the budget of 2.667 ms. Judge by
// worst_ms: a host's deadline meets every block. The label names what the three slowest blocks ran
// (an engine, a type, ...) with their times.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='turbozerb_worst_block'
//
// Each run starts a plug-in in a fresh process, with the effect chosen after the host prepared it, as a
// user does in a session. Other work on the machine only ever adds to a block: of repeated runs, the
// smallest worst_ms is the nearest to the truth.
//
// most_faults is the largest number of page faults one block took (the thread's minor and major
// faults): a block that touches memory the process has not used yet pays for every page, and how much
// that costs depends on how readily the system hands pages out, so the count tells what the time may
// hide on a quiet machine. The label names the block that took them.

#include "mixer/effect_types.h"
#include "parameters/choice_lists.h"
#include "parameters/families.h"
#include "plugin/processor.h"
#include "turbozerb/algorithms.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;

namespace fam = qelm::parameters;
namespace tz = qelm::turbozerb;

constexpr int turbozerb_type = 53;
constexpr double budget_seconds = static_cast<double>(block) / rate;
// Blocks run after every change: work that a change leaves to later blocks is counted too.
constexpr int blocks_per_change = 16;
constexpr int settle_blocks = 4;

template <class Family>
std::size_t slot() noexcept
{
    return fam::slot_of<Family>(0);
}

// One block's CPU time, its page faults and what it ran (a scenario's own number: a type, an
// algorithm, ...).
struct block_time {
    double seconds;
    int tag;
    long faults;
};

long thread_faults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The plug-in, prepared with channel 1 routed and empty; block times are kept while `recording` is set.
class rig {
public:
    rig()
    {
        set(slot<fam::in_selection>(), 1.0f);
        set(slot<fam::out_selection>(), 1.0f);
        processor_->prepareToPlay(rate, block);
        settle();
    }

    void set(std::size_t slot, float plain)
    {
        auto* parameter = processor_->get_parameter_state().getParameter(fam::slot_id(slot));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    void set_normalised(std::size_t slot, float value)
    {
        processor_->get_parameter_state().getParameter(fam::slot_id(slot))->setValueNotifyingHost(value);
    }

    void run(int blocks, int tag)
    {
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < buffer_.getNumChannels(); ++c)
                buffer_.copyFrom(c, 0, effect_kit::noise_block(position_, c % 2), block);
            position_ = (position_ + 1) % effect_kit::noise_blocks;
            long const faults_before = thread_faults();
            double const start = thread_seconds();
            processor_->processBlock(buffer_, midi_);
            double const spent = thread_seconds() - start;
            long const faults = thread_faults() - faults_before;
            benchmark::DoNotOptimize(buffer_.getReadPointer(0)[block - 1]);
            if (recording_)
                times.push_back({spent, tag, faults});
        }
    }

    // Sets `slot` and lets the effect settle, unrecorded: the starting point of the changes measured.
    void prepare(std::size_t slot, float plain)
    {
        set(slot, plain);
        settle();
    }

    std::vector<block_time> times;

private:
    void settle()
    {
        recording_ = false;
        run(settle_blocks, 0);
        recording_ = true;
    }

    std::unique_ptr<qelm::processor> processor_ = effect_kit::make_processor();
    juce::AudioBuffer<float> buffer_{2 * qelm::processor::channels, block};
    juce::MidiBuffer midi_;
    int position_ = 0;
    bool recording_ = true;
};

// Runs `scenario` on a fresh plug-in in a child process and returns its recorded blocks. Filter designs
// are cached for the whole process: a child meets the caches as a plug-in newly loaded into a host does,
// whatever ran before it. Empty when the child failed.
std::vector<block_time> in_fresh_process(std::function<void(rig&)> const& scenario)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        rig r;
        scenario(r);
        auto const* bytes = reinterpret_cast<char const*>(r.times.data());
        std::size_t left = r.times.size() * sizeof(block_time);
        while (left > 0) {
            ssize_t const written = write(pipe_ends[1], bytes, left);
            if (written <= 0)
                _exit(1);
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    std::vector<char> received;
    std::array<char, 65536> chunk;
    for (ssize_t got; (got = read(pipe_ends[0], chunk.data(), chunk.size())) > 0;)
        received.insert(received.end(), chunk.data(), chunk.data() + got);
    close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<block_time> times(received.size() / sizeof(block_time));
    std::memcpy(times.data(), received.data(), times.size() * sizeof(block_time));
    return times;
}

// Runs the scenario once per iteration and reports every recorded block of all of them; `name_tag`
// says what the slowest block ran.
void measure(benchmark::State& state, std::function<void(rig&)> const& scenario,
             std::function<std::string(int)> const& name_tag)
{
    std::vector<block_time> all;
    for (auto _ : state) {
        auto const times = in_fresh_process(scenario);
        if (times.empty()) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        all.insert(all.end(), times.begin(), times.end());
    }
    std::vector<double> seconds;
    double sum = 0.0;
    for (auto const& t : all) {
        seconds.push_back(t.seconds);
        sum += t.seconds;
    }
    std::sort(seconds.begin(), seconds.end());
    std::size_t const p99 = std::min(seconds.size() - 1, seconds.size() * 99 / 100);
    state.counters["avg_ms"] = 1000.0 * sum / static_cast<double>(seconds.size());
    state.counters["p99_ms"] = 1000.0 * seconds[p99];
    state.counters["worst_ms"] = 1000.0 * seconds.back();
    state.counters["blocks"] = static_cast<double>(seconds.size());
    state.counters["over_budget"] = static_cast<double>(
        std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > budget_seconds; }));

    // The three tags with the slowest blocks, each with its slowest.
    std::map<int, double> worst_by_tag;
    for (auto const& t : all)
        worst_by_tag[t.tag] = std::max(worst_by_tag[t.tag], t.seconds);
    std::vector<std::pair<double, int>> ranked;
    for (auto const& [tag, worst] : worst_by_tag)
        ranked.emplace_back(worst, tag);
    std::sort(ranked.rbegin(), ranked.rend());
    std::string label = "slowest:";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, ranked.size()); ++i) {
        char ms[32];
        std::snprintf(ms, sizeof ms, " %.2f ms", 1000.0 * ranked[i].first);
        label += (i == 0 ? " " : ", ") + name_tag(ranked[i].second) + ms;
    }
    auto const most = std::max_element(all.begin(), all.end(), [](block_time const& a, block_time const& b) {
        return a.faults < b.faults;
    });
    state.counters["most_faults"] = static_cast<double>(most->faults);
    label += "; most faults: " + name_tag(most->tag);
    state.SetLabel(label);
}

std::string algorithm_name(int a)
{
    return tz::algorithm_setups[static_cast<std::size_t>(a)].name;
}

std::string engine_name(int v)
{
    static char const* const modes[] = {"16-bit fixed", "16-bit float", "32-bit float"};
    return algorithm_name(v / 3) + ", " + modes[v % 3];
}

// TurboZerb chosen for channel 1 after preparation.
void select_turbozerb(rig& r)
{
    r.prepare(slot<fam::fx_type>(), static_cast<float>(turbozerb_type));
}

// TurboZerb chosen, then set to each algorithm in turn (unrecorded), where changes(algorithm) runs.
template <class Changes>
void at_each_algorithm(rig& r, Changes&& changes)
{
    select_turbozerb(r);
    for (int a = 0; a < static_cast<int>(tz::algorithm_count); ++a) {
        r.prepare(slot<fam::turbozerb_algorithm>(), static_cast<float>(a));
        changes(a);
    }
}

// The same for each of the 54 engines: changes(engine index).
template <class Changes>
void at_each_engine(rig& r, Changes&& changes)
{
    at_each_algorithm(r, [&](int a) {
        for (int mode : {0, 1, 2}) {
            r.prepare(slot<fam::turbozerb_mode>(), static_cast<float>(mode));
            changes(3 * a + mode);
        }
    });
}

// Every algorithm change, in each mode at "Base Clock" (some changes move the internal clock). Tag: the
// engine changed to.
void turbozerb_worst_block_algorithm(benchmark::State& state)
{
    measure(
        state,
        [](rig& r) {
            select_turbozerb(r);
            for (int mode = 0; mode < static_cast<int>(tz::mode_count); ++mode) {
                r.prepare(slot<fam::turbozerb_mode>(), static_cast<float>(mode));
                for (int k = 1; k <= static_cast<int>(tz::algorithm_count); ++k) {
                    int const a = k % static_cast<int>(tz::algorithm_count);
                    r.set(slot<fam::turbozerb_algorithm>(), static_cast<float>(a));
                    r.run(blocks_per_change, 3 * a + mode);
                }
            }
        },
        engine_name);
}

// Every mode change, for each algorithm. Tag: the engine changed to.
void turbozerb_worst_block_mode(benchmark::State& state)
{
    measure(
        state,
        [](rig& r) {
            at_each_algorithm(r, [&](int a) {
                for (int mode : {0, 1, 2}) {
                    r.set(slot<fam::turbozerb_mode>(), static_cast<float>(mode));
                    r.run(blocks_per_change, 3 * a + mode);
                }
            });
        },
        engine_name);
}

// Every clock choice in turn, for each algorithm in "32-bit float". Tag: algorithm and choice.
void turbozerb_worst_block_clock(benchmark::State& state)
{
    constexpr int choices = static_cast<int>(tz::clock_choices);
    measure(
        state,
        [](rig& r) {
            at_each_algorithm(r, [&](int a) {
                for (int c = 0; c < choices; ++c) {
                    r.set(slot<fam::turbozerb_clock>(), static_cast<float>(c));
                    r.run(blocks_per_change, choices * a + c);
                }
            });
        },
        [](int tag) {
            return algorithm_name(tag / choices) + ", clock choice " + std::to_string(tag % choices);
        });
}

// Three "In Peak" changes for each of the 54 engines. Tag: the engine.
void turbozerb_worst_block_in_peak(benchmark::State& state)
{
    measure(
        state,
        [](rig& r) {
            at_each_engine(r, [&](int engine) {
                for (float db : {-6.0f, 3.5f, 0.0f}) {
                    r.set(slot<fam::turbozerb_operating_range>(), db);
                    r.run(blocks_per_change, engine);
                }
            });
        },
        engine_name);
}

// Every parameter but algorithm, mode and clock moved a little at every block along a slow sine of its
// own, for one second in each of the 54 engines. Tag: the engine.
void turbozerb_worst_block_automation(benchmark::State& state)
{
    std::array<std::size_t, 10> const automated{
        slot<fam::turbozerb_predelay>(),  slot<fam::turbozerb_decay>(),         slot<fam::turbozerb_character>(),
        slot<fam::turbozerb_stereo>(),    slot<fam::turbozerb_mod>(),           slot<fam::turbozerb_lf>(),
        slot<fam::turbozerb_hf>(),        slot<fam::turbozerb_dyn_threshold>(), slot<fam::turbozerb_dyn_speed>(),
        slot<fam::turbozerb_operating_range>()};
    measure(
        state,
        [&](rig& r) {
            int b = 0;
            at_each_engine(r, [&](int engine) {
                for (int k = 0; k < effect_kit::noise_blocks; ++k, ++b) {
                    for (std::size_t p = 0; p < automated.size(); ++p) {
                        double const period_blocks = 300.0 + 37.0 * static_cast<double>(p);
                        double const phase = 6.283185307179586 * static_cast<double>(b) / period_blocks;
                        r.set_normalised(automated[p], static_cast<float>(0.5 + 0.45 * std::sin(phase)));
                    }
                    r.run(1, engine);
                }
            });
        },
        engine_name);
}

// Channel 1 switched from each effect type to the next: what destroying the old effect and creating,
// resetting and running the new one costs the block that selects it, and the blocks after. Tag: the type.
void turbozerb_worst_block_type_switch(benchmark::State& state)
{
    measure(
        state,
        [](rig& r) {
            for (int type = 1; type <= qelm::effect_type_count; ++type) {
                r.set(slot<fam::fx_type>(), static_cast<float>(type));
                r.run(blocks_per_change, type);
            }
        },
        [](int type) { return std::string(qelm::fx_menu_names[static_cast<std::size_t>(type)]); });
}

BENCHMARK(turbozerb_worst_block_algorithm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(turbozerb_worst_block_mode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(turbozerb_worst_block_clock)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(turbozerb_worst_block_in_peak)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(turbozerb_worst_block_automation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(turbozerb_worst_block_type_switch)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
