#include "effects/dragonfly/fv3/progenitor2.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using stereo = std::array<std::vector<float>, 2>;

stereo noise_burst(long n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    stereo s{std::vector<float>(static_cast<std::size_t>(n), 0.0f), std::vector<float>(static_cast<std::size_t>(n), 0.0f)};
    for (long i = 0; i < std::min(n, 400L); ++i) {
        s[0][static_cast<std::size_t>(i)] = d(gen);
        s[1][static_cast<std::size_t>(i)] = d(gen);
    }
    return s;
}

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

TEST(fv3_progenitor, lengths_at_44100_follow_the_reference_tables)
{
    fv3::progenitor_f core;
    core.setSampleRate(44100.0f);
    long const allpassm[4] = {311, 509, 269, 431};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(core.getAllpassM(i).getdelaysize(), allpassm[i]) << i;
        EXPECT_EQ(core.getAllpassM(i).getmodulationsize(), 41) << i;
    }
    EXPECT_EQ(core.getAllpass2(0).getsize1(), 2521);
    EXPECT_EQ(core.getAllpass2(0).getsize2(), 797);
    EXPECT_EQ(core.getAllpass2(1).getsize1(), 2633);
    EXPECT_EQ(core.getAllpass2(1).getsize2(), 479);
    EXPECT_EQ(core.getAllpass3(0).getsize1(), 1567 + 157);
    EXPECT_EQ(core.getAllpass3(0).getmodulationsize(), 157);
    EXPECT_EQ(core.getAllpass3(0).getsize2(), 1061);
    EXPECT_EQ(core.getAllpass3(0).getsize3(), 1637);
    EXPECT_EQ(core.getAllpass3(1).getsize1(), 1877 + 7);
    EXPECT_EQ(core.getAllpass3(1).getsize2(), 907);
    EXPECT_EQ(core.getAllpass3(1).getsize3(), 1733);
    long const delays[8] = {2, 1367, 449, 2039, 1, 1889, 647, 23};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(core.getDelay(i).getsize(), delays[i]) << i;
    long const taps[11] = {356, 604, 807, 403, 10, 31, 46, 51, 1, 248, 2031};
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(core.getOutTap(k), taps[k]) << k;
    EXPECT_EQ(core.getOutputLine(0).getsize(), 971);
    EXPECT_EQ(core.getOutputLine(1).getsize(), 971);

    // The size scales the tank, never the modulation excursion.
    core.setRSFactor(2.0f);
    EXPECT_EQ(core.getAllpassM(0).getmodulationsize(), 41);
    EXPECT_NEAR(static_cast<double>(core.getDelay(3).getsize()) / 2039.0, 2.0, 0.01);
}

TEST(fv3_progenitor, decay_gains_follow_reverb_time_and_size)
{
    struct decay_case {
        float rt60, rs, decayf;
    };
    for (auto const c : {decay_case{2.0f, 1.0f, 1.0f}, decay_case{4.0f, 1.0f, 1.0f}, decay_case{2.0f, 1.5f, 1.0f},
                         decay_case{2.0f, 1.0f, 2.0f}}) {
        fv3::progenitor_f core;
        core.setSampleRate(48000.0f);
        core.setRSFactor(c.rs);
        core.setrt60(c.rt60);
        core.setdecayf(c.decayf);
        double const k = c.rs / (c.decayf * c.rt60);
        EXPECT_NEAR(core.getloopgain(), std::pow(0.237, c.rs / c.rt60), 2e-5) << c.rt60 << " " << c.rs;
        EXPECT_NEAR(core.getDecayGain(0), std::pow(0.938, k), 2e-5);
        EXPECT_NEAR(core.getDecayGain(1), std::pow(0.844, k), 2e-5);
        EXPECT_NEAR(core.getDecayGain(2), std::pow(0.906, k), 2e-5);
    }
    fv3::progenitor_f defaults;
    EXPECT_NEAR(defaults.getloopgain(), 0.48683f, 1e-5f);
    EXPECT_NEAR(defaults.getDecayGain(0), 0.96850f, 1e-5f);
    EXPECT_NEAR(defaults.getDecayGain(1), 0.91869f, 1e-5f);
    EXPECT_NEAR(defaults.getDecayGain(2), 0.95184f, 1e-5f);
}

TEST(fv3_progenitor, setters_clamp_what_they_store)
{
    fv3::progenitor_f core;
    core.setSampleRate(44100.0f);
    core.setinputdamp(30000.0f);
    EXPECT_EQ(core.getinputdamp(), 22050.0f);
    core.setoutputdamp(20000.0f);
    EXPECT_EQ(core.getoutputdamp(), 17640.0f);
    core.setdamp(-5.0f);
    EXPECT_EQ(core.getdamp(), 0.0f);
    core.setbassbw(0.0f);
    EXPECT_EQ(core.getbassbw(), 1.0f);
    core.setoutputdampbw(-1.0f);
    EXPECT_EQ(core.getoutputdampbw(), 0.0f);
    core.setwander(1.5f);
    EXPECT_EQ(core.getwander(), 1.0f);
    core.setspin2wander(-3.0f);
    EXPECT_EQ(core.getspin2wander(), 0.0f);
    EXPECT_EQ(core.getOutputLine(0).getsize(), 1);
    // A lower rate clamps what was asked to its own half; when the rate rises again the asked value
    // is designed for once more, as a core set up at that rate alone designs it.
    core.setdamp2(20000.0f);
    core.setSampleRate(22050.0f);
    EXPECT_EQ(core.getdamp2(), 11025.0f);
    core.setSampleRate(44100.0f);
    EXPECT_EQ(core.getdamp2(), 20000.0f);
    EXPECT_EQ(core.getinputdamp(), 22050.0f);
    EXPECT_EQ(core.getoutputdamp(), 17640.0f);
}

// A modulation below -1 reads ahead of the read position; the read must come from inside the line,
// where it matches the same sample reached one line length later.
TEST(fv3_progenitor, modulated_reads_wrap_at_both_ends)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    fv3::allpassm_f near, far;
    near.setsize(2, 2); // line of 4 samples, modulation scale 2: m and m - 2 read the same sample
    far.setsize(2, 2);
    fv3::allpass3_f near3, far3;
    near3.setsize(2, 2, 3, 5);
    far3.setsize(2, 2, 3, 5);
    for (auto* a : {&near3, &far3}) {
        a->setfeedback1(0.3f);
        a->setfeedback2(0.2f);
        a->setfeedback3(0.1f);
    }
    for (int i = 0; i < 64; ++i) {
        float const x = d(gen);
        EXPECT_EQ(near.process(x, 0.5f), far.process(x, -1.5f)) << i;
        EXPECT_EQ(near3.process(x, 0.25f), far3.process(x, -1.75f)) << i;
    }
}

TEST(fv3_progenitor, silence_stays_silent_and_blocks_do_not_matter)
{
    fv3::progenitor_f a, b;
    for (auto* c : {&a, &b}) {
        c->setSampleRate(48000.0f);
        c->setdryr(0.0f);
        c->mute();
    }
    stereo const zero{std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)};
    auto const quiet = render(a, zero, 3000);
    for (auto const& ch : quiet)
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
    a.mute();
    auto const in = noise_burst(20000, 1);
    auto const whole = render(a, in, 20000);
    auto const pieces = render(b, in, 1);
    EXPECT_EQ(whole, pieces);
    double tail = 0.0;
    for (std::size_t i = 15000; i < 20000; ++i) {
        ASSERT_TRUE(std::isfinite(whole[0][i]) && std::isfinite(whole[1][i]));
        tail += static_cast<double>(whole[0][i]) * whole[0][i];
    }
    EXPECT_GT(tail, 0.0);
}

TEST(fv3_progenitor2, lengths_at_44100_and_48000)
{
    fv3::progenitor2_f core;
    core.setSampleRate(44100.0f);
    long const l44[10] = {797, 691, 563, 449, 281, 211, 191, 157, 149, 97};
    long const r44[10] = {787, 709, 541, 479, 307, 211, 181, 173, 149, 103};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(core.getInputDiffuser(0, i).getdelaysize(), l44[i]) << i;
        EXPECT_EQ(core.getInputDiffuser(1, i).getdelaysize(), r44[i]) << i;
        EXPECT_EQ(core.getInputDiffuser(0, i).getmodulationsize(), 13) << i;
    }
    long const cl[4] = {557, 443, 347, 227}, cr[4] = {577, 419, 331, 251};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(core.getOutputDiffuser(0, k).getsize(), cl[k]);
        EXPECT_EQ(core.getOutputDiffuser(1, k).getsize(), cr[k]);
    }
    long const taps[20] = {142, 1020, 0, 244, 156, 12, 620, 463, 133, 38, 33, 12, 1007, 140, 1550, 1692, 1007, 12, 400, 1033};
    for (int k = 0; k < 20; ++k) {
        if (k != 2) { // not read by the output stage
            EXPECT_EQ(core.getOutTap2(k), taps[k]) << k;
        }
    }

    core.setSampleRate(48000.0f);
    long const l48[10] = {877, 757, 613, 491, 307, 227, 211, 173, 157, 107};
    long const r48[10] = {853, 769, 587, 521, 331, 227, 197, 191, 157, 113};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(core.getInputDiffuser(0, i).getdelaysize(), l48[i]) << i;
        EXPECT_EQ(core.getInputDiffuser(1, i).getdelaysize(), r48[i]) << i;
        EXPECT_EQ(core.getInputDiffuser(1, i).getmodulationsize(), 17) << i;
    }
    core.setSampleRate(96000.0f);
    EXPECT_EQ(core.getInputDiffuser(0, 0).getmodulationsize(), 29);
}

TEST(fv3_progenitor2, diffusions_reach_every_diffuser)
{
    fv3::progenitor2_f core;
    core.setSampleRate(48000.0f);
    core.setidiffusion1(0.5f);
    core.setodiffusion1(0.25f);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(core.getInputDiffuser(0, i).getfeedback(), -0.5f);
        EXPECT_EQ(core.getInputDiffuser(1, i).curfeedback, -0.5f);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(core.getOutputDiffuser(1, k).getfeedback(), 0.25f);
}

TEST(fv3_progenitor2, noise_table_is_a_bounded_midpoint_displacement)
{
    fv3::progenitor2_f core;
    core.seedNoise(7);
    core.refillNoise();
    float const* t = core.getNoiseTable();
    EXPECT_EQ(t[0], 0.0f);
    float spread = 0.0f;
    for (long i = 0; i < 32768; ++i) {
        ASSERT_LE(std::abs(t[i]), 1.0f) << i;
        spread = std::max(spread, std::abs(t[i]));
    }
    EXPECT_GT(spread, 0.05f);
    // The finest level displaces each odd value from its neighbours' mean by at most 0.8 x 2^-7.
    for (long i = 1; i < 32768; i += 2) {
        float const mean = 0.5f * (t[i - 1] + t[(i + 1) % 32768]);
        ASSERT_LE(std::abs(t[i] - mean), 0.8f * 0x1p-7f + 1e-6f) << i;
    }
}

// Refills one after another go on from where the last left the generator: the tables of three in a
// row, bit for bit.
TEST(fv3_progenitor2, successive_noise_refills_are_pinned)
{
    fv3::progenitor2_f core;
    core.seedNoise(7);
    output_hash::fnv1a hash;
    for (int refill = 0; refill < 3; ++refill) {
        core.refillNoise();
        float const* t = core.getNoiseTable();
        hash.add(std::vector<float>(t, t + 32768));
    }
    EXPECT_EQ(hash.value, 0xba1dbe106990f987ull) << "0x" << std::hex << hash.value;
}

TEST(fv3_progenitor2, bass_allpass_has_unit_gain_and_half_turn_at_its_centre)
{
    fv3::progenitor2_f core;
    core.setSampleRate(44100.0f);
    core.setbassap(150.0f, 4.0f);
    auto const& q = core.getBassAllpass();
    auto const h = [&](double f) {
        std::complex<double> const z1 = std::polar(1.0, -2.0 * 3.141592653589793 * f / 44100.0);
        auto const d = [](float v) { return static_cast<double>(v); };
        return (d(q.b0) + d(q.b1) * z1 + d(q.b2) * z1 * z1) / (1.0 + d(q.a1) * z1 + d(q.a2) * z1 * z1);
    };
    for (double f : {20.0, 150.0, 1000.0, 10000.0})
        EXPECT_NEAR(std::abs(h(f)), 1.0, 3e-4) << f; // float coefficients, poles close to z = 1
    EXPECT_NEAR(std::abs(std::arg(h(150.0))), 3.141592653589793, 1e-3);
}

TEST(fv3_progenitor2, runs_clean_and_the_plain_type_is_the_tank_alone)
{
    fv3::progenitor2_f a, b;
    for (auto* c : {&a, &b}) {
        c->setSampleRate(48000.0f);
        c->setdryr(0.0f);
        c->mute();
    }
    stereo const zero{std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)};
    for (auto const& ch : render(a, zero, 3000))
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
    a.mute();

    auto const in = noise_burst(12000, 2);
    a.seedNoise(11);
    b.seedNoise(11);
    auto const whole = render(a, in, 12000);
    auto const pieces = render(b, in, 7);
    EXPECT_EQ(whole, pieces);

    // Noise drives the modulation past -1 (to 1.3 at most): every read stays in its line and the core
    // finite, whatever the noise draws. Each core is seeded, so that what other tests drew before leaves
    // this one as it is.
    for (unsigned seed = 1; seed <= 64; ++seed) {
        fv3::progenitor2_f wild;
        wild.seedNoise(seed);
        wild.setSampleRate(48000.0f);
        wild.setwander(1.0f);
        wild.setmodulationnoise1(0.3f);
        for (auto const& ch : render(wild, in, 256))
            for (float v : ch)
                ASSERT_TRUE(std::isfinite(v)) << "seed " << seed;
    }

    fv3::progenitor2_f typed;
    fv3::progenitor_f plain;
    for (fv3::revbase_f* c : {static_cast<fv3::revbase_f*>(&typed), static_cast<fv3::revbase_f*>(&plain)}) {
        c->setSampleRate(48000.0f);
        c->mute();
    }
    typed.setReverbType(30);
    EXPECT_EQ(render(typed, in, 512), render(plain, in, 512));
    EXPECT_NE(whole, render(plain, in, 512));
}

// The noise shakes oscillator 1 by its share before the depth applies, so the reads' modulation reaches 1
// once wander x (1 + share) does: at wander 1 that is the default share already. Each row runs the core
// from every seed of its count through a burst and its tail, long enough that a read at the end of its
// swing (which feeds an all-pass's last write straight back) ran away within it for most seeds; the
// shares beyond the default stand for any setting, which the core stores unclamped.
TEST(fv3_progenitor2, stays_finite_for_every_seed_at_the_ends_of_wander_and_noise_share)
{
    struct row {
        float wander, share;
        long frames;
        unsigned seeds;
    };
    for (row const& r : std::array<row, 5>{{
             {1.0f, 0.09f, 24000, 16},
             {1.0f, 3.0f, 8192, 64},
             {1.0f, 0.0f, 24000, 4},
             {0.0f, 3.0f, 8192, 4},
             {0.0f, 0.0f, 8192, 4},
         }}) {
        auto const in = noise_burst(r.frames, 2);
        for (unsigned seed = 1; seed <= r.seeds; ++seed) {
            fv3::progenitor2_f core;
            core.seedNoise(seed);
            core.setSampleRate(48000.0f);
            core.setwander(r.wander);
            core.setmodulationnoise1(r.share);
            auto const out = render(core, in, 256);
            for (auto const& ch : out)
                for (float v : ch)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f)
                        << "wander " << r.wander << ", share " << r.share << ", seed " << seed;
        }
    }
}

} // namespace
