// What a host's engine meets through the plug-in's own VST3 interface: the built bundle is loaded and
// activated by the framework's hosting, then driven through its raw IAudioProcessor with host buffers
// of eight stereo buses each way, as an engine drives it. A call longer than the block announced at
// set-up, the heap use of the calls on the audio thread, and the latency a host reads after activating
// the plug-in at another rate.

#include "host_support.h"
#include "parameters/choice_lists.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Heap use on each thread, counted where every allocation of the process passes: the executable's own
// malloc family, which the loaded bundle's calls (the framework's buffers as much as operator new, which
// the C++ library serves through malloc) bind to ahead of the C library's, and which hands each request
// on to the C library's allocator. A sanitizer brings an allocator of its own, so its builds count
// nothing and the counting test is skipped there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COUNTS_ALLOCATIONS 0
#else
#define COUNTS_ALLOCATIONS 1
#endif

namespace {

// Initialised constantly and trivially destructible: read and written without the lazy initialisation
// that could itself allocate.
constinit thread_local std::int64_t allocations_on_this_thread = 0;

} // namespace

#if COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept
{
    ++allocations_on_this_thread;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    ++allocations_on_this_thread;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    ++allocations_on_this_thread;
    return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    ++allocations_on_this_thread;
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    ++allocations_on_this_thread;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    ++allocations_on_this_thread;
    void* const memory = __libc_memalign(alignment, size);
    if (memory == nullptr)
        return ENOMEM;
    *block = memory;
    return 0;
}
}
#endif

namespace {

namespace vst = Steinberg::Vst;
using host_support::load_instance;
using host_support::parameter_named;

constexpr double rate = 48000.0;
constexpr int announced_block = 256;
constexpr int buses = 8;
constexpr int host_channels = 2 * buses;
constexpr int effect_types = 75; // the choices of a channel's "fx_type", "-none-" included

// The parameter queues of one call: each listed parameter changes once, at the call's first frame. For
// the plug-in's output it takes nothing, as a host may leave its queue full; it never allocates.
class parameter_changes final : public vst::IParameterChanges {
public:
    void add(vst::ParamID id, double normalised) { queues.push_back({id, normalised}); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues.size()); }
    vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && static_cast<std::size_t>(index) < queues.size() ? &queues[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData(vst::ParamID const&, Steinberg::int32& index) override
    {
        index = -1;
        return nullptr;
    }

    Steinberg::tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
    {
        return answer(this, iid, vst::IParameterChanges_iid, object);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    static Steinberg::tresult answer(Steinberg::FUnknown* self, Steinberg::TUID const iid, Steinberg::TUID const own,
                                     void** object)
    {
        if (std::memcmp(iid, own, sizeof(Steinberg::TUID)) == 0
            || std::memcmp(iid, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0) {
            *object = self;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    class single_point final : public vst::IParamValueQueue {
    public:
        single_point(vst::ParamID id, double normalised) : id_(id), value_(normalised) {}

        vst::ParamID PLUGIN_API getParameterId() override { return id_; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                               vst::ParamValue& value) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            offset = 0;
            value = value_;
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, vst::ParamValue, Steinberg::int32& index) override
        {
            index = -1;
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
        {
            return answer(this, iid, vst::IParamValueQueue_iid, object);
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        vst::ParamID id_;
        vst::ParamValue value_;
    };

    std::vector<single_point> queues;
};

// The host's id of the parameter the framework's hosting shows as `parameter`.
vst::ParamID id_of(juce::AudioProcessorParameter* parameter)
{
    auto const* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
    return hosted == nullptr ? vst::kNoParamId : static_cast<vst::ParamID>(hosted->getParameterID().getLargeIntValue());
}

// The hosted instance's IAudioProcessor with a reference held, or null.
vst::IAudioProcessor* audio_processor_of(juce::AudioPluginInstance& plugin)
{
    struct finder final : juce::ExtensionsVisitor {
        void visitVST3Client(VST3Client const& client) override { component = client.getIComponentPtr(); }
        vst::IComponent* component = nullptr;
    } found;
    plugin.getExtensions(found);
    void* processor = nullptr;
    if (found.component == nullptr
        || found.component->queryInterface(vst::IAudioProcessor_iid, &processor) != Steinberg::kResultOk)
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

// The host's side of one call: sixteen channels in, sixteen apart out, each exactly `frames` long.
class host_call {
public:
    explicit host_call(int frames)
        : in(host_channels, std::vector<float>(static_cast<std::size_t>(frames))),
          out(host_channels, std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (int c = 0; c < host_channels; ++c) {
            in_channels[static_cast<std::size_t>(c)] = in[static_cast<std::size_t>(c)].data();
            out_channels[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)].data();
        }
        for (int b = 0; b < buses; ++b) {
            auto const at = static_cast<std::size_t>(b);
            inputs[at].numChannels = 2;
            inputs[at].channelBuffers32 = in_channels.data() + 2 * b;
            outputs[at].numChannels = 2;
            outputs[at].channelBuffers32 = out_channels.data() + 2 * b;
        }
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = frames;
        data.numInputs = buses;
        data.numOutputs = buses;
        data.inputs = inputs.data();
        data.outputs = outputs.data();
        data.outputParameterChanges = &no_output;
    }
    host_call(host_call const&) = delete;
    host_call& operator=(host_call const&) = delete;

    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    vst::ProcessData data;

private:
    std::array<float*, host_channels> in_channels{};
    std::array<float*, host_channels> out_channels{};
    std::array<vst::AudioBusBuffers, buses> inputs{};
    std::array<vst::AudioBusBuffers, buses> outputs{};
    parameter_changes no_output;
};

// Noise on every input, each channel its own.
float noise(int channel, int index)
{
    auto const hashed = static_cast<std::uint32_t>(index) * 2654435761u + static_cast<std::uint32_t>(channel + 1) * 40503u;
    return 0.25f * (static_cast<float>((hashed ^ (hashed >> 15)) >> 8) / 8388608.0f - 1.0f);
}

// Frames [0, total) of the noise through `processor` in calls of the given lengths, the first call
// carrying `first_changes`; every output channel over the whole run.
std::vector<std::vector<float>> play(vst::IAudioProcessor& processor, std::vector<int> const& calls,
                                     parameter_changes* first_changes)
{
    std::vector<std::vector<float>> out(host_channels);
    int position = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        host_call call(calls[k]);
        for (int c = 0; c < host_channels; ++c)
            for (int i = 0; i < calls[k]; ++i)
                call.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = noise(c, position + i);
        call.data.inputParameterChanges = k == 0 ? first_changes : nullptr;
        EXPECT_EQ(processor.process(call.data), Steinberg::kResultTrue);
        for (int c = 0; c < host_channels; ++c) {
            auto const& o = call.out[static_cast<std::size_t>(c)];
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), o.begin(), o.end());
        }
        position += calls[k];
    }
    return out;
}

TEST(vst3_interface, a_call_longer_than_the_announced_block_sounds_as_the_announced_blocks_would)
{
    // Set up for 256 frames, then called with more: the output is the one the same audio gives in
    // calls of at most 256 frames, each call in turn in its pieces, and nothing is written beyond any
    // buffer (the instances are destroyed at the end of each case, where a damaged heap would show).
    // Every bus runs through its own channel and effect: reverbs, an echo, a unit emulation, a chorus,
    // a compressor and a transient shaper at "2x" whose 31 samples of latency the other channels are
    // aligned to. State in every corner is carried from piece to piece, and under the host's bypass
    // the pieces after the first must fade on as bypassed blocks do. None of these effects draws on a
    // random source that differs from instance to instance.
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
        std::vector<int> announced_calls;
        for (int call : long_calls)
            for (int done = 0; done < call; done += announced_block)
                announced_calls.push_back(std::min(announced_block, call - done));

        std::vector<std::vector<float>> outputs[2];
        for (int run = 0; run < 2; ++run) {
            activated host(rate, announced_block);
            ASSERT_TRUE(host.ready()) << "cannot load " << host_support::bundle().getFullPathName();
            host.plugin->setCurrentProgram(host_support::program_named(*host.plugin, "Routing: Passhtrough"));
            for (auto const& [id, type] : effects)
                host.set(id, static_cast<float>(type) / (effect_types - 1));
            host.set("transience_oversampling_06", 1.0f / 29.0f); // "2x"
            parameter_changes changes;
            if (c.bypassed)
                changes.add(id_of(host.plugin->getBypassParameter()), 1.0);
            outputs[run] = play(*host.processor, run == 0 ? long_calls : announced_calls, &changes);
        }

        double energy = 0.0;
        for (auto const& channel : outputs[1])
            energy += std::inner_product(channel.begin(), channel.end(), channel.begin(), 0.0);
        EXPECT_GT(energy, 1.0) << "the program sounds";

        for (int ch = 0; ch < host_channels; ++ch) {
            auto const& got = outputs[0][static_cast<std::size_t>(ch)];
            auto const& want = outputs[1][static_cast<std::size_t>(ch)];
            ASSERT_EQ(got.size(), want.size());
            auto const mismatch = std::mismatch(got.begin(), got.end(), want.begin());
            EXPECT_TRUE(mismatch.first == got.end())
                << "output channel " << ch << " differs first at frame " << (mismatch.first - got.begin()) << ": "
                << *mismatch.first << " against " << *mismatch.second;
        }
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
                std::int64_t const before = allocations_on_this_thread;
                host.processor->process(call.data);
                return allocations_on_this_thread - before;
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
                std::int64_t const before = allocations_on_this_thread;
                host.processor->process(call.data);
                return allocations_on_this_thread - before;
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

} // namespace
