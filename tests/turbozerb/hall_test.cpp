// "Hall" in its three number modes: the description table, its own laws (sweep depth, equaliser
// settings), and the engines run directly on their own frames: first arrivals with their exact values,
// which stages an input reaches, block-size independence, silence, the packed lines' decay to zero, and
// the fixed and packed engines measured against the 32-bit float one.

#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/hall.h"
#include "turbozerb/effect.h"
#include "turbozerb/lfo_bank.h"

#include "support/dynamics_test_kit.h"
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

constexpr float internal_period = 1.0f / 23400.0f;

// ---- the table ----

TEST(turbozerb_hall_table, kinds_and_line_lengths)
{
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;
    std::vector<std::uint32_t> line_ends;
    for (std::uint32_t r = 0; r < hall_description.size(); ++r) {
        ++kinds[static_cast<std::size_t>(hall_description[r].kind)];
        std::uint32_t const words = engine<algorithm::hall, fixed16>::block_memory_size(r);
        if (words != 0)
            lines.push_back(words);
        if (hall_description[r].kind == block_kind::multitap_line)
            line_ends.push_back(words);
        using packed_engine = engine<algorithm::hall, float16>;
        using float_engine = engine<algorithm::hall, float32>;
        EXPECT_EQ(packed_engine::block_memory_size(r), words) << r;
        EXPECT_EQ(float_engine::block_memory_size(r), words) << r;
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 22);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::multitap_line)], 10);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 3);

    std::vector<std::uint32_t> const expected{73, 77, 600, 359, 857, 467, 257, 707, 605, 383, 941, 449, 283, 757, 638,
        353, 1091, 443, 241, 791, 611, 373, 919, 467, 269, 793, 614, 383, 919, 467, 277, 701};
    EXPECT_EQ(lines, expected);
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
    for (row const& r : {row{0.0f, 0, 0.0f}, row{0.5f, 100663296, 0.75f}, row{1.0f, q27_one, 1.0f}}) {
        EXPECT_EQ(depth_weight_q27(to_q27(r.mod)), r.weight) << r.mod;
        EXPECT_EQ(depth_weight_float(r.mod), r.weight_float) << r.mod;
    }
    // 1 - (1 - m)^2 with the square floored: m = 0.25 squares 0.5625 exactly; at m = 2^-27 the square
    // 1 - 2^-26 + 2^-54 floors to two steps below 1.
    EXPECT_EQ(depth_weight_q27(33554432), 58720256);
    EXPECT_EQ(depth_weight_q27(1), 2);
    EXPECT_EQ(decay_gain_q27(0), 53687091);
}

TEST(turbozerb_hall_laws, equaliser_settings)
{
    struct row {
        float tone;
        std::array<q27, 6> expected; // lower split, low gain, high gain, upper splits of equalisers 9, 22, 35
    };
    for (row const& r : {row{0.0f, {107374184, 100663296, 33554432, 87241520, 89925880, 81872816}},
             row{1.0f, {120795960, 133546640, 134217728, 53687088, 36238788, 41607496}}}) {
        auto const fixed = room_equaliser_settings(hall_laws(r.tone, r.tone), q27{});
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
    for (near_row const& r : {near_row{low.low_gain, 0.75f}, near_row{low.high_gain, 0.25f},
             near_row{low.low_split, 0.8f}, near_row{low.high_split[0], 0.65f}, near_row{low.high_split[1], 0.67f},
             near_row{low.high_split[2], 0.61f}, near_row{high.low_gain, 0.995f}, near_row{high.high_gain, 1.0f},
             near_row{high.low_split, 0.9f}, near_row{high.high_split[0], 0.4f}, near_row{high.high_split[1], 0.27f},
             near_row{high.high_split[2], 0.31f}})
        EXPECT_NEAR(r.got, r.expected, 1e-7f);
}

// ---- the engines ----

struct settings {
    float decay = 0.5f;
    float character = 0.5f;
    float mod = 0.0f;
    float lf = 0.8f;
    float hf = 0.8f;
};

// An engine set up as the shell sets it up, with its lines in a span of its own.
template <class M>
struct hall_rig {
    using E = engine<algorithm::hall, M>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;
    std::vector<std::byte> memory = std::vector<std::byte>(17165 * 4);
    std::unique_ptr<E> e = std::make_unique<E>();
    settings set;

    explicit hall_rig(settings s) : set(s)
    {
        e->carve(memory.data());
        set_lfo_rates(e->lfo, algorithm::hall, set.mod, internal_period);
    }

    // Runs `input` through the engine in calls of `block` frames; the engine's own output, unscaled.
    std::vector<float_frame> run(std::vector<float_frame> const& input, std::size_t block = 32)
    {
        std::vector<float_frame> out(input.size());
        std::array<float, 2> const tone{set.lf, set.hf};
        for (std::size_t at = 0; at < input.size(); at += block) {
            std::size_t const n = std::min(block, input.size() - at);
            param_streams streams{};
            for (std::size_t i = 0; i < n; ++i) {
                if constexpr (fixed) {
                    streams.decay.q27s[i] = to_q27(set.decay);
                    streams.character.q27s[i] = to_q27(set.character);
                    streams.mod.q27s[i] = to_q27(set.mod);
                } else {
                    streams.decay.floats[i] = set.decay;
                    streams.character.floats[i] = set.character;
                    streams.mod.floats[i] = set.mod;
                }
            }
            if constexpr (fixed) {
                std::array<q27_frame, 32> frames{};
                for (std::size_t i = 0; i < n; ++i)
                    frames[i] = {to_q27(input[at + i].left), to_q27(input[at + i].right)};
                e->process(frames.data(), n, streams, tone.data());
                for (std::size_t i = 0; i < n; ++i)
                    out[at + i] = {to_float(frames[i].left), to_float(frames[i].right)};
            } else {
                std::array<float_frame, 32> frames{};
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, frames.begin());
                e->process(frames.data(), n, streams, tone.data());
                std::copy_n(frames.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        return out;
    }
};

std::vector<float_frame> impulse(std::size_t frames, float left, float right)
{
    std::vector<float_frame> v(frames, float_frame{0.0f, 0.0f});
    v[0] = {left, right};
    return v;
}

// The first frame whose magnitude exceeds `floor` (by default the first that is not zero).
template <class F>
std::size_t first_nonzero(std::vector<float_frame> const& v, F channel, float floor = 0.0f)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::fabs(channel(v[i])) > floor)
            return i;
    return v.size();
}

float left_of(float_frame const& f) { return f.left; }
float right_of(float_frame const& f) { return f.right; }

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
            q27 const in = to_q27(x) >> 5;
            q27 const low = q27_mul(in, q27_one - 20132660);
            q27 const high = wrap_sub(low, q27_mul(low, q27_one - 131533376));
            q27 const diffused = -q27_mul(high, 80530640);
            q27 const mono = wrap_add(diffused, 0) >> 1;
            std::uint16_t residue = 0;
            q27 const word = companded16::decode(companded16::encode(-q27_mul(mono, -44291852), residue));
            expected = to_float(q27_mul(q27_mul(word, -54735220), crossfade_weights_q27(0).direct));
        } else {
            float const in = x * 0.03125f;
            float const low = (0.0f - in) * to_float(20132660) + in;
            float const high = -((0.0f - low) * to_float(131533376));
            float const diffused = 0.0f - to_float(80530640) * high;
            float const mono = (0.0f + diffused) * 0.5f;
            float const y = 0.0f - to_float(-44291852) * mono;
            float const word = std::is_same_v<M, float16> ? packed_float16::decode(packed_float16::encode(y)) : y;
            expected = (0.0f + word * to_float(-54735220)) * crossfade_weights_float(0.0f).direct;
        }
        hall_rig<M> rig({0.5f, 0.0f, 0.0f, 0.8f, 0.8f});
        EXPECT_EQ(rig.run(impulse(329, x, 0.0f))[328].left, expected) << x;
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
    for (row const& r : {row{0.5f, 0.0f, {y, n, y, n, y, n, n, n, y, n}},
             row{0.0f, 0.5f, {y, n, n, n, y, n, y, n, y, n}}}) {
        hall_rig<M> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
        rig.run(impulse(32, r.left, r.right));
        for (std::size_t s = 0; s < 10; ++s) {
            auto const& line = rig.e->stages[s].taps;
            bool any = false;
            for (std::uint32_t i = 0; i < line.length; ++i) {
                if constexpr (std::is_same_v<M, float32>)
                    any = any || line.memory[i] != 0.0f;
                else
                    any = any || (line.memory[i].bits & 0x7FFF) != 0;
            }
            EXPECT_EQ(any, r.reached[s]) << "stage " << s + 1 << ", input " << r.left << " " << r.right;
        }
    }
}

TYPED_TEST(turbozerb_hall_engine, block_size_does_not_matter)
{
    turbozerb_test::noise source(11);
    std::vector<float_frame> input(1500);
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    settings const s{0.8f, 0.3f, 0.7f, 0.4f, 0.6f};
    hall_rig<TypeParam> by_32(s);
    auto const reference = by_32.run(input, 32);
    for (std::size_t block : {1u, 7u}) {
        hall_rig<TypeParam> rig(s);
        auto const out = rig.run(input, block);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            differing += out[i].left != reference[i].left || out[i].right != reference[i].right;
        EXPECT_EQ(differing, 0u) << block;
    }
    EXPECT_GT(std::fabs(reference[1400].left), 0.0f);
}

TYPED_TEST(turbozerb_hall_engine, silence_stays_exactly_silent)
{
    hall_rig<TypeParam> rig({1.0f, 0.5f, 1.0f, 1.0f, 1.0f});
    auto const out = rig.run(std::vector<float_frame>(2000, float_frame{0.0f, 0.0f}), 13);
    for (float_frame const& f : out) {
        ASSERT_EQ(f.left, 0.0f);
        ASSERT_EQ(f.right, 0.0f);
    }
}

// Packed words are cut toward zero and nothing below 2^-31 survives a write, so a tail dies out to
// exact zeros once the input stops.
TEST(turbozerb_hall_packed, a_tail_ends_in_exact_zeros)
{
    hall_rig<float16> rig({0.0f, 0.5f, 0.5f, 0.5f, 0.5f});
    auto const out = rig.run(impulse(40000, 0.9f, -0.7f));
    EXPECT_GT(std::fabs(out[2000].left), 0.0f);
    for (std::size_t i = 36000; i < out.size(); ++i) {
        ASSERT_EQ(out[i].left, 0.0f) << i;
        ASSERT_EQ(out[i].right, 0.0f) << i;
    }
}

// The fixed and packed engines against the 32-bit float one.
class turbozerb_hall_differential : public flushed {
protected:
    static constexpr settings set{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};

    template <class M>
    static std::vector<float_frame> render(settings const& s = set)
    {
        hall_rig<M> rig(s);
        return rig.run(impulse(2048, 0.5f, 0.0f));
    }

    static double relative_db(std::vector<float_frame> const& got, std::vector<float_frame> const& reference)
    {
        double error = 0.0;
        double energy = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            double const dl = double{got[i].left} - reference[i].left;
            double const dr = double{got[i].right} - reference[i].right;
            error += dl * dl + dr * dr;
            energy += double{reference[i].left} * reference[i].left + double{reference[i].right} * reference[i].right;
        }
        return 10.0 * std::log10(error / energy);
    }
};

TEST_F(turbozerb_hall_differential, fixed_and_packed_follow_the_float_engine)
{
    auto const reference = render<float32>();
    auto const fixed = render<fixed16>();
    auto const packed = render<float16>();
    double const fixed_db = relative_db(fixed, reference);
    double const packed_db = relative_db(packed, reference);
    std::printf("relative error: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed_db, packed_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(packed_db, -40.0);
    for (auto const* other : {&fixed, &packed}) {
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
    for (settings const s : {settings{0.9f, 0.2f, 0.7f, 0.2f, 0.9f}, settings{0.1f, 0.9f, 1.0f, 1.0f, 0.0f}}) {
        auto const reference = render<float32>(s);
        double const fixed_db = relative_db(render<fixed16>(s), reference);
        double const packed_db = relative_db(render<float16>(s), reference);
        std::printf("relative error, decay %.1f mod %.1f: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", s.decay,
            s.mod, fixed_db, packed_db);
        EXPECT_LT(fixed_db, -25.0) << s.decay;
        EXPECT_LT(packed_db, -40.0) << s.decay;
    }
}

// Through the shell: choosing "Hall" sets the engine up with its lines from the arena, so the chunk
// path reverberates in every mode, and choosing it again after a tail starts from silence.
TEST_F(turbozerb_hall_differential, the_shell_carves_the_lines_in_every_mode)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(2);
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        EXPECT_EQ(fx->engine_index, 6u + static_cast<std::uint32_t>(mode));
        std::vector<float> frames(2 * 32 * 200, 0.0f);
        frames[0] = 0.5f;
        for (std::size_t at = 0; at < frames.size(); at += 64)
            fx->run_chunk(frames.data() + at, 32);
        double late = 0.0;
        bool finite = true;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            finite = finite && std::isfinite(frames[k]);
            if (k >= 2 * 2000)
                late += double{frames[k]} * frames[k];
        }
        EXPECT_TRUE(finite) << mode;
        EXPECT_GT(late, 0.0) << mode;

        fx->set_mode((mode + 1) % 3);
        fx->set_mode(mode);
        std::vector<float> quiet(2 * 32 * 40, 0.0f);
        for (std::size_t at = 0; at < quiet.size(); at += 64)
            fx->run_chunk(quiet.data() + at, 32);
        for (float v : quiet)
            ASSERT_EQ(v, 0.0f) << mode;
    }
}

} // namespace
