// The delay lines of the three memory words: block writes in two runs with the compander's residue
// carried across the wrap and between blocks, fixed reads across the wrap, modulated reads at whole
// delays, and the interpolated read in its three arithmetic forms, on its worked values and on the lag
// its allpass gives a ramp.

#include "turbozerb/delay_line.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed_typed;

// Samples that each word stores exactly and tells apart: for companded16 8 (k + 1)^2 in q27, whose root
// is the word 8 (k + 1) with no residue; for the float words (k + 1) / 4096, at most 11 significant bits.
template <class W>
sample_of<W> tagged(std::uint32_t k)
{
    if constexpr (std::is_same_v<W, companded16>)
        return static_cast<q27>(8 * (k + 1) * (k + 1));
    else
        return static_cast<float>(k + 1) / 4096.0f;
}

template <class W>
W word_of(sample_of<W> x)
{
    if constexpr (std::is_same_v<W, companded16>) {
        std::uint16_t residue = 0;
        return companded16::encode(x, residue);
    } else if constexpr (std::is_same_v<W, packed_float16>) {
        return packed_float16::encode(x);
    } else {
        return x;
    }
}

template <class W>
sample_of<W> value_of(W w)
{
    if constexpr (std::is_same_v<W, float>)
        return w;
    else
        return W::decode(w);
}

// A line carved from a larger zeroed span, whose slots are filled with tags (slot s holds tagged(s))
// and whose guard words after the line must stay untouched.
template <class W>
struct line_rig {
    static constexpr std::uint32_t guard = 4;
    static constexpr std::uint32_t sentinel = 2000; // beyond every slot's tag
    std::vector<W> span;
    delay_line<W> line;

    line_rig(std::uint32_t length, std::uint32_t write_index)
        : span(length + guard, word_of<W>(tagged<W>(sentinel)))
    {
        EXPECT_EQ(line.carve(span.data(), length), span.data() + length);
        for (std::uint32_t s = 0; s < length; ++s)
            EXPECT_EQ(value_of(span[s]), sample_of<W>{}) << "carved words are zeroed";
        for (std::uint32_t s = 0; s < length; ++s)
            span[s] = word_of<W>(tagged<W>(s));
        line.write_index = write_index;
    }

    bool guard_intact() const
    {
        for (std::uint32_t s = line.length; s < span.size(); ++s)
            if (value_of(span[s]) != tagged<W>(sentinel))
                return false;
        return true;
    }
};

using words = testing::Types<companded16, packed_float16, float>;
template <class W>
class turbozerb_delay_line : public flushed_typed<W> {};
TYPED_TEST_SUITE(turbozerb_delay_line, words);

TYPED_TEST(turbozerb_delay_line, block_write_fills_two_runs_and_wraps_the_index)
{
    using W = TypeParam;
    line_rig<W> rig(100, 90);
    std::vector<sample_of<W>> block(32);
    for (std::uint32_t j = 0; j < 32; ++j)
        block[j] = tagged<W>(500 + j);
    rig.line.write(block.data(), 32);

    EXPECT_EQ(rig.line.write_index, 22u);
    for (std::uint32_t s = 0; s < 100; ++s) {
        // 90 to 99 take frames 0 to 9, 0 to 21 frames 10 to 31; 22 to 89 keep their tags.
        std::uint32_t const frame = (s + 100 - 90) % 100;
        sample_of<W> const expected = frame < 32 ? tagged<W>(500 + frame) : tagged<W>(s);
        EXPECT_EQ(value_of(rig.span[s]), expected) << "slot " << s;
    }
    EXPECT_TRUE(rig.guard_intact());

    // What was just written is one block back.
    std::vector<sample_of<W>> read(32);
    rig.line.read(read.data(), 32, 32);
    EXPECT_EQ(read, block);

    line_rig<W> exact_end(100, 90);
    exact_end.line.write(block.data(), 10);
    EXPECT_EQ(exact_end.line.write_index, 0u);
    EXPECT_TRUE(exact_end.guard_intact());
}

class turbozerb_companded_line : public turbozerb_test::flushed {};

TEST_F(turbozerb_companded_line, residue_passes_across_the_wrap_and_between_blocks)
{
    // A held 1000 dithers between words 89 and 90 as its residue carries on, whatever the block and
    // wherever the ring wraps; the line keeps the residue for the next block.
    std::vector<companded16> span(6);
    delay_line<companded16> line;
    line.carve(span.data(), 6);
    line.write_index = 4;
    std::vector<q27> const held(4, 1000);
    line.write(held.data(), 4);
    EXPECT_EQ(line.residue, 3156);
    line.write(held.data(), 3);
    EXPECT_EQ(line.residue, 403);
    line.write(held.data(), 1);
    EXPECT_EQ(line.residue, 2216);
    // Slots 4, 5, 0, 1 took the first block, 2, 3, 4 the second, 5 the third.
    std::int16_t const expected[] = {90, 89, 90, 89, 90, 89};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(span[s].bits, expected[s]) << s;
    EXPECT_EQ(line.write_index, 0u);
}

TEST_F(turbozerb_companded_line, block_write_stores_what_encode_gives_frame_by_frame)
{
    // The block write forms its roots a run at a time; every word and the residue must still be those
    // of companded16::encode on one frame after another, over runs longer than one and odd in length,
    // across the wrap, for the extremes of q27, zero, the clamped roots and noise.
    std::vector<q27> frames = {0, 1, -1, 7, -8, q27_one, -q27_one, q27_one + 1, -q27_one - 1, 134201344, 134201345,
                               2147483647, -2147483647 - 1, 3, -3};
    std::uint32_t state = 12345;
    while (frames.size() < 301) {
        state = state * 1664525u + 1013904223u;
        frames.push_back(static_cast<q27>(state) >> (state % 5));
    }
    constexpr std::uint32_t length = 257;
    std::vector<companded16> span(length);
    delay_line<companded16> line;
    line.carve(span.data(), length);
    line.write_index = 200;
    std::vector<std::int16_t> expected(length);
    std::uint16_t residue = 0;
    std::uint32_t at = 200;
    std::uint32_t done = 0;
    for (std::uint32_t count : {131u, 1u, 2u, 70u, 97u}) {
        line.write(frames.data() + done, count);
        for (std::uint32_t j = 0; j < count; ++j, at = (at + 1) % length)
            expected[at] = companded16::encode(frames[done + j], residue).bits;
        done += count;
        ASSERT_EQ(line.residue, residue) << done;
    }
    for (std::uint32_t s = 0; s < length; ++s)
        EXPECT_EQ(span[s].bits, expected[s]) << s;
}

TYPED_TEST(turbozerb_delay_line, fixed_read_crosses_the_wrap)
{
    using W = TypeParam;
    line_rig<W> rig(133, 5);
    struct case_ {
        std::uint32_t count, delay, first_slot;
    };
    for (auto [count, delay, first_slot] : {case_{32, 40, 98}, case_{10, 10, 128}, case_{32, 133, 5},
             case_{1, 1, 4}, case_{32, 37, 101}}) {
        std::vector<sample_of<W>> read(count);
        rig.line.read(read.data(), count, delay);
        for (std::uint32_t j = 0; j < count; ++j)
            EXPECT_EQ(read[j], tagged<W>((first_slot + j) % 133)) << "delay " << delay << " frame " << j;
    }

    // At the full length a read returns exactly the words the next write replaces.
    std::vector<sample_of<W>> oldest(32);
    rig.line.read(oldest.data(), 32, 133);
    std::vector<sample_of<W>> block(32);
    for (std::uint32_t j = 0; j < 32; ++j)
        block[j] = tagged<W>(700 + j);
    std::vector<sample_of<W>> before(rig.span.size());
    for (std::size_t s = 0; s < rig.span.size(); ++s)
        before[s] = value_of(rig.span[s]);
    rig.line.write(block.data(), 32);
    for (std::uint32_t s = 0; s < 133; ++s) {
        bool const replaced = s >= 5 && s < 37;
        if (replaced)
            EXPECT_EQ(before[s], oldest[s - 5]) << s;
        else
            EXPECT_EQ(value_of(rig.span[s]), before[s]) << s;
    }
}

TYPED_TEST(turbozerb_delay_line, modulated_read_takes_whole_delays)
{
    using W = TypeParam;
    // An allpass record of delay 913 and depth 413: a line of 1327 words.
    line_rig<W> rig(1327, 7);
    std::vector<sample_of<W>> control;
    std::vector<std::uint32_t> delays;
    if constexpr (std::is_same_v<W, companded16>) {
        // q27 controls: the depth's share is floored, so one negative step reads a frame nearer.
        control = {0, 1 << 26, 1 << 27, -1, to_q27(0.9999f)};
        delays = {913, 1119, 1326, 912, 1325};
    } else {
        // Float controls: the position is truncated toward zero.
        control = {0.0f, 0.5f, 1.0f, 0.9999f, 0.0001f};
        delays = {913, 1119, 1326, 1325, 913};
    }
    std::vector<sample_of<W>> read(control.size());
    rig.line.read_modulated(read.data(), static_cast<std::uint32_t>(control.size()), 913, 413, control.data());
    for (std::size_t j = 0; j < control.size(); ++j) {
        std::uint32_t const s = (7 + 1327 + static_cast<std::uint32_t>(j) - delays[j]) % 1327;
        EXPECT_EQ(read[j], tagged<W>(s)) << "frame " << j;
    }

    // Control 0 is the fixed read at the delay.
    std::vector<sample_of<W>> zero(32, sample_of<W>{});
    std::vector<sample_of<W>> modulated(32);
    std::vector<sample_of<W>> fixed(32);
    rig.line.read_modulated(modulated.data(), 32, 913, 413, zero.data());
    rig.line.read(fixed.data(), 32, 913);
    EXPECT_EQ(modulated, fixed);
}

TYPED_TEST(turbozerb_delay_line, reads_at_each_frames_own_delay_equal_frame_by_frame_reads)
{
    using W = TypeParam;
    // Delays from one frame past the block to the whole line, from write indexes that wrap within the
    // block and that do not: each read placed from its own frame's write index, as the one-frame reads
    // between one-frame writes of a frame-by-frame loop give.
    for (std::uint32_t start : {0u, 5u, 2930u, 2943u}) {
        line_rig<W> by_frame(2944, start);
        line_rig<W> whole(2944, start);
        std::vector<std::uint32_t> delays(32);
        std::vector<sample_of<W>> input(32);
        for (std::uint32_t j = 0; j < 32; ++j) {
            delays[j] = j % 3 == 0 ? 2944 : j % 3 == 1 ? 33 + 91 * j : 2944 - j;
            input[j] = tagged<W>(900 + j);
        }
        std::vector<sample_of<W>> expected(32), got(32);
        for (std::uint32_t j = 0; j < 32; ++j) {
            by_frame.line.read(&expected[j], 1, delays[j]);
            by_frame.line.write(&input[j], 1);
        }
        whole.line.read_each(got.data(), 32, delays.data());
        whole.line.write(input.data(), 32);
        EXPECT_EQ(got, expected) << "from " << start;
        EXPECT_EQ(whole.line.write_index, by_frame.line.write_index);
        for (std::uint32_t s = 0; s < 2944; ++s)
            ASSERT_EQ(value_of(whole.span[s]), value_of(by_frame.span[s])) << "slot " << s;
    }
}

TYPED_TEST(turbozerb_delay_line, interpolated_taps_read_as_one_tap_after_another)
{
    using W = TypeParam;
    using S = sample_of<W>;
    // Up to six taps (a full vector and a part of one), each with its own delay, depth, state and
    // control, over calls of 1 to 40 frames (past one run of formed coefficients).
    line_rig<W> rig(1500, 1400);
    std::array<std::uint16_t, 6> const delays{100, 413, 77, 900, 250, 61};
    std::array<std::int16_t, 6> const depths{48, -41, 13, 89, -73, 9};
    std::vector<std::vector<S>> controls(6, std::vector<S>(40));
    turbozerb_test::noise source(3);
    for (auto& c : controls)
        for (auto& v : c) {
            float const f = source.next(0.999f);
            if constexpr (std::is_same_v<S, q27>)
                v = to_q27(f);
            else
                v = f;
        }
    for (std::uint32_t taps = 0; taps <= 6; ++taps) {
        for (std::uint32_t count : {1u, 7u, 32u, 40u}) {
            std::array<S, 6> states{};
            std::array<S, 6> expected_states{};
            for (std::uint32_t t = 0; t < 6; ++t)
                states[t] = expected_states[t] = tagged<W>(t * 5);
            std::vector<std::vector<S>> got(6, std::vector<S>(count)), expected(6, std::vector<S>(count));
            std::array<S*, 6> out;
            std::array<S const*, 6> control;
            for (std::uint32_t t = 0; t < 6; ++t) {
                out[t] = got[t].data();
                control[t] = controls[t].data();
                if (t < taps)
                    rig.line.read_interpolated(expected[t].data(), count, delays[t], depths[t], expected_states[t],
                        controls[t].data());
            }
            rig.line.read_interpolated_taps(taps, out.data(), count, delays.data(), depths.data(), states.data(),
                control.data());
            for (std::uint32_t t = 0; t < taps; ++t) {
                EXPECT_EQ(got[t], expected[t]) << taps << " taps, " << count << " frames, tap " << t;
                EXPECT_EQ(states[t], expected_states[t]) << taps << " taps, " << count << " frames, tap " << t;
            }
        }
    }
}

// The interpolator over a line that holds `older` at 102 frames back and `newer` at 101, read at delay
// 100 with depth 10 and control 0.25 (102.5 frames) after a previous output of 0.1.
template <class W>
sample_of<W> worked_interpolation(W older, W newer, sample_of<W> previous, sample_of<W> control)
{
    std::vector<W> span(200);
    delay_line<W> line;
    line.carve(span.data(), 200);
    span[98] = older;
    span[99] = newer;
    sample_of<W> state = previous;
    sample_of<W> out{};
    line.read_interpolated(&out, 1, 100, 10, state, &control);
    EXPECT_EQ(state, out);
    return out;
}

class turbozerb_interpolated_read : public turbozerb_test::flushed {};

TEST_F(turbozerb_interpolated_read, worked_example_in_each_form)
{
    // q27: the words decode to 33554432 and -67106112; the coefficient is 22952771 in Q29.
    EXPECT_EQ(worked_interpolation(companded16{16384}, companded16{-23170}, to_q27(0.1f), 1 << 25), 30112153);

    // Floats: eta = (0.582 - 0.5) / (0.5 + 1.418), then each form in its own order.
    float const eta = (0.582f - 0.5f) / (0.5f + 1.418f);
    EXPECT_NEAR(eta, 0.0427529f, 5e-8f);
    float const coefficient_first = (0.25f - eta * 0.1f) + -0.5f * eta;
    float const product_first = 0.25f + ((-0.5f - 0.1f) * (0.582f - 0.5f)) / (0.5f + 1.418f);
    float const half_words = worked_interpolation(packed_float16::encode(0.25f), packed_float16::encode(-0.5f), 0.1f, 0.25f);
    float const float_words = worked_interpolation(0.25f, -0.5f, 0.1f, 0.25f);
    EXPECT_EQ(half_words, coefficient_first);
    EXPECT_EQ(float_words, product_first);
    EXPECT_NEAR(half_words, 0.2243483f, 1e-7f);
    EXPECT_NEAR(float_words, 0.2243483f, 1e-7f);
}

TEST_F(turbozerb_interpolated_read, each_float_form_keeps_its_own_rounding)
{
    // "16-bit float" forms the coefficient first, "32-bit float" the product before the division: on
    // random words and fractions the two orders part in the last place, and each read follows its own.
    turbozerb_test::noise source(29);
    int parted = 0;
    for (int k = 0; k < 2000; ++k) {
        float const older = packed_float16::decode(packed_float16::encode(source.next(0.9f)));
        float const newer = packed_float16::decode(packed_float16::encode(source.next(0.9f)));
        float const previous = source.next(0.9f);
        float const control = 0.5f + 0.5f * source.next();
        float const position = 10.0f * control + 100.0f;
        float const fraction = position - std::trunc(position);
        float const eta = (0.582f - fraction) / (fraction + 1.418f);
        float const coefficient_first = (older - eta * previous) + newer * eta;
        float const product_first = older + ((newer - previous) * (0.582f - fraction)) / (fraction + 1.418f);
        parted += coefficient_first != product_first;

        // The older word sits at the whole part of the position, the newer one a frame nearer.
        auto const whole = static_cast<std::uint32_t>(position);
        std::vector<packed_float16> half_span(200);
        std::vector<float> float_span(200);
        delay_line<packed_float16> half_line;
        delay_line<float> float_line;
        half_line.carve(half_span.data(), 200);
        float_line.carve(float_span.data(), 200);
        half_span[200 - whole] = packed_float16::encode(older);
        half_span[201 - whole] = packed_float16::encode(newer);
        float_span[200 - whole] = older;
        float_span[201 - whole] = newer;
        float half_state = previous;
        float float_state = previous;
        float half_out = 0.0f;
        float float_out = 0.0f;
        half_line.read_interpolated(&half_out, 1, 100, 10, half_state, &control);
        float_line.read_interpolated(&float_out, 1, 100, 10, float_state, &control);
        ASSERT_EQ(half_out, coefficient_first) << k;
        ASSERT_EQ(float_out, product_first) << k;
    }
    EXPECT_GT(parted, 100);
}

TEST_F(turbozerb_interpolated_read, q27_coefficient_is_the_integer_quotient_for_every_fraction)
{
    constexpr std::int64_t near = 78114718;
    constexpr std::int64_t far = 190320738;
    for (std::int64_t f = 0; f < q27_one; ++f)
        ASSERT_EQ(interpolation_coefficient_q27(f), ((near - f) * (std::int64_t{1} << 29)) / (f + far)) << f;
}

TEST_F(turbozerb_interpolated_read, q27_coefficient_scales_the_newer_word)
{
    // With the older word and the previous output at zero the output is (eta x newer) >> 29: at a
    // whole position eta is 220351814, at the largest fraction -92808948 (both in Q29).
    struct case_ {
        std::int16_t depth;
        q27 control;
        std::int64_t eta;
    };
    for (auto [depth, control, eta] : {case_{10, 0, 220351814}, case_{1, (1 << 27) - 1, -92808948}}) {
        for (std::int16_t word : {std::int16_t{32766}, std::int16_t{-32768}, std::int16_t{12345}}) {
            std::vector<companded16> span(200);
            delay_line<companded16> line;
            line.carve(span.data(), 200);
            span[101] = {word}; // one frame nearer than the whole delay of 100 frames
            q27 state = 0;
            q27 out = 0;
            line.read_interpolated(&out, 1, 100, depth, state, &control);
            EXPECT_EQ(out, static_cast<q27>((eta * companded16::decode({word})) >> 29)) << eta << " " << word;
        }
    }
}

TEST_F(turbozerb_interpolated_read, silence_feeds_back_minus_eta_times_the_last_output)
{
    // Over silent words each output is -eta times the one before: in q27 at the reduced precision of
    // the feedback term (eta cut to Q15, the output to 15 fractional bits).
    struct case_ {
        std::int16_t depth;
        q27 control;
        std::int64_t eta;
    };
    for (auto [depth, control, eta] : {case_{10, 0, 220351814}, case_{1, (1 << 27) - 1, -92808948}}) {
        std::vector<companded16> span(200);
        delay_line<companded16> line;
        line.carve(span.data(), 200);
        line.write_index = 150;
        std::vector<q27> controls(4, control);
        std::vector<q27> out(4);
        q27 state = 1 << 26;
        line.read_interpolated(out.data(), 4, 100, depth, state, controls.data());
        q27 expected = 1 << 26;
        for (int j = 0; j < 4; ++j) {
            expected = -static_cast<q27>(((eta >> 14) * (expected >> 12)) >> 3);
            EXPECT_EQ(out[j], expected) << "eta " << eta << " frame " << j;
        }
        EXPECT_EQ(state, out[3]);
    }

    // The float forms at a whole position: eta = 0.582 / 1.418, about 0.41044.
    for (bool half : {true, false}) {
        std::vector<float> out(3);
        std::vector<float> controls(3, 0.0f);
        float state = 0.5f;
        if (half) {
            std::vector<packed_float16> span(200);
            delay_line<packed_float16> line;
            line.carve(span.data(), 200);
            line.read_interpolated(out.data(), 3, 100, 10, state, controls.data());
        } else {
            std::vector<float> span(200);
            delay_line<float> line;
            line.carve(span.data(), 200);
            line.read_interpolated(out.data(), 3, 100, 10, state, controls.data());
        }
        EXPECT_NEAR(out[0], -0.41044f * 0.5f, 1e-5f);
        EXPECT_NEAR(out[2], -0.41044f * -0.41044f * -0.41044f * 0.5f, 1e-5f);
        EXPECT_EQ(state, out[2]);
    }
}

// A ramp written block by block and read back through the interpolator lags by P - 0.582 frames, P the
// read position: the newer word is P - f - 1 frames back and the allpass adds 0.418 + f at low
// frequencies. Checked in each form at whole, half and near-whole fractions.
template <class W>
double measured_lag(float control, double slope)
{
    std::vector<W> span(256);
    delay_line<W> line;
    line.carve(span.data(), 256);
    sample_of<W> state{};
    double lag_sum = 0;
    int lags = 0;
    for (std::uint32_t start = 0; start < 1024; start += 32) {
        std::vector<sample_of<W>> ramp(32);
        std::vector<sample_of<W>> controls(32);
        for (std::uint32_t j = 0; j < 32; ++j) {
            ramp[j] = static_cast<sample_of<W>>((start + j) * slope);
            controls[j] = std::is_same_v<W, companded16> ? static_cast<sample_of<W>>(to_q27(control))
                                                         : static_cast<sample_of<W>>(control);
        }
        std::vector<sample_of<W>> out(32);
        line.read_interpolated(out.data(), 32, 100, 10, state, controls.data());
        line.write(ramp.data(), 32);
        if (start >= 400) {
            for (std::uint32_t j = 0; j < 32; ++j) {
                lag_sum += (start + j) - static_cast<double>(out[j]) / slope;
                ++lags;
            }
        }
    }
    return lag_sum / lags;
}

TEST_F(turbozerb_interpolated_read, a_ramp_lags_by_the_position_less_0_582)
{
    for (float control : {0.0f, 0.25f, 0.95f}) {
        double const expected = 100.0 + 10.0 * control - 0.582;
        // Near full scale one compander word is about 8200 q27 steps, a sixteenth of a frame of this ramp;
        // the error feedback spreads it, so the average lag is far closer.
        EXPECT_NEAR(measured_lag<companded16>(control, 131072.0), expected, 0.05) << control;
        // 2^-12 steps up to 0.25 are exact in packed_float16 and float.
        EXPECT_NEAR(measured_lag<packed_float16>(control, 0x1p-12), expected, 2e-3) << control;
        EXPECT_NEAR(measured_lag<float>(control, 0x1p-12), expected, 2e-3) << control;
    }
}

} // namespace
