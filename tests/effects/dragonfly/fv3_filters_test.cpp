/*
 * Checks filter designs by turning their stored coefficients into a frequency response in double
 * precision and comparing the gain at telling points such as DC, the corner and half the sample
 * rate. The two magnitude overloads do this without running a sample, so a design is judged apart
 * from the filter's state. Where state matters, as with a retuned low-pass, a DC cut or an
 * envelope, the tests feed samples and look at the output. Each test builds its own filters, so
 * none depends on another.
 */
#include "effects/dragonfly/fv3/ahdsr.h"
#include "effects/dragonfly/fv3/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using cplx = std::complex<double>;

double magnitude(fv3::biquad_f const& f, double hz, double fs)
{
    // At 0 Hz z is 1 and the gain is (b0 + b1 + b2) / (1 + a1 + a2); at half the rate z is -1 and
    // the odd terms change sign.
    cplx const z = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs); // z^-1
    double const b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    return std::abs((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
}

double magnitude(fv3::iir_1st_f const& f, double hz, double fs)
{
    // The feedback sign is opposite to the biquad's: the denominator is 1 - a2 z^-1, so a2 is
    // itself the pole. b1 is the undelayed coefficient and b2 the delayed one.
    cplx const z = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
    double const b1 = f.b1, b2 = f.b2, a2 = f.a2;
    return std::abs((b1 + b2 * z) / (1.0 - a2 * z));
}

bool finite(fv3::biquad_f const& f)
{
    return std::isfinite(f.b0) && std::isfinite(f.b1) && std::isfinite(f.b2) && std::isfinite(f.a1) &&
           std::isfinite(f.a2);
}

TEST(fv3_first_order, bilinear_designs_meet_their_laws)
{
    fv3::iir_1st_f lp, hp;
    lp.setLPF_BW(12000.0f, 48000.0f); // tan(pi/4) = 1: a two-sample average
    EXPECT_NEAR(lp.a2, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(lp.b1, 0.5f);
    EXPECT_FLOAT_EQ(lp.b2, 0.5f);

    for (float fc : {50.0f, 1000.0f, 10000.0f, 20000.0f}) {
        lp.setLPF_BW(fc, 48000.0f);
        hp.setHPF_BW(fc, 48000.0f);
        // A low-pass and a high-pass with the same cut-off must share one pole exactly, hence no
        // tolerance here.
        EXPECT_EQ(lp.a2, hp.a2) << fc;
        EXPECT_EQ(hp.b1, -hp.b2) << fc;
        EXPECT_NEAR(magnitude(lp, fc, 48000.0), std::sqrt(0.5), 1e-4) << fc; // -3 dB at the cut-off
        EXPECT_NEAR(magnitude(hp, fc, 48000.0), std::sqrt(0.5), 1e-4) << fc;
        // Single-precision coefficients; a pole near 1 (low cut-offs) magnifies their rounding at DC.
        EXPECT_NEAR(magnitude(lp, 0.0, 48000.0), 1.0, 1e-4) << fc;
        EXPECT_NEAR(magnitude(hp, 24000.0, 48000.0), 1.0, 1e-5) << fc;
    }

    // The zero at 1 cancels the pole at 1. The coefficients are compared because the response at
    // DC would be 0 / 0.
    hp.setHPF_BW(0.0f, 48000.0f); // pass-through
    EXPECT_EQ(hp.a2, 1.0f);
    EXPECT_EQ(hp.b1, 1.0f);
    EXPECT_EQ(hp.b2, -1.0f);
}

TEST(fv3_first_order, at_half_the_rate_the_pole_stays_inside_the_unit_circle)
{
    for (float fs : {22050.0f, 32000.0f, 44100.0f, 48000.0f}) {
        fv3::iir_1st_f lp, hp;
        lp.setLPF_BW(fs * 0.5f, fs);
        hp.setHPF_BW(fs * 0.5f, fs);
        // A pole at -1 would ring at half the rate without decaying, so its magnitude has to stay
        // below 1 by a margin, yet close enough to 1 to leave the band open.
        EXPECT_LT(std::abs(lp.a2), 0.999f) << fs;
        EXPECT_GT(std::abs(lp.a2), 0.99f) << fs; // still all but open
        EXPECT_LT(std::abs(hp.a2), 0.999f) << fs;
        EXPECT_NEAR(magnitude(lp, fs * 0.25, fs), 1.0, 1e-3) << fs;
    }
}

TEST(fv3_first_order, a_low_pass_moved_to_half_the_rate_while_noise_plays_leaves_no_tone)
{
    float const fs = 32000.0f;
    fv3::iir_1st_f lp;
    lp.setLPF_BW(10000.0f, fs);
    // The fixed seed repeats the same generator sequence in each run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int k = 0; k < 4000; ++k) {
        if (k == 2000)
            lp.setLPF_BW(16000.0f, fs); // what the clamp makes of any higher cut at this rate
        lp.process(noise(random));
    }
    // With the pole's magnitude below 0.999, 31000 silent samples shrink the state by at least
    // 0.999^31000, about 3e-14, far under the limit checked below. A pole on the unit circle would
    // still be sounding.
    for (int k = 0; k < 31000; ++k) // about a second of silence
        lp.process(0.0f);
    float last = 0.0f;
    for (int k = 0; k < 1000; ++k)
        last = std::max(last, std::abs(lp.process(0.0f)));
    EXPECT_LT(last, 1e-9f);
}

TEST(fv3_first_order, other_designs_follow_their_formulas)
{
    fv3::iir_1st_f f;
    // With the pole at -0.25 the gain 0.75 gives unity at half the rate: 0.75 / (1 - 0.25).
    f.setPole(-0.25f);
    EXPECT_EQ(f.a2, -0.25f);
    EXPECT_EQ(f.b1, 0.75f);
    EXPECT_EQ(f.b2, 0.0f);
    // The feedback left by setPole must be gone. The zero lies at -b2 / b1 = -0.75 / 1.5 = -0.5.
    f.setZero(-0.5f);
    EXPECT_EQ(f.a2, 0.0f);
    EXPECT_EQ(f.b1, -1.5f);
    EXPECT_EQ(f.b2, -0.75f);
    // The arguments 1 and 3 give round numbers: (3 - 1) / (3 + 1) = 0.5, 1 / (1 + 3) = 0.25 and,
    // for the high-pass, -3 / (1 + 3) = -0.75.
    f.setLPF_C(1.0f, 3.0f);
    EXPECT_FLOAT_EQ(f.a2, 0.5f);
    EXPECT_FLOAT_EQ(f.b1, 0.25f);
    f.setHPF_C(1.0f, 3.0f);
    EXPECT_FLOAT_EQ(f.b2, -0.75f);
    for (float fc : {200.0f, 2000.0f}) {
        f.setLPF_A(fc, 48000.0f);
        // This is exp(-2 pi fc / fs) with fs = 48000: about 0.974 at 200 Hz and 0.770 at 2000 Hz.
        float const p = std::exp(-std::numbers::pi_v<float> * fc / 24000.0f);
        EXPECT_NEAR(f.a2, p, 1e-6f);
        EXPECT_NEAR(magnitude(f, 0.0, 48000.0), 1.0, 1e-5) << "unity at DC";
        f.setPoleLPF(fc, 48000.0f);
        EXPECT_NEAR(magnitude(f, 0.0, 48000.0), 1.0, 1e-5);
    }
}

TEST(fv3_biquad, cookbook_designs_meet_their_gains)
{
    double const fs = 48000.0;
    fv3::biquad_f f;
    for (float fc : {150.0f, 750.0f, 5000.0f}) {
        f.setAPF_Tiver(fc, 4.0f, 48000.0f, 0);
        for (double hz : {20.0, 1000.0, 15000.0})
            EXPECT_NEAR(magnitude(f, hz, fs), 1.0, 1e-5) << fc << " at " << hz;
        f.setLPF_Tiver(fc, 1.0f, 48000.0f, 0);
        EXPECT_NEAR(magnitude(f, 0.0, fs), 1.0, 5e-4) << "float coefficients, poles near 1";
        f.setHPF_Tiver(fc, 1.0f, 48000.0f, 0);
        EXPECT_NEAR(magnitude(f, 24000.0, fs), 1.0, 1e-5);
        f.setBPF_Tiver(fc, 1.0f, 48000.0f, 0);
        EXPECT_NEAR(magnitude(f, fc, fs), 1.0, 1e-4);
        f.setBSF_Tiver(fc, 1.0f, 48000.0f, 0);
        EXPECT_NEAR(magnitude(f, fc, fs), 0.0, 1e-3);
        f.setPeakEQ_Tiver(fc, 6.0f, 1.0f, 48000.0f);
        // The full gain is reached at the centre: 6 dB is a factor of about 1.995.
        EXPECT_NEAR(magnitude(f, fc, fs), std::pow(10.0, 6.0 / 20.0), 1e-3);
        f.setLSF_Tiver(fc, -9.0f, 1.0f, 48000.0f);
        // A low shelf has its full gain at DC, -9 dB or about 0.355, and leaves half the rate
        // alone; the high shelf below swaps the two ends.
        EXPECT_NEAR(magnitude(f, 0.0, fs), std::pow(10.0, -9.0 / 20.0), 1e-4);
        EXPECT_NEAR(magnitude(f, 24000.0, fs), 1.0, 1e-3);
        f.setHSF_Tiver(fc, -9.0f, 1.0f, 48000.0f);
        EXPECT_NEAR(magnitude(f, 24000.0, fs), std::pow(10.0, -9.0 / 20.0), 1e-4);
        EXPECT_NEAR(magnitude(f, 0.0, fs), 1.0, 1e-3);
    }
}

TEST(fv3_biquad, designs_stay_finite_at_0_hz_and_at_half_the_rate)
{
    for (float fs : {8000.0f, 22050.0f, 48000.0f}) {
        for (float fc : {0.0f, fs * 0.5f}) {
            fv3::biquad_f f;
            f.setAPF_Tiver(fc, 4.0f, fs, 0);
            EXPECT_TRUE(finite(f)) << fs << " " << fc;
            // The probe at 0.3 fs keeps clear of both corners, where numerator and denominator may
            // vanish together.
            EXPECT_NEAR(magnitude(f, fs * 0.3, fs), 1.0, 1e-5) << "still an all-pass at " << fc;
            // The braced list needs one common member-pointer type, so these five designs must
            // keep identical signatures.
            for (auto design : {&fv3::biquad_f::setLPF_Tiver, &fv3::biquad_f::setHPF_Tiver, &fv3::biquad_f::setBPF_Tiver,
                                &fv3::biquad_f::setBPFP_Tiver, &fv3::biquad_f::setBSF_Tiver}) {
                (f.*design)(fc, 2.0f, fs, 0);
                EXPECT_TRUE(finite(f)) << fs << " " << fc;
            }
            f.setPeakEQ_Tiver(fc, 6.0f, 1.0f, fs);
            EXPECT_TRUE(finite(f)) << fs << " " << fc;
        }
    }
}

TEST(fv3_biquad, shelves_keep_their_poles_inside_the_unit_circle_up_to_half_the_rate)
{
    // The rounded coefficients themselves, as the filter runs them: inside the stability triangle.
    auto const stable = [](fv3::biquad_f const& f) {
        // The two sums together imply a2 > -1, so that bound needs no test of its own. Doubles
        // keep the sums from being rounded: a1 = 2, a2 = 1 gives exactly 0 and fails, being a
        // double pole at -1.
        double const a1 = f.a1, a2 = f.a2;
        return a2 < 1.0 && 1.0 - a1 + a2 > 0.0 && 1.0 + a1 + a2 > 0.0;
    };
    for (float const fs : {1000.0f, 22050.0f, 48000.0f}) {
        for (float const gain : {-60.0f, -20.0f, -3.0f, 3.0f, 20.0f, 40.0f}) {
            // Corners up to half the rate and beyond it, where the owners' clamp or the design's own puts them.
            for (double const below : {0.0, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, -0.5}) {
                // Computed in double, then rounded once: at 48000 Hz, 1e-7 below lands one float
                // step under 24000. The entry -0.5 puts the corner at 36000, beyond half the rate.
                float const fc = static_cast<float>(0.5 * fs * (1.0 - below));
                fv3::biquad_f f;
                f.setLSF_Tiver(fc, gain, 1.0f, fs);
                EXPECT_TRUE(stable(f)) << "low shelf, " << fs << " Hz, " << gain << " dB, corner " << fc;
                f.setHSF_Tiver(fc, gain, 1.0f, fs);
                EXPECT_TRUE(stable(f)) << "high shelf, " << fs << " Hz, " << gain << " dB, corner " << fc;
            }
        }
        // At half the rate each shelf is its limit there: the low one a flat gain of A^2, the high one
        // a pass.
        fv3::biquad_f f;
        f.setLSF_Tiver(fs * 0.5f, -9.0f, 1.0f, fs);
        EXPECT_NEAR(magnitude(f, 0.0, fs), std::pow(10.0, -9.0 / 20.0), 1e-6);
        EXPECT_NEAR(magnitude(f, fs * 0.5, fs), std::pow(10.0, -9.0 / 20.0), 1e-6);
        f.setHSF_Tiver(fs * 0.5f, -9.0f, 1.0f, fs);
        EXPECT_EQ(magnitude(f, 0.0, fs), 1.0);
        EXPECT_EQ(magnitude(f, fs * 0.5, fs), 1.0);
    }
}

TEST(fv3_biquad, clamps_and_selectors)
{
    fv3::biquad_f a, b;
    // Each pair of designs must agree because the first value is out of range: a 0.5 Hz corner
    // acts as 1 Hz, a peak width of 10 as 4, and a shelf slope of 2 as 1.
    a.setPeakEQ_Tiver(0.5f, 3.0f, 1.0f, 48000.0f);
    b.setPeakEQ_Tiver(1.0f, 3.0f, 1.0f, 48000.0f);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a2, b.a2);
    a.setPeakEQ_Tiver(1000.0f, 3.0f, 10.0f, 48000.0f);
    b.setPeakEQ_Tiver(1000.0f, 3.0f, 4.0f, 48000.0f);
    EXPECT_EQ(a.b0, b.b0);
    a.setLSF_Tiver(1000.0f, 3.0f, 2.0f, 48000.0f);
    b.setLSF_Tiver(1000.0f, 3.0f, 1.0f, 48000.0f);
    EXPECT_EQ(a.b1, b.b1);
    a.setPeakEQ_Tiver(1000.0f, 0.0f, 1.0f, 48000.0f); // A = 1: numerator equals denominator
    EXPECT_FLOAT_EQ(a.b0, 1.0f);
    EXPECT_FLOAT_EQ(a.b1, a.a1);
    EXPECT_FLOAT_EQ(a.b2, a.a2);
    // An unknown selector yields 0, while selector 1 yields 2 sin(w) times the width, here about
    // 0.0653.
    EXPECT_EQ(fv3::biquad_f::calcAlpha(1000.0f, 1.0f, 48000.0f, 7), 0.0f);
    EXPECT_FLOAT_EQ(fv3::biquad_f::calcAlpha(1000.0f, 0.25f, 48000.0f, 1),
                    2.0f * std::sin(static_cast<float>(2.0 * std::numbers::pi * 1000.0 / 48000.0)) * 0.25f);
    // A biquad that has been given no design outputs 0, so one must be set before any signal gets
    // through.
    fv3::biquad_f silent;
    EXPECT_EQ(silent.process(1.0f), 0.0f);
}

TEST(fv3_dccut, cut_on_frequency_round_trip_and_decay)
{
    fv3::dccut_f d;
    d.setCutOnFreq(10.0f, 48000.0f);
    EXPECT_NEAR(d.geta(), 0.997735f, 2e-6f);
    // The frequency is worked back from the coefficient, so the rate passed in must be the one
    // used for the design.
    EXPECT_NEAR(d.getCutOnFreq(48000.0f), 10.0f, 0.01f);
    float y = 0.0f;
    // One second of constant input stands for pure DC.
    for (int k = 0; k < 48000; ++k)
        y = d.process(1.0f);
    EXPECT_LT(std::abs(y), 1e-3f);
    fv3::dccut_f fresh;
    // An untouched filter already has a coefficient, which amounts to a cut-on near 0.44 Hz at
    // this rate.
    EXPECT_NEAR(fresh.getCutOnFreq(48000.0f), 0.44f, 0.01f);
}

TEST(fv3_efilter, starts_as_pass_through_pairs_and_stores_its_settings)
{
    fv3::efilter_f e;
    EXPECT_EQ(e.lpfilter1.b1, 1.0f);
    EXPECT_EQ(e.hpfilter2.b1, -1.0f);
    EXPECT_EQ(e.lpfilter2.a2, 0.0f);
    e.setLPF(0.3f);
    e.setHPF(0.2f);
    EXPECT_EQ(e.getLPF(), 0.3f);
    EXPECT_EQ(e.getHPF(), 0.2f);
    EXPECT_EQ(e.lpfilter2.a2, 0.3f);
    // The same pattern as setZero above, where -0.5 gave b1 = -1.5 and b2 = -0.75: b1 = -(1 + |z|)
    // and b2 = z (1 + |z|). A zero at 0 thus gives the -1 seen at the start, and 0.2 gives 0.24.
    EXPECT_FLOAT_EQ(e.hpfilter1.b2, 1.2f * 0.2f);
}

TEST(fv3_ahdsr, phases_and_trajectory)
{
    fv3::ahdsr_f env;
    // Each share is taken from what the earlier ones leave, in the order release, attack, decay,
    // hold: 0.1 of 100 is 10, of 90 is 9, of 81 is 8, of 73 is 7. Sustain gets the remaining 66,
    // so the phases add up to 100.
    env.setRAHDSR(100, 0.1f, 0.1f, 0.1f, 0.5f, 0.1f);
    EXPECT_EQ(env.get_release(), 10);
    EXPECT_EQ(env.get_attack(), 9);
    EXPECT_EQ(env.get_decay(), 8);
    EXPECT_EQ(env.get_hold(), 7);
    EXPECT_EQ(env.get_sustain(), 66);
    std::vector<float> y;
    for (int k = 0; k < 102; ++k)
        y.push_back(env.process(1.0f));
    // Attack is k / 9 for samples 0 to 8, and hold stays at 1 for 9 to 15. Decay falls by 0.5 / 8
    // a sample from 16, so y[23] = 1 - 7 x 0.0625 = 0.5625. Sustain runs from 24 to 89, and
    // release falls by 0.05 a sample from 90.
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_FLOAT_EQ(y[8], 8.0f / 9.0f);
    EXPECT_EQ(y[9], 1.0f);
    EXPECT_EQ(y[15], 1.0f);
    EXPECT_FLOAT_EQ(y[16], 1.0f);
    EXPECT_FLOAT_EQ(y[23], 0.5625f);
    EXPECT_FLOAT_EQ(y[24], 0.5f);
    EXPECT_FLOAT_EQ(y[89], 0.5f);
    EXPECT_FLOAT_EQ(y[90], 0.5f);
    EXPECT_FLOAT_EQ(y[99], 0.05f);
    EXPECT_EQ(y[100], 0.0f);
    EXPECT_EQ(y[101], 0.0f);

    env.setLoopMode(true);
    // Restarts the envelope, which the run above had taken past its end.
    env.init();
    for (int k = 0; k < 100; ++k)
        env.process(1.0f);
    // The first 0 is the sample after release and the second is the attack's own start, so a loop
    // repeats every 101 samples, not 100.
    EXPECT_EQ(env.process(1.0f), 0.0f);
    EXPECT_EQ(env.process(1.0f), 0.0f) << "the attack starts again at 0";
    EXPECT_FLOAT_EQ(env.process(1.0f), 1.0f / 9.0f);
}

} // namespace
