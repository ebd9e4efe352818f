#include "effects/dragonfly/fv3/lfo_noise.h"
#include "effects/dragonfly/fv3/revbase.h"
#include "effects/dragonfly/fv3/slot.h"
#include "effects/dragonfly/fv3/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The smallest core: the base's output frame around a wet signal equal to the input.
class bare_core final : public fv3::revbase_f {
public:
    void processreplace(float* inL, float* inR, float* outL, float* outR, long n) override
    {
        for (long i = 0; i < n; ++i) {
            float const l = delayWL.process(inL[i]);
            float const r = delayWR.process(inR[i]);
            outL[i] = dryr * delayL.process(inL[i]) + wet1 * l + wet2 * r;
            outR[i] = dryr * delayR.process(inR[i]) + wet1 * r + wet2 * l;
        }
    }
    long dry_length() const { return delayL.getsize(); }
    long wet_length() const { return delayWR.getsize(); }
};

TEST(fv3_revbase, predelay_becomes_whole_samples_on_the_wet_or_the_dry_side)
{
    struct predelay_case {
        float ms;
        long initial, wet_length, dry_length;
        float reads_back;
    };
    for (auto const& c : {predelay_case{10.0f, 480, 480, 0, 10.0f}, predelay_case{10.01f, 480, 480, 0, 10.0f},
                          predelay_case{0.01f, 0, 0, 0, 0.0f}, predelay_case{-5.0f, -240, 0, 240, -5.0f}}) {
        bare_core core;
        core.setPreDelay(c.ms);
        EXPECT_EQ(core.getInitialDelay(), c.initial) << c.ms;
        EXPECT_EQ(core.wet_length(), c.wet_length) << c.ms;
        EXPECT_EQ(core.dry_length(), c.dry_length) << c.ms;
        EXPECT_FLOAT_EQ(core.getPreDelay(), c.reads_back) << c.ms;
    }
}

TEST(fv3_revbase, predelay_follows_the_rate_and_back_to_zero_delays_nothing)
{
    bare_core core;
    core.setPreDelay(10.0f);
    core.setSampleRate(96000.0f);
    EXPECT_EQ(core.getInitialDelay(), 960);
    for (float ignored : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()}) {
        core.setSampleRate(ignored);
        EXPECT_EQ(core.getSampleRate(), 96000.0f);
    }
    core.setPreDelay(0.0f);
    float in[3] = {1.0f, 2.0f, 3.0f};
    float out_l[3], out_r[3];
    core.setdryr(0.0f);
    core.processreplace(in, in, out_l, out_r, 3);
    EXPECT_EQ(out_l[0], 1.0f);
    EXPECT_EQ(out_r[2], 3.0f);
}

TEST(fv3_revbase, levels_width_and_rates)
{
    bare_core core;
    core.setwet(-6.0f);
    EXPECT_FLOAT_EQ(core.getwetr(), 0.5011872f);
    core.setwetr(0.5f);
    EXPECT_NEAR(core.getwet(), -6.0206f, 1e-4f);
    core.setwetr(0.0f);
    EXPECT_EQ(core.getwet(), 0.0f);
    EXPECT_EQ(core.getwet1(), 0.0f);
    EXPECT_EQ(core.getwet2(), 0.0f);

    struct width_case {
        float width, same, cross;
    };
    core.setwetr(1.0f);
    for (auto const& c : {width_case{1, 1, 0}, width_case{0, 0.5f, 0.5f}, width_case{-1, 0, 1}, width_case{0.2f, 0.6f, 0.4f}}) {
        core.setwidth(c.width);
        EXPECT_FLOAT_EQ(core.getwet1(), c.same) << c.width;
        EXPECT_FLOAT_EQ(core.getwet2(), c.cross) << c.width;
    }

    core.setSampleRate(48000.0f);
    core.setRSFactor(1.5f);
    EXPECT_EQ(core.getScaledRate(), 72000.0f);
    EXPECT_EQ(core.getResampledRate(), core.getScaledRate());
    EXPECT_EQ(core.getOperatingRate(), core.getProcessRate());
    EXPECT_EQ(core.limFs2(30000.0f), 24000.0f);
    EXPECT_EQ(core.limFs2(-1.0f), 0.0f);
    EXPECT_EQ(core.getLatency(), 0);
}

TEST(fv3_revbase, lengths_scale_and_round_up_to_primes)
{
    struct length_case {
        float length, factor;
        bool prime;
        long expected;
    };
    bare_core core;
    float const factor = 48000.0f * (1.0f / 29761.0f);
    for (auto const& c : {length_case{142, 1, false, 142}, length_case{0.4f, 1, false, 1}, length_case{142, factor, false, 229},
                          length_case{142, 1, true, 149}, length_case{9, 1, true, 11}, length_case{1, 1, true, 1},
                          length_case{2, 1, true, 2}}) {
        core.setPrimeMode(c.prime);
        EXPECT_EQ(core.p_(c.length, c.factor), c.expected) << c.length << " x " << c.factor;
    }
    core.setPrimeMode(true);
    EXPECT_EQ(core.p_(142L, 1.0f), 149);
    EXPECT_EQ(core.f_(142L, 1.0f), 142);
}

TEST(fv3_utils, conversions_and_number_tests)
{
    EXPECT_EQ(fv3::utils_f::ms2sample(10.0f, 48000L), 480);
    EXPECT_FLOAT_EQ(fv3::utils_f::dB2R(-6.0f), 0.5011872f);
    EXPECT_NEAR(fv3::utils_f::R2dB(0.5f), -6.0206f, 1e-4f);
    struct pow2_case {
        long n, expected;
    };
    for (auto const& c : {pow2_case{0, 2}, pow2_case{3, 4}, pow2_case{1024, 1024}, pow2_case{1025, 2048}})
        EXPECT_EQ(fv3::utils_f::checkPow2(c.n), c.expected) << c.n;
    for (long n : {1L, 2L, 3L, 487L})
        EXPECT_TRUE(fv3::utils_f::isPrime(n)) << n;
    for (long n : {0L, 9L, 25L, 480L})
        EXPECT_FALSE(fv3::utils_f::isPrime(n)) << n;
    void* p = fv3::utils_f::aligned_malloc(100, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    fv3::utils_f::aligned_free(p);
    fv3::utils_f::aligned_free(nullptr);
}

TEST(fv3_slot, allocation_channels_and_partial_clears)
{
    fv3::slot_f s;
    EXPECT_EQ(s.c(0), nullptr);
    s.alloc(4, 2);
    float* const left = s.c(0);
    s.alloc(0, 2);
    s.alloc(16, 0);
    EXPECT_EQ(s.c(0), left) << "empty requests keep the channels";
    EXPECT_EQ(s.c(5), left);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.c(1)) % 32, 0u);

    struct clear_case {
        long offset, count;
        float expected[4];
    };
    for (auto const& c : {clear_case{-1, 0, {1, 1, 1, 1}}, clear_case{0, 10, {0, 0, 0, 0}}, clear_case{1, 10, {1, 0, 0, 0}},
                          clear_case{5, 1, {1, 1, 1, 1}}, clear_case{-1, 2, {1, 1, 1, 1}}}) {
        std::fill_n(s.L, 4, 1.0f);
        if (c.offset == -1 && c.count == 0)
            s.mute(-1);
        else if (c.offset == 0)
            s.mute(c.count);
        else
            s.mute(c.offset, c.count);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.L[k], c.expected[k]) << c.offset << "," << c.count << " at " << k;
    }

    fv3::slot_f mono;
    mono.alloc(4, 1);
    EXPECT_EQ(mono.L, mono.R);
    EXPECT_EQ(mono.L[3], 0.0f);
}

TEST(fv3_lfo, a_rotating_phasor_of_unit_length)
{
    fv3::sinelfo_f lfo;
    lfo.run_at(1.0f, 48000.0f);
    lfo.reset();
    EXPECT_EQ(lfo.step(), 0.0f);
    float y = 0.0f;
    for (int k = 1; k < 12000; ++k)
        lfo.step();
    y = lfo.step();
    EXPECT_NEAR(y, 1.0f, 1e-3f);
    float peak = 0.0f;
    for (int k = 0; k < 3000000; ++k)
        peak = std::max(peak, std::abs(lfo.step()));
    EXPECT_NEAR(peak, 1.0f, 1e-4f);

    lfo.stop();
    float const held = lfo.step();
    EXPECT_EQ(lfo.step(), held);
}

TEST(fv3_noise, a_refill_is_midpoint_displacement_within_plus_minus_one)
{
    fv3::fractalnoise_f noise;
    noise.construct();
    // Seeded alike, the table's generator gives what the C library's gives, without moving it.
    std::srand(11);
    double const r = std::rand();
    int const second = std::rand();
    std::srand(11);
    EXPECT_EQ(std::rand(), r);
    noise.seed(11);
    EXPECT_EQ(noise.next(), 0.0f);
    EXPECT_EQ(std::rand(), second);
    float const* t = noise.values();
    EXPECT_NEAR(t[16384], std::clamp(0.8 * (r - 0x1p30) / 0x1p30, -1.0, 1.0), 1e-6);
    for (long k = 0; k < fv3::fractalnoise_f::default_length; ++k)
        ASSERT_LE(std::abs(t[k]), 1.0f) << k;
}

} // namespace
