#include "effects/dragonfly/plate.h"

#include "effects/dragonfly/plate_dsp.h"
#include "support/delay_test_kit.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace {

using namespace delay_kit;
using qelm::dragonfly::plate;
using dragonfly::plate::DragonflyReverbDSP;
namespace dp = dragonfly::plate;
namespace p = qelm::parameters;

// The bare engine at 48 kHz with its core's output at unity: dry 0, wet 100 %.
struct engine_rig {
    DragonflyReverbDSP dsp{48000.0};

    explicit engine_rig(float algorithm, float predelay_ms = 0.0f)
    {
        dsp.setParameterValue(dp::dry, 0.0f);
        dsp.setParameterValue(dp::wet, 100.0f);
        dsp.setParameterValue(dp::algorithm, algorithm);
        dsp.setParameterValue(dp::predelay, predelay_ms);
    }
    engine_rig& set(unsigned int index, float value)
    {
        dsp.setParameterValue(index, value);
        return *this;
    }
    stereo run(wave l, wave r, std::size_t block = 128)
    {
        juce::ScopedNoDenormals flushed;
        stereo out{wave(l.size()), wave(r.size())};
        for (std::size_t at = 0; at < l.size(); at += block) {
            auto const n = static_cast<unsigned int>(std::min(block, l.size() - at));
            float const* ins[2] = {l.data() + at, r.data() + at};
            float* outs[2] = {out.l.data() + at, out.r.data() + at};
            dsp.run(ins, outs, n);
        }
        return out;
    }
};

struct rig : delivery_rig<32, plate> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        juce::ScopedNoDenormals flushed;
        stereo out{wave(l.size()), wave(r.size())};
        for (std::size_t at = 0; at < l.size(); at += block) {
            deliver(); // every block, as the effect host does
            std::size_t const n = std::min(block, l.size() - at);
            auto const part = render(fx, wave(l.begin() + at, l.begin() + at + n), wave(r.begin() + at, r.begin() + at + n), n);
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        return out;
    }
    DragonflyReverbDSP& engine() { return static_cast<DragonflyReverbDSP&>(fx.firewall().engine()); }
};

// The three cores, for the reads the library offers only without const.
std::array<fv3::revbase_f*, 3> cores(DragonflyReverbDSP const& dsp)
{
    return {const_cast<dp::NRev*>(&dsp.simple()), const_cast<dp::NRevB*>(&dsp.nested()),
            const_cast<fv3::strev_f*>(&dsp.tank())};
}

long first_nonzero(wave const& x)
{
    auto const it = std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; });
    return it == x.end() ? -1 : static_cast<long>(it - x.begin());
}

// x through the cookbook band-pass of one octave (Q = sqrt 2) around `hz`, twice for steeper skirts.
wave octave_band(wave const& x, double hz, double sr)
{
    double const w = 2.0 * std::numbers::pi * hz / sr;
    double const alpha = std::sin(w) / (2.0 * std::numbers::sqrt2);
    double const a0 = 1.0 + alpha;
    biquad const band{alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
    std::vector<double> y(x.begin(), x.end());
    y = band.run(band.run(y));
    return wave(y.begin(), y.end());
}

double band_t60(float algorithm, float decay_s)
{
    engine_rig r(algorithm);
    r.set(dp::decay, decay_s);
    auto const n = seconds(1.5 * decay_s + 0.5);
    auto const out = r.run(impulse_at(0, n), impulse_at(0, n));
    return t60(octave_band(out.l, 250.0, rate), 0, rate);
}

TEST(dragonfly_plate, the_combs_first_answer_and_the_predelay_shift_it_whole)
{
    // The shortest combs at 48 kHz: 1433 and 1446 samples at 25641 Hz, scaled and raised to primes.
    engine_rig simple(0.0f);
    auto const at0 = simple.run(impulse_at(0, 6000), impulse_at(0, 6000));
    EXPECT_EQ(first_nonzero(at0.l), 2683);
    EXPECT_EQ(first_nonzero(at0.r), 2683) << "a width below 1 mixes the left chain into the right";

    for (float const algorithm : {0.0f, 1.0f}) {
        SCOPED_TRACE(algorithm);
        engine_rig plain(algorithm), delayed(algorithm, 10.0f);
        auto const a = plain.run(impulse_at(0, 9000), impulse_at(0, 9000));
        auto const b = delayed.run(impulse_at(0, 9480), impulse_at(0, 9480));
        EXPECT_EQ(peak(b.l, 0, 480), 0.0);
        EXPECT_TRUE(std::equal(a.l.begin(), a.l.end(), b.l.begin() + 480)) << "10 ms are 480 samples";
        EXPECT_TRUE(std::equal(a.r.begin(), a.r.end(), b.r.begin() + 480));
        EXPECT_GT(peak(a.l, 0, 9000), 1e-3);
    }
}

TEST(dragonfly_plate, the_algorithm_value_chooses_a_core_by_its_whole_number)
{
    engine_rig r(1.0f);
    auto const choose = [&](float value) {
        r.set(dp::algorithm, value).run(silence(1), silence(1));
        return r.dsp.active();
    };
    fv3::revbase_f const* const simple = &r.dsp.simple();
    fv3::revbase_f const* const nested = &r.dsp.nested();
    fv3::revbase_f const* const tank = &r.dsp.tank();
    struct step {
        float value;
        fv3::revbase_f const* core;
    };
    for (auto const& s : {step{1.7f, nested}, step{0.0f, simple}, step{5.0f, simple}, step{2.9f, tank},
                          step{-3.0f, tank}, step{-0.5f, simple}, step{1.0f, nested}})
        EXPECT_EQ(choose(s.value), s.core) << "algorithm " << s.value;
}

TEST(dragonfly_plate, a_core_that_comes_back_starts_from_silence)
{
    // Each core rings with a long tail, is left while the band filters drain, and comes back: a muted
    // core then answers silence with silence, at once.
    for (float const first : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(first);
        float const other = first == 0.0f ? 1.0f : 0.0f;
        engine_rig r(first);
        r.set(dp::decay, 10.0f);
        auto const rang = r.run(seeded_noise(24000, 3), seeded_noise(24000, 4));
        EXPECT_GT(rms(rang.l, 20000, 24000), 1e-3);
        r.set(dp::algorithm, other).run(silence(24000), silence(24000));
        auto const back = r.set(dp::algorithm, first).run(silence(12000), silence(12000));
        EXPECT_EQ(peak(back.l, 0, 12000), 0.0);
        EXPECT_EQ(peak(back.r, 0, 12000), 0.0);
    }
}

TEST(dragonfly_plate, the_right_chain_ends_in_its_own_all_pass_in_simple_and_in_the_left_one_in_nested)
{
    // No left chain runs through all-pass 6: whichever bank's all-pass 6 the right chain uses holds
    // signal, the other stays empty.
    auto const holds_signal = [](fv3::allpass_f const& a) {
        for (long k = 1; k <= a.getsize(); ++k)
            if (a.tap(k) != 0.0f)
                return true;
        return false;
    };
    engine_rig simple(0.0f), nested(1.0f);
    simple.run(seeded_noise(4000, 5), seeded_noise(4000, 6));
    nested.run(seeded_noise(4000, 5), seeded_noise(4000, 6));
    EXPECT_TRUE(holds_signal(simple.dsp.simple().getAllpassR(6)));
    EXPECT_FALSE(holds_signal(simple.dsp.simple().getAllpassL(6)));
    EXPECT_TRUE(holds_signal(nested.dsp.nested().getAllpassL(6)));
    EXPECT_FALSE(holds_signal(nested.dsp.nested().getAllpassR(6)));
}

TEST(dragonfly_plate, settings_reach_all_three_cores)
{
    engine_rig r(0.0f);
    struct width_case {
        float percent, core_width; // percent / 120
    };
    for (auto const& c : {width_case{100.0f, 0.8333333f}, width_case{50.0f, 0.41666666f}, width_case{150.0f, 1.25f}}) {
        r.set(dp::width, c.percent).run(silence(1), silence(1));
        EXPECT_FLOAT_EQ(r.dsp.simple().getwidth(), c.core_width);
        EXPECT_FLOAT_EQ(r.dsp.nested().getwidth(), c.core_width);
        EXPECT_FLOAT_EQ(r.dsp.tank().getwidth(), c.core_width);
    }
    r.set(dp::decay, 3.0f).set(dp::predelay, 20.0f).set(dp::damp, 4000.0f).run(silence(1), silence(1));
    for (fv3::revbase_f* core : cores(r.dsp))
        EXPECT_EQ(core->getInitialDelay(), 960);
    EXPECT_EQ(r.dsp.simple().getrt60(), 3.0f);
    EXPECT_EQ(r.dsp.nested().getrt60(), 3.0f);
    EXPECT_EQ(r.dsp.tank().getrt60(), 3.0f);
    EXPECT_EQ(r.dsp.simple().getDampLpf(), 4000.0f);
    EXPECT_EQ(r.dsp.nested().getDampLpf(), 4000.0f);
    EXPECT_EQ(r.dsp.tank().getdamp(), 4000.0f);
    EXPECT_EQ(r.dsp.tank().getoutputdamp(), 16000.0f) << "twice the damping, at least 16 kHz";
    r.set(dp::damp, 13000.0f).run(silence(1), silence(1));
    EXPECT_EQ(r.dsp.tank().getoutputdamp(), 24000.0f) << "26 kHz held to half the rate";
}

TEST(dragonfly_plate, the_250_hz_decay_follows_the_decay_setting)
{
    // Every comb loses 60 dB in the decay time; at 250 Hz their damping barely shortens it.
    for (float const algorithm : {0.0f, 1.0f}) {
        for (float const decay : {1.0f, 2.0f, 5.0f}) {
            double const measured = band_t60(algorithm, decay);
            RecordProperty("t60_" + std::to_string(int(algorithm)) + "_" + std::to_string(int(decay)),
                           std::to_string(measured));
            EXPECT_NEAR(measured, decay, 0.1 * decay) << "algorithm " << algorithm;
        }
    }
    // The tank's loop gain follows the decay too, through its own law: twice the decay, about twice
    // the time.
    double const two = band_t60(2.0f, 2.0f), four = band_t60(2.0f, 4.0f);
    RecordProperty("t60_tank_2", std::to_string(two));
    RecordProperty("t60_tank_4", std::to_string(four));
    EXPECT_GT(four / two, 1.7);
    EXPECT_LT(four / two, 2.3);
}

TEST(dragonfly_plate, the_damping_low_pass_sits_inside_the_chains_one_pole)
{
    // In "Simple" the chain's one-pole p = (1 - d2) x + d2 y[n-1] feeds the damping low-pass H, whose
    // output y is the pole's state: G = (1 - d2) H / (1 - d2 z^-1 H), with d2 = 0.5. Everything else
    // is the same for two damping settings, so their responses at a frequency differ by |G| alone.
    auto const response_power = [](float algorithm, float damp_hz) {
        engine_rig r(algorithm);
        r.set(dp::decay, 1.0f).set(dp::damp, damp_hz);
        auto const out = r.run(impulse_at(0, seconds(3.0)), impulse_at(0, seconds(3.0)));
        return power_at(out.l, 0, out.l.size(), 8000.0);
    };
    auto const chain = [](double damp_hz) {
        std::complex<double> const z1 = std::polar(1.0, -2.0 * std::numbers::pi * 8000.0 / rate);
        double const t = std::tan(std::numbers::pi * damp_hz / rate), n = 1.0 / (1.0 + t);
        std::complex<double> const h = n * t * (1.0 + z1) / (1.0 - n * (1.0 - t) * z1);
        return std::norm(0.5 * h / (1.0 - 0.5 * z1 * h));
    };
    double const expected = chain(1000.0) / chain(16000.0);
    EXPECT_NEAR(response_power(0.0f, 1000.0f) / response_power(0.0f, 16000.0f), expected, 0.02 * expected);
    // "Nested" feeds its chain back through its output stage, so only the direction is plain.
    EXPECT_LT(response_power(1.0f, 1000.0f), 0.1 * response_power(1.0f, 16000.0f));
}

TEST(dragonfly_plate, moving_the_damping_while_noise_plays_leaves_no_tone)
{
    // From 13 kHz up the tank's output low-pass sits at half the rate, where an unstable or lossless
    // pole would ring for ever.
    engine_rig r(2.0f);
    r.set(dp::decay, 0.4f);
    for (float const damp : {13000.0f, 8000.0f, 16000.0f, 12000.0f, 15000.0f}) {
        auto const out = r.set(dp::damp, damp).run(seeded_noise(4800, 7), seeded_noise(4800, 8));
        EXPECT_TRUE(clean(out.l));
    }
    // The tail goes on falling (the tank loses some 18 dB per half second at this decay); a tone held
    // by the output filter would stay or grow.
    auto const tail = r.run(silence(seconds(4.0)), silence(seconds(4.0)));
    EXPECT_TRUE(clean(tail.l));
    for (wave const* x : {&tail.l, &tail.r}) {
        EXPECT_LT(peak(*x, seconds(3.5), seconds(4.0)), 0.1 * peak(*x, seconds(2.5), seconds(3.0)));
        EXPECT_LT(peak(*x, seconds(3.5), seconds(4.0)), 1e-6);
    }
}

TEST(dragonfly_plate, the_effect_delivers_the_chosen_core_at_minus_18_db_behind_the_ducker)
{
    // The defaults: "Simple", predelay 10 ms, decay 2 s, damping and high cut at 16 kHz, low cut 0.
    rig r;
    auto const out = r.run(impulse_at(0, 6000), impulse_at(0, 6000), 33); // sub-blocks of 32 and 1
    EXPECT_EQ(r.engine().active(), &r.engine().simple());
    EXPECT_FLOAT_EQ(r.engine().tank().getwidth(), 0.8333333f);

    engine_rig bare(0.0f, 10.0f);
    bare.set(dp::decay, 2.0f).set(dp::low_cut, 0.0f);
    bare.set(dp::high_cut, r.engine().getParameterValue(dp::high_cut)).set(dp::damp, r.engine().getParameterValue(dp::damp));
    EXPECT_NEAR(r.engine().getParameterValue(dp::damp), 16000.0f, 1.0f);
    auto const core = bare.run(impulse_at(0, 6000), impulse_at(0, 6000));
    EXPECT_EQ(first_nonzero(out.l), 2683 + 480);
    // The ducker's gain starts at 0 and, with the input far below 12 dB, rises towards 1 with its
    // 24.85 ms smoother.
    double const smoother = std::exp(-40.24144864539996 / rate);
    double gain = 0.0;
    for (std::size_t i = 0; i < 6000; ++i) {
        gain = 1.0 + smoother * (gain - 1.0);
        double const expected = double(core.l[i]) * 0.12589253 * gain;
        ASSERT_NEAR(out.l[i], expected, 1e-6 * std::abs(expected) + 1e-12) << i;
    }
    EXPECT_GT(peak(out.l, 0, 6000), 1e-3);

    r.set<p::df_plate_algorithm>(2.0f);
    r.run(silence(1), silence(1));
    EXPECT_EQ(r.engine().active(), &r.engine().tank());
}

TEST(dragonfly_plate, memory_running_out_on_a_predelay_change_silences_the_effect_until_a_reset)
{
    // Predelays up to the parameter's largest resize in memory the reset reserved; only a larger one,
    // which the engine takes as it comes, still allocates (two lines in each of the three cores), and
    // memory can run out there.
    for (long skipped : {0L, 1L, 2L, 3L, 4L, 5L}) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(skipped));
        rig r;
        r.run(seeded_noise(500, 9), seeded_noise(500, 10));
        r.set<p::df_plate_predelay>(150.0f);
        {
            failing_array_new::scope failing(skipped);
            auto const out = r.run(seeded_noise(128, 11), seeded_noise(128, 12));
            ASSERT_TRUE(failing.failed());
            EXPECT_EQ(peak(out.l, 0, 128), 0.0);
            EXPECT_EQ(peak(out.r, 0, 128), 0.0);
        }
        EXPECT_TRUE(r.fx.silenced());
        EXPECT_EQ(peak(r.run(seeded_noise(300, 13), seeded_noise(300, 14)).l, 0, 300), 0.0) << "silent until a reset";
        r.fx.reset(r.context);
        EXPECT_FALSE(r.fx.silenced());
        auto const rebuilt = r.run(impulse_at(0, 12000), impulse_at(0, 12000));
        EXPECT_TRUE(clean(rebuilt.l));
        EXPECT_EQ(first_nonzero(rebuilt.l), 2683 + 7200) << "the rebuilt cores hold the new predelay";
        for (fv3::revbase_f* core : cores(r.engine()))
            EXPECT_EQ(core->getInitialDelay(), 7200);
    }
}

TEST(dragonfly_plate, a_reset_that_runs_out_of_memory_stays_silent_until_the_next_one)
{
    rig r;
    r.run(seeded_noise(300, 15), seeded_noise(300, 16));
    {
        // A faster rate, for which the lines must grow: a reset to the same rate finds its memory.
        delay_kit::transport_context faster(96000);
        failing_array_new::scope failing(3);
        r.fx.reset(faster);
        ASSERT_TRUE(failing.failed());
    }
    EXPECT_TRUE(r.fx.silenced());
    EXPECT_EQ(peak(r.run(impulse_at(0, 4000), impulse_at(0, 4000)).l, 0, 4000), 0.0);
    r.fx.reset(r.context);
    EXPECT_GT(peak(r.run(impulse_at(0, 4000), impulse_at(0, 4000)).l, 0, 4000), 1e-4);
}

} // namespace
