/*
 * Drives the hall reverb engine directly, without an effect host, and checks what reaches its two
 * cores and what comes out. Parameters are set by index and take effect at the next run call, so a
 * test sets values first, runs, and only then reads the cores' getters or the output. The acoustic
 * tests record an impulse response, filter it to a frequency band and read the decay time from the
 * result. Engine state carries over from run to run, so measurements that must not hear an earlier
 * tail each start from a new engine.
 */
#include "effects/dragonfly/hall_dsp.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using dragonfly::hall::DragonflyReverbDSP;
namespace hp = dragonfly::hall;

constexpr double fs = 48000.0;

// Both channels have the same length; band_t60 indexes the right one by the left one's size.
struct response {
    std::vector<float> left, right;
};

// Runs the engine over an impulse (left only, or both) in blocks of `block` frames.
response impulse_response(DragonflyReverbDSP& dsp, long frames, bool both = false, unsigned block = 256)
{
    // At least one frame is needed, because the impulse is written to element 0 unconditionally.
    std::vector<float> inL(static_cast<std::size_t>(frames), 0.0f), inR(inL.size(), 0.0f);
    inL[0] = 1.0f;
    if (both)
        inR[0] = 1.0f;
    response r{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    for (long o = 0; o < frames; o += block) {
        // The last block is cut to what remains: 3000 frames in blocks of 256 give eleven full
        // blocks and one of 184.
        auto const n = static_cast<unsigned>(std::min<long>(block, frames - o));
        float const* ins[2] = {inL.data() + o, inR.data() + o};
        float* outs[2] = {r.left.data() + o, r.right.data() + o};
        dsp.run(ins, outs, n);
    }
    return r;
}

// Cookbook band-pass (0 dB at the centre) in double, applied twice: the band [low, high] Hz.
std::vector<double> band(std::vector<float> const& x, double low, double high)
{
    // The centre is the geometric mean of the edges and q is the centre over the bandwidth. For
    // 1000 to 2000 Hz that is about 1414 Hz and a q of 1.41. The second pass steepens the slopes,
    // so that decays outside the band weigh less in the measurement.
    double const f0 = std::sqrt(low * high);
    double const q = f0 / (high - low);
    double const w = 2.0 * std::numbers::pi * f0 / fs;
    double const alpha = std::sin(w) / (2.0 * q);
    double const a0 = 1.0 + alpha;
    delay_kit::biquad const bp{alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
    return bp.run(bp.run(std::vector<double>(x.begin(), x.end())));
}

// T60 of both channels' energy in the band, from the backward-integrated decay curve.
double band_t60(response const& r, double low, double high)
{
    auto const l = band(r.left, low, high);
    auto const rr = band(r.right, low, high);
    delay_kit::wave energy(l.size());
    // Each sample becomes the magnitude of the left and right pair, so its square is the sum of
    // both channels' energies and the decay curve covers the two together.
    for (std::size_t i = 0; i < l.size(); ++i)
        energy[i] = static_cast<float>(std::sqrt(l[i] * l[i] + rr[i] * rr[i]));
    return delay_kit::t60(energy, 0, fs);
}

// The late reverb alone, at `decay` seconds with both band multipliers at 1 unless changed.
DragonflyReverbDSP& late_only(DragonflyReverbDSP& dsp, float decay, float size = 24.0f, float low_mult = 1.0f)
{
    // With dry and early level at 0 the output holds only the late core. The early send is left
    // untouched, so a caller can still set it afterwards.
    dsp.setParameterValue(hp::dry, 0.0f);
    dsp.setParameterValue(hp::early_level, 0.0f);
    dsp.setParameterValue(hp::late_level, 100.0f);
    dsp.setParameterValue(hp::decay, decay);
    dsp.setParameterValue(hp::size, size);
    dsp.setParameterValue(hp::low_mult, low_mult);
    dsp.setParameterValue(hp::high_mult, 1.0f);
    dsp.setParameterValue(hp::high_cut, 16000.0f);
    return dsp;
}

// Returns -1 for a silent channel, which cannot be mistaken for an index.
long first_nonzero(std::vector<float> const& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

TEST(hall_dsp, parameters_reach_the_cores_in_their_units)
{
    DragonflyReverbDSP dsp(48000.0);
    struct size_case {
        float size, early_rs, late_rs;
    };
    // The early core's factor is size / 10 and the late core's size / 80: a size of 20 gives 2 and
    // 0.25.
    for (auto const c : {size_case{20.0f, 2.0f, 0.25f}, size_case{60.0f, 6.0f, 0.75f}, size_case{10.0f, 1.0f, 0.125f}}) {
        dsp.setParameterValue(hp::size, c.size);
        dsp.run(nullptr, nullptr, 0); // applies with no frames
        EXPECT_FLOAT_EQ(dsp.earlyCore().getRSFactor(), c.early_rs) << c.size;
        EXPECT_FLOAT_EQ(dsp.lateCore().getRSFactor(), c.late_rs) << c.size;
    }
    struct modulation_case {
        float modulation, depth;
    };
    // The depth is modulation / 100 but does not fall to zero: 20 gives 0.2, while 0 gives 0.001.
    // Spin and LFO factors share it.
    for (auto const c : {modulation_case{0.0f, 0.001f}, modulation_case{20.0f, 0.2f}, modulation_case{100.0f, 1.0f}}) {
        dsp.setParameterValue(hp::modulation, c.modulation);
        dsp.run(nullptr, nullptr, 0);
        EXPECT_FLOAT_EQ(dsp.lateCore().getspinfactor(), c.depth) << c.modulation;
        EXPECT_FLOAT_EQ(dsp.lateCore().getlfofactor(), c.depth) << c.modulation;
    }

    dsp.setParameterValue(hp::diffuse, 20.0f);
    dsp.setParameterValue(hp::width, 100.0f);
    dsp.setParameterValue(hp::low_cut, 50.0f);
    dsp.setParameterValue(hp::high_cut, 9000.0f);
    dsp.setParameterValue(hp::low_xover, 700.0f);
    dsp.setParameterValue(hp::high_xover, 4000.0f);
    dsp.setParameterValue(hp::low_mult, 2.0f);
    dsp.setParameterValue(hp::high_mult, 0.4f);
    dsp.setParameterValue(hp::spin, 1.5f);
    dsp.setParameterValue(hp::wander, 30.0f);
    dsp.setParameterValue(hp::decay, 3.0f);
    dsp.setParameterValue(hp::predelay, 12.0f);
    dsp.setParameterValue(hp::early_send, 30.0f);
    dsp.run(nullptr, nullptr, 0);
    auto const& late = dsp.lateCore();
    auto const& early = dsp.earlyCore();
    // diffuse / 140
    EXPECT_EQ(late.getidiffusion1(), 0.14285715f);
    EXPECT_EQ(late.getapfeedback(), 0.14285715f);
    EXPECT_EQ(late.getwidth(), 1.0f);
    EXPECT_EQ(early.getwidth(), 1.0f);
    EXPECT_EQ(late.getoutputhpf(), 50.0f);
    EXPECT_EQ(early.getoutputhpf(), 50.0f);
    EXPECT_EQ(late.getoutputlpf(), 9000.0f);
    EXPECT_EQ(early.getoutputlpf(), 9000.0f);
    EXPECT_EQ(late.getxover_low(), 700.0f);
    EXPECT_EQ(late.getxover_high(), 4000.0f);
    // The high crossover also sets the loop damping, so one parameter must show up in two getters.
    EXPECT_EQ(late.getloopdamp(), 4000.0f);
    EXPECT_EQ(late.getrt60_factor_low(), 2.0f);
    EXPECT_EQ(late.getrt60_factor_high(), 0.4f);
    EXPECT_EQ(late.getspin(), 1.5f);
    EXPECT_EQ(late.getwander(), 30.0f);
    EXPECT_EQ(late.getrt60(), 3.0f);
    EXPECT_EQ(late.getPreDelay(), 12.0f);
    EXPECT_FLOAT_EQ(dsp.getEarlySend(), 0.3f);
}

TEST(hall_dsp, early_reflections_start_after_the_sized_first_tap)
{
    DragonflyReverbDSP dsp(48000.0);
    dsp.setParameterValue(hp::dry, 0.0f);
    dsp.setParameterValue(hp::late_level, 0.0f);
    dsp.setParameterValue(hp::early_level, 100.0f);
    dsp.setParameterValue(hp::size, 20.0f);
    dsp.sampleRateChanged(48000.0);
    auto const r = impulse_response(dsp, 4000);
    // The impulse enters at sample 0, so the index is the delay itself: 1910 samples are about
    // 39.8 ms at 48 kHz.
    EXPECT_EQ(first_nonzero(r.left), 1910);
}

TEST(hall_dsp, mid_band_decays_in_the_decay_time_at_any_size)
{
    struct t60_case {
        float decay, size;
    };
    for (auto const c : {t60_case{1.0f, 24.0f}, t60_case{2.0f, 24.0f}, t60_case{5.0f, 24.0f}, t60_case{2.0f, 10.0f},
                         t60_case{2.0f, 60.0f}}) {
        DragonflyReverbDSP dsp(fs);
        late_only(dsp, c.decay, c.size);
        // One and a half decay times plus a second leave room for more than the 60 dB fall being
        // measured: a decay of 2 s records 4 s, or 192000 frames.
        auto const r = impulse_response(dsp, static_cast<long>(fs * (1.5 * c.decay + 1.0)), true);
        double const t = band_t60(r, 1000.0, 2000.0);
        RecordProperty("t60_" + std::to_string(c.decay) + "s_size_" + std::to_string(c.size), std::to_string(t));
        EXPECT_NEAR(t, c.decay, 0.1 * c.decay) << "decay " << c.decay << " size " << c.size;
    }
}

TEST(hall_dsp, low_multiplier_stretches_the_bass_decay)
{
    auto const bass_t60 = [](float low_mult) {
        DragonflyReverbDSP dsp(fs);
        late_only(dsp, 1.0f, 24.0f, low_mult);
        dsp.setParameterValue(hp::low_xover, 500.0f);
        // Both runs last 4 s, sized for the doubled decay of 2 s, so the two measurements differ
        // only in the multiplier. The 500 Hz crossover keeps the 80 to 200 Hz band well below it.
        auto const r = impulse_response(dsp, static_cast<long>(fs * (1.5 * 2.0 + 1.0)), true);
        return band_t60(r, 80.0, 200.0);
    };
    double const plain = bass_t60(1.0f), doubled = bass_t60(2.0f);
    RecordProperty("bass_t60_mult_1", std::to_string(plain));
    RecordProperty("bass_t60_mult_2", std::to_string(doubled));
    EXPECT_NEAR(plain, 1.0, 0.15);
    EXPECT_GT(doubled / plain, 1.7);
    EXPECT_LT(doubled / plain, 2.3);
}

// The late core hears the input plus the reflections times the early send: the late output moves
// linearly with the send.
TEST(hall_dsp, early_send_feeds_the_reflections_to_the_late_core)
{
    auto const late_response = [](float send) {
        DragonflyReverbDSP dsp(fs);
        late_only(dsp, 1.0f);
        dsp.setParameterValue(hp::early_send, send);
        return impulse_response(dsp, 6000);
    };
    auto const none = late_response(0.0f), half = late_response(50.0f), full = late_response(100.0f);
    double largest = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < none.left.size(); ++i) {
        // This is what a full send adds to the output. Half a send must add half of it: with 0.01
        // at none and 0.03 at full, the middle response should be 0.02.
        double const whole = double(full.left[i]) - none.left[i];
        largest = std::max(largest, std::abs(whole));
        worst = std::max(worst, std::abs(double(half.left[i]) - none.left[i] - 0.5 * whole));
    }
    // The send must first make an audible difference; the deviation from a straight line is then
    // held to a ten-thousandth of the largest change, which leaves room for float rounding.
    EXPECT_GT(largest, 1e-4);
    EXPECT_LT(worst, 1e-4 * largest);
}

TEST(hall_dsp, blocks_split_at_256_and_unchanged_values_apply_nothing)
{
    DragonflyReverbDSP a(48000.0), b(48000.0);
    // Calls of 300 frames exceed the engine's 256-frame piece and are split inside it, while the
    // second engine is handed at most 256 at a time. The outputs must match exactly, with no
    // tolerance.
    auto const whole = impulse_response(a, 3000, true, 300);
    auto const pieces = impulse_response(b, 3000, true, 256);
    EXPECT_EQ(whole.left, pieces.left);
    EXPECT_EQ(whole.right, pieces.right);

    // A value closer than 2^-23 to the applied one is not applied; an index above 17 is ignored.
    a.setParameterValue(hp::decay, 1.3f + 0x1p-26f);
    a.setParameterValue(18, 5.0f);
    a.run(nullptr, nullptr, 0);
    EXPECT_EQ(a.getParameterValue(hp::decay), 1.3f + 0x1p-26f);
    EXPECT_EQ(a.lateCore().getrt60(), 1.3f);
    EXPECT_EQ(a.getParameterValue(18), 0.0f);
}

// In place: the engine reads each input frame before it writes the output frame at that position.
TEST(hall_dsp, runs_in_place)
{
    DragonflyReverbDSP a(48000.0), b(48000.0);
    a.setParameterValue(hp::dry, 50.0f);
    b.setParameterValue(hp::dry, 50.0f);
    auto const x = delay_kit::seeded_noise(700, 4);
    std::vector<float> l = x, r = x;
    std::vector<float> outL(x.size()), outR(x.size());
    float const* ins[2] = {x.data(), x.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // The reference run writes to separate buffers. At 700 frames it also spans several internal
    // pieces, so the in-place run is checked beyond the first one, with the dry signal mixed in.
    a.run(ins, outs, 700);
    float const* same_ins[2] = {l.data(), r.data()};
    float* same_outs[2] = {l.data(), r.data()};
    b.run(same_ins, same_outs, 700);
    EXPECT_EQ(l, outL);
    EXPECT_EQ(r, outR);
}

} // namespace
