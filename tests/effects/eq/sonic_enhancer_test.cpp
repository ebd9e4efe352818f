// The phase-and-level enhancer: near-flat at its defaults (an all-pass, a DC remover and a low-pass near
// the top of the band), independent noise within 2^-16 on each output, the contour and process weights
// with the level factor, the drive undone at the output, a reset that plays as a fresh effect, and 700 Hz
// sections held below half the rate.

#include "effects/eq/sonic_enhancer.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;

constexpr double noise_amplitude = 1.0 / 65536.0;

struct settings {
    float drive = 0.0f, contour = 0.0f, process = 0.0f, cv = 40.0f;
};

void apply(slot_rig<20>& rig, settings const& s)
{
    rig.parameters.set<p::bbe_drive>(s.drive);
    rig.parameters.set<p::bbe_low_contour>(s.contour);
    rig.parameters.set<p::bbe_process>(s.process);
    rig.parameters.set<p::bbe_cv>(s.cv);
}

// The linear parts of the law at `hz`: the 700 Hz sections (Q 0.23) as analog prototypes, the DC
// remover (1 - ρ)(1 - z^-1) / (1 - (1 - ρ) z^-1) with ρ = 14.4 / fs and the trapezoidal one-pole with
// g = tan(0.48 π).
struct linear_law {
    double rate;

    std::complex<double> sections(double hz, double low_weight, double high_weight) const
    {
        auto const s = prototype_s(hz, 700.0, rate);
        double const q = 0.23;
        auto const d = s * s + s / q + 1.0;
        return low_weight / d + (s * s - s / q + 1.0) / d + high_weight * s * s / d;
    }
    std::complex<double> after(double hz) const
    {
        double const rho = 14.4 / rate;
        std::complex<double> const z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        auto const dc = (1.0 - rho) * (1.0 - z1) / (1.0 - (1.0 - rho) * z1);
        double const t = std::tan(std::numbers::pi * hz / rate) / std::tan(0.48 * std::numbers::pi);
        auto const lp = 1.0 / std::complex<double>(1.0, t);
        return dc * lp;
    }
};

TEST(sonic_enhancer, defaults_are_flat_within_six_hundredths_of_a_decibel)
{
    constexpr std::uint32_t rate = 48000;
    linear_law const law{rate};
    for (double hz : {20.0, 25.0, 50.0, 100.0, 700.0, 1000.0, 3000.0, 6000.0, 10000.0}) {
        slot_rig<20> rig(rate);
        double const got = gain_db_at([&](auto const& x) { return rig.render(x).left; }, hz, rate, 0.5, 1.0, 1.0);
        double const want = db(std::abs(law.sections(hz, 0.0, 0.0) * law.after(hz)));
        EXPECT_NEAR(got, want, 0.002) << hz;
        EXPECT_LE(std::abs(got), 0.06) << hz;
    }
}

TEST(sonic_enhancer, silence_gives_independent_noise_within_two_to_the_minus_16)
{
    constexpr std::uint32_t rate = 48000;
    slot_rig<20> rig(rate);
    auto const out = rig.render(std::vector<float>(rate, 0.0f));
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_LE(std::abs(out.left[i]), noise_amplitude) << i;
        ASSERT_LE(std::abs(out.right[i]), noise_amplitude) << i;
        ll += static_cast<double>(out.left[i]) * out.left[i];
        rr += static_cast<double>(out.right[i]) * out.right[i];
        lr += static_cast<double>(out.left[i]) * out.right[i];
    }
    // Uniform in ±2^-16: an RMS of 2^-16 / sqrt(3); the two outputs uncorrelated.
    double const n = static_cast<double>(out.left.size());
    EXPECT_NEAR(std::sqrt(ll / n), noise_amplitude / std::sqrt(3.0), 0.02 * noise_amplitude);
    EXPECT_NEAR(std::sqrt(rr / n), noise_amplitude / std::sqrt(3.0), 0.02 * noise_amplitude);
    EXPECT_LT(std::abs(lr) / std::sqrt(ll * rr), 0.02);
}

// With the contour and process weights on, out = after(f) (k_l LP + AP + k_p L HP) m / drive, where the
// level factor L settles at 1 - k_v mean|m| (the drive m = x 2^(drive/6) enters only there): a quiet
// signal gets the high part added with weight about k_p, a loud one with |m| beyond 1 / k_v drives L
// negative and subtracts it.
TEST(sonic_enhancer, contour_and_process_weights_follow_the_level_factor)
{
    struct case_ {
        settings s;
        double hz;
        double amplitude;
    };
    case_ const cases[] = {
        {{0.0f, 0.0f, 100.0f, 40.0f}, 5000.0, 0.01}, // quiet: weight about 5
        {{0.0f, 0.0f, 100.0f, 40.0f}, 5000.0, 0.9},  // loud: L below 0
        {{12.0f, 0.0f, 60.0f, 40.0f}, 3000.0, 0.1},  // the drive moves L only
        {{0.0f, 100.0f, 0.0f, 40.0f}, 100.0, 0.3},   // contour 100: k_l = 5
        {{-6.0f, 50.0f, 100.0f, 100.0f}, 900.0, 0.2},
    };
    constexpr std::uint32_t rate = 48000;
    linear_law const law{rate};
    for (auto const& c : cases) {
        slot_rig<20> rig(rate);
        apply(rig, c.s);
        double const gain = std::pow(2.0, c.s.drive / 6.0);
        std::size_t const settle = rate * 3; // L settles with a 70 ms time constant
        std::size_t const count = whole_periods(c.hz, rate, rate / 2);
        auto const x = distortion_rig::sine(c.hz, rate, settle + count, c.amplitude);
        auto const out = rig.render(x);
        double mean = 0.0;
        for (std::size_t i = settle; i < settle + count; ++i)
            mean += std::abs(static_cast<double>(x[i]) * gain);
        mean /= static_cast<double>(count);
        double const level = 1.0 - c.s.cv * 0.05 * mean;
        double const want =
            std::abs(law.sections(c.hz, c.s.contour * 0.05, c.s.process * 0.05 * level) * law.after(c.hz));
        double const got = distortion_rig::amplitude_at(out.left, settle, count, c.hz, rate)
            / distortion_rig::amplitude_at(x, settle, count, c.hz, rate);
        EXPECT_NEAR(got, want, 0.003 * want + 1e-4) << "drive " << c.s.drive << ", contour " << c.s.contour
                                                   << ", process " << c.s.process << ", amplitude " << c.amplitude;
        if (c.amplitude == 0.9) {
            EXPECT_LT(level, 0.0);
        }
    }
}

// At the defaults every part is linear: +24 dB in (x16) and out (/16) leaves the output as it was, but
// for the independent noise.
TEST(sonic_enhancer, drive_is_undone_at_the_output)
{
    constexpr std::uint32_t rate = 44100;
    auto const x = distortion_rig::sine(440.0, rate, 20000, 0.05);
    slot_rig<20> plain(rate);
    slot_rig<20> driven(rate);
    apply(driven, {24.0f});
    auto const a = plain.render(x);
    auto const b = driven.render(x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(a.left[i], b.left[i], 2.0 * noise_amplitude + 1e-6) << i;
}

// A reset (the host preparing again) clears the memories and the level states and starts the noise
// again: the output after it is a fresh effect's, bit for bit, noise included.
TEST(sonic_enhancer, a_reset_plays_as_a_fresh_effect)
{
    constexpr std::uint32_t rate = 48000;
    auto const x = distortion_rig::sine(200.0, rate, 9600, 0.7);
    std::vector<float> const first(x.begin(), x.begin() + 4800);
    std::vector<float> const second(x.begin() + 4800, x.end());
    slot_rig<20> reset_between(rate);
    slot_rig<20> fresh(rate);
    apply(reset_between, {3.0f, 40.0f, 80.0f, 40.0f});
    apply(fresh, {3.0f, 40.0f, 80.0f, 40.0f});
    reset_between.render(first);
    reset_between.effect->reset(reset_between.context);
    auto const a = reset_between.render(second);
    auto const b = fresh.render(second);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// Mended: below 1400 Hz the 700 Hz sections would be designed beyond half the rate, where their poles
// leave the unit circle. They sit at 0.45 of the rate there; at 12345 Hz nothing moves.
TEST(sonic_enhancer, sections_stay_below_half_the_rate)
{
    struct case_ {
        std::uint32_t rate;
        double split_hz;
    };
    case_ const cases[] = {{1000, 450.0}, {1234, 555.3}, {1400, 630.0}, {12345, 700.0}, {48000, 700.0}};
    for (auto const& c : cases) {
        slot_rig<20> rig(c.rate);
        apply(rig, {24.0f, 100.0f, 100.0f, 0.0f});
        EXPECT_NEAR(rig.effect->split_frequency(), c.split_hz, 1e-9) << c.rate;
        // An impulse dies away to the noise floor.
        auto const out = rig.render(impulse(static_cast<std::size_t>(c.rate) * 20, 0.5f));
        EXPECT_LE(peak(out.left, c.rate * 10), 2.0f * static_cast<float>(noise_amplitude)) << c.rate;
    }
}

} // namespace
