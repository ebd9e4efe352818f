// "Chorus B" in its three number modes: the table, the depth law, the output right after a reset (where
// the fixed mode's right output allpass takes the other sign), untouched streams, a frame-by-frame model
// in double, block sizes, silence and the modes against each other.

#include "turbozerb/algorithms/chorus_b.h"
#include "turbozerb/algorithms/chorus_input_filters.h"
#include "turbozerb/filter_blocks.h"

#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using namespace turbozerb_test;

template <class M>
using chorus_b_rig = engine_rig<algorithm::chorus_b, M>;

TEST(turbozerb_chorus_b, table_kinds_lines_and_depth)
{
    table_census const c = census_of(chorus_b_table);
    EXPECT_EQ(c.count(block_kind::allpass), 6);
    EXPECT_EQ(c.count(block_kind::onepole), 2);
    EXPECT_EQ(c.lines, (std::vector<std::uint32_t>{1340, 1350, 1296, 1354, 173, 177}));
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::chorus_b)]), 5690u);

    // ((1 - 0.8 mod) (0.2 + 0.8 decay))^2: full depth at decay 1 and mod 0 (2^27 - 2 in q27, whose 0.2
    // and 0.8 are rounded down), where record 2 sweeps 932 +- 407: 525 to 1339 frames back.
    EXPECT_EQ(chorus_b_laws::depth(q27_one, 0), q27_one - 2);
    EXPECT_NEAR(chorus_b_laws::depth(0, q27_one) * 0x1p-27, 0.0016, 1e-7);
    EXPECT_EQ(chorus_b_laws::depth(1.0f, 0.0f), 1.0f);
    EXPECT_NEAR(chorus_b_laws::depth(0.0f, 1.0f), 0.0016, 1e-8);
    EXPECT_NEAR(chorus_b_laws::depth(0.5f, 0.5f), std::pow(0.6 * 0.6, 2), 1e-7);
}

template <class M>
class turbozerb_chorus_b_engine : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_chorus_b_engine, modes);

TYPED_TEST(turbozerb_chorus_b_engine, silence_gives_exact_zeros)
{
    expect_silence_gives_exact_zeros<algorithm::chorus_b, TypeParam>(3000);
}

TYPED_TEST(turbozerb_chorus_b_engine, block_sizes_change_nothing)
{
    expect_block_sizes_change_nothing<algorithm::chorus_b, TypeParam>(4000);
}

TYPED_TEST(turbozerb_chorus_b_engine, before_the_output_lines_fill)
{
    // For 173 frames every line reads zeros and each allpass gives -g times its input: left
    // -0.5 c (0.2 c - 0.15 c) x_m = 0.025 c^2 x_m, right g7 (0.15 c + 0.2 c) x_m with g7 = +0.5 c in
    // "16-bit fixed" and -0.5 c in the float modes.
    constexpr bool fixed = std::is_same_v<TypeParam, fixed16>;
    using rig_t = chorus_b_rig<TypeParam>;
    noise n(9);
    std::vector<float_frame> x(173);
    for (auto& f : x)
        f = {n.next(0.6f), n.next(0.6f)};
    for (float c : {0.3f, 1.0f}) {
        rig_t rig({0.5f, c, 0.5f, 0.8f, 0.8f});
        auto const y = rig.run(x);

        // x_m: the mono sum through the input lowpass and highpass, in the mode's own arithmetic.
        chorus_input_poles const p = chorus_input_filters(0.8f, 0.8f);
        std::vector<typename rig_t::S> mono(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            if constexpr (fixed)
                mono[i] = wrap_add(to_q27(x[i].left), to_q27(x[i].right)) >> 1;
            else
                mono[i] = 0.5f * (x[i].left + x[i].right);
        }
        typename rig_t::S low{};
        typename rig_t::S high{};
        auto const count = static_cast<std::uint32_t>(mono.size());
        if constexpr (fixed) {
            onepole_lowpass_q27(mono.data(), mono.data(), count, to_q27(p.lowpass), low);
            onepole_highpass_q27(mono.data(), mono.data(), count, to_q27(p.highpass), high);
        } else {
            onepole_lowpass_float(mono.data(), mono.data(), count, p.lowpass, low);
            onepole_highpass_float(mono.data(), mono.data(), count, p.highpass, high);
        }
        double const c2 = static_cast<double>(c) * c;
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            double const xm = rig_t::value(mono[i]);
            worst = std::max(worst, std::fabs(rig_t::value(y[i].left) - 0.025 * c2 * xm));
            worst = std::max(worst, std::fabs(rig_t::value(y[i].right) - (fixed ? 0.175 : -0.175) * c2 * xm));
        }
        // q27 floors each of a few products, the float modes round them.
        EXPECT_LT(worst, 1e-6) << c;

        if constexpr (fixed) {
            // Exactly, with the q27 gains c K >> 27 (K = 26843545, -26843546, -20132660, 20132659, the
            // decimals rounded down) and c >> 1: each allpass on an empty line gives -((x g) >> 27).
            q27 const cq = to_q27(c);
            auto through = [](q27 v, q27 g) { return wrap_sub(0, q27_mul(v, g)); };
            for (std::size_t i = 0; i < x.size(); ++i) {
                q27 const xm = mono[i];
                q27 const y2 = through(xm, q27_mul(cq, 26843545));
                q27 const y3 = through(xm, q27_mul(cq, -26843546));
                q27 const y4 = through(xm, q27_mul(cq, -20132660));
                q27 const y5 = through(xm, q27_mul(cq, 20132659));
                ASSERT_EQ(y[i].left, through(wrap_add(y2, y4), cq >> 1)) << c << " frame " << i;
                ASSERT_EQ(y[i].right, through(wrap_sub(y5, y3), cq >> 1)) << c << " frame " << i;
            }
        }
    }
}

TYPED_TEST(turbozerb_chorus_b_engine, an_empty_call_touches_nothing)
{
    expect_empty_calls_touch_nothing<algorithm::chorus_b, TypeParam>();
}

TYPED_TEST(turbozerb_chorus_b_engine, streams_are_only_read)
{
    using rig_t = chorus_b_rig<TypeParam>;
    rig_t rig(settings{});
    noise n(4);
    param_streams streams{};
    for (std::size_t k = 0; k < 32; ++k) {
        streams.stereo[k] = n.next();
        if constexpr (std::is_same_v<TypeParam, fixed16>) {
            streams.decay.q27s[k] = to_q27(std::fabs(n.next()));
            streams.character.q27s[k] = to_q27(std::fabs(n.next()));
            streams.mod.q27s[k] = to_q27(std::fabs(n.next()));
        } else {
            streams.decay.floats[k] = std::fabs(n.next());
            streams.character.floats[k] = std::fabs(n.next());
            streams.mod.floats[k] = std::fabs(n.next());
        }
    }
    param_streams const before = streams;
    std::array<typename rig_t::frame, 32> frames{};
    frames[0] = {rig_t::native(0.5f), rig_t::native(0.5f)};
    float const tone[2] = {0.8f, 0.8f};
    rig.e->process(frames.data(), 32, streams, tone);
    EXPECT_EQ(std::memcmp(&streams, &before, sizeof streams), 0);
}

// The network one frame at a time in double.
class chorus_b_model : network_model<algorithm::chorus_b> {
public:
    chorus_b_model(std::size_t frames, settings const& s) : network_model(frames, s) {}

    float_frame step(float_frame in)
    {
        std::array<float, 4> const w = next_lfo_values();
        float const root = (s_.mod * -0.8f + 1.0f) * (s_.decay * 0.8f + 0.2f);
        float const half_depth = root * root * 0.5f;
        float const a = (w[0] - w[2]) * half_depth;
        float const b = (w[1] + w[3]) * half_depth;
        double const c = s_.character;
        double const h = s_.hf;
        double const l = s_.lf - 1.0;
        double const lowpass = 0.75 - 0.65 * h * h;
        double const highpass = 0.98 - 0.18 * l * l;

        low_ = lowpass * low_ + (1.0 - lowpass) * (0.5 * (in.left + in.right));
        high_ = highpass * high_ + (1.0 - highpass) * low_;
        double const mono = low_ - high_;
        double const y2 = swept_allpass(2, 932, 407, a, 0.2 * c, mono);
        double const y3 = swept_allpass(3, 936, 413, -a, -0.2 * c, mono);
        double const y4 = swept_allpass(4, 786, 509, b, -0.15 * c, mono);
        double const y5 = swept_allpass(5, 774, 579, -b, 0.15 * c, mono);
        double const left = allpass(6, 173, 0.5 * c, y2 + y4);
        double const right = allpass(7, 177, -0.5 * c, y5 - y3);
        next_frame();
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    double low_ = 0.0;
    double high_ = 0.0;
};

TEST_F(flushed, turbozerb_chorus_b_float_engine_follows_the_network)
{
    // Character 0 makes every allpass a plain delay: left d2 + d4 173 frames late, right d5 - d3 177.
    for (settings const s : {settings{0.5f, 0.0f, 0.0f, 0.8f, 0.8f}, settings{1.0f, 0.6f, 0.3f, 0.2f, 0.9f},
             settings{0.2f, 1.0f, 1.0f, 1.0f, 0.0f}}) {
        constexpr std::size_t total = 8000;
        noise n(17);
        std::vector<float_frame> x(total);
        for (auto& f : x)
            f = {n.next(0.5f), n.next(0.5f)};
        chorus_b_model model(total, s);
        EXPECT_LT((error_against_model_db<algorithm::chorus_b>(s, x, model)), -100.0)
            << s.decay << " " << s.character << " " << s.mod;
    }
}

TEST_F(flushed, turbozerb_chorus_b_modes_agree_on_an_impulse)
{
    // The right output allpass's sign differs between the modes, so at character 0.5 only the left
    // output is compared; at character 0 the gain is 0 and both are.
    auto run = [](auto rig, bool both) {
        auto const y = rig.run_through_runner(impulse(2048));
        std::vector<double> out;
        for (auto const& f : y) {
            out.push_back(f.left);
            if (both)
                out.push_back(f.right);
        }
        return out;
    };
    for (float character : {0.5f, 0.0f}) {
        bool const both = character == 0.0f;
        settings const s{0.5f, character, 0.0f, 0.8f, 0.8f};
        auto const single = run(chorus_b_rig<float32>(s), both);
        double const fixed_db = relative_rms_db(run(chorus_b_rig<fixed16>(s), both), single);
        double const half_db = relative_rms_db(run(chorus_b_rig<float16>(s), both), single);
        std::cout << "Chorus B at character " << character << " against 32-bit float: 16-bit fixed " << fixed_db
                  << " dB, 16-bit float " << half_db << " dB\n";
        EXPECT_LT(fixed_db, -25.0) << character;
        EXPECT_LT(half_db, -40.0) << character;
    }
}

} // namespace
