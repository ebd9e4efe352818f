// The one-pole filters and the three-band equaliser in their three flavours: impulse responses from the
// recursion's law, the floor rounding of the q27 state, the limits of the coefficient, the equaliser's
// band sum, the q27 table constant seen as a float, and the calling rules (count 0, in place).

#include "turbozerb/filter_blocks.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::noise;

class turbozerb_filters : public flushed {};

TEST_F(turbozerb_filters, q27_impulse_responses_halve_exactly)
{
    // a = 0.5: the lowpass answers 2^27 with 2^26, 2^25, ... (1 - a) a^n; the highpass with
    // x - y: 2^26, then -2^25, -2^24, ...
    std::array<q27, 8> impulse{q27_one};
    std::array<q27, 8> low{};
    std::array<q27, 8> high{};
    q27 low_state = 0;
    q27 high_state = 0;
    onepole_lowpass_q27(low.data(), impulse.data(), 8, 1 << 26, low_state);
    onepole_highpass_q27(high.data(), impulse.data(), 8, 1 << 26, high_state);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(low[n], q27_one >> (n + 1)) << n;
        EXPECT_EQ(high[n], n == 0 ? q27_one / 2 : -(q27_one >> (n + 1))) << n;
    }
    EXPECT_EQ(low_state, q27_one >> 8);
    EXPECT_EQ(high_state, q27_one >> 8);
}

TEST_F(turbozerb_filters, q27_forms_floor_each_product_by_itself)
{
    // y = floor(a y / 2^27) + floor(x (2^27 - a) / 2^27): two floors, not one of the summed products.
    noise source(19);
    for (q27 a : {1, 20132660, 1 << 26, 100000001, 132875552, q27_one - 1}) {
        auto const in = source.q27s<32>(0.9f);
        std::array<q27, 32> low{};
        std::array<q27, 32> high{};
        q27 low_state = -123456;
        q27 high_state = -123456;
        onepole_lowpass_q27(low.data(), in.data(), 32, a, low_state);
        onepole_highpass_q27(high.data(), in.data(), 32, a, high_state);
        q27 y = -123456;
        for (int i = 0; i < 32; ++i) {
            std::int64_t const kept = std::int64_t{a} * y;
            std::int64_t const taken = std::int64_t{in[i]} * (q27_one - a);
            // Floor division by 2^27, written without shifts.
            auto floor_div = [](std::int64_t v) { return v >= 0 ? v / q27_one : -((-v + q27_one - 1) / q27_one); };
            y = static_cast<q27>(floor_div(kept) + floor_div(taken));
            EXPECT_EQ(low[i], y) << a << " " << i;
            EXPECT_EQ(high[i], in[i] - y) << a << " " << i;
        }
        EXPECT_EQ(low_state, y);
        EXPECT_EQ(high_state, y);
    }
}

TEST_F(turbozerb_filters, float_impulse_responses_follow_the_pole)
{
    for (float a : {0.15f, 0.5f, 0.99f}) {
        std::array<float, 32> impulse{1.0f};
        std::array<float, 32> low{};
        std::array<float, 32> high{};
        float low_state = 0.0f;
        float high_state = 0.0f;
        onepole_lowpass_float(low.data(), impulse.data(), 32, a, low_state);
        onepole_highpass_float(high.data(), impulse.data(), 32, a, high_state);
        for (int n = 0; n < 32; ++n) {
            double const pole = (1.0 - a) * std::pow(double(a), n);
            EXPECT_NEAR(low[n], pole, 1e-6) << a << " " << n;
            EXPECT_NEAR(high[n], n == 0 ? double(a) : -pole, 1e-6) << a << " " << n;
        }
        EXPECT_EQ(low_state, low[31]);
        EXPECT_EQ(high_state, low[31]) << "the highpass keeps its lowpass state";
    }
}

TEST_F(turbozerb_filters, float_forms_round_in_their_written_order)
{
    // Lowpass (y - x) a + x; highpass d = (y - x) a, y = x + d, output -d, each step rounded once.
    noise source(3);
    auto const in = source.floats<32>();
    float const a = 0.7310586f;
    float y = 0.3f;
    std::array<float, 32> low{};
    std::array<float, 32> high{};
    std::array<float, 32> expected_low{};
    std::array<float, 32> expected_high{};
    float low_state = y;
    float high_state = y;
    onepole_lowpass_float(low.data(), in.data(), 32, a, low_state);
    onepole_highpass_float(high.data(), in.data(), 32, a, high_state);
    float yl = y;
    float yh = y;
    for (int i = 0; i < 32; ++i) {
        yl = (yl - in[i]) * a + in[i];
        expected_low[i] = yl;
        float const d = (yh - in[i]) * a;
        yh = in[i] + d;
        expected_high[i] = -d;
    }
    EXPECT_EQ(low, expected_low);
    EXPECT_EQ(high, expected_high);
}

TEST_F(turbozerb_filters, zero_coefficient_copies_and_highpass_silences)
{
    noise source(11);
    auto const in_q = source.q27s<16>();
    auto const in_f = source.floats<16>();
    std::array<q27, 16> low_q{};
    std::array<q27, 16> high_q{};
    std::array<float, 16> low_f{};
    std::array<float, 16> high_f{};
    std::array<float, 16> low_c{};
    std::array<float, 16> high_c{};
    q27 sq = 12345;
    q27 sqh = 12345;
    float sf = 0.25f;
    float sfh = 0.25f;
    float sc = 0.25f;
    float sch = 0.25f;
    onepole_lowpass_q27(low_q.data(), in_q.data(), 16, 0, sq);
    onepole_highpass_q27(high_q.data(), in_q.data(), 16, 0, sqh);
    onepole_lowpass_float(low_f.data(), in_f.data(), 16, 0.0f, sf);
    onepole_highpass_float(high_f.data(), in_f.data(), 16, 0.0f, sfh);
    onepole_lowpass_q27coef(low_c.data(), in_f.data(), 16, 0, sc);
    onepole_highpass_q27coef(high_c.data(), in_f.data(), 16, 0, sch);
    EXPECT_EQ(low_q, in_q);
    EXPECT_EQ(low_f, in_f);
    EXPECT_EQ(low_c, in_f);
    EXPECT_EQ(high_q, (std::array<q27, 16>{}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(high_f[i], 0.0f);
        EXPECT_EQ(high_c[i], 0.0f);
    }
    EXPECT_EQ(sq, in_q[15]);
    EXPECT_EQ(sqh, in_q[15]);
    EXPECT_EQ(sf, in_f[15]);
    EXPECT_EQ(sc, in_f[15]);
}

TEST_F(turbozerb_filters, q27_state_floors_below_zero)
{
    // With the input at zero each step floors a y: a positive state decays to 0, a negative one stops
    // at the first y that a y floors to again, and a highpass in that state passes -y per sample. That
    // is -1 for a up to one half; above it the state holds where (1 - a) |y| no longer reaches one step
    // (0.99: a x -100 is -99.00000095, floored back to -100).
    struct case_ {
        q27 a, settled;
    };
    std::array<q27, 32> zeros{};
    std::array<q27, 32> out{};
    for (auto [a, settled] : {case_{1 << 26, -1}, case_{20132660, -1}, case_{1, -1}, case_{132875552, -100}}) {
        q27 positive = 1000;
        q27 negative = -1000;
        for (int block = 0; block < 200; ++block) {
            onepole_lowpass_q27(out.data(), zeros.data(), 32, a, positive);
            onepole_lowpass_q27(out.data(), zeros.data(), 32, a, negative);
        }
        EXPECT_EQ(positive, 0) << a;
        EXPECT_EQ(negative, settled) << a;
        onepole_highpass_q27(out.data(), zeros.data(), 32, a, negative);
        for (q27 v : out)
            EXPECT_EQ(v, -settled) << a;
        EXPECT_EQ(negative, settled);
    }
}

TEST_F(turbozerb_filters, q27_table_constant_runs_as_its_float)
{
    // 20132660 is 2^27 times the single-precision number nearest 0.15, exactly.
    EXPECT_EQ(to_float(20132660), 0.15f);
    EXPECT_EQ(static_cast<double>(0.15f) * 0x1p27, 20132660.0);
    noise source(5);
    auto const in = source.floats<32>();
    for (bool lowpass : {true, false}) {
        std::array<float, 32> from_q27{};
        std::array<float, 32> from_float{};
        float s1 = 0.125f;
        float s2 = 0.125f;
        if (lowpass) {
            onepole_lowpass_q27coef(from_q27.data(), in.data(), 32, 20132660, s1);
            onepole_lowpass_float(from_float.data(), in.data(), 32, 0.15f, s2);
        } else {
            onepole_highpass_q27coef(from_q27.data(), in.data(), 32, 20132660, s1);
            onepole_highpass_float(from_float.data(), in.data(), 32, 0.15f, s2);
        }
        EXPECT_EQ(from_q27, from_float);
        EXPECT_EQ(s1, s2);
    }
}

TEST_F(turbozerb_filters, q27_equaliser_is_the_sum_of_its_three_bands)
{
    // out = g2 (x - L1) + g1 (L1 - L2) + g0 L2, each product floored by itself; unity gains give the
    // input back exactly while the two lowpasses advance as they would alone.
    noise source(9);
    // Near the q27 limits the band differences leave 32 bits (a state at -15 under an input at +15);
    // they are formed in 64.
    struct case_ {
        three_band_settings<q27> settings;
        float amplitude;
        std::array<q27, 2> start;
    };
    for (auto [settings, amplitude, start] :
        {case_{{80000000, 30000000, q27_one, q27_one, q27_one}, 0.9f, {-7000, 4000}},
            case_{{80000000, 30000000, 2 * q27_one, q27_one / 3, -q27_one / 2}, 0.9f, {-7000, 4000}},
            case_{{0, 0, 5, 7, 11}, 0.9f, {-7000, 4000}},
            case_{{130000000, 125000000, q27_one / 8, q27_one / 8, q27_one / 8}, 15.9f, {15 * q27_one, -15 * q27_one}}}) {
        auto in = source.q27s<32>(amplitude);
        if (amplitude > 1.0f)
            for (q27& x : in)
                x = x < 0 ? -x : x;
        std::array<q27, 2> state = start;
        std::array<q27, 32> out{};
        three_band_eq_q27(out.data(), in.data(), 32, settings, state);

        std::array<q27, 32> l1{};
        std::array<q27, 32> l2{};
        q27 s1 = start[0];
        q27 s2 = start[1];
        onepole_lowpass_q27(l1.data(), in.data(), 32, settings.c1, s1);
        onepole_lowpass_q27(l2.data(), l1.data(), 32, settings.c0, s2);
        for (int i = 0; i < 32; ++i) {
            std::int64_t const high = ((std::int64_t{in[i]} - l1[i]) * settings.g2) >> 27;
            std::int64_t const mid = ((std::int64_t{l1[i]} - l2[i]) * settings.g1) >> 27;
            std::int64_t const low = (std::int64_t{l2[i]} * settings.g0) >> 27;
            EXPECT_EQ(out[i], static_cast<q27>(high + mid + low)) << amplitude << " " << i;
            if (settings.g0 == q27_one && settings.g1 == q27_one && settings.g2 == q27_one) {
                EXPECT_EQ(out[i], in[i]) << i;
            }
        }
        EXPECT_EQ(state[0], s1);
        EXPECT_EQ(state[1], s2);
    }
}

TEST_F(turbozerb_filters, float_equaliser_bands_and_settled_gains)
{
    noise source(13);
    auto const in = source.floats<32>(0.9f);
    three_band_settings<float> const settings{0.9f, 0.4f, 0.5f, 1.5f, -2.0f};
    std::array<float, 2> state{0.1f, -0.2f};
    std::array<float, 32> out{};
    three_band_eq_float(out.data(), in.data(), 32, settings, state);

    std::array<float, 32> l1{};
    std::array<float, 32> l2{};
    float s1 = 0.1f;
    float s2 = -0.2f;
    onepole_lowpass_float(l1.data(), in.data(), 32, settings.c1, s1);
    onepole_lowpass_float(l2.data(), l1.data(), 32, settings.c0, s2);
    for (int i = 0; i < 32; ++i) {
        float const high = (in[i] - l1[i]) * settings.g2;
        float const mid = (l1[i] - l2[i]) * settings.g1;
        EXPECT_EQ(out[i], (l2[i] * settings.g0 + high) + mid) << i;
    }
    EXPECT_EQ(state[0], s1);
    EXPECT_EQ(state[1], s2);

    // A held input settles to the low band's gain; unity gains return the input to rounding.
    std::array<float, 32> held{};
    held.fill(0.5f);
    std::array<float, 2> settle{};
    for (int block = 0; block < 100; ++block)
        three_band_eq_float(out.data(), held.data(), 32, settings, settle);
    EXPECT_NEAR(out[31], 0.5f * settings.g0, 1e-6f);

    std::array<float, 2> unity_state{};
    three_band_eq_float(out.data(), in.data(), 32, {0.9f, 0.4f, 1.0f, 1.0f, 1.0f}, unity_state);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out[i], in[i], 4e-7f) << i;
}

// Every operation on `count` 0 leaves the output and the state alone, and in place equals out of place.
TEST_F(turbozerb_filters, count_zero_and_in_place)
{
    noise source(17);
    auto const in_q = source.q27s<32>(0.8f);
    auto const in_f = source.floats<32>(0.8f);
    q27 const a_q = 100000000;
    float const a_f = 0.7f;
    three_band_settings<q27> const eq_q{90000000, 40000000, q27_one / 2, q27_one, 3 * q27_one / 2};
    three_band_settings<float> const eq_f{0.67f, 0.3f, 0.5f, 1.0f, 1.5f};

    // Runs `run` from the same state on a separate output and in place, and once on count 0.
    auto check = [](auto const& in, auto start, auto run, char const* what) {
        auto out = in;
        out.fill(77);
        auto state = start;
        run(out.data(), in.data(), 0u, state);
        EXPECT_EQ(out[0], 77) << what;
        EXPECT_EQ(state, start) << what;

        run(out.data(), in.data(), 32u, state);
        auto in_place = in;
        auto in_place_state = start;
        run(in_place.data(), in_place.data(), 32u, in_place_state);
        EXPECT_EQ(in_place, out) << what;
        EXPECT_EQ(in_place_state, state) << what;
    };
    auto check_q = [&](auto run, char const* what) { check(in_q, std::array<q27, 2>{11, -13}, run, what); };
    auto check_f = [&](auto run, char const* what) { check(in_f, std::array<float, 2>{0.5f, -0.25f}, run, what); };
    check_q([&](q27* o, q27 const* i, std::uint32_t n, auto& s) { onepole_lowpass_q27(o, i, n, a_q, s[0]); },
        "q27 lowpass");
    check_q([&](q27* o, q27 const* i, std::uint32_t n, auto& s) { onepole_highpass_q27(o, i, n, a_q, s[0]); },
        "q27 highpass");
    check_q([&](q27* o, q27 const* i, std::uint32_t n, auto& s) { three_band_eq_q27(o, i, n, eq_q, s); },
        "q27 equaliser");
    check_f([&](float* o, float const* i, std::uint32_t n, auto& s) { onepole_lowpass_float(o, i, n, a_f, s[0]); },
        "float lowpass");
    check_f([&](float* o, float const* i, std::uint32_t n, auto& s) { onepole_highpass_float(o, i, n, a_f, s[0]); },
        "float highpass");
    check_f([&](float* o, float const* i, std::uint32_t n, auto& s) { onepole_lowpass_q27coef(o, i, n, a_q, s[0]); },
        "q27-coefficient lowpass");
    check_f([&](float* o, float const* i, std::uint32_t n, auto& s) { onepole_highpass_q27coef(o, i, n, a_q, s[0]); },
        "q27-coefficient highpass");
    check_f([&](float* o, float const* i, std::uint32_t n, auto& s) { three_band_eq_float(o, i, n, eq_f, s); },
        "float equaliser");
}

} // namespace
