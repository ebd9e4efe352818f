// What an instance of the bundle costs a host besides its effects' audio work: the memory it keeps
// resident, the time its activation takes and the fixed price of a block, loaded through the framework's
// VST3 hosting as a bare host loads it. Each row measures the bundle this build makes and, when
// SULVETRA_OTHER_VST3 names another build's module (or bundle folder), that one too, in alternating
// rounds so that the machine's noise falls on both alike; the counters give each figure and the ratio
// ours/other. Read the ratios first: on a shared machine the absolute times move between runs.
//
// To compare this tree with another build of the bundle (built with `--target Sulvetra_VST3` in its own
// tree), from this tree's root:
//
//   cmake --build build/test -j 6 --target sulvetra_host_bench
//   SULVETRA_OTHER_VST3=/path/to/other/build/test/src/Sulvetra_artefacts/Release/VST3/Sulvetra.vst3/Contents/x86_64-linux/Sulvetra.so \
//     taskset -c 1 build/test/bench/sulvetra_host_bench_artefacts/Release/sulvetra_host_bench \
//     --benchmark_filter='^instance_'
//
// Without the variable the rows measure this build alone; a filter such as '^instance_block' runs one
// family (the memory rows take some two minutes of the three). One quiet core (taskset, which the memory
// rows' processes inherit) steadies the block rows; the plug-in prepares on the calling thread, so
// pinning costs the preparation rows nothing.
//
// The rows:
// - instance_memory/<state>/<rate>: resident memory per instance, from /proc/self/statm before 32
//   instances are made and after they are activated (blocks of 512) and have processed a few blocks,
//   over 32; median of 3 rounds, each in a new process. One instance of the same bundle, rate and state
//   is made first, so that the module, its caches and its rate's filter designs are in memory before
//   the first count: the figure is what one more instance adds. States: "fresh" (program 0), "setA"
//   and "setB" (the program "Routing: Passhtrough", every bus through its own channel, with an effect
//   on every channel: the menu's first eight types in A, eight types with large buffers in B; and
//   "setB_loaded", B's state loaded into each instance before its activation, as a host restores a
//   project).
// - instance_prepare/<kind>/<state>/<rate>: wall and thread CPU time of prepareToPlay (which activates
//   the component), median of 9. "first" is a new instance's first activation; with setB its state comes
//   from setStateInformation first, as a host restoring a project does (the activation makes the
//   effects it names). "again" activates an instance again after releaseResources, its effects held.
// - instance_block/<program>/<rate>_<block>: host block time of the plug-in without effects, program 0
//   and "Routing: Passhtrough" (every channel carries a bus), median of 31 rounds of a second of
//   audio each, measured as host_block in vst3_block.cpp.

#include "platform/message_dispatch.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using instance_ptr = std::unique_ptr<juce::AudioPluginInstance>;

struct bundle {
    std::string label;
    juce::PluginDescription description;
};

// A module binary lies at <bundle>/Contents/x86_64-linux/<name>.so; a bundle folder is taken as it is.
juce::File bundle_folder(juce::String const& path)
{
    juce::File const file{path};
    if (file.isDirectory())
        return file;
    return file.getParentDirectory().getParentDirectory().getParentDirectory();
}

// This build's bundle, then the other one when the environment names it; empty when one does not load.
std::vector<bundle> const& bundles()
{
    static std::vector<bundle> const list = [] {
        std::vector<bundle> found;
        auto add = [&found](std::string label, juce::String const& path) {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile(types, bundle_folder(path).getFullPathName());
            if (types.isEmpty())
                return false;
            found.push_back({std::move(label), *types[0]});
            return true;
        };
        if (!add("ours", SULVETRA_VST3_BINARY))
            return std::vector<bundle>{};
        if (char const* other = std::getenv("SULVETRA_OTHER_VST3"); other != nullptr && *other != '\0')
            if (!add("other", juce::String::fromUTF8(other)))
                return std::vector<bundle>{};
        return found;
    }();
    return list;
}

instance_ptr create(bundle const& b, double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription(b.description, rate, block, error);
}

void activate(juce::AudioPluginInstance& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

// Delivers what the framework has pending for the message thread (parameter echoes, deferred releases).
void deliver_pending_messages()
{
    for (int k = 0; k < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++k) {
    }
}

// Hands the pages that freed memory leaves in the allocator's heap back to the system, so that a count
// that follows sees what the next instances touch anew rather than what earlier ones left behind.
void settle()
{
    deliver_pending_messages();
    malloc_trim(0);
}

double resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Noise on all sixteen host channels, processed in place as vst3_block.cpp does.
class block_runner {
public:
    explicit block_runner(int block) : buffer_(16, block)
    {
        std::minstd_rand noise(1);
        std::uniform_real_distribution<float> level(-1.0f, 1.0f);
        for (int c = 0; c < buffer_.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
                buffer_.setSample(c, i, level(noise));
    }
    void run(juce::AudioPluginInstance& p, int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            p.processBlock(buffer_, midi_);
            benchmark::ClobberMemory();
        }
    }

private:
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
};

// set_b_loaded: set B's state, saved by an instance that made it under audio, loaded into a new
// instance before its activation, as a host restores a project.
enum class setting { fresh, passthrough, set_a, set_b, set_b_loaded };

char const* name_of(setting s)
{
    switch (s) {
    case setting::fresh: return "fresh";
    case setting::passthrough: return "passthrough";
    case setting::set_a: return "setA";
    case setting::set_b: return "setB";
    case setting::set_b_loaded: return "setB_loaded";
    }
    return "";
}

constexpr int channels = 8;

// The effect types of set B, channel 1 first: the crossovers run on channel 1 only.
constexpr std::array<char const*, channels> set_b_types = {
    ":Filter Crossover Lin",  ":Modulation: Qelm Mod",   ":Reverb Qelm TurboZerb",       ":Pitch Rubberband",
    ":Pitch Naive",           ":Reverb Dragonfly Hall", ":Reverb Atlantis",             ":Reverb Qelm TurboMyrtok MV2"};

juce::AudioProcessorParameter* parameter_named(juce::AudioProcessor& p, juce::String const& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

juce::String fx_type_id(int channel)
{
    return juce::String::formatted("fx_type_%02d", channel);
}

float choice_value(juce::AudioProcessorParameter const& parameter, int index)
{
    return static_cast<float>(index) / static_cast<float>(std::max(parameter.getNumSteps() - 1, 1));
}

// The entry of a choice parameter that shows `text`, or -1.
int choice_index(juce::AudioProcessorParameter const& parameter, juce::String const& text)
{
    for (int i = 0; i < parameter.getNumSteps(); ++i)
        if (parameter.getText(choice_value(parameter, i), 1024) == text)
            return i;
    return -1;
}

// Brings an activated instance to `s` and runs a few blocks, in which the effects are made; an empty
// answer on success, else what went wrong.
std::string apply(juce::AudioPluginInstance& p, setting s, block_runner& audio)
{
    if (s != setting::fresh) {
        int program = -1;
        for (int index = 0; index < p.getNumPrograms(); ++index)
            if (p.getProgramName(index) == "Routing: Passhtrough")
                program = index;
        if (program < 0)
            return "no program \"Routing: Passhtrough\"";
        p.setCurrentProgram(program);
        // The wrapper echoes the program's values back during the next blocks; set nothing before that.
        audio.run(p, 2);
        deliver_pending_messages();
    }
    std::array<juce::String, channels> wanted;
    for (int c = 0; c < channels; ++c) {
        auto* type = parameter_named(p, fx_type_id(c + 1));
        if (type == nullptr)
            return ("no parameter " + fx_type_id(c + 1)).toStdString();
        int index = 0;
        if (s == setting::set_a)
            index = c + 1;
        else if (s == setting::set_b)
            index = choice_index(*type, set_b_types[static_cast<std::size_t>(c)]);
        if (index < 0)
            return std::string("no effect type ") + set_b_types[static_cast<std::size_t>(c)];
        wanted[static_cast<std::size_t>(c)] = type->getText(choice_value(*type, index), 1024);
        if (s == setting::set_a || s == setting::set_b)
            type->setValueNotifyingHost(choice_value(*type, index));
    }
    audio.run(p, 6);
    deliver_pending_messages();
    audio.run(p, 2);
    for (int c = 0; c < channels; ++c) {
        auto const shown = parameter_named(p, fx_type_id(c + 1))->getCurrentValueAsText();
        if (shown != wanted[static_cast<std::size_t>(c)])
            return (fx_type_id(c + 1) + " shows \"" + shown + "\", not \"" + wanted[static_cast<std::size_t>(c)] + "\"")
                .toStdString();
    }
    return {};
}

// An instance of `b` activated at `rate` in blocks of `block`, brought to `s`; null with `error` set when
// any step fails.
instance_ptr ready_instance(bundle const& b, double rate, int block, setting s, block_runner& audio, std::string& error)
{
    auto p = create(b, rate, block);
    if (p == nullptr) {
        error = b.label + ": the bundle did not make an instance";
        return nullptr;
    }
    activate(*p, rate, block);
    if (auto const why = apply(*p, s, audio); !why.empty()) {
        error = b.label + ": " + why;
        return nullptr;
    }
    return p;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    auto const n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Runs `round(bundle index)` for every bundle in each of `rounds` rounds, in turn forwards and backwards.
void alternate(std::size_t count, int rounds, std::function<void(std::size_t)> const& round)
{
    for (int r = 0; r < rounds; ++r)
        for (std::size_t j = 0; j < count; ++j)
            round(r % 2 == 0 ? j : count - 1 - j);
}

// Counters `<label>_<what>` for each bundle's median and, with two bundles, `ratio_<what>` ours/other:
// the median of each round's ratio, whose two figures were taken one right after the other. The
// machine's speed here can change by half from one minute to the next, between runs and within one.
void report(benchmark::State& state, std::vector<bundle> const& list, std::string const& what,
            std::vector<std::vector<double>> const& samples)
{
    for (std::size_t j = 0; j < list.size(); ++j)
        state.counters[list[j].label + "_" + what] = median(samples[j]);
    if (list.size() != 2 || samples[0].size() != samples[1].size())
        return;
    std::vector<double> ratios;
    for (std::size_t r = 0; r < samples[0].size(); ++r)
        if (samples[1][r] != 0.0)
            ratios.push_back(samples[0][r] / samples[1][r]);
    state.counters["ratio_" + what] = median(ratios);
}

bool loaded(benchmark::State& state, std::vector<bundle> const& list)
{
    if (!list.empty())
        return true;
    state.SkipWithError("a bundle did not load (this build's, or the one SULVETRA_OTHER_VST3 names)");
    return false;
}

// One instance of each bundle at the row's rate and state, alive through the row.
bool warm_up(benchmark::State& state, std::vector<bundle> const& list, double rate, int block, setting s,
             block_runner& audio, std::vector<instance_ptr>& warm)
{
    for (auto const& b : list) {
        std::string error;
        warm.push_back(ready_instance(b, rate, block, s, audio, error));
        if (warm.back() == nullptr) {
            state.SkipWithError(error.c_str());
            return false;
        }
    }
    return true;
}

constexpr int activation_block = 512;

// The memory rows count in a process of their own for each bundle and round: the effects' idle memory
// blocks and the allocator's heap, which instances leave behind when they go, would otherwise serve the
// next round's instances from pages already resident. The benchmark runs itself as that process, with
// the probe's task in SULVETRA_INSTANCE_PROBE: module, rate, state and the file for the answer.
constexpr char const* probe_variable = "SULVETRA_INSTANCE_PROBE";
constexpr int probe_instances = 32;

setting setting_named(juce::String const& name)
{
    for (setting const s : {setting::fresh, setting::passthrough, setting::set_a, setting::set_b, setting::set_b_loaded})
        if (name == name_of(s))
            return s;
    return setting::fresh;
}

// In the probe process: MiB per instance of 32, or an error, written to the answer file.
void probe_row(benchmark::State& state)
{
    auto const task = juce::StringArray::fromTokens(juce::String::fromUTF8(std::getenv(probe_variable)), "\t", "");
    if (task.size() != 4) {
        state.SkipWithError("SULVETRA_INSTANCE_PROBE holds no task");
        return;
    }
    juce::File const answer{task[3]};
    double const rate = task[1].getDoubleValue();
    setting const s = setting_named(task[2]);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle_folder(task[0]).getFullPathName());
    if (types.isEmpty()) {
        answer.replaceWithText("error: the bundle did not load");
        return;
    }
    bundle const b{"probe", *types[0]};
    block_runner audio(activation_block);
    std::string error;
    bool const loads_state = s == setting::set_b_loaded;
    for (auto _ : state) {
        auto warm = ready_instance(b, rate, activation_block, loads_state ? setting::set_b : s, audio, error);
        juce::MemoryBlock saved;
        if (warm != nullptr && loads_state)
            warm->getStateInformation(saved);
        auto const next = [&]() -> instance_ptr {
            if (!loads_state)
                return ready_instance(b, rate, activation_block, s, audio, error);
            auto p = create(b, rate, activation_block);
            if (p == nullptr) {
                error = "the bundle did not make an instance";
                return nullptr;
            }
            p->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            activate(*p, rate, activation_block);
            audio.run(*p, 8);
            return p;
        };
        std::vector<instance_ptr> made;
        settle();
        double const before = resident_bytes();
        for (int i = 0; i < probe_instances && error.empty(); ++i)
            made.push_back(next());
        deliver_pending_messages();
        double const after = resident_bytes();
        if (!error.empty()) {
            answer.replaceWithText("error: " + juce::String(error));
            return;
        }
        answer.replaceWithText(juce::String((after - before) / probe_instances / (1024.0 * 1024.0), 6));
    }
}

// Runs the probe for `module` in a process of its own; MiB per instance, or `error` set.
double probed(juce::String const& module, double rate, setting s, std::string& error)
{
    auto const answer = juce::File::createTempFile(".probe");
    std::string const task = (probe_variable + juce::String("=") + module + "\t" + juce::String(rate) + "\t"
                              + name_of(s) + "\t" + answer.getFullPathName())
                                 .toStdString();
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, probe_variable, std::strlen(probe_variable)) != 0)
            environment.push_back(*e);
    environment.push_back(const_cast<char*>(task.c_str()));
    environment.push_back(nullptr);
    std::string name = "sulvetra_host_bench";
    std::string filter = "--benchmark_filter=^probe_instance_memory/";
    std::array<char*, 3> arguments = {name.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe's own table and the framework's messages would interleave with this run's table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int const spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the probe process failed for " + module.toStdString();
        answer.deleteFile();
        return 0.0;
    }
    auto const text = answer.loadFileAsString().trim();
    answer.deleteFile();
    if (text.isEmpty() || text.startsWith("error")) {
        error = (module + ": " + (text.isEmpty() ? juce::String("no answer") : text)).toStdString();
        return 0.0;
    }
    return text.getDoubleValue();
}

void memory_row(benchmark::State& state, double rate, setting s)
{
    constexpr int rounds = 3;
    auto const& list = bundles();
    if (!loaded(state, list))
        return;
    std::vector<std::vector<double>> per_instance(list.size());
    std::string error;
    for (auto _ : state) {
        alternate(list.size(), rounds, [&](std::size_t j) {
            if (error.empty())
                per_instance[j].push_back(probed(list[j].description.fileOrIdentifier, rate, s, error));
        });
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    report(state, list, "MiB", per_instance);
}

struct spent {
    double wall_ms;
    double cpu_ms;
};

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

spent timed_preparation(juce::AudioPluginInstance& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails(rate, block);
    double const cpu0 = thread_cpu_ms();
    auto const wall0 = std::chrono::steady_clock::now();
    p.prepareToPlay(rate, block);
    auto const wall1 = std::chrono::steady_clock::now();
    double const cpu1 = thread_cpu_ms();
    return {std::chrono::duration<double, std::milli>(wall1 - wall0).count(), cpu1 - cpu0};
}

void prepare_row(benchmark::State& state, double rate, setting s, bool first)
{
    constexpr int rounds = 9;
    auto const& list = bundles();
    if (!loaded(state, list))
        return;
    block_runner audio(activation_block);
    // The warm instances have made the process-wide designs of this rate; "again" activates them anew.
    std::vector<instance_ptr> warm;
    if (!warm_up(state, list, rate, activation_block, s, audio, warm))
        return;
    std::vector<juce::MemoryBlock> saved(list.size());
    if (first && s != setting::fresh)
        for (std::size_t j = 0; j < list.size(); ++j)
            warm[j]->getStateInformation(saved[j]);
    std::vector<std::vector<double>> wall(list.size());
    std::vector<std::vector<double>> cpu(list.size());
    std::string error;
    for (auto _ : state) {
        alternate(list.size(), rounds, [&](std::size_t j) {
            if (!error.empty())
                return;
            settle();
            spent took{};
            if (first) {
                auto p = create(list[j], rate, activation_block);
                if (p == nullptr) {
                    error = list[j].label + ": the bundle did not make an instance";
                    return;
                }
                if (saved[j].getSize() > 0)
                    p->setStateInformation(saved[j].getData(), static_cast<int>(saved[j].getSize()));
                deliver_pending_messages();
                took = timed_preparation(*p, rate, activation_block);
                audio.run(*p, 2);
            } else {
                warm[j]->releaseResources();
                took = timed_preparation(*warm[j], rate, activation_block);
                audio.run(*warm[j], 2);
            }
            wall[j].push_back(took.wall_ms);
            cpu[j].push_back(took.cpu_ms);
        });
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    report(state, list, "wall_ms", wall);
    report(state, list, "cpu_ms", cpu);
}

void block_row(benchmark::State& state, double rate, int block, setting s)
{
    constexpr int rounds = 31;
    auto const& list = bundles();
    if (!loaded(state, list))
        return;
    block_runner audio(block);
    std::vector<instance_ptr> plugins;
    if (!warm_up(state, list, rate, block, s, audio, plugins))
        return;
    int const per_round = std::max(16, static_cast<int>(rate / block));
    for (auto& p : plugins)
        audio.run(*p, 2 * per_round);
    std::vector<std::vector<double>> micros(list.size());
    for (auto _ : state) {
        alternate(list.size(), rounds, [&](std::size_t j) {
            auto const t0 = std::chrono::steady_clock::now();
            audio.run(*plugins[j], per_round);
            auto const t1 = std::chrono::steady_clock::now();
            micros[j].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / per_round);
        });
    }
    report(state, list, "us", micros);
}

struct rate_choice {
    double hz;
    char const* name;
};
constexpr rate_choice rates[] = {{48000.0, "48k"}, {96000.0, "96k"}};

[[maybe_unused]] int const registered = [] {
    if (std::getenv(probe_variable) != nullptr) {
        benchmark::RegisterBenchmark("probe_instance_memory", probe_row)->Iterations(1);
        return 0;
    }
    auto add = [](std::string const& name, std::function<void(benchmark::State&)> row) {
        benchmark::RegisterBenchmark(name.c_str(), [row](benchmark::State& state) { row(state); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    for (auto const& r : rates)
        for (setting const s : {setting::fresh, setting::set_a, setting::set_b, setting::set_b_loaded})
            add(std::string("instance_memory/") + name_of(s) + "/" + r.name,
                [hz = r.hz, s](benchmark::State& state) { memory_row(state, hz, s); });
    for (auto const& r : rates) {
        add(std::string("instance_prepare/first/fresh/") + r.name,
            [hz = r.hz](benchmark::State& state) { prepare_row(state, hz, setting::fresh, true); });
        add(std::string("instance_prepare/first/setB/") + r.name,
            [hz = r.hz](benchmark::State& state) { prepare_row(state, hz, setting::set_b, true); });
        add(std::string("instance_prepare/again/fresh/") + r.name,
            [hz = r.hz](benchmark::State& state) { prepare_row(state, hz, setting::fresh, false); });
        add(std::string("instance_prepare/again/setB/") + r.name,
            [hz = r.hz](benchmark::State& state) { prepare_row(state, hz, setting::set_b, false); });
    }
    struct block_choice {
        double hz;
        int block;
        char const* name;
    };
    for (auto const& c : {block_choice{48000.0, 128, "48k_128"}, block_choice{96000.0, 512, "96k_512"},
                          block_choice{96000.0, 2048, "96k_2048"}})
        for (setting const s : {setting::fresh, setting::passthrough})
            add(std::string("instance_block/") + (s == setting::fresh ? "program0" : "passthrough") + "/" + c.name,
                [c, s](benchmark::State& state) { block_row(state, c.hz, c.block, s); });
    return 0;
}();

} // namespace
