#include "dsp/fir_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
            want[i] = (a == 0.0 ? 1.0 : std::sin(a) / a) * window;
        }
        double const sum = std::accumulate(want.begin(), want.end(), 0.0);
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
        unsigned const r = (c.n + c.factor - 1) / c.factor * c.factor;

        std::vector<float> left(c.factor), right(c.factor);
        for (unsigned s = 0; s < r / c.factor + 2; ++s) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            if (s == 0) {
                left[c.impulse_frame] = 1.0f;
                right[c.impulse_frame] = 0.5f;
            }
            float out_l = -1, out_r = -1;
            down.step(left.data(), right.data(), out_l, out_r);
            // The impulse is s * L + L - 1 - impulse_frame frames old; tap j of the storage is h[j - (R - n)].
            int const age = static_cast<int>(s * c.factor + c.factor - 1 - c.impulse_frame);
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
        EXPECT_NEAR(std::hypot(a, b), 1.0, 1e-4);
        double residual = 0;
        for (int i = 0; i < length; ++i) {
            double const phase = 2.0 * std::numbers::pi * f * (i + settle);
            residual = std::max(residual, std::fabs(out[i] - a * std::sin(phase) - b * std::cos(phase)));
        }
        EXPECT_LT(residual, 1e-4);
    }
}

} // namespace
