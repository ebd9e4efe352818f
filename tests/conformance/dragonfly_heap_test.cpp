// The Dragonfly reverbs resize their delay lines whenever size, predelay or wander move. Their reset
// reserves the memory for the largest settings, so that on the audio thread those moves resize in
// place: sweeping the settings across their whole ranges, alone and together, touches the heap in no
// block. At 44.1 and 96 kHz, since the reserved lengths grow with the rate.

#include "conformance/harness.h"
#include "conformance/heap_counter.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

struct sizing_case {
    int type;
    std::vector<std::size_t> families; // family indexes of the settings that size lines
};

template <class... Families>
std::vector<std::size_t> families_of()
{
    return {fam::layout_slots::family_index<Families>...};
}

TEST(dragonfly_heap, moving_size_predelay_and_wander_across_their_ranges_allocates_nothing)
{
    sizing_case const cases[] = {
        {30, families_of<fam::df_er_size>()},
        {31, families_of<fam::df_hall_size, fam::df_hall_predelay, fam::df_hall_wander>()},
        {32, families_of<fam::df_plate_predelay>()},
        {33, families_of<fam::df_room_size, fam::df_room_predelay>()},
    };
    constexpr int block = 128;
    constexpr int steps = 96; // one way; then back
    for (double const rate : {44100.0, 96000.0}) {
        for (auto const& c : cases) {
            // Each setting alone, then all of them together (its largest with the others' largest).
            std::vector<std::vector<std::size_t>> moved;
            for (auto f : c.families)
                moved.push_back({f});
            if (c.families.size() > 1)
                moved.push_back(c.families);
            for (auto const& families : moved) {
                SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << rate << " Hz, moving "
                                                << fam::family_names[families.front()]
                                                << (families.size() > 1 ? " and the rest" : ""));
                auto p = conformance::make_processor();
                conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(c.type));
                p->prepareToPlay(rate, block);
                juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
                juce::MidiBuffer midi;
                std::uint32_t noise = 1;
                auto fill = [&] { conformance::fill_noise(buffer, noise); };
                fill();
                p->processBlock(buffer, midi); // the effect is created in this block

                heap::counts used;
                for (int s = 0; s <= 2 * steps; ++s) {
                    double const up = s <= steps ? static_cast<double>(s) / steps : static_cast<double>(2 * steps - s) / steps;
                    for (auto f : families) {
                        auto const& range = fam::family_descriptions[f].range;
                        conformance::set_plain(*p, fam::first_slots[f],
                                               static_cast<float>(range.start + (range.end - range.start) * up));
                    }
                    fill();
                    heap::counting_scope scope;
                    p->processBlock(buffer, midi);
                    used += scope.taken();
                }
                EXPECT_EQ(used.allocations, 0);
                EXPECT_EQ(used.releases, 0);
            }
        }
    }
}

} // namespace
