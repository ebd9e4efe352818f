// The effects whose lines take megabytes are created on the audio thread when a channel switches to
// them, and pages the process has not touched yet would fault in one by one while the block clears
// them. Preparation makes the largest lines ready, so that the block that creates any of these effects
// takes nothing of that size from the heap: one channel switched from each of them to the next, as a
// user steps through the menu, at 44.1, 48, 96 and 192 kHz, since the lines grow with the rate. The
// same for the mixer's alignment lines, which the block after a switch lays out for the new latency.

#include "conformance/harness.h"
#include "conformance/heap_counter.h"
#include "parameters/choice_lists.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

std::size_t alignment_capacity(qelm::processor& p)
{
    return p.mixer.delays.samples.capacity();
}

TEST(effect_memory_heap, the_alignment_lines_after_a_switch_to_any_type_fit_the_memory_preparation_reserved)
{
    // Every host bus through its own channel, as "Routing: Passhtrough" has it, the other seven
    // channels empty: a latency on channel 1 delays the seven others' outputs and channel 1's dry
    // signal, sixteen lines of it. Channel 1 steps through the whole menu at every rate the suite
    // runs, each effect at its default settings; the rebuild after each switch must find its lines in
    // the memory preparation reserved. The pitch shifter's default grain is half the ring, a power of
    // two at or above half the rate (16384 samples of latency from 65.5 kHz, 65536 at 384 kHz), which
    // outgrew a reserve made for 4096 samples a line at 88.2 kHz and above. Positive control: eight
    // shifters at their longest grain and 16x, each sending on to the next, add their latencies up
    // along the chain, beyond what any one effect's settings ask.
    constexpr int block = 128;
    constexpr int blocks_after_switch = 4; // the switch, the rebuild, and a latency reported late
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
        juce::MidiBuffer midi;
        auto run = [&] {
            for (int b = 0; b < blocks_after_switch; ++b) {
                buffer.clear();
                p->processBlock(buffer, midi);
            }
        };
        run();
        std::size_t const reserved = alignment_capacity(*p);
        for (int type = 1; type <= qelm::effect_type_count; ++type) {
            std::size_t const before = alignment_capacity(*p);
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
            run();
            EXPECT_EQ(alignment_capacity(*p), before)
                << std::string(qelm::fx_menu_names[static_cast<std::size_t>(type)]) << " with a latency of "
                << p->getLatencySamples() << " samples grew the alignment memory";
        }

        for (int k = 0; k < qelm::processor::channels; ++k) {
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(k), static_cast<float>(naive_pitch));
            conformance::set_plain(*p, fam::slot_of<fam::naive_pitch_mode>(k), 0.0f);        // "SR/2"
            conformance::set_plain(*p, fam::slot_of<fam::naive_pitch_oversample>(k), 4.0f); // "16x"
        }
        conformance::set_plain(*p, fam::slot_of<fam::mixer_sends>(), 127.0f); // each channel to the next
        run();
        EXPECT_GT(alignment_capacity(*p), reserved) << "the count sees a layout that outgrows the reserve ("
                                                    << p->getLatencySamples() << " samples of latency)";
    }
}

} // namespace
