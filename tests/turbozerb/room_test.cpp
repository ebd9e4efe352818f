// "Room" in its three number modes: the description table, the shared laws (decay gain, crossfade
// weights, equaliser settings), one section on fresh lines, and the engines run directly on their
// own frames: first arrivals with their exact values, which sections an input reaches, block-size
// independence, silence, and the fixed and packed engines measured against the 32-bit float one.

#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/room.h"
#include "turbozerb/algorithms/room_section.h"
#include "turbozerb/effect.h"
#include "turbozerb/lfo_bank.h"

#include "support/dynamics_test_kit.h"
#include "ring_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

using ring_test::internal_period;

// ---- the table ----

TEST(turbozerb_room_table, kinds_and_line_lengths)
{
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;
    for (std::uint32_t r = 0; r < room_description.size(); ++r) {
        ++kinds[static_cast<std::size_t>(room_description[r].kind)];
        std::uint32_t const words = engine<algorithm::room, fixed16>::block_memory_size(r);
        if (words != 0)
            lines.push_back(words);
        using packed_engine = engine<algorithm::room, float16>;
        using float_engine = engine<algorithm::room, float32>;
        EXPECT_EQ(packed_engine::block_memory_size(r), words) << r;
        EXPECT_EQ(float_engine::block_memory_size(r), words) << r;
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 24);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::multitap_line)], 12);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 3);

    std::vector<std::uint32_t> const expected{325, 199, 487, 317, 173, 547, 307, 179, 503, 293, 139, 443, 397, 251,
        587, 337, 199, 571, 359, 229, 617, 373, 241, 613, 461, 281, 691, 449, 277, 733, 449, 293, 743, 421, 233, 709};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), 0u), 14426u);
}

// ---- the laws ----

TEST(turbozerb_room_laws, decay_gain)
{
    struct row {
        q27 decay;
        q27 gain;
    };
    for (row const& r : {row{0, 53687091}, row{67108864, 113078435}, row{134217728, 132875550}})
        EXPECT_EQ(decay_gain_q27(r.decay), r.gain) << r.decay;
    // (d - 1)^2 x -0.59 + 0.99 in single precision: 0.99 exactly at 1, 0.4 within a rounding at 0.
    EXPECT_EQ(decay_gain_float(1.0f), 0.99f);
    EXPECT_NEAR(decay_gain_float(0.0f), 0.4f, 3e-8f);
    EXPECT_NEAR(decay_gain_float(0.5f), 0.99f - 0.59f * 0.25f, 3e-8f);
}

TEST(turbozerb_room_laws, crossfade_weights)
{
    struct row {
        q27 character;
        q27 direct;
        q27 cross;
    };
    for (row const& r : {row{0, 134618168, 5449035}, row{67108864, 82581536, 104979735}, row{134217728, 0, 134217726}}) {
        crossfade_pair<q27> const w = crossfade_weights_q27(r.character);
        EXPECT_EQ(w.direct, r.direct) << r.character;
        EXPECT_EQ(w.cross, r.cross) << r.character;
        // The float form follows the same law to within single-precision rounding.
        crossfade_pair<float> const f = crossfade_weights_float(to_float(r.character));
        EXPECT_NEAR(f.direct, to_float(r.direct), 1e-6f) << r.character;
        EXPECT_NEAR(f.cross, to_float(r.cross), 1e-6f) << r.character;
    }
    EXPECT_EQ(crossfade_weights_float(1.0f).direct, 0.0f);
}

TEST(turbozerb_room_laws, equaliser_settings)
{
    struct row {
        float tone;
        q27 first_gain;
        std::array<q27, 6> expected; // low split, low gain, high splits of the three, high gain
    };
    for (row const& r : {row{0.0f, 53687091, {107374184, 100663296, 120795952, 124822488, 127506840, 83214992}},
             row{1.0f, 132875550, {120795960, 133546640, 67108860, 71135392, 67108864, 134150624}}}) {
        room_equaliser_laws const l = room_laws(r.tone, r.tone, to_float(r.first_gain));
        std::array<q27, 6> const got{to_q27(l.low_split), to_q27(l.low_gain), to_q27(l.high_split[0]),
            to_q27(l.high_split[1]), to_q27(l.high_split[2]), to_q27(l.high_gain)};
        EXPECT_EQ(got, r.expected) << r.tone;
    }
    // Each equaliser: the lower split drives its second lowpass, its own upper split the first; the
    // gains go low, mid, high.
    auto const fixed = room_equaliser_settings(room_laws(0.0f, 0.0f, to_float(53687091)), q27{});
    std::array<q27, 3> const upper{120795952, 124822488, 127506840};
    for (std::size_t e = 0; e < 3; ++e) {
        three_band_settings<q27> const& f = fixed[e];
        EXPECT_EQ((std::array<q27, 5>{f.c0, f.c1, f.g0, f.g1, f.g2}),
            (std::array<q27, 5>{107374184, upper[e], 100663296, 134217728, 83214992}))
            << e;
    }

    room_equaliser_laws const low = room_laws(0.0f, 0.0f, 0.4f);
    room_equaliser_laws const high = room_laws(1.0f, 1.0f, 0.4f);
    struct near_row {
        float got;
        float expected;
    };
    for (near_row const& r : {near_row{low.low_split, 0.8f}, near_row{low.high_split[0], 0.9f},
             near_row{low.high_split[1], 0.93f}, near_row{low.high_split[2], 0.95f}, near_row{high.low_split, 0.9f},
             near_row{high.high_split[0], 0.5f}, near_row{high.high_split[1], 0.53f},
             near_row{high.high_split[2], 0.5f}, near_row{low.low_gain, 0.75f}, near_row{high.low_gain, 0.995f},
             near_row{low.high_gain, 0.62f}})
        EXPECT_NEAR(r.got, r.expected, 1e-7f);
}

// ---- one section ----

// A section's lines carved from a buffer of its own.
template <class W>
struct section_rig {
    std::vector<W> words = std::vector<W>(1400);
    room_section_lines<W> lines;
    section_rig(std::uint32_t outer, std::uint32_t inner, std::uint32_t taps)
    {
        W* at = words.data();
        at = lines.outer.carve(at, outer);
        at = lines.inner.carve(at, inner);
        lines.taps.carve(at, taps);
    }
};

template <class W>
sample_of<W> stored(sample_of<W> x)
{
    if constexpr (std::is_same_v<W, float>)
        return x;
    else if constexpr (std::is_same_v<W, packed_float16>)
        return packed_float16::decode(packed_float16::encode(x));
    else {
        std::uint16_t residue = 0;
        return companded16::decode(companded16::encode(x, residue));
    }
}

using line_words = testing::Types<companded16, packed_float16, float>;
template <class W>
class turbozerb_room_section : public flushed_typed<W> {};
TYPED_TEST_SUITE(turbozerb_room_section, line_words);

// On zero lines the outer allpass passes -g x at once into the tap line (the inner one and both reads
// are silent), so each tap sees it exactly its delay later and the line's end still reads zero.
TYPED_TEST(turbozerb_room_section, fresh_lines_write_minus_g_x_into_the_tap_line)
{
    using W = TypeParam;
    using S = sample_of<W>;
    constexpr room_section_shape shape{307, 0, -36238788, 179, 21474836};
    multitap_line const& taps = room_description[13].as_multitap_line;
    section_rig<W> rig(307, 179, 503);

    constexpr bool fixed = std::is_same_v<W, companded16>;
    // One moderate frame and, for the float modes, one whose -g x passes the packed word's limit.
    std::array<float, 3> const inputs{0.3f, -0.7f, 3.9f};
    std::array<S, 32> signal{};
    for (std::size_t i = 0; i < inputs.size(); ++i)
        signal[i] = fixed ? S(to_q27(inputs[i] / 4)) : S(inputs[i]);
    std::array<S, 32> const input = signal;
    std::array<S, 32> sum0{};
    std::array<S, 32> sum1{};
    S interpolation{};
    room_section<W>(rig.lines, shape, taps, signal.data(), nullptr, interpolation, {sum0.data(), sum1.data(), 503},
        32);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(signal[i], S{}) << i; // the line's end
        EXPECT_EQ(sum0[i], S{}) << i;
        EXPECT_EQ(sum1[i], S{}) << i;
    }

    // Taps 114 and 96: silence until the written frames come round.
    std::array<S, 32> read{};
    rig.lines.taps.read(read.data(), inputs.size(), 32);
    std::uint16_t residue = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        S expected;
        if constexpr (fixed)
            expected = companded16::decode(companded16::encode(-q27_mul(-36238788, input[i]), residue));
        else
            expected = stored<W>(0.0f - to_float(-36238788) * input[i]);
        EXPECT_EQ(read[i], expected) << i;
    }
    if constexpr (std::is_same_v<W, packed_float16>) {
        EXPECT_EQ(read[2], largest_engine_sample);
    }
    if constexpr (std::is_same_v<W, float>) {
        EXPECT_GT(read[2], 1.0f);
    }
}

// "16-bit float" lines keep ten mantissa bits, cut toward zero, and hold the tank within the word's bound.
TEST(turbozerb_room_packed_lines, store_eleven_bits_and_saturate)
{
    section_rig<packed_float16> rig(281, 199, 487);
    std::array<float, 4> const written{1.0f / 3.0f, 5.0f, -0.99951171875f * 1.5f, -1.0f / 3.0f};
    rig.lines.taps.write(written.data(), 4);
    std::array<float, 4> read{};
    rig.lines.taps.read(read.data(), 4, 4);
    float const third = (1.0f + 341.0f / 1024.0f) / 4.0f;
    EXPECT_EQ(read, (std::array<float, 4>{third, 0.99951171875f, -0.99951171875f, -third}));
}

// A modulated outer allpass reads through the interpolator even at zero modulation: at fraction 0 the
// newer word already comes in at 0.582 / 1.418, one frame before a plain read at the delay would see it.
class turbozerb_room_float : public flushed {};

TEST_F(turbozerb_room_float, modulated_section_interpolates_at_zero_modulation)
{
    constexpr room_section_shape shape{281, 43, 36238788, 199, -21474836};
    section_rig<float> rig(325, 199, 487);
    // An impulse 270 frames behind the next write: the newer word of frame 10, the older of frame 11.
    constexpr float v = 0.5f;
    std::array<float, 32> block{};
    block[0] = v;
    rig.lines.outer.write(block.data(), 30);
    block[0] = 0.0f;
    for (int k = 0; k < 8; ++k)
        rig.lines.outer.write(block.data(), 30);
    std::array<float, 32> signal{};
    std::array<float, 32> const modulation{};
    std::array<float, 32> sum0{};
    std::array<float, 32> sum1{};
    float interpolation = 0.0f;
    room_section<float>(rig.lines, shape, room_description[6].as_multitap_line, signal.data(), modulation.data(),
        interpolation, {sum0.data(), sum1.data(), 0}, 32);

    float const g = to_float(36238788);
    float const d = (v * 0.582f) / 1.418f;
    for (std::size_t n = 0; n < 10; ++n)
        EXPECT_EQ(signal[n], 0.0f) << n;
    EXPECT_EQ(signal[10], d - g * (0.0f + g * d));
    EXPECT_NE(signal[11], 0.0f);
}

// ---- the engines ----

template <class M>
using room_rig = ring_test::ring_rig<algorithm::room, M, 14426>;
using ring_test::first_nonzero;
using ring_test::impulse;
using ring_test::left_of;
using ring_test::right_of;
using ring_test::settings;

using modes = testing::Types<fixed16, float16, float32>;
template <class M>
class turbozerb_room_engine : public flushed_typed<M> {};
TYPED_TEST_SUITE(turbozerb_room_engine, modes);

// The eleventh section's taps (37 and 61) come first; the even sums wait for the left input to cross
// the third section's line (503) and the fourth section's taps (112, 90).
TYPED_TEST(turbozerb_room_engine, first_arrivals)
{
    struct row {
        float character;
        std::size_t left;
        std::size_t right;
    };
    for (row const& r : {row{1.0f, 615, 61}, row{0.0f, 37, 61}}) {
        room_rig<TypeParam> rig({0.5f, r.character, 0.0f, 0.8f, 0.8f});
        auto const out = rig.run(impulse(700, 0.5f, 0.5f));
        EXPECT_EQ(first_nonzero(out, left_of), r.left) << r.character;
        EXPECT_EQ(first_nonzero(out, right_of), r.right) << r.character;
    }
}

// The first value follows the laws exactly: 1/32 of the input through the lowpass and the highpass,
// the mean, the eleventh section's -g x through its line word, its first tap gain and the direct weight.
// The mean is added there in "16-bit fixed" and subtracted in the float modes.
TYPED_TEST(turbozerb_room_engine, first_value_and_the_sign_of_the_eleventh_injection)
{
    using M = TypeParam;
    // -1.0 enters "16-bit fixed" as -4194304, 1/32 of full scale.
    for (float const x : {0.5f, -1.0f}) {
        float expected_left;
        if constexpr (std::is_same_v<M, fixed16>) {
            q27 const in = to_q27(x) >> 5;
            q27 const low = q27_mul(in, q27_one - 20132660);
            q27 const high = wrap_sub(low, q27_mul(low, q27_one - 132875552));
            q27 const mid = wrap_add(high, high) >> 1;
            std::uint16_t residue = 0;
            q27 const word = companded16::decode(companded16::encode(-q27_mul(-36238788, mid), residue));
            expected_left = to_float(q27_mul(q27_mul(word, -41569720), 134618168));
        } else {
            float const in = x * 0.03125f;
            float const low = (0.0f - in) * to_float(20132660) + in;
            float const high = -((0.0f - low) * to_float(132875552));
            float const mono = (high + high) * 0.5f;
            float const y = 0.0f - to_float(-36238788) * (0.0f - mono);
            float const word = std::is_same_v<M, float16> ? packed_float16::decode(packed_float16::encode(y)) : y;
            expected_left = (0.0f + word * to_float(-41569720)) * crossfade_weights_float(0.0f).direct;
        }
        room_rig<M> at_zero({0.5f, 0.0f, 0.0f, 0.8f, 0.8f});
        EXPECT_EQ(at_zero.run(impulse(40, x, x))[37].left, expected_left) << x;
    }

    room_rig<M> at_one({0.5f, 1.0f, 0.0f, 0.8f, 0.8f});
    float const right = at_one.run(impulse(62, 0.5f, 0.5f))[61].right;
    if constexpr (std::is_same_v<M, fixed16>)
        EXPECT_GT(right, 0.0f);
    else
        EXPECT_LT(right, 0.0f);
}

// Within the first block only direct injections reach a section's tap line (every line end is far
// longer), so the lines that hold anything name the sections an input enters.
TYPED_TEST(turbozerb_room_engine, where_the_inputs_enter)
{
    using M = TypeParam;
    struct row {
        float left;
        float right;
        std::array<bool, 12> reached;
        bool float_only;
    };
    constexpr bool y = true;
    constexpr bool n = false;
    for (row const& r : {row{0.5f, 0.0f, {y, n, y, n, y, n, n, n, y, n, y, n}, false},
             row{0.0f, 0.5f, {y, n, n, n, y, n, y, n, y, n, y, n}, false},
             row{0.5f, -0.5f, {n, n, y, n, n, n, y, n, n, n, n, n}, true}}) {
        if (r.float_only && std::is_same_v<M, fixed16>)
            continue;
        room_rig<M> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
        rig.run(impulse(32, r.left, r.right));
        for (std::size_t s = 0; s < 12; ++s) {
            EXPECT_EQ(ring_test::holds_anything(rig.e->sections[s].taps), r.reached[s])
                << "section " << s + 1 << ", input " << r.left << " " << r.right;
        }
    }
}

TYPED_TEST(turbozerb_room_engine, block_size_does_not_matter)
{
    ring_test::expect_block_size_does_not_matter<room_rig<TypeParam>>(7, 1500, 1400);
}

TYPED_TEST(turbozerb_room_engine, silence_stays_exactly_silent)
{
    ring_test::expect_silence_stays_exactly_silent<room_rig<TypeParam>>({1.0f, 0.5f, 1.0f, 1.0f, 1.0f}, 2000);
}

// The 32-bit float engine against a frame-by-frame model written from the laws alone: one frame at a
// time through plain rings, every constant typed anew from the section table. Block processing equals
// frame-by-frame processing, so the two agree bit for bit, modulation, equalisers and joins included.
class room_model {
public:
    explicit room_model(settings s) : set_(s)
    {
        for (std::size_t k = 0; k < 12; ++k) {
            stage const& st = stages[k];
            outer_[k].assign(st.depth != 0 ? st.outer_delay + st.depth + 1u : st.outer_delay, 0.0f);
            inner_[k].assign(st.inner_delay, 0.0f);
            line_[k].assign(st.length, 0.0f);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            float const rates[] = {1.27f - 0.53f * s.mod, 1.51f - 0.43f * s.mod, 1.74f - 0.37f * s.mod,
                1.74f - 0.37f * s.mod};
            increment_[k] = static_cast<std::uint32_t>(rates[k] * internal_period * 4294967296.0f);
        }
    }

    float_frame step(float_frame in, bool first_of_call)
    {
        float lanes[3];
        for (std::size_t k = 0; k < 4; ++k)
            phase_[k] += increment_[k];
        for (std::size_t k = 0; k < 3; ++k) {
            auto const p = static_cast<std::int32_t>(phase_[k]);
            double const q = p == INT32_MIN ? -2147483648.0 : -std::fabs(static_cast<double>(p));
            auto const arc = static_cast<float>((q * 0x1p-60 + 0x1p-29) * q);
            lanes[k] = (p >= 0 ? -arc : arc) * set_.mod;
        }
        float const t = set_.decay + -1.0f;
        float const gain = (t * t) * -0.59f + 0.99f;
        float const left = filter(in.left * 0.03125f, 0);
        float const right = filter(in.right * 0.03125f, 2);
        float const mono = (right + left) * 0.5f;
        if (first_of_call) {
            float const hsq = set_.hf * set_.hf;
            low_split_ = (set_.lf * set_.lf) * 0.1f + 0.8f;
            low_gain_ = set_.lf * 0.245f + 0.75f;
            high_split_[0] = 0.9f - 0.4f * hsq;
            high_split_[1] = 0.93f - 0.4f * hsq;
            high_split_[2] = hsq * -0.45f + 0.95f;
            high_gain_ = (hsq * 0.35f + 0.6f) + gain * 0.05f;
        }

        float odd[2] = {0.0f, 0.0f};
        float even[2] = {0.0f, 0.0f};
        float x = at(line_[11], write_[11], 709) * gain + mono;
        for (std::size_t k = 0; k < 12; ++k) {
            stage const& st = stages[k];
            std::uint32_t const w = write_[k];
            float d;
            if (st.depth != 0) {
                float const h = lanes[k / 4] * static_cast<float>(st.depth) + static_cast<float>(st.outer_delay);
                auto const i = static_cast<std::int32_t>(h);
                float const f = h - static_cast<float>(i);
                float const near = at(outer_[k], w, static_cast<std::uint32_t>(i - 1));
                float const far = at(outer_[k], w, static_cast<std::uint32_t>(i));
                d = ((near - previous_[k / 4]) * (0.582f - f)) / (f + 1.418f) + far;
                previous_[k / 4] = d;
            } else {
                d = at(outer_[k], w, st.outer_delay);
            }
            float const go = to_float(st.outer_gain);
            float const gi = to_float(st.inner_gain);
            float const v = x + go * d;
            float const y = d - go * v;
            float const di = at(inner_[k], w, st.inner_delay);
            float const vi = v + gi * di;
            float const yi = di - gi * vi;
            outer_[k][w % outer_[k].size()] = yi;
            inner_[k][w % inner_[k].size()] = vi;
            float* sums = k % 2 == 0 ? odd : even;
            sums[0] = sums[0] + at(line_[k], w, st.tap0) * to_float(st.gain0);
            sums[1] = sums[1] + at(line_[k], w, st.tap1) * to_float(st.gain1);
            float const link = at(line_[k], w, st.length);
            line_[k][w % line_[k].size()] = y;
            write_[k] = w + 1;
            if (k == 11)
                break;
            x = link * gain;
            if (k % 4 == 0)
                x = equalise(x, k / 4);
            else if (k == 1)
                x = left + x;
            else if (k == 5)
                x = right + x;
            else if (k == 3 || k == 7)
                x = mono + x;
            else if (k == 9)
                x = x - mono;
        }
        float const z = in_character();
        float const s = 0.9f * z;
        float const s1 = s + 0.1f;
        float const s0 = 0.9f - s;
        float const p = s0 * s1;
        float const e = (p * 1.4186f + 1.0f) * p;
        float const w0 = (s0 + e) * (s0 + e);
        float const w1 = (s1 + e) * (s1 + e);
        return {odd[0] * w0 + even[0] * w1, even[1] * w0 + odd[1] * w1};
    }

private:
    struct stage {
        std::uint16_t outer_delay;
        std::int16_t depth;
        q27 outer_gain;
        std::uint16_t inner_delay;
        q27 inner_gain;
        std::uint16_t tap0;
        q27 gain0;
        std::uint16_t tap1;
        q27 gain1;
        std::uint32_t length;
    };
    static constexpr q27 o = 36238788;
    static constexpr q27 n = 21474836;
    static constexpr stage stages[12] = {
        {281, 43, o, 199, -n, 64, -78960760, 62, 55256968, 487},
        {317, 0, o, 173, n, 283, -65841096, 256, 68376632, 547},
        {307, 0, -o, 179, n, 114, -107120976, 96, 27096754, 503},
        {293, 0, o, 139, n, 112, 22908454, 90, 111309272, 443},
        {359, 37, -o, 251, -n, 123, 15137361, 100, 119080368, 587},
        {337, 0, o, 199, -n, 272, -119648768, 239, 14568962, 571},
        {359, 0, -o, 229, -n, 145, -107717240, 171, 26500488, 617},
        {373, 0, -o, 241, -n, 321, -115006448, 293, 19211282, 613},
        {433, 27, -o, 281, n, 354, -117316576, 344, 16901152, 691},
        {449, 0, -o, 277, n, 142, -28170446, 163, 106047280, 733},
        {449, 0, -o, 293, -n, 37, -41569720, 61, 92648008, 743},
        {421, 0, -o, 233, n, 166, -32654798, 150, 101562928, 709},
    };

    // The word written `delay` frames before the frame about to be written at w.
    static float at(std::vector<float> const& ring, std::uint32_t w, std::uint32_t delay)
    {
        auto const size = static_cast<std::uint32_t>(ring.size());
        return ring[(w + size - delay % size) % size];
    }

    float filter(float x, std::size_t k)
    {
        float const lp = (state_[k] - x) * to_float(20132660) + x;
        state_[k] = lp;
        float const e = (state_[k + 1] - lp) * to_float(132875552);
        state_[k + 1] = lp + e;
        return -e;
    }

    float equalise(float x, std::size_t k)
    {
        float const l1 = (eq_[k][0] - x) * high_split_[k] + x;
        eq_[k][0] = l1;
        float const high = (x - l1) * high_gain_;
        float const l2 = (eq_[k][1] - l1) * low_split_ + l1;
        eq_[k][1] = l2;
        float const mid = (l1 - l2) * 1.0f;
        return (l2 * low_gain_ + high) + mid;
    }

    float in_character() const { return set_.character; }

    settings set_;
    std::array<std::vector<float>, 12> outer_;
    std::array<std::vector<float>, 12> inner_;
    std::array<std::vector<float>, 12> line_;
    std::array<std::uint32_t, 12> write_{};
    std::array<std::uint32_t, 4> increment_{};
    std::array<std::uint32_t, 4> phase_{};
    std::array<float, 3> previous_{};
    std::array<float, 4> state_{};
    std::array<std::array<float, 2>, 3> eq_{};
    float low_split_ = 0.0f;
    float low_gain_ = 0.0f;
    std::array<float, 3> high_split_{};
    float high_gain_ = 0.0f;
};

TEST_F(turbozerb_room_float, engine_matches_a_frame_by_frame_model)
{
    turbozerb_test::noise source(3);
    std::vector<float_frame> input(3000);
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    for (settings const s : {settings{0.6f, 0.4f, 0.8f, 0.3f, 0.7f}, settings{1.0f, 0.0f, 1.0f, 1.0f, 0.0f}}) {
        room_rig<float32> rig(s);
        auto const out = rig.run(input, 32);
        room_model model(s);
        std::size_t differing = 0;
        std::size_t first = input.size();
        for (std::size_t i = 0; i < input.size(); ++i) {
            float_frame const m = model.step(input[i], i % 32 == 0);
            bool const same = m.left == out[i].left && m.right == out[i].right;
            differing += !same;
            if (!same && first == input.size())
                first = i;
        }
        EXPECT_EQ(differing, 0u) << "first at " << first << ", mod " << s.mod;
        EXPECT_GT(std::fabs(out[2900].left), 1e-6f);
    }
}

// The fixed and packed engines against the 32-bit float one, with anti-phase input so that the
// eleventh section, where the two kinds of mode inject the mean with opposite signs, stays out.
class turbozerb_room_differential : public flushed {
protected:
    static constexpr settings set{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};

    template <class M>
    static std::vector<float_frame> render(settings const& s = set)
    {
        room_rig<M> rig(s);
        return rig.run(impulse(2048, 0.5f, -0.5f));
    }
};

TEST_F(turbozerb_room_differential, fixed_and_packed_follow_the_float_engine)
{
    auto const reference = render<float32>();
    auto const fixed = render<fixed16>();
    auto const packed = render<float16>();
    double const fixed_db = ring_test::relative_db(fixed, reference);
    double const packed_db = ring_test::relative_db(packed, reference);
    RecordProperty("fixed_db", std::to_string(fixed_db));
    RecordProperty("packed_db", std::to_string(packed_db));
    std::printf("relative error: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed_db, packed_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(packed_db, -40.0);
    // Anti-phase input leaves the q27 mean of the inputs at a step or two from zero (each floored
    // product rounds the two signs apart), and that dust reaches the output some 160 dB down long
    // before the first real arrival; the arrivals are compared above a floor of 2^-20.
    constexpr float floor = 0x1p-20f;
    for (auto const* other : {&fixed, &packed}) {
        EXPECT_EQ(first_nonzero(*other, left_of, floor), first_nonzero(reference, left_of, floor));
        EXPECT_EQ(first_nonzero(*other, right_of, floor), first_nonzero(reference, right_of, floor));
    }
    EXPECT_EQ(first_nonzero(packed, left_of), first_nonzero(reference, left_of));
    EXPECT_EQ(first_nonzero(packed, right_of), first_nonzero(reference, right_of));
    EXPECT_EQ(first_nonzero(reference, left_of), 114u);  // the third section's first tap
    EXPECT_EQ(first_nonzero(reference, right_of), 96u);  // and its second
}

// The same bounds with the LFOs sweeping, a long decay and other tones: the q27 and the float forms of
// the modulation, the decay gain and the equaliser laws stay together.
TEST_F(turbozerb_room_differential, with_modulation_and_other_settings)
{
    ring_test::expect_other_settings_follow_the_float_engine<room_rig>(0.5f, -0.5f);
}

// Through the shell: choosing "Room" sets the engine up with its lines from the arena, so the chunk
// path reverberates in every mode, and choosing it again after a tail starts from silence.
TEST_F(turbozerb_room_differential, the_shell_carves_the_lines_in_every_mode)
{
    ring_test::check_the_shell_carves_the_lines(1, 3, 0.5f, 0.5f);
}

} // namespace
