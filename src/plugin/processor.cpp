#include "plugin/processor.h"

#include "dsp/fir_design_workspace.h"
#include "effects/space/atlantis.h"
#include "effects/space/diffuse_delay.h"
#include "effects/space/reverb.h"
#include "emulations/redidede_emu.h"
#include "gui/editor.h"
#include "mixer/effect_host.h"
#include "parameters/binding.h"
#include "effects/oversampling.h"
#include "parameters/layout.h"
#include "plugin/factory_programs.h"
#include "turbozerb/effect.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace qelm {

juce::AudioProcessor::BusesProperties processor::bus_declaration()
{
    BusesProperties buses;
    for (int n = 1; n <= processor::channels; ++n) {
        buses = buses.withInput("In-" + juce::String(n), juce::AudioChannelSet::stereo(), true)
                    .withOutput("Out-" + juce::String(n), juce::AudioChannelSet::stereo(), true);
    }
    return buses;
}

namespace {

// The parameter tree and the editor's data are written on the message thread (by the editor's name
// fields, and by the parameter state's own flush under a lock our code cannot share); a state saved or
// loaded on another thread (VST3 asks hosts for the UI thread, yet some hosts and validators use their
// own) could tear them. Such calls run on the message thread while the caller waits, and the controller
// then also hears every change where it passes changes on to the host at once.
template <typename Work>
void on_message_thread(Work work)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread()) {
        work();
        return;
    }
    messages->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<Work*>(context))();
            return nullptr;
        },
        &work);
}

juce::AudioProcessorValueTreeState::ParameterLayout parameter_layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    make_parameter_layout(layout);
    return layout;
}

// The id the VST3 client gives a parameter: the hash of its id, with the top bit cleared as the
// client's Studio One compatible ids (its default, kept by this build) have it.
Steinberg::Vst::ParamID vst3_parameter_id(juce::String const& id) noexcept
{
    return static_cast<Steinberg::Vst::ParamID>(id.hashCode()) & 0x7fffffffu;
}

// The slots of the three counters' parameter groups, in slot order.
constexpr std::size_t routing_group_end = parameters::first_slot<parameters::mute_solo>;
constexpr std::size_t channel_group_end = parameters::first_slot<parameters::volume>;
constexpr std::size_t gain_group_end = parameters::first_slot<parameters::global_volume> + 1;

} // namespace

processor::processor()
    : effect_base(bus_declaration(), parameter_layout()),
      mix_host(static_cast<juce::AudioProcessor&>(*this), static_cast<processor_params&>(*this)),
      mix_buffer_pointer(&mix_buffer)
{
    // The table's slots come in the layout's order, so each is found at the slot after the last.
    std::size_t next = 0;
    bind_parameters_by(params(), [&](char const* id) -> std::atomic<float>* {
        auto const* slot = find_slot(id, next);
        return slot == nullptr ? nullptr : slot->second;
    });

    for (auto& source : meter_sources)
        source.setSuspended(true);
    for (std::size_t k = 0; k < effect_rooms.size(); ++k)
        context.lanes[k] = &effect_rooms[k];

    for (int n = 1; n <= channels; ++n)
        gui_data.setProperty("bus" + juce::String(n) + "_text", juce::String{}, nullptr);

    load_program(0);

    // Registered last, so that loading program 0 above is not counted.
    auto listen = [this](param_change_counter& counter, std::size_t first, std::size_t end) {
        for (std::size_t slot = first; slot < end; ++slot)
            parameter_state.addParameterListener(parameters::slot_id(slot), &counter);
    };
    listen(routing_counter, 0, routing_group_end);
    listen(channel_counter, routing_group_end, channel_group_end);
    listen(gain_counter, channel_group_end, gain_group_end);
    forecast.values.assign(processor_params::size, 0.0f);
    poll->add(*this);
}

processor::~processor()
{
    poll->remove(*this);
    leave_room_worker();
    if (component_handler != nullptr)
        component_handler->release();
}

void processor::leave_room_worker() noexcept
{
    for_each_room_lane([](room_lane& lane) {
        room_worker::leave(lane);
        lane.empty();
    });
}

void processor::releaseResources()
{
    std::lock_guard const preparing(preparation_lock);
    active.store(false, std::memory_order_release);
    // Inactive, the processor asks nothing of the worker, and the blocks it made go back.
    context.under_audio = false;
    context.audio_running = false;
    leave_room_worker();
}

bool processor::forecast_holds(double sample_rate) noexcept
{
    auto& values = forecast.values;
    bool same = forecast.rate == sample_rate;
    for (std::size_t slot = 0; slot < processor_params::size; ++slot) {
        float const value = params().source(slot)->load(std::memory_order_relaxed);
        same = same && values[slot] == value;
        values[slot] = value;
    }
    if (!same)
        forecast.rate = 0.0;
    return same;
}

std::uint32_t processor::latency_next_played() noexcept
{
    if (active.load(std::memory_order_acquire))
        return latency_in_force();
    try {
        std::lock_guard const preparing(preparation_lock);
        if (active.load(std::memory_order_relaxed))
            return latency_in_force();
        double const rate = getSampleRate();
        if (!serves_setup(rate, 1))
            return latency_in_force();
        // Found as the activation finds it, only when a setting or the rate moved: the effects the
        // settings name made at the rate set up, which the activation then keeps.
        if (!forecast_holds(rate)) {
            prepare_effect_context(rate);
            make_effects(*this);
            forecast.latency = latency_of_effects(*this);
            forecast.rate = rate;
            forecast.effects_made = true;
        }
        return forecast.latency;
    } catch (...) {
        // No memory to find it: the activation will tell the host what it puts in force.
        forecast.rate = 0.0;
        forecast.effects_made = false;
        return latency_in_force();
    }
}

bool processor::bypass_has_room_for(std::uint32_t samples, std::uint32_t wanted) noexcept
{
    return bypass.make_room(history_room, static_cast<int>(samples), static_cast<int>(latency_in_force()),
                            static_cast<int>(wanted));
}

void processor::latency_put_in_force(std::uint32_t) noexcept
{
    // Even where blocks run on the message thread: asking which thread this is takes the framework's
    // lock on the message thread's id.
    poll->mark_pending();
}

void processor::deliver_on_message_thread()
{
    // Only what an activation or its blocks put in force is delivered; before an activation the host
    // reads what it will put in force whenever it asks.
    if (!active.load(std::memory_order_acquire))
        return;
    // The framework's figure, whose listeners (the VST3 client's controller) restart the host only where
    // it has not read the latency already; and a host that read another figure meanwhile, while the
    // framework's stayed, is told too.
    auto const samples = static_cast<int>(latency_in_force());
    if (getLatencySamples() != samples)
        setLatencySamples(samples);
    else if (host_unaware())
        updateHostDisplay(ChangeDetails().withLatencyChanged(true));
}

void processor::setIComponentHandler(Steinberg::FUnknown* handler)
{
    Steinberg::Vst::IComponentHandler* next = nullptr;
    if (handler != nullptr
        && handler->queryInterface(Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**>(&next)) != Steinberg::kResultOk)
        next = nullptr;
    std::swap(component_handler, next);
    if (next != nullptr)
        next->release();
}

int processor::rms_window_blocks(double sample_rate, int maximum_block) noexcept
{
    double const blocks = sample_rate * 0.1 / std::max(maximum_block, 1);
    if (!(blocks >= 1.0))
        return 1;
    return static_cast<int>(std::min(blocks, static_cast<double>(std::numeric_limits<int>::max())));
}

bool processor::serves_setup(double sample_rate, int maximum_block) const noexcept
{
    // Comparisons that a rate which is no number fails.
    return sample_rate >= lowest_rate_hz && sample_rate <= highest_rate_hz && maximum_block <= longest_block;
}

void processor::prepare_effect_context(double sample_rate)
{
    context.prepare(*this, sample_rate);
    {
        // The warm-ups make hundreds of minimum-phase designs of a few lengths: they share FFT setups
        // and a buffer, freed once the designs are done.
        fir_design_workspace designs;
        // Oversampling filters are designed here, off the audio thread, so that effects created or
        // switched later under audio only look them up.
        warm_oversampling_designs(context.get_sample_rate());
        // The same for the effects that run at an internal rate of their own, whether a channel holds them
        // yet or not: a cold resampling design takes from 5 to 40 ms, and TurboZerb reaches twenty internal
        // rates through its algorithm and clock choices. Once per process and host rate this costs about
        // 0.2 s; every later preparation finds the designs.
        turbozerb::warm_clock_designs(context.get_sample_rate());
        reverb::warm_designs(context.get_sample_rate());
        diffuse_delay::warm_designs(context.get_sample_rate());
        sarvek::warm_designs(context.get_sample_rate());
        quennick::atlantis_reverb::warm_transforms();
    }
    // A delay line of megabytes taken fresh from the system would fault its pages in, one by one, in
    // the block that creates the effect.
    reserve_effect_memory(context.get_sample_rate());
}

void processor::prepareToPlay(double sample_rate, int maximum_block)
{
    std::lock_guard const preparing(preparation_lock);
    active.store(false, std::memory_order_release);
    preparation_unfinished.store(true, std::memory_order_relaxed);
    // The effects a host's read of the latency made since, for these settings at this rate, are as
    // fresh as the ones this preparation would make.
    bool const effects_made = forecast_holds(sample_rate) && forecast.effects_made;
    forecast.effects_made = false;
    if (!effects_made)
        prepare_effect_context(sample_rate);
    crossover_mode = 0;
    int const rms_window = rms_window_blocks(sample_rate, maximum_block);
    auto const ramp_length = static_cast<int>(std::floor(context.get_sample_rate() * ramp_seconds));
    for (int c = 0; c < channels; ++c) {
        mixer.gains[static_cast<std::size_t>(c)].for_each_ramp([&](gain_ramp& ramp) { ramp.reset(ramp_length); });
        meter_sources[static_cast<std::size_t>(c)].resize(2, rms_window);
    }

    // The block path allocates nothing: the mixing buffer is sized here for the host's largest block.
    try {
        mix_buffer.setSize(mixing_buffer_channels, std::max(maximum_block, 1), false, true, true);
    } catch (...) {
        // A buffer whose growth throws is left pointing at the memory it gave up.
        mix_buffer = juce::AudioBuffer<float>();
        throw;
    }
    for_each_room_lane([](room_lane& lane) {
        room_worker::leave(lane);
        lane.empty();
    });

    // Everything the first block plays with is put in force here, where allocating is allowed: the
    // effects the settings name, the routing with its alignment lines and the bypass's history, all
    // from silence (a line kept at its length would otherwise replay the audio before this
    // preparation), sized for the routing and for its muted channels unmuted. What a change under audio
    // asks for more, the room worker makes (platform/room.h).
    auto const prepared = prepare_mixer(*this, effects_made);
    bypass.prepare(sample_rate, static_cast<int>(std::max(prepared.latency, prepared.unmuted_latency)));
    schedule.prepare(sample_rate);
    // A host reads the latency once it has activated the plug-in, before the first block (an offline
    // render aligns its tracks by it): the one that block plays. The framework's figure follows on the
    // message thread, which alone writes it.
    put_latency_in_force(prepared.latency);
    publish_tail();

    params().value<parameters::in_selection>(0) = forced_routing_refresh;
    for_each_room_lane([](room_lane& lane) { room_worker::join(lane); });
    context.under_audio = true;
    context.audio_running = true;

    routing_counter.raise();
    channel_counter.raise();
    gain_counter.raise();
    preparation_unfinished.store(false, std::memory_order_release);
    active.store(true, std::memory_order_release);
}

void processor::mix_or_silence(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // Nothing may escape to the host: an effect that cannot be created (out of memory) costs one
    // silent block, and its channel runs without effect until its type changes again.
    try {
        mix_block(*this, buffer, midi);
    } catch (...) {
        buffer.clear();
    }
}

void processor::publish_tail() noexcept
{
    // Each block's deliveries may have moved a decay or a feedback; the bounds cost a few operations
    // per channel. Hosts read the figure whenever they ask (the VST3 client asks the processor at each
    // request of the host), so storing it is all the telling there is.
    double const longest = longest_effect_tail(mixer.slots);
    if (tail.load(std::memory_order_relaxed) != longest)
        tail.store(longest, std::memory_order_relaxed);
}

void processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    run_block(buffer, midi, false);
}

void processor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    run_block(buffer, midi, true);
}

void processor::run_block(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    if (preparation_unfinished.load(std::memory_order_acquire)) {
        buffer.clear();
        return;
    }
    int const n = buffer.getNumSamples();
    flush_unusable_input(buffer);
    bypass.aim(bypassed, static_cast<int>(latency_in_force()));
    if (bypass.processing_only()) {
        bypass.remember(buffer, 0, n);
        mix_or_silence(buffer, midi);
        publish_tail();
        return;
    }

    // Fading or bypassed: in pieces, so that the history always reaches back a piece and the latency.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
    for (int start = 0; start < n; start += bypass_path::piece) {
        int const k = std::min(n - start, bypass_path::piece);
        // Refers to the host's channels; up to 32 channels need no allocation.
        juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, k);
        bypass.remember(part, 0, k);
        if (!bypass.bypassed_only())
            mix_or_silence(part, midi);
        else
            schedule.advance(static_cast<std::uint32_t>(k)); // the host's time goes on
        bypass.blend(part, 0, k, static_cast<int>(latency_in_force()));
    }
    publish_tail();
}

juce::AudioProcessorEditor* processor::createEditor()
{
    return new editor::editor(*this, parameter_state, changes, gui_data,
                              xspan<foleys::LevelMeterSource>(meter_sources.data(), meter_sources.size()));
}

int processor::getNumPrograms()
{
    return static_cast<int>(factory_presets.size());
}

int processor::getCurrentProgram()
{
    return program;
}

bool processor::load_program(int index)
{
    // Hosts may send any index; one outside the table is ignored rather than read past its end.
    if (index < 0 || index >= getNumPrograms())
        return false;
    program = index;
    auto const text = factory_presets[static_cast<std::size_t>(index)].text;
    if (!load_plain_state(text)) {
        auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        set_state_from_xml(xml);
    }
    return true;
}

// A host chooses a program from its UI thread, which on Linux without an open editor is not this
// plug-in's message thread. Loaded there, the program's values would reach the host as edits from a
// thread it did not call from, and a host that queues such edits hands them back to the controller
// later, over a state it restores in the meantime (a host may even choose the program while it
// flushes its own queue at the start of a restore). So the host hears them first, on the calling
// thread before the call returns. A host that passes an edit straight back to the controller, as the
// framework's own hosting does, thereby sets the parameter through the controller, which reports
// nothing again; the load then finds those values in place and tells the host only about what is
// still missing.
void processor::announce_program(int index)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (component_handler == nullptr || messages == nullptr || messages->isThisTheMessageThread())
        return;
    if (index < 0 || index >= getNumPrograms())
        return;
    for (auto const& change : changes_listed_in(factory_presets[static_cast<std::size_t>(index)].text))
        component_handler->performEdit(vst3_parameter_id(change.parameter->paramID), change.normalised);
}

void processor::setCurrentProgram(int index)
{
    announce_program(index);
    on_message_thread([this, index] {
        juce::ScopedLock const serial(load_lock);
        load_program(index);
    });
}

juce::String const processor::getProgramName(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    auto const name = factory_presets[static_cast<std::size_t>(index)].name;
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

void processor::getStateInformation(juce::MemoryBlock& dest)
{
    on_message_thread([this, &dest] { effect_base::getStateInformation(dest); });
}

void processor::setStateInformation(void const* data, int size)
{
    on_message_thread([this, data, size] {
        juce::ScopedLock const serial(load_lock);
        effect_base::setStateInformation(data, size);
    });
}

bool processor::isBusesLayoutSupported(BusesLayout const& layouts) const
{
    if (layouts.inputBuses.size() != channels || layouts.outputBuses.size() != channels)
        return false;
    for (int k = 0; k < channels; ++k) {
        if (layouts.inputBuses[k] != juce::AudioChannelSet::stereo()
            || layouts.outputBuses[k] != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

void processor::on_state_loaded()
{
    parameter_state.state.setProperty("plugin_version", version, nullptr);
}

} // namespace qelm

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's parameter state starts its flush timer before it adds the parameters (the base
    // stops it once the state is made), and the timer ticks on the message thread, which is not always
    // the thread that makes the plug-in (a host may call the factory from any thread). A tick while the
    // parameters go in would walk their map as it grows and clear the pending value of each one it
    // passed before their tree exists. The message thread is held until the instance is whole, as the
    // framework's VST3 client holds it while it releases an instance.
    std::optional<juce::MessageManagerLock> hold;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        hold.emplace();
    // An over-aligned type: the new-expression allocates with 128-byte alignment and releases the
    // storage with the same alignment if the constructor throws.
    return new qelm::processor();
}
