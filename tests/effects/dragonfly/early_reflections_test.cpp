/*
 * Tests the early reflections effect at two levels. Through the rig, settings are stored with
 * set(), handed over by deliver() before each block and heard in the rendered output; other tests
 * drive DragonflyReverbDSP directly to see when a value is applied and how blocks are cut. In both
 * cases a setting reaches the generator only with the next run, so tests that read the generator's
 * state first run a short or empty block. The last two tests make array allocations fail and
 * follow the effect into silence and out of it again.
 */
#include "effects/dragonfly/early_reflections.h"

#include "effects/dragonfly/er_dsp.h"
#include "support/delay_test_kit.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace delay_kit;
using qelm::dragonfly::early_reflections;
using dragonfly::er::DragonflyReverbDSP;
namespace p = qelm::parameters;

// Effect state lives on between calls of run(), so a test can play noise in one call and listen to
// its tail in the next.
struct rig : delivery_rig<30, early_reflections> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        stereo out{wave(l.size()), wave(r.size())};
        // The length of l governs the loop, so r must be at least as long. The last block takes
        // what is left: 300 samples in blocks of 128 run as 128, 128 and 44.
        for (std::size_t at = 0; at < l.size(); at += block) {
            deliver(); // every block, as the effect host does
            std::size_t const n = std::min(block, l.size() - at);
            auto const part = render(fx, wave(l.begin() + at, l.begin() + at + n), wave(r.begin() + at, r.begin() + at + n), n);
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        return out;
    }
    // The cast is unchecked and holds only while the effect's firewall wraps a DragonflyReverbDSP.
    DragonflyReverbDSP& engine() { return static_cast<DragonflyReverbDSP&>(fx.firewall().engine()); }
};

// Equal seeds give equal noise within one build, but the standard leaves the distribution's
// algorithm open. Tests therefore compare runs with each other or with bounds, never with stored
// samples.
wave noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    wave x(n);
    for (auto& v : x)
        v = u(random);
    return x;
}

long first_nonzero(wave const& x)
{
    // Compares with exact zero, so even a tiny leak from the other channel counts as a signal.
    auto const it = std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; });
    return it == x.end() ? -1 : static_cast<long>(it - x.begin());
}

TEST(dragonfly_early, a_left_impulse_at_the_defaults)
{
    struct impulse_case {
        std::uint32_t rate;
        float width;
        long first_left, first_right; // -1: exactly 0 at every sample
    };
    // The first tap of "Concert Venue" lies 4.3 ms back, doubled by the default size of 20 m; the
    // cross path reaches the other side after 0.2 ms, and only with a width below 100 %.
    for (auto const& c : {impulse_case{48000, 100.0f, 412, -1}, impulse_case{44100, 100.0f, 379, -1},
                          impulse_case{48000, 50.0f, 412, 9}}) {
        rig r(c.rate);
        r.set<p::df_er_width>(c.width);
        // Delays are cut to whole samples: 0.0043 s * 48000 * 2 = 412.8 gives 412, at 44100 Hz
        // 379.26 gives 379, and the cross path's 0.0002 s * 48000 = 9.6 gives 9. A dry part would
        // show at sample 0, so these numbers also require that the defaults let none through.
        auto const out = r.run(impulse_at(0, 9000), silence(9000));
        EXPECT_EQ(first_nonzero(out.l), c.first_left) << c.rate << " Hz, width " << c.width;
        EXPECT_EQ(first_nonzero(out.r), c.first_right) << c.rate << " Hz, width " << c.width;
        EXPECT_TRUE(clean(out.l));
        EXPECT_GT(peak(out.l, 0, out.l.size()), 0.3);
    }
}

TEST(dragonfly_early, settings_reach_the_generator_in_its_units)
{
    rig r(22050);
    r.run(silence(64), silence(64));
    // A reference into the engine, so the checks after the second run see the new settings through
    // it.
    auto const& core = r.engine().core();
    EXPECT_EQ(r.engine().getParameterValue(early_reflections::low_cut), 0.0f) << "minus infinity is 0 Hz";
    EXPECT_EQ(core.getoutputhpf(), 0.0f);
    EXPECT_EQ(core.getoutputlpf(), 11025.0f) << "16 kHz is held to half of 22050 Hz";
    // The size in metres is divided by 10: 20 m gives a factor of 2, and 10 m below gives 1. Width
    // goes from percent to a fraction.
    EXPECT_EQ(core.getRSFactor(), 2.0f);
    EXPECT_EQ(core.getwidth(), 1.0f);
    EXPECT_EQ(core.getCurrentPreset(), 0) << "program 2, \"Concert Venue\"";

    // Cut frequencies are set as note numbers with 69 at 440 Hz: 440 * 2^((55.35 - 69) / 12) is
    // about 200 Hz.
    r.set<p::df_er_size>(10.0f).set<p::df_er_width>(150.0f).set<p::df_er_low_cut>(55.349957f);
    r.run(silence(64), silence(64));
    EXPECT_EQ(core.getRSFactor(), 1.0f);
    EXPECT_EQ(core.getwidth(), 1.5f);
    EXPECT_NEAR(core.getoutputhpf(), 200.0f, 0.01f);
}

TEST(dragonfly_early, the_engine_applies_only_values_that_moved_and_in_the_next_run)
{
    DragonflyReverbDSP dsp(48000.0);
    float in[4] = {}, out_l[4] = {7, 7, 7, 7}, out_r[4] = {7, 7, 7, 7};
    float const* ins[2] = {in, in};
    float* outs[2] = {out_l, out_r};

    dsp.setParameterValue(dragonfly::er::program, 5.9f); // program 5, "Floor Thirteen"
    // parameter_count is one past the last index: a write there is ignored and a read gives 0.
    dsp.setParameterValue(dragonfly::er::parameter_count, 3.0f);
    EXPECT_EQ(dsp.getParameterValue(dragonfly::er::parameter_count), 0.0f);
    EXPECT_NE(dsp.core().getCurrentPreset(), 13) << "nothing before the run";
    dsp.run(ins, outs, 0);
    EXPECT_EQ(dsp.core().getCurrentPreset(), 13);
    EXPECT_EQ(out_l[0], 7.0f) << "a run of 0 frames writes nothing";

    struct step {
        float handed;
        float applied; // the low cut the generator holds afterwards
    };
    // Puts a known 0 in place as the starting point for the steps; a run of 0 frames still applies
    // settings.
    dsp.setParameterValue(dragonfly::er::low_cut, 0.0f);
    dsp.run(ins, outs, 0);
    // A move is measured from the value last applied, not the one last handed over: 1.2e-7 follows
    // 1.1e-7 closely but is far enough from the applied 0 to go through, while 1.3e-7 is only
    // 0.1e-7 away from the applied 1.2e-7 and is dropped. A NaN leaves the old value standing.
    for (auto const& s : {step{1.0e-7f, 0.0f}, step{1.1e-7f, 0.0f}, step{1.2e-7f, 1.2e-7f}, step{1.3e-7f, 1.2e-7f},
                          step{std::nanf(""), 1.2e-7f}}) {
        dsp.setParameterValue(dragonfly::er::low_cut, s.handed);
        dsp.run(ins, outs, 1);
        EXPECT_EQ(dsp.core().getoutputhpf(), s.applied) << s.handed;
    }
}

TEST(dragonfly_early, blocks_of_any_length_and_in_place_give_the_same_output)
{
    auto const l = noise(600, 1);
    auto const r = noise(600, 2);
    auto run = [&](unsigned block, bool in_place) {
        DragonflyReverbDSP dsp(48000.0);
        // With a dry part in the mix each output depends directly on the input of the same sample,
        // which an in-place run overwrites.
        dsp.setParameterValue(dragonfly::er::dry, 30.0f);
        // Starts as a copy of the input, so that the in-place variant can read its input from the
        // very buffers it writes.
        stereo out{l, r};
        for (unsigned at = 0; at < l.size(); at += block) {
            unsigned const n = std::min<unsigned>(block, static_cast<unsigned>(l.size()) - at);
            float const* ins[2] = {l.data() + at, r.data() + at};
            float* outs[2] = {out.l.data() + at, out.r.data() + at};
            if (in_place)
                ins[0] = outs[0], ins[1] = outs[1];
            dsp.run(ins, outs, n);
        }
        return out;
    };
    auto const one_run = run(300, false); // 256 + 44 inside the engine
    auto const single_frames = run(1, false);
    EXPECT_EQ(one_run.l, single_frames.l);
    EXPECT_EQ(one_run.r, single_frames.r);
    auto const in_place = run(300, true);
    EXPECT_EQ(one_run.l, in_place.l);
    EXPECT_EQ(one_run.r, in_place.r);
}

TEST(dragonfly_early, handing_over_steady_settings_every_block_reloads_nothing)
{
    // A reload clears the generator: the tail of the noise would stop short.
    wave const l = joined(noise(2000, 3), silence(4000));
    wave const r = joined(noise(2000, 4), silence(4000));
    rig every_block;
    auto const delivered = every_block.run(l, r, 64);
    rig once;
    once.deliver();
    // Rendered without any further delivery, this is the yardstick for the run that delivers
    // before each block.
    auto const undisturbed = render(once.fx, l, r, 64);
    EXPECT_EQ(delivered.l, undisturbed.l);
    EXPECT_EQ(delivered.r, undisturbed.r);
    // The noise ends at sample 2000 and the first tap lies 412 samples back, so whatever sounds
    // after 2412 comes out of the tap lines.
    EXPECT_GT(peak(delivered.l, 2000 + 412, 2000 + 3000), 0.01) << "the tail outlives the noise";
}

TEST(dragonfly_early, a_high_cut_moved_to_half_the_rate_while_noise_plays_leaves_no_tone)
{
    rig r(32000);
    r.set<p::df_er_high_cut>(69.0f + 12.0f * std::log2(10000.0f / 440.0f));
    r.run(noise(4000, 5), noise(4000, 6));
    r.set<p::df_er_high_cut>(131.21309f); // 16 kHz: exactly half of 32 kHz
    r.run(noise(4000, 7), noise(4000, 8));
    // At the default size the longest tap lies about 163 ms back, so after nearly a second of
    // silence the lines have run empty, and only a filter that keeps ringing could still give
    // output.
    auto const tail = r.run(silence(32000), silence(32000));
    EXPECT_LT(peak(tail.l, 31000, 32000), 1e-9);
    EXPECT_LT(peak(tail.r, 31000, 32000), 1e-9);
}

TEST(dragonfly_early, memory_running_out_silences_the_effect_until_a_reset_rebuilds_it)
{
    // Sizes up to the parameter's largest resize in memory the reset reserved; only a larger one, which
    // the engine takes as it comes, still allocates, and memory can run out there.
    float const beyond_the_range = 90.0f;
    wave const impulse = impulse_at(2000, 6000);
    rig reference;
    reference.set<p::df_er_size>(beyond_the_range);
    // At factor 9 the first tap lies 0.0043 s * 48000 * 9, about 1857 samples, back. The impulse
    // at 2000 thus returns near 3857, well inside the 6000 samples.
    auto const expected = reference.run(impulse, impulse);

    // Each step of the resize that the new size sets off (the two tap lines), in turn.
    for (long skipped : {0L, 1L}) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(skipped));
        rig r;
        r.run(noise(500, 9), noise(500, 10));
        r.set<p::df_er_size>(beyond_the_range);
        {
            failing_array_new::scope failing(skipped);
            auto const out = r.run(noise(128, 11), noise(128, 12));
            // Without this check the zeros below could come from a run in which no allocation
            // failed.
            ASSERT_TRUE(failing.failed());
            EXPECT_EQ(peak(out.l, 0, 128), 0.0);
            EXPECT_EQ(peak(out.r, 0, 128), 0.0);
        }
        EXPECT_TRUE(r.fx.silenced());
        // Memory is available again here, yet the effect does not recover by itself.
        EXPECT_EQ(peak(r.run(noise(300, 13), noise(300, 14)).l, 0, 300), 0.0) << "silent until a reset";

        r.fx.reset(r.context);
        EXPECT_FALSE(r.fx.silenced());
        auto const rebuilt = r.run(impulse, impulse);
        // The expected output comes from a rig that never heard noise, so equality also shows that
        // nothing of the earlier noise survived the reset.
        EXPECT_EQ(rebuilt.l, expected.l) << "the reset rebuilt the generator and cleared it";
        EXPECT_EQ(rebuilt.r, expected.r);
        EXPECT_GT(peak(rebuilt.l, 2000, 6000), 0.1);
    }
}

TEST(dragonfly_early, a_reset_that_runs_out_of_memory_stays_silent_until_the_next_one)
{
    rig r;
    r.run(noise(300, 15), noise(300, 16));
    {
        // A faster rate, for which the lines must grow: a reset to the same rate finds its memory.
        delay_kit::transport_context faster(96000);
        failing_array_new::scope failing(2);
        r.fx.reset(faster);
        ASSERT_TRUE(failing.failed());
    }
    EXPECT_TRUE(r.fx.silenced());
    EXPECT_EQ(peak(r.run(impulse_at(0, 1000), impulse_at(0, 1000)).l, 0, 1000), 0.0);
    r.fx.reset(r.context);
    EXPECT_GT(peak(r.run(impulse_at(0, 1000), impulse_at(0, 1000)).l, 0, 1000), 0.1);
}

} // namespace
