/*
 * Checks low-pass filter designs, and the two stereo filters that run them, against independent
 * calculations. The design tests call one local helper and compare its taps with a formula in
 * double, with a step-by-step single-precision reference that must match to the bit, or with
 * properties such as unit sum, symmetry and early energy. The filter tests load a prototype with
 * reset and then step impulses or sines through, comparing each output with the tap it should
 * expose. The final test joins both filters on one prototype, so that a sine has to return at its
 * own level.
 */
#include "dsp/fir_design.h"
#include "dsp/fir_design_workspace.h"
#include "platform/pffft_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

std::vector<float> design(unsigned n, float cutoff, float beta, float offset, bool minimum_phase)
{
    std::vector<float> h(n);
    qelm::design_lowpass_fir(h.data(), n, cutoff, beta, offset, minimum_phase);
    return h;
}

// Evaluates the transform of the taps directly at one frequency, with f in cycles per sample, so
// 0.5 is the Nyquist frequency. The sum runs in double to keep its own rounding well below the
// tolerances of the callers.
double magnitude_at(std::vector<float> const& h, double f)
{
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
        s += static_cast<double>(h[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i));
    return std::abs(s);
}

TEST(fir_design, kaiser_i0_follows_the_bessel_function)
{
    EXPECT_EQ(qelm::kaiser_i0(0.0f), 1.0f);
    // The comparison is a ratio because I0 grows roughly like exp(x): at 30 it is about 7.8e11,
    // where an absolute tolerance would mean nothing.
    for (float x : {0.001f, 0.5f, 1.0f, 3.0f, 10.06126f, 14.46926f, 22.18326f, 30.0f}) {
        double const want = std::cyl_bessel_i(0.0, static_cast<double>(x));
        EXPECT_NEAR(qelm::kaiser_i0(x) / want, 1.0, 4e-6) << x;
    }
}

struct design_case {
    unsigned n;
    float cutoff;
    float beta;
    float offset;
};

// The wrapper's prototypes (normal and high quality, linear phase with and without a down filter)
// and an unwindowed odd-length filter.
design_case const design_cases[] = {
    {64, 0.205f, 10.06126f, 1.0f / 65536.0f}, {128, 0.1025f, 10.06126f, 0.0f}, {512, 0.0278125f, 14.46926f, -0.5f},
    {256, 0.2225f, 14.46926f, 0.0f},          {33, 0.3f, 0.0f, 0.0f},          {2048, 0.025625f, 10.06126f, -0.5f},
};

// The designs as first written, step by step: a fresh FFT setup, data and scratch buffers for every
// minimum-phase design. Whatever the designs reuse between calls, their taps have to stay these.
namespace reference {

// Raises z to at least 10 with gamma(z + 1) = z * gamma(z), collecting the logarithms of the
// skipped factors, then applies a Stirling-type approximation that is accurate for large z. For z
// = 1 the loop runs nine times, skipped becomes ln(9!), about 12.8, and the formula is evaluated
// at 10.
float ln_gamma(float z)
{
    float skipped = 0.0f;
    while (z < 10.0f) {
        skipped += std::log(z);
        z += 1.0f;
    }
    return 0.9189385f - skipped - 0.5f * std::log(z) + z * (std::log(z + 1.0f / (12.0f * z - 0.1f / z)) - 1.0f);
}

// Sums the series ((x / 2)^k / k!)^2, taking each term as the exponential of a logarithm so that
// neither the power nor the factorial can overflow. Entry k of the table must hold ln(k!). Zero
// returns early because ln(0) is minus infinity, and multiplying that by k = 0 would give NaN.
float bessel_i0(float x, std::array<float, 64> const& ln_factorials)
{
    if (x == 0.0f)
        return 1.0f;
    double const ln_half_x = std::log(static_cast<double>(std::fabs(x)) * 0.5);
    float sum = 0.0f;
    for (unsigned k = 0; k < ln_factorials.size(); ++k) {
        // The difference is formed in double and narrowed once. Narrowing at another point could
        // change the last bits of the window, and the taps are compared bit for bit.
        auto const exponent = static_cast<float>(static_cast<double>(k) * ln_half_x - static_cast<double>(ln_factorials[k]));
        sum += std::exp(2.0f * exponent);
    }
    return sum;
}

// Replaces the taps in place through the cepstrum: transform, logarithm of the magnitude, back to
// the cepstrum, fold onto non-negative time, transform, exponential, and back to taps. The
// response keeps its magnitude while the phase becomes the smallest one that magnitude allows.
void make_minimum_phase(float* taps, unsigned n)
{
    // Takes the smallest power of two that is at least 128 n: 64 taps give 8192 points, 33 taps
    // (4224) also give 8192, and 2048 taps give 262144. The generous padding keeps the cepstrum,
    // which has no finite length, from wrapping onto itself noticeably.
    unsigned size = 1;
    while (size < 128u * n)
        size <<= 1;
    std::size_t const doubles = 2 * static_cast<std::size_t>(size);
    PFFFTD_Setup* setup = pffftd_new_setup(static_cast<int>(size), PFFFT_COMPLEX);
    auto* x = static_cast<double*>(pffftd_aligned_malloc(doubles * sizeof(double)));
    auto* work = static_cast<double*>(pffftd_aligned_malloc(doubles * sizeof(double)));
    // ASSERT_TRUE leaves the enclosing function with a plain return, so this function has to keep
    // its void return type.
    ASSERT_TRUE(setup != nullptr && x != nullptr && work != nullptr);

    std::memset(x, 0, doubles * sizeof(double));
    for (unsigned i = 0; i < n; ++i)
        x[2 * i] = static_cast<double>(taps[i]);
    pffftd_transform_ordered(setup, x, x, work, PFFFT_FORWARD);
    for (std::size_t k = 0; k < size; ++k) {
        double const magnitude = std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
        // The floor keeps a zero in the spectrum from becoming minus infinity, which the next
        // transform would spread over the whole buffer.
        x[2 * k] = std::log(std::max(magnitude, 1e-24));
        x[2 * k + 1] = 0.0;
    }
    pffftd_transform_ordered(setup, x, x, work, PFFFT_BACKWARD);
    // PFFFT does not normalise, so a forward and a backward transform together multiply by size.
    // This factor undoes that here and again after the last transform.
    double const scale = 1.0 / static_cast<double>(size);
    std::size_t const half = size / 2;
    x[0] *= scale;
    x[1] *= scale;
    // Entries 1 to half - 1 are doubled and their mirror images above half are cleared, while 0
    // and half are their own mirrors and count once. The folded sequence transforms to the same
    // log magnitude in the real part, with the matching minimum phase in the imaginary part.
    for (std::size_t k = 1; k < half; ++k) {
        x[2 * k] *= 2.0 * scale;
        x[2 * k + 1] = 0.0;
    }
    x[2 * half] *= scale;
    x[2 * half + 1] *= scale;
    for (std::size_t k = half + 1; k < size; ++k) {
        x[2 * k] = 0.0;
        x[2 * k + 1] = 0.0;
    }
    pffftd_transform_ordered(setup, x, x, work, PFFFT_FORWARD);
    for (std::size_t k = 0; k < size; ++k) {
        // Complex exponential of the bin: the real part is the log magnitude and the imaginary
        // part the phase in radians.
        double const m = std::exp(x[2 * k]);
        double const phase = x[2 * k + 1];
        x[2 * k] = m * std::cos(phase);
        x[2 * k + 1] = m * std::sin(phase);
    }
    pffftd_transform_ordered(setup, x, x, work, PFFFT_BACKWARD);
    for (unsigned i = 0; i < n; ++i)
        taps[i] = static_cast<float>(x[2 * i] * scale);

    pffftd_aligned_free(work);
    pffftd_aligned_free(x);
    pffftd_destroy_setup(setup);
}

// Builds the sinc, applies the window, optionally converts to minimum phase and normalises last,
// because both the window and the cut back to n taps change the sum.
std::vector<float> design(unsigned n, float cutoff, float beta, float offset, bool minimum_phase)
{
    std::vector<float> taps(n);
    // Position of tap 0 relative to the centre of the sinc. With n = 64, offset 0 gives -31.5, so
    // the taps lie evenly on both sides, while offset -0.5 gives -32 and puts tap 32 exactly on
    // the centre.
    float const u = offset + 0.5f - static_cast<float>(n / 2);
    float const pi = 3.14159265358979323846f;
    for (unsigned i = 0; i < n; ++i) {
        float const t = (static_cast<float>(i) + u) * 2.0f * cutoff;
        float const a = pi * t;
        // Near the centre sin(a) / a is replaced by the first factors of its product of cosines,
        // which avoids 0 / 0 at t = 0. Below the threshold a stays under about 0.0314, so the
        // factors left out differ from 1 by less than 3e-6.
        taps[i] = std::fabs(t) < 0.01f ? std::cos(a / 2.0f) * std::cos(a / 4.0f) * std::cos(a / 8.0f) : std::sin(a) / a;
    }
    if (beta != 0.0f) {
        std::array<float, 64> ln_factorials{};
        for (unsigned k = 0; k < ln_factorials.size(); ++k)
            ln_factorials[k] = ln_gamma(static_cast<float>(k + 1));
        float const i0_beta = bessel_i0(beta, ln_factorials);
        float const nf = static_cast<float>(n);
        for (unsigned i = 0; i < n; ++i) {
            float const r = (static_cast<float>(i) + u) * 2.0f / nf;
            float const r2 = r * r;
            // An offset can push taps beyond the window, where the square root would be NaN, so
            // they take the edge value I0(0) / I0(beta). With n = 256 and offset 16 the last tap
            // has r = 143.5 * 2 / 256, about 1.12.
            float const w = r2 > 1.0f ? 1.0f / i0_beta : bessel_i0(beta * std::sqrt(1.0f - r2), ln_factorials) / i0_beta;
            taps[i] *= w;
        }
    }
    if (minimum_phase)
        make_minimum_phase(taps.data(), n);
    // Summing in float and in tap order, then multiplying by the reciprocal, is part of the
    // bit-exact result; a double sum or a direct division could round differently.
    float sum = 0.0f;
    for (unsigned i = 0; i < n; ++i)
        sum += taps[i];
    float const gain = 1.0f / sum;
    for (unsigned i = 0; i < n; ++i)
        taps[i] *= gain;
    return taps;
}

} // namespace reference

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different, and a
// NaN equals an identical NaN.
std::vector<std::uint32_t> bits_of(std::vector<float> const& h)
{
    std::vector<std::uint32_t> b(h.size());
    std::transform(h.begin(), h.end(), b.begin(), [](float x) { return std::bit_cast<std::uint32_t>(x); });
    return b;
}

TEST(fir_design, taps_are_bit_for_bit_those_of_a_fresh_design_with_and_without_a_workspace)
{
    // Lengths across the transform sizes the designs meet (2^7 to 2^18 points), in an order that goes
    // back to smaller sizes after larger ones, so a reused buffer holds the remains of a longer design.
    // A design asked for again, and neighbours that differ from one design in one argument only.
    design_case const cases[] = {
        {64, 0.205f, 10.06126f, 1.0f / 65536.0f}, {1024, 0.0208f, 21.1f, 64.0f},      {1, 0.3f, 0.0f, 0.0f},
        {33, 0.3f, 0.0f, 0.0f},                   {512, 0.0278125f, 14.46926f, -0.5f}, {2048, 0.025625f, 10.06126f, -0.5f},
        {100, 0.11f, 21.1f, 3.25f},               {256, 0.0313f, 21.1f, 16.0f},        {64, 0.205f, 10.06126f, 1.0f / 65536.0f},
        {256, 0.0313f, 21.1f, 0.0f},              {256, 0.0313f, 14.46926f, 16.0f},    {256, 0.0314f, 21.1f, 16.0f},
        {255, 0.0313f, 21.1f, 16.0f},             {1024, 0.0208f, 21.1f, 64.0f},
    };
    // Indexed by the minimum_phase flag, then by case. The reference results are all computed
    // before the first workspace exists.
    std::vector<std::vector<std::uint32_t>> want[2];
    for (bool minimum_phase : {false, true})
        for (auto const& c : cases)
            want[minimum_phase].push_back(bits_of(reference::design(c.n, c.cutoff, c.beta, c.offset, minimum_phase)));

    // An ASSERT inside the lambda returns from the lambda alone, so a mismatch in one setting
    // still lets the later settings run.
    auto check_all = [&](char const* how) {
        SCOPED_TRACE(how);
        for (bool minimum_phase : {true, false})
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                auto const& c = cases[i];
                ASSERT_EQ(bits_of(design(c.n, c.cutoff, c.beta, c.offset, minimum_phase)), want[minimum_phase][i])
                    << c.n << ' ' << minimum_phase;
            }
    };
    check_all("each design on its own");
    {
        // Nothing receives this object as an argument. Its scope decides which checks run while it
        // is alive, so moving a check across a brace changes what is tested.
        qelm::fir_design_workspace workspace;
        check_all("in one workspace");
        {
            // An inner workspace leaves the outer one in charge, also once it is gone.
            qelm::fir_design_workspace inner;
            check_all("in a nested workspace");
        }
        check_all("after a nested workspace");
    }
    check_all("after the workspace");
}

TEST(fir_design, taps_are_the_normalised_kaiser_windowed_sinc)
{
    for (auto const& c : design_cases) {
        SCOPED_TRACE(c.n);
        auto const h = design(c.n, c.cutoff, c.beta, c.offset, false);

        // Reference in double: positions i + offset + 0.5 - floor(n / 2).
        std::vector<double> want(c.n);
        double const u = c.offset + 0.5 - static_cast<double>(c.n / 2);
        for (unsigned i = 0; i < c.n; ++i) {
            double const x = i + u;
            double const a = std::numbers::pi * x * 2.0 * c.cutoff;
            double const r = x * 2.0 / c.n;
            double const window = c.beta == 0.0f ? 1.0
                                  : r * r > 1.0  ? 1.0 / std::cyl_bessel_i(0.0, double{c.beta})
                                                 : std::cyl_bessel_i(0.0, c.beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, double{c.beta});
            // The centre is hit exactly when the offset is -0.5: for n = 512, u is -256 and tap
            // 256 has a = 0.
            want[i] = (a == 0.0 ? 1.0 : std::sin(a) / a) * window;
        }
        double const sum = std::accumulate(want.begin(), want.end(), 0.0);
        // The tolerance is relative to the largest tap, since the outer taps are too close to zero
        // for a relative error of their own.
        double const peak = *std::max_element(want.begin(), want.end()) / sum;
        for (unsigned i = 0; i < c.n; ++i)
            ASSERT_NEAR(h[i], want[i] / sum, 2e-6 * peak) << i;

        EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-6);
    }
}

TEST(fir_design, taps_sum_to_one_with_and_without_minimum_phase)
{
    for (auto const& c : design_cases) {
        for (bool minimum_phase : {false, true}) {
            auto const h = design(c.n, c.cutoff, c.beta, c.offset, minimum_phase);
            // The normalising sum itself is a single-precision sum of n taps.
            EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-6 + 1e-9 * c.n) << c.n << ' ' << minimum_phase;
        }
    }
}

TEST(fir_design, offset_zero_is_exactly_symmetric_and_minus_half_peaks_at_the_middle_tap)
{
    // The lengths must be even: with an odd n, n / 2 rounds down and offset 0 no longer places the
    // taps symmetrically.
    for (unsigned n : {16u, 64u, 256u, 2048u}) {
        auto const symmetric = design(n, 0.41f / 8, 10.06126f, 0.0f, false);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ(symmetric[i], symmetric[n - 1 - i]) << n << ' ' << i;

        auto const centred = design(n, 0.41f / 8, 10.06126f, -0.5f, false);
        EXPECT_EQ(std::max_element(centred.begin(), centred.end()) - centred.begin(), n / 2) << n;
    }
}

TEST(fir_design, minimum_phase_keeps_the_magnitude_and_moves_the_energy_forward)
{
    struct mp_case {
        unsigned n;
        float cutoff;
        float beta;
    };
    for (auto const& c : {mp_case{64, 0.205f, 10.06126f}, mp_case{256, 0.1025f, 10.06126f}, mp_case{512, 0.0556f, 14.46926f}}) {
        SCOPED_TRACE(c.n);
        auto const linear = design(c.n, c.cutoff, c.beta, 0.0f, false);
        auto const minimum = design(c.n, c.cutoff, c.beta, 0.0f, true);

        for (int k = 0; k <= 400; ++k) {
            double const f = 0.5 * k / 400.0;
            ASSERT_NEAR(magnitude_at(minimum, f), magnitude_at(linear, f), 2e-5) << f;
        }

        // Of all filters with this magnitude the minimum-phase one has the most energy in every
        // leading run of taps.
        auto energy_runs = [](std::vector<float> const& h) {
            std::vector<double> runs(h.size());
            double run = 0;
            for (std::size_t i = 0; i < h.size(); ++i)
                runs[i] = run += double{h[i]} * h[i];
            for (double& r : runs)
                r /= run;
            return runs;
        };
        auto const linear_runs = energy_runs(linear);
        auto const minimum_runs = energy_runs(minimum);
        for (unsigned i = 0; i < c.n; ++i)
            ASSERT_GE(minimum_runs[i], linear_runs[i] - 1e-5) << i;
        // The first quarter of the taps, 16 of 64, must hold over 95 % of the minimum-phase energy
        // but under 0.1 % of the linear-phase energy, which gathers around the middle.
        EXPECT_GT(minimum_runs[c.n / 4 - 1], 0.95);
        EXPECT_LT(linear_runs[c.n / 4 - 1], 0.001);
    }
}

TEST(fir_design, polyphase_impulse_response_is_the_prototype_times_the_factor_in_tap_order)
{
    struct pp_case {
        unsigned n, factor;
    };
    for (auto const& c : {pp_case{64, 2}, pp_case{128, 4}, pp_case{30, 4}, pp_case{256, 16}, pp_case{7, 1}}) {
        SCOPED_TRACE(testing::Message() << c.n << " x" << c.factor);
        auto const h = design(c.n, 0.41f / c.factor, 10.06126f, 0.0f, false);
        qelm::polyphase_fir up;
        up.reset(h.data(), c.n, c.factor);
        // Rounded up, so 30 taps at factor 4 need 8 per phase; the last 2 of the 32 output
        // positions lie past the prototype and must be zero.
        unsigned const k = (c.n + c.factor - 1) / c.factor;
        ASSERT_EQ(up.factor(), c.factor);
        ASSERT_EQ(up.taps_per_phase(), k);

        // Twice over: the history must come back to silence and wrap cleanly.
        for (int round = 0; round < 2; ++round) {
            std::vector<float> left(c.factor), right(c.factor);
            for (unsigned m = 0; m < k; ++m) {
                up.step(m == 0 ? 1.0f : 0.0f, m == 0 ? -2.0f : 0.0f, left.data(), right.data());
                for (unsigned p = 0; p < c.factor; ++p) {
                    unsigned const i = m * c.factor + p;
                    float const want = i < c.n ? static_cast<float>(c.factor) * h[i] : 0.0f;
                    // Exact equality is possible because the factors and the input -2 are powers
                    // of two, so scaling a tap by them does not round. The different right input
                    // also exposes mixed-up channels.
                    ASSERT_EQ(left[p], want) << i;
                    ASSERT_EQ(right[p], -2.0f * want) << i;
                }
            }
        }
    }
}

TEST(fir_design, decimator_picks_every_factor_th_tap_of_the_right_aligned_prototype)
{
    struct dec_case {
        unsigned n, factor, impulse_frame;
    };
    for (auto const& c : {dec_case{64, 2, 0}, dec_case{64, 2, 1}, dec_case{128, 4, 3}, dec_case{30, 4, 0}, dec_case{30, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.n << " /" << c.factor << " @" << c.impulse_frame);
        std::vector<float> h(c.n);
        for (unsigned i = 0; i < c.n; ++i)
            h[i] = static_cast<float>(i + 1); // distinct, exact
        qelm::decimating_fir down;
        down.reset(h.data(), c.n, c.factor);
        // The length rounded up to a multiple of the factor: 30 taps at factor 4 occupy 32 places,
        // with 2 zeros in front.
        unsigned const r = (c.n + c.factor - 1) / c.factor * c.factor;

        std::vector<float> left(c.factor), right(c.factor);
        // The two steps beyond the stored length check that the impulse has left the history.
        for (unsigned s = 0; s < r / c.factor + 2; ++s) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            if (s == 0) {
                left[c.impulse_frame] = 1.0f;
                right[c.impulse_frame] = 0.5f;
            }
            // The expected outputs are never negative, so -1 reveals an output that step did not
            // write.
            float out_l = -1, out_r = -1;
            down.step(left.data(), right.data(), out_l, out_r);
            // The impulse is s * L + L - 1 - impulse_frame frames old; tap j of the storage is h[j - (R - n)].
            int const age = static_cast<int>(s * c.factor + c.factor - 1 - c.impulse_frame);
            // With 30 taps, factor 4 and the impulse in frame 0, the first step has age 3 and tap
            // 1, so it expects 2. With the impulse in frame 2 the age is 1 and the tap -1, which
            // falls in the padding and expects 0.
            int const tap = age - static_cast<int>(r - c.n);
            float const want = tap >= 0 && tap < static_cast<int>(c.n) ? h[static_cast<unsigned>(tap)] : 0.0f;
            ASSERT_EQ(out_l, want) << s;
            ASSERT_EQ(out_r, 0.5f * want) << s;
        }
    }
}

TEST(fir_design, interpolate_then_decimate_passes_a_low_sine_at_unit_gain)
{
    struct chain_case {
        unsigned taps_per_phase, factor;
        float beta, cutoff, offset;
        bool minimum_phase;
    };
    for (auto const& c : {chain_case{32, 2, 10.06126f, 0.41f, 1.0f / 65536.0f, false}, chain_case{32, 4, 10.06126f, 0.41f, 0.0f, true},
                          chain_case{128, 8, 14.46926f, 0.445f, 0.0f, false}}) {
        SCOPED_TRACE(c.factor);
        unsigned const n = c.taps_per_phase * c.factor;
        auto const h = design(n, c.cutoff / c.factor, c.beta, c.offset, c.minimum_phase);
        qelm::polyphase_fir up;
        qelm::decimating_fir down;
        up.reset(h.data(), n, c.factor);
        down.reset(h.data(), n, c.factor);

        // A whole number of periods after the filters settle: fit a sin + b cos, then check the rest.
        double const f = 0.02; // of the outer rate
        // 2000 frames at 0.02 cycles per frame are exactly 40 periods, so sine and cosine are
        // orthogonal over the run and the two sums below give the fit directly. Another length has
        // to keep a whole number of periods.
        int const settle = 400, length = 2000;
        std::vector<float> left(c.factor), right(c.factor), out;
        for (int i = 0; i < settle + length; ++i) {
            float const x = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i));
            up.step(x, -x, left.data(), right.data());
            float out_l, out_r;
            down.step(left.data(), right.data(), out_l, out_r);
            ASSERT_EQ(out_r, -out_l);
            if (i >= settle)
                out.push_back(out_l);
        }
        double a = 0, b = 0;
        for (int i = 0; i < length; ++i) {
            double const phase = 2.0 * std::numbers::pi * f * (i + settle);
            a += 2.0 / length * out[i] * std::sin(phase);
            b += 2.0 / length * out[i] * std::cos(phase);
        }
        // The combined amplitude ignores the phase, so the delay of the two filters does not
        // matter.
        EXPECT_NEAR(std::hypot(a, b), 1.0, 1e-4);
        // Largest deviation from the fitted sine, which catches images, aliases and any ripple
        // between frames that the level alone would hide.
        double residual = 0;
        for (int i = 0; i < length; ++i) {
            double const phase = 2.0 * std::numbers::pi * f * (i + settle);
            residual = std::max(residual, std::fabs(out[i] - a * std::sin(phase) - b * std::cos(phase)));
        }
        EXPECT_LT(residual, 1e-4);
    }
}

} // namespace
