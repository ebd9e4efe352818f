// "Vq Midi 50" in its three number modes: the description table, the feedback gain and tone, the
// integer oscillator and crossfade, the frame-by-frame lines, the arrival times, independence from the
// block size, silence, the float engine against the network written out frame by frame, and the modes
// against each other.

#include "turbozerb/algorithms/short_line.h"
#include "turbozerb/algorithms/vq_midi_50.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "mode_tails.h"
#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using namespace turbozerb_test;

constexpr auto midi_50 = algorithm::vq_midi_50;

// ---- table and laws ----

TEST(turbozerb_vq_midi_50, table_kinds_and_lines)
{
    table_census const c = census_of(vq_midi_50_table);
    EXPECT_EQ(c.count(block_kind::allpass), 21);
    EXPECT_EQ(c.count(block_kind::fixed_delay), 3);
    EXPECT_EQ(c.count(block_kind::three_band_eq), 1);
    EXPECT_EQ(c.lines, (std::vector<std::uint32_t>{147, 43, 55, 249, 48, 21, 13, 83, 116, 239, 339, 481, 555, 823,
                           999, 1100, 1347, 1563, 1809, 33, 2037, 33, 2179, 33}));
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(midi_50)]), 14345u);
}

TEST(turbozerb_vq_midi_50, feedback_gain_and_tone)
{
    namespace laws = vq_midi_50_laws;
    // -0.3 - 0.45 (1 - (1 - decay)^2) with -0.3 = -40265318 and 0.45 = 60397977: the rise is 0, 3/4, 1.
    struct case_ {
        float decay;
        q27 fixed;
        double real;
    };
    for (auto const c : {case_{0.0f, -40265318, -0.3}, case_{0.5f, -40265318 - (3 * 60397977) / 4, -0.6375},
             case_{1.0f, -100663295, -0.75}}) {
        EXPECT_EQ(laws::feedback_gain(to_q27(c.decay)), c.fixed) << c.decay;
        EXPECT_NEAR(laws::feedback_gain(c.decay), c.real, 1e-7) << c.decay;
    }
    EXPECT_EQ(laws::feedback_gain(q27_one / 2), -85563800);

    // Crossovers 0.9 + 0.05 lf^2 and 0.62 - 0.2 hf^2, gains 0.35 + 0.6 lf, 1 and 0.35 + 0.3 hf.
    for (float v : {0.0f, 0.5f, 1.0f}) {
        three_band_settings<float> const t = laws::tone(v, v);
        EXPECT_NEAR(t.c0, 0.9 + 0.05 * v * v, 1e-7) << v;
        EXPECT_NEAR(t.c1, 0.62 - 0.2 * v * v, 1e-7) << v;
        EXPECT_NEAR(t.g0, 0.35 + 0.6 * v, 1e-7) << v;
        EXPECT_EQ(t.g1, 1.0f);
        EXPECT_NEAR(t.g2, 0.35 + 0.3 * v, 1e-7) << v;
    }
}

TEST(turbozerb_vq_midi_50, oscillator_and_crossfade_in_q27)
{
    // The parabola of the phase less one step: its crest is one step short of 1.0, its zero one step late.
    struct case_ {
        std::uint32_t phase;
        q27 value;
    };
    for (auto const c : {case_{1, 0}, case_{(1u << 30) + 1, q27_one - 1}, case_{(1u << 31) + 1, 0}, case_{0, -1}})
        EXPECT_EQ(parabolic_sine_q27(c.phase), c.value) << c.phase;

    // At character 1 (a control of one half) each output is the sum of its two halves, each floored.
    std::array<q27, 4> stream{7, -7, 134217727, -134217728};
    std::array<q27, 4> const tap{-3, 5, 1, 99};
    std::array<q27, 4> const control{q27_one / 2, q27_one / 2, q27_one / 2, q27_one / 2};
    std::array<q27, 4> expected;
    for (std::size_t i = 0; i < 4; ++i)
        expected[i] = (stream[i] >> 1) + (tap[i] >> 1);
    crossfade_q27(stream.data(), stream.data(), tap.data(), control.data(), 4);
    EXPECT_EQ(stream, expected);
}

TEST(turbozerb_vq_midi_50, a_short_line_stores_as_the_block_write_does)
{
    // The value 1 three times from residue 0: the root 11585 carries its low twelve bits on, storing 2,
    // 3 and 3 and leaving 1987; then -1 from residue 0 stores -3 and leaves 703.
    std::array<companded16, 21> words{};
    delay_line<companded16> line;
    line.carve(words.data(), 21);
    std::array<q27, 3> ones{1, 1, 1};
    short_delay_over(line, ones.data(), 3);
    EXPECT_EQ(words[0].bits, 2);
    EXPECT_EQ(words[1].bits, 3);
    EXPECT_EQ(words[2].bits, 3);
    EXPECT_EQ(line.residue, 1987);
    EXPECT_EQ(line.write_index, 3u);
    line.residue = 0;
    q27 minus_one = -1;
    short_delay_over(line, &minus_one, 1);
    EXPECT_EQ(words[3].bits, -3);
    EXPECT_EQ(line.residue, 703);
}

template <class W>
sample_of<W> value_of_word(W w)
{
    if constexpr (std::is_same_v<W, float>)
        return w;
    else
        return W::decode(w);
}

template <class W>
class turbozerb_short_line : public flushed_typed<W> {};
using line_words = testing::Types<companded16, packed_float16, float>;
TYPED_TEST_SUITE(turbozerb_short_line, line_words);

// The short lines against their frame-by-frame law (read the oldest word, step, store one frame), for
// lines from one frame to longer than a block and calls of every size to a block, so that runs end
// inside, at and past the line's length.
TYPED_TEST(turbozerb_short_line, runs_equal_frame_after_frame)
{
    using W = TypeParam;
    using S = sample_of<W>;
    for (std::uint32_t length : {1u, 3u, 9u, 13u, 21u, 31u, 32u, 40u}) {
        std::vector<W> delay_words(length), allpass_words(length), delay_model_words(length), allpass_model_words(length);
        delay_line<W> delay, allpass, delay_model, allpass_model;
        delay.carve(delay_words.data(), length);
        allpass.carve(allpass_words.data(), length);
        delay_model.carve(delay_model_words.data(), length);
        allpass_model.carve(allpass_model_words.data(), length);
        S const g = mode_steps::table_gain<S>(-67108864);
        noise source(length);
        for (std::uint32_t call = 1; call <= 32; ++call) {
            std::vector<S> x(call);
            for (auto& v : x) {
                float const f = source.next(0.9f);
                if constexpr (std::is_same_v<S, q27>)
                    v = to_q27(f);
                else
                    v = f;
            }
            std::vector<S> delayed = x, passed = x, delayed_model = x, passed_model = x;
            short_delay_over(delay, delayed.data(), call);
            short_allpass_over(allpass, passed.data(), call, g);
            for (std::uint32_t k = 0; k < call; ++k) {
                S oldest;
                delay_model.read(&oldest, 1, length);
                delay_model.write(&delayed_model[k], 1);
                delayed_model[k] = oldest;
                allpass_model.read(&oldest, 1, length);
                auto const [node, output] = mode_steps::allpass_step(passed_model[k], oldest, g);
                allpass_model.write(&node, 1);
                passed_model[k] = output;
            }
            ASSERT_EQ(delayed, delayed_model) << "length " << length << ", call " << call;
            ASSERT_EQ(passed, passed_model) << "length " << length << ", call " << call;
        }
        for (std::uint32_t k = 0; k < length; ++k) {
            ASSERT_EQ(value_of_word(delay_words[k]), value_of_word(delay_model_words[k]));
            ASSERT_EQ(value_of_word(allpass_words[k]), value_of_word(allpass_model_words[k]));
        }
        if constexpr (std::is_same_v<W, companded16>) {
            EXPECT_EQ(delay.residue, delay_model.residue);
            EXPECT_EQ(allpass.residue, allpass_model.residue);
        }
    }
}

// ---- engines ----

template <class M>
using midi_50_rig = engine_rig<midi_50, M>;

template <class M>
class turbozerb_vq_midi_50_engine : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_vq_midi_50_engine, modes);

TYPED_TEST(turbozerb_vq_midi_50_engine, an_impulse_first_leaves_through_the_tank_delays)
{
    // The input reaches the outputs only through the 32-frame tank delays: the left fades toward record
    // 19 (32 frames), the right toward record 21 (64); at character 0 both wait for the return (96).
    struct case_ {
        float character;
        std::size_t left;
        std::size_t right;
    };
    for (auto const c : {case_{0.5f, 32, 64}, case_{1.0f, 32, 64}, case_{0.0f, 96, 96}}) {
        midi_50_rig<TypeParam> rig({0.5f, c.character, 0.5f, 0.8f, 0.8f});
        auto const y = rig.run(impulse(400));
        EXPECT_EQ(first_non_zero(y, true), c.left) << c.character;
        EXPECT_EQ(first_non_zero(y, false), c.right) << c.character;
    }
}

TYPED_TEST(turbozerb_vq_midi_50_engine, the_first_left_word_is_the_diffused_impulse_faded_in)
{
    // 0.5 on both channels enters at 0.25 and leaves the 13 empty diffuser allpasses at -0.5 each, as
    // -2^-15; record 19 returns it 32 frames on, and character 0.5 fades it in by a quarter.
    midi_50_rig<TypeParam> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    auto const y = rig.run(impulse(40));
    if constexpr (std::is_same_v<TypeParam, fixed16>) {
        q27 x = (to_q27(0.5f) + to_q27(0.5f)) >> 2;
        for (int r = 0; r < 13; ++r)
            x = -(x >> 1);
        EXPECT_EQ(x, -4096);
        // Stored as the rounded root of 4096 / 2^27 with the sign, its top bits a word of -182, read back
        // as -floor(182^2 / 8).
        auto const root = static_cast<std::int64_t>(std::sqrt(4096.0 * 0x1p27) + 0.5);
        std::int64_t const word = -root >> 12;
        EXPECT_EQ(word, -182);
        auto const read_back = static_cast<q27>(-(word * word / 8));
        EXPECT_EQ(y[32].left, static_cast<q27>((std::int64_t{q27_one / 4} * read_back) >> 27));
        EXPECT_EQ(y[32].left, -1035);
    } else {
        EXPECT_EQ(y[32].left, -0x1p-15f * 0.25f);
    }
    EXPECT_EQ(y[31].left, 0);
}

TYPED_TEST(turbozerb_vq_midi_50_engine, silence_gives_exact_zeros)
{
    expect_silence_gives_exact_zeros<midi_50, TypeParam>(6000);
}

TYPED_TEST(turbozerb_vq_midi_50_engine, block_size_and_stereo_stream_change_nothing)
{
    // Records 5 and 6 (21 and 13 frames) run frame by frame inside a block of 32.
    expect_block_sizes_change_nothing<midi_50, TypeParam>(9000);
}

TYPED_TEST(turbozerb_vq_midi_50_engine, an_empty_call_touches_nothing)
{
    expect_empty_calls_touch_nothing<midi_50, TypeParam>();
}

// ---- the 32-bit float engine against the network written out frame by frame in double ----

class midi_50_model : network_model<midi_50> {
public:
    midi_50_model(std::size_t frames, settings const& s) : network_model(frames, s) {}

    float_frame step(float_frame in)
    {
        settings const& f = s_;
        std::array<float, 4> const w = next_lfo_values();
        float const sweep_0 = w[0] * f.mod;
        float const sweep_1 = w[1] * f.mod;
        double const rest = 1.0 - f.decay;
        double const h = 0.5 * f.character;
        double const lf = f.lf;
        double const hf = f.hf;
        eq_ = {0.9 + 0.05 * lf * lf, 0.62 - 0.2 * hf * hf, 0.35 + 0.6 * lf, 0.35 + 0.3 * hf};

        double const ret = at(24, 32);
        double left = ret;
        double right = ret;
        double x = 0.25 * (double{in.left} + in.right) + (0.45 * rest * rest - 0.75) * at(24, 33);
        std::size_t const left_delays[] = {147, 43, 55};
        std::size_t const right_delays[] = {249, 48, 21};
        std::size_t const diffuser[] = {13, 83, 116, 239, 339, 481, 555, 823, 999, 1100, 1347, 1563, 1809};
        for (std::size_t r = 0; r < 3; ++r) {
            left = allpass(r, left_delays[r], 0.5, left);
            right = allpass(3 + r, right_delays[r], 0.5, right);
        }
        for (std::size_t r = 0; r < 13; ++r)
            x = allpass(6 + r, diffuser[r], 0.5, x);

        double t1 = at(19, 32);
        write(19, x);
        left += h * (t1 - left);
        t1 = swept_allpass(20, 1969, 67, sweep_0, 0.5, t1);
        double t2 = at(21, 32);
        write(21, t1);
        right += h * (t2 - right);
        t2 = swept_allpass(22, 2051, 127, sweep_1, 0.5, t2);

        auto& [l1, l2] = eq_state_;
        l1 = eq_[1] * l1 + (1.0 - eq_[1]) * t2;
        l2 = eq_[0] * l2 + (1.0 - eq_[0]) * l1;
        write(24, eq_[2] * l2 + (l1 - l2) + eq_[3] * (t2 - l1));
        next_frame();
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    std::array<double, 2> eq_state_{};
    std::array<double, 4> eq_{};
};

TEST_F(flushed, turbozerb_vq_midi_50_float_engine_follows_the_network)
{
    // Mod 0 included: both swept reads at their table delays.
    expect_follows_the_model_after_a_burst<midi_50, midi_50_model>(12000, 13);
}

// ---- the modes against each other ----

TEST_F(flushed, turbozerb_vq_midi_50_modes_agree_on_an_impulse_tail)
{
    expect_modes_agree_on_an_impulse_tail<midi_50>(32);
}

} // namespace
