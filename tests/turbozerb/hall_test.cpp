// "Hall" in its three number modes: the description table, its own laws (sweep depth, equaliser
// settings), and the engines run directly on their own frames: first arrivals with their exact values,
// which stages an input reaches, block-size independence, silence, the packed lines' decay to zero, and
// the fixed and packed engines measured against the 32-bit float one.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/hall.h"
#include "turbozerb/effect.h"
#include "turbozerb/lfo_bank.h"

#include "support/dynamics_test_kit.h"
#include "ring_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

using ring_test::internal_period;

// ---- the table ----

TEST(turbozerb_hall_table, kinds_and_line_lengths)
{
    // The array is indexed by the numeric value of `block_kind`, so its 12 slots must cover each
    // kind that the description uses. A kind added with a higher value would write past the end.
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;
    std::vector<std::uint32_t> line_ends;
    for (std::uint32_t r = 0; r < hall_description.size(); ++r) {
        ++kinds[static_cast<std::size_t>(hall_description[r].kind)];
        std::uint32_t const words = engine<algorithm::hall, fixed16>::block_memory_size(r);
        // A block that reports zero words owns no line and is left out of the list. The 22
        // allpasses and 10 tapped lines give the 32 lengths expected below; the one-poles and
        // equalisers contribute none.
        if (words != 0)
            lines.push_back(words);
        if (hall_description[r].kind == block_kind::multitap_line)
            line_ends.push_back(words);
        using packed_engine = engine<algorithm::hall, float16>;
        using float_engine = engine<algorithm::hall, float32>;
        // Sizes are counted in words, not bytes, so the three number modes must agree on them for
        // one list of lengths to serve all.
        EXPECT_EQ(packed_engine::block_memory_size(r), words) << r;
        EXPECT_EQ(float_engine::block_memory_size(r), words) << r;
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 22);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::multitap_line)], 10);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 3);

    // The order is the two input allpasses, then outer allpass, inner allpass and tapped line for
    // each of the ten stages. A swept outer allpass holds its delay plus the sweep depth plus one
    // word: 571 + 28 + 1 = 600 for the first stage. An unswept one holds just its delay, as with
    // 467 in the second.
    std::vector<std::uint32_t> const expected{73, 77, 600, 359, 857, 467, 257, 707, 605, 383, 941, 449, 283, 757, 638,
        353, 1091, 443, 241, 791, 611, 373, 919, 467, 269, 793, 614, 383, 919, 467, 277, 701};
    EXPECT_EQ(lines, expected);
    // The same total is the last template argument of `hall_rig` below, so a changed line length
    // has to be carried over there too.
    EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), 0u), 17165u);
    EXPECT_EQ(line_ends, (std::vector<std::uint32_t>{857, 707, 941, 757, 1091, 791, 919, 793, 919, 701}));
}

// ---- the laws ----

TEST(turbozerb_hall_laws, depth_weight_and_decay_gain)
{
    struct row {
        float mod;
        q27 weight;
        float weight_float;
    };
    // The weight is 1 - (1 - m)^2: at m = 0.5 that is 0.75, or 100663296 in q27. These three
    // points are exact in both forms, so the float results can be compared with equality.
    for (row const& r : {row{0.0f, 0, 0.0f}, row{0.5f, 100663296, 0.75f}, row{1.0f, q27_one, 1.0f}}) {
        EXPECT_EQ(depth_weight_q27(to_q27(r.mod)), r.weight) << r.mod;
        EXPECT_EQ(depth_weight_float(r.mod), r.weight_float) << r.mod;
    }
    // 1 - (1 - m)^2 with the square floored: m = 0.25 squares 0.5625 exactly; at m = 2^-27 the square
    // 1 - 2^-26 + 2^-54 floors to two steps below 1.
    EXPECT_EQ(depth_weight_q27(33554432), 58720256);
    EXPECT_EQ(depth_weight_q27(1), 2);
    // With decay at 0 the law gives 0.99 - 0.59 = 0.4, and 0.4 * 2^27 = 53687091.2 loses its
    // fraction.
    EXPECT_EQ(decay_gain_q27(0), 53687091);
}

TEST(turbozerb_hall_laws, equaliser_settings)
{
    // The fixed settings are float results carried into q27, which shows in their last digits: 0.8
    // * 2^27 is 107374182.4, but the nearest float to 0.8 lies at 107374184, because floats
    // between 0.5 and 1 are 8 q27 steps apart.
    struct row {
        float tone;
        std::array<q27, 6> expected; // lower split, low gain, high gain, upper splits of equalisers 9, 22, 35
    };
    for (row const& r : {row{0.0f, {107374184, 100663296, 33554432, 87241520, 89925880, 81872816}},
             row{1.0f, {120795960, 133546640, 134217728, 53687088, 36238788, 41607496}}}) {
        auto const fixed = room_equaliser_settings(hall_laws(r.tone, r.tone), q27{});
        // The three equalisers share the lower split and both outer gains and differ just in the
        // upper split, hence `expected[3 + e]`. The middle gain g1 is exactly one at both ends of
        // the tone range.
        for (std::size_t e = 0; e < 3; ++e) {
            three_band_settings<q27> const& f = fixed[e];
            EXPECT_EQ((std::array<q27, 5>{f.c0, f.c1, f.g0, f.g1, f.g2}),
                (std::array<q27, 5>{r.expected[0], r.expected[3 + e], r.expected[1], q27_one, r.expected[2]}))
                << r.tone << " " << e;
        }
    }

    room_equaliser_laws const low = hall_laws(0.0f, 0.0f);
    room_equaliser_laws const high = hall_laws(1.0f, 1.0f);
    struct near_row {
        float got;
        float expected;
    };
    // Floats just below 1 are about 6e-8 apart, so the 1e-7 tolerance allows roughly one rounding
    // step at the largest values.
    for (near_row const& r : {near_row{low.low_gain, 0.75f}, near_row{low.high_gain, 0.25f},
             near_row{low.low_split, 0.8f}, near_row{low.high_split[0], 0.65f}, near_row{low.high_split[1], 0.67f},
             near_row{low.high_split[2], 0.61f}, near_row{high.low_gain, 0.995f}, near_row{high.high_gain, 1.0f},
             near_row{high.low_split, 0.9f}, near_row{high.high_split[0], 0.4f}, near_row{high.high_split[1], 0.27f},
             near_row{high.high_split[2], 0.31f}})
        EXPECT_NEAR(r.got, r.expected, 1e-7f);
}

// ---- the engines ----

template <class M>
using hall_rig = ring_test::ring_rig<algorithm::hall, M, 17165>;
using ring_test::first_nonzero;
using ring_test::impulse;
using ring_test::left_of;
using ring_test::right_of;
using ring_test::settings;

using modes = testing::Types<fixed16, float16, float32>;
template <class M>
class turbozerb_hall_engine : public flushed_typed<M> {};
TYPED_TEST_SUITE(turbozerb_hall_engine, modes);

// A left-only frame reaches the first stage through the mean: its taps (328 on the left, 342 on the
// right) come first. At character 1 only the even sums reach the left, first through the second stage
// after the first stage's line (857 + 315). An equal frame on both channels cancels in the mean at
// first, the two input allpasses having opposite gains; it enters when the left allpass's line (73)
// comes round.
TYPED_TEST(turbozerb_hall_engine, first_arrivals)
{
    struct row {
        float character;
        float right_input;
        std::size_t left;
        std::size_t right;
    };
    // At character 0 the right channel's frame 342 comes from the odd sums through the cross
    // weight, which is still about 0.041 there; at character 1 the direct weight is exactly 0,
    // which silences the odd sums on the left. In the third row both arrivals move by the 73 words
    // of the left input allpass: 73 + 328 = 401 and 73 + 342 = 415. The 1200 frames leave room for
    // the latest arrival, 1172.
    for (row const& r : {row{0.0f, 0.0f, 328, 342}, row{1.0f, 0.0f, 1172, 342}, row{0.0f, 0.5f, 401, 415}}) {
        hall_rig<TypeParam> rig({0.5f, r.character, 0.0f, 0.8f, 0.8f});
        auto const out = rig.run(impulse(1200, 0.5f, r.right_input));
        EXPECT_EQ(first_nonzero(out, left_of), r.left) << r.character << " " << r.right_input;
        EXPECT_EQ(first_nonzero(out, right_of), r.right) << r.character << " " << r.right_input;
    }
}

// The first value follows the laws exactly: 1/32 of the left input (floored in q27) through the
// lowpass, the highpass and the input allpass, the mean, the first stage's -g x through its line word,
// its first tap gain and the direct weight.
TYPED_TEST(turbozerb_hall_engine, first_value)
{
    using M = TypeParam;
    for (float const x : {0.5f, -0.3f, -1.0f}) {
        float expected;
        if constexpr (std::is_same_v<M, fixed16>) {
            // The shift floors toward minus infinity, so the negative inputs are rounded away from
            // zero. The filters and allpasses start empty, which is why the terms for their old
            // states are absent from the steps that follow.
            q27 const in = to_q27(x) >> 5;
            q27 const low = q27_mul(in, q27_one - 20132660);
            q27 const high = wrap_sub(low, q27_mul(low, q27_one - 131533376));
            q27 const diffused = -q27_mul(high, 80530640);
            q27 const mono = wrap_add(diffused, 0) >> 1;
            std::uint16_t residue = 0;
            // A line starts with residue 0, so the first word can be predicted by one encode and
            // decode. Its loss of precision must be included, since the tap reads the stored word
            // and not the value that was written.
            q27 const word = companded16::decode(companded16::encode(-q27_mul(mono, -44291852), residue));
            expected = to_float(q27_mul(q27_mul(word, -54735220), crossfade_weights_q27(0).direct));
        } else {
            float const in = x * 0.03125f;
            // The operations keep the shape of the recursive filter with a zero state, (state -
            // in) * c + in. Simplifying to in * (1 - c) could round differently and fail the exact
            // comparison.
            float const low = (0.0f - in) * to_float(20132660) + in;
            float const high = -((0.0f - low) * to_float(131533376));
            float const diffused = 0.0f - to_float(80530640) * high;
            float const mono = (0.0f + diffused) * 0.5f;
            float const y = 0.0f - to_float(-44291852) * mono;
            // In the packed mode the arithmetic stays in 32-bit float; just the value passing
            // through the line is narrowed.
            float const word = std::is_same_v<M, float16> ? packed_float16::decode(packed_float16::encode(y)) : y;
            expected = (0.0f + word * to_float(-54735220)) * crossfade_weights_float(0.0f).direct;
        }
        hall_rig<M> rig({0.5f, 0.0f, 0.0f, 0.8f, 0.8f});
        // Frame 328 is the last of the 329 rendered. Nothing else has reached the left output by
        // then: the next tap to speak belongs to the ninth stage, at 331.
        EXPECT_EQ(rig.run(impulse(329, x, 0.0f))[328].left, expected) << x;
    }
}

// "16-bit fixed" takes 1/32 of its input by a floor, so the smallest negative input survives: the left
// lowpass (0.85 of a fresh input) holds floor(0.85 floor(x / 32)) after one frame.
TEST(turbozerb_hall_fixed, the_input_scale_floors)
{
    struct row {
        q27 input;
        q27 lowpass;
    };
    // Two floors act in turn. -33 becomes -2 after the shift, and 0.85 * -2 = -1.7 floors to -2;
    // 64 becomes 2, and 1.7 floors to 1. Truncation toward zero would give 0 for the first row
    // instead of -1.
    for (row const& r : {row{-1, -1}, row{-32, -1}, row{-33, -2}, row{31, 0}, row{64, 1}}) {
        hall_rig<fixed16> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
        // The frame is handed to the engine in q27 directly, so the inputs are counted in single
        // steps.
        std::array<q27_frame, 1> frame{{{r.input, 0}}};
        param_streams streams{};
        std::array<float, 2> const tone{0.8f, 0.8f};
        rig.e->process(frame.data(), 1, streams, tone.data());
        EXPECT_EQ(rig.e->input_filters[0], r.lowpass) << r.input;
    }
}

// Within the first block only direct injections reach a stage's tap line (every line end is far
// longer), so the lines that hold anything name the stages an input enters.
TYPED_TEST(turbozerb_hall_engine, where_the_inputs_enter)
{
    using M = TypeParam;
    struct row {
        float left;
        float right;
        std::array<bool, 10> reached;
    };
    constexpr bool y = true;
    constexpr bool n = false;
    // Both inputs enter stages 1, 5 and 9 through the mean. The left one also joins stage 3
    // directly and the right one stage 7, so the two rows differ in those places alone. The even
    // stages are fed by the line before them and stay empty here.
    for (row const& r : {row{0.5f, 0.0f, {y, n, y, n, y, n, n, n, y, n}},
             row{0.0f, 0.5f, {y, n, n, n, y, n, y, n, y, n}}}) {
        hall_rig<M> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
        rig.run(impulse(32, r.left, r.right));
        for (std::size_t s = 0; s < 10; ++s) {
            EXPECT_EQ(ring_test::holds_anything(rig.e->stages[s].taps), r.reached[s])
                << "stage " << s + 1 << ", input " << r.left << " " << r.right;
        }
    }
}

TYPED_TEST(turbozerb_hall_engine, block_size_does_not_matter)
{
    ring_test::expect_block_size_does_not_matter<hall_rig<TypeParam>>(11, 1500, 1400);
}

TYPED_TEST(turbozerb_hall_engine, silence_stays_exactly_silent)
{
    ring_test::expect_silence_stays_exactly_silent<hall_rig<TypeParam>>({1.0f, 0.5f, 1.0f, 1.0f, 1.0f}, 2000);
}

// Packed words are cut toward zero and nothing below 2^-31 survives a write, so a tail dies out to
// exact zeros once the input stops.
TEST(turbozerb_hall_packed, a_tail_ends_in_exact_zeros)
{
    hall_rig<float16> rig({0.0f, 0.5f, 0.5f, 0.5f, 0.5f});
    auto const out = rig.run(impulse(40000, 0.9f, -0.7f));
    // Proves that there was a tail to begin with; without it an engine that puts out nothing would
    // pass the loop below.
    EXPECT_GT(std::fabs(out[2000].left), 0.0f);
    // The last 4000 frames are checked, several times the longest line of 1091 words, so a
    // leftover word circulating in a line has time to show up at a tap.
    for (std::size_t i = 36000; i < out.size(); ++i) {
        ASSERT_EQ(out[i].left, 0.0f) << i;
        ASSERT_EQ(out[i].right, 0.0f) << i;
    }
}

// The 32-bit float engine against a frame-by-frame model written from the laws alone: one frame at a
// time through plain rings, every constant typed anew from the stage table. Block processing equals
// frame-by-frame processing, so the two agree bit for bit: the sweeps (the first LFO on stages 1 and
// 9), the joins, the equalisers and the crossfade included.
class hall_model {
public:
    // Sizes the rings as the engine's table does and turns the LFO rates into phase steps. Rings,
    // filter states and phases start at zero, so a model must be built anew for each run that it
    // is compared with.
    explicit hall_model(settings s) : set_(s)
    {
        for (std::size_t k = 0; k < 10; ++k) {
            stage const& st = stages[k];
            // The depth may be negative (-12 in stage 9), so its magnitude counts: 601 + 12 + 1 =
            // 614 words. An unswept ring is exactly as long as its delay, which makes the oldest
            // word the one about to be overwritten.
            outer_[k].assign(st.depth != 0 ? st.outer_delay + std::abs(st.depth) + 1u : st.outer_delay, 0.0f);
            inner_[k].assign(st.inner_delay, 0.0f);
            line_[k].assign(st.length, 0.0f);
        }
        input_[0].assign(73, 0.0f);
        input_[1].assign(77, 0.0f);
        float const m = s.mod;
        // The rates depend on mod alone, which stays fixed for the life of the model. A phase uses
        // the full 32 bits for one cycle, so a step is 2^32 times the frame period times the rate,
        // cut to an integer.
        float const rates[] = {1.27f - 0.53f * m, 0.43f + 1.51f * m, 1.74f - 0.37f * m, 0.31f + 1.84f * m};
        for (std::size_t k = 0; k < 4; ++k)
            increment_[k] = static_cast<std::uint32_t>((4294967296.0f * internal_period) * rates[k]);
    }

    // Computes one output frame. Within a stage the delayed words are read before anything is
    // written, and `now_` advances only after the last stage, so a delay means the same distance
    // in every ring. The first call must pass `first_of_call` as true: until then the equaliser
    // gains are zero and the joins behind them pass nothing on.
    float_frame step(float_frame in, bool first_of_call)
    {
        float const tm = set_.mod + -1.0f;
        float const weight = 1.0f - tm * tm;
        float lanes[4];
        for (std::size_t k = 0; k < 4; ++k) {
            // The phase moves before it is read, so the first frame already uses one step and not
            // phase zero.
            phase_[k] += increment_[k];
            auto const p = static_cast<std::int32_t>(phase_[k]);
            double const q = p == INT32_MIN ? -2147483648.0 : -std::fabs(static_cast<double>(p));
            // A parabola stands in for the sine. At a quarter cycle p = 2^30, so q = -2^30 and the
            // bracket is -2^-30 + 2^-29 = 2^-30, which makes the arc -1 and the lane +1. At p = 0
            // and at half a cycle the arc is 0. Double holds the 32-bit phase exactly, which float
            // would not.
            auto const arc = static_cast<float>((q * 0x1p-60 + 0x1p-29) * q);
            lanes[k] = (p >= 0 ? -arc : arc) * weight;
        }
        float const t = set_.decay + -1.0f;
        // The gain runs from 0.40 at decay 0 through 0.8425 at 0.5 to 0.99 at 1. It is applied ten
        // times on the way round the loop, so at decay 0 a full round leaves about 0.4^10, or
        // 0.0001.
        float const gain = (t * t) * -0.59f + 0.99f;
        float const left = diffuse(filter(in.left * 0.03125f, 0), 0, to_float(80530640));
        float const right = diffuse(filter(in.right * 0.03125f, 2), 1, to_float(-80530640));
        float const mono = (right + left) * 0.5f;
        if (first_of_call) {
            float const lsq = set_.lf * set_.lf;
            float const hsq = set_.hf * set_.hf;
            low_split_ = lsq * 0.1f + 0.8f;
            high_split_ = {0.65f - hsq * 0.25f, (-0.4f * hsq) + 0.67f, hsq * (-0.3f) + 0.61f};
            low_gain_ = set_.lf * 0.245f + 0.75f;
            high_gain_ = hsq * 0.75f + 0.25f;
        }

        float odd[2] = {0.0f, 0.0f};
        float even[2] = {0.0f, 0.0f};
        // Closes the ring: the end of the tenth line comes back into the first stage with the mean
        // of the inputs. Stage 10 writes that line later in the same frame, so this read still
        // sees the word from 701 frames ago.
        float x = at(line_[9], 701) * gain + mono;
        for (std::size_t k = 0; k < 10; ++k) {
            stage const& st = stages[k];
            float d;
            if (st.depth != 0) {
                // The position is positive throughout the sweep, so the cast below takes its
                // floor. For the first stage it runs between 543 and 599 at full weight.
                float const h = lanes[st.lane] * static_cast<float>(st.depth) + static_cast<float>(st.outer_delay);
                auto const i = static_cast<std::int32_t>(h);
                float const f = h - static_cast<float>(i);
                float const near = at(outer_[k], static_cast<std::uint32_t>(i - 1));
                float const far = at(outer_[k], static_cast<std::uint32_t>(i));
                // A first-order allpass interpolates between the two words, with coefficient
                // (0.582 - f) / (1.418 + f). At f = 0.582 the coefficient is 0 and the older word
                // passes unchanged; over the whole range of f it stays between about -0.17 and
                // 0.41, so the recursion through `previous_` dies away.
                d = ((near - previous_[k / 2]) * (0.582f - f)) / (f + 1.418f) + far;
                // The swept stages are those with even k, so k / 2 gives each of the five its own
                // feedback slot. An unswept stage must not touch this array, or it would share a
                // slot with its neighbour.
                previous_[k / 2] = d;
            } else {
                d = at(outer_[k], st.outer_delay);
            }
            float const go = to_float(st.outer_gain);
            float const gi = to_float(st.inner_gain);
            // Two nested allpasses: the outer node v runs through the inner allpass before it
            // enters the outer ring, and the outer output y is what the tapped line receives.
            // Storing v itself in the outer ring would leave the inner allpass out of the loop.
            float const v = x + go * d;
            float const y = d - go * v;
            float const di = at(inner_[k], st.inner_delay);
            float const vi = v + gi * di;
            float const yi = di - gi * vi;
            put(outer_[k], yi);
            put(inner_[k], vi);
            float* sums = k % 2 == 0 ? odd : even;
            sums[0] = sums[0] + at(line_[k], st.tap0) * to_float(st.gain0);
            sums[1] = sums[1] + at(line_[k], st.tap1) * to_float(st.gain1);
            // The length equals the ring's size, so this reads the very slot that `put` overwrites
            // next. Swapping the two lines would return the new word in place of the oldest.
            float const link = at(line_[k], st.length);
            put(line_[k], y);
            // The tenth stage hands nothing forward; its line end is picked up at the top of
            // `step`, where the decay gain is applied to it.
            if (k == 9)
                break;
            x = link * gain;
            // What is done on a link depends on the stage it leaves: stages 1, 5 and 9 go through
            // equalisers 0, 1 and 2, and stages 2, 4, 6 and 8 pick up the left input, the mean,
            // the right input and the mean again. Stage 7 passes on with the decay gain alone.
            if (k == 0 || k == 4 || k == 8)
                x = equalise(x, k / 4);
            else if (k == 1)
                x = left + x;
            else if (k == 5)
                x = right + x;
            else if (k == 3 || k == 7)
                x = mono + x;
        }
        ++now_;
        float const s = 0.9f * set_.character;
        float const s1 = s + 0.1f;
        float const s0 = 0.9f - s;
        float const p = s0 * s1;
        // At character 0.5, s0 = 0.45 and s1 = 0.55, so p = 0.2475 and e is about 0.334, giving
        // weights near 0.615 and 0.782. At character 1, s0 and p are 0, so the weights are exactly
        // 0 and 1.
        float const e = (p * 1.4186f + 1.0f) * p;
        float const w0 = (s0 + e) * (s0 + e);
        float const w1 = (s1 + e) * (s1 + e);
        // The channels are crossed: the direct weight takes the odd sums on the left but the even
        // sums on the right, and the cross weight the reverse.
        return {odd[0] * w0 + even[0] * w1, even[1] * w0 + odd[1] * w1};
    }

private:
    // The table below fills these members by position, so their order must not change. `lane`
    // counts only where `depth` is not zero.
    struct stage {
        std::uint16_t outer_delay;
        std::int16_t depth;
        std::size_t lane;
        q27 outer_gain;
        std::uint16_t inner_delay;
        q27 inner_gain;
        std::uint16_t tap0;
        q27 gain0;
        std::uint16_t tap1;
        q27 gain1;
        std::uint32_t length;
    };
    static constexpr q27 a = 44291852; // 0.33
    static constexpr q27 o = 42949672; // 0.32
    static constexpr q27 n = 18790482; // 0.14
    // Stages 1 and 9 share lane 0 with depths of opposite sign, so one grows longer while the
    // other grows shorter. The inner gain of stage 5 is 0.13, written out because it differs from
    // `n`.
    static constexpr stage stages[10] = {
        {571, 28, 0, -a, 359, n, 328, -54735220, 342, 79482512, 857},
        {467, 0, 0, -o, 257, n, 315, -66343796, 285, 67873928, 707},
        {577, 27, 1, -a, 383, n, 491, 34012096, 455, -100205632, 941},
        {449, 0, 0, o, 283, n, 286, -104320616, 294, 29897114, 757},
        {619, 18, 2, -a, 353, 17448304, 352, -60857192, 387, 73360536, 1091},
        {443, 0, 0, o, 241, -n, 284, 51828300, 263, -82389424, 791},
        {599, 11, 3, -a, 373, n, 423, -125805624, 458, 8412108, 919},
        {467, 0, 0, -o, 269, n, 301, -59804432, 264, 74413264, 793},
        {601, -12, 0, -a, 383, -n, 331, 25100058, 353, 109105592, 919},
        {467, 0, 0, -o, 277, -n, 356, 20854750, 359, 113360296, 701},
    };

    // The word written `delay` frames before the frame about to be written.
    float at(std::vector<float> const& ring, std::uint32_t delay) const
    {
        auto const size = static_cast<std::uint32_t>(ring.size());
        // Adding the size before subtracting keeps the unsigned difference from wrapping below
        // zero: with 73 words, slot 10 and delay 15 give (10 + 73 - 15) % 73 = 68. A delay equal
        // to the size lands on the current slot, which holds the oldest word until `put` replaces
        // it.
        return ring[(now_ % size + size - delay % size) % size];
    }

    void put(std::vector<float>& ring, float v) const { ring[now_ % ring.size()] = v; }

    // A lowpass followed by a highpass, the latter made by subtracting a slower lowpass. It uses
    // the states k and k + 1, so the left channel passes 0 and the right one 2. The result is -e
    // itself: lp - state_[k + 1] would use a sum that has already been rounded and could differ in
    // the last bit.
    float filter(float x, std::size_t k)
    {
        float const lp = (state_[k] - x) * to_float(20132660) + x;
        state_[k] = lp;
        float const e = (state_[k + 1] - lp) * to_float(131533376);
        state_[k + 1] = lp + e;
        return -e;
    }

    float diffuse(float x, std::size_t c, float g)
    {
        float const d = at(input_[c], static_cast<std::uint32_t>(input_[c].size()));
        float const v = x + g * d;
        put(input_[c], v);
        return d - g * v;
    }

    // Splits x into three bands with two lowpasses in a row: x - l1 is the high band, l1 - l2 the
    // middle and l2 the low one, so with unit gains they add up to x again apart from rounding.
    // The order of the final sum matters, because float addition is not associative and the
    // comparison is exact.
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

    settings set_;
    std::uint32_t now_ = 0;
    std::array<std::vector<float>, 10> outer_;
    std::array<std::vector<float>, 10> inner_;
    std::array<std::vector<float>, 10> line_;
    std::array<std::vector<float>, 2> input_;
    std::array<std::uint32_t, 4> increment_{};
    std::array<std::uint32_t, 4> phase_{};
    std::array<float, 5> previous_{};
    std::array<float, 4> state_{};
    std::array<std::array<float, 2>, 3> eq_{};
    float low_split_ = 0.0f;
    float low_gain_ = 0.0f;
    std::array<float, 3> high_split_{};
    float high_gain_ = 0.0f;
};

// Runs the engine of mode M in calls of 32 frames beside `Model`, one frame at a time, over noise with
// three settings: every frame agrees exactly.
template <class M, class Model>
void expect_the_engine_follows(Model (*make)(settings), std::uint32_t seed)
{
    // Subnormal floats are flushed on this thread while the object lives. The model has to run
    // under it as well, or the faintest values could differ from the engine's.
    juce::ScopedNoDenormals no_denormals;
    turbozerb_test::noise source(seed);
    std::vector<float_frame> input(4000);
    // A braced list is evaluated from left to right, so the left sample is drawn first and the
    // seed fixes the whole input.
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    for (settings const s : {settings{0.6f, 0.4f, 0.8f, 0.3f, 0.7f}, settings{1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
             settings{0.2f, 1.0f, 0.5f, 0.0f, 1.0f}}) {
        // Engine and model are both built anew for each group of settings, so no state carries
        // over, while the input noise is the same for all three.
        hall_rig<M> rig(s);
        auto const out = rig.run(input, 32);
        Model model = make(s);
        std::size_t differing = 0;
        std::size_t first = input.size();
        for (std::size_t i = 0; i < input.size(); ++i) {
            // The 32 here must match the call length given to `run`, so that the model refreshes
            // its tone constants on the frames where the engine starts a call.
            float_frame const m = model.step(input[i], i % 32 == 0);
            bool const same = m.left == out[i].left && m.right == out[i].right;
            differing += !same;
            // The loop goes on after a mismatch in order to count them all, and keeps the first
            // index, which tells more: later differences may just be its echo through the ring.
            if (!same && first == input.size())
                first = i;
        }
        EXPECT_EQ(differing, 0u) << "first at " << first << ", mod " << s.mod;
        // Two silent outputs would also agree, so the engine must still be sounding near the end
        // of the run.
        EXPECT_GT(std::fabs(out[3900].left), 1e-6f);
    }
}

TEST(turbozerb_hall_float, engine_matches_a_frame_by_frame_model)
{
    // The unary plus turns the lambda into a plain function pointer. Without it `Model` could not
    // be deduced from the parameter type, as deduction does not consider that conversion.
    expect_the_engine_follows<float32>(+[](settings s) { return hall_model(s); }, 5);
}

// The "16-bit fixed" engine against a frame-by-frame model of its integer laws: companded rings with
// their residues, floored q27 products, the interpolated reads with their reduced-precision feedback,
// the equaliser constants rounded once per call, the mean floored after the wrapped sum. Bit for bit.
class hall_fixed_model {
public:
    explicit hall_fixed_model(settings s) : set_(s)
    {
        // One flat list in place of the float model's separate arrays: rings 0 and 1 belong to the
        // input allpasses, and stage k has its outer, inner and tapped line at 2 + 3k, 3 + 3k and
        // 4 + 3k. The last line is therefore ring 31.
        std::array<std::uint32_t, 32> const sizes{73, 77, 600, 359, 857, 467, 257, 707, 605, 383, 941, 449, 283, 757,
            638, 353, 1091, 443, 241, 791, 611, 373, 919, 467, 269, 793, 614, 383, 919, 467, 277, 701};
        for (std::size_t k = 0; k < 32; ++k)
            rings_[k].words.assign(sizes[k], companded16{});
        lfo_bank bank;
        // The phase steps come from the library's own `set_lfo_rates`, whereas `hall_model` writes
        // the rate laws out; an error in the rates would not show in this model.
        set_lfo_rates(bank, algorithm::hall, s.mod, internal_period);
        increment_ = bank.increments;
    }

    float_frame step(float_frame in, bool first_of_call)
    {
        q27_frame const out = step(q27_frame{to_q27(in.left), to_q27(in.right)}, first_of_call);
        return {to_float(out.left), to_float(out.right)};
    }

    q27_frame step(q27_frame in, bool first_of_call)
    {
        q27 const m = to_q27(set_.mod);
        std::int64_t const below = std::int64_t{m} - q27_one;
        // The square reaches 2^54 at m = 0 and needs 64 bits. Flooring it rounds the weight up,
        // not down.
        q27 const weight = q27_one - static_cast<q27>((below * below) >> 27);
        q27 lanes[4];
        for (std::size_t k = 0; k < 4; ++k) {
            phase_[k] += increment_[k];
            lanes[k] = q27_mul(parabolic_sine_q27(phase_[k]), weight);
        }
        q27 const gain = decay_gain_q27(to_q27(set_.decay));
        q27 const left = diffuse(filter(in.left >> 5, 0), 0, 80530640);
        q27 const right = diffuse(filter(in.right >> 5, 2), 1, -80530640);
        // The sum is taken in unsigned arithmetic, where overflow wraps by definition; in signed
        // arithmetic it would be undefined. The shift comes after the cast so that it keeps the
        // sign.
        q27 const mono = static_cast<q27>(static_cast<std::uint32_t>(left) + static_cast<std::uint32_t>(right)) >> 1;
        if (first_of_call) {
            float const lsq = set_.lf * set_.lf;
            float const hsq = set_.hf * set_.hf;
            // The tone laws are worked out in float and converted last. Doing them in q27 products
            // would floor at each step and give other constants.
            low_split_ = to_q27(lsq * 0.1f + 0.8f);
            low_gain_ = to_q27(set_.lf * 0.245f + 0.75f);
            high_gain_ = to_q27(hsq * 0.75f + 0.25f);
            high_split_ = {to_q27(0.65f - hsq * 0.25f), to_q27((-0.4f * hsq) + 0.67f), to_q27(hsq * (-0.3f) + 0.61f)};
        }

        q27 odd[2] = {0, 0};
        q27 even[2] = {0, 0};
        q27 x = wrap_add(q27_mul(at(31, 701), gain), mono);
        for (std::size_t k = 0; k < 10; ++k) {
            stage const& st = stages[k];
            std::size_t const outer = 2 + 3 * k;
            q27 d;
            if (st.depth != 0) {
                // Frames are held in q27, which needs 64 bits: 571 << 27 is far beyond a 32-bit
                // integer. With the lane at +1 the first stage gives 571 + 28 = 599 whole frames
                // and a zero fraction.
                std::int64_t const position = (std::int64_t{st.outer_delay} << 27) + std::int64_t{st.depth} * lanes[st.lane];
                auto const whole = static_cast<std::uint32_t>(position >> 27);
                std::int64_t const f = position & (q27_one - 1);
                q27 const older = at(outer, whole);
                q27 const newer = at(outer, whole - 1);
                // The same coefficient as in the float model, in q29: 78114718 is 0.582 and
                // 190320738 is 1.418 in q27. The division truncates toward zero, so for fractions
                // above 0.582 the negative quotient is rounded up, unlike the floored shifts
                // around it.
                std::int64_t const c = ((78114718 - f) * (std::int64_t{1} << 29)) / (f + 190320738);
                q27 const forward = static_cast<q27>((newer * c) >> 29);
                // Both factors are cut to 15 fractional bits before they are multiplied: q27 >> 12
                // and q29 >> 14. The product is in q30, and the shift by 3 returns it to q27. A
                // full-precision product would be closer but would no longer match the engine.
                q27 const back = static_cast<q27>(((previous_[k / 2] >> 12) * (c >> 14)) >> 3);
                d = wrap_sub(wrap_add(older, forward), back);
                previous_[k / 2] = d;
            } else {
                d = at(outer, st.outer_delay);
            }
            auto const o = allpass_step_q27(x, d, st.outer_gain);
            // The inner allpass takes the outer node as input; its output goes into the outer ring
            // and its node into its own.
            auto const i = allpass_step_q27(o.node, at(outer + 1, st.inner_delay), st.inner_gain);
            q27* sums = k % 2 == 0 ? odd : even;
            sums[0] = wrap_add(sums[0], q27_mul(at(outer + 2, st.tap0), st.gain0));
            sums[1] = wrap_add(sums[1], q27_mul(at(outer + 2, st.tap1), st.gain1));
            q27 const link = at(outer + 2, st.length);
            put(outer, i.output);
            put(outer + 1, i.node);
            put(outer + 2, o.output);
            if (k == 9)
                break;
            x = q27_mul(link, gain);
            if (k == 0 || k == 4 || k == 8)
                x = equalise(x, k / 4);
            else if (k == 1)
                x = wrap_add(x, left);
            else if (k == 5)
                x = wrap_add(x, right);
            else if (k == 3 || k == 7)
                x = wrap_add(x, mono);
        }
        ++now_;
        crossfade_pair<q27> const w = crossfade_weights_q27(to_q27(set_.character));
        return {wrap_add(q27_mul(odd[0], w.direct), q27_mul(even[0], w.cross)),
            wrap_add(q27_mul(even[1], w.direct), q27_mul(odd[1], w.cross))};
    }

private:
    struct stage {
        std::uint16_t outer_delay;
        std::int16_t depth;
        std::size_t lane;
        q27 outer_gain;
        std::uint16_t inner_delay;
        q27 inner_gain;
        std::uint16_t tap0;
        q27 gain0;
        std::uint16_t tap1;
        q27 gain1;
        std::uint32_t length;
    };
    static constexpr q27 a = 44291852;
    static constexpr q27 o = 42949672;
    static constexpr q27 n = 18790482;
    static constexpr stage stages[10] = {
        {571, 28, 0, -a, 359, n, 328, -54735220, 342, 79482512, 857},
        {467, 0, 0, -o, 257, n, 315, -66343796, 285, 67873928, 707},
        {577, 27, 1, -a, 383, n, 491, 34012096, 455, -100205632, 941},
        {449, 0, 0, o, 283, n, 286, -104320616, 294, 29897114, 757},
        {619, 18, 2, -a, 353, 17448304, 352, -60857192, 387, 73360536, 1091},
        {443, 0, 0, o, 241, -n, 284, 51828300, 263, -82389424, 791},
        {599, 11, 3, -a, 373, n, 423, -125805624, 458, 8412108, 919},
        {467, 0, 0, -o, 269, n, 301, -59804432, 264, 74413264, 793},
        {601, -12, 0, -a, 383, -n, 331, 25100058, 353, 109105592, 919},
        {467, 0, 0, -o, 277, -n, 356, 20854750, 359, 113360296, 701},
    };

    struct ring {
        std::vector<companded16> words;
        // The residue belongs to one ring and runs from each encode to the next. Every ring is
        // therefore written once per frame, in order; an extra or skipped `put` would shift the
        // words that follow.
        std::uint16_t residue = 0;
    };

    q27 at(std::size_t r, std::uint32_t delay) const
    {
        auto const size = static_cast<std::uint32_t>(rings_[r].words.size());
        return companded16::decode(rings_[r].words[(now_ % size + size - delay % size) % size]);
    }

    void put(std::size_t r, q27 v)
    {
        ring& g = rings_[r];
        g.words[now_ % g.words.size()] = companded16::encode(v, g.residue);
    }

    q27 filter(q27 x, std::size_t k)
    {
        // Old state and input are multiplied and floored separately. The float model's form,
        // (state - x) * c + x, has just one product and would give other low bits here.
        q27 const lp = wrap_add(q27_mul(20132660, state_[k]), q27_mul(x, q27_one - 20132660));
        state_[k] = lp;
        q27 const lp2 = wrap_add(q27_mul(131533376, state_[k + 1]), q27_mul(lp, q27_one - 131533376));
        state_[k + 1] = lp2;
        return wrap_sub(lp, lp2);
    }

    q27 diffuse(q27 x, std::size_t c, q27 g)
    {
        auto const r = allpass_step_q27(x, at(c, static_cast<std::uint32_t>(rings_[c].words.size())), g);
        put(c, r.node);
        return r.output;
    }

    q27 equalise(q27 x, std::size_t k)
    {
        q27 const l1 = wrap_add(q27_mul(high_split_[k], eq_[k][0]), q27_mul(x, q27_one - high_split_[k]));
        eq_[k][0] = l1;
        // The difference of two q27 values can exceed 32 bits, so it is formed and scaled in 64
        // bits and narrowed only at the end.
        auto const high = static_cast<q27>(((std::int64_t{x} - l1) * high_gain_) >> 27);
        q27 const l0 = wrap_add(q27_mul(low_split_, eq_[k][1]), q27_mul(l1, q27_one - low_split_));
        eq_[k][1] = l0;
        auto const mid = static_cast<q27>(((std::int64_t{l1} - l0) * q27_one) >> 27);
        return wrap_add(wrap_add(q27_mul(l0, low_gain_), high), mid);
    }

    settings set_;
    std::uint32_t now_ = 0;
    std::array<ring, 32> rings_;
    std::array<std::uint32_t, 4> increment_{};
    std::array<std::uint32_t, 4> phase_{};
    std::array<q27, 5> previous_{};
    std::array<q27, 4> state_{};
    std::array<std::array<q27, 2>, 3> eq_{};
    q27 low_split_ = 0;
    q27 low_gain_ = 0;
    q27 high_gain_ = 0;
    std::array<q27, 3> high_split_{};
};

TEST(turbozerb_hall_fixed, engine_matches_a_frame_by_frame_model)
{
    expect_the_engine_follows<fixed16>(+[](settings s) { return hall_fixed_model(s); }, 9);
}

// The fixed and packed engines against the 32-bit float one.
class turbozerb_hall_differential : public flushed {
protected:
    static constexpr settings set{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};

    // Renders the same left-only impulse in mode M, so that two results differ by their number
    // format alone.
    template <class M>
    static std::vector<float_frame> render(settings const& s = set)
    {
        hall_rig<M> rig(s);
        return rig.run(impulse(2048, 0.5f, 0.0f));
    }
};

TEST_F(turbozerb_hall_differential, fixed_and_packed_follow_the_float_engine)
{
    auto const reference = render<float32>();
    auto const fixed = render<fixed16>();
    auto const packed = render<float16>();
    double const fixed_db = ring_test::relative_db(fixed, reference);
    double const packed_db = ring_test::relative_db(packed, reference);
    std::printf("relative error: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed_db, packed_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(packed_db, -40.0);
    for (auto const* other : {&fixed, &packed}) {
        // The error bound alone would hardly notice a faint first value lost to rounding;
        // comparing the arrival frames does.
        EXPECT_EQ(first_nonzero(*other, left_of), first_nonzero(reference, left_of));
        EXPECT_EQ(first_nonzero(*other, right_of), first_nonzero(reference, right_of));
    }
    EXPECT_EQ(first_nonzero(reference, left_of), 328u);
    EXPECT_EQ(first_nonzero(reference, right_of), 342u);
}

// The same bounds with the LFOs sweeping, a long decay and other tones: the q27 and the float forms of
// the sweep depth, the decay gain and the equaliser laws stay together.
TEST_F(turbozerb_hall_differential, with_modulation_and_other_settings)
{
    ring_test::expect_other_settings_follow_the_float_engine<hall_rig>(0.5f, 0.0f);
}

// Through the shell: choosing "Hall" sets the engine up with its lines from the arena, so the chunk
// path reverberates in every mode, and choosing it again after a tail starts from silence.
TEST_F(turbozerb_hall_differential, the_shell_carves_the_lines_in_every_mode)
{
    ring_test::check_the_shell_carves_the_lines(2, 6, 0.5f, 0.0f);
}

} // namespace
