/*
 * Tests the room effect as a host drives it: parameters are set on a rig, delivered before each
 * block and rendered, with the engine behind the firewall open to inspection. Beyond the
 * conversion of units, the tests cover recovery: after a failed allocation or non-finite input, a
 * reset must bring back a working reverb. The allocation test compares bit for bit with a
 * reference rig that gets the same inputs, settings and resets but no failure.
 */
#include "effects/dragonfly/room.h"

#include "effects/dragonfly/room_dsp.h"
#include "support/delay_test_kit.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace delay_kit;
using qelm::dragonfly::room;
using dragonfly::room::DragonflyReverbDSP;
namespace p = qelm::parameters;

// Setting a parameter does not reach the engine until deliver() is called. run() does that itself
// before every block; a test that reads the engine without running must call it first.
struct rig : delivery_rig<33, room> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        stereo out{wave(l.size()), wave(r.size())};
        for (std::size_t at = 0; at < l.size(); at += block) {
            deliver(); // every block, as the effect host does
            std::size_t const n = std::min(block, l.size() - at);
            // The last part may be shorter than a block: 500 frames in blocks of 128 end with one
            // of 116.
            auto const part = render(fx, wave(l.begin() + at, l.begin() + at + n), wave(r.begin() + at, r.begin() + at + n), n);
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        return out;
    }
    // The downcast is unchecked and relies on the firewall holding this engine type.
    DragonflyReverbDSP& engine() { return static_cast<DragonflyReverbDSP&>(fx.firewall().engine()); }
};

TEST(dragonfly_room, settings_arrive_in_the_engines_units)
{
    rig r;
    r.set<p::df_room_early>(-60.0f).set<p::df_room_late>(0.0f).set<p::df_room_spin>(-80.0f);
    r.set<p::df_room_low_boost_freq>(69.0f).set<p::df_room_size>(20.0f);
    r.deliver();
    auto& e = r.engine();
    // Levels come in decibels and arrive as percent: -60 dB is 100 * 10^(-60 / 20) = 0.1, and 0 dB
    // is 100.
    EXPECT_NEAR(e.getParameterValue(room::early), 0.1f, 1e-6f);
    EXPECT_NEAR(e.getParameterValue(room::late), 100.0f, 1e-4f);
    // Compared exactly: the -80 set above must arrive as a true 0, not as a small remainder.
    EXPECT_EQ(e.getParameterValue(room::spin), 0.0f);
    // The frequency is set as a note number, where 69 stands for 440 Hz.
    EXPECT_NEAR(e.getParameterValue(room::boost_freq), 440.0f, 1e-3f);
    EXPECT_EQ(e.getParameterValue(room::size), 20.0f);
    EXPECT_EQ(e.getParameterValue(0), 0.0f) << "dry stays 0";
}

TEST(dragonfly_room, memory_running_out_silences_the_effect_until_a_reset_rebuilds_it)
{
    struct failing_change {
        char const* what;
        void (*apply)(rig&);
        std::vector<long> skipped; // allocations that succeed before the failure
    };
    // Settings up to their parameters' largest resize in memory the reset reserved; only larger ones,
    // which the engine takes as they come, still allocate, and memory can run out there.
    failing_change const changes[] = {
        // Steps of the resize that a new size sets off (early core first, then the late core).
        {"size 45", [](rig& r) { r.set<p::df_room_size>(45.0f); }, {0, 3, 8, 20, 40}},
        {"predelay 150 ms", [](rig& r) { r.set<p::df_room_predelay>(150.0f); }, {0}},
    };
    wave const impulse = impulse_at(100, 6000);
    for (auto const& change : changes) {
        SCOPED_TRACE(change.what);
        // The same inputs without the failure, so that the ducking stage follows the same levels.
        rig reference;
        reference.run(seeded_noise(500, 9), seeded_noise(500, 10));
        change.apply(reference);
        reference.run(seeded_noise(128, 11), seeded_noise(128, 12));
        reference.run(seeded_noise(300, 13), seeded_noise(300, 14));
        reference.fx.reset(reference.context);
        // Seeded after the reset in both rigs, so that the engine's noise cannot make the outputs
        // differ.
        reference.fx.seed_noise(21);
        auto const expected = reference.run(impulse, impulse);
        // Without this, two silent outputs would count as a successful rebuild.
        ASSERT_GT(peak(expected.l, 0, 6000), 0.0);

        for (long skipped : change.skipped) {
            SCOPED_TRACE("allocations before the failure: " + std::to_string(skipped));
            rig r;
            r.run(seeded_noise(500, 9), seeded_noise(500, 10));
            change.apply(r);
            {
                // The failure covers a single block of 128 frames; memory is available again once
                // the scope closes.
                failing_array_new::scope failing(skipped);
                auto const out = r.run(seeded_noise(128, 11), seeded_noise(128, 12));
                // Were there fewer allocations than the skipped count, nothing would fail and the
                // checks below would prove nothing.
                ASSERT_TRUE(failing.failed());
                EXPECT_EQ(peak(out.l, 0, 128), 0.0);
            }
            EXPECT_TRUE(r.fx.silenced());
            // Allocation works again here, so the silence shows that the effect holds its silenced
            // state and does not resume by itself.
            EXPECT_EQ(peak(r.run(seeded_noise(300, 13), seeded_noise(300, 14)).l, 0, 300), 0.0) << "silent until a reset";

            // The resize broke off partway, with 20 skipped after twenty allocations had
            // succeeded, so the reset has to complete both cores at the changed setting, whatever
            // step was reached.
            r.fx.reset(r.context);
            EXPECT_FALSE(r.fx.silenced());
            r.fx.seed_noise(21);
            auto const rebuilt = r.run(impulse, impulse);
            EXPECT_EQ(rebuilt.l, expected.l) << "the reset rebuilt both cores and cleared them";
            EXPECT_EQ(rebuilt.r, expected.r);
        }
    }
}

TEST(dragonfly_room, a_reset_clears_what_non_finite_input_left)
{
    rig r;
    wave bad = seeded_noise(256, 3);
    // A NaN stays NaN through every sum and product, so in a feedback path it would circulate
    // without end unless the reset clears it.
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();
    // This output is dropped on purpose; only what follows the reset is checked.
    r.run(bad, bad);
    r.fx.reset(r.context);
    auto const out = r.run(impulse_at(0, 4000), impulse_at(0, 4000));
    for (std::size_t i = 0; i < out.l.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
    // An effect left silent would also give finite samples, so it must be heard as well.
    EXPECT_GT(peak(out.l, 0, 4000), 0.0);
}

} // namespace
