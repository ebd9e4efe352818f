// Automation as a host plays it: while audio runs, every setting of channel 1 and every global one moves
// to values its range allows, through the framework's VST3 hosting, which hands each value to the
// processor's next call and, on the message thread, to the edit controller. Channel 1 holds one effect
// type after another, each of the 56.

#include "host/counted_heap.h"
#include "host_support.h"
#include "parameters/choice_lists.h"
#include "parameters/effect_families.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int types = 56;
constexpr int fx_type_choices = 75;
constexpr int host_channels = 16;

// Runs the hosting's processBlock on a thread of its own, one call at a time when asked, and counts
// what each call allocates there.
class audio_thread {
public:
    audio_thread(juce::AudioPluginInstance& plugin, int block) : plugin_(plugin), buffer_(host_channels, block)
    {
        thread_ = std::thread([this] { loop(); });
    }
    ~audio_thread()
    {
        stop_.store(true);
        request(); // wakes the loop, which sees the stop
        thread_.join();
    }
    audio_thread(audio_thread const&) = delete;
    audio_thread& operator=(audio_thread const&) = delete;

    // One call on the audio thread with noise on every input; what it allocated.
    std::int64_t call()
    {
        request();
        done_.wait(false);
        done_.store(false);
        return last_count_;
    }

private:
    void request()
    {
        wanted_.store(true);
        wanted_.notify_one();
    }

    void loop()
    {
        juce::MidiBuffer midi;
        std::minstd_rand noise(7);
        std::uniform_real_distribution<float> level(-0.25f, 0.25f);
        for (;;) {
            wanted_.wait(false);
            wanted_.store(false);
            if (stop_.load())
                return;
            for (int c = 0; c < host_channels; ++c)
                for (int i = 0; i < buffer_.getNumSamples(); ++i)
                    buffer_.setSample(c, i, level(noise));
            std::int64_t const before = counted_heap::allocations_on_this_thread();
            plugin_.processBlock(buffer_, midi);
            last_count_ = counted_heap::allocations_on_this_thread() - before;
            done_.store(true);
            done_.notify_one();
        }
    }

    juce::AudioPluginInstance& plugin_;
    juce::AudioBuffer<float> buffer_;
    std::atomic<bool> wanted_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::int64_t last_count_ = 0;
    std::thread thread_;
};

// Delivers what the framework has pending for the message thread, without waiting for more.
void deliver_pending_messages()
{
    for (int k = 0; k < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++k) {
    }
}

struct move {
    juce::AudioProcessorParameter* parameter;
    float value;
};

bool is_discrete(juce::AudioProcessorParameter const& p)
{
    return p.isDiscrete() && p.getNumSteps() >= 2 && p.getNumSteps() <= 256;
}

float step_value(juce::AudioProcessorParameter const& p, int step)
{
    return static_cast<float>(step) / static_cast<float>(p.getNumSteps() - 1);
}

// The value at which a choice parameter shows `text`.
float value_showing(juce::AudioProcessorParameter const& p, juce::String const& text)
{
    for (int step = 0; step < p.getNumSteps(); ++step)
        if (p.getText(step_value(p, step), 1024) == text)
            return step_value(p, step);
    ADD_FAILURE() << p.getName(1024) << " has no entry " << text;
    return p.getDefaultValue();
}

// A parameter's own name without its channel's suffix, "_01" to "_08"; the name itself for a global one.
std::string family_of(juce::String const& name)
{
    std::string const s = name.toStdString();
    if (s.size() > 3 && s[s.size() - 3] == '_' && s[s.size() - 2] == '0' && s.back() >= '1' && s.back() <= '8')
        return s.substr(0, s.size() - 3);
    return s;
}

bool of_channel(juce::String const& name, char channel)
{
    return name.length() > 3 && name.endsWith(juce::String("_0") + juce::String::charToString(channel));
}

// The settings whose moves allocate inside the two pitch libraries, as the README says, and nowhere
// else: they move after every other setting of their type, and what their calls allocate is not held
// against the type. Where every move allocates, that must show, or the README would be wrong; Rubber
// Band allocates only where a move crosses a window length or needs more than its resampler held.
struct library_moves {
    int type;
    std::set<std::string> families;
    bool every_move_allocates;
};
library_moves const library_allocating[] = {
    {48, {"rubberband_semitones", "rubberband_detune"}, false},
    {49, {"soundtouch_semitones", "soundtouch_detune", "soundtouch_mode"}, true},
};

library_moves const* library_moves_of(int type)
{
    for (auto const& l : library_allocating)
        if (l.type == type)
            return &l;
    return nullptr;
}

} // namespace

struct longest_case {
    int type;
    std::vector<std::pair<char const*, char const*>> settings;
    int latency_at_48k;
};

// The settings of each type that report the longest latency it can. The figures at 48 kHz are the ones
// the settings' laws give: three splits of 2 (2^14 + 1) samples at 48 dB/Oct and "20Hz Insane"; four
// low-passes in series, each of 2^k + 1 with its band's longest k (14, 12, 10, 10); half a ring of 2^19
// frames at "16x", which takes 16384 host samples, and the down filter's 127.
std::vector<longest_case> const longest_cases = {
    {44,
     {{"lin_iir_crossv_band1_mode", "48dB/Oct"}, {"lin_iir_crossv_band2_mode", "48dB/Oct"},
      {"lin_iir_crossv_band3_mode", "48dB/Oct"}, {"lin_iir_crossv_band1_quality", "20Hz Insane"},
      {"lin_iir_crossv_band2_quality", "20Hz Insane"}, {"lin_iir_crossv_band3_quality", "20Hz Insane"}},
     98310},
    {46,
     {{"lin_eq4x_band1_type_01", "LowPass"}, {"lin_eq4x_band2_type_01", "LowPass"},
      {"lin_eq4x_band3_type_01", "LowPass"}, {"lin_eq4x_band4_type_01", "LowPass"},
      {"lin_eq4x_quality_01", "Snake oil"}},
     22532},
    {47, {{"naive_pitch_mode_01", "SR/2"}, {"naive_pitch_oversample_01", "16x HQ"}}, 16511},
};

// How the routing the moves start from came to be: program 0 as a fresh instance holds it ("In-1"
// through channel 1 to "Out-1"), or every bus through its own channel ("Routing: Passhtrough") by
// parameters moved, by the program chosen or by a state loaded, each after activation while audio runs.
enum class routing_made { before_activation, moved_under_audio, program_under_audio, state_under_audio };

struct set_up {
    double rate;
    int block;
    int calls; // per type
};

// Sixteen lines of every latency channel 1's effect takes on, once every bus has a channel of its own.
void route_every_bus_through_its_own_channel(juce::AudioPluginInstance& plugin, routing_made how)
{
    switch (how) {
    case routing_made::before_activation:
        return;
    case routing_made::moved_under_audio:
        for (int k = 0; k < 8; ++k)
            for (char const* family : {"in_selection_0", "out_selection_0"}) {
                auto* const p = host_support::parameter_named(plugin, family + juce::String(k + 1));
                ASSERT_NE(p, nullptr);
                host_support::set_index(*p, 1 << k, 65536);
            }
        return;
    case routing_made::program_under_audio:
        plugin.setCurrentProgram(host_support::program_named(plugin, "Routing: Passhtrough"));
        return;
    case routing_made::state_under_audio: {
        auto other = host_support::load_instance();
        ASSERT_NE(other, nullptr);
        other->setCurrentProgram(host_support::program_named(*other, "Routing: Passhtrough"));
        deliver_pending_messages();
        juce::MemoryBlock state;
        other->getStateInformation(state);
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        return;
    }
    }
}

// For each type on channel 1: every parameter of the channel (the type's own, the mixer's, and every
// other type's, which the slot holds too) and every global one moves twice, at random calls, to random
// values; every entry of the type's and the mixer's choices and small integer ranges is taken at least
// once besides. Changes come on every other call only, and the last calls of a type change nothing, so
// that each change meets ordinary calls after it. The call that makes the type's effect may allocate;
// no call after it does, but for the library settings the README names, moved last
// (library_allocating).
void every_setting_of_every_type_moved(set_up const& s, routing_made how)
{
    constexpr int quiet_calls = 24; // at each type's end
    {
        SCOPED_TRACE(testing::Message() << s.rate << " Hz, calls of " << s.block);
        auto plugin = host_support::load_instance(s.rate, s.block);
        ASSERT_NE(plugin, nullptr) << "cannot load " << host_support::bundle().getFullPathName();
        plugin->setRateAndBufferSizeDetails(s.rate, s.block);
        plugin->prepareToPlay(s.rate, s.block);

        juce::AudioProcessorParameter* type_parameter = nullptr;
        std::vector<juce::AudioProcessorParameter*> moved; // channel 1's and the global ones
        for (auto* p : plugin->getParameters()) {
            auto const name = p->getName(1024);
            if (name == "fx_type_01")
                type_parameter = p;
            else if (of_channel(name, '1'))
                moved.push_back(p);
            else if (name != "Bypass" && name != "Program" && family_of(name) == name.toStdString())
                moved.push_back(p);
        }
        ASSERT_NE(type_parameter, nullptr);
        ASSERT_GT(moved.size(), 500u);

        std::set<std::string> mixer; // the mixer's families, whose choices are each taken once too
        for (std::size_t f = 0; f < qelm::parameters::family_count; ++f)
            if (qelm::parameters::effect_type_of_family(f) == 0)
                mixer.insert(std::string(qelm::parameters::family_names[f]));

        std::mt19937 random(1234);
        std::int64_t counted_calls = 0;
        std::int64_t at_creation = 0;
        {
            audio_thread audio(*plugin, s.block);
            // The thread's first calls, and the first change it applies, meet the C runtime's one
            // allocation per thread for the module's thread-local data; they are not counted. The value
            // handed over lies between two of the parameter's steps, so the call finds it changed
            // whatever the controller has already done with it.
            audio.call();
            auto* const volume = host_support::parameter_named(*plugin, "global_volume");
            ASSERT_NE(volume, nullptr);
            float const volume_start = volume->getValue();
            volume->setValueNotifyingHost(0.123456f);
            audio.call();
            volume->setValueNotifyingHost(volume_start);
            audio.call();

            // The routing every type's moves start from.
            route_every_bus_through_its_own_channel(*plugin, how);
            for (int k = 0; k < 4; ++k) {
                audio.call();
                deliver_pending_messages();
            }
            std::vector<float> start_values;
            for (auto* p : moved)
                start_values.push_back(p->getValue());
            if (how != routing_made::before_activation) {
                auto* const last = host_support::parameter_named(*plugin, "out_selection_08");
                ASSERT_NE(last, nullptr);
                ASSERT_EQ(last->getCurrentValueAsText(), "128") << "the eighth channel feeds \"Out-8\" alone";
            }

            for (int type = 1; type <= types; ++type) {
                SCOPED_TRACE(qelm::fx_menu_names[static_cast<std::size_t>(type)]);
                // The type's own families, whose choices are each taken once.
                std::set<std::string> own;
                auto const families = qelm::parameters::effect_families(type);
                for (std::size_t f = families.first; f < families.end; ++f)
                    own.insert(std::string(qelm::parameters::family_names[f]));

                // Every setting back where it starts, then the type; the call that makes it may allocate.
                for (std::size_t k = 0; k < moved.size(); ++k)
                    moved[k]->setValueNotifyingHost(start_values[k]);
                type_parameter->setValueNotifyingHost(static_cast<float>(type) / (fx_type_choices - 1));
                at_creation += audio.call();
                audio.call();
                deliver_pending_messages();

                // The library settings move in a second run of calls of their own.
                auto const* const in_library = library_moves_of(type);
                auto const library = in_library != nullptr ? in_library->families : std::set<std::string>{};
                int const calls = library.empty() ? s.calls : 2 * s.calls;
                std::vector<std::vector<move>> schedule(static_cast<std::size_t>(calls));
                std::uniform_int_distribution<int> change_call(0, (s.calls - quiet_calls) / 2 - 1);
                auto const at_random_call = [&](move m) {
                    int const run = library.contains(family_of(m.parameter->getName(1024))) ? s.calls : 0;
                    schedule[static_cast<std::size_t>(run + 2 * change_call(random))].push_back(m);
                };
                std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
                for (auto* p : moved) {
                    for (int k = 0; k < 2; ++k) {
                        float value = anywhere(random);
                        if (is_discrete(*p))
                            value = step_value(*p, std::uniform_int_distribution<int>(0, p->getNumSteps() - 1)(random));
                        at_random_call({p, value});
                    }
                    auto const family = family_of(p->getName(1024));
                    if (is_discrete(*p) && (own.contains(family) || mixer.contains(family)))
                        for (int step = 0; step < p->getNumSteps(); ++step)
                            at_random_call({p, step_value(*p, step)});
                }
                // The settings of the type's longest latency, all in one call, after whatever else
                // that call moves.
                for (auto const& longest : longest_cases) {
                    if (longest.type != type)
                        continue;
                    auto& at = schedule[static_cast<std::size_t>(2 * change_call(random))];
                    for (auto const& [id, text] : longest.settings) {
                        auto* const p = host_support::parameter_named(*plugin, id);
                        ASSERT_NE(p, nullptr) << id;
                        at.push_back({p, value_showing(*p, text)});
                    }
                }

                std::int64_t total = 0;
                std::int64_t in_library_moves = 0;
                int allocating_calls = 0;
                std::string first_seen;
                for (int c = 0; c < calls; ++c) {
                    auto const& changes = schedule[static_cast<std::size_t>(c)];
                    for (auto const& m : changes)
                        m.parameter->setValueNotifyingHost(m.value);
                    std::int64_t const n = audio.call();
                    ++counted_calls;
                    deliver_pending_messages();
                    if (c >= s.calls) {
                        in_library_moves += n;
                        continue;
                    }
                    if (n == 0)
                        continue;
                    total += n;
                    ++allocating_calls;
                    if (first_seen.empty()) {
                        // What changed for this call and the one before it, where the allocation comes from.
                        std::ostringstream seen;
                        seen << "call " << c << " (" << n << "), after";
                        for (int back = std::max(c - 2, 0); back <= c; ++back)
                            for (auto const& m : schedule[static_cast<std::size_t>(back)])
                                seen << ' ' << m.parameter->getName(1024) << " = \""
                                     << m.parameter->getText(m.value, 64) << '"';
                        first_seen = seen.str();
                    }
                }
                EXPECT_EQ(total, 0) << total << " allocations in " << allocating_calls << " of " << s.calls
                                    << " calls; the first in " << first_seen;
                if (in_library != nullptr && in_library->every_move_allocates) {
                    EXPECT_GT(in_library_moves, 0) << "the library settings the README names allocate no more";
                }
            }
        }
        EXPECT_EQ(counted_calls, static_cast<std::int64_t>(types + std::size(library_allocating)) * s.calls);
        EXPECT_GT(at_creation, 0) << "making the effects allocates, and the count must see it";
        plugin->releaseResources();
    }
}

TEST(automation, every_setting_of_every_type_moved_while_audio_runs_allocates_nothing_on_the_audio_thread)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    every_setting_of_every_type_moved({48000.0, 128, 400}, routing_made::before_activation);
    every_setting_of_every_type_moved({96000.0, 512, 160}, routing_made::before_activation);
}

TEST(automation, every_setting_moved_after_the_routing_changed_under_audio_allocates_nothing_on_the_audio_thread)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // The routing changes after activation, so that whatever the latency channel 1 takes on delays
    // sixteen lines of it, which preparation knew nothing of.
    every_setting_of_every_type_moved({48000.0, 128, 400}, routing_made::moved_under_audio);
    every_setting_of_every_type_moved({96000.0, 512, 160}, routing_made::moved_under_audio);
}

TEST(automation, every_setting_moved_after_a_program_or_a_state_under_audio_allocates_nothing_on_the_audio_thread)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    every_setting_of_every_type_moved({48000.0, 128, 400}, routing_made::program_under_audio);
    every_setting_of_every_type_moved({48000.0, 128, 400}, routing_made::state_under_audio);
}

using host_support::ramp_at;
using host_support::ramp_frame;
using host_support::ramp_period;

TEST(automation, the_longest_latency_a_type_reports_comes_into_force_under_audio_at_every_rate)
{
#if !COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
#endif
    // From its defaults to the settings that report the longest latency it can, in one call, while audio
    // runs, every bus through its own channel: the alignment lines and the bypass's history take their
    // room from the room worker, so that neither that call nor the ones after it allocate, and the host
    // is then told the new latency (at 48 kHz the figure the laws give). The host's bypass plays every
    // input delayed by that whole latency, which the history holds. Which type's is the longest of all
    // depends on the rate (at 1 kHz the linear-phase EQ's).
    constexpr int block = 256;
    for (double const rate : {1000.0, 22050.0, 48000.0, 96000.0}) {
        for (auto const& c : longest_cases) {
            SCOPED_TRACE(testing::Message() << qelm::fx_menu_names[static_cast<std::size_t>(c.type)] << " at " << rate
                                            << " Hz");
            auto set_up = [&](juce::AudioPluginInstance& plugin) {
                plugin.setCurrentProgram(host_support::program_named(plugin, "Routing: Passhtrough"));
                deliver_pending_messages();
                auto* const type = host_support::parameter_named(plugin, "fx_type_01");
                ASSERT_NE(type, nullptr);
                type->setValueNotifyingHost(static_cast<float>(c.type) / (fx_type_choices - 1));
            };
            auto longest = [&](juce::AudioPluginInstance& plugin) {
                for (auto const& [id, text] : c.settings) {
                    auto* const p = host_support::parameter_named(plugin, id);
                    ASSERT_NE(p, nullptr) << id;
                    ASSERT_TRUE(host_support::set_to_text(*p, text)) << id << " has no entry " << text;
                }
            };
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer(host_channels, block);
            std::int64_t position = 0;
            auto call = [&](juce::AudioPluginInstance& plugin) {
                for (int ch = 0; ch < host_channels; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(ch, i, ramp_at(ch, position + i));
                std::int64_t const before = counted_heap::allocations_on_this_thread();
                plugin.processBlock(buffer, midi);
                position += block;
                return counted_heap::allocations_on_this_thread() - before;
            };

            // The latency the type reports with these settings, from an instance that makes its effect
            // with them: what the block that makes an effect hands it, it takes in place.
            int expected = 0;
            {
                auto reference = host_support::load_instance(rate, block);
                ASSERT_NE(reference, nullptr);
                reference->prepareToPlay(rate, block);
                set_up(*reference);
                longest(*reference);
                for (int k = 0; k < 3; ++k)
                    call(*reference);
                expected = host_support::latency_told(*reference, [&](int latency) {
                    call(*reference);
                    return latency > 0;
                });
                reference->releaseResources();
            }
            if (rate == 48000.0) {
                EXPECT_EQ(expected, c.latency_at_48k);
            }

            auto plugin = host_support::load_instance(rate, block);
            ASSERT_NE(plugin, nullptr);
            plugin->prepareToPlay(rate, block);
            set_up(*plugin);
            for (int k = 0; k < 9; ++k)
                call(*plugin); // makes the effect
            longest(*plugin);
            std::int64_t allocations = 0;
            int const told = host_support::latency_told(*plugin, [&](int latency) {
                allocations += call(*plugin);
                return latency == expected;
            });
            ASSERT_EQ(told, expected) << "the new latency never reached the host";
            EXPECT_EQ(allocations, 0);

            // Bypassed, once the fade has passed, every output is its input of the latency in force ago;
            // the history holds that reach from the block the latency came into force on (told here).
            std::int64_t const told_at = position;
            plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
            std::int64_t const faded =
                std::max(position + 2 * block + static_cast<std::int64_t>(rate) / 50, told_at + expected + 2 * block);
            while (position < faded)
                allocations += call(*plugin);
            EXPECT_EQ(allocations, 0) << "under the host's bypass";
            auto const delay = (position - block - ramp_frame(0, buffer.getSample(0, 0)) % ramp_period + ramp_period) % ramp_period;
            EXPECT_EQ(delay, expected) << "the bypass's delay";
            for (int ch = 0; ch < host_channels; ch += 5)
                for (int i = 0; i < block; i += 17)
                    ASSERT_EQ(buffer.getSample(ch, i), ramp_at(ch, position - block + i - delay))
                        << "channel " << ch << ", frame " << i << " with a latency of " << delay;
            plugin->releaseResources();
        }
    }
}
