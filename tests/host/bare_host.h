#pragma once

// A bare VST3 host's means, without the framework's hosting: the calls of an engine (its buffers for
// the plug-in's eight stereo buses each way, its parameter queues, its set-up), the bundle's module
// opened by hand and its interfaces asked for, a copy of the bundle that loads and unloads apart from
// the built one, and the ids the client gives the parameters.

#include "host_support.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bare_host {

namespace vst = Steinberg::Vst;

// The plug-in's buses, each stereo, each way.
constexpr int buses = 8;
constexpr int host_channels = 2 * buses;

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

// A set-up as a host hands it over: real-time (or another mode), 32-bit samples.
inline vst::ProcessSetup setup_of(double sample_rate, int block, Steinberg::int32 mode = vst::kRealtime)
{
    vst::ProcessSetup setup{};
    setup.processMode = mode;
    setup.symbolicSampleSize = vst::kSample32;
    setup.maxSamplesPerBlock = block;
    setup.sampleRate = sample_rate;
    return setup;
}

// The bundle's module opened by hand, as a host without the framework opens it: its factory, and
// instances of its classes made and joined without the framework's hosting (whose own timers would
// run beside the plug-in's).
class module {
public:
    explicit module(std::string const& binary = host_support::module_binary().getFullPathName().toStdString())
    {
        handle = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        auto* const enter = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        auto* const factory_of = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (enter == nullptr || factory_of == nullptr || !enter(handle))
            return;
        entered = true;
        factory = factory_of();
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i) {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) != Steinberg::kResultOk)
                continue;
            if (std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(component_class, info.cid, sizeof(Steinberg::TUID));
            if (std::strcmp(info.category, kVstComponentControllerClass) == 0)
                std::memcpy(controller_class, info.cid, sizeof(Steinberg::TUID));
        }
    }
    ~module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto* const exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose(handle);
    }
    module(module const&) = delete;
    module& operator=(module const&) = delete;

    bool ready() const { return factory != nullptr; }

    // A new instance of the class, as the interface `iid`, with a reference held; or null.
    template <typename Interface>
    Interface* make(Steinberg::TUID const cid, Steinberg::TUID const iid)
    {
        void* object = nullptr;
        auto const* const class_id = reinterpret_cast<Steinberg::FIDString>(cid);
        if (factory->createInstance(class_id, reinterpret_cast<Steinberg::FIDString>(iid), &object) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<Interface*>(object);
    }

    Steinberg::TUID component_class{};
    Steinberg::TUID controller_class{};

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

// `interface` of `object` with a reference held, or null.
template <typename Interface>
Interface* as(Steinberg::FUnknown* object, Steinberg::TUID const iid)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iid, &found) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*>(found);
}

// The host's id of the parameter `id`: the hash of its id with the top bit cleared, as the client makes it.
inline Steinberg::Vst::ParamID vst3_id(char const* id)
{
    return static_cast<Steinberg::Vst::ParamID>(juce::String(id).hashCode()) & 0x7fffffffu;
}

// A copy of the bundle in a folder of its own, removed with it. Its module is a file of its own, which
// the system loads and unloads apart from the bundle the framework's hosting keeps open once a test
// has loaded it.
class bundle_copy {
public:
    bundle_copy()
        : folder(std::filesystem::temp_directory_path() / ("sulvetra-module-" + std::to_string(getpid())))
    {
        auto const from = std::filesystem::path(host_support::bundle().getFullPathName().toStdString());
        auto const module_in_bundle = std::filesystem::relative(
            host_support::module_binary().getFullPathName().toStdString(), from);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(from, folder / from.filename(), std::filesystem::copy_options::recursive);
        binary = folder / from.filename() / module_in_bundle;
    }
    ~bundle_copy()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    bundle_copy(bundle_copy const&) = delete;
    bundle_copy& operator=(bundle_copy const&) = delete;

    std::filesystem::path folder;
    std::filesystem::path binary;
};

// The host's side of the restarts a controller asks for: when each latency change arrived.
class restart_listener final : public vst::IComponentHandler {
public:
    Steinberg::tresult PLUGIN_API beginEdit(vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(vst::ParamID, vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit(vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        if ((flags & vst::kLatencyChanged) != 0) {
            std::lock_guard<std::mutex> const hold(lock);
            arrivals.push_back(std::chrono::steady_clock::now());
            arrived.notify_all();
        }
        return Steinberg::kResultOk;
    }

    // When the `count`-th latency change arrived, waiting at most `timeout` for it.
    std::optional<std::chrono::steady_clock::time_point> arrival(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (!arrived.wait_for(hold, timeout, [&] { return arrivals.size() >= count; }))
            return std::nullopt;
        return arrivals[count - 1];
    }

    // The latency changes that have arrived so far.
    std::size_t arrivals_so_far()
    {
        std::lock_guard<std::mutex> const hold(lock);
        return arrivals.size();
    }

    Steinberg::tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
    {
        if (std::memcmp(iid, vst::IComponentHandler_iid, sizeof(Steinberg::TUID)) == 0
            || std::memcmp(iid, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0) {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
};

// A component and its controller made from the bundle's module by hand and joined as a host joins them,
// the controller telling `handler` of its restarts; every bus active and, with a set-up, set up for it
// and processing.
class hand_made_instance {
public:
    hand_made_instance(module& bundle, vst::IComponentHandler& handler,
                       std::optional<vst::ProcessSetup> const& setup = setup_of(48000.0, 256))
        : hand_made_instance(bundle, &handler, setup)
    {
    }
    // The same with no handler, as a host that takes no restarts joins them.
    hand_made_instance(module& bundle, vst::IComponentHandler* handler, std::optional<vst::ProcessSetup> const& setup)
    {
        component = bundle.make<vst::IComponent>(bundle.component_class, vst::IComponent_iid);
        controller = bundle.make<vst::IEditController>(bundle.controller_class, vst::IEditController_iid);
        if (component == nullptr || controller == nullptr)
            return;
        processor = as<vst::IAudioProcessor>(component, vst::IAudioProcessor_iid);
        component_point = as<vst::IConnectionPoint>(component, vst::IConnectionPoint_iid);
        controller_point = as<vst::IConnectionPoint>(controller, vst::IConnectionPoint_iid);
        if (processor == nullptr || component_point == nullptr || controller_point == nullptr)
            return;
        if (component->initialize(nullptr) != Steinberg::kResultOk || controller->initialize(nullptr) != Steinberg::kResultOk)
            return;
        if (handler != nullptr)
            controller->setComponentHandler(handler);
        component_point->connect(controller_point);
        controller_point->connect(component_point);
        for (int b = 0; b < buses; ++b) {
            component->activateBus(vst::kAudio, vst::kInput, b, true);
            component->activateBus(vst::kAudio, vst::kOutput, b, true);
        }
        made = true;
        if (setup)
            activate(*setup);
    }
    ~hand_made_instance() { end(); }
    hand_made_instance(hand_made_instance const&) = delete;
    hand_made_instance& operator=(hand_made_instance const&) = delete;

    // As a host takes an instance down: processing stopped, deactivated, parted, terminated, released.
    void end()
    {
        deactivate();
        if (component_point != nullptr && controller_point != nullptr) {
            controller_point->disconnect(component_point);
            component_point->disconnect(controller_point);
        }
        if (controller != nullptr) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
        }
        if (component != nullptr)
            component->terminate();
        for (Steinberg::FUnknown* object : std::initializer_list<Steinberg::FUnknown*>{
                 controller_point, component_point, processor, controller, component})
            if (object != nullptr)
                object->release();
        controller_point = component_point = nullptr;
        processor = nullptr;
        controller = nullptr;
        component = nullptr;
        made = false;
    }

    // Set up, activated and processing, as a host starts an engine; whether all three succeeded.
    bool activate(vst::ProcessSetup setup)
    {
        deactivate();
        if (!made || processor->setupProcessing(setup) != Steinberg::kResultTrue
            || component->setActive(true) != Steinberg::kResultOk)
            return false;
        processor->setProcessing(true);
        processing = true;
        return true;
    }
    void deactivate()
    {
        if (!processing)
            return;
        processor->setProcessing(false);
        component->setActive(false);
        processing = false;
    }

    bool ready() const { return processing; }
    // Made, initialised and joined, whether processing or not.
    bool joined() const { return made; }

    vst::IComponent* component = nullptr;
    vst::IEditController* controller = nullptr;
    vst::IAudioProcessor* processor = nullptr;

private:
    vst::IConnectionPoint* component_point = nullptr;
    vst::IConnectionPoint* controller_point = nullptr;
    bool made = false;
    bool processing = false;
};

// A state in memory, as a host keeps a project's.
class memory_stream final : public Steinberg::IBStream {
public:
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        auto const n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (done != nullptr)
            *done = static_cast<Steinberg::int32>(n);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        auto const n = static_cast<std::size_t>(std::max(count, 0));
        if (bytes.size() < at + n)
            bytes.resize(at + n);
        std::memcpy(bytes.data() + at, buffer, n);
        at += n;
        if (done != nullptr)
            *done = static_cast<Steinberg::int32>(n);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 position, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        auto const from = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<Steinberg::int64>(at)
                                                                       : static_cast<Steinberg::int64>(bytes.size());
        auto const to = from + position;
        if (to < 0 || to > static_cast<Steinberg::int64>(bytes.size()))
            return Steinberg::kResultFalse;
        at = static_cast<std::size_t>(to);
        if (result != nullptr)
            *result = to;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* position) override
    {
        if (position == nullptr)
            return Steinberg::kInvalidArgument;
        *position = static_cast<Steinberg::int64>(at);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
    {
        if (std::memcmp(iid, Steinberg::IBStream_iid, sizeof(Steinberg::TUID)) == 0
            || std::memcmp(iid, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0) {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::size_t size() const { return bytes.size(); }
    // Read again from the start, as a host hands a saved state over.
    void rewind() { at = 0; }

private:
    std::vector<char> bytes;
    std::size_t at = 0;
};

// Where two runs' outputs first differ, channel by channel.
inline void expect_same_output(std::vector<std::vector<float>> const& got, std::vector<std::vector<float>> const& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t ch = 0; ch < got.size(); ++ch) {
        ASSERT_EQ(got[ch].size(), want[ch].size());
        auto const mismatch = std::mismatch(got[ch].begin(), got[ch].end(), want[ch].begin());
        EXPECT_TRUE(mismatch.first == got[ch].end())
            << "output channel " << ch << " differs first at frame " << (mismatch.first - got[ch].begin()) << ": "
            << *mismatch.first << " against " << *mismatch.second;
    }
}

// Whether the module at `binary` is loaded in the process now.
inline bool is_loaded(std::filesystem::path const& binary)
{
    void* const handle = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

} // namespace bare_host
