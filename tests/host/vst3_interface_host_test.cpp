// What a host's engine meets through the plug-in's own VST3 interface: the built bundle is loaded and
// activated by the framework's hosting, then driven through its raw IAudioProcessor with host buffers
// of eight stereo buses each way, as an engine drives it. A call longer than the block announced at
// set-up, with the transport stopped and playing, the heap use of the calls on the audio thread, set-ups
// it cannot serve, and the latency a host reads after activating the plug-in at another rate. Then the
// module opened by hand, without the framework's hosting: how a latency change on the audio thread
// reaches the host, what the instances' restarts cost the process's timer thread, and what a module
// opened, used and closed again and again leaves behind.

#include "host/bare_host.h"
#include "host/counted_heap.h"
#include "host/counted_locks.h"
#include "host_support.h"
#include "parameters/choice_lists.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The first frame of the piece of a long call that is to fail, or -1 for none.
std::atomic<int> failing_piece{-1};

} // namespace

// The bundle asks this at each piece of a call, in a test build only (src/platform/planted_faults.h):
// the piece that starts where it answers true fails, as one that ran out of memory would.
extern "C" bool qelm_piece_fails(int first_frame) noexcept
{
    return first_frame == failing_piece.load();
}

namespace {

namespace vst = Steinberg::Vst;
using bare_host::as;
using bare_host::bundle_copy;
using bare_host::buses;
using bare_host::expect_same_output;
using bare_host::hand_made_instance;
using bare_host::host_call;
using bare_host::host_channels;
using bare_host::is_loaded;
using bare_host::module;
using bare_host::parameter_changes;
using bare_host::restart_listener;
using bare_host::setup_of;
using bare_host::vst3_id;
using host_support::load_instance;
using host_support::parameter_named;

constexpr double rate = 48000.0;
constexpr int announced_block = 256;
constexpr int effect_types = 75; // the choices of a channel's "fx_type", "-none-" included

// The host's id of the parameter the framework's hosting shows as `parameter`.
vst::ParamID id_of(juce::AudioProcessorParameter* parameter)
{
    auto const* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
    return hosted == nullptr ? vst::kNoParamId : static_cast<vst::ParamID>(hosted->getParameterID().getLargeIntValue());
}

// The hosted instance's IComponent, as the hosting holds it (no reference taken), or null.
vst::IComponent* component_of(juce::AudioPluginInstance& plugin)
{
    struct finder final : juce::ExtensionsVisitor {
        void visitVST3Client(VST3Client const& client) override { component = client.getIComponentPtr(); }
        vst::IComponent* component = nullptr;
    } found;
    plugin.getExtensions(found);
    return found.component;
}

// The hosted instance's IAudioProcessor with a reference held, or null.
vst::IAudioProcessor* audio_processor_of(juce::AudioPluginInstance& plugin)
{
    auto* const component = component_of(plugin);
    void* processor = nullptr;
    if (component == nullptr || component->queryInterface(vst::IAudioProcessor_iid, &processor) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<vst::IAudioProcessor*>(processor);
}

// An instance activated by the framework's hosting for `block` frames at `sample_rate`, every bus
// active, with the IAudioProcessor an engine calls.
class activated {
public:
    activated(double sample_rate, int block)
    {
        plugin = load_instance(sample_rate, block);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(sample_rate, block);
        processor = audio_processor_of(*plugin);
    }
    ~activated()
    {
        if (processor != nullptr)
            processor->release();
        if (plugin != nullptr)
            plugin->releaseResources();
    }
    activated(activated const&) = delete;
    activated& operator=(activated const&) = delete;

    bool ready() const { return plugin != nullptr && processor != nullptr; }

    // Sets a parameter through the hosting's controller, at once.
    void set(char const* id, float normalised)
    {
        auto* parameter = parameter_named(*plugin, id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(normalised);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    vst::IAudioProcessor* processor = nullptr;
};

// Noise on every input, each channel its own.
float noise(int channel, int index)
{
    auto const hashed = static_cast<std::uint32_t>(index) * 2654435761u + static_cast<std::uint32_t>(channel + 1) * 40503u;
    return 0.25f * (static_cast<float>((hashed ^ (hashed >> 15)) >> 8) / 8388608.0f - 1.0f);
}

// A host's transport while it plays: the song's position at the first frame of the run, its tempo and
// its 4/4 bars.
struct transport {
    std::int64_t start = 0; // frames
    double tempo = 120.0;   // beats a minute
};

// The transport's place at `frames` into the run, as a host hands it over with each call.
vst::ProcessContext context_at(transport const& song, int frames)
{
    vst::ProcessContext context{};
    context.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid
                  | vst::ProcessContext::kProjectTimeMusicValid | vst::ProcessContext::kTimeSigValid
                  | vst::ProcessContext::kBarPositionValid;
    context.sampleRate = rate;
    context.projectTimeSamples = song.start + frames;
    context.tempo = song.tempo;
    context.projectTimeMusic = static_cast<double>(context.projectTimeSamples) / rate * song.tempo / 60.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
    return context;
}

// Frames [0, total) of the noise through `processor` in calls of the given lengths, the first call
// carrying `first_changes`, each call the transport's place where it has one; every output channel over
// the whole run.
std::vector<std::vector<float>> play(vst::IAudioProcessor& processor, std::vector<int> const& calls,
                                     parameter_changes* first_changes, std::optional<transport> const& song = {})
{
    std::vector<std::vector<float>> out(host_channels);
    int position = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        host_call call(calls[k]);
        for (int c = 0; c < host_channels; ++c)
            for (int i = 0; i < calls[k]; ++i)
                call.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = noise(c, position + i);
        call.data.inputParameterChanges = k == 0 ? first_changes : nullptr;
        vst::ProcessContext context{};
        if (song) {
            context = context_at(*song, position);
            call.data.processContext = &context;
        }
        EXPECT_EQ(processor.process(call.data), Steinberg::kResultTrue);
        for (int c = 0; c < host_channels; ++c) {
            auto const& o = call.out[static_cast<std::size_t>(c)];
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), o.begin(), o.end());
        }
        position += calls[k];
    }
    return out;
}

// The calls of at most the announced block that carry the same frames as `calls`.
std::vector<int> in_announced_blocks(std::vector<int> const& calls)
{
    std::vector<int> announced;
    for (int call : calls)
        for (int done = 0; done < call; done += announced_block)
            announced.push_back(std::min(announced_block, call - done));
    return announced;
}

// Every bus through its own channel and effect: reverbs, an echo, a unit emulation, a chorus, a
// compressor and a transient shaper at "2x" whose 31 samples of latency the other channels are aligned
// to. None of these effects draws on a random source that differs from instance to instance.
void route_through_eight_effects(activated& host)
{
    constexpr std::pair<char const*, int> effects[] = {
        {"fx_type_01", 53}, // ":Reverb Qelm TurboZerb"
        {"fx_type_02", 4},  // ":Delay Echo Cycles"
        {"fx_type_03", 50}, // ":Reverb Qelm Reverb"
        {"fx_type_04", 55}, // ":Reverb Qelm TurboMyrtok MV2"
        {"fx_type_05", 27}, // ":Modulation: Ze Big Chorus"
        {"fx_type_06", 15}, // ":Dynamics Transience"
        {"fx_type_07", 31}, // ":Reverb Dragonfly Hall"
        {"fx_type_08", 10}, // ":Dynamics Consolidator"
    };
    host.plugin->setCurrentProgram(host_support::program_named(*host.plugin, "Routing: Passhtrough"));
    for (auto const& [id, type] : effects)
        host.set(id, static_cast<float>(type) / (effect_types - 1));
    host.set("transience_oversampling_06", 1.0f / 29.0f); // "2x"
}

double energy_of(std::vector<std::vector<float>> const& output)
{
    double energy = 0.0;
    for (auto const& channel : output)
        energy += std::inner_product(channel.begin(), channel.end(), channel.begin(), 0.0);
    return energy;
}

TEST(vst3_interface, a_call_longer_than_the_announced_block_sounds_as_the_announced_blocks_would)
{
    // Set up for 256 frames, then called with more: the output is the one the same audio gives in
    // calls of at most 256 frames, each call in turn in its pieces, and nothing is written beyond any
    // buffer (the instances are destroyed at the end of each case, where a damaged heap would show).
    // Every bus runs through its own channel and effect (route_through_eight_effects). State in every
    // corner is carried from piece to piece, and under the host's bypass the pieces after the first
    // must fade on as bypassed blocks do.
    struct long_call_case {
        char const* what;
        int frames;
        bool bypassed;
    };
    long_call_case const cases[] = {
        {"twice the announced block", 512, false},
        {"four pieces, the last one shorter", 1000, false},
        {"sixteen pieces", 4096, false},
        {"thirty-two pieces", 8192, false},
        {"bypassed by the host from the first frame", 4096, true},
    };
    constexpr int calls_per_case = 2;

    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> const long_calls(calls_per_case, c.frames);
        auto const announced_calls = in_announced_blocks(long_calls);

        std::vector<std::vector<float>> outputs[2];
        for (int run = 0; run < 2; ++run) {
            activated host(rate, announced_block);
            ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
            route_through_eight_effects(host);
            parameter_changes changes;
            if (c.bypassed)
                changes.add(id_of(host.plugin->getBypassParameter()), 1.0);
            outputs[run] = play(*host.processor, run == 0 ? long_calls : announced_calls, &changes);
        }

        EXPECT_GT(energy_of(outputs[1]), 1.0) << "the program sounds";
        expect_same_output(outputs[0], outputs[1]);
    }
}

TEST(vst3_interface, a_long_call_with_the_transport_playing_sounds_as_the_announced_blocks_would)
{
    // With the transport playing, the pieces of a long call are each where their frames lie in the
    // song, as calls of the announced length are told: the time, and the beats at the song's tempo,
    // advanced by the frames before them. ":Delay Echo Cycles" in its "LFO" rotation turns with the
    // song's beats, and its echo is timed in beats. At the tempos here a frame is an exact number of
    // beats (2^-14 and 2^-13), so the host's beats and the pieces' are the same numbers however either
    // works them out. Every channel runs its effect (route_through_eight_effects).
    // A second of calls, long enough for the echo's first repeats (0.75 beats) to sound.
    struct song_case {
        char const* what;
        transport song;
        std::vector<int> call_pattern;
        int repeats;
    };
    song_case const cases[] = {
        {"from the song's start, sixteen pieces a call", {0, rate * 60.0 / 16384.0}, {4096}, 12},
        {"from its third bar on, pieces across bar lines, some calls ending in a shorter one",
         {3 * 48000, rate * 60.0 / 8192.0},
         {1000, 3000, 777},
         10},
    };

    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> calls;
        for (int r = 0; r < c.repeats; ++r)
            calls.insert(calls.end(), c.call_pattern.begin(), c.call_pattern.end());
        std::vector<std::vector<float>> outputs[2];
        for (int run = 0; run < 2; ++run) {
            activated host(rate, announced_block);
            ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
            route_through_eight_effects(host);
            host.set("echo_cycles_rotation_mode_02", 1.0f); // "LFO"
            outputs[run] = play(*host.processor, run == 0 ? calls : in_announced_blocks(calls), nullptr, c.song);
        }
        EXPECT_GT(energy_of(outputs[1]), 1.0) << "the program sounds";
        expect_same_output(outputs[0], outputs[1]);
    }
}

TEST(vst3_interface, a_piece_of_a_long_call_that_fails_fails_the_call)
{
    // Each piece of a call longer than the announced block is processed as a call of its own, but the
    // host made one call: the failure of any piece (the first, one between, the last and shorter one)
    // leaves through process's own guard, and the call answers kResultFalse, as a call that fails
    // whole does; the host's next call is served. No piece fails by itself: the fault is planted. A
    // fault planted where no piece starts fails nothing.
    struct failing_piece_case {
        char const* what;
        int frames;
        int failing_from; // the first frame of the piece that fails
        Steinberg::tresult answer;
    };
    failing_piece_case const cases[] = {
        {"the only piece of a call of the announced block", announced_block, 0, Steinberg::kResultFalse},
        {"the first of four pieces", 1000, 0, Steinberg::kResultFalse},
        {"the third of four", 1000, 2 * announced_block, Steinberg::kResultFalse},
        {"the last and shorter of four", 1000, 3 * announced_block, Steinberg::kResultFalse},
        {"a frame no piece starts at", 1000, 100, Steinberg::kResultTrue},
    };

    activated host(rate, announced_block);
    ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        host_call call(c.frames);
        EXPECT_EQ(host.processor->process(call.data), Steinberg::kResultTrue) << "before the fault is planted";
        failing_piece.store(c.failing_from);
        auto const answer = host.processor->process(call.data);
        failing_piece.store(-1);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(host.processor->process(call.data), Steinberg::kResultTrue) << "the call after";
    }
}

TEST(vst3_interface, calls_allocate_nothing_on_the_audio_thread_after_the_first)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // A thousand calls of the announced 256 frames on a thread of their own, as an engine makes them;
    // only what happens inside the calls is counted. The first call may build what the state needs
    // (the program's effects). A last call that switches channel 8 to a reverb builds one there, which
    // shows that the count sees what the bundle allocates.
    struct heap_case {
        char const* what;
        char const* program; // or none: the fresh instance, every channel empty
    };
    heap_case const cases[] = {
        {"every channel empty", nullptr},
        {"FX: Earthquake", "FX: Earthquake"},
    };
    constexpr int calls = 1000;
    constexpr int hall = 31; // ":Reverb Dragonfly Hall"

    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        activated host(rate, announced_block);
        ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
        if (c.program != nullptr) {
            int const index = host_support::program_named(*host.plugin, c.program);
            ASSERT_GE(index, 0);
            host.plugin->setCurrentProgram(index);
        }
        parameter_changes to_hall;
        to_hall.add(id_of(parameter_named(*host.plugin, "fx_type_08")), hall / static_cast<double>(effect_types - 1));

        std::vector<std::int64_t> counts;
        std::int64_t switch_count = 0;
        std::thread audio([&] {
            host_call call(announced_block);
            for (int ch = 0; ch < host_channels; ++ch)
                for (int i = 0; i < announced_block; ++i)
                    call.in[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)] = noise(ch, i);
            counts.reserve(calls);
            auto counted_call = [&] {
                std::int64_t const before = counted_heap::allocations_on_this_thread();
                host.processor->process(call.data);
                return counted_heap::allocations_on_this_thread() - before;
            };
            for (int k = 0; k < calls; ++k)
                counts.push_back(counted_call());
            call.data.inputParameterChanges = &to_hall;
            switch_count = counted_call();
        });
        audio.join();

        ASSERT_EQ(counts.size(), static_cast<std::size_t>(calls));
        std::int64_t const after_first = std::accumulate(counts.begin() + 1, counts.end(), std::int64_t{0});
        EXPECT_EQ(after_first, 0) << "allocations in calls 2 to " << calls << "; call 2 alone: " << counts[1];
        EXPECT_GT(switch_count, 0) << "creating the reverb allocates, and the count must see it";
    }
}

TEST(vst3_interface, a_thousand_calls_after_a_switch_to_any_effect_type_allocate_nothing)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // A user steps channel 1, which carries "In-1" to "Out-1", through the whole effect menu while
    // noise plays, on a thread of its own as an engine's. The call that switches builds the new effect
    // and may allocate; the thousand calls after it take nothing from the heap, whatever the effect's
    // buffers meet as audio arrives. At 48 kHz in the calls of 256 frames announced, and at 96 kHz in
    // calls of 1024 (the mixer's sub-blocks of 128 whole, eight to a call).
    struct set_up {
        double rate;
        int block;
    };
    constexpr int calls_after = 1000;
    constexpr int types = 56;
    struct outcome {
        std::int64_t at_switch = 0;
        std::int64_t after = 0;
        int allocating_calls = 0;
        int first = 0; // the first allocating call after the switch, 1 to calls_after; 0 for none
    };
    for (auto const& c : {set_up{rate, announced_block}, set_up{96000.0, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, calls of " << c.block);
        activated host(c.rate, c.block);
        ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
        vst::ParamID const type_id = id_of(parameter_named(*host.plugin, "fx_type_01"));
        ASSERT_NE(type_id, vst::kNoParamId);

        std::vector<outcome> outcomes(types + 1);
        std::vector<parameter_changes> switches(types + 1);
        for (int type = 1; type <= types; ++type)
            switches[static_cast<std::size_t>(type)].add(type_id, type / static_cast<double>(effect_types - 1));
        std::thread audio([&] {
            host_call call(c.block);
            int position = 0;
            auto counted_call = [&](parameter_changes* changes) {
                for (int ch = 0; ch < host_channels; ++ch)
                    for (int i = 0; i < c.block; ++i)
                        call.in[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)] = noise(ch, position + i);
                position += c.block;
                call.data.inputParameterChanges = changes;
                std::int64_t const before = counted_heap::allocations_on_this_thread();
                host.processor->process(call.data);
                return counted_heap::allocations_on_this_thread() - before;
            };
            counted_call(nullptr); // the first call may build what the state needs
            for (int type = 1; type <= types; ++type) {
                auto& o = outcomes[static_cast<std::size_t>(type)];
                o.at_switch = counted_call(&switches[static_cast<std::size_t>(type)]);
                for (int k = 1; k <= calls_after; ++k) {
                    std::int64_t const n = counted_call(nullptr);
                    if (n == 0)
                        continue;
                    o.after += n;
                    ++o.allocating_calls;
                    if (o.first == 0)
                        o.first = k;
                }
            }
        });
        audio.join();

        std::int64_t at_switches = 0;
        for (int type = 1; type <= types; ++type) {
            auto const& o = outcomes[static_cast<std::size_t>(type)];
            at_switches += o.at_switch;
            EXPECT_EQ(o.after, 0) << qelm::fx_menu_names[static_cast<std::size_t>(type)] << ": " << o.after
                                  << " allocations in " << o.allocating_calls << " of the " << calls_after
                                  << " calls after the switch, the first in call " << o.first
                                  << " (the switch itself: " << o.at_switch << ")";
        }
        EXPECT_GT(at_switches, 0) << "creating effects allocates, and the count must see it";
    }
}

TEST(vst3_interface, with_every_bus_routed_a_switch_allocates_in_its_own_call_only_at_any_rate)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // Every bus through its own channel ("Routing: Passhtrough"), the channels empty, noise on every
    // input; channel 1 switches to an effect with a long latency in call 10, calls of 1024 frames. The
    // next call lays the alignment lines out for the new latency, sixteen lines of it (channel 1's dry
    // signal and the seven other channels' outputs), and must find them in the memory preparation
    // reserved: only the call of the switch allocates. The pitch shifter's default latency is a quarter
    // of its ring, the power of two at or above half the rate, 16384 samples from 88.2 kHz; at 88.2 and
    // 96 kHz the call after its switch grew the lines, in two allocations.
    constexpr int block = 1024;
    constexpr int calls = 40;
    constexpr int switch_call = 10;
    int const types[] = {44, 47, 48, 49}; // ":Filter Crossover Lin", ":Pitch Naive", ":Pitch Rubberband", ":Pitch Soundtouch"
    for (double const sample_rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        for (int const type : types) {
            SCOPED_TRACE(testing::Message() << qelm::fx_menu_names[static_cast<std::size_t>(type)] << " at "
                                            << sample_rate << " Hz");
            activated host(sample_rate, block);
            ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
            host.plugin->setCurrentProgram(host_support::program_named(*host.plugin, "Routing: Passhtrough"));
            parameter_changes to_type;
            to_type.add(id_of(parameter_named(*host.plugin, "fx_type_01")), type / static_cast<double>(effect_types - 1));

            std::vector<std::pair<int, std::int64_t>> allocating; // (call, allocations)
            allocating.reserve(calls);
            std::thread audio([&] {
                host_call call(block);
                for (int k = 0; k < calls; ++k) {
                    for (int ch = 0; ch < host_channels; ++ch)
                        for (int i = 0; i < block; ++i)
                            call.in[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)] = noise(ch, k * block + i);
                    call.data.inputParameterChanges = k == switch_call ? &to_type : nullptr;
                    std::int64_t const before = counted_heap::allocations_on_this_thread();
                    host.processor->process(call.data);
                    std::int64_t const n = counted_heap::allocations_on_this_thread() - before;
                    // The first call may build what the state needs.
                    if (n != 0 && k != 0)
                        allocating.emplace_back(k, n);
                }
            });
            audio.join();

            ASSERT_FALSE(allocating.empty()) << "creating the effect allocates, and the count must see it";
            EXPECT_EQ(allocating.front().first, switch_call);
            testing::Message calls_seen;
            for (auto const& [k, n] : allocating)
                calls_seen << " [call " << k << ": " << n << "]";
            EXPECT_EQ(allocating.size(), 1u) << "allocating calls:" << calls_seen;
        }
    }
}

// An instance made with every channel running an effect, run for 8 calls and deactivated; then, after
// `meet`, set up normally, activated and run for 24 calls more, whose output it returns.
std::vector<std::vector<float>> run_met_between_activations(std::function<void(activated&, vst::IComponent&)> const& meet)
{
    activated host(rate, announced_block);
    EXPECT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
    auto* const component = host.ready() ? component_of(*host.plugin) : nullptr;
    if (component == nullptr)
        return {};
    route_through_eight_effects(host);
    play(*host.processor, std::vector<int>(8, announced_block), nullptr);
    host.processor->setProcessing(false);
    component->setActive(false);

    meet(host, *component);

    auto normal = setup_of(rate, announced_block);
    EXPECT_EQ(host.processor->setupProcessing(normal), Steinberg::kResultTrue);
    EXPECT_EQ(component->setActive(true), Steinberg::kResultOk);
    host.processor->setProcessing(true);
    return play(*host.processor, std::vector<int>(24, announced_block), nullptr);
}

TEST(vst3_interface, set_ups_it_cannot_serve_are_refused_and_the_next_set_up_sounds_as_a_fresh_instance)
{
    // A host may hand over any rate and block. A rate that is no number, not above zero or beyond the
    // ones the plug-in serves, a block too long for its buffers, and a block of no frames, are refused: the set-up before
    // stays, and no exception leaves the call (one would end the host). An activation whose
    // preparation runs out of memory fails, and a call then is silent. A host that activates after a
    // refusal is served with the set-up before it. Then the next normal set-up sounds as it does in a
    // fresh instance that met none of this: nothing the failures touched is left behind, although the
    // effects existed and had run (route_through_eight_effects) when their preparation was cut short.
    constexpr std::size_t none = SIZE_MAX;
    struct setup_case {
        char const* what;
        double rate;
        int block;
        bool refused;
        // The calling thread's allocations from this size on fail in the set-up, and in the activation
        // that follows it.
        std::size_t refused_from_bytes_in_setup;
        std::size_t refused_from_bytes_in_activation;
    };
    setup_case const cases[] = {
        {"+inf Hz", std::numeric_limits<double>::infinity(), announced_block, true, none, none},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), announced_block, true, none, none},
        {"0 Hz", 0.0, announced_block, true, none, none},
        {"-48,000 Hz", -48000.0, announced_block, true, none, none},
        {"1e9 Hz", 1e9, announced_block, true, none, none},
        {"a block of 2^31 - 1 frames", rate, std::numeric_limits<Steinberg::int32>::max(), true, none, none},
        {"a block of 0 frames", rate, 0, true, none, none},
        {"a block of -1 frames", rate, -1, true, none, none},
        {"a block of -2^31 frames", rate, std::numeric_limits<Steinberg::int32>::min(), true, none, none},
        {"the longest block, its buffers beyond the memory left", rate, 1 << 20, true, 16 << 20, none},
        {"a preparation beyond the memory left", rate, 4096, false, none, 512 << 10},
    };
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the one that can refuse";
#endif
    auto const run = run_met_between_activations;

    auto const after = run([&](activated& host, vst::IComponent& component) {
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what);
            auto setup = setup_of(c.rate, c.block);
            Steinberg::tresult set_up = Steinberg::kResultTrue;
            {
                counted_heap::refusing_allocations const refusing(c.refused_from_bytes_in_setup);
                set_up = host.processor->setupProcessing(setup);
            }
            EXPECT_EQ(set_up, c.refused ? Steinberg::kResultFalse : Steinberg::kResultTrue);

            // A host that activates regardless is served with the set-up before a refusal.
            bool const fails = c.refused_from_bytes_in_activation != none;
            Steinberg::tresult activation = Steinberg::kResultOk;
            {
                counted_heap::refusing_allocations const refusing(c.refused_from_bytes_in_activation);
                activation = component.setActive(true);
            }
            EXPECT_EQ(activation, fails ? Steinberg::kResultFalse : Steinberg::kResultOk);
            if (fails) {
                host.processor->setProcessing(true);
                auto const output = play(*host.processor, {announced_block}, nullptr);
                EXPECT_EQ(energy_of(output), 0.0) << "an instance whose preparation failed is silent";
                host.processor->setProcessing(false);
            }
            component.setActive(false);
        }
    });
    auto const want = run([](activated&, vst::IComponent&) {});

    EXPECT_GT(energy_of(want), 1.0) << "the program sounds";
    expect_same_output(after, want);
}

TEST(vst3_interface, an_activation_that_failed_leaves_the_plug_in_inactive_for_the_host_to_rearrange)
{
    // An activation whose preparation runs out of memory fails and leaves the plug-in as inactive as
    // it was: a host may then do what only an inactive plug-in allows, arrange its buses, and set it up
    // and activate it again, with no deactivation between (the failed activation made none active).
    // Then it sounds as an instance that met none of this, every channel running its effect.
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the one that can refuse";
#endif
    auto const run = run_met_between_activations;

    auto const want = run([](activated&, vst::IComponent&) {});
    auto const after = run([](activated& host, vst::IComponent& component) {
        auto setup = setup_of(rate, 4096);
        ASSERT_EQ(host.processor->setupProcessing(setup), Steinberg::kResultTrue);
        {
            counted_heap::refusing_allocations const refusing(512 << 10);
            ASSERT_EQ(component.setActive(true), Steinberg::kResultFalse) << "the preparation had all the memory it asked";
        }
        std::array<vst::SpeakerArrangement, buses> stereo;
        stereo.fill(vst::SpeakerArr::kStereo);
        EXPECT_EQ(host.processor->setBusArrangements(stereo.data(), buses, stereo.data(), buses), Steinberg::kResultTrue)
            << "the buses of a plug-in whose activation failed cannot be arranged: it was left active";
    });

    EXPECT_GT(energy_of(want), 1.0) << "the program sounds";
    expect_same_output(after, want);
}

TEST(vst3_interface, a_host_that_plays_on_at_the_old_block_after_a_set_up_refused_for_memory_sounds_as_before)
{
    // A set-up whose block's buffers cannot be allocated is refused, and the set-up before it stays, with
    // the buffers it had. A host that then activates and plays at the old block, with no set-up between,
    // plays through those buffers: it must sound as an instance that never met the refusal, and under
    // valgrind no call may touch memory the refused set-up gave up (the buffers of the old block, had
    // they been resized in place before the new ones were known to exist). Calls of the announced block
    // and longer ones, which are played in pieces of it.
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the one that can refuse";
#endif
    struct refusal_case {
        char const* what;
        int block;
        // The calling thread's allocations from this size on fail during the set-up.
        std::size_t refused_from_bytes;
    };
    refusal_case const cases[] = {
        {"the longest block, its buffers beyond the memory left", 1 << 20, 16 << 20},
        {"a block of 16384 frames, its buffers beyond the memory left", 16384, 256 << 10},
    };
    std::vector<int> const before(4, announced_block);
    std::vector<int> const compared = {announced_block, announced_block, 3 * announced_block + 17, announced_block,
                                       announced_block - 1, 2 * announced_block, announced_block, announced_block};

    // Made, run and deactivated; then, after `meet`, activated again at the set-up it had and run.
    auto run = [&](std::function<void(activated&)> const& meet) {
        activated host(rate, announced_block);
        EXPECT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
        auto* const component = host.ready() ? component_of(*host.plugin) : nullptr;
        if (component == nullptr)
            return std::vector<std::vector<float>>{};
        host.plugin->setCurrentProgram(host_support::program_named(*host.plugin, "Routing: Passhtrough"));
        play(*host.processor, before, nullptr);
        host.processor->setProcessing(false);
        component->setActive(false);

        meet(host);

        EXPECT_EQ(component->setActive(true), Steinberg::kResultOk);
        host.processor->setProcessing(true);
        return play(*host.processor, compared, nullptr);
    };

    auto const want = run([](activated&) {});
    EXPECT_GT(energy_of(want), 1.0) << "the program sounds";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const after = run([&](activated& host) {
            auto setup = setup_of(rate, c.block);
            Steinberg::tresult set_up = Steinberg::kResultTrue;
            {
                counted_heap::refusing_allocations const refusing(c.refused_from_bytes);
                set_up = host.processor->setupProcessing(setup);
            }
            EXPECT_EQ(set_up, Steinberg::kResultFalse);
        });
        expect_same_output(after, want);
    }
}

TEST(vst3_interface, the_set_ups_at_the_ends_of_the_range_are_served_and_those_beyond_refused)
{
    // Rates from 1 kHz to 384 kHz and blocks of 1 to 2^20 frames (README): the ends are served, and
    // the set-ups a little beyond them refused. A rate is served once the plug-in has been activated
    // at it.
    struct end_case {
        char const* what;
        double rate;
        int block;
        bool served;
    };
    end_case const cases[] = {
        {"1 kHz", 1000.0, announced_block, true},
        {"just below 1 kHz", 999.99, announced_block, false},
        {"384 kHz", 384000.0, announced_block, true},
        {"just above 384 kHz", 384000.01, announced_block, false},
        {"768 kHz", 768000.0, announced_block, false},
        {"1234567.8 Hz, the highest rate a validator tries", 1234567.8, announced_block, false},
        {"a block of 2^20 frames", rate, 1 << 20, true},
        {"a block of 2^20 + 1 frames", rate, (1 << 20) + 1, false},
        {"a block of 1 frame", rate, 1, true},
        {"a block of 0 frames", rate, 0, false},
    };

    activated host(rate, announced_block);
    ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
    auto* const component = component_of(*host.plugin);
    ASSERT_NE(component, nullptr);
    host.processor->setProcessing(false);
    component->setActive(false);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = setup_of(c.rate, c.block);
        EXPECT_EQ(host.processor->setupProcessing(setup), c.served ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        if (c.served && c.block == announced_block) {
            EXPECT_EQ(component->setActive(true), Steinberg::kResultOk);
            component->setActive(false);
        }
    }
}

// Delivers the framework's pending messages until `done` holds or `timeout_ms` have passed.
bool pump_until(std::function<bool()> const& done, int timeout_ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        message_loop::run_for(10);
    }
    return true;
}

TEST(vst3_interface, the_latency_read_after_activation_at_a_new_rate_is_that_rates)
{
    // A host reads the latency once it has activated the plug-in, before any call (an offline render
    // aligns its tracks by it). After each change of rate, what the plug-in reports then must be what
    // its first call at that rate reports; and the host that takes it from the restart the plug-in
    // asks for must get it without a call. ":Pitch Soundtouch" holds its pitch shifter's latency in
    // samples of the rate (4369 at 48 kHz); "FX: Shimmer Reverb" adds an oversampled filter, whose
    // amount and latency a reset takes back, before its reverb.
    struct rate_case {
        double rate;
        int soundtouch_latency; // as the plug-in finds it once a call has run at that rate
    };
    rate_case const rates[] = {{44100.0, 4013}, {192000.0, 17473}, {22050.0, 2006}, {96000.0, 8737}};
    struct setup {
        char const* what;
        char const* program;
        std::vector<std::pair<char const*, float>> settings;
    };
    setup const setups[] = {
        {"\":Pitch Soundtouch\" on channel 1", nullptr, {{"fx_type_01", 49.0f / (effect_types - 1)}}},
        {"FX: Shimmer Reverb", "FX: Shimmer Reverb", {}},
    };

    for (auto const& s : setups) {
        SCOPED_TRACE(s.what);
        host_support::rig host(rate, announced_block, {});
        ASSERT_NE(host.plugin, nullptr);
        if (s.program != nullptr)
            host.plugin->setCurrentProgram(host_support::program_named(*host.plugin, s.program));
        for (auto const& [id, normalised] : s.settings)
            ASSERT_TRUE(host.set(id, normalised)) << id;
        auto const silence = [](int, int) { return 0.0f; };
        host.run(silence, 2);

        std::unique_ptr<vst::IAudioProcessor, void (*)(vst::IAudioProcessor*)> processor(
            audio_processor_of(*host.plugin), [](vst::IAudioProcessor* p) {
                if (p != nullptr)
                    p->release();
            });
        ASSERT_NE(processor, nullptr);

        auto previous = processor->getLatencySamples();
        for (auto const& r : rates) {
            SCOPED_TRACE(testing::Message() << r.rate << " Hz");
            host.plugin->releaseResources();
            host.plugin->prepareToPlay(r.rate, announced_block);
            auto const activated_latency = processor->getLatencySamples();
            EXPECT_TRUE(pump_until([&] { return host.plugin->getLatencySamples() == static_cast<int>(activated_latency); },
                                   2000))
                << "the hosting's figure stays at " << host.plugin->getLatencySamples();

            host.run(silence, 1);
            auto const running_latency = processor->getLatencySamples();
            EXPECT_EQ(activated_latency, running_latency) << "the first call changed the latency";
            EXPECT_NE(running_latency, previous) << "the rate moves the latency";
            if (s.program == nullptr) {
                EXPECT_EQ(running_latency, static_cast<Steinberg::uint32>(r.soundtouch_latency));
            }
            previous = running_latency;
        }
    }
}

TEST(vst3_interface, a_latency_change_on_the_audio_thread_reaches_the_host_within_50_ms)
{
    // The latency changes on the audio thread when a channel has switched to or from ":Pitch Soundtouch"
    // (4369 samples at 48 kHz), in the block after the switch. The plug-in posts nothing from there:
    // the change waits for the next tick of its timer, on its message thread, which tells the host.
    // Each change is awaited as the event it is; the time it took counts by the median of eight, so
    // that one late tick on a loaded machine does not fail the test, while a timer slower than 50 ms
    // would.
    module bundle;
    ASSERT_TRUE(bundle.ready()) << "cannot open " << host_support::module_binary().getFullPathName();
    restart_listener host;
    hand_made_instance instance(bundle, host);
    ASSERT_TRUE(instance.ready());
    auto* const processor = instance.processor;

    constexpr int changes = 8;
    constexpr int soundtouch = 49; // ":Pitch Soundtouch"
    std::vector<double> delays_ms;
    std::thread audio([&] {
        host_call call(announced_block);
        for (int k = 1; k <= changes; ++k) {
            parameter_changes to_type;
            to_type.add(vst3_id("fx_type_01"), (k % 2 == 1 ? soundtouch : 0) / static_cast<double>(effect_types - 1));
            call.data.inputParameterChanges = &to_type;
            processor->process(call.data);
            // The block after the switch reports the new latency.
            call.data.inputParameterChanges = nullptr;
            processor->process(call.data);
            auto const asked = std::chrono::steady_clock::now();
            auto const arrived = host.arrival(static_cast<std::size_t>(k), std::chrono::seconds(10));
            if (!arrived) {
                ADD_FAILURE() << "latency change " << k << " never reached the host";
                return;
            }
            delays_ms.push_back(std::chrono::duration<double, std::milli>(*arrived - asked).count());
        }
    });
    audio.join();

    ASSERT_EQ(delays_ms.size(), static_cast<std::size_t>(changes));
    auto sorted = delays_ms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[changes / 2], 50.0) << "median of the eight deliveries; slowest " << sorted.back() << " ms";
}

TEST(vst3_interface, the_block_that_changes_the_latency_takes_no_lock_an_ordinary_block_does_not)
{
#if !COUNTS_LOCKS
    GTEST_SKIP() << "a sanitizer intercepts the lock functions";
#endif
    // The latency changes on the audio thread in the block after a channel has switched to ":Pitch
    // Soundtouch" (4369 samples at 48 kHz) or back to no effect. The plug-in tells the host from its
    // message thread; the audio thread takes no lock for it, so those blocks take what an ordinary
    // block takes (the VST3 client's callback lock around the processor's call). Positive control: a
    // block that hands the plug-in a host's parameter change takes that parameter's listener lock,
    // inside the bundle, and the count sees it.
    module bundle;
    ASSERT_TRUE(bundle.ready()) << "cannot open " << host_support::module_binary().getFullPathName();
    restart_listener host;
    hand_made_instance instance(bundle, host);
    ASSERT_TRUE(instance.ready());
    auto* const processor = instance.processor;

    constexpr int changes = 8;
    constexpr int soundtouch = 49; // ":Pitch Soundtouch"
    std::int64_t ordinary = 0;
    std::int64_t with_a_parameter = 0;
    std::int64_t latency_blocks = 0;
    bool told = true;
    std::thread audio([&] {
        host_call call(announced_block);
        auto locks_in = [&](parameter_changes* handed) {
            call.data.inputParameterChanges = handed;
            std::int64_t const before = counted_locks::locks_on_this_thread();
            processor->process(call.data);
            return counted_locks::locks_on_this_thread() - before;
        };
        for (int k = 0; k < 8; ++k)
            locks_in(nullptr);
        for (int k = 0; k < 16; ++k)
            ordinary = std::max(ordinary, locks_in(nullptr));
        parameter_changes volume;
        volume.add(vst3_id("global_volume"), 0.3);
        with_a_parameter = locks_in(&volume);
        for (int k = 1; k <= changes; ++k) {
            parameter_changes to_type;
            to_type.add(vst3_id("fx_type_01"), (k % 2 == 1 ? soundtouch : 0) / static_cast<double>(effect_types - 1));
            locks_in(&to_type); // makes or clears the effect
            for (int b = 0; b < 3; ++b)
                latency_blocks = std::max(latency_blocks, locks_in(nullptr));
            // Each change was a latency change the host heard of.
            told = told && host.arrival(static_cast<std::size_t>(k), std::chrono::seconds(10)).has_value();
        }
    });
    audio.join();

    EXPECT_TRUE(told) << "a latency change never reached the host";
    EXPECT_GT(with_a_parameter, ordinary) << "the count sees the locks the bundle takes";
    EXPECT_LE(latency_blocks, ordinary) << "an ordinary block takes " << ordinary << " locks";
}

TEST(vst3_interface, the_restart_timer_ticks_50_times_a_second)
{
    // A latency the audio thread puts in force waits for the next tick of the one timer of the process,
    // which wakes the message thread 50 times a second and tells the host the latency then in force. A
    // channel's ":Dynamics Transience" oversampled "2x" delays its output by 31 samples, at "1x" by none;
    // the audio thread, in calls of 32 frames as fast as it can, toggles it as soon as the host has been
    // told the last change, so that every tick finds a new latency and tells it: the host is told as
    // often as the timer ticks. A loaded machine makes ticks late, and the framework's timer does not
    // catch up a late tick, so fewer arrive: the bounds are wide below, and above leave out a timer of
    // twice the rate.
    module bundle;
    ASSERT_TRUE(bundle.ready()) << "cannot open " << host_support::module_binary().getFullPathName();
    restart_listener host;
    hand_made_instance instance(bundle, host);
    ASSERT_TRUE(instance.ready());
    auto* const processor = instance.processor;

    constexpr int transience = 15; // ":Dynamics Transience"
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        host_call call(32);
        parameter_changes to_type;
        to_type.add(vst3_id("fx_type_01"), transience / static_cast<double>(effect_types - 1));
        call.data.inputParameterChanges = &to_type;
        processor->process(call.data);
        parameter_changes oversampled[2];
        oversampled[0].add(vst3_id("transience_oversampling_01"), 0.0);        // "1x"
        oversampled[1].add(vst3_id("transience_oversampling_01"), 1.0 / 29.0); // "2x"
        std::size_t told = 0;
        int amount = 1;
        call.data.inputParameterChanges = &oversampled[amount];
        while (!stop.load()) {
            processor->process(call.data);
            call.data.inputParameterChanges = nullptr;
            if (std::size_t const now = host.arrivals_so_far(); now != told) {
                told = now;
                amount = 1 - amount;
                call.data.inputParameterChanges = &oversampled[amount];
            }
        }
    });
    struct stopping {
        std::atomic<bool>& stop;
        std::thread& audio;
        ~stopping()
        {
            stop = true;
            audio.join();
        }
    } const stopped_on_every_path{stop, audio};

    // From the first restart on, the ticks are counted over two seconds.
    ASSERT_TRUE(host.arrival(1, std::chrono::seconds(10))) << "no latency change reached the host";
    auto const from = std::chrono::steady_clock::now();
    std::size_t const first = host.arrivals_so_far();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::size_t const last = host.arrivals_so_far();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    double const a_second = static_cast<double>(last - first) / seconds;
    std::printf("restarts delivered: %.1f a second\n", a_second);
    EXPECT_GT(a_second, 20.0) << "restarts delivered a second";
    EXPECT_LT(a_second, 75.0) << "restarts delivered a second";
}

// The wake-ups so far of the process's threads named `name` (the times each went to sleep of itself).
long wake_ups_of_threads_named(std::string const& name)
{
    long total = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string thread_name;
        std::getline(comm, thread_name);
        if (thread_name != name)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

TEST(vst3_interface, the_instances_of_a_process_share_one_timer_for_their_restarts)
{
    // Every instance's controller passes the plug-in's restarts to its host. A timer of its own for each
    // would wake the framework's timer thread, and through it the message thread, for every instance
    // every tick, however rarely a restart comes. With 32 controllers, made over 32 ms so that their
    // ticks would fall apart, the plug-in's timer thread wakes no more often than with one. The
    // framework's hosting is not used: its own timers would wake the host's timer thread, of the same
    // name, for each instance.
    module bundle;
    ASSERT_TRUE(bundle.ready()) << "cannot open " << host_support::module_binary().getFullPathName();
    // A component keeps the framework in the bundle running while the controllers come and go.
    auto* const component = bundle.make<vst::IComponent>(bundle.component_class, vst::IComponent_iid);
    ASSERT_NE(component, nullptr);

    auto wake_ups_a_second = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the ticks settle
        long const before = wake_ups_of_threads_named("JUCE Timer");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return wake_ups_of_threads_named("JUCE Timer") - before;
    };
    std::vector<vst::IEditController*> controllers;
    auto make_controllers = [&](std::size_t count) {
        while (controllers.size() < count) {
            auto* const controller =
                bundle.make<vst::IEditController>(bundle.controller_class, vst::IEditController_iid);
            ASSERT_NE(controller, nullptr);
            controllers.push_back(controller);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    make_controllers(1);
    long const with_one = wake_ups_a_second();
    make_controllers(32);
    long const with_32 = wake_ups_a_second();
    for (auto* controller : controllers)
        controller->release();
    component->release();

    EXPECT_GT(with_one, 0) << "the timer thread is found";
    // A timer each wakes it some three times as often (the framework's timer thread calls the timers
    // that fall due together at once).
    EXPECT_LT(with_32, with_one * 3 / 2 + 30) << "wake-ups a second with one controller: " << with_one;
}

// What the process holds, in bytes: its address space (the first figure of /proc/self/statm), every
// mapping whether touched or not, less what lies free in the heap. The heap keeps much of what was
// given back to it for its next requests, and the objects that live on where they landed decide how
// much: only what it holds in use counts.
std::int64_t held_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)) - static_cast<std::int64_t>(mallinfo2().fordblks);
}

// The files the process has open.
long open_files()
{
    auto const entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

// A host's whole use of the module at `binary`, as a scan or a session makes it: the module opened,
// a component and its controller made, joined, set up, activated and run for a few calls with a reverb
// and an echo, then taken down, the module's exit called and the module closed. `while_open` runs
// before the instance is taken down.
void open_use_and_close(std::filesystem::path const& binary, std::function<void()> const& while_open)
{
    module bundle(binary.string());
    ASSERT_TRUE(bundle.ready()) << "cannot open " << binary;
    auto* const component = bundle.make<vst::IComponent>(bundle.component_class, vst::IComponent_iid);
    auto* const controller = bundle.make<vst::IEditController>(bundle.controller_class, vst::IEditController_iid);
    ASSERT_NE(component, nullptr);
    ASSERT_NE(controller, nullptr);
    auto* const processor = as<vst::IAudioProcessor>(component, vst::IAudioProcessor_iid);
    auto* const component_point = as<vst::IConnectionPoint>(component, vst::IConnectionPoint_iid);
    auto* const controller_point = as<vst::IConnectionPoint>(controller, vst::IConnectionPoint_iid);
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(component_point, nullptr);
    ASSERT_NE(controller_point, nullptr);

    EXPECT_EQ(component->initialize(nullptr), Steinberg::kResultOk);
    EXPECT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
    component_point->connect(controller_point);
    controller_point->connect(component_point);
    for (int b = 0; b < buses; ++b) {
        component->activateBus(vst::kAudio, vst::kInput, b, true);
        component->activateBus(vst::kAudio, vst::kOutput, b, true);
    }
    auto setup = setup_of(rate, announced_block);
    EXPECT_EQ(processor->setupProcessing(setup), Steinberg::kResultTrue);
    EXPECT_EQ(component->setActive(true), Steinberg::kResultOk);
    processor->setProcessing(true);

    parameter_changes effects;
    effects.add(vst3_id("fx_type_01"), 53.0 / (effect_types - 1)); // ":Reverb Qelm TurboZerb"
    effects.add(vst3_id("fx_type_02"), 4.0 / (effect_types - 1));  // ":Delay Echo Cycles"
    host_call call(announced_block);
    double energy = 0.0;
    for (int k = 0; k < 16; ++k) {
        for (int ch = 0; ch < host_channels; ++ch)
            for (int i = 0; i < announced_block; ++i)
                call.in[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)] = noise(ch, k * announced_block + i);
        call.data.inputParameterChanges = k == 0 ? &effects : nullptr;
        EXPECT_EQ(processor->process(call.data), Steinberg::kResultTrue);
        for (auto const& out : call.out)
            energy += std::inner_product(out.begin(), out.end(), out.begin(), 0.0);
    }
    EXPECT_GT(energy, 0.0) << "the instance sounds";
    while_open();

    processor->setProcessing(false);
    component->setActive(false);
    controller_point->disconnect(component_point);
    component_point->disconnect(controller_point);
    controller->terminate();
    component->terminate();
    for (Steinberg::FUnknown* object : std::initializer_list<Steinberg::FUnknown*>{
             controller_point, component_point, processor, controller, component})
        object->release();
}

TEST(vst3_interface, a_module_opened_and_closed_again_and_again_leaves_nothing_behind)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator keeps what is freed, and its own heap's figures";
#endif
    // Hosts and scanners open a plug-in's module, make and use an instance, close the module, and
    // open it again later. Each time, the module goes whole (the system no longer finds it loaded),
    // and with it everything it held: its objects' blocks, its caches, its threads' stacks and its
    // files (the display's connection). After ten such cycles the process holds what it held after
    // the first two, which may leave what the system and the heap keep for the next cycles to reuse.
    // The measures must see a cycle that leaves a 4 MiB mapping, 256 KiB of heap in pieces of 1 KiB,
    // and an open file.
    bundle_copy copy;
    ASSERT_TRUE(std::filesystem::exists(copy.binary)) << copy.binary;
    ASSERT_FALSE(is_loaded(copy.binary));

    constexpr int warm_up = 2;
    constexpr int cycles = 10;
    constexpr std::int64_t allowed_per_cycle = std::int64_t{64} << 10;

    bool loaded_while_open = true;
    bool loaded_after_close = false;
    struct growth {
        std::int64_t bytes = 0; // a cycle
        long files = 0;         // over all the cycles
    };
    auto const measured = [&](int count, std::function<void()> const& also) {
        std::int64_t const bytes = held_bytes();
        long const files = open_files();
        for (int k = 0; k < count && !testing::Test::HasFatalFailure(); ++k) {
            open_use_and_close(copy.binary, [&] {
                loaded_while_open = loaded_while_open && is_loaded(copy.binary);
                also();
            });
            loaded_after_close = loaded_after_close || is_loaded(copy.binary);
        }
        return growth{(held_bytes() - bytes) / count, open_files() - files};
    };

    measured(warm_up, [] {});
    growth const plain = measured(cycles, [] {});
    EXPECT_TRUE(loaded_while_open) << "the look for the loaded module must find it while it is open";
    EXPECT_FALSE(loaded_after_close) << "the module stayed loaded after it was closed";
    EXPECT_LT(plain.bytes, allowed_per_cycle) << "bytes held a cycle and never given back";
    EXPECT_LE(plain.files, 0) << "files left open over " << cycles << " cycles";

    // The positive control, given back after the measure.
    constexpr std::size_t mapping_bytes = std::size_t{4} << 20;
    constexpr std::size_t heap_pieces = 256;
    constexpr std::size_t piece_bytes = 1024;
    constexpr int control_cycles = 3;
    std::vector<void*> mappings;
    std::vector<void*> pieces;
    std::vector<int> files;
    growth const leaving = measured(control_cycles, [&] {
        void* const mapping = mmap(nullptr, mapping_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED)
            mappings.push_back(mapping);
        for (std::size_t k = 0; k < heap_pieces; ++k)
            pieces.push_back(std::malloc(piece_bytes));
        files.push_back(dup(STDERR_FILENO));
    });
    for (void* mapping : mappings)
        munmap(mapping, mapping_bytes);
    for (void* piece : pieces)
        std::free(piece);
    for (int file : files)
        close(file);
    ASSERT_EQ(mappings.size(), static_cast<std::size_t>(control_cycles));
    EXPECT_GE(leaving.bytes, static_cast<std::int64_t>(mapping_bytes + heap_pieces * piece_bytes) - allowed_per_cycle)
        << "the measure misses what a cycle left behind";
    EXPECT_EQ(leaving.files, control_cycles) << "the count misses the files left open";
}
} // namespace
