#include "effects/dragonfly/fv3/zrev2.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using stereo = std::array<std::vector<float>, 2>;

stereo render(fv3::revbase_f& core, stereo in, long block)
{
    long const n = static_cast<long>(in[0].size());
    stereo out{std::vector<float>(in[0].size()), std::vector<float>(in[0].size())};
    for (long o = 0; o < n; o += block) {
        long const k = std::min(block, n - o);
        core.processreplace(in[0].data() + o, in[1].data() + o, out[0].data() + o, out[1].data() + o, k);
    }
    return out;
}

stereo impulse(long n, bool left, bool right)
{
    stereo s{std::vector<float>(static_cast<std::size_t>(n), 0.0f), std::vector<float>(static_cast<std::size_t>(n), 0.0f)};
    s[0][0] = left ? 1.0f : 0.0f;
    s[1][0] = right ? 1.0f : 0.0f;
    return s;
}

stereo noise_then_silence(long n, unsigned seed)
{
    auto const burst = delay_kit::seeded_noise(400, seed);
    stereo s{std::vector<float>(static_cast<std::size_t>(n), 0.0f), std::vector<float>(static_cast<std::size_t>(n), 0.0f)};
    for (std::size_t i = 0; i < burst.size(); ++i) {
        s[0][i] = burst[i];
        s[1][i] = -0.5f * burst[burst.size() - 1 - i];
    }
    return s;
}

// 60 dB per `rt60` seconds over a pass through `L` samples at `fs`, in dB.
double pass_db(double L, double fs, double rt60) { return -60.0 * L / (fs * rt60); }

// The line's full buffer: delay and all-pass, each with its excursion.
double full_length(fv3::zrev_f const& core, int k)
{
    return static_cast<double>(core.getNetworkAllpass(k).getsize() + core.getNetworkDelay(k).getsize());
}

// Gain in dB of a second-order section at z = 1 (DC) or z = -1 (half the rate).
double section_db(fv3::biquad_f const& f, bool at_half_rate)
{
    double const s = at_half_rate ? -1.0 : 1.0;
    double const num = double(f.b0) + s * double(f.b1) + double(f.b2);
    double const den = 1.0 + s * double(f.a1) + double(f.a2);
    return 20.0 * std::log10(std::abs(num / den));
}

TEST(fv3_zrev, network_lengths_at_48000)
{
    struct length_case {
        bool prime;
        std::array<long, 8> delays, allpasses;
    };
    for (auto const& c : {length_case{true,
                                      {6373, 8929, 4621, 11027, 7297, 7829, 5381, 9643},
                                      {977, 1181, 1523, 1319, 1103, 1409, 647, 919}},
                          length_case{false,
                                      {6373, 8926, 4619, 11018, 7286, 7824, 5354, 9641},
                                      {976, 1172, 1516, 1311, 1099, 1405, 645, 917}}}) {
        SCOPED_TRACE(c.prime);
        fv3::zrev_f core;
        core.setPrimeMode(c.prime);
        core.setSampleRate(48000.0f);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(core.getNetworkDelay(k).getdelaysize(), c.delays[k]) << k;
            EXPECT_EQ(core.getNetworkAllpass(k).getdelaysize(), c.allpasses[k]) << k;
            EXPECT_EQ(core.getNetworkDelay(k).getmodulationsize(), 48) << k;
            EXPECT_EQ(core.getNetworkAllpass(k).getmodulationsize(), 48) << k;
        }
    }
}

TEST(fv3_zrev, three_band_core_diffusers_and_spin_rings_at_48000)
{
    fv3::zrev2_f core;
    core.setSampleRate(48000.0f);
    long const left[10] = {877, 757, 613, 491, 307, 227, 211, 173, 157, 107};
    long const right[10] = {853, 769, 587, 521, 331, 227, 197, 191, 157, 113};
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(core.getInputAllpass(0, j).getdelaysize(), left[j]) << j;
        EXPECT_EQ(core.getInputAllpass(1, j).getdelaysize(), right[j]) << j;
        EXPECT_EQ(core.getInputAllpass(0, j).getmodulationsize(), 17) << j;
        EXPECT_EQ(core.getInputAllpass(1, j).getmodulationsize(), 17) << j;
    }
    // The size scales the diffusers, never their excursion.
    core.setRSFactor(2.0f);
    EXPECT_EQ(core.getInputAllpass(0, 0).getmodulationsize(), 17);
    EXPECT_NEAR(static_cast<double>(core.getInputAllpass(0, 0).getdelaysize()) / 877.0, 2.0, 0.02);

    struct ring_case {
        float wander_ms;
        bool prime;
        long length;
    };
    for (auto const c : {ring_case{22.0f, true, 1061}, ring_case{22.0f, false, 1056}, ring_case{0.0f, true, 1},
                         ring_case{-3.0f, true, 1}, ring_case{40.0f, true, 1931}}) {
        core.setPrimeMode(c.prime);
        core.setwander(c.wander_ms);
        EXPECT_EQ(core.getSpinRing(0).getsize(), c.length) << c.wander_ms;
        EXPECT_EQ(core.getSpinRing(1).getsize(), c.length) << c.wander_ms;
    }
}

TEST(fv3_zrev, line_gains_fall_60_db_per_reverb_time)
{
    struct gain_case {
        float fs, rs, rt60;
    };
    for (auto const c : {gain_case{48000.0f, 1.0f, 2.0f}, gain_case{44100.0f, 0.25f, 0.5f}, gain_case{96000.0f, 0.75f, 7.0f}}) {
        SCOPED_TRACE(c.rt60);
        fv3::zrev_f plain;
        fv3::zrev2_f banded;
        for (fv3::zrev_f* core : {&plain, static_cast<fv3::zrev_f*>(&banded)}) {
            core->setSampleRate(c.fs);
            core->setRSFactor(c.rs);
            core->setrt60(c.rt60);
            for (int k = 0; k < 8; ++k) {
                // 1/sqrt(8) keeps the unscaled Hadamard mix from adding gain.
                double const law = std::pow(10.0, pass_db(full_length(*core, k), c.fs, c.rt60) / 20.0) / std::sqrt(8.0);
                EXPECT_NEAR(core->getNetworkDelay(k).getfeedback(), law, 2e-6 * law) << k;
            }
        }
    }
    fv3::zrev_f core;
    core.setrt60(0.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(core.getNetworkDelay(k).getfeedback(), 0.0f) << k;

    // Even all-passes take +feedback, odd ones -feedback.
    core.setapfeedback(0.6f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(core.getNetworkAllpass(k).getfeedback(), k % 2 == 0 ? 0.6f : -0.6f) << k;
}

TEST(fv3_zrev, shelves_add_the_attenuation_that_sets_each_bands_decay)
{
    struct shelf_case {
        float fs, rs, rt60, low, high;
    };
    for (auto const c : {shelf_case{48000.0f, 1.0f, 2.0f, 1.3f, 0.3f}, shelf_case{48000.0f, 0.25f, 1.0f, 2.0f, 0.5f},
                         shelf_case{44100.0f, 0.75f, 0.1f, 0.5f, 1.2f}, shelf_case{96000.0f, 0.5f, 10.0f, 2.5f, 0.2f}}) {
        SCOPED_TRACE(c.rt60);
        fv3::zrev2_f core;
        core.setSampleRate(c.fs);
        core.setRSFactor(c.rs);
        core.setrt60_factor_low(c.low);
        core.setrt60_factor_high(c.high);
        core.setxover_low(500.0f);
        core.setxover_high(5500.0f);
        core.setrt60(c.rt60);
        for (int k = 0; k < 8; ++k) {
            double const L = full_length(core, k);
            // A band whose decay is factor x rt60 loses pass_db / factor per pass; the line gain
            // already takes pass_db.
            double const low = pass_db(L, c.fs, c.rt60) * (1.0 / c.low - 1.0);
            double const high = pass_db(L, c.fs, c.rt60) * (1.0 / c.high - 1.0);
            // Coefficients in float: a shelf 100 dB deep keeps some 0.1 % of its depth.
            EXPECT_NEAR(section_db(core.getLowShelf(k), false), low, 0.01 + 1e-3 * std::abs(low)) << k;
            EXPECT_NEAR(section_db(core.getLowShelf(k), true), 0.0, 0.01) << k;
            EXPECT_NEAR(section_db(core.getHighShelf(k), true), high, 0.01 + 1e-3 * std::abs(high)) << k;
            EXPECT_NEAR(section_db(core.getHighShelf(k), false), 0.0, 0.01) << k;
        }
    }
}

TEST(fv3_zrev, unit_factors_and_no_decay_leave_the_shelves_transparent)
{
    struct transparent_case {
        float rt60, low, high;
        bool gains_zero;
    };
    for (auto const c : {transparent_case{2.0f, 1.0f, 1.0f, false}, transparent_case{0.0f, 1.3f, 0.3f, true},
                         transparent_case{-1.0f, 2.5f, 0.2f, true}}) {
        SCOPED_TRACE(c.rt60);
        fv3::zrev2_f core;
        core.setrt60_factor_low(c.low);
        core.setrt60_factor_high(c.high);
        core.setrt60(c.rt60);
        for (int k = 0; k < 8; ++k) {
            // 0 dB: b0 = 1 and the numerator's taps cancel the denominator's, so the section passes
            // its input bit for bit.
            for (auto const* shelf : {&core.getLowShelf(k), &core.getHighShelf(k)}) {
                EXPECT_EQ(shelf->b0, 1.0f) << k;
                EXPECT_EQ(shelf->b1, shelf->a1) << k;
                EXPECT_EQ(shelf->b2, shelf->a2) << k;
            }
            if (c.gains_zero) {
                EXPECT_EQ(core.getNetworkDelay(k).getfeedback(), 0.0f) << k;
            }
        }
        if (c.gains_zero) {
            // Nothing recirculates: the all-passes' own ringing dies (the longest diffuser loses 0.78
            // per 877 samples) and the output falls silent.
            core.setdryr(0.0f);
            auto const out = render(core, noise_then_silence(96000, 5), 256);
            float tail = 0.0f;
            for (std::size_t i = 0; i < out[0].size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i])) << i;
                if (i > 72000)
                    tail = std::max({tail, std::abs(out[0][i]), std::abs(out[1][i])});
            }
            EXPECT_LT(tail, 1e-6f);
        }
    }
}

// With the diffusers' feedback, the modulation and the spin at 0 and the shelves flat, a left or right impulse passes its
// diffuser chain as a pure delay and the network all-passes' direct paths (-feedback x input) reach
// the taps at once: 0.2 x 4 x 0.6 = 0.48, in phase on both sides for the left input and in opposite
// phase for the right.
TEST(fv3_zrev, first_arrival_crosses_the_diffusers_and_the_taps)
{
    struct arrival_case {
        bool left;
        long at;
        float sign_right;
    };
    for (auto const c : {arrival_case{true, 877 + 757 + 613 + 491 + 307 + 227 + 211 + 173 + 157 + 107, 1.0f},
                         arrival_case{false, 853 + 769 + 587 + 521 + 331 + 227 + 197 + 191 + 157 + 113, -1.0f}}) {
        SCOPED_TRACE(c.left);
        fv3::zrev2_f core;
        core.setSampleRate(48000.0f);
        core.setidiffusion1(0.0f);
        core.setlfofactor(0.0f);
        core.setspinfactor(0.0f);
        core.setrt60_factor_low(1.0f);
        core.setrt60_factor_high(1.0f);
        core.setoutputhpf(0.0f);
        core.setoutputlpf(12000.0f);
        core.setdryr(0.0f);
        core.mute();
        auto const out = render(core, impulse(c.at + 10, c.left, !c.left), 128);
        for (long i = 0; i < c.at; ++i)
            ASSERT_EQ(out[0][static_cast<std::size_t>(i)], 0.0f) << i;
        double const t = std::tan(std::numbers::pi * 12000.0 / 48000.0);
        double const expected = 0.48 * t / (1.0 + t); // the output low-pass's direct tap
        EXPECT_NEAR(out[0][static_cast<std::size_t>(c.at)], expected, 1e-6);
        EXPECT_NEAR(out[1][static_cast<std::size_t>(c.at)], c.sign_right * expected, 1e-6);
    }
}

TEST(fv3_zrev, type_40_runs_the_plain_network)
{
    fv3::zrev_f plain;
    fv3::zrev2_f banded;
    for (fv3::zrev_f* core : {&plain, static_cast<fv3::zrev_f*>(&banded)}) {
        core->setSampleRate(44100.0f);
        core->setrt60(1.5f);
        core->setloopdamp(5000.0f);
        core->setdryr(0.0f);
        core->mute();
    }
    banded.setReverbType(40);
    EXPECT_EQ(banded.getxover_high(), banded.getloopdamp());
    auto const a = render(plain, noise_then_silence(20000, 3), 256);
    auto const b = render(banded, noise_then_silence(20000, 3), 256);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);

    // The three-band processing differs.
    banded.setReverbType(0);
    banded.mute();
    auto const c = render(banded, noise_then_silence(20000, 3), 256);
    EXPECT_NE(a[0], c[0]);
}

TEST(fv3_zrev, silence_after_mute_and_any_block_size)
{
    for (int type : {0, 40}) {
        SCOPED_TRACE(type);
        fv3::zrev2_f a, b;
        a.setReverbType(static_cast<unsigned>(type));
        b.setReverbType(static_cast<unsigned>(type));
        auto const whole = render(a, noise_then_silence(12000, 8), 12000);
        auto const pieces = render(b, noise_then_silence(12000, 8), 37);
        EXPECT_EQ(whole[0], pieces[0]);
        EXPECT_EQ(whole[1], pieces[1]);

        a.mute();
        auto const quiet = render(a, impulse(5000, false, false), 128);
        for (std::size_t i = 0; i < quiet[0].size(); ++i)
            ASSERT_TRUE(quiet[0][i] == 0.0f && quiet[1][i] == 0.0f) << i;
    }
}

// Broadband decay of the plain network, loop damping out of the way and no modulation.
TEST(fv3_zrev, plain_network_decays_in_its_reverb_time)
{
    for (float rt60 : {0.5f, 1.5f}) {
        fv3::zrev_f core;
        core.setSampleRate(48000.0f);
        core.setloopdamp(24000.0f);
        core.setlfofactor(0.0f);
        core.setrt60(rt60);
        core.setdryr(0.0f);
        core.mute();
        auto const out = render(core, impulse(static_cast<long>(48000 * (1.5 * rt60 + 0.5)), true, true), 256);
        double const t = delay_kit::t60(out[0], 0, 48000.0);
        EXPECT_NEAR(t, rt60, 0.1 * rt60);
    }
}


// The plain network's loop low-pass takes the highs out of the tail pass after pass.
TEST(fv3_zrev, loop_damping_darkens_the_plain_tail)
{
    auto const high_to_low = [](float damp_hz) {
        fv3::zrev_f core;
        core.setSampleRate(48000.0f);
        core.setloopdamp(damp_hz);
        core.setoutputlpf(24000.0f);
        core.setlfofactor(0.0f);
        core.setdryr(0.0f);
        core.mute();
        auto const out = render(core, noise_then_silence(30000, 6), 256);
        delay_kit::wave const tail(out[0].begin(), out[0].end());
        // Half a second on: some three passes through every line.
        return delay_kit::power_at(tail, 24000, 30000, 8000.0, 48000.0) /
               delay_kit::power_at(tail, 24000, 30000, 300.0, 48000.0);
    };
    double const open = high_to_low(24000.0f), damped = high_to_low(1500.0f);
    // A first-order low-pass at 1500 Hz takes some 15 dB off 8 kHz (and next to nothing off 300 Hz) at
    // every pass; ask for 20 dB after the passes of half a second.
    EXPECT_LT(damped, 1e-2 * open) << open << " " << damped;
}

} // namespace
