#include "effects/dynamics/waveshaper.h"

#include "support/distortion_rig.h"
#include "support/output_hash.h"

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

// ---------------------------------------------------------------------------------------------------
// The curves and the chain against their laws, written out here independently of the shaper's code.

namespace law {

double sgn(double x) { return x < 0.0 ? -1.0 : x > 0.0 ? 1.0 : 0.0; }

struct pair {
    double (*f)(double);
    double (*F)(double);
};

pair const hardclip{[](double x) { return std::min(std::max(x, -1.0), 1.0); },
                    [](double x) { return std::abs(x) <= 1.0 ? x * x / 2.0 : std::abs(x) - 0.5; }};
pair const tanh_curve{[](double x) { return std::tanh(x); }, [](double x) { return std::log(std::cosh(x)); }};
pair const sqrt_curve{[](double x) { return x / std::sqrt(x * x + 1.0); }, [](double x) { return std::sqrt(x * x + 1.0); }};
pair const sqrt_sin{[](double x) { return x / std::sqrt(x * x + 1.0) + std::sin(16.0 * x) * 0.0625; },
                    [](double x) { return std::sqrt(x * x + 1.0) + std::cos(16.0 * x) * -0.00390625; }};
// The level curves: sgn(x) |x|^p and their antiderivatives.
pair const power_3_2{[](double x) { return x * std::sqrt(std::abs(x)); },
                     [](double x) { return 0.4 * x * x * std::sqrt(std::abs(x)); }};
pair const power_2_3{[](double x) { return sgn(x) * std::pow(std::abs(x), 0.6666666666666666); },
                     [](double x) { return 0.6 * std::pow(std::abs(x), 1.6666666666666665); }};
pair const power_2{[](double x) { return x * std::abs(x); }, [](double x) { return std::abs(x * x * x) / 3.0; }};
pair const power_1_2{[](double x) { return sgn(x) * std::sqrt(std::abs(x)); },
                     [](double x) { return 2.0 / 3.0 * std::abs(x) * std::sqrt(std::abs(x)); }};

pair const curves[] = {hardclip, tanh_curve, sqrt_curve, sqrt_sin};
// Input and output stage of each level mode from "Low Levels" on; each output curve undoes its input curve.
pair const level_in[] = {power_3_2, power_2_3, power_2, power_1_2};
pair const level_out[] = {power_2_3, power_3_2, power_1_2, power_2};

// First-order antiderivative anti-aliasing of one channel: a half-sample all-pass gives the construction
// points, the antiderivative is differenced between them; points closer than 1e-5 take the curve at
// their midpoint.
struct anti_aliased {
    pair curve;
    double allpass = 0.0, previous_input = 0.0, previous_point = 0.0, previous_antiderivative = 0.0;

    double operator()(double x)
    {
        double const a = (1.0 - 0.918) / (1.0 + 0.918);
        double const ap = a * (x - allpass) + previous_input;
        double const z = 2.0 * ap - 0.5 * (x + previous_input);
        double const fz = curve.F(z);
        double const dz = z - previous_point;
        double const y = std::abs(dz) >= static_cast<double>(1e-5f) ? (fz - previous_antiderivative) / dz
                                                                     : curve.f((z + previous_point) / 2.0);
        allpass = ap;
        previous_input = x;
        previous_point = z;
        previous_antiderivative = fz;
        return y;
    }
};

double sample_period(std::uint32_t r) { return static_cast<double>(1.0f / static_cast<float>(r)); }

// The 1 Hz one-pole DC blocker at both ends of the chain.
struct dc_blocker {
    double d;
    double s = 0.0;
    explicit dc_blocker(std::uint32_t r) : d(std::exp(-2.0 * std::numbers::pi * sample_period(r))) {}
    double operator()(double x)
    {
        double const y = x - s;
        s = d * s + (1.0 - d) * x;
        return y;
    }
};

// A smoothed control: the 10 Hz one-pole in single precision, one step per sample. Being float, it
// stalls a few hundred ulps short of its target, which the output shows.
struct glide {
    float s;
    float value;
    glide(std::uint32_t r, float from) : s(std::exp(-62.831856f * (1.0f / static_cast<float>(r)))), value(from) {}
    double operator()(float target) { return value = s * value + (1.0f - s) * target; }
};

float db_to_gain(float db) { return std::exp(db * 0.115129255f); }

// What the host delivers, in parameter units; the chain path without bands, emphasis or DC modulation.
struct settings {
    int curve_type = 0;
    int level_mode = 0;
    float drive_db = 0.0f, trim_db = 0.0f, feedback = 0.0f, to_drive = 0.0f;
    int follower_law = 2;
    float attack_ms = 20.0f, release_ms = 56.0f, sensitivity_db = 0.0f;
};

void deliver(slot_rig<41>& rig, settings const& s)
{
    rig.parameters.set<p::waveshaper_type>(static_cast<float>(s.curve_type));
    rig.parameters.set<p::waveshaper_mode>(static_cast<float>(s.level_mode));
    rig.parameters.set<p::waveshaper_drive>(s.drive_db);
    rig.parameters.set<p::waveshaper_trim>(s.trim_db);
    rig.parameters.set<p::waveshaper_feedback>(s.feedback);
    rig.parameters.set<p::waveshaper_envfollow_to_drive>(s.to_drive);
    rig.parameters.set<p::waveshaper_envfollow_mode>(static_cast<float>(s.follower_law));
    rig.parameters.set<p::waveshaper_envfollow_attack>(s.attack_ms);
    rig.parameters.set<p::waveshaper_envfollow_release>(s.release_ms);
    rig.parameters.set<p::waveshaper_envfollow_sensitivity>(s.sensitivity_db);
}

// The shaper's output for the same input on both sides, from a reset: 32 samples of silence settle the
// stages first, and every smoothed control glides from its value after a reset to its target.
std::vector<double> shaper_output(settings const& s, std::vector<float> const& in, std::uint32_t r = 48000)
{
    bool const levels = s.level_mode >= low_levels && s.level_mode <= very_high_levels;
    anti_aliased curve{curves[s.curve_type]};
    anti_aliased in_stage{levels ? level_in[s.level_mode - low_levels] : hardclip};
    anti_aliased out_stage{levels ? level_out[s.level_mode - low_levels] : hardclip};
    dc_blocker in_dc(r), out_dc(r);
    glide drive(r, 1.0f), trim(r, 1.0f), feedback(r, 0.0f), drive_mod(r, 0.0f);

    float const drive_target = db_to_gain(s.drive_db);
    float const trim_target = db_to_gain(s.trim_db);
    float const fraction = static_cast<float>(static_cast<double>(s.feedback) * 0.01);
    float const feedback_target = std::copysign(0.9f * std::sqrt(std::abs(fraction)), s.feedback);
    float const drive_mod_target = std::copysign(
        static_cast<float>(30.622776 * std::sqrt(static_cast<double>(std::abs(s.to_drive)) * 0.01)), s.to_drive);
    double const attack = std::exp(-sample_period(r) / static_cast<double>(s.attack_ms * 0.001f));
    double const release = std::exp(-sample_period(r) / static_cast<double>(s.release_ms * 0.001f));
    double const sensitivity = db_to_gain(s.sensitivity_db);

    double env = 0.0, p = 0.0;
    std::vector<double> out;
    for (std::size_t i = 0; i < 32 + in.size(); ++i) {
        double x = in_dc(i < 32 ? 0.0f : in[i - 32]);
        if (levels)
            x = in_stage(x);

        env = x + (env < x ? attack : release) * (env - x);
        double e = std::min(std::abs(env) * sensitivity, 1.0);
        e = s.follower_law == 0 ? std::sqrt(e) : s.follower_law == 2 ? e * e : s.follower_law == 3 ? e * e * e : e;

        double d = drive(drive_target);
        double k = trim(trim_target) / d;
        double const fb = feedback(feedback_target);
        double const m_d = drive_mod(drive_mod_target);
        if (m_d != 0.0) {
            double const q = 1.0 + std::abs(m_d) * e;
            d = m_d > 0.0 ? d * q : d / q;
            k = m_d > 0.0 ? k / q : k * q;
        }
        // Both sides alike: the other side's envelope is this one's.
        double const u = d * x + fb * p + 0.02338089860016969 * m_d * fb * p * e;
        p = s.level_mode == normal_no_aa ? curve.curve.f(u) : curve(u);
        double y = k * p;
        if (levels)
            y = out_stage(y);
        y = out_dc(y);
        if (i >= 32)
            out.push_back(y);
    }
    return out;
}

// `in` after `silence` samples of it, long enough for the controls to stall at their targets.
std::vector<float> after_silence(std::size_t silence, std::vector<float> const& in)
{
    std::vector<float> padded(silence, 0.0f);
    padded.insert(padded.end(), in.begin(), in.end());
    return padded;
}

} // namespace law

TEST(waveshaper, every_curve_is_the_derivative_of_its_antiderivative)
{
    namespace wc = qelm::waveshaper_curves;
    struct case_ {
        char const* name;
        double (*f)(double);
        double (*F)(double);
        law::pair expected;
        double steep_below; // |x| under which the slope is too steep for a difference quotient
    };
    case_ const cases[] = {
        {"Hardclip", wc::hardclip::f, wc::hardclip::antiderivative, law::hardclip, 0.0},
        {"Tanh", wc::tanh_curve::f, wc::tanh_curve::antiderivative, law::tanh_curve, 0.0},
        {"Sqrt", wc::sqrt_curve::f, wc::sqrt_curve::antiderivative, law::sqrt_curve, 0.0},
        {"SqrtSin", wc::sqrt_sin_curve::f, wc::sqrt_sin_curve::antiderivative, law::sqrt_sin, 0.0},
        {"|x|^1.5", wc::power_3_2::f, wc::power_3_2::antiderivative, law::power_3_2, 0.0},
        {"|x|^(2/3)", wc::power_2_3::f, wc::power_2_3::antiderivative, law::power_2_3, 0.01},
        {"x|x|", wc::power_2::f, wc::power_2::antiderivative, law::power_2, 0.0},
        {"sqrt|x|", wc::power_1_2::f, wc::power_1_2::antiderivative, law::power_1_2, 0.01},
    };
    std::vector<double> points;
    for (double x = -3.0; x <= 3.0; x += 0.0137)
        points.push_back(x);
    for (double x : {-25.0, -19.99, -7.5, 7.5, 20.01, 25.0})
        points.push_back(x);

    for (auto const& c : cases) {
        for (double x : points) {
            // Values against the law: the same formulas, so a few ulps.
            EXPECT_NEAR(c.f(x), c.expected.f(x), 1e-14 * std::max(1.0, std::abs(x))) << c.name << " f at " << x;
            EXPECT_NEAR(c.F(x), c.expected.F(x), 1e-14 * std::max(1.0, x * x)) << c.name << " F at " << x;
            // d/dx F by a central difference: h = 1e-5 leaves a truncation of h² F''' / 6 and a rounding
            // of about 1e-16 |F| / h, both well under 1e-7 for these curves (SqrtSin's F''' reaches 16).
            if (std::abs(x) < c.steep_below || std::abs(std::abs(x) - 1.0) < 1e-4)
                continue;
            double const h = 1e-5;
            double const slope = (c.F(x + h) - c.F(x - h)) / (2.0 * h);
            EXPECT_NEAR(slope, c.f(x), 1e-7 * std::max(1.0, std::abs(x))) << c.name << " d/dx F at " << x;
        }
    }
    // Each level mode's output curve undoes its input curve.
    for (double x : points) {
        EXPECT_NEAR(wc::power_2_3::f(wc::power_3_2::f(x)), x, 1e-14 * std::max(1.0, std::abs(x))) << x;
        EXPECT_NEAR(wc::power_1_2::f(wc::power_2::f(x)), x, 1e-14 * std::max(1.0, std::abs(x))) << x;
    }
}

// Tolerance of the sample-by-sample comparisons: the float output, and a few ulps of F over dz ≥ 1e-5.
double sample_tolerance(double want) { return 2e-7 * std::max(1.0, std::abs(want)); }

TEST(waveshaper, anti_aliased_curves_and_level_modes_follow_the_law_sample_by_sample)
{
    // Bands off and no modulation leave DC blocker, input level curve, drive, curve, compensation
    // trim / drive, output level curve, DC blocker; the bells at 0 dB are exact identities. The last
    // case is slow and quiet enough for the construction points to come closer than 1e-5 near its peaks.
    struct case_ {
        int curve_type;
        int level_mode;
        float drive_db;
        double amplitude;
        double hz;
    };
    case_ const cases[] = {
        {hardclip, normal, 12.0f, 0.5, 1000.0},         {tanh_curve, normal, 6.0f, 0.7, 3000.0},
        {sqrt_curve, normal, 20.0f, 0.3, 500.0},        {sqrt_sin, normal, 6.0f, 0.9, 200.0},
        {tanh_curve, normal_no_aa, 6.0f, 0.7, 1000.0},  {tanh_curve, low_levels, 6.0f, 0.5, 1000.0},
        {hardclip, high_levels, 3.0f, 0.8, 700.0},      {sqrt_curve, very_low_levels, 12.0f, 0.6, 2000.0},
        {sqrt_sin, very_high_levels, 0.0f, 0.4, 300.0}, {sqrt_sin, normal, 0.0f, 0.01, 20.0},
    };
    for (auto const& c : cases) {
        law::settings s;
        s.curve_type = c.curve_type;
        s.level_mode = c.level_mode;
        s.drive_db = c.drive_db;
        auto rig = shaper(c.curve_type, c.level_mode);
        law::deliver(rig, s);
        auto const in = law::after_silence(2400, sine(c.hz, rate, 4800, c.amplitude));
        auto const out = rig.render(in).left;
        auto const want = law::shaper_output(s, in);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], want[i], sample_tolerance(want[i]))
                << "curve " << c.curve_type << ", mode " << c.level_mode << ", sample " << i;
    }
}

TEST(waveshaper, the_follower_law_shapes_the_drive_modulation_after_level_steps)
{
    // 30 dB of drive holds "Hardclip" at ±1 throughout, so each output sample is ±trim / (D q): it reads
    // the drive modulation q = 1 + m_d e directly. The follower runs on the DC-blocked signed input with
    // e = law(min(|env| × sensitivity, 1)); a step up to 0.8 shows its attack, a step down to -0.3 its
    // release through zero.
    struct case_ {
        int law;
        float attack_ms, release_ms, sensitivity_db, to_drive;
    };
    case_ const cases[] = {
        {0, 5.0f, 40.0f, 0.0f, 100.0f},    // sqrt(exp)
        {1, 1.0f, 300.0f, 6.0f, 50.0f},    // exp, held at 1 while |env| is above 0.5
        {2, 20.0f, 56.0f, 0.0f, 100.0f},   // exp^2
        {3, 180.0f, 10.0f, 12.0f, -100.0f}, // exp^3, dividing the drive
        {9, 2.0f, 100.0f, -6.0f, 25.0f},   // a future choice acts as "exp"
    };
    std::vector<float> steps(1500, 0.8f);
    steps.resize(4000, -0.3f);
    auto const in = law::after_silence(12000, steps);
    for (auto const& c : cases) {
        law::settings s;
        s.drive_db = 30.0f;
        s.follower_law = c.law;
        s.attack_ms = c.attack_ms;
        s.release_ms = c.release_ms;
        s.sensitivity_db = c.sensitivity_db;
        s.to_drive = c.to_drive;
        auto rig = shaper(hardclip, normal_no_aa);
        law::deliver(rig, s);
        auto const out = rig.render(in).left;
        auto const want = law::shaper_output(s, in);
        auto const unmodulated = law::shaper_output(law::settings{.drive_db = 30.0f}, in);
        double largest = 0.0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_NEAR(out[i], want[i], sample_tolerance(want[i])) << "law " << c.law << ", sample " << i;
            largest = std::max(largest, std::abs(db(want[i] / unmodulated[i])));
        }
        EXPECT_GT(largest, 10.0) << "law " << c.law << ": the modulation must be large to tell anything";
    }
}

TEST(waveshaper, feedback_adds_the_previous_output_to_the_curve_input)
{
    // In the linear part of "Hardclip" the curve input is u = D x + fb p with p the previous curve output:
    // a one-pole of coefficient fb = 0.9 sqrt(|v| / 100) with the sign of v, so an impulse rings as
    // D fb^n, scaled by trim / D at the output.
    struct case_ {
        float feedback;
        float drive_db;
        float trim_db;
        float impulse;
    };
    case_ const cases[] = {{100.0f, 0.0f, 0.0f, 0.5f}, {-25.0f, 0.0f, 0.0f, 0.5f}, {6.25f, 0.0f, 0.0f, 0.9f},
                           {64.0f, 12.0f, -6.0f, 0.05f}};
    for (auto const& c : cases) {
        law::settings s;
        s.feedback = c.feedback;
        s.drive_db = c.drive_db;
        s.trim_db = c.trim_db;
        auto rig = shaper(hardclip, normal_no_aa);
        law::deliver(rig, s);
        std::vector<float> impulse(400, 0.0f);
        impulse[0] = c.impulse;
        auto const in = law::after_silence(12000, impulse);
        auto const out = rig.render(in).left;
        auto const want = law::shaper_output(s, in);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], want[i], sample_tolerance(want[i])) << "feedback " << c.feedback << ", sample " << i;
        EXPECT_GT(std::abs(out[12001]), 0.2 * std::abs(out[12000])) << "the tail rings for " << c.feedback;
    }
}

TEST(waveshaper, emphasis_modulation_takes_effect_at_the_next_refresh)
{
    // The bells are recomputed when the sample counter (which the 32-sample warm-up advances too) is a
    // multiple of the refresh interval: 16 at 44.1 and 48 kHz, doubling per doubling of the rate, 8
    // below 44.1 kHz. A step arrives at a counter of 1 modulo 64; the follower moves at once, but the
    // output leaves that of an unmodulated shaper only at the first refresh after it, interval - 1
    // samples later. Until then both run 0 dB bells, bit for bit alike. The curve must bend: around a
    // linear one the bell and its inverse cancel exactly even while they change.
    struct case_ {
        std::uint32_t rate;
        std::size_t interval;
    };
    case_ const cases[] = {{22050, 8}, {32000, 8}, {44100, 16}, {48000, 16}, {88200, 32}, {96000, 32}, {192000, 64}};
    for (auto const& c : cases) {
        std::size_t const warm_up = 32;
        std::size_t onset = c.rate / 4;
        while ((warm_up + onset) % 64 != 1)
            ++onset;
        std::vector<float> in(onset, 0.0f);
        in.resize(onset + 200, 0.4f);

        std::vector<float> outs[2];
        for (int modulated : {0, 1}) {
            auto rig = shaper(tanh_curve, normal_no_aa, c.rate);
            rig.parameters.set<p::waveshaper_envfollow_mode>(1.0f);
            rig.parameters.set<p::waveshaper_envfollow_attack>(1.0f);
            rig.parameters.set<p::waveshaper_envfollow_to_emphasis_amount>(modulated ? 100.0f : 0.0f);
            outs[modulated] = rig.render(in).left;
        }
        std::size_t first = 0;
        while (first < in.size() && outs[0][first] == outs[1][first])
            ++first;
        EXPECT_EQ(first, onset + c.interval - 1) << c.rate << " Hz";
        ASSERT_LT(first, in.size());
        EXPECT_GT(std::abs(outs[1][first] - outs[0][first]), 1e-4) << c.rate << " Hz: the refresh shows";
    }
}

// The exact output of the slot over loud and quiet noise with the follower driving the drive, the
// emphasis and the offset, feedback on, the shape and the follower's law changed mid-stream, in calls
// of 1, 7, 64 and 333 frames. Pinned on the straightforward loop: a faster body must keep every bit.
TEST(waveshaper, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<41>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float type, drive_db, feedback, sensitivity_db, mode, to_drive, to_dc, to_emphasis;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::waveshaper_type>(s.type);
            r.parameters.set<p::waveshaper_drive>(s.drive_db);
            r.parameters.set<p::waveshaper_feedback>(s.feedback);
            r.parameters.set<p::waveshaper_envfollow_sensitivity>(s.sensitivity_db);
            r.parameters.set<p::waveshaper_envfollow_mode>(s.mode);
            r.parameters.set<p::waveshaper_envfollow_to_drive>(s.to_drive);
            r.parameters.set<p::waveshaper_envfollow_to_dc>(s.to_dc);
            r.parameters.set<p::waveshaper_envfollow_to_emphasis_amount>(s.to_emphasis);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 13);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.03f, 31);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({2.0f, 12.0f, 40.0f, 6.0f, 0.0f, 50.0f, 30.0f, 20.0f})},
         {3000, apply({3.0f, -6.0f, -60.0f, -3.0f, 3.0f, -80.0f, 0.0f, -40.0f})}},
    };
    auto const hash = output_hash::hash_runs<41>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x73e0ea171ea3fd39ull) << std::hex << hash;
}

// The exact output at the edges of the arithmetic (impulses, signed zeros, subnormals, a burst of NaN
// and infinities), in calls of 128 frames and of drawn sizes: the defaults, every curve plain and
// anti-aliased, every level mode, splitting and removing bands, the emphasis and every modulation,
// extreme drive and feedback, and oversampling, moved mid-stream.
TEST(waveshaper, output_bits_at_the_edges_are_pinned)
{
    using rig = slot_rig<41>;
    using change = output_hash::rig_change<rig>;
    auto const shape = [](float type, float mode, float drive_db, float feedback) {
        return [=](rig& r) {
            r.parameters.set<p::waveshaper_type>(type);
            r.parameters.set<p::waveshaper_mode>(mode);
            r.parameters.set<p::waveshaper_drive>(drive_db);
            r.parameters.set<p::waveshaper_feedback>(feedback);
        };
    };
    auto const tone = [](float amount_db, float note, float q, float balance, float trim_db) {
        return [=](rig& r) {
            r.parameters.set<p::waveshaper_emphasis_amount>(amount_db);
            r.parameters.set<p::waveshaper_emphasis_freq>(note);
            r.parameters.set<p::waveshaper_emphasis_q>(q);
            r.parameters.set<p::waveshaper_drive_balance>(balance);
            r.parameters.set<p::waveshaper_trim>(trim_db);
        };
    };
    auto const follower = [](float mode, float sensitivity_db, float to_drive, float to_dc, float to_freq,
                             float to_amount) {
        return [=](rig& r) {
            r.parameters.set<p::waveshaper_envfollow_mode>(mode);
            r.parameters.set<p::waveshaper_envfollow_sensitivity>(sensitivity_db);
            r.parameters.set<p::waveshaper_envfollow_attack>(1.0f);
            r.parameters.set<p::waveshaper_envfollow_release>(300.0f);
            r.parameters.set<p::waveshaper_envfollow_to_drive>(to_drive);
            r.parameters.set<p::waveshaper_envfollow_to_dc>(to_dc);
            r.parameters.set<p::waveshaper_envfollow_to_emphasis_freq>(to_freq);
            r.parameters.set<p::waveshaper_envfollow_to_emphasis_amount>(to_amount);
        };
    };
    auto const bands = [](float lo_mode, float lo_note, float hi_mode, float hi_note, float gain_db) {
        return [=](rig& r) {
            r.parameters.set<p::waveshaper_lo_mode>(lo_mode);
            r.parameters.set<p::waveshaper_band_lo>(lo_note);
            r.parameters.set<p::waveshaper_hi_mode>(hi_mode);
            r.parameters.set<p::waveshaper_band_hi>(hi_note);
            r.parameters.set<p::waveshaper_band_gain>(gain_db);
        };
    };
    auto const oversampling = [](float choice) {
        return [=](rig& r) { r.parameters.set<p::waveshaper_oversampling>(choice); };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, shape(hardclip, normal_no_aa, 30.0f, 100.0f)},
         {4000, shape(sqrt_curve, normal_no_aa, -30.0f, -100.0f)},
         {8000, shape(sqrt_sin, normal_no_aa, 12.0f, 50.0f)},
         {8000, tone(30.0f, 100.0f, 10.0f, 100.0f, 20.0f)},
         {14000, shape(tanh_curve, normal_no_aa, 0.0f, 0.0f)},
         {14000, tone(-30.0f, 20.0f, 0.01f, -100.0f, -20.0f)},
         {19000, shape(tanh_curve, normal_no_aa, 6.0f, 0.0f)}},
        {{0, shape(tanh_curve, normal, 18.0f, 30.0f)},
         {0, follower(0.0f, 20.0f, 100.0f, -100.0f, 100.0f, -100.0f)},
         {5000, shape(hardclip, low_levels, 0.0f, -70.0f)},
         {10000, shape(sqrt_sin, high_levels, 24.0f, 90.0f)},
         {10000, follower(3.0f, -20.0f, -100.0f, 100.0f, -100.0f, 100.0f)},
         {15000, shape(sqrt_curve, very_low_levels, -12.0f, 10.0f)},
         {20000, shape(tanh_curve, very_high_levels, 9.0f, -20.0f)},
         {20000, follower(1.0f, 6.0f, 40.0f, 20.0f, 0.0f, 10.0f)}},
        {{0, bands(4.0f, 60.0f, 3.0f, 100.0f, 6.0f)},
         {0, tone(12.0f, 80.0f, 2.0f, 30.0f, 0.0f)},
         {6000, bands(13.0f, 70.0f, 16.0f, 110.0f, -20.0f)},
         {6000, shape(hardclip, normal, 20.0f, 0.0f)},
         {12000, bands(8.0f, 123.0f, 9.0f, 22.6f, 20.0f)},
         {12000, shape(sqrt_sin, very_low_levels, 3.0f, -40.0f)},
         {18000, bands(1.0f, 15.5f, 1.0f, 135.0f, 0.0f)}},
        {{0, oversampling(1.0f)},
         {0, shape(tanh_curve, normal, 12.0f, 20.0f)},
         {0, follower(2.0f, 0.0f, 50.0f, 30.0f, 20.0f, -40.0f)},
         {9000, oversampling(2.0f)},
         {9000, shape(sqrt_curve, low_levels, 6.0f, -30.0f)},
         {17000, oversampling(0.0f)}},
    };
    auto const hash = output_hash::hash_edge_runs<41>(runs);
    EXPECT_EQ(hash, 0x67a05a982a296f86ull) << std::hex << hash;
}

} // namespace
