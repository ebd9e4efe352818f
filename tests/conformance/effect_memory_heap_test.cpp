// The effects whose lines take megabytes are created on the audio thread when a channel switches to
// them, and pages the process has not touched yet would fault in one by one while the block clears
// them. Preparation makes the largest lines ready, so that the block that creates any of these effects
// takes nothing of that size from the heap: one channel switched from each of them to the next, as a
// user steps through the menu, at 44.1, 48, 96 and 192 kHz, since the lines grow with the rate. The
// mixer's alignment lines, which the new latency may lengthen, come from the room worker.

#include "conformance/harness.h"
#include "conformance/heap_counter.h"
#include "parameters/choice_lists.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

// Some 64 pages: a size whose fresh pages cost a block more than its work where pages come slowly.
constexpr std::size_t large_bytes = 256 * 1024;

TEST(effect_memory_heap, a_switch_to_an_effect_with_long_lines_takes_no_large_block_from_the_heap)
{
    // ":Delay Echo Cycles", ":Delay Spring Box", ":Modulation: Ze Big Chorus", ":Modulation: Ze Little
    // Chorus", ":Reverb Atlantis", ":Reverb FDN Verb Riser", ":Filter Crossover Lin", ":Pitch Naive",
    // ":Reverb Qelm Reverb", ":Delay Qelm RazivIred", ":Modulation: Qelm Mod": from 0.6 MB to 6.3 MB each
    // at 48 kHz.
    int const types[] = {4, 5, 27, 28, 29, 38, 44, 47, 50, 51, 52};
    constexpr int block = 128;
    for (double const rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        auto p = conformance::make_processor();
        conformance::set_plain(*p, fam::slot_of<fam::in_selection>(0), 1.0f);
        conformance::set_plain(*p, fam::slot_of<fam::out_selection>(0), 1.0f);
        p->prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock(buffer, midi);
        for (int type : types) {
            SCOPED_TRACE(testing::Message() << std::string(qelm::fx_menu_names[static_cast<std::size_t>(type)]) << " at "
                                            << rate << " Hz");
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
            buffer.clear();
            heap::counting_scope scope;
            p->processBlock(buffer, midi); // the effect is created in this block
            EXPECT_LT(scope.taken().largest, large_bytes);
        }
    }
}

} // namespace

namespace {

// Runs blocks of silence until the routing the parameters ask for is in force and the room worker has
// nothing left to make or give back for the alignment lines and the bypass's history, or `limit_ms` has
// passed; whether it settled, whether any block waited for room on the way, and the heap use of the
// blocks after the first `made_in` (the blocks that make effects). The limit only stops a room that
// never comes: on a busy machine the worker takes its time (at 384 kHz the chain of shifters asks for
// hundreds of megabytes), and the blocks wait for it.
struct settling {
    bool settled = false;
    bool waited = false;
    heap::counts heap_use;
};

settling run_until_settled(qelm::processor& p, juce::AudioBuffer<float>& buffer, int made_in = 0, int limit_ms = 300000)
{
    juce::MidiBuffer midi;
    settling result;
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (int block = 0;; ++block) {
        buffer.clear();
        {
            heap::counting_scope scope;
            p.processBlock(buffer, midi);
            if (block >= made_in)
                result.heap_use += scope.taken();
        }
        result.waited |= p.routing_waits;
        bool const quiet = !p.routing_waits && p.lines_room.asked() == 0 && p.history_room.asked() == 0
            && !p.lines_room.made() && !p.history_room.made();
        // A few blocks first: a latency an effect reports late, and the rebuild after it.
        if (block >= made_in + 3 && quiet) {
            result.settled = true;
            return result;
        }
        if (std::chrono::steady_clock::now() > end)
            return result;
        if (!quiet)
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the worker's turn
    }
}

TEST(effect_memory_heap, after_a_switch_to_any_type_the_lines_come_from_the_room_worker_and_the_latency_follows)
{
    // Every host bus through its own channel, as "Routing: Passhtrough" has it, the other seven
    // channels empty: a latency on channel 1 delays the seven others' outputs and channel 1's dry
    // signal, sixteen lines of it. Channel 1 steps through the whole menu at every rate the suite runs,
    // each effect at its default settings. After the block that makes the effect, no block takes or
    // gives back heap memory, however long the lines the new latency asks for: the room worker makes
    // them, and once they are there the latency channel 1 reports is the one in force. The pitch
    // shifter's default grain is half the ring, a power of two at or above half the rate (16384
    // samples of latency from 65.5 kHz, 65536 at 384 kHz). Positive control of the waiting: eight
    // shifters at their longest grain and 16x, each sending on to the next, add their latencies up
    // along the chain, far beyond what the lines held.
    constexpr int block = 128;
    constexpr int naive_pitch = 47;
    for (double const rate : conformance::host_rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto p = conformance::make_processor();
        for (int k = 0; k < qelm::processor::channels; ++k) {
            conformance::set_plain(*p, fam::slot_of<fam::in_selection>(k), static_cast<float>(1 << k));
            conformance::set_plain(*p, fam::slot_of<fam::out_selection>(k), static_cast<float>(1 << k));
        }
        p->prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        ASSERT_TRUE(run_until_settled(*p, buffer).settled);
        for (int type = 1; type <= qelm::effect_type_count; ++type) {
            SCOPED_TRACE(std::string(qelm::fx_menu_names[static_cast<std::size_t>(type)]));
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
            auto const switched = run_until_settled(*p, buffer, 1); // the first block makes the effect
            ASSERT_TRUE(switched.settled) << "the room never came";
            EXPECT_FALSE(switched.heap_use.any()) << switched.heap_use.allocations << " allocations, "
                                                  << switched.heap_use.releases << " releases";
            EXPECT_EQ(p->latency_in_force(), p->context.latencies[0]);
        }

        for (int k = 0; k < qelm::processor::channels; ++k) {
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(k), static_cast<float>(naive_pitch));
            conformance::set_plain(*p, fam::slot_of<fam::naive_pitch_mode>(k), 0.0f);        // "SR/2"
            conformance::set_plain(*p, fam::slot_of<fam::naive_pitch_oversample>(k), 4.0f); // "16x"
        }
        conformance::set_plain(*p, fam::slot_of<fam::mixer_sends>(), 127.0f); // each channel to the next
        // The first block makes the effects and the second takes their latencies.
        auto const chain = run_until_settled(*p, buffer, 2);
        EXPECT_TRUE(chain.settled);
        // Beyond the first eight pieces of the bypass's history (at 8 kHz and up), room has to be made.
        if (p->latency_in_force() > 8 * qelm::bypass_path::piece) {
            EXPECT_TRUE(chain.waited) << "the chain's latency of " << p->latency_in_force() << " found room";
        }
        EXPECT_FALSE(chain.heap_use.any()) << chain.heap_use.allocations << " allocations, " << chain.heap_use.releases
                                           << " releases";
        std::uint32_t sum = 0;
        for (auto const latency : p->context.latencies)
            sum += latency;
        EXPECT_EQ(p->latency_in_force(), sum);
    }
}

} // namespace

namespace {

TEST(effect_memory_heap, a_channel_muted_at_activation_is_unmuted_under_audio_at_once_and_without_the_heap)
{
    // Every bus through its own channel; channel 1 holds an effect with a latency and is muted when the
    // plug-in is prepared. Muted, its latency delays nothing; unmuted, it delays the seven other
    // channels' outputs and its own dry signal, sixteen lines of it, and the bypass's history must hold
    // it. Preparation makes room for the muted channels unmuted: the block that unmutes the channel puts
    // the new routing in force at once, and takes nothing from the heap. ":Pitch Naive" (8192 samples at
    // 48 kHz) asks more of the lines and the history than they hold for no latency; ":Filter Crossover
    // Lin" at its defaults (1600) less.
    struct case_ {
        int type;
        std::uint32_t latency;
    };
    constexpr int block = 128;
    for (auto const c : {case_{47, 8192}, case_{44, 1600}}) {
        SCOPED_TRACE(std::string(qelm::fx_menu_names[static_cast<std::size_t>(c.type)]));
        auto p = conformance::make_processor();
        for (int k = 0; k < qelm::processor::channels; ++k) {
            conformance::set_plain(*p, fam::slot_of<fam::in_selection>(k), static_cast<float>(1 << k));
            conformance::set_plain(*p, fam::slot_of<fam::out_selection>(k), static_cast<float>(1 << k));
        }
        conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(c.type));
        conformance::set_plain(*p, fam::slot_of<fam::mute_solo>(0), 1.0f); // muted
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        p->prepareToPlay(48000.0, block);
        ASSERT_TRUE(run_until_settled(*p, buffer, 1).settled); // makes the effect
        ASSERT_EQ(p->context.latencies[0], c.latency);
        ASSERT_EQ(p->latency_in_force(), 0u) << "a muted channel's latency delays nothing";
        // Prepared again, now with the effect and its latency there, while the channel is muted; unmuted
        // before any block could ask the room worker for more.
        for (bool const settled_first : {false, true}) {
            SCOPED_TRACE(settled_first ? "after blocks muted" : "in the first block");
            conformance::set_plain(*p, fam::slot_of<fam::mute_solo>(0), 1.0f);
            p->releaseResources();
            p->prepareToPlay(48000.0, block);
            if (settled_first) {
                ASSERT_TRUE(run_until_settled(*p, buffer).settled);
            }
            conformance::set_plain(*p, fam::slot_of<fam::mute_solo>(0), 0.0f);
            juce::MidiBuffer midi;
            buffer.clear();
            heap::counting_scope scope;
            p->processBlock(buffer, midi);
            EXPECT_FALSE(scope.taken().any());
            EXPECT_FALSE(p->routing_waits) << "unmuting waited for room";
            EXPECT_EQ(p->latency_in_force(), c.latency);
        }
    }
}

} // namespace
