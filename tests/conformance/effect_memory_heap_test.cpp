// The effects whose lines take megabytes are created on the audio thread when a channel switches to
// them, and pages the process has not touched yet would fault in one by one while the block clears
// them. Preparation makes the largest lines ready, so that the block that creates any of these effects
// takes nothing of that size from the heap: one channel switched from each of them to the next, as a
// user steps through the menu, at 44.1, 48, 96 and 192 kHz, since the lines grow with the rate.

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
