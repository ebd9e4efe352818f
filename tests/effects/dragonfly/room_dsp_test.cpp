/*
 * Checks the room engine by itself. Settings go in through setParameterValue and take effect at
 * the next run, so a run of zero frames with null buffers is enough to read them back from the
 * early and late cores. The tests that listen instead send an impulse through impulse_response and
 * reduce the output to a delay (first_nonzero) or a decay time (t60_seconds).
 */
#include "effects/dragonfly/room_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dragonfly::room::DragonflyReverbDSP;
namespace rp = dragonfly::room;

struct response {
    std::vector<float> left, right;
};

// Runs the engine over an impulse (left only, or both) in blocks of `block` frames.
response impulse_response(DragonflyReverbDSP& dsp, long frames, bool both = false, unsigned block = 256)
{
    // The impulse sits at frame 0, so an index into the response is directly a delay in frames.
    std::vector<float> inL(static_cast<std::size_t>(frames), 0.0f), inR(inL.size(), 0.0f);
    inL[0] = 1.0f;
    if (both)
        inR[0] = 1.0f;
    response r{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    for (long o = 0; o < frames; o += block) {
        // The last block takes what is left: 3000 frames in blocks of 256 make eleven full blocks
        // and one of 184.
        auto const n = static_cast<unsigned>(std::min<long>(block, frames - o));
        float const* ins[2] = {inL.data() + o, inR.data() + o};
        float* outs[2] = {r.left.data() + o, r.right.data() + o};
        dsp.run(ins, outs, n);
    }
    return r;
}

// Compares with exact zero, so the faintest output counts as a start; -1 means the whole response
// is silent.
long first_nonzero(std::vector<float> const& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

// Reverb time from the backward-integrated energy between -5 and -25 dB, extrapolated to 60 dB.
double t60_seconds(response const& r, double rate)
{
    // One entry more than the response has frames: the final 0 lets the last frame read edc[i +
    // 1]. Each entry holds the energy from its frame to the end, so the curve never rises.
    std::vector<double> edc(r.left.size() + 1, 0.0);
    for (std::size_t i = r.left.size(); i-- > 0;)
        edc[i] = edc[i + 1] + static_cast<double>(r.left[i]) * r.left[i] + static_cast<double>(r.right[i]) * r.right[i];
    // The closing 0 gives minus infinity dB, so a sounding response always meets the level. In a
    // silent one 0 / 0 is NaN, no comparison holds, both calls return edc.size() and the time
    // comes out as 0.
    auto const at = [&](double db) {
        for (std::size_t i = 0; i < edc.size(); ++i)
            if (10.0 * std::log10(edc[i] / edc[0]) <= db)
                return static_cast<double>(i);
        return static_cast<double>(edc.size());
    };
    // The 20 dB between the two points count three times to make 60 dB: 32000 frames between them
    // at 48 kHz give 2 s.
    return 3.0 * (at(-25.0) - at(-5.0)) / rate;
}

TEST(room_dsp, parameters_reach_the_cores_in_their_units)
{
    DragonflyReverbDSP dsp(48000.0);
    dsp.setParameterValue(rp::size, 12.0f);
    dsp.setParameterValue(rp::diffuse, 20.0f);
    dsp.setParameterValue(rp::width, 100.0f);
    dsp.setParameterValue(rp::early_send, 30.0f);
    dsp.run(nullptr, nullptr, 0); // applies with no frames
    EXPECT_FLOAT_EQ(dsp.earlyCore().getRSFactor(), 1.2f);
    EXPECT_FLOAT_EQ(dsp.lateCore().getRSFactor(), 1.2f);
    // Diffusion arrives as a fraction of 120, not of 100. The same width of 100 becomes 0.8333 in
    // the early core but 1 in the late one.
    EXPECT_EQ(dsp.lateCore().getidiffusion1(), static_cast<float>(20.0 / 120.0));
    EXPECT_EQ(dsp.lateCore().getodiffusion1(), 0.16666667f);
    EXPECT_FLOAT_EQ(dsp.earlyCore().getwidth(), 100.0f / 120.0f);
    EXPECT_EQ(dsp.lateCore().getwidth(), 1.0f);
    EXPECT_FLOAT_EQ(dsp.getEarlySend(), 0.3f);

    struct spin_case {
        float spin, spin2;
    };
    // A spin of 1.5 gives 100 - 8.5^2 = 27.75, whose root 5.2678 halves to 2.6339.
    for (auto const c : {spin_case{0.0f, 0.0f}, spin_case{1.5f, 2.6339135f}, spin_case{5.0f, 4.330127f}}) {
        dsp.setParameterValue(rp::spin, c.spin);
        dsp.run(nullptr, nullptr, 0);
        EXPECT_FLOAT_EQ(dsp.lateCore().getspin(), c.spin);
        // 0.5 sqrt(100 - (10 - spin)^2)
        EXPECT_NEAR(dsp.lateCore().getspin2(), 0.5 * std::sqrt(100.0 - (10.0 - c.spin) * (10.0 - c.spin)), 1e-6);
        EXPECT_FLOAT_EQ(dsp.lateCore().getspin2(), c.spin2);
    }
    struct wander_case {
        float wander, depth;
    };
    // The depths lie on 0.1 + wander / 200, so a wander of 0 still leaves a depth of 0.1.
    for (auto const c : {wander_case{0.0f, 0.1f}, wander_case{20.0f, 0.2f}, wander_case{100.0f, 0.6f}}) {
        dsp.setParameterValue(rp::wander, c.wander);
        dsp.run(nullptr, nullptr, 0);
        EXPECT_FLOAT_EQ(dsp.lateCore().getwander(), c.depth);
        EXPECT_FLOAT_EQ(dsp.lateCore().getwander2(), c.depth);
    }
}

TEST(room_dsp, bass_boost_follows_size_decay_and_boost)
{
    DragonflyReverbDSP dsp(48000.0);
    struct boost_case {
        float boost, size, decay, expected;
    };
    // An expected value of 0 marks a case with no literal to compare; there the law alone decides,
    // at about 253 (8 / 0.0316).
    for (auto const c : {boost_case{5.0f, 12.0f, 2.0f, 0.10606602f}, boost_case{5.0f, 12.0f, 1.0f, 0.3f},
                         boost_case{50.0f, 32.0f, 0.1f, 0.0f}}) {
        dsp.setParameterValue(rp::boost, c.boost);
        dsp.setParameterValue(rp::size, c.size);
        dsp.setParameterValue(rp::decay, c.decay);
        dsp.run(nullptr, nullptr, 0);
        // With boost 5 and size 12 the numerator is 0.3; a decay of 2 divides it by 2.828 to
        // 0.10607, a decay of 1 leaves it as it is.
        double const law = c.boost * 0.005 * c.size / (c.decay * std::sqrt(static_cast<double>(c.decay)));
        EXPECT_NEAR(dsp.lateCore().bassboost, law, 1e-6 * law);
        if (c.expected > 0.0f) {
            EXPECT_FLOAT_EQ(dsp.lateCore().bassboost, c.expected);
        }
    }
}

TEST(room_dsp, early_reflections_start_after_the_sized_first_tap)
{
    DragonflyReverbDSP dsp(48000.0);
    // With the dry and late levels at 0, the first nonzero sample can only come from the early
    // reflections.
    dsp.setParameterValue(rp::dry, 0.0f);
    dsp.setParameterValue(rp::late_level, 0.0f);
    dsp.setParameterValue(rp::early_level, 100.0f);
    dsp.setParameterValue(rp::size, 12.0f);
    dsp.sampleRateChanged(48000.0);
    auto const r = impulse_response(dsp, 4000);
    // 1146 frames are 23.9 ms at 48 kHz.
    EXPECT_EQ(first_nonzero(r.left), 1146);
}

TEST(room_dsp, reverb_time_grows_with_the_decay)
{
    auto const t60 = [](float decay) {
        DragonflyReverbDSP dsp(48000.0);
        dsp.setParameterValue(rp::dry, 0.0f);
        dsp.setParameterValue(rp::early_level, 0.0f);
        dsp.setParameterValue(rp::late_level, 100.0f);
        dsp.setParameterValue(rp::decay, decay);
        // The bass boost depends on the decay as well; at 0 it is 0 for both decays and cannot
        // skew their ratio.
        dsp.setParameterValue(rp::boost, 0.0f);
        // The response must outlast the decay, as a tail cut short bends the integrated curve: a
        // decay of 2 gets 6 s, one of 4 gets 11 s.
        return t60_seconds(impulse_response(dsp, static_cast<long>(48000 * (2.5 * decay + 1)), true), 48000.0);
    };
    double const t2 = t60(2.0f), t4 = t60(4.0f);
    RecordProperty("t60_2s", std::to_string(t2));
    RecordProperty("t60_4s", std::to_string(t4));
    // Only the ratio is held, to within 15 % of 2; the absolute times are merely recorded.
    EXPECT_GT(t4 / t2, 1.7) << t2 << " " << t4;
    EXPECT_LT(t4 / t2, 2.3) << t2 << " " << t4;
}

TEST(room_dsp, stays_finite_where_the_bass_filter_sits_at_half_the_rate)
{
    // 1234.5678 Hz: the 1050 Hz boost frequency is clamped to half the rate.
    DragonflyReverbDSP dsp(1234.5678);
    dsp.setParameterValue(rp::boost_freq, 1050.0f);
    dsp.setParameterValue(rp::boost, 100.0f);
    dsp.setParameterValue(rp::late_level, 100.0f);
    // Blocks of 37 do not divide 5000, so the run ends on a block of 5 frames.
    auto const r = impulse_response(dsp, 5000, true, 37);
    double energy = 0.0;
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << i;
        energy += static_cast<double>(r.left[i]) * r.left[i];
    }
    // Silence would pass the finite check too, so the response must also carry energy.
    EXPECT_GT(energy, 0.0);
}

TEST(room_dsp, blocks_split_at_256_and_unchanged_values_apply_nothing)
{
    DragonflyReverbDSP a(48000.0), b(48000.0);
    // Equal seeds leave the block sizes as the only difference between the two engines.
    a.seedNoise(3);
    b.seedNoise(3);
    // Calls of 300 frames are cut into 256 and 44, so the inner blocks of the two runs end at
    // different frames and the output must not depend on it.
    auto const whole = impulse_response(a, 3000, true, 300);
    auto const pieces = impulse_response(b, 3000, true, 256);
    EXPECT_EQ(whole.left, pieces.left);
    EXPECT_EQ(whole.right, pieces.right);

    // A value closer than 2^-23 to the applied one is not applied.
    a.setParameterValue(rp::decay, 0.4f + 0x1p-26f);
    a.run(nullptr, nullptr, 0);
    // The sum rounds to the next float above 0.4f, 2^-25 away. The getter returns this new value
    // although the core kept the old one, which is why the loop gain is compared with a fresh
    // engine's.
    EXPECT_EQ(a.getParameterValue(rp::decay), 0.4f + 0x1p-26f);
    DragonflyReverbDSP fresh(48000.0);
    fresh.run(nullptr, nullptr, 0);
    EXPECT_EQ(a.lateCore().getloopgain(), fresh.lateCore().getloopgain());
    // An index that belongs to no parameter reads as 0.
    EXPECT_EQ(a.getParameterValue(99), 0.0f);
}

} // namespace
