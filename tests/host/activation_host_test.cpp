// What a host meets when it activates an instance again: a project bounced twice (the plug-in
// deactivated, the project's state set again, activated offline) renders the same both times, as a
// fresh instance would; the latency a host reads between the set-up and the activation is the one the
// activation puts in force; and the host is told of no latency it has read already. The module is
// opened by hand (host/bare_host.h) and driven as an engine drives it.

#include "host/render_kit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace render_kit;
using bare_host::expect_same_output;

constexpr int type_entries = 75; // the effect types 0 to 56 and the "future choice" entries after them
constexpr int effect_types = 56;

void choose_type(vst::IEditController& controller, int channel, int type)
{
    std::string const id = "fx_type_0" + std::to_string(channel);
    controller.setParamNormalized(vst3_id(id.c_str()), static_cast<double>(type) / (type_entries - 1));
}

// The state the host saves before its first render, set again before the second.
memory_stream state_of(hand_made_instance& instance)
{
    memory_stream state;
    EXPECT_EQ(instance.component->getState(&state), Steinberg::kResultOk);
    return state;
}

void set_state(hand_made_instance& instance, memory_stream& state)
{
    state.rewind();
    EXPECT_EQ(instance.component->setState(&state), Steinberg::kResultOk);
}

// A project rendered by one instance, then rendered again as a host bounces it once more: deactivated,
// its start state set again, activated offline.
struct two_renders {
    run_result first;
    run_result second;
};

two_renders render_twice(std::function<void(vst::IEditController&)> const& start, double seconds, int block,
                         std::vector<event> const& events = {})
{
    two_renders r;
    module bundle;
    EXPECT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    start(*instance.controller);
    auto start_state = state_of(instance);
    r.first = play(instance, 48000.0, block, seconds, events, nullptr, {});
    instance.deactivate();
    set_state(instance, start_state);
    r.second = play(instance, 48000.0, block, seconds, events, nullptr, {});
    return r;
}

class every_type : public testing::TestWithParam<int> {};

TEST_P(every_type, renders_a_second_time_as_the_first)
{
    // Each type alone on channel 1, every bus through its own channel: its reset, its room and its
    // random draws are those of a fresh effect, and the strip's gains start where a fresh instance's do.
    int const type = GetParam();
    auto const r = render_twice(
        [&](vst::IEditController& controller) {
            choose_program(controller, 1); // "Routing: Passhtrough"
            choose_type(controller, 1, type);
        },
        0.5, 256);
    expect_same_output(r.second.out, r.first.out);
    EXPECT_EQ(r.second.latencies, r.first.latencies);
}

INSTANTIATE_TEST_SUITE_P(activation, every_type, testing::Range(1, effect_types + 1),
                         [](testing::TestParamInfo<int> const& info) { return "type_" + std::to_string(info.param); });

TEST(activation, a_change_that_needs_room_comes_in_at_the_same_frame_in_a_second_render)
{
    // Whether a change waits its lead follows from the settings alone, never from the room an instance
    // still holds from the render before.
    struct change_case {
        char const* what;
        std::function<void(vst::IEditController&)> start;
        int block;
        std::vector<event> events;
    };
    auto const passthrough_with = [](int type) {
        return [type](vst::IEditController& controller) {
            choose_program(controller, 1);
            if (type != 0)
                choose_type(controller, 1, type);
        };
    };
    change_case const cases[] = {
        {"Crossover Lin's top split to 1 kHz", passthrough_with(44), 256,
         {{0.25, {{"lin_iir_crossv_band3_quality", "1kHz"}}}}},
        {"Crossover Lin's middle split to 180 Hz", passthrough_with(44), 256,
         {{0.25, {{"lin_iir_crossv_band2_quality", "180Hz"}}}}},
        {"a channel switched to the naive pitch shifter", passthrough_with(0), 64,
         {{0.25, {{"fx_type_03", ":Pitch Naive"}}}}},
        {"Qelm Mod to 16x HQ and back", passthrough_with(52), 256,
         {{0.2, {{"mod_oversampling_01", "16x HQ"}}}, {0.6, {{"mod_oversampling_01", "Off"}}}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const r = render_twice(c.start, 1.0, c.block, c.events);
        expect_same_output(r.second.out, r.first.out);
        EXPECT_EQ(r.second.latencies, r.first.latencies);
        expect_delays_are_the_latencies(r.second, c.block);
    }
}

TEST(activation, the_first_frames_play_at_the_settings_gains_in_a_fresh_instance_as_in_a_reactivated_one)
{
    // A steady input through channels without an effect: every output is steady from frame 0, at the
    // level the settings give, whether the instance is fresh or activated again.
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    choose_program(*instance.controller, 1);
    set_from_host(*instance.controller, "volume_02", "-6.0");
    set_from_host(*instance.controller, "pan_03", "-50");
    for (int activation = 0; activation < 2; ++activation) {
        SCOPED_TRACE(activation == 0 ? "fresh" : "activated again");
        ASSERT_TRUE(instance.activate(setup_of(48000.0, 256, vst::kOffline)));
        host_call call(256);
        for (auto& channel : call.in)
            std::fill(channel.begin(), channel.end(), 0.25f);
        ASSERT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
        for (int c = 0; c < host_channels; ++c) {
            auto const& y = call.out[static_cast<std::size_t>(c)];
            EXPECT_NE(y.back(), 0.0f) << "output channel " << c;
            for (std::size_t i = 0; i < y.size(); ++i)
                ASSERT_EQ(y[i], y.back()) << "output channel " << c << " at frame " << i;
        }
    }
}

// The latency read right after a set-up, before the activation, then right after the activation and
// after the first calls.
struct latency_reads {
    std::uint32_t set_up = 0;
    std::uint32_t activated = 0;
    std::uint32_t played = 0;
};

latency_reads reads_around_an_activation(hand_made_instance& instance, double rate,
                                         std::function<void()> const& between = [] {})
{
    latency_reads reads;
    instance.deactivate();
    auto setup = setup_of(rate, 512);
    EXPECT_EQ(instance.processor->setupProcessing(setup), Steinberg::kResultTrue);
    between();
    reads.set_up = instance.processor->getLatencySamples();
    EXPECT_EQ(instance.component->setActive(true), Steinberg::kResultOk);
    reads.activated = instance.processor->getLatencySamples();
    instance.processor->setProcessing(true);
    host_call call(512);
    for (int k = 0; k < 4; ++k)
        instance.processor->process(call.data);
    reads.played = instance.processor->getLatencySamples();
    instance.processor->setProcessing(false);
    instance.component->setActive(false);
    return reads;
}

TEST(activation, the_latency_read_between_the_set_up_and_the_activation_is_the_one_the_activation_puts_in_force)
{
    // The framework's own hosting, as many hosts, reads the latency after the set-up and before the
    // activation, and aligns its tracks by it from the first block.
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    choose_program(*instance.controller, 1);
    choose_type(*instance.controller, 1, 44); // ":Filter Crossover Lin", 1600 samples at 48 kHz
    memory_stream shimmer;
    {
        hand_made_instance other(bundle, host, std::nullopt);
        choose_program(*other.controller, 23); // "FX: Shimmer Reverb": its pitch shifters
        shimmer = state_of(other);
    }
    struct step {
        char const* what;
        double rate;
        std::function<void()> between;
    };
    step const steps[] = {
        {"a first activation", 48000.0, [] {}},
        {"a new rate", 96000.0, [] {}},
        {"a state loaded after the set-up", 96000.0, [&] { set_state(instance, shimmer); }},
        {"a program chosen after the set-up", 44100.0, [&] { choose_program(*instance.controller, 1); }},
        {"a type chosen after the set-up", 48000.0, [&] { choose_type(*instance.controller, 3, 47); }},
    };
    std::uint32_t before = 0;
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        auto const reads = reads_around_an_activation(instance, s.rate, s.between);
        EXPECT_NE(reads.activated, before) << "the step changes nothing";
        EXPECT_EQ(reads.set_up, reads.activated);
        EXPECT_EQ(reads.played, reads.activated);
        before = reads.activated;
    }
}

TEST(activation, the_frameworks_hosting_reads_the_latency_of_the_first_block_when_it_prepares)
{
    // The framework's hosting reads the latency between its set-up and its activation, and holds that
    // figure until a restart tells it another: at a first activation and at a new rate.
    auto plugin = host_support::load_instance(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    auto* const type = host_support::parameter_named(*plugin, "fx_type_01");
    ASSERT_NE(type, nullptr);
    type->setValueNotifyingHost(47.0f / (type_entries - 1)); // ":Pitch Naive", 8192 samples
    for (double const rate : {48000.0, 96000.0}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        plugin->releaseResources();
        plugin->prepareToPlay(rate, 512);
        EXPECT_EQ(plugin->getLatencySamples(), rate == 48000.0 ? 8192 : 16384);
    }
    plugin->releaseResources();
}

TEST(activation, the_host_is_told_of_no_latency_it_has_read)
{
    // A host that has read the latency an activation puts in force gets no restart for it (a host that
    // follows the SDK would deactivate and prepare once more for nothing); a change under audio that
    // it has not read still reaches it, once.
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    choose_program(*instance.controller, 1);
    choose_type(*instance.controller, 1, 47); // ":Pitch Naive", 8192 samples
    ASSERT_TRUE(instance.activate(setup_of(48000.0, 256)));
    EXPECT_EQ(instance.processor->getLatencySamples(), 8192u);
    host_call call(256);
    auto const started = std::chrono::steady_clock::now();
    // Some ticks of the plug-in's message poll come meanwhile.
    for (int k = 0; k < 40; ++k) {
        std::this_thread::sleep_until(started + std::chrono::duration<double>(k * 256 / 48000.0));
        ASSERT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
    }
    auto const changed = std::chrono::steady_clock::now();
    parameter_changes none;
    none.add(vst3_id("fx_type_01"), 0.0);
    call.data.inputParameterChanges = &none;
    ASSERT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
    call.data.inputParameterChanges = nullptr;
    // Played on without reading the latency, as a host waits for the restart to read it.
    for (int k = 0; k < 5000 && host.arrivals_so_far() == 0; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        instance.processor->process(call.data);
    }
    auto const arrival = host.arrival(1, std::chrono::seconds(10));
    ASSERT_TRUE(arrival.has_value()) << "the change under audio was never told";
    EXPECT_GT(*arrival, changed) << "a restart came for the latency the host had read at the activation";
    EXPECT_EQ(instance.processor->getLatencySamples(), 0u);
}

TEST(activation, a_linear_phase_eq_in_a_state_loaded_while_inactive_plays_its_latency_from_the_first_block)
{
    // The equaliser's latency with a band on is known when the activation makes it, not first in a block.
    memory_stream state;
    {
        module bundle;
        ASSERT_TRUE(bundle.ready());
        restart_listener host;
        hand_made_instance instance(bundle, host, std::nullopt);
        choose_program(*instance.controller, 1);
        choose_type(*instance.controller, 1, 46); // ":EQ 4-band LinPh"
        set_from_host(*instance.controller, "lin_eq4x_band1_type_01", "Peak");
        state = state_of(instance);
    }
    auto const r = run(48000.0, 512, 0.5, {}, nullptr, {vst::kOffline, false, false}, [&](hand_made_instance& instance) {
        set_state(instance, state);
    });
    ASSERT_FALSE(r.latencies.empty());
    EXPECT_GT(r.activated_latency, 0u);
    EXPECT_EQ(r.latencies.front(), r.activated_latency);
    EXPECT_EQ(r.latencies.back(), r.activated_latency);
    expect_delays_are_the_latencies(r, 512);
}

TEST(activation, the_tail_read_right_after_an_activation_is_the_effects_bound)
{
    // ":Filter Filters x2" at its defaults: its bound is found by the activation, not over the blocks
    // after it.
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    choose_program(*instance.controller, 1);
    choose_type(*instance.controller, 1, 37);
    ASSERT_TRUE(instance.activate(setup_of(48000.0, 256)));
    auto const activated = instance.processor->getTailSamples();
    EXPECT_NE(activated, vst::kInfiniteTail);
    host_call call(256);
    for (int k = 0; k < 80; ++k)
        instance.processor->process(call.data);
    EXPECT_EQ(instance.processor->getTailSamples(), activated);
}

} // namespace
