// What a host meets as its engine runs on: the same output every time, whatever the threads beside the
// plug-in do and however fast its room worker is served, in a render with the calls back to back and in
// playback at a real-time pace; and the delay each output has, read block by block from a signal whose
// pattern names its frames, the latency the host reads after that block, from the activation on. The
// module is opened by hand (host/bare_host.h) and driven as an engine drives it: automation handed over
// with the calls, a program chosen and a state loaded from the host's own thread between them.

#include "host/render_kit.h"

#include "effects/eq/linphase_iir_crossover.h"
#include "effects/modulation/mod.h"
#include "mixer/mixer.h"
#include "parameters/families/linphase_iir_crossover.h"
#include "platform/room.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace render_kit;
using bare_host::expect_same_output;

// Every bus through a channel of its own, channel 1 holding the linear-phase crossover and channel 5
// the Qelm Mod, set before the activation.
void start_from_two_effects(vst::IEditController& controller)
{
    choose_program(controller, 1); // "Routing: Passhtrough"
    set_from_host(controller, "fx_type_01", ":Filter Crossover Lin");
    set_from_host(controller, "fx_type_05", ":Modulation: Qelm Mod");
}

std::vector<setting> crossover_longest()
{
    std::vector<setting> settings;
    for (char const* id : {"lin_iir_crossv_band1_mode", "lin_iir_crossv_band2_mode", "lin_iir_crossv_band3_mode"})
        settings.push_back({id, "48dB/Oct"});
    for (char const* id : {"lin_iir_crossv_band1_quality", "lin_iir_crossv_band2_quality", "lin_iir_crossv_band3_quality"})
        settings.push_back({id, "20Hz Insane"});
    return settings;
}

std::vector<setting> crossover_defaults()
{
    return {{"lin_iir_crossv_band1_mode", "12dB/Oct"},  {"lin_iir_crossv_band2_mode", "12dB/Oct"},
            {"lin_iir_crossv_band3_mode", "12dB/Oct"},  {"lin_iir_crossv_band1_quality", "180Hz"},
            {"lin_iir_crossv_band2_quality", "400Hz"},  {"lin_iir_crossv_band3_quality", "2.5kHz"}};
}

// The state a host saved of every bus through its own channel with the crossover at its longest
// latency, the Qelm Mod at "16x HQ" and the naive pitch shifter on channel 3.
memory_stream saved_state()
{
    memory_stream state;
    module bundle;
    EXPECT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    start_from_two_effects(*instance.controller);
    for (auto const& s : crossover_longest())
        set_from_host(*instance.controller, s.id, s.text);
    set_from_host(*instance.controller, "mod_oversampling_05", "16x HQ");
    set_from_host(*instance.controller, "fx_type_03", ":Pitch Naive");
    EXPECT_EQ(instance.component->getState(&state), Steinberg::kResultOk);
    return state;
}

// Latency growing and shrinking under audio in every way that asks for room: the crossover's qualities
// and slopes, the Qelm Mod's oversampling, a routing of groups in series, a program and a state.
std::vector<event> const changes_under_audio = {
    {0.25, crossover_longest()},
    {0.70, {{"mod_oversampling_05", "16x HQ"}}},
    {1.10, {{"routing", "[x4] x 2"}, {"fx_type_04", ":Pitch Naive"}}},
    {1.50, crossover_defaults()},
    {1.90, {}, 25}, // "FX: Chorus Became Delay", which leaves buses 6 to 8 as they are
    {2.40, {}, -1, true},
    {2.90, {{"mod_oversampling_05", "Off"}, {"lin_iir_crossv_band2_quality", "20Hz"}}},
};
constexpr double run_seconds = 3.4;

struct set_up {
    double rate;
    int block;
};

// The render of `changes_under_audio` from the two effects, at a set-up.
run_result render_of(set_up s, memory_stream& state, run_mode mode)
{
    return run(s.rate, s.block, run_seconds, changes_under_audio, &state, mode,
               [](hand_made_instance& instance) { start_from_two_effects(*instance.controller); });
}

constexpr set_up render_set_ups[] = {{48000.0, 256}, {96000.0, 1000}};

TEST(render, a_render_is_the_same_every_time_whatever_runs_beside_it)
{
    // The changes that need room come into force at a frame that follows from the change and the rate
    // alone, and a render waits for its room worker there: a worker starved by busy loops on its core
    // changes nothing.
    auto state = saved_state();
    for (set_up const s : render_set_ups) {
        SCOPED_TRACE(testing::Message() << s.rate << " Hz in calls of " << s.block);
        auto const quiet = render_of(s, state, {});
        expect_delays_are_the_latencies(quiet, s.block);
        expect_one_latency_change_per_event(quiet, changes_under_audio, s.rate, s.block);
        auto const busy = render_of(s, state, {vst::kOffline, true, false});
        expect_same_output(busy.out, quiet.out);
        EXPECT_EQ(busy.latencies, quiet.latencies);
    }
}

// Run alone, on a machine that nothing else keeps busy (tests/CMakeLists.txt runs it so), rather than
// among the tests ctest runs side by side.
TEST(render, DISABLED_played_at_a_real_time_pace_alone_a_render_sounds_as_it_renders)
{
    // Played at a real-time pace on a machine that keeps up, the worker has made each change's room by
    // the frame the change comes into force at, and playback sounds as the render. A machine too busy
    // for that, which playback takes each room in the first call that finds it made, may come between
    // once: the run is tried again, three times at most. A machine that woke the calling thread later
    // than half the lead in every try did not keep the pace, and says nothing of the plug-in.
    constexpr double pace_kept_within_s = 0.5 * 0.02;
    auto state = saved_state();
    for (set_up const s : render_set_ups) {
        SCOPED_TRACE(testing::Message() << s.rate << " Hz in calls of " << s.block);
        auto const rendered = render_of(s, state, {});
        run_result paced;
        bool pace_kept = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            paced = render_of(s, state, {vst::kRealtime, false, true});
            pace_kept = pace_kept || paced.latest_call_s <= pace_kept_within_s;
            if (paced.out == rendered.out && paced.latencies == rendered.latencies)
                break;
        }
        if (!pace_kept && paced.out != rendered.out)
            GTEST_SKIP() << "the machine did not keep a real-time pace: a call began up to " << paced.latest_call_s
                         << " s late in each try";
        expect_same_output(paced.out, rendered.out);
        EXPECT_EQ(paced.latencies, rendered.latencies);
        expect_delays_are_the_latencies(paced, s.block);
    }
}

TEST(render, every_output_keeps_the_latency_read_after_each_call_from_the_activation_on)
{
    // An activation puts in force what the settings name: the effects of a state or a program chosen
    // while inactive, the routing and its alignment, so that the latency read right after it is the
    // one the first calls play, at a new rate too. And a change under audio moves the latency a host
    // reads in the call that moves the delay. Every probe sample read carries the latency read then.
    auto state = saved_state();
    struct activation_case {
        char const* what;
        std::function<void(hand_made_instance&)> before;
        std::uint32_t latency_at_48k; // what the activation at 48 kHz puts in force
    };
    activation_case const cases[] = {
        {"the saved state loaded while inactive",
         [&](hand_made_instance& instance) {
             state.rewind();
             EXPECT_EQ(instance.component->setState(&state), Steinberg::kResultOk);
         },
         106502}, // the crossover's second band through the pitch shifter
        {"a factory program chosen while inactive, bus 8 through channels 4 and 8",
         [](hand_made_instance& instance) {
             // Two sub-mixers in series: "In-8" through channel 4 to bus 4, and bus 4 through channel 8
             // to "Out-8", each channel aligned to its sub-mixer.
             auto& controller = *instance.controller;
             choose_program(controller, 23); // "FX: Shimmer Reverb"
             set_from_host(controller, "in_selection_04", "128");
             set_from_host(controller, "out_selection_04", "8");
             set_from_host(controller, "in_selection_08", "8");
             set_from_host(controller, "out_selection_08", "128");
         },
         4213}, // its pitch shifters an octave down and up
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        for (double const rate : {48000.0, 96000.0, 44100.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz");
            auto const r = run(rate, 512, 2.6, {}, nullptr, {vst::kRealtime, false, false}, c.before);
            ASSERT_FALSE(r.latencies.empty());
            EXPECT_EQ(r.activated_latency, r.latencies.front()) << "the first call moved the latency";
            EXPECT_EQ(r.latencies.front(), r.latencies.back()) << "a later call moved the latency";
            if (rate == 48000.0) {
                EXPECT_EQ(r.activated_latency, c.latency_at_48k);
            }
            expect_delays_are_the_latencies(r, 512);
        }
    }

    // Around every change, playing with the calls back to back, as a host's engine does when it can.
    for (int const block : {64, 1024}) {
        SCOPED_TRACE(testing::Message() << "calls of " << block << " frames");
        auto const r = run(48000.0, block, run_seconds, changes_under_audio, &state, {vst::kRealtime, false, false},
                           [](hand_made_instance& instance) { start_from_two_effects(*instance.controller); });
        expect_delays_are_the_latencies(r, block);
        expect_one_latency_change_per_event(r, changes_under_audio, 48000.0, block, true);
    }
}

TEST(render, an_activation_at_a_new_rate_is_read_at_that_rate_whatever_the_message_thread_is_doing)
{
    // The message thread writes the framework's figure a tick after a block; an activation at another
    // rate writes none of its own that a tick pending from before could overwrite. Every activation here
    // runs on the host's thread while busy loops compete for the cores.
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (unsigned k = 0; k < std::max(2u, std::thread::hardware_concurrency()); ++k)
        loops.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    set_from_host(*instance.controller, "fx_type_01", ":Pitch Soundtouch");
    struct rate_case {
        double rate;
        std::uint32_t latency;
    };
    rate_case const rates[] = {{44100.0, 4013}, {192000.0, 17473}, {22050.0, 2006}, {96000.0, 8737}};
    for (int round = 0; round < 12; ++round) {
        for (auto const& r : rates) {
            SCOPED_TRACE(testing::Message() << "round " << round << " at " << r.rate << " Hz");
            ASSERT_TRUE(instance.activate(setup_of(r.rate, 512)));
            EXPECT_EQ(instance.processor->getLatencySamples(), r.latency);
            host_call call(512);
            for (int k = 0; k < 3; ++k) {
                instance.processor->process(call.data);
                EXPECT_EQ(instance.processor->getLatencySamples(), r.latency);
            }
            // A tick of the message thread comes between some of the activations, not between others.
            if (round % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    stop = true;
    for (auto& loop : loops)
        loop.join();
}

TEST(render, a_request_the_heap_refused_once_is_made_for_a_later_block)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // The first block the room worker makes for the changes (the crossover's longest latency asks for
    // megabytes of lines) finds the system out of memory for a moment. A render waits for the block
    // that is due and asks again for what was refused, before it and while it waits: its output is
    // the one without the refusal.
    // Playback asks again from a later block, and the change comes into force.
    constexpr std::size_t megabytes = 4 << 20;
    auto state = saved_state();
    auto const start = [](hand_made_instance& instance) { start_from_two_effects(*instance.controller); };
    auto const quiet = run(48000.0, 256, run_seconds, changes_under_audio, &state, {}, start);

    auto const refusals = counted_heap::refused_once_so_far();
    // With busy loops beside the worker, whose refusal then comes while the render waits for it.
    auto const refused = run(48000.0, 256, run_seconds, changes_under_audio, &state,
                             {vst::kOffline, true, false, megabytes}, start);
    EXPECT_EQ(counted_heap::refused_once_so_far(), refusals + 1) << "no request was refused";
    expect_same_output(refused.out, quiet.out);

    std::vector<event> const longest{{0.1, crossover_longest()}};
    auto const played = run(48000.0, 256, 1.0, longest, nullptr, {vst::kRealtime, false, true, megabytes}, start);
    EXPECT_EQ(counted_heap::refused_once_so_far(), refusals + 2) << "no request was refused";
    ASSERT_FALSE(played.latencies.empty());
    EXPECT_EQ(played.latencies.back(), 98310u) << "the refused room never came";
}

TEST(render, an_instance_that_ends_leaves_the_room_worker_to_one_that_waits_for_room)
{
    // The process's one room worker serves every instance while any is active. One instance asks for
    // the crossover's longest latency, another ends right after that call: the first still gets its
    // room, at a real-time pace, and its latency comes into force.
    module bundle;
    ASSERT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance waiting(bundle, host, std::nullopt);
    start_from_two_effects(*waiting.controller);
    ASSERT_TRUE(waiting.activate(setup_of(48000.0, 256)));
    parameter_changes longest;
    for (auto const& s : crossover_longest())
        longest.add(vst3_id(s.id), value_showing(*waiting.controller, s.id, s.text));

    for (bool const other_ends : {false, true}) {
        SCOPED_TRACE(other_ends ? "the other instance ends" : "the other instance plays on");
        auto other = std::make_unique<hand_made_instance>(bundle, host);
        ASSERT_TRUE(other->ready());
        host_call call(256);
        call.data.inputParameterChanges = &longest;
        ASSERT_EQ(waiting.processor->process(call.data), Steinberg::kResultTrue);
        call.data.inputParameterChanges = nullptr;
        if (other_ends)
            other.reset();
        bool came = false;
        auto const started = std::chrono::steady_clock::now();
        for (int k = 1; k < 1000 && !came; ++k) {
            std::this_thread::sleep_until(started + std::chrono::duration<double>(k * 256 / 48000.0));
            ASSERT_EQ(waiting.processor->process(call.data), Steinberg::kResultTrue);
            came = waiting.processor->getLatencySamples() == 98310u;
        }
        EXPECT_TRUE(came) << "the room never came";
        // Back to the defaults for the next round.
        parameter_changes defaults;
        for (auto const& s : crossover_defaults())
            defaults.add(vst3_id(s.id), value_showing(*waiting.controller, s.id, s.text));
        call.data.inputParameterChanges = &defaults;
        waiting.processor->process(call.data);
        call.data.inputParameterChanges = nullptr;
        for (int k = 0; k < 1000 && waiting.processor->getLatencySamples() != 1600u; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            waiting.processor->process(call.data);
        }
        ASSERT_EQ(waiting.processor->getLatencySamples(), 1600u);
    }
}

// The moment of call `call`'s first frame, a little within it.
double at_call(int call, int block, double rate)
{
    return (static_cast<double>(call) * block + 0.5) / rate;
}

// `events` with Qelm Mod's oversampling on channel 5 moved every 21 to 53 ms from call `from` to call
// `to`, through amounts that ask for room and amounts that fit: settings that fall in a call of the
// events join it.
std::vector<event> with_mod_moving(std::vector<event> events, int from, int to, int block, double rate)
{
    static char const* const amounts[] = {"16x HQ", "2x", "8x", "Off", "4x HQ", "16x", "2x HQ", "8x HQ"};
    std::uint32_t random = 12345;
    std::size_t k = 0;
    for (double t = at_call(from, block, rate); t < at_call(to, block, rate);) {
        auto const call = static_cast<int>(static_cast<std::int64_t>(t * rate) / block);
        auto const same = std::find_if(events.begin(), events.end(), [&](event const& e) {
            return static_cast<std::int64_t>(e.seconds * rate) / block == call;
        });
        setting const moved{"mod_oversampling_05", amounts[k++ % std::size(amounts)]};
        if (same != events.end())
            same->settings.push_back(moved);
        else
            events.push_back({at_call(call, block, rate), {moved}});
        random = random * 1664525u + 1013904223u;
        t += 0.021 + 0.032 * static_cast<double>(random >> 8) / 16777216.0;
    }
    std::sort(events.begin(), events.end(), [](event const& a, event const& b) { return a.seconds < b.seconds; });
    return events;
}

// What Crossover Lin asks the room worker for to put its three splits at "20Hz Insane" under audio at
// `rate`: the effect itself asks it of a lane of its own here.
std::size_t crossover_longest_room(std::uint32_t rate)
{
    class under_audio final : public qelm::plugin_context {
    public:
        explicit under_audio(std::uint32_t sample_rate) : sample_rate(sample_rate) {}
        std::uint32_t get_sample_rate() override { return sample_rate; }
        std::uint32_t get_max_block_samples() override { return 128; }
        qelm::play_state get_play_state() override { return {}; }
        void set_delay_compensation(std::uint32_t) override {}
        qelm::room_lane* room() override { return lane; }

        std::uint32_t sample_rate;
        qelm::room_lane* lane = nullptr;
    };
    qelm::room_lane lane;
    under_audio context(rate);
    qelm::sulvetra_linphase_iir_crossover<4> crossover;
    crossover.reset(context);
    context.lane = &lane;
    auto const& names = qelm::parameters::choices::crossover_quality_names;
    auto const insane
        = static_cast<std::int32_t>(std::find(std::begin(names), std::end(names), "20Hz Insane") - std::begin(names));
    for (int split = 0; split < 3; ++split)
        crossover.set_quality(split, insane);
    return lane.asked();
}

// What every bus through its own channel asks the room worker for once channel 1's effect brings
// `latency`: the alignment lines (the seven other channels' outputs and channel 1's dry path, both
// sides, and the longest once more for the lines' scratch, with a quarter more) and the bypass's
// history (the latency and a piece of 1024 frames in a power of two of frames, for each of the sixteen
// host channels).
std::size_t alignment_room_for_channel_1(std::uint32_t latency)
{
    std::size_t history_frames = 8192;
    while (history_frames < latency + std::size_t{1024})
        history_frames *= 2;
    return qelm::alignment_room_for(std::size_t{17} * latency) * sizeof(float) + 16 * history_frames * sizeof(float);
}

// The first call that starts a lead after frame `asked`, the lead for `bytes` asked.
std::int64_t call_a_lead_after(std::int64_t asked, std::size_t bytes, double rate, int block)
{
    qelm::room_schedule schedule;
    schedule.prepare(rate);
    auto const due = static_cast<std::int64_t>(schedule.lead_frames(bytes)) + asked;
    return (due + block - 1) / block;
}

// The first call after `from` whose latency read differs from the one read after it; the calls run
// when none does.
std::int64_t call_that_moves_the_latency(run_result const& r, std::size_t from)
{
    for (std::size_t k = from + 1; k < r.latencies.size(); ++k)
        if (r.latencies[k] != r.latencies[from])
            return static_cast<std::int64_t>(k);
    return static_cast<std::int64_t>(r.latencies.size());
}

// The first call from `from` on after which the latency read is at least `latency`; the calls run when
// none is.
std::int64_t call_that_reaches(run_result const& r, std::size_t from, std::uint32_t latency)
{
    for (std::size_t k = from; k < r.latencies.size(); ++k)
        if (r.latencies[k] >= latency)
            return static_cast<std::int64_t>(k);
    return static_cast<std::int64_t>(r.latencies.size());
}

TEST(render, a_change_that_needs_room_comes_in_a_lead_after_its_own_request_whatever_asks_for_room_beside_it)
{
    // Every bus through its own channel, channel 1 holding Crossover Lin, channel 5 Qelm Mod. At call
    // 50 a change asks for room: Crossover Lin to its longest latency (its buffer, the alignment lines
    // and the bypass's history), or channel 3 switched to ":Pitch Naive" (the lines and the history,
    // which channel 3 plays silent without). It comes in the first call a lead after its own: the
    // lead for what it asks, the crossover's from the law, and the same call while Qelm Mod moves its
    // oversampling every 21 to 53 ms from call 40 to call 400, each move asking for room of its own
    // and for alignment lines that the change's request already brings.
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int asked_in = 50;
    struct change_case {
        char const* what;
        std::vector<setting> settings;
        bool crossover; // the lead computed from what Crossover Lin at its longest asks
    };
    change_case const cases[] = {
        {"Crossover Lin to its longest", crossover_longest(), true},
        {"channel 3 to :Pitch Naive", {{"fx_type_03", ":Pitch Naive"}}, false},
    };
    auto const start = [](hand_made_instance& instance) { start_from_two_effects(*instance.controller); };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<event> const alone{{at_call(asked_in, block, rate), c.settings}};
        auto const quiet = run(rate, block, 120.0 * block / rate, alone, nullptr, {}, start);
        ASSERT_EQ(quiet.latencies.size(), 120u);
        // The latency the change brings, far above what it was and above all Qelm Mod adds.
        std::uint32_t const brought = quiet.latencies.back();
        ASSERT_GT(brought, quiet.latencies[asked_in - 1] + 1000) << "the change never came";
        auto const in_force = call_that_reaches(quiet, asked_in, brought);
        EXPECT_GE(in_force, call_a_lead_after(asked_in * block, 0, rate, block)) << "it came before a lead";
        if (c.crossover) {
            std::size_t const bytes = crossover_longest_room(static_cast<std::uint32_t>(rate))
                                    + alignment_room_for_channel_1(brought);
            EXPECT_EQ(in_force, call_a_lead_after(asked_in * block, bytes, rate, block));
        }

        auto const moving = run(rate, block, 120.0 * block / rate, with_mod_moving(alone, 40, 400, block, rate),
                                nullptr, {}, start);
        EXPECT_EQ(call_that_reaches(moving, asked_in, brought), in_force) << "Qelm Mod's requests moved it";
        expect_delays_are_the_latencies(moving, block);
    }
}

TEST(render, a_change_asked_while_another_waits_for_room_comes_a_lead_after_its_own_request)
{
    // Crossover Lin to its longest at call 50; at call 52 Qelm Mod on channel 5, which the crossover's
    // last band feeds, to "16x HQ", whose buffer asks room of its own and whose latency the alignment
    // lines that the crossover's change asks for already cover. Qelm Mod's change comes in a lead
    // after its own call, the lead for its buffer, before the crossover's, which comes where it comes
    // alone.
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    std::vector<event> const changes{{at_call(50, block, rate), crossover_longest()},
                                     {at_call(52, block, rate), {{"mod_oversampling_05", "16x HQ"}}}};
    auto const r = run(rate, block, 100.0 * block / rate, changes, nullptr, {},
                       [](hand_made_instance& instance) { start_from_two_effects(*instance.controller); });
    ASSERT_EQ(r.latencies.size(), 100u);
    std::size_t const mod_room = qelm::mod::room_bytes(static_cast<std::uint32_t>(rate) * 16, {});
    auto const mod_in_force = call_a_lead_after(52 * block, mod_room, rate, block);
    EXPECT_EQ(call_that_moves_the_latency(r, 52), mod_in_force) << "Qelm Mod's change came at another call";
    std::uint32_t const longest = 98310;
    std::size_t const crossover_room
        = crossover_longest_room(static_cast<std::uint32_t>(rate)) + alignment_room_for_channel_1(longest);
    auto const crossover_in_force = call_a_lead_after(50 * block, crossover_room, rate, block);
    ASSERT_LT(mod_in_force, crossover_in_force);
    EXPECT_EQ(call_that_reaches(r, 52, longest), crossover_in_force);
    expect_delays_are_the_latencies(r, block);
}

// Waits (as a test may) until `done` holds or ten seconds have passed.
bool within_ten_seconds(std::function<bool()> const& done)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(render, a_block_made_for_a_request_withdrawn_meanwhile_goes_back_while_no_call_comes)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // Crossover Lin to its longest latency asks the room worker for its buffer, the alignment lines and
    // the bypass's history. The worker is held inside the first of those allocations while the next
    // call takes the crossover back to its defaults: the block it then makes is for a request
    // withdrawn meanwhile. No call follows, as when a host stops calling or bypasses the plug-in, and
    // the block goes back all the same. Positive control: with the request standing, the blocks made
    // for it stay held.
    constexpr double rate = 48000.0;
    std::size_t const asked
        = crossover_longest_room(static_cast<std::uint32_t>(rate)) + alignment_room_for_channel_1(98310);
    // Never left armed, whatever fails on the way.
    struct let_go_at_end {
        ~let_go_at_end() { counted_heap::let_go(); }
    };
    for (int const block : {256, 64}) {
        for (bool const withdrawn : {true, false}) {
            SCOPED_TRACE(testing::Message() << "calls of " << block << (withdrawn ? ", withdrawn" : ", standing"));
            module bundle;
            ASSERT_TRUE(bundle.ready());
            restart_listener host;
            hand_made_instance instance(bundle, host, std::nullopt);
            start_from_two_effects(*instance.controller);
            ASSERT_TRUE(instance.activate(setup_of(rate, block)));
            parameter_changes longest;
            for (auto const& s : crossover_longest())
                longest.add(vst3_id(s.id), value_showing(*instance.controller, s.id, s.text));
            parameter_changes defaults;
            for (auto const& s : crossover_defaults())
                defaults.add(vst3_id(s.id), value_showing(*instance.controller, s.id, s.text));
            host_call call(block);
            for (int k = 0; k < 20; ++k)
                ASSERT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);

            std::int64_t const before = counted_heap::large_bytes_held();
            let_go_at_end const disarmed;
            counted_heap::hold_next_from_bytes(counted_heap::large_block);
            call.data.inputParameterChanges = &longest;
            ASSERT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
            bool const held = within_ten_seconds([] { return counted_heap::holding(); });
            if (withdrawn) {
                call.data.inputParameterChanges = &defaults;
                EXPECT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
            }
            counted_heap::let_go();
            ASSERT_TRUE(held) << "the worker made no block";
            auto const more = [&] { return counted_heap::large_bytes_held() - before; };
            if (withdrawn)
                EXPECT_TRUE(within_ten_seconds([&] { return more() <= 0; })) << more() << " bytes still held";
            else
                EXPECT_TRUE(within_ten_seconds([&] { return more() >= static_cast<std::int64_t>(asked); }))
                    << more() << " bytes held of " << asked << " asked";
        }
    }
}

} // namespace
