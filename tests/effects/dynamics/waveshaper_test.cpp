#include "effects/dynamics/waveshaper.h"

#include "support/distortion_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using namespace distortion_rig;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

enum curve { hardclip, tanh_curve, sqrt_curve, sqrt_sin };
enum mode { normal_no_aa, normal, low_levels, high_levels, very_low_levels, very_high_levels };

float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

// A shaper with bands off, no modulation, 0 dB everywhere, and the given curve and level mode.
slot_rig<41> shaper(int curve_type, int level_mode, std::uint32_t r = 48000)
{
    slot_rig<41> rig(r);
    rig.parameters.set<p::waveshaper_type>(static_cast<float>(curve_type));
    rig.parameters.set<p::waveshaper_mode>(static_cast<float>(level_mode));
    return rig;
}

TEST(waveshaper, reports_its_latency_per_level_mode_and_oversampling)
{
    // At its own rate "Normal" is 1 sample late, the level modes 3; the wrapper pads to its factor and
    // adds its filters (31 host samples at 2x and 48 kHz).
    struct case_ {
        int level_mode;
        int oversampling;
        std::uint32_t host_samples;
    };
    for (auto c : {case_{normal, 0, 1}, case_{normal, 1, 32}, case_{low_levels, 1, 33}, case_{normal_no_aa, 1, 31},
                   case_{very_high_levels, 0, 3}, case_{7, 0, 0}}) {
        auto rig = shaper(hardclip, c.level_mode);
        rig.parameters.set<p::waveshaper_oversampling>(static_cast<float>(c.oversampling));
        rig.render(sine(1000.0, rate, 256));
        EXPECT_EQ(rig.context.latency, c.host_samples) << "mode " << c.level_mode << " oversampling " << c.oversampling;
    }
}

TEST(waveshaper, neutral_settings_pass_a_sine_unchanged)
{
    // "Hardclip" within ±1 is the identity; what is left are the two 1 Hz DC blockers.
    for (double amplitude : {0.5, 0.99}) {
        auto rig = shaper(hardclip, normal_no_aa);
        auto const out = rig.render(sine(1000.0, rate, 9600, amplitude));
        EXPECT_NEAR(db(amplitude_at(out.left, 4800, 4800, 1000.0, rate) / amplitude), 0.0, 0.01) << amplitude;
        EXPECT_NEAR(db(amplitude_at(out.right, 4800, 4800, 1000.0, rate) / amplitude), 0.0, 0.01) << amplitude;
    }
}

TEST(waveshaper, the_anti_aliased_stage_is_its_construction_filter_where_the_curve_is_linear)
{
    // Inside ±1 the difference quotient of x²/2 is the mean of two construction points, so "Normal"
    // differs from "Normal no AA" by the linear filter (2 A(z) − (1 + z⁻¹) / 2) (1 + z⁻¹) / 2, A the
    // all-pass of coefficient 0.04275: a lag of 1.84 samples at low frequencies (the reported latency is
    // 1 sample) and a lift of a few tenths of a dB towards the top.
    double const a = 0.04275286757038586;
    for (double hz : {1000.0, 5000.0, 12000.0}) {
        std::complex<double> const z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        auto const allpass = (a + z1) / (1.0 + a * z1);
        auto const expected = (2.0 * allpass - 0.5 * (1.0 + z1)) * (1.0 + z1) * 0.5;

        auto const in = sine(hz, rate, 9600, 0.3);
        std::complex<double> spectra[2];
        int at = 0;
        for (int level_mode : {normal_no_aa, normal}) {
            auto rig = shaper(hardclip, level_mode);
            auto const out = rig.render(in).left;
            std::complex<double> sum{};
            for (std::size_t i = 4800; i < 9600; ++i)
                sum += static_cast<double>(out[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
            spectra[at++] = sum;
        }
        auto const measured = spectra[1] / spectra[0];
        EXPECT_NEAR(db(std::abs(measured)), db(std::abs(expected)), 0.001) << hz;
        EXPECT_NEAR(std::arg(measured), std::arg(expected), 1e-4) << hz;
    }
}

TEST(waveshaper, driven_hardclip_tops_are_flat_at_trim_over_drive)
{
    // +20 dB of drive clips a 0.5 sine at 1 for most of each cycle; the output divides by the side's
    // drive and multiplies by the trim. Balance +100 drives the left side by 0.3 and the right by 1.7
    // times the drive. Tolerance: the 1 Hz output DC blocker tilts a 1 kHz square's tops by ±0.16 %.
    struct case_ {
        float drive_db;
        float trim_db;
        float balance;
    };
    for (auto c : {case_{20.0f, 0.0f, 0.0f}, case_{20.0f, -6.0f, 0.0f}, case_{20.0f, 6.0f, 0.0f},
                   case_{20.0f, 0.0f, 100.0f}, case_{12.0f, -3.0f, -50.0f}}) {
        auto rig = shaper(hardclip, normal_no_aa);
        rig.parameters.set<p::waveshaper_drive>(c.drive_db);
        rig.parameters.set<p::waveshaper_trim>(c.trim_db);
        rig.parameters.set<p::waveshaper_drive_balance>(c.balance);
        // A second for the DC blockers' onset transient to die away (to 1e-5 of the level).
        auto const out = rig.render(sine(1000.0, rate, 52800, 0.5));
        double const drive = std::pow(10.0, c.drive_db / 20.0);
        double const balance = 1.0 + 0.007 * c.balance;
        for (int side = 0; side < 2; ++side) {
            auto const& y = side == 0 ? out.left : out.right;
            double const d = drive * (side == 0 ? 2.0 - balance : balance);
            double const top = std::pow(10.0, c.trim_db / 20.0) / d;
            EXPECT_NEAR(peak(y, 48000), top, top * 0.0025) << c.trim_db << " side " << side;
            int flat = 0;
            for (std::size_t i = 48000; i < y.size(); ++i)
                flat += std::abs(std::abs(y[i]) - top) < top * 0.0035;
            double const clipped = 1.0 - 2.0 / std::numbers::pi * std::asin(1.0 / (0.5 * d));
            EXPECT_GT(flat, 0.95 * clipped * 4800) << c.trim_db << " side " << side << ": clipped tops are flat";
        }
    }
}

TEST(waveshaper, anti_aliasing_lowers_the_folded_harmonics)
{
    // A 5 kHz full-scale sine driven 20 dB into "Hardclip" at 48 kHz: its harmonics fold onto the odd
    // kilohertz, of which only 5 and 15 kHz are genuine. Measured with the anti-aliased form ("Normal")
    // against the plain one ("Normal no AA"): the folded energy is 6.9 dB lower in all, each folded
    // component between 4.4 dB (23 kHz, folded from 25 kHz) and 49 dB (1 kHz) lower.
    std::vector<std::vector<double>> levels;
    for (int level_mode : {normal_no_aa, normal}) {
        auto rig = shaper(hardclip, level_mode);
        rig.parameters.set<p::waveshaper_drive>(20.0f);
        auto const out = rig.render(sine(5000.0, rate, 9600, 1.0));
        std::vector<double> energy;
        for (int k = 1; k <= 23; k += 2)
            if (k != 5 && k != 15)
                energy.push_back(std::pow(amplitude_at(out.left, 4800, 4800, 1000.0 * k, rate), 2.0));
        levels.push_back(energy);
    }
    double total[2] = {};
    for (std::size_t i = 0; i < levels[0].size(); ++i) {
        EXPECT_GT(10.0 * std::log10(levels[0][i] / levels[1][i]), 4.0) << "folded component " << i;
        total[0] += levels[0][i];
        total[1] += levels[1][i];
    }
    EXPECT_GT(10.0 * std::log10(total[0] / total[1]), 6.0);
}

// Bilinear Butterworth magnitudes, as the band filters realise them.
double butterworth(int order, double corner, double hz, bool highpass)
{
    double const ratio = std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * corner / rate);
    double const r = highpass ? 1.0 / ratio : ratio;
    return 1.0 / std::sqrt(1.0 + std::pow(r, 2 * order));
}

TEST(waveshaper, bands_split_back_to_the_input_or_remove_their_band)
{
    // "HP"/"LP" choices split off a band that bypasses the curve: with a transparent curve path the two
    // sum back to the input. "LR"/"HR" remove the band; the right channel's corner is 0.9 % higher.
    struct case_ {
        int lo_mode;
        int hi_mode;
        double corner;
        double hz;
        int order;     // 0: the split sums back
        bool highpass; // of a removing band
    };
    for (auto c : {case_{4, 0, 1000.0, 300.0, 0, false}, case_{0, 3, 2000.0, 4000.0, 0, false},
                   case_{8, 8, 500.0, 800.0, 0, false}, case_{12, 0, 1000.0, 500.0, 4, true},
                   case_{9, 0, 1000.0, 700.0, 1, true}, case_{0, 13, 2000.0, 3000.0, 5, false},
                   case_{0, 16, 5000.0, 6000.0, 8, false}}) {
        auto rig = shaper(hardclip, normal_no_aa);
        rig.parameters.set<p::waveshaper_lo_mode>(static_cast<float>(c.lo_mode));
        rig.parameters.set<p::waveshaper_hi_mode>(static_cast<float>(c.hi_mode));
        rig.parameters.set<p::waveshaper_band_lo>(note_of(c.corner));
        rig.parameters.set<p::waveshaper_band_hi>(note_of(c.corner));
        auto const out = rig.render(sine(c.hz, rate, 48000, 0.25));
        double const left = amplitude_at(out.left, 24000, 24000, c.hz, rate) / 0.25;
        double const right = amplitude_at(out.right, 24000, 24000, c.hz, rate) / 0.25;
        double const expect_left = c.order == 0 ? 1.0 : butterworth(c.order, c.corner, c.hz, c.highpass);
        double const expect_right = c.order == 0 ? 1.0 : butterworth(c.order, c.corner * 1.009, c.hz, c.highpass);
        EXPECT_NEAR(db(left), db(expect_left), 0.01) << c.lo_mode << "/" << c.hi_mode << " at " << c.hz;
        EXPECT_NEAR(db(right), db(expect_right), 0.01) << c.lo_mode << "/" << c.hi_mode << " at " << c.hz;
    }
}

TEST(waveshaper, emphasis_and_its_inverse_cancel_around_a_linear_curve)
{
    struct case_ {
        float amount_db;
        double centre_hz;
        float q;
        double hz;
    };
    for (auto c : {case_{30.0f, 200.0, 0.5f, 400.0}, case_{-30.0f, 1000.0, 10.0f, 2000.0}, case_{12.0f, 6000.0, 0.01f, 9000.0}}) {
        auto rig = shaper(hardclip, normal_no_aa);
        rig.parameters.set<p::waveshaper_emphasis_amount>(c.amount_db);
        rig.parameters.set<p::waveshaper_emphasis_freq>(note_of(c.centre_hz));
        rig.parameters.set<p::waveshaper_emphasis_q>(c.q);
        double const a = 0.01; // 30 dB of boost keeps it under the clip
        auto const out = rig.render(sine(c.hz, rate, 48000, a));
        EXPECT_NEAR(db(amplitude_at(out.left, 24000, 24000, c.hz, rate) / a), 0.0, 0.01) << c.amount_db;
    }
}

TEST(waveshaper, emphasis_moves_the_distortion_into_its_band)
{
    // With the curve driven, a boost at the tone's band makes it clip harder: more third harmonic.
    std::vector<double> third;
    for (float amount : {-20.0f, 0.0f, 20.0f}) {
        auto rig = shaper(tanh_curve, normal_no_aa);
        rig.parameters.set<p::waveshaper_emphasis_amount>(amount);
        rig.parameters.set<p::waveshaper_emphasis_freq>(note_of(500.0)); // centre at 1 kHz
        auto const out = rig.render(sine(1000.0, rate, 9600, 0.5));
        third.push_back(amplitude_at(out.left, 4800, 4800, 3000.0, rate));
    }
    EXPECT_LT(third[0] * 4.0, third[1]);
    EXPECT_LT(third[1] * 4.0, third[2]);
}

TEST(waveshaper, dc_modulation_ignores_its_sign)
{
    for (float v : {30.0f, 100.0f}) {
        std::vector<std::vector<float>> outs;
        for (float sign : {1.0f, -1.0f}) {
            auto rig = shaper(sqrt_sin, normal);
            rig.parameters.set<p::waveshaper_envfollow_to_dc>(sign * v);
            rig.parameters.set<p::waveshaper_drive>(6.0f);
            outs.push_back(rig.render(sine(220.0, rate, 4800, 0.7)).left);
        }
        EXPECT_EQ(outs[0], outs[1]) << v;
    }
}

TEST(waveshaper, silence_stays_exact_silence_for_every_curve_and_level_mode)
{
    for (int curve_type = 0; curve_type < 4; ++curve_type) {
        for (int level_mode = 0; level_mode < 6; ++level_mode) {
            auto rig = shaper(curve_type, level_mode);
            rig.parameters.set<p::waveshaper_drive>(30.0f);
            auto const out = rig.render(std::vector<float>(1000, 0.0f));
            EXPECT_EQ(peak(out.left), 0.0f) << curve_type << "/" << level_mode;
        }
    }
}

TEST(waveshaper, a_change_of_curve_warms_up_without_a_spike)
{
    // "Sqrt" has F(0) = 1: a stage cleared without the warm-up would divide a jump of about 1 by the
    // first small step. Switching curves under a quiet signal stays within twice its level (the steepest
    // slope, "SqrtSin" at 0).
    for (int to : {sqrt_curve, sqrt_sin}) {
        for (int level_mode : {normal, low_levels}) {
            auto rig = shaper(tanh_curve, level_mode);
            auto const in = sine(100.0, rate, 4800, 0.01);
            rig.render(in);
            rig.parameters.set<p::waveshaper_type>(static_cast<float>(to));
            auto const out = rig.render(in, 7);
            EXPECT_LT(peak(out.left), 0.025f) << to << "/" << level_mode;
        }
    }
}

TEST(waveshaper, low_rates_and_extreme_settings_stay_stable)
{
    // Emphasis centre up to 5 × 6 kHz and band corners up to 20 kHz × 1.009 lie beyond half of these
    // rates; every corner is held under 0.49 of the rate. Future choices of every list act as named ones.
    struct case_ {
        std::uint32_t rate;
        int curve_type;
        int level_mode;
        int band_mode;
    };
    for (auto c : {case_{32000, sqrt_sin, very_low_levels, 8}, case_{22050, tanh_curve, normal, 16},
                   case_{12345, hardclip, high_levels, 12}, case_{1234, 39, 39, 31}, case_{44100, 7, 0, 20}}) {
        auto rig = shaper(c.curve_type, c.level_mode, c.rate);
        rig.parameters.set<p::waveshaper_emphasis_freq>(note_of(6000.0));
        rig.parameters.set<p::waveshaper_emphasis_amount>(30.0f);
        rig.parameters.set<p::waveshaper_envfollow_to_emphasis_freq>(100.0f);
        rig.parameters.set<p::waveshaper_envfollow_to_emphasis_amount>(100.0f);
        rig.parameters.set<p::waveshaper_envfollow_to_drive>(100.0f);
        rig.parameters.set<p::waveshaper_envfollow_sensitivity>(20.0f);
        rig.parameters.set<p::waveshaper_feedback>(100.0f);
        rig.parameters.set<p::waveshaper_hi_mode>(static_cast<float>(c.band_mode));
        rig.parameters.set<p::waveshaper_lo_mode>(static_cast<float>(c.band_mode));
        rig.parameters.set<p::waveshaper_band_lo>(note_of(10000.0));
        std::vector<float> dc(static_cast<std::size_t>(c.rate), 1.0f);
        auto const out = rig.render(dc, sine(3000.0, c.rate, dc.size(), 1.0));
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << c.rate;
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), 100.0f) << c.rate;
    }
}

} // namespace
