// MFX's modulated reads against the programs' tap sets: the data's own figures, and every program's
// reads on one device sample, on both engines and in every modtype, taken in the set's order
// with the allpass slots of that order.

#include "emulations/mfx_tap_sets.h"
#include "emulations/tap_trace.h"
#include "emulations/unit_rig.h"

#include "parameters/families/mfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::tap;
using qelm::sarvek::tap_trace_entry;
using unit_rig::rig;

auto signature(tap const& t) { return std::tuple{t.n, t.b, t.k, t.inverted}; }

TEST(mfx_tap_sets, hold_the_figures_of_the_63_programs)
{
    auto const& sets = mfx_tap_sets::programs;
    ASSERT_EQ(sets.size(), 63u);
    std::size_t taps = 0, reads = 0, most = 0;
    int busiest = 0;
    std::set<decltype(signature(tap{}))> distinct;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        auto const& p = sets[i];
        EXPECT_EQ(p.program, static_cast<int>(i) + 1);
        EXPECT_EQ(p.name, qelm::parameters::choices::mfx_program_names[i]);
        taps += p.taps.size();
        reads += p.reads.size();
        if (p.reads.size() > most) {
            most = p.reads.size();
            busiest = p.program;
        }
        for (tap const& t : p.taps) {
            distinct.insert(signature(t));
            // Outputs 1 and 3 are always read inverted, 0 and 2 plain; N is even, B below 32768.
            EXPECT_EQ(t.inverted, t.k == 1 || t.k == 3) << p.name;
            EXPECT_EQ(t.n % 2, 0u) << p.name;
            EXPECT_TRUE(t.b >= 0 && t.b < 32768) << p.name;
        }
        // The taps stand in the order of their first read.
        std::uint8_t next = 0;
        for (std::uint8_t r : p.reads) {
            ASSERT_LT(r, p.taps.size()) << p.name;
            ASSERT_LE(r, next) << p.name;
            if (r == next)
                ++next;
        }
        EXPECT_EQ(next, p.taps.size()) << p.name;
    }
    EXPECT_EQ(taps, 730u);
    EXPECT_EQ(distinct.size(), 697u);
    EXPECT_EQ(reads, 1044u);
    EXPECT_EQ(most, 98u);
    EXPECT_EQ(busiest, 53);
    // "20. ECHO XSHORT FLAT" and "47. SLAP5" read alike.
    EXPECT_EQ(signature(sets[19].taps.at(0)), signature(sets[46].taps.at(0)));
    EXPECT_EQ(sets[19].reads, sets[46].reads);
}

// One device sample's reads as the set lists them; in the allpass kinds the j-th takes slot j.
std::vector<tap_trace_entry> expected_reads(mfx_tap_sets::program_taps const& p, bool allpass)
{
    std::vector<tap_trace_entry> out;
    for (std::size_t j = 0; j < p.reads.size(); ++j) {
        tap const& t = p.taps[p.reads[j]];
        out.push_back({t.n, t.b, t.k, t.inverted, allpass ? j : 0u});
    }
    return out;
}

TEST(mfx_tap_sets, every_program_reads_its_set_on_both_engines_in_every_modtype)
{
    int landed = 0;
    std::size_t reads = 0; // per device sample, summed over the programs as the runner takes them
    for (auto const& p : mfx_tap_sets::programs) {
        if (!qelm::sarvek::mfx::has_program(p.program))
            continue;
        ++landed;
        for (int mode : {2, 6}) {
            for (int modtype = 0; modtype < 32; ++modtype) {
                SCOPED_TRACE(testing::Message() << p.name << ", mode " << mode << ", modtype " << modtype);
                rig<device::mfx> r;
                r.program(p.program - 1).mode(mode).modtype(modtype).mod_amount(70.0f).size(137.0f);
                auto const frames = r.run_traced({0.5f, -0.25f, 0.0f});
                bool const allpass = modtype < 8;
                if (mode == 2 && modtype == 0)
                    reads += frames.front().taps.size();
                for (auto const& f : frames) {
                    ASSERT_EQ(f.taps, expected_reads(p, allpass));
                    EXPECT_EQ(f.slots_after, allpass ? p.reads.size() : 0u);
                }
            }
        }
    }
    EXPECT_EQ(landed, 63);
    EXPECT_EQ(reads, 1044u);
}

TEST(mfx_tap_sets, the_pass_through_and_the_future_choices_read_nothing)
{
    for (int index : {63, 64, 127}) {
        for (int mode : {2, 6}) {
            rig<device::mfx> r;
            r.program(index).mode(mode).modtype(0).mod_amount(100.0f);
            for (auto const& f : r.run_traced({0.5f, 0.25f})) {
                EXPECT_TRUE(f.taps.empty()) << index;
                EXPECT_EQ(f.slots_after, 0u) << index;
            }
        }
    }
}

} // namespace
