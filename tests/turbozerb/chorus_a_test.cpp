// "Chorus A" in its three number modes: the table, the depth and filter laws, the gain block it leaves,
// the short allpasses right after a reset (where the fixed mode's right allpass takes the other sign),
// a frame-by-frame model in double, block sizes, silence, empty calls and the modes against each other.

#include "turbozerb/algorithms/chorus_a.h"
#include "turbozerb/algorithms/chorus_input_filters.h"

#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using namespace turbozerb_test;

template <class M>
using chorus_a_rig = engine_rig<algorithm::chorus_a, M>;

TEST(turbozerb_chorus_a, table_kinds_and_lines)
{
    table_census const c = census_of(chorus_a_table);
    EXPECT_EQ(c.count(block_kind::allpass), 6);
    EXPECT_EQ(c.count(block_kind::onepole), 4);
    EXPECT_EQ(c.lines, (std::vector<std::uint32_t>{73, 77, 1139, 1155, 1377, 1317}));
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::chorus_a)]), 5138u);
}

TEST(turbozerb_chorus_a, depth_and_input_filter_laws)
{
    // ((1 - 0.7 mod) (0.2 + 0.8 decay))^2; the q27 form's 0.2 and 0.8 are rounded down, so full depth
    // is 2^27 - 2. At full depth record 6 sweeps 631 +- 507: 124 to 1138 frames back.
    EXPECT_EQ(chorus_a_laws::depth(q27_one, 0), q27_one - 2);
    EXPECT_NEAR(chorus_a_laws::depth(0, q27_one) * 0x1p-27, 0.0036, 1e-7);
    EXPECT_EQ(chorus_a_laws::depth(1.0f, 0.0f), 1.0f);
    EXPECT_NEAR(chorus_a_laws::depth(0.0f, 1.0f), 0.0036, 1e-8);
    EXPECT_NEAR(chorus_a_laws::depth(0.5f, 0.5f), std::pow(0.65 * 0.6, 2), 1e-7);

    struct case_ {
        float lf;
        float hf;
        double lowpass;
        double highpass;
    };
    for (auto c : {case_{1.0f, 1.0f, 0.10, 0.98}, case_{0.0f, 0.0f, 0.75, 0.80}, case_{0.5f, 0.5f, 0.5875, 0.935}}) {
        chorus_input_poles const p = chorus_input_filters(c.lf, c.hf);
        EXPECT_NEAR(p.lowpass, c.lowpass, 1e-6) << c.hf;
        EXPECT_NEAR(p.highpass, c.highpass, 1e-6) << c.lf;
    }
}

TEST(turbozerb_chorus_a, both_choruses_output_filters_pass_dc_and_lift_440_hz_by_2_db)
{
    constexpr float rate = 23400.0f;
    for (auto [a, frequency] : {std::pair{algorithm::chorus_a, 0.0}, std::pair{algorithm::chorus_a, 440.0},
             std::pair{algorithm::chorus_b, 0.0}, std::pair{algorithm::chorus_b, 440.0}}) {
        output_filter filter;
        filter.set_up(a, 1.0f / rate);
        std::vector<float_frame> x(23400);
        for (std::size_t n = 0; n < x.size(); ++n) {
            double const phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
            auto const v = static_cast<float>(0.25 * std::cos(phase));
            x[n] = {v, v};
        }
        filter.process(x.data(), x.size(), 1.0f);
        double peak = 0.0;
        for (std::size_t n = x.size() / 2; n < x.size(); ++n)
            peak = std::max(peak, std::fabs(static_cast<double>(x[n].left)));
        EXPECT_NEAR(20.0 * std::log10(peak / 0.25), frequency == 0.0 ? 0.0 : 2.0, 0.02) << setup_of(a).name << frequency;
    }
}

template <class M>
class turbozerb_chorus_a_engine : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_chorus_a_engine, modes);

TYPED_TEST(turbozerb_chorus_a_engine, silence_gives_exact_zeros)
{
    expect_silence_gives_exact_zeros<algorithm::chorus_a, TypeParam>(3000);
}

TYPED_TEST(turbozerb_chorus_a_engine, block_sizes_change_nothing)
{
    expect_block_sizes_change_nothing<algorithm::chorus_a, TypeParam>(4000);
}

TYPED_TEST(turbozerb_chorus_a_engine, equal_channels_before_the_short_lines_fill)
{
    // Until the short allpasses read their first samples (73 frames), each gives -g times its input.
    // With g = +-0.5 c the float modes cancel in the mono sum; "16-bit fixed" gives both +0.5 c, so
    // any character above 0 is heard there.
    constexpr bool fixed = std::is_same_v<TypeParam, fixed16>;
    noise n(5);
    std::vector<float_frame> x(73);
    for (auto& f : x) {
        float const v = n.next(0.7f);
        f = {v, v};
    }
    for (float character : {0.0f, 0.25f, 1.0f}) {
        chorus_a_rig<TypeParam> rig({0.7f, character, 0.3f, 0.8f, 0.8f});
        auto const y = rig.run(x);
        bool const heard = first_non_zero(y, true) < y.size() || first_non_zero(y, false) < y.size();
        EXPECT_EQ(heard, fixed && character > 0.0f) << character;
    }
}

TYPED_TEST(turbozerb_chorus_a_engine, right_short_allpass_sign)
{
    // A right-only impulse with the lines still empty: mono = -g5 x / 2 and left = -(g6 + g8) mono =
    // -0.1 c mono. g5 is -0.5 c in the float modes and +0.5 c in "16-bit fixed", so the first left
    // output is +-0.025 c^2 times the filtered impulse.
    constexpr bool fixed = std::is_same_v<TypeParam, fixed16>;
    chorus_a_rig<TypeParam> rig({0.5f, 1.0f, 0.0f, 0.8f, 0.8f});
    auto const y = rig.run(impulse(4, 0.0f, 0.5f));
    chorus_input_poles const p = chorus_input_filters(0.8f, 0.8f);
    double const filtered = 0.5 * (1.0 - p.lowpass) * p.highpass;
    EXPECT_NEAR(chorus_a_rig<TypeParam>::value(y[0].left), (fixed ? 0.025 : -0.025) * filtered, 1e-6);
}

TYPED_TEST(turbozerb_chorus_a_engine, gain_block_leaves_as_a_tenth_of_the_character)
{
    using rig_t = chorus_a_rig<TypeParam>;
    rig_t rig(settings{});
    param_streams streams{};
    std::array<typename rig_t::frame, 32> frames{};
    float const tone[2] = {0.8f, 0.8f};
    for (std::size_t k = 0; k < 32; ++k) {
        float const c = static_cast<float>(k) / 31.0f;
        if constexpr (std::is_same_v<TypeParam, fixed16>)
            streams.character.q27s[k] = to_q27(c);
        else
            streams.character.floats[k] = c;
    }
    param_streams const before = streams;
    rig.e->process(frames.data(), 20, streams, tone);
    for (std::size_t k = 0; k < 32; ++k) {
        if constexpr (std::is_same_v<TypeParam, fixed16>) {
            // 0.2 rounded down, negated, halved (floored), negated.
            q27 const fifth = q27_mul(before.character.q27s[k], 26843545);
            EXPECT_EQ(streams.character.q27s[k], -((-fifth) >> 1)) << k;
        } else {
            EXPECT_NEAR(streams.character.floats[k], 0.1 * before.character.floats[k], 1e-8) << k;
        }
    }
}

TYPED_TEST(turbozerb_chorus_a_engine, an_empty_call_touches_nothing)
{
    expect_empty_calls_touch_nothing<algorithm::chorus_a, TypeParam>();
}

// The network one frame at a time in double.
class chorus_a_model : network_model<algorithm::chorus_a> {
public:
    chorus_a_model(std::size_t frames, settings const& s) : network_model(frames, s) {}

    float_frame step(float_frame in)
    {
        std::array<float, 4> const w = next_lfo_values();
        float const root = (s_.mod * -0.7f + 1.0f) * (s_.decay * 0.8f + 0.2f);
        float const depth = root * root;
        float const swept[4] = {w[0] * depth, w[1] * depth, w[2] * -depth, w[3] * -depth};
        double const c = s_.character;

        double const left = allpass(4, 73, 0.5 * c, band(0, in.left));
        double const right = allpass(5, 77, -0.5 * c, band(1, in.right));
        double const mono = 0.5 * (left + right);
        double const gains[4] = {0.2 * c, -0.2 * c, -0.1 * c, 0.1 * c};
        double const delays[4][2] = {{631, 507}, {641, 513}, {967, 409}, {937, 379}};
        double y[4];
        for (std::size_t i = 0; i < 4; ++i)
            y[i] = swept_allpass(6 + i, delays[i][0], delays[i][1], swept[i], gains[i], mono);
        next_frame();
        return {static_cast<float>(y[0] + y[2]), static_cast<float>(y[3] - y[1])};
    }

private:
    double band(int channel, double x)
    {
        double const h = s_.hf;
        double const l = s_.lf - 1.0;
        double const lowpass = 0.75 - 0.65 * h * h;
        double const highpass = 0.98 - 0.18 * l * l;
        auto& [low, high] = filters_[channel];
        low = lowpass * low + (1.0 - lowpass) * x;
        high = highpass * high + (1.0 - highpass) * low;
        return low - high;
    }

    std::array<std::array<double, 2>, 2> filters_{};
};

TEST_F(flushed, turbozerb_chorus_a_float_engine_follows_the_network)
{
    // Character 0 makes every allpass a plain delay: left d6 + d8, right d9 - d7.
    for (settings const s : {settings{0.5f, 0.0f, 0.0f, 0.8f, 0.8f}, settings{1.0f, 0.6f, 0.3f, 0.2f, 0.9f},
             settings{0.2f, 1.0f, 1.0f, 1.0f, 0.0f}}) {
        constexpr std::size_t total = 8000;
        noise n(13);
        std::vector<float_frame> x(total);
        for (auto& f : x)
            f = {n.next(0.5f), n.next(0.5f)};
        chorus_a_model model(total, s);
        EXPECT_LT((error_against_model_db<algorithm::chorus_a>(s, x, model)), -100.0)
            << s.decay << " " << s.character << " " << s.mod;
    }
}

TEST_F(flushed, turbozerb_chorus_a_modes_agree_on_a_left_impulse)
{
    // Left only, so the right short allpass, whose sign the modes do not share, carries nothing.
    auto run = [](auto rig) {
        auto const y = rig.run_through_runner(impulse(2048, 0.5f, 0.0f));
        std::vector<double> out;
        for (auto const& f : y)
            out.insert(out.end(), {f.left, f.right});
        return out;
    };
    settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    auto const single = run(chorus_a_rig<float32>(s));
    double const fixed_db = relative_rms_db(run(chorus_a_rig<fixed16>(s)), single);
    double const half_db = relative_rms_db(run(chorus_a_rig<float16>(s)), single);
    std::cout << "Chorus A against 32-bit float: 16-bit fixed " << fixed_db << " dB, 16-bit float " << half_db
              << " dB\n";
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(half_db, -40.0);
}

} // namespace
