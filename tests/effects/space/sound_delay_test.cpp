/*
 * Checks a stereo delay that shifts by whole samples, so outputs are compared with shifted inputs
 * exactly, with no tolerance. A test builds a rig at 48 kHz, sets parameters and calls run, which
 * delivers them and renders seeded noise through the effect. Delay times come from milliseconds,
 * sample counts, tempo-synced parts and separate mid and side settings. Ring sizes are read
 * straight after construction, with nothing rendered.
 */
#include "effects/space/sound_delay.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using namespace delay_kit;
using qelm::sound_delay;
namespace p = qelm::parameters;

// The rate is fixed at 48000, so 1 ms is 48 samples in every expected value below.
struct rig : delivery_rig<3, sound_delay> {
    explicit rig(double bpm = 0.0, bool valid = true) : delivery_rig(48000, bpm, valid) {}
    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        deliver();
        return render(fx, l, r, block);
    }
};

// One seed repeats one sequence within a build, but the standard leaves the distribution's
// algorithm open, so expectations must come from the generated input, not from stored values.
wave noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    wave x(n);
    for (auto& v : x)
        v = u(random);
    return x;
}

// The first `delay` samples are silence, then the input.
wave delayed(wave const& x, std::size_t delay)
{
    wave y(x.size(), 0.0f);
    // A delay of x.size() or more skips the loop and leaves pure silence; otherwise the last
    // `delay` inputs fall off the end.
    for (std::size_t k = delay; k < x.size(); ++k)
        y[k] = x[k - delay];
    return y;
}

TEST(sound_delay, all_settings_zero_pass_the_input_bit_for_bit)
{
    rig r;
    auto const l = noise(5000, 1);
    auto const right = noise(5000, 2);
    // 67 does not divide 5000, so the input is no whole number of blocks.
    auto const out = r.run(l, right, 67);
    EXPECT_EQ(out.l, l);
    EXPECT_EQ(out.r, right);
}

TEST(sound_delay, each_part_adds_its_whole_samples_to_its_channels)
{
    struct delay_case {
        char const* what;
        double bpm; // 0: no host tempo
        float main_ms, main_samples, left_ms, right_ms, left_sync, right_sync;
        std::size_t left, right;
    };
    // In the synced case a beat is 24000 samples, so one sync unit is 24000 / 16 = 1500 and 4
    // units give 6000. In the last case the left asks for 48000 samples but a ring of 32768
    // reaches back 32767 at most, while the right's 24000 fit.
    delay_case const cases[] = {
        {"one whole sample on both", 0.0, 0, 1, 0, 0, 0, 0, 1, 1},
        {"0.1 ms is 4.8 samples: 4", 0.0, 0.1f, 0, 0, 0, 0, 0, 4, 4},
        {"left and right parts", 0.0, 1, 3, 2, 0.5f, 0, 0, 48 + 3 + 96, 48 + 3 + 24},
        {"a beat of sixteenths at 120 bpm", 120.0, 0, 0, 0, 0, 16, 4, 24000, 6000},
        {"no host tempo: the synced parts add nothing", 0.0, 0, 0, 0, 0, 16, 32, 0, 0},
        {"500 ms + 500 ms without tempo is held at the ring", 0.0, 500, 0, 500, 0, 0, 0, 32767, 24000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        rig r(c.bpm);
        r.set<p::sound_delay_main>(c.main_ms).set<p::sound_delay_main_samples>(c.main_samples);
        r.set<p::sound_delay_l>(c.left_ms).set<p::sound_delay_r>(c.right_ms);
        r.set<p::sound_delay_l_sync>(c.left_sync).set<p::sound_delay_r_sync>(c.right_sync);
        // 40000 samples outlast the longest delay of 32767, leaving 7233 delayed samples to
        // compare.
        auto const l = noise(40000, 3);
        auto const right = noise(40000, 4);
        auto const out = r.run(l, right);
        EXPECT_EQ(out.l, delayed(l, c.left));
        EXPECT_EQ(out.r, delayed(right, c.right));
    }
}

TEST(sound_delay, the_main_ring_holds_two_beats_of_the_tempo_at_reset_or_half_a_second)
{
    struct ring_case {
        double bpm;
        bool valid;
        std::uint32_t frames;
    };
    // Half a second is 24000 frames at 48 kHz, two beats at 120 bpm 48000 and at 60 bpm 96000, each
    // rounded up to a power of two; a tempo of 0 is no tempo, whatever the host says of its fields.
    // Tempos below 20 bpm size the ring as 20 bpm does (288000 frames), not by gigabytes.
    for (auto const c : {ring_case{0.0, true, 32768}, ring_case{0.0, false, 32768}, ring_case{120.0, true, 65536},
                         ring_case{60.0, true, 131072}, ring_case{120.0, false, 32768}, ring_case{20.0, true, 524288},
                         ring_case{0.001, true, 524288}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, fields valid " << c.valid);
        rig r(c.bpm, c.valid);
        EXPECT_EQ(r.fx.main_ring_frames(), c.frames);
        EXPECT_EQ(r.fx.mid_side_ring_frames(), 32768u);
    }
}

TEST(sound_delay, mid_and_side_delays_act_on_their_own_signal)
{
    auto const x = noise(6000, 5);
    auto const other = noise(6000, 6);
    {
        SCOPED_TRACE("identical inputs have no side: a side delay alone leaves them undelayed");
        rig r;
        // With equal inputs the side is exactly 0 and the mid, (x + x) * 0.5, is exactly x, so
        // even this path can be compared bit for bit.
        r.set<p::sound_delay_side_ms>(10.0f);
        auto const out = r.run(x, x);
        EXPECT_EQ(out.l, x);
        EXPECT_EQ(out.r, x);
    }
    {
        SCOPED_TRACE("a mid delay alone delays identical inputs equally");
        rig r;
        r.set<p::sound_delay_mid_ms>(10.0f);
        auto const out = r.run(x, x);
        EXPECT_EQ(out.l, delayed(x, 480));
        EXPECT_EQ(out.r, delayed(x, 480));
    }
    {
        SCOPED_TRACE("a side delay splits different inputs into mid now and side later");
        rig r;
        r.set<p::sound_delay_side_ms>(1.0f);
        auto const out = r.run(x, other);
        // Starting at 100 keeps the unsigned k - 48 from wrapping; 48 samples are the 1 ms side
        // delay.
        for (std::size_t k = 100; k < x.size(); ++k) {
            // The exact comparison depends on this order of float operations: halving each input
            // before adding could round differently.
            float const mid = (x[k] + other[k]) * 0.5f;
            float const side = (x[k - 48] - other[k - 48]) * 0.5f;
            ASSERT_EQ(out.l[k], mid + side) << k;
            ASSERT_EQ(out.r[k], mid - side) << k;
        }
    }
}

} // namespace
