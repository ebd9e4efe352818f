// The hardware-unit emulations take a held-back change over in the first block after its fade, on the
// audio thread: a new clock, mode, modulation type or quality prepares the unit anew (another memory
// layout, another resampler), a program or input level clears it. Their reset reserves what every
// preparation needs, so that no takeover touches the heap: not the first one after the creation, not a
// walk through every clock, both word types, the layouts with and without the allpass state, every
// quality, and not the largest layout (the fastest clock on float words) reached last. At 44.1, 48 and
// 96 kHz, since the resampler's buffers depend on the host rate.

#include "conformance/harness.h"
#include "conformance/heap_counter.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

struct unit_slots {
    int type;
    std::size_t program, clock, mode, modtype, aa, in_peak;
};

template <class Program, class Clock, class Mode, class Modtype, class Aa, class InPeak>
unit_slots slots_of(int type)
{
    return {type,
            fam::slot_of<Program>(0),
            fam::slot_of<Clock>(0),
            fam::slot_of<Mode>(0),
            fam::slot_of<Modtype>(0),
            fam::slot_of<Aa>(0),
            fam::slot_of<InPeak>(0)};
}

struct change {
    std::size_t unit_slots::*slot;
    float value;
};

TEST(emulation_heap, no_takeover_of_a_units_change_allocates)
{
    unit_slots const units[] = {
        slots_of<fam::redidede_algorithm, fam::redidede_clock, fam::redidede_mode, fam::redidede_modtype,
                 fam::redidede_aa, fam::redidede_in_peak_level>(54),
        slots_of<fam::redidede2_algorithm, fam::redidede2_clock, fam::redidede2_mode, fam::redidede2_modtype,
                 fam::redidede2_aa, fam::redidede2_in_peak_level>(55),
        slots_of<fam::revorur_algorithm, fam::revorur_clock, fam::revorur_mode, fam::revorur_modtype,
                 fam::revorur_aa, fam::revorur_in_peak_level>(56),
    };
    // Each taken over on its own, in this order; the walk ends on the largest layout.
    std::vector<change> const changes = {
        {&unit_slots::clock, 0.0f},   {&unit_slots::clock, 1.0f},    {&unit_slots::clock, 2.0f},
        {&unit_slots::clock, 4.0f},   {&unit_slots::clock, 9.0f},    {&unit_slots::mode, 6.0f},
        {&unit_slots::modtype, 8.0f}, {&unit_slots::aa, 1.0f},       {&unit_slots::aa, 3.0f},
        {&unit_slots::mode, 2.0f},    {&unit_slots::modtype, 24.0f}, {&unit_slots::program, 7.0f},
        {&unit_slots::in_peak, 6.0f}, {&unit_slots::aa, 0.0f},       {&unit_slots::modtype, 0.0f},
        {&unit_slots::clock, 5.0f},   {&unit_slots::mode, 8.0f},
    };
    constexpr int block = 128;
    for (double const rate : {44100.0, 48000.0, 96000.0}) {
        // The 0.15 s fade and the block that takes the change over.
        int const blocks_per_change = static_cast<int>(std::ceil(0.15 * rate / block)) + 2;
        for (auto const& unit : units) {
            SCOPED_TRACE(testing::Message() << "type " << unit.type << " at " << rate << " Hz");
            auto p = conformance::make_processor();
            conformance::set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(unit.type));
            p->prepareToPlay(rate, block);
            juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
            juce::MidiBuffer midi;
            std::uint32_t noise = 1;
            auto fill = [&] { conformance::fill_noise(buffer, noise); };
            fill();
            p->processBlock(buffer, midi); // the unit is created and reset in this block

            auto run = [&](char const* what) {
                heap::counts used;
                for (int b = 0; b < blocks_per_change; ++b) {
                    fill();
                    heap::counting_scope scope;
                    p->processBlock(buffer, midi);
                    used += scope.taken();
                }
                EXPECT_EQ(used.allocations, 0) << what;
                EXPECT_EQ(used.releases, 0) << what;
            };
            run("the first takeover after the reset");
            for (auto const& c : changes) {
                conformance::set_plain(*p, unit.*c.slot, c.value);
                run((std::string(fam::family_names[fam::family_of_slot(unit.*c.slot)]) + " to "
                     + std::to_string(static_cast<int>(c.value)))
                        .c_str());
            }
        }
    }
}

} // namespace
