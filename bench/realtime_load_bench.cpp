// The whole processor under a host's load, judged by its worst blocks: 48 kHz, blocks of 128 frames,
// every channel reading its own host bus and feeding its own output, and before every block the
// parameter changes handed over the way a VST3 host's plug-in wrapper hands them over (each changed
// value through its parameter, in the parameters' order, so that the change counters and the
// deliveries run). Each block's thread CPU time, hand-over included, is taken on its own; a block that
// takes longer than it lasts (2.667 ms) is a dropout in a host.
//
// Counters: avg_ms, p99_ms and worst_ms of the block times (handover_ms: the average share of the
// hand-over of parameter changes before the block), process_worst_ms (the worst block without its
// hand-over: what the plug-in's own processing took, apart from the framework's delivery of the
// changes, which is memory-bound and grows with other work on the machine), over_budget (blocks beyond 2.667 ms),
// load (the average as a share of one core), machine_load (the one-minute load average when the
// case started: other work on the machine shows in the tails). Every iteration is a fresh run with
// a fresh processor; the tail figures (p99_ms, worst_ms, over_budget) are those of the best run and
// worst_any_ms the worst block of all runs, so that one disturbed run does not decide the figure.
// over_budget_tz_switch counts the blocks over the budget in which a running TurboZerb changed its
// algorithm, mode or clock. units_x8_from_reset runs eight hardware-unit emulations at "2x" from their
// creation, through the block in which the preparation their reset asked for is taken over.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=realtime_load
//
// The rows ending in "_editor_open" run the same with the plug-in's editor open, as hosts show it while
// automation plays: the editor on a message thread of its own, which delivers its messages meanwhile;
// gui_load is the message thread's CPU time over its wall time. Those ending in "_message_loop" run that
// message thread with the editor closed, as every host runs one: the processor's own timers tick there.
//
// The rows with "_echoed_" add what a VST3 host does besides: every automated value it hands to the
// processor it also hands to the edit controller, on the message thread (controller_echo below), so that
// the parameter's listeners run there too, under the listener lock the audio thread takes for the same
// parameter's next value. They come in pairs, run one right after the other, the editor closed
// ("_echoed_message_loop") and open ("_echoed_editor_open"), for 500 and 4,900 parameters: what the
// open row adds is the editor's work under the parameters' locks. Their blocks come at the pace they
// last, 5 s of audio a run, since the echo's share per block depends on it. A block that waits on a
// lock whose holder is running spins and counts in its CPU time; one whose holder has lost its core
// sleeps, which the CPU time leaves out and a host's deadline does not. So these rows also give
// wall_over_budget and wall_worst_ms, of the blocks' wall times (other work on the machine shows in
// them), and quiet_over_budget, quiet_worst_ms and quiet_worst_any_ms, of the wall times less the time
// the audio thread waited for its core: what the blocks take on a core of their own. blocked_ms is the
// average time per block the audio thread slept. echoed_per_block counts the values handed to the
// controller per block, echo_set_per_block those of them that set the processor's parameter.
//   build/test/bench/sulvetra_bench --benchmark_filter='realtime_load/.*_echoed_'
//
// mixed_4900_automated_random_order hands its changes over in a random order instead of the parameters'
// own: the plug-in's wrapper takes them in whatever order the host sends them.
//
// SULVETRA_LOAD_AUDIO_CPU=n runs the audio thread on core n and the message thread on the process's
// other cores: `taskset -c 3,4 env SULVETRA_LOAD_AUDIO_CPU=3 build/test/bench/sulvetra_bench ...`.
// SULVETRA_LOAD_BLOCKS=n shortens every run to at most n blocks, for a profiler's sake.

#include "mixer/effect_types.h"
#include "parameters/effect_families.h"
#include "parameters/families.h"
#include "platform/change_flags.h"
#include "plugin/processor.h"

#include "bench_kit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_dispatch.h"

namespace {

namespace fam = qelm::parameters;

constexpr double rate = bench_kit::rate;
constexpr int block = bench_kit::block;
constexpr int channels = qelm::processor::channels;
constexpr double budget_ms = 1000.0 * block / rate;
constexpr int blocks_per_second = static_cast<int>(rate) / block; // 375
constexpr int turbozerb = 53;
constexpr int atlantis = 29;
constexpr int dragonfly_hall = 31;

using type_row = std::array<int, channels>;
constexpr type_row eight_atlantis{atlantis, atlantis, atlantis, atlantis, atlantis, atlantis, atlantis, atlantis};
constexpr type_row mixed{turbozerb, turbozerb, turbozerb, atlantis, atlantis, atlantis, dragonfly_hall, dragonfly_hall};
constexpr type_row mixed_without_atlantis{turbozerb, turbozerb, turbozerb, 0, 0, 0, dragonfly_hall, dragonfly_hall};
constexpr type_row one_turbozerb{turbozerb, 0, 0, 0, 0, 0, 0, 0};
constexpr int mv1 = 54, mv2 = 55, mfx = 56;
constexpr type_row eight_units{mv1, mv2, mfx, mv1, mv2, mfx, mv2, mv2};
constexpr int unit_clock_2x = 5;

// Which parameters move smoothly.
enum class automated { none, first_of_shuffled, turbozerb_families, dragonfly_families, atlantis_families };
// Which effect types change, and how often.
enum class switching { none, every_block, every_second, turbozerb_algorithm, turbozerb_mode, turbozerb_clock };

// The order in which the automated parameters' changes are handed over.
enum class hand_over_order { parameters, random };

struct load_case {
    type_row types;
    automated what = automated::none;
    int count = 0; // for first_of_shuffled
    switching change = switching::none;
    int blocks = 0;
    int unit_clock = -1; // the clock choice of the channels that hold a hardware unit, where set
    hand_over_order order = hand_over_order::parameters;
    // Blocks at the pace they last, as a host's audio callback comes, instead of one after the other:
    // where another thread does work per unit of time, as the host's echo does, its share per block is a
    // host's.
    bool real_time = false;
};

// Families a host does not automate smoothly: the effect types, the routing and the bus selections,
// and the mixer's button rows (mute/solo, phase/mono/swap) that change the routing or flip a channel.
bool is_selection(std::size_t family)
{
    static constexpr std::size_t excluded[] = {
        fam::layout_slots::family_index<fam::routing>,        fam::layout_slots::family_index<fam::in_selection>,
        fam::layout_slots::family_index<fam::out_selection>,  fam::layout_slots::family_index<fam::mixer_sends>,
        fam::layout_slots::family_index<fam::mute_solo>,      fam::layout_slots::family_index<fam::fx_type>,
        fam::layout_slots::family_index<fam::channel_modifs>,
    };
    if (std::find(std::begin(excluded), std::end(excluded), family) != std::end(excluded))
        return true;
    // The crossovers' band destinations are bus selections too.
    std::string_view const name = fam::family_names[family];
    return name.find("_band") != std::string_view::npos && name.ends_with("_out");
}

// A parameter moving as a slow sine over its whole normalised range.
struct moving_parameter {
    juce::RangedAudioParameter* parameter;
    double hertz;
    double phase;
};

std::vector<moving_parameter> automation_of(qelm::processor& p, load_case const& c)
{
    std::vector<std::size_t> slots;
    auto add_families = [&](int first_type, int last_type) {
        for (int type = first_type; type <= last_type; ++type) {
            auto const run = fam::effect_families(type);
            for (std::size_t slot = run.first_slot(); slot < run.end_slot(); ++slot)
                slots.push_back(slot);
        }
    };
    switch (c.what) {
    case automated::none:
        break;
    case automated::first_of_shuffled: {
        for (std::size_t slot = 0; slot < fam::slot_count; ++slot)
            if (!is_selection(fam::family_of_slot(slot)))
                slots.push_back(slot);
        std::mt19937 shuffle(0x5eed0063u);
        std::shuffle(slots.begin(), slots.end(), shuffle);
        slots.resize(std::min(slots.size(), static_cast<std::size_t>(c.count)));
        break;
    }
    case automated::turbozerb_families:
        add_families(turbozerb, turbozerb);
        break;
    case automated::dragonfly_families:
        add_families(30, 33);
        break;
    case automated::atlantis_families:
        add_families(atlantis, atlantis);
        break;
    }
    std::mt19937 draw(0x0063a11u);
    std::uniform_real_distribution<double> speed(0.05, 0.25); // one sweep in 4 to 20 s
    std::uniform_real_distribution<double> start(0.0, 2.0 * 3.141592653589793);
    std::vector<moving_parameter> moving;
    for (auto slot : slots)
        moving.push_back({p.get_parameter_state().getParameter(fam::slot_id(slot)), speed(draw), start(draw)});
    // A host hands its changes over in the parameters' order (the framework's VST3 host walks its
    // flags by index); the shuffle only chose which parameters move. Visited in a random order instead,
    // 4,900 changes cost about twice as much, since no access then follows the one before it: one row
    // keeps the shuffle's order, for a host that sends its changes in an order of its own.
    if (c.order == hand_over_order::random)
        return moving;
    std::sort(moving.begin(), moving.end(), [](moving_parameter const& a, moving_parameter const& b) {
        return a.parameter->getParameterIndex() < b.parameter->getParameterIndex();
    });
    return moving;
}

int type_at(load_case const& c, int block_index, int channel)
{
    int const k = static_cast<int>(qelm::effect_type_count);
    switch (c.change) {
    case switching::every_block:
        return 1 + (block_index + 7 * channel) % k;
    case switching::every_second:
        // Eight channels, a new type each second: seven switches after the start cover all 56 once.
        return 1 + ((block_index / blocks_per_second) * channels + channel) % k;
    default:
        return c.types[static_cast<std::size_t>(channel)];
    }
}

// The choice index of TurboZerb's algorithm, mode or clock at a block: a new one every 100 blocks.
int turbozerb_choice_at(load_case const& c, int block_index)
{
    int const step = block_index / 100;
    switch (c.change) {
    case switching::turbozerb_algorithm:
        return step % 18;
    case switching::turbozerb_mode:
        return step % 3;
    case switching::turbozerb_clock:
        return step % 6;
    default:
        return 0;
    }
}

// The clock parameter of channel `channel`'s hardware unit, or null where the type is not a unit.
juce::RangedAudioParameter* unit_clock_parameter(qelm::processor& p, int type, int channel)
{
    std::size_t slot = 0;
    if (type == mv1)
        slot = fam::slot_of<fam::redidede_clock>(channel);
    else if (type == mv2)
        slot = fam::slot_of<fam::redidede2_clock>(channel);
    else if (type == mfx)
        slot = fam::slot_of<fam::revorur_clock>(channel);
    else
        return nullptr;
    return p.get_parameter_state().getParameter(fam::slot_id(slot));
}

juce::RangedAudioParameter* turbozerb_choice_parameter(qelm::processor& p, switching change)
{
    auto slot = fam::slot_of<fam::turbozerb_algorithm>(0);
    if (change == switching::turbozerb_mode)
        slot = fam::slot_of<fam::turbozerb_mode>(0);
    else if (change == switching::turbozerb_clock)
        slot = fam::slot_of<fam::turbozerb_clock>(0);
    return p.get_parameter_state().getParameter(fam::slot_id(slot));
}

// As the VST3 wrapper takes a host's change: only a value the parameter does not hold already.
void hand_over(juce::RangedAudioParameter& parameter, float normalised)
{
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

void set_plain(juce::RangedAudioParameter& parameter, float value)
{
    hand_over(parameter, parameter.convertTo0to1(value));
}

// A VST3 host's echo of automation into the plug-in's edit controller, as the framework's own host has it
// (its EditControllerParameterDispatcher): each value the host sets for the processor is also kept, with a
// flag, and a timer on the message thread hands the values flagged since its last tick, at 60 Hz, to the
// controller's setParamNormalized in the parameters' order. The framework's VST3 wrapper takes a value
// that differs from the one its controller holds and, while the host reports no playing transport (the
// framework's host without a play head reports none), sets the processor's parameter with it unless the
// parameter holds it already. That is what happens here: the parameter's listeners run on the message
// thread, with the parameter's listener lock held.
class controller_echo final : private juce::Timer {
public:
    // Message thread.
    explicit controller_echo(juce::AudioProcessor& processor)
        : parameters(processor.getParameters().begin(), processor.getParameters().end()),
          kept(std::make_unique<std::atomic<float>[]>(parameters.size())), flags(parameters.size())
    {
        controller_values.reserve(parameters.size());
        for (std::size_t k = 0; k < parameters.size(); ++k) {
            kept[k].store(parameters[k]->getValue());
            controller_values.push_back(parameters[k]->getValue());
        }
        startTimerHz(60);
    }

    // Message thread.
    ~controller_echo() override { stopTimer(); }

    // The host's thread, with each value it hands over: the value is kept before its flag is raised.
    void push(int index, float normalised) noexcept
    {
        kept[static_cast<std::size_t>(index)].store(normalised);
        flags.raise(static_cast<std::size_t>(index));
    }

    // Message thread: values handed to the controller, and those of them that set the processor's parameter.
    long long handed() const noexcept { return handed_count; }
    long long set() const noexcept { return set_count; }

private:
    void timerCallback() override
    {
        flags.take([this](std::size_t k) {
            ++handed_count;
            float const normalised = kept[k].load();
            if (normalised == controller_values[k])
                return;
            controller_values[k] = normalised;
            auto& parameter = *parameters[k];
            if (parameter.getValue() == normalised)
                return;
            ++set_count;
            parameter.setValueNotifyingHost(normalised);
        });
    }

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<float>[]> kept;
    qelm::change_flags flags;
    std::vector<float> controller_values; // the controller's own copy of each value
    long long handed_count = 0;
    long long set_count = 0;
};

// Host input: noise at -12 dBFS on every channel, from a fixed seed.
class noise_source {
public:
    void fill(juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c) {
            float* x = buffer.getWritePointer(c);
            for (int i = 0; i < buffer.getNumSamples(); ++i) {
                state = state * 1664525u + 1013904223u;
                x[i] = 0.25f * (static_cast<float>(state >> 8) * 0x1p-23f - 1.0f);
            }
        }
    }

private:
    std::uint32_t state = 0x63u;
};

struct run_result {
    std::vector<double> block_ms;
    std::vector<double> block_wall_ms;  // the same blocks' wall times, where the case runs in real time
    std::vector<double> block_quiet_ms; // and those less the time the thread waited for a core
    double handover_ms = 0.0; // all blocks' hand-overs together
    double process_worst_ms = 0.0;
    int over_budget_turbozerb_switch = 0;
    long long echo_handed = 0; // values the controller echo handed to the controller
    long long echo_set = 0;    // of them, those that set the processor's parameter
};

// What a run keeps beside the processor, from its first block to its last: `kept` is released after the
// last block, before the processor goes; `echo`, where given, gets every automated value as the host
// hands it over.
struct run_company {
    std::shared_ptr<void> kept;
    controller_echo* echo = nullptr;
};

// Where SULVETRA_LOAD_AUDIO_CPU names a core, the audio thread runs on it, and the message thread and
// the threads it starts on the process's other cores, so that no other thread of this process takes the
// audio thread's core.
class audio_core {
public:
    static audio_core const& get()
    {
        static audio_core const core;
        return core;
    }

    // The audio thread.
    void pin_this_thread() const
    {
        if (cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
    }

    // Any other thread, as it starts.
    void keep_this_thread_off() const
    {
        if (cpu >= 0 && CPU_COUNT(&others) > 0)
            pthread_setaffinity_np(pthread_self(), sizeof(others), &others);
    }

private:
    // Made before the audio thread is pinned: the process's cores are those it started with.
    audio_core()
    {
        CPU_ZERO(&others);
        char const* chosen = std::getenv("SULVETRA_LOAD_AUDIO_CPU");
        if (chosen == nullptr || sched_getaffinity(0, sizeof(others), &others) != 0)
            return;
        cpu = std::atoi(chosen);
        if (cpu < 0 || cpu >= CPU_SETSIZE) {
            cpu = -1;
            return;
        }
        CPU_CLR(cpu, &others);
    }

    int cpu = -1;
    cpu_set_t others;
};

// The time the calling thread has spent waiting for a core, runnable but not running, from the
// scheduler's statistics (0 where the kernel keeps none). A block's wall time less that wait is what it
// takes on a core of its own: its CPU time and the time it slept, on a lock for instance, which the CPU
// time leaves out.
class core_wait_clock {
public:
    core_wait_clock() : file(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~core_wait_clock()
    {
        if (file >= 0)
            close(file);
    }
    core_wait_clock(core_wait_clock const&) = delete;
    core_wait_clock& operator=(core_wait_clock const&) = delete;

    double waited_ms() const
    {
        char text[128];
        ssize_t const length = file >= 0 ? pread(file, text, sizeof text - 1, 0) : -1;
        if (length <= 0)
            return 0.0;
        text[length] = '\0';
        unsigned long long on_core_ns = 0;
        unsigned long long waited_ns = 0;
        if (std::sscanf(text, "%llu %llu", &on_core_ns, &waited_ns) != 2)
            return 0.0;
        return 1e-6 * static_cast<double>(waited_ns);
    }

private:
    int file;
};

// The run length, unless the environment asks for a shorter one.
int blocks_of(load_case const& c)
{
    if (char const* limit = std::getenv("SULVETRA_LOAD_BLOCKS"))
        return std::clamp(std::atoi(limit), 1, c.blocks);
    return c.blocks;
}

// `company`, when given, is called once the processor is ready; what it returns stays for the run.
run_result run_once(load_case const& c, std::function<run_company(qelm::processor&)> const& company = {})
{
    audio_core::get().pin_this_thread();
    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    p->setCurrentProgram(1); // every channel reads and feeds its own bus
    std::array<juce::RangedAudioParameter*, channels> type_parameters{};
    for (int k = 0; k < channels; ++k) {
        type_parameters[static_cast<std::size_t>(k)] =
            p->get_parameter_state().getParameter(fam::slot_id(fam::slot_of<fam::fx_type>(k)));
        set_plain(*type_parameters[static_cast<std::size_t>(k)], static_cast<float>(type_at(c, 0, k)));
        if (c.unit_clock >= 0)
            if (auto* clock = unit_clock_parameter(*p, type_at(c, 0, k), k))
                set_plain(*clock, static_cast<float>(c.unit_clock));
    }
    auto const moving = automation_of(*p, c);
    auto* const choice = c.change >= switching::turbozerb_algorithm ? turbozerb_choice_parameter(*p, c.change) : nullptr;
    // The choices that restart a running TurboZerb, per channel.
    std::vector<std::pair<int, std::atomic<float>*>> restarting;
    for (int k = 0; k < channels; ++k)
        for (auto slot : {fam::slot_of<fam::turbozerb_algorithm>(k), fam::slot_of<fam::turbozerb_mode>(k),
                          fam::slot_of<fam::turbozerb_clock>(k)})
            restarting.emplace_back(k, p->get_parameter_state().getRawParameterValue(fam::slot_id(slot)));

    p->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2 * channels, block);
    juce::MidiBuffer midi;
    noise_source input;
    // Effects created and routing built before the first measured block.
    input.fill(buffer);
    p->processBlock(buffer, midi);
    auto const kept = company ? company(*p) : run_company{};
    std::vector<int> moving_indices;
    for (auto const& m : moving)
        moving_indices.push_back(m.parameter->getParameterIndex());

    run_result result;
    int const blocks = blocks_of(c);
    result.block_ms.reserve(static_cast<std::size_t>(blocks));
    result.block_wall_ms.reserve(static_cast<std::size_t>(blocks));
    result.block_quiet_ms.reserve(static_cast<std::size_t>(blocks));
    std::unique_ptr<core_wait_clock> const core_wait = c.real_time ? std::make_unique<core_wait_clock>() : nullptr;
    std::vector<float> targets(moving.size());
    std::vector<float> restart_values(restarting.size());
    auto const block_time = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(block / rate));
    auto next_block = std::chrono::steady_clock::now();
    for (int b = 1; b <= blocks; ++b) {
        if (c.real_time) {
            next_block += block_time;
            std::this_thread::sleep_until(next_block);
        }
        // The host's side, not timed: the input and the automation curves at this block's start.
        input.fill(buffer);
        double const t = static_cast<double>(b) * block / rate;
        for (std::size_t k = 0; k < moving.size(); ++k)
            targets[k] = static_cast<float>(0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * moving[k].hertz * t + moving[k].phase));
        for (std::size_t k = 0; k < restarting.size(); ++k)
            restart_values[k] = restarting[k].second->load();
        // As the framework's host keeps each value it sets for the controller before the processor
        // takes the block's changes.
        if (kept.echo != nullptr)
            for (std::size_t k = 0; k < moving.size(); ++k)
                kept.echo->push(moving_indices[k], targets[k]);

        double const core_wait_start = core_wait != nullptr ? core_wait->waited_ms() : 0.0;
        auto const wall_start = std::chrono::steady_clock::now();
        double const start = bench_kit::thread_seconds();
        for (std::size_t k = 0; k < moving.size(); ++k)
            hand_over(*moving[k].parameter, targets[k]);
        if (c.change == switching::every_block || c.change == switching::every_second)
            for (int k = 0; k < channels; ++k)
                set_plain(*type_parameters[static_cast<std::size_t>(k)], static_cast<float>(type_at(c, b, k)));
        if (choice != nullptr)
            set_plain(*choice, static_cast<float>(turbozerb_choice_at(c, b)));
        double const handed_over = bench_kit::thread_seconds();
        result.handover_ms += 1000.0 * (handed_over - start);
        p->processBlock(buffer, midi);
        double const ms = 1000.0 * (bench_kit::thread_seconds() - start);
        result.block_ms.push_back(ms);
        if (core_wait != nullptr) {
            double const wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
            result.block_wall_ms.push_back(wall_ms);
            result.block_quiet_ms.push_back(std::max(ms, wall_ms - (core_wait->waited_ms() - core_wait_start)));
        }
        result.process_worst_ms = std::max(result.process_worst_ms, ms - 1000.0 * (handed_over - start));

        if (ms > budget_ms) {
            for (std::size_t k = 0; k < restarting.size(); ++k) {
                int const channel = restarting[k].first;
                if (type_at(c, b, channel) == turbozerb && restarting[k].second->load() != restart_values[k]) {
                    ++result.over_budget_turbozerb_switch;
                    break;
                }
            }
        }
    }
    return result;
}

// The run with a message thread of its own, which delivers messages meanwhile, while this thread makes
// the processor, plays the audio thread and destroys the processor; with `open_editor`, the processor's
// editor is open on it, and with `echo` the host's controller echo runs there. `gui_load` gets the
// message thread's CPU time over its wall time. The editor and the echo end in the message that ends
// the delivery, and this thread is the message thread again before the processor goes, as hosts
// destroy a plug-in there.
run_result run_with_message_thread(load_case const& c, bool open_editor, bool echo, double& gui_load)
{
    auto* const messages = juce::MessageManager::getInstance();
    auto on_message_thread = [messages](auto work) {
        messages->callFunctionOnMessageThread(
            [](void* context) -> void* {
                (*static_cast<decltype(work)*>(context))();
                return nullptr;
            },
            &work);
    };
    std::atomic<bool> delivering{false};
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        audio_core::get().keep_this_thread_off();
        messages->setCurrentThreadAsMessageThread();
        delivering = true;
        double const cpu_start = bench_kit::thread_seconds();
        auto const wall_start = std::chrono::steady_clock::now();
        while (!stop.load())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double const cpu = bench_kit::thread_seconds() - cpu_start;
        double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        gui_load = wall > 0.0 ? cpu / wall : 0.0;
    });
    while (!delivering.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    long long echo_handed = 0;
    long long echo_set = 0;
    auto result = run_once(c, [&](qelm::processor& p) {
        juce::AudioProcessorEditor* editor = nullptr;
        controller_echo* controller = nullptr;
        on_message_thread([&] {
            if (open_editor)
                editor = p.createEditorIfNeeded();
            if (echo)
                controller = new controller_echo(p);
        });
        std::shared_ptr<void> kept(editor, [&, on_message_thread, controller, processor = &p](void* e) {
            on_message_thread([&, e, controller, processor] {
                if (controller != nullptr) {
                    echo_handed = controller->handed();
                    echo_set = controller->set();
                }
                delete controller;
                // As a host closes an editor: the processor lets go of it first.
                auto* const closing = static_cast<juce::AudioProcessorEditor*>(e);
                if (closing != nullptr)
                    processor->editorBeingDeleted(closing);
                delete closing;
                stop = true;
            });
            gui.join();
            messages->setCurrentThreadAsMessageThread();
        });
        return run_company{std::move(kept), controller};
    });
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
    result.echo_handed = echo_handed;
    result.echo_set = echo_set;
    return result;
}

double one_minute_load()
{
    double load = 0.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

enum class message_thread { none, editor_closed, editor_open, echo_editor_closed, echo_editor_open };

void measure_realtime_load(benchmark::State& state, load_case const& c, message_thread gui)
{
    double const machine_load = one_minute_load();
    double sum_ms = 0.0;
    double handover_ms = 0.0;
    std::size_t blocks = 0;
    double best_p99 = std::numeric_limits<double>::infinity();
    double best_worst = std::numeric_limits<double>::infinity();
    double worst_any = 0.0;
    double best_process_worst = std::numeric_limits<double>::infinity();
    int best_over = std::numeric_limits<int>::max();
    int best_over_switch = std::numeric_limits<int>::max();
    double gui_load = 0.0;
    bool const echo = gui == message_thread::echo_editor_closed || gui == message_thread::echo_editor_open;
    bool const editor = gui == message_thread::editor_open || gui == message_thread::echo_editor_open;
    long long echo_handed = 0;
    long long echo_set = 0;
    int best_wall_over = std::numeric_limits<int>::max();
    double best_wall_worst = std::numeric_limits<double>::infinity();
    int best_quiet_over = std::numeric_limits<int>::max();
    double best_quiet_worst = std::numeric_limits<double>::infinity();
    double quiet_worst_any = 0.0;
    double blocked_ms = 0.0;
    for (auto _ : state) {
        double run_gui_load = 0.0;
        auto run = gui == message_thread::none ? run_once(c) : run_with_message_thread(c, editor, echo, run_gui_load);
        gui_load = std::max(gui_load, run_gui_load);
        echo_handed += run.echo_handed;
        echo_set += run.echo_set;
        auto over_and_worst = [](std::vector<double> const& v) {
            return std::pair{static_cast<int>(std::count_if(v.begin(), v.end(), [](double x) { return x > budget_ms; })),
                             v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())};
        };
        auto const [wall_over, wall_worst] = over_and_worst(run.block_wall_ms);
        best_wall_over = std::min(best_wall_over, wall_over);
        best_wall_worst = std::min(best_wall_worst, wall_worst);
        auto const [quiet_over, quiet_worst] = over_and_worst(run.block_quiet_ms);
        best_quiet_over = std::min(best_quiet_over, quiet_over);
        best_quiet_worst = std::min(best_quiet_worst, quiet_worst);
        quiet_worst_any = std::max(quiet_worst_any, quiet_worst);
        for (std::size_t b = 0; b < run.block_quiet_ms.size(); ++b)
            blocked_ms += run.block_quiet_ms[b] - run.block_ms[b];
        auto& ms = run.block_ms;
        for (double v : ms)
            sum_ms += v;
        blocks += ms.size();
        handover_ms += run.handover_ms;
        int const over = static_cast<int>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > budget_ms; }));
        std::sort(ms.begin(), ms.end());
        double const p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1)];
        best_p99 = std::min(best_p99, p99);
        best_worst = std::min(best_worst, ms.back());
        worst_any = std::max(worst_any, ms.back());
        best_process_worst = std::min(best_process_worst, run.process_worst_ms);
        if (over < best_over) {
            best_over = over;
            best_over_switch = run.over_budget_turbozerb_switch;
        }
    }
    double const avg = blocks > 0 ? sum_ms / static_cast<double>(blocks) : 0.0;
    state.counters["avg_ms"] = avg;
    state.counters["handover_ms"] = blocks > 0 ? handover_ms / static_cast<double>(blocks) : 0.0;
    state.counters["p99_ms"] = best_p99;
    state.counters["worst_ms"] = best_worst;
    state.counters["worst_any_ms"] = worst_any;
    state.counters["process_worst_ms"] = best_process_worst;
    state.counters["over_budget"] = best_over;
    state.counters["over_budget_tz_switch"] = best_over_switch;
    state.counters["blocks"] = blocks_of(c);
    state.counters["load"] = avg / budget_ms;
    state.counters["machine_load"] = machine_load;
    if (gui != message_thread::none)
        state.counters["gui_load"] = gui_load;
    if (c.real_time) {
        state.counters["wall_over_budget"] = best_wall_over;
        state.counters["wall_worst_ms"] = best_wall_worst;
        state.counters["quiet_over_budget"] = best_quiet_over;
        state.counters["quiet_worst_ms"] = best_quiet_worst;
        state.counters["quiet_worst_any_ms"] = quiet_worst_any;
        state.counters["blocked_ms"] = blocks > 0 ? blocked_ms / static_cast<double>(blocks) : 0.0;
    }
    if (echo && blocks > 0) {
        state.counters["echoed_per_block"] = static_cast<double>(echo_handed) / static_cast<double>(blocks);
        state.counters["echo_set_per_block"] = static_cast<double>(echo_set) / static_cast<double>(blocks);
    }
}

void realtime_load(benchmark::State& state, load_case c)
{
    measure_realtime_load(state, c, message_thread::none);
}

void realtime_load_message_loop(benchmark::State& state, load_case c)
{
    measure_realtime_load(state, c, message_thread::editor_closed);
}

void realtime_load_editor_open(benchmark::State& state, load_case c)
{
    measure_realtime_load(state, c, message_thread::editor_open);
}

void realtime_load_echoed_message_loop(benchmark::State& state, load_case c)
{
    measure_realtime_load(state, c, message_thread::echo_editor_closed);
}

void realtime_load_echoed_editor_open(benchmark::State& state, load_case c)
{
    measure_realtime_load(state, c, message_thread::echo_editor_open);
}

void register_cases()
{
    struct named_case {
        char const* name;
        load_case c;
    };
    // The rows of the load table, with their run lengths; then how the rest fares without Atlantis.
    named_case const cases[] = {
        {"realtime_load/atlantis_x8_defaults", {eight_atlantis, automated::none, 0, switching::none, 3750}},
        {"realtime_load/atlantis_x8_automated", {eight_atlantis, automated::atlantis_families, 0, switching::none, 1875}},
        {"realtime_load/mixed_500_automated", {mixed, automated::first_of_shuffled, 500, switching::none, 1875}},
        {"realtime_load/mixed_4900_automated", {mixed, automated::first_of_shuffled, 4900, switching::none, 1875}},
        {"realtime_load/mixed_4900_automated_random_order",
         {mixed, automated::first_of_shuffled, 4900, switching::none, 1875, -1, hand_over_order::random}},
        {"realtime_load/mixed_all_turbozerb_automated", {mixed, automated::turbozerb_families, 0, switching::none, 1875}},
        {"realtime_load/mixed_all_dragonfly_automated", {mixed, automated::dragonfly_families, 0, switching::none, 1875}},
        {"realtime_load/turbozerb_algorithm_changes", {one_turbozerb, automated::none, 0, switching::turbozerb_algorithm, 1875}},
        {"realtime_load/turbozerb_mode_changes", {one_turbozerb, automated::none, 0, switching::turbozerb_mode, 1875}},
        {"realtime_load/turbozerb_clock_changes", {one_turbozerb, automated::none, 0, switching::turbozerb_clock, 1875}},
        {"realtime_load/units_x8_from_reset", {eight_units, automated::none, 0, switching::none, 375, unit_clock_2x}},
        {"realtime_load/types_switched_every_block", {mixed, automated::none, 0, switching::every_block, 1875}},
        {"realtime_load/types_switched_every_second", {mixed, automated::none, 0, switching::every_second, 8 * blocks_per_second}},
        {"realtime_load/no_atlantis_4900_automated", {mixed_without_atlantis, automated::first_of_shuffled, 4900, switching::none, 1875}},
        {"realtime_load/no_atlantis_all_turbozerb_automated", {mixed_without_atlantis, automated::turbozerb_families, 0, switching::none, 1875}},
    };
    for (auto const& entry : cases)
        benchmark::RegisterBenchmark(entry.name, realtime_load, entry.c)->Iterations(3)->Unit(benchmark::kSecond);
}

[[maybe_unused]] int const registered = (register_cases(), 0);

// The automated rows again with a message loop running, the editor closed and open.
void register_editor_open_cases()
{
    struct named_case {
        char const* name;
        load_case c;
    };
    named_case const closed_cases[] = {
        {"realtime_load/mixed_4900_automated_message_loop", {mixed, automated::first_of_shuffled, 4900, switching::none, 1875}},
    };
    for (auto const& entry : closed_cases)
        benchmark::RegisterBenchmark(entry.name, realtime_load_message_loop, entry.c)->Iterations(3)->Unit(benchmark::kSecond);
    named_case const cases[] = {
        {"realtime_load/mixed_500_automated_editor_open", {mixed, automated::first_of_shuffled, 500, switching::none, 1875}},
        {"realtime_load/mixed_4900_automated_editor_open", {mixed, automated::first_of_shuffled, 4900, switching::none, 1875}},
    };
    for (auto const& entry : cases)
        benchmark::RegisterBenchmark(entry.name, realtime_load_editor_open, entry.c)->Iterations(3)->Unit(benchmark::kSecond);
    // With the host's echo into the controller: each count closed and then open, one right after the
    // other, so that the two see the same machine.
    for (int count : {500, 4900}) {
        load_case const c{mixed, automated::first_of_shuffled, count, switching::none, 1875, -1, hand_over_order::parameters, true};
        auto const name = "realtime_load/mixed_" + std::to_string(count) + "_automated_echoed_";
        benchmark::RegisterBenchmark((name + "message_loop").c_str(), realtime_load_echoed_message_loop, c)
            ->Iterations(3)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((name + "editor_open").c_str(), realtime_load_echoed_editor_open, c)
            ->Iterations(3)
            ->Unit(benchmark::kSecond);
    }
}

[[maybe_unused]] int const registered_editor_open = (register_editor_open_cases(), 0);

} // namespace
