#include "effects/eq/filter_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qelm::lanes;
using pair = lanes<double, 2>;
using svf = qelm::tpt_svf<pair>;
using onepole = qelm::tpt_onepole<pair>;
using cplx = std::complex<double>;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

// The analog prototypes the sections are the bilinear images of, with s normalised to the corner and
// the corner's frequency pre-warped: s = j tan(pi f / fs) / tan(pi f0 / fs). Written in the usual
// textbook form (a * a the linear gain), not from the sections' mixing weights.
using prototype = std::function<cplx(cplx s, double q, double a)>;

cplx lp(cplx s, double q, double) { return 1.0 / (s * s + s / q + 1.0); }
cplx bp(cplx s, double q, double) { return (s / q) / (s * s + s / q + 1.0); }
cplx hp(cplx s, double q, double) { return s * s / (s * s + s / q + 1.0); }
cplx ap(cplx s, double q, double) { return (s * s - s / q + 1.0) / (s * s + s / q + 1.0); }
cplx peak(cplx s, double q, double a) { return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0); }
cplx peak_band(cplx s, double q, double a) { return peak(s, q, a) - 1.0; }
cplx low_shelf(cplx s, double q, double a)
{
    double const r = std::sqrt(a);
    return a * (s * s + r / q * s + a) / (a * s * s + r / q * s + 1.0);
}
cplx high_shelf(cplx s, double q, double a)
{
    double const r = std::sqrt(a);
    return a * (a * s * s + r / q * s + 1.0) / (s * s + r / q * s + a);
}

cplx normalised_s(double hz, double corner) { return {0.0, std::tan(pi * hz / rate) / std::tan(pi * corner / rate)}; }

// Steady-state complex gain of a lane-pair filter at `hz`, per lane: a cosine is run for a second to
// settle, then compared with the output over a whole number of periods (4800 samples, f a multiple of
// 10 Hz), so the measurement has no leakage and the inputs carry no rounding beyond double's.
std::array<cplx, 2> measure(std::function<pair(pair)> const& filter, double hz)
{
    constexpr int settle = 48000;
    constexpr int window = 4800;
    cplx in{}, out[2]{};
    for (int n = 0; n < settle + window; ++n) {
        double const x = std::cos(2.0 * pi * hz * n / rate);
        pair const y = filter(pair{x, x});
        if (n >= settle) {
            cplx const w = std::polar(1.0, -2.0 * pi * hz * n / rate);
            in += x * w;
            out[0] += y[0] * w;
            out[1] += y[1] * w;
        }
    }
    return {out[0] / in, out[1] / in};
}

TEST(filter_sections, butterworth_qualities_of_orders_1_to_8)
{
    // The cascade's table, and each Q against the pole law Q = 1 / (2 cos t) with the pole angles t
    // counted from the real axis: (2i - 1) pi / 2N for even N, i pi / N for odd N. The angle step is
    // pi/N rounded to double, which near the imaginary axis moves Q by up to 1e-15 relative (order 6's
    // 1.93 is 5 ulps from the exact value); the tolerance is 2e-15 relative.
    std::vector<std::vector<double>> const table = {
        {}, {0.707107}, {1.000000}, {0.541196, 1.306563}, {0.618034, 1.618034},
        {0.517638, 0.707107, 1.931852}, {0.554958, 0.801938, 2.246980}, {0.509796, 0.601345, 0.899976, 2.562915}};
    for (int n = 1; n <= 8; ++n) {
        auto const s = qelm::butterworth_qs(n);
        auto const& expected = table[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(s.first_order, n % 2 == 1) << n;
        ASSERT_EQ(s.count, static_cast<int>(expected.size())) << n;
        for (int i = 0; i < s.count; ++i) {
            double const q = s.q[static_cast<std::size_t>(i)];
            EXPECT_NEAR(q, expected[static_cast<std::size_t>(i)], 5e-7) << "order " << n << " section " << i;
            double const t = n % 2 == 0 ? (2 * i + 1) * pi / (2 * n) : (i + 1) * pi / n;
            EXPECT_NEAR(q, 0.5 / std::cos(t), 2e-15 * q) << "order " << n << " section " << i;
        }
    }
    // Order 2 is the one section of Q 1/sqrt(2), within the ulp the double step takes off.
    EXPECT_NEAR(qelm::butterworth_qs(2).q[0], std::numbers::sqrt2 / 2, 1.2e-16);
}

TEST(filter_sections, svf_responses_are_the_bilinear_images_of_their_prototypes)
{
    // Each lane its own corner and quality; gains of +9 and -14 dB. The measured response matches the
    // prototype to 1e-9 (what a second of settling and double rounding leave).
    struct case_ {
        char const* name;
        svf::response (*design)(pair g, pair q, pair a);
        prototype law;
    };
    case_ const cases[] = {
        {"low-pass", [](pair g, pair q, pair) { return svf::lowpass(g, q); }, lp},
        {"high-pass", [](pair g, pair q, pair) { return svf::highpass(g, q); }, hp},
        {"all-pass", [](pair g, pair q, pair) { return svf::allpass(g, q); }, ap},
        {"bell", svf::bell, peak},
        {"bell band", svf::bell_band, peak_band},
        {"low shelf", svf::low_shelf, low_shelf},
        {"high shelf", svf::high_shelf, high_shelf},
    };
    double const corners[2] = {1000.0, 3700.0};
    double const qs[2] = {0.7, 1.9};
    for (double db : {9.0, -14.0}) {
        double const a = std::pow(10.0, db / 40.0);
        for (auto const& c : cases) {
            pair const g{qelm::tpt_gain(corners[0], rate), qelm::tpt_gain(corners[1], rate)};
            auto const r = c.design(g, pair{qs[0], qs[1]}, qelm::broadcast<pair>(a));
            svf::state state;
            auto const filter = [&](pair x) { return svf::mix(r.m, x, svf::tick(r.c, state, x)); };
            for (double hz : {100.0, 1000.0, 3700.0, 12000.0}) {
                auto const h = measure(filter, hz);
                for (int l = 0; l < 2; ++l) {
                    cplx const expected = c.law(normalised_s(hz, corners[l]), qs[l], a);
                    EXPECT_NEAR(std::abs(h[l] - expected), 0.0, 1e-9)
                        << c.name << " " << db << " dB at " << hz << " Hz, lane " << l;
                }
            }
        }
    }
}

TEST(filter_sections, svf_outputs_and_one_pole_follow_their_laws)
{
    // The band-pass scaled by k, the high-pass taken as x - k bp - lp, and the one-pole's three outputs
    // 1/(1+s), s/(1+s), (1-s)/(1+s).
    double const corner = 2500.0;
    double const q = 0.9;
    pair const g = qelm::broadcast<pair>(qelm::tpt_gain(corner, rate));
    auto const c = svf::design(g, qelm::broadcast<pair>(1.0 / q));
    pair const G = onepole::design(g);
    for (double hz : {250.0, 2500.0, 9000.0}) {
        cplx const s = normalised_s(hz, corner);
        svf::state st;
        auto const band = measure([&](pair x) { return c.k * svf::tick(c, st, x).bp; }, hz);
        svf::state st2;
        auto const high = measure([&](pair x) { return svf::highpass(c.k, x, svf::tick(c, st2, x)); }, hz);
        pair s1{};
        auto const one_lp = measure([&](pair x) { return onepole::tick(G, s1, x); }, hz);
        pair s2{};
        auto const one_hp = measure([&](pair x) { return onepole::highpass(x, onepole::tick(G, s2, x)); }, hz);
        pair s3{};
        auto const one_ap = measure([&](pair x) { return onepole::allpass(x, onepole::tick(G, s3, x)); }, hz);
        EXPECT_NEAR(std::abs(band[0] - bp(s, q, 1.0)), 0.0, 1e-9) << hz;
        EXPECT_NEAR(std::abs(high[1] - hp(s, q, 1.0)), 0.0, 1e-9) << hz;
        EXPECT_NEAR(std::abs(one_lp[0] - 1.0 / (1.0 + s)), 0.0, 1e-9) << hz;
        EXPECT_NEAR(std::abs(one_hp[1] - s / (1.0 + s)), 0.0, 1e-9) << hz;
        EXPECT_NEAR(std::abs(one_ap[0] - (1.0 - s) / (1.0 + s)), 0.0, 1e-9) << hz;
    }
}

TEST(filter_sections, high_pass_plus_k_band_plus_low_pass_rebuilds_the_input)
{
    // Noise through a section whose corner and damping move every 32 samples: the sum differs from the
    // input only by the rounding of the two subtractions and two additions (4 ulps of the largest term).
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> hz(20.0, 20000.0);
    std::uniform_real_distribution<double> quality(0.1, 20.0);
    svf::state st;
    svf::coefficients c{};
    double worst = 0.0;
    for (int n = 0; n < 48000; ++n) {
        if (n % 32 == 0)
            c = svf::design(pair{qelm::tpt_gain(hz(random), rate), qelm::tpt_gain(hz(random), rate)},
                            pair{1.0 / quality(random), 1.0 / quality(random)});
        pair const x{unit(random), unit(random)};
        auto const o = svf::tick(c, st, x);
        pair const rebuilt = svf::highpass(c.k, x, o) + c.k * o.bp + o.lp;
        for (int l = 0; l < 2; ++l) {
            double const scale = std::max({std::abs(x[l]), std::abs(c.k[l] * o.bp[l]), std::abs(o.lp[l])});
            worst = std::max(worst, std::abs(rebuilt[l] - x[l]) / scale);
        }
    }
    EXPECT_LE(worst, 4.0 * std::numeric_limits<double>::epsilon());
}

TEST(filter_sections, a_corner_at_zero_and_a_flat_boost_pass_the_input)
{
    // f = 0: g = 0, a1 = 1, a2 = a3 = 0; from a cleared state band and low-pass stay 0 and the
    // high-pass, all-pass and one-pole high-pass are the input itself. A = 1 (0 dB) makes bell and
    // shelves m0 = 1, m1 = m2 = 0: the input, bit for bit.
    pair const zero{};
    auto const c = svf::design(zero, qelm::broadcast<pair>(1.0 / 0.7));
    EXPECT_EQ(c.a1[0], 1.0);
    EXPECT_EQ(c.a2[1], 0.0);
    EXPECT_EQ(c.a3[0], 0.0);
    auto const ap0 = svf::allpass(zero, qelm::broadcast<pair>(0.7));
    pair const g = qelm::broadcast<pair>(qelm::tpt_gain(1234.0, rate));
    pair const q = qelm::broadcast<pair>(1.3);
    pair const one = qelm::broadcast<pair>(1.0);
    svf::response const flat[] = {svf::bell(g, q, one), svf::low_shelf(g, q, one), svf::high_shelf(g, q, one)};
    svf::state st, st_ap, st_flat[3];
    pair s1{};
    std::mt19937 random(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int n = 0; n < 4096; ++n) {
        pair const x{unit(random), unit(random)};
        auto const o = svf::tick(c, st, x);
        ASSERT_EQ(o.bp[0], 0.0);
        ASSERT_EQ(o.lp[1], 0.0);
        ASSERT_EQ(svf::highpass(c.k, x, o)[0], x[0]);
        ASSERT_EQ(svf::mix(ap0.m, x, svf::tick(ap0.c, st_ap, x))[1], x[1]);
        ASSERT_EQ(onepole::highpass(x, onepole::tick(onepole::design(zero), s1, x))[0], x[0]);
        for (int r = 0; r < 3; ++r) {
            pair const y = svf::mix(flat[r].m, x, svf::tick(flat[r].c, st_flat[r], x));
            ASSERT_EQ(y[0], x[0]) << r;
            ASSERT_EQ(y[1], x[1]) << r;
        }
    }
}

TEST(filter_sections, one_lane_and_four_float_lanes_compute_the_same_section)
{
    // The single-precision four-lane form some users run is the same arithmetic lane by lane.
    using quad = lanes<float, 4>;
    using svf4 = qelm::tpt_svf<quad>;
    using svf1 = qelm::tpt_svf<float>;
    quad const g{0.01f, 0.1f, 0.5f, 2.0f};
    quad const q{0.5f, 0.7f, 3.0f, 10.0f};
    auto const r4 = svf4::bell(g, q, qelm::broadcast<quad>(1.5f));
    svf4::state s4;
    svf1::state s1[4];
    for (int n = 0; n < 256; ++n) {
        float const x = std::sin(0.1f * static_cast<float>(n));
        quad const y = svf4::mix(r4.m, qelm::broadcast<quad>(x), svf4::tick(r4.c, s4, qelm::broadcast<quad>(x)));
        for (int l = 0; l < 4; ++l) {
            auto const r1 = svf1::bell(g[l], q[l], 1.5f);
            ASSERT_EQ(y[l], svf1::mix(r1.m, x, svf1::tick(r1.c, s1[l], x))) << l;
        }
    }
}

} // namespace
