// "Vq REV5 L Hall" in its three number modes: the description table, the per-frame and per-call laws,
// the arrival of the first reflections on both sides, the mono input, independence from the block size,
// silence, and the fixed and 16-bit float engines against the 32-bit float one.

#include "turbozerb/algorithms/vq_rev5_l_hall.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using namespace turbozerb_test;

// Checks one reverb engine in fixed16, float16 and float32 by comparing it with exact integers,
// with decimal formulas and with a second network written in double. The rig below cuts an input
// into blocks, hands them to the engine in place and returns samples in the mode's own type.
// Bit-exact tests compare those samples directly, while the closing tests turn them into doubles
// and measure a relative RMS error in dB. An engine keeps its lines, filters and oscillators from
// call to call, so runs that are compared start from a fresh rig with the same input and settings.
// The model is stepped once per input frame, in order, for the same reason.
constexpr algorithm rev5 = algorithm::vq_rev5_l_hall;
// Shared by the rig, the expected comb gains and the model. The delays are counts of frames while
// the decay times are in seconds, so all three must use one rate or the gains drift apart.
constexpr std::uint32_t base_clock = 44100;

// The rig with the engine called as the shell calls it, with the clock rate.
template <class M>
struct rev5_rig : engine_rig<rev5, M> {
    using rig = engine_rig<rev5, M>;
    using typename rig::frame;

    explicit rev5_rig(settings s) : rig(s, base_clock) {}

    // Runs the whole input through the engine and returns one output frame per input frame. `vary`
    // gets the frame index within the run, the settings and the stereo value, and may change them
    // for that frame. `block` must be at least 1, since the loop advances by it.
    template <class Vary>
    std::vector<frame> play(std::vector<float_frame> const& input, std::uint32_t block, Vary vary)
    {
        std::vector<frame> out(input.size());
        // Copied before the first block, so the tone handed to the engine stays fixed for the run
        // even if `vary` touches lf or hf.
        float const tone[2] = {this->s.lf, this->s.hf};
        for (std::size_t at = 0; at < input.size(); at += block) {
            // The last block may be short: 7000 frames in blocks of 32 make 218 full blocks and
            // one of 24.
            auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(block, input.size() - at));
            param_streams const streams = this->streams_for(at, count, vary);
            // The engine works in place: the block holds the input before the call and the output
            // after it.
            for (std::uint32_t k = 0; k < count; ++k)
                out[at + k] = {rig::native(input[at + k].left), rig::native(input[at + k].right)};
            this->e->process(out.data() + at, count, streams, tone, this->rate);
        }
        return out;
    }
    // Same run with nothing varied, so every frame uses the settings given to the rig.
    std::vector<frame> play(std::vector<float_frame> const& input, std::uint32_t block = 32)
    {
        return play(input, block, [](std::size_t, settings&, float&) {});
    }
};

// ---- table ----

TEST(turbozerb_vq_rev5_l_hall, table_kinds_and_lines)
{
    // Indexed by the numeric value of the kind, so a kind used in the table has to stay below 12.
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lengths;
    for (block_spec const& r : vq_rev5_l_hall_table<2>) {
        ++kinds[static_cast<std::size_t>(r.kind)];
        // Filters own no delay memory and report size 0. The 8 allpasses, 10 combs, 11 multitap
        // lines and the variable delay make the 30 lengths below, in table order.
        if (line_size(r) != 0)
            lengths.push_back(line_size(r));
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 8);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::comb)], 10);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::multitap_line)], 11);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 2);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 10);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::variable_delay)], 1);
    // A swept comb needs its delay plus its swing plus one frame for the interpolation: 2076 + 43
    // + 1 = 2120 and 3169 + 44 + 1 = 3214. An unswept comb's line is just its delay, and a tapped
    // line is as long as its farthest tap, as 949 for taps at 949 and 837.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{1257, 978, 2120, 949, 2938, 1412, 3295, 2704, 3919, 3263, 4570,
                           3667, 2944, 1212, 960, 3214, 1757, 3798, 1981, 4280, 3148, 4491, 3798, 5091, 4298, 682, 830,
                           695, 844, 3609}));
    // This is the sum of the 30 lengths above, one word per frame, so lengthening a line by one
    // frame adds one here.
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(rev5)]), 78704u);
    // Equality, not an upper bound: this engine fills the span completely, with 78704 words of 4
    // bytes making 314816 bytes.
    EXPECT_EQ(78704u * 4, engine_span_bytes());

    // The record is read through its variable delay member, which is meaningful only for that
    // kind; the kind is therefore checked before the fields. The range agrees with the character
    // law, 533 + 2411 = 2944, and its upper end is the length of the line.
    variable_delay const& pre = vq_rev5_l_hall_table<0>[19].as_variable_delay;
    EXPECT_EQ(vq_rev5_l_hall_table<0>[19].kind, block_kind::variable_delay);
    EXPECT_EQ(pre.shortest, 533);
    EXPECT_EQ(pre.longest, 2944);
    EXPECT_EQ(pre.stepped, 0);

    // Each mode has its own copy, all alike.
    EXPECT_NE(static_cast<void const*>(&vq_rev5_l_hall_table<0>), static_cast<void const*>(&vq_rev5_l_hall_table<1>));
    // Copy 0 is the common side of both comparisons, so two of them cover all three copies.
    EXPECT_EQ(std::memcmp(&vq_rev5_l_hall_table<0>, &vq_rev5_l_hall_table<1>, sizeof vq_rev5_l_hall_table<0>), 0);
    EXPECT_EQ(std::memcmp(&vq_rev5_l_hall_table<0>, &vq_rev5_l_hall_table<2>, sizeof vq_rev5_l_hall_table<0>), 0);
}

// ---- laws ----

TEST(turbozerb_vq_rev5_l_hall, character_gains_and_pre_delay)
{
    namespace laws = vq_rev5_l_hall_laws;
    // One character value with the exact words expected from the fixed laws; the pre-delay is in
    // whole frames.
    struct case_ {
        q27 character;
        q27 first;
        q27 second;
        q27 base;
        std::uint32_t pre_delay;
    };
    // 0.5 + 0.2 c, 0.35 + 0.7 min(c, 0.4999), 0.325 + 0.999 min(c, 0.333), 533 + 2411 c frames; the
    // fixed minimums hold at 67095442 and 44694503.
    case_ const fixed[] = {
        {0, 67108864, 46976204, 43620761, 533},
        {q27_one, 93952409, 93943013, 88270569, 2944},
        {67095442, 67108864 + static_cast<q27>((67095442ll * 26843545) >> 27), 93943013, 88270569,
            533 + static_cast<std::uint32_t>(67095442.0 * 2411 / q27_one)},
        {q27_one / 4, 67108864 + 26843545 / 4, 46976204 + 93952409 / 4, 43620761 + 134083510 / 4, 533 + 602},
    };
    // The third row sits on the limit of the second gain: second and base already equal their
    // full-character values, while the first gain and the pre-delay still grow. In the last row a
    // quarter of 2411 is 602.75, cut to 602, so the delay is 1135 frames, as in the float row for
    // 0.25.
    for (auto const& c : fixed) {
        laws::character_gains<q27> const g = laws::character(c.character);
        EXPECT_EQ(g.first, c.first) << c.character;
        EXPECT_EQ(g.second, c.second) << c.character;
        EXPECT_EQ(g.base, c.base) << c.character;
        EXPECT_EQ(laws::pre_delay(c.character), c.pre_delay) << c.character;
    }

    struct float_case {
        float character;
        double first;
        double second;
        double base;
        std::uint32_t pre_delay;
    };
    // Character 0.4 lies between the two limits: the second gain still rises, 0.35 + 0.7 * 0.4 =
    // 0.63, but the base stopped at 0.333 and stays at 0.657667.
    float_case const floats[] = {
        {0.0f, 0.5, 0.35, 0.325, 533},
        {1.0f, 0.7, 0.69993, 0.657667, 2944},
        {0.25f, 0.55, 0.525, 0.57475, 1135},
        {0.4f, 0.58, 0.63, 0.657667, 1497},
    };
    for (auto const& c : floats) {
        laws::character_gains<float> const g = laws::character(c.character);
        EXPECT_NEAR(g.first, c.first, 2e-7) << c.character;
        EXPECT_NEAR(g.second, c.second, 2e-7) << c.character;
        EXPECT_NEAR(g.base, c.base, 2e-7) << c.character;
        // Gains get a tolerance, but the frame count must match exactly because it is cut, not
        // rounded: 2411 * 0.4 = 964.4 gives 964, and 1497 with the 533.
        EXPECT_EQ(laws::pre_delay(c.character), c.pre_delay) << c.character;
    }
}

TEST(turbozerb_vq_rev5_l_hall, comb_gains_and_damping)
{
    namespace laws = vq_rev5_l_hall_laws;
    // 10^(-3 L / (fs T)): T = 1 s for both branches at decay 0, 11 s and 7 s at decay 1.
    struct case_ {
        float decay;
        bool branch_a;
        std::uint16_t delay;
        double t60;
    };
    // The decay time grows with the square of decay, so the middle rows tell it from a straight
    // line: at 0.5 branch a has 10 * 0.25 + 1 = 3.5 s and branch b 6 * 0.25 + 1 = 2.5 s, where a
    // linear law would give 6 and 4.
    case_ const cases[] = {
        {0.0f, true, 2076, 1.0}, {0.0f, false, 5091, 1.0}, {1.0f, true, 4570, 11.0}, {1.0f, false, 3169, 7.0},
        {0.5f, true, 2894, 3.5}, {0.5f, false, 3753, 2.5},
    };
    for (auto const& c : cases) {
        laws::branch_laws const b = c.branch_a ? laws::branch_a(c.decay, 0.8f, 0.8f, base_clock)
                                               : laws::branch_b(c.decay, 0.8f, 0.8f, base_clock);
        // A sound must lose 60 dB, a factor of 10^-3, in T seconds; one trip through the comb
        // takes L / fs seconds and so gets that share of the exponent.
        double const expected = std::pow(10.0, -3.0 * c.delay / (base_clock * c.t60));
        EXPECT_NEAR(laws::comb_gain(b, c.delay), expected, 2e-6) << c.delay;
    }
    laws::branch_laws const a0 = laws::branch_a(0.0f, 0.8f, 0.8f, base_clock);
    EXPECT_NEAR(laws::comb_gain(a0, 2076), 0.722396, 5e-7);
    // A float between 0.5 and 1 moves in steps of 2^-24, which are 8 steps of q27, so the
    // converted gain is a multiple of 8: 96958408 = 8 * 12119801.
    EXPECT_EQ(to_q27(laws::comb_gain(a0, 2076)), 96958408);

    // Damping at lf = 0.3, hf = 0.6.
    laws::branch_laws const a = laws::branch_a(0.0f, 0.3f, 0.6f, base_clock);
    laws::branch_laws const b = laws::branch_b(0.0f, 0.3f, 0.6f, base_clock);
    struct setting {
        float got;
        double expected;
    };
    // lf and hf differ so that a mix-up of the two shows: a.high_split is 0.82 - 0.1 * 0.36 =
    // 0.784, but would be 0.811 if it took lf. The branches share the low split and differ in the
    // other three.
    setting const settings[] = {
        {a.high_split, 0.82 - 0.1 * 0.36}, {a.low_split, 0.9 + 0.05 * 0.09}, {a.low_gain, 0.9 + 0.09 * 0.3},
        {a.high_gain, 0.75 + 0.2 * 0.6}, {b.high_split, 0.82 - 0.2 * 0.36}, {b.low_split, 0.9 + 0.05 * 0.09},
        {b.low_gain, 0.9 + 0.04 * 0.3}, {b.high_gain, 0.7 + 0.25 * 0.6},
    };
    for (auto const& s : settings)
        EXPECT_NEAR(s.got, s.expected, 2e-7);

    // Each comb's high-band factor in q27 is its decimal cut to 27 bits, within the float's rounding of
    // it; a factor of 1 uses the high-band gain itself.
    for (vq_rev5_l_hall_group const& g : vq_rev5_l_hall_groups) {
        // Here 0 is a mark and not a gain; multiplying by it would remove the high band from the
        // loop.
        if (g.high_factor == 1.0f) {
            EXPECT_EQ(g.high_factor_q27, 0) << g.record;
        } else {
            // The tolerance of 8 is one float step between 0.5 and 1, expressed in q27.
            EXPECT_NEAR(g.high_factor_q27, static_cast<double>(g.high_factor) * 0x1p27, 8.0) << g.record;
        }
    }
}

TEST(turbozerb_vq_rev5_l_hall, output_gains_lfo_and_line_limits)
{
    namespace laws = vq_rev5_l_hall_laws;
    // At mod 0 the output allpasses take 0.65 and the base; a full swing moves them by 0.1 and 0.05.
    EXPECT_EQ(laws::first_output_gain(q27{0}), 87241523);
    EXPECT_EQ(laws::second_output_gain(43620761, q27{0}), 43620761);
    EXPECT_EQ(laws::first_output_gain(q27_one), 87241523 + 13421772);
    // A factor of exactly -1.0 leaves no fraction to cut, so the downward swing is the same size
    // as the upward one.
    EXPECT_EQ(laws::first_output_gain(-q27_one), 87241523 - 13421772);
    EXPECT_EQ(laws::second_output_gain(43620761, -q27_one), 43620761 - 6710886);
    EXPECT_EQ(laws::first_output_gain(0.0f), 0.65f);
    EXPECT_EQ(laws::second_output_gain(0.325f, 0.0f), 0.325f);
    EXPECT_NEAR(laws::first_output_gain(-1.0f), 0.55, 1e-7);
    EXPECT_NEAR(laws::second_output_gain(0.325f, 1.0f), 0.375, 1e-7);

    // The fixed LFO wave.
    struct lfo_case {
        std::uint32_t phase;
        q27 value;
    };
    // The crest is the largest q27 value below 1.0, while the trough reaches -1.0 exactly. Phase 0
    // gives -1 and phase 1 gives 0: the wave lags the phase by one step, so phase 0 still belongs
    // to the end of the negative half.
    for (lfo_case const c : {lfo_case{1u << 30, 134217727}, lfo_case{3u << 30, -134217728}, lfo_case{1, 0},
             lfo_case{1u << 31, 0}, lfo_case{0, -1}})
        EXPECT_EQ(parabolic_sine_q27(c.phase), c.value) << c.phase;

    // What a fixed line gives back of values beyond full scale.
    struct limit_case {
        q27 stored;
        q27 read;
    };
    // Values past full scale are held at the end words and do not wrap. A word w reads back as w *
    // w / 8 with its sign: -32768 gives -134217728, and 32766 gives 134201344, so the two limits
    // are not symmetric.
    for (limit_case const c : {limit_case{-q27_one, -134217728}, limit_case{-3 * q27_one, -134217728},
             limit_case{q27_one, 134201344}, limit_case{5 * q27_one, 134201344}}) {
        std::vector<companded16> words(64);
        delay_line<companded16> line;
        line.carve(words.data(), 64);
        // The same value twice, because the encoder carries a residue from one word to the next;
        // at the limit the second word must come back like the first. Reading 2 frames at delay 2
        // then returns both, oldest first.
        q27 const block[2] = {c.stored, c.stored};
        line.write(block, 2);
        q27 back[2];
        line.read(back, 2, 2);
        EXPECT_EQ(back[0], c.read) << c.stored;
        EXPECT_EQ(back[1], c.read) << c.stored;
    }
}

// ---- engines ----

template <class M>
class turbozerb_vq_rev5_l_hall_modes : public flushed {};

using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_vq_rev5_l_hall_modes, modes);

// The filtered mono input of an impulse (left, right) at frame 0 by the input filters' laws, and what
// the early-reflection line gives back of it in the mode's word.
template <class M>
struct filtered_impulse {
    using S = sample_of<typename M::word>;
    // Indexed by input frame: what a tap of delay d returns at output frame n is entry n - d.
    std::vector<S> read_back;

    // Adds both channels, scales the sum by 1/64, smooths it with a one-pole near 0.18 and
    // subtracts a much slower one-pole near 0.987, which removes the lowest part. The fixed and
    // float branches follow the same algebra but round at different places, and the tests compare
    // bits, so neither form can replace the other.
    filtered_impulse(float left, float right, std::size_t frames)
    {
        // Starts at 0 as in a fresh line and lives across all frames: each encode leaves a
        // remainder that affects the next word, so frames must be encoded once and in order.
        std::uint16_t residue = 0;
        S low{};
        S high_state{};
        for (std::size_t n = 0; n < frames; ++n) {
            S x{};
            S out{};
            if constexpr (std::is_same_v<S, q27>) {
                // Input exists at frame 0 alone; later frames hold the filters' decaying tail,
                // which is why taps stay non-zero after the impulse.
                if (n == 0)
                    x = wrap_add(to_q27(left), to_q27(right)) >> 6;
                // Order matters: the slow filter on the next line takes the value just computed
                // here, not that of the previous frame.
                low = wrap_add(q27_mul(x, q27_one - 24159192), q27_mul(low, 24159192));
                high_state = wrap_add(q27_mul(low, q27_one - 132472896), q27_mul(high_state, 132472896));
                out = wrap_sub(low, high_state);
                read_back.push_back(companded16::decode(companded16::encode(out, residue)));
            } else {
                if (n == 0)
                    x = (right + left) * 0.015625f;
                low = (low - x) * to_float(24159192) + x;
                float const e = (high_state - low) * to_float(132472896);
                // The result is low minus the new slow state, low - (low + e). Taking -e directly
                // avoids the rounding of that sum and difference.
                out = -e;
                high_state = low + e;
                if constexpr (std::is_same_v<M, float16>)
                    read_back.push_back(packed_float16::decode(packed_float16::encode(out)));
                else
                    read_back.push_back(out);
            }
        }
    }

    // Zero until the delay has passed; the test also keeps the unsigned n - delay from wrapping
    // around.
    S tap(std::size_t n, std::size_t delay) const { return n >= delay ? read_back[n - delay] : S{}; }
};

// Adds one weighted tap with the arithmetic of the mode: a q27 product with a wrapping sum, or a
// float product and sum. The gain is given in q27 for both, so one constant serves all modes.
template <class S>
S add_tap(S acc, S r, q27 gain)
{
    if constexpr (std::is_same_v<S, q27>)
        return wrap_add(acc, q27_mul(r, gain));
    else
        return r * to_float(gain) + acc;
}

// Nothing for 32 frames; then the two early taps of 32 frames (0.95 each) on both sides, alike, until the
// right early tap of 695; the right side alone until tap 1 of the first comb's line arrives at 837, the
// left one until its early tap of 895.
TYPED_TEST(turbozerb_vq_rev5_l_hall_modes, first_reflections_arrive_on_time)
{
    using S = sample_of<typename TypeParam::word>;
    // This is 0.95 already rounded to a float and then carried to q27, a multiple of 8, so
    // converting it back gives exactly the float gain compared below.
    constexpr q27 g = 127506840;
    rev5_rig<TypeParam> rig({0.5f, 0.5f, 0.5f, 0.8f, 0.8f});
    auto const y = rig.play(impulse(1000, 0.5f, 0.25f));
    filtered_impulse<TypeParam> const x(0.5f, 0.25f, 1000);

    for (std::size_t n = 0; n < 32; ++n) {
        ASSERT_EQ(y[n].left, S{}) << n;
        ASSERT_EQ(y[n].right, S{}) << n;
    }
    // Without this the comparison on the next line could pass with zero on both sides.
    EXPECT_NE(x.read_back[0], S{});
    EXPECT_EQ(y[32].left, add_tap(S{}, x.read_back[0], g));
    if constexpr (std::is_same_v<TypeParam, float32>) {
        EXPECT_EQ(y[32].left, x.read_back[0] * 0.94999998808f);
    }
    for (std::size_t n = 0; n < 695; ++n)
        ASSERT_EQ(y[n].left, y[n].right) << n;
    EXPECT_NE(y[695].left, y[695].right);

    // Rebuilds the output from the early taps alone, which works because they join after the
    // output allpasses. The first comb's left tap is at 949, and at character 0.5 the second
    // branch waits 533 + 1205 = 1738 frames, so neither can disturb this range. After 837 the
    // right side is no longer compared, as comb sound is mixed in.
    for (std::size_t n = 0; n < 896; ++n) {
        S const left = add_tap(S{}, x.tap(n, 32), g);
        S const right = add_tap(add_tap(S{}, x.tap(n, 32), g), x.tap(n, 695), g);
        if (n < 895) {
            ASSERT_EQ(y[n].left, left) << n;
        } else {
            EXPECT_NE(y[n].left, left) << "the early tap of 895 arrives";
        }
        if (n < 837) {
            ASSERT_EQ(y[n].right, right) << n;
        } else if (n == 837) {
            EXPECT_NE(y[n].right, right) << "the first comb's right tap arrives";
        }
    }
}

TYPED_TEST(turbozerb_vq_rev5_l_hall_modes, either_input_alone_gives_the_same_output)
{
    // The impulse must reach the combs' feedback to be a full check: the shortest comb returns
    // after about 2076 frames and its right tap follows 837 later, well inside 7000.
    auto const from_left = rev5_rig<TypeParam>({0.6f, 0.3f, 0.7f, 0.8f, 0.8f}).play(impulse(7000, 0.5f, 0.0f));
    auto const from_right = rev5_rig<TypeParam>({0.6f, 0.3f, 0.7f, 0.8f, 0.8f}).play(impulse(7000, 0.0f, 0.5f));
    EXPECT_EQ(std::memcmp(from_left.data(), from_right.data(), from_left.size() * sizeof(from_left[0])), 0);
    // Rules out two silent runs, which would also be equal.
    EXPECT_EQ(first_non_zero(from_left, true), 32u);
}

// Noise with a gliding character and mod (the per-frame laws move within a block), decay, lf and hf held.
TYPED_TEST(turbozerb_vq_rev5_l_hall_modes, block_sizes_change_nothing)
{
    noise n(11);
    std::vector<float_frame> x(7000);
    for (auto& f : x)
        f = {n.next(0.5f), n.next(0.5f)};
    // The periods 613 and 389 are no multiples of 7 or 32, so the jumps back to 0 fall at changing
    // places inside a block.
    auto glide = [](std::size_t i, settings& f, float& stereo) {
        f.character = static_cast<float>(i % 613) / 613.0f;
        f.mod = static_cast<float>(i % 389) / 389.0f;
        stereo = static_cast<float>(i % 3) - 1.0f;
    };
    // Character and mod are replaced by the glide. Decay has to be held: the comb gains are set
    // from the first decay value of a call, so a moving decay would rightly give different output
    // for different block sizes.
    settings const s{0.7f, 0.5f, 1.0f, 0.4f, 0.9f};
    auto const reference = rev5_rig<TypeParam>(s).play(x, 32, glide);
    for (std::uint32_t block : {1u, 7u}) {
        auto const y = rev5_rig<TypeParam>(s).play(x, block, glide);
        EXPECT_EQ(std::memcmp(y.data(), reference.data(), y.size() * sizeof(y[0])), 0) << "blocks of " << block;
    }
    EXPECT_EQ(first_non_zero(reference, true), 32u);
}

// The comb gains follow the first decay value of each call: what the rest of a call's decay stream does
// changes nothing.
TYPED_TEST(turbozerb_vq_rev5_l_hall_modes, only_the_first_decay_value_of_a_call_counts)
{
    noise n(13);
    std::vector<float_frame> x(9000, float_frame{0.0f, 0.0f});
    for (std::size_t i = 0; i < 300; ++i)
        x[i] = {n.next(0.5f), n.next(0.5f)};
    settings const s{0.6f, 0.4f, 0.5f, 0.8f, 0.8f};
    auto const held = rev5_rig<TypeParam>(s).play(x, 32);
    // The index counts over the whole run, so multiples of 32 are the first frames of the calls
    // only while the block size is also 32. Those frames keep decay 0.6; the others run through 0
    // to 1 in steps of 1/28.
    auto const moving = rev5_rig<TypeParam>(s).play(x, 32, [](std::size_t i, settings& f, float&) {
        if (i % 32 != 0)
            f.decay = static_cast<float>(i % 29) / 28.0f;
    });
    EXPECT_EQ(std::memcmp(held.data(), moving.data(), held.size() * sizeof(held[0])), 0);
    // The counter-check: another held decay must change the output, or the equality above would
    // prove nothing about decay.
    auto const other = rev5_rig<TypeParam>({0.9f, 0.4f, 0.5f, 0.8f, 0.8f}).play(x, 32);
    EXPECT_NE(std::memcmp(held.data(), other.data(), held.size() * sizeof(held[0])), 0);
}

TYPED_TEST(turbozerb_vq_rev5_l_hall_modes, silence_gives_exact_zeros)
{
    // Full decay, character and mod keep the loops long and the swept delays and gains moving, so
    // a stray rounding step would have the best chance to circulate. With no non-zero sample the
    // search returns the size of the output.
    rev5_rig<TypeParam> rig({1.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    auto const y = rig.play(std::vector<float_frame>(8000, float_frame{0.0f, 0.0f}));
    EXPECT_EQ(first_non_zero(y, true), y.size());
    EXPECT_EQ(first_non_zero(y, false), y.size());
}

// ---- the network, one frame at a time ----

// The whole graph written out frame by frame in double from the laws: a wrong line, lane, tap side,
// high factor or branch gain shows as a large error against the "32-bit float" engine, its roundings
// alone as a tiny one.
class rev5_model : network_model<rev5> {
public:
    rev5_model(std::size_t frames, settings const& s) : network_model<rev5>(frames, s) {}

    // Computes one output frame: input filters, two branches of five parallel combs, output
    // allpasses, then the early taps. It advances the oscillators, filters and line histories, so
    // skipping or repeating a call shifts everything after it.
    float_frame step(float_frame in)
    {
        std::array<float, 4> const w = next_lfo_values();
        // The four lanes are used twice: they sweep the delays of combs 4, 22, 7 and 25 and also
        // move the gains of the output allpasses, so their order matters in both places.
        for (std::size_t k = 0; k < 4; ++k)
            lanes_[k] = w[k] * s_.mod;
        double const ch = s_.character;

        double const mono = (static_cast<double>(in.left) + in.right) / 64.0;
        low_ = (low_ - mono) * 0.18 + mono;
        high_low_ = (high_low_ - low_) * 0.987 + low_;
        double const x = low_ - high_low_;

        double left = 0.0;
        double right = 0.0;
        // Only this branch takes a quarter of the filtered input; the pre-delay and the early line
        // get it whole.
        double a = allpass(2, 1257, 0.5 + 0.2 * ch, x / 4);
        a = allpass(3, 978, 0.35 + 0.7 * std::min(ch, 0.4999), a);
        for (std::size_t g = 0; g < 5; ++g)
            group(g, a, left, right);

        // Computed in float because the result is cut to a whole frame: near an integer, double
        // could land on the neighbouring frame and shift the entire second branch.
        auto const m = static_cast<std::size_t>(533.0f + 2411.0f * s_.character);
        double b = at(19, m);
        write(19, x);
        b = allpass(20, 1212, 0.75, b);
        b = allpass(21, 960, 0.75, b);
        for (std::size_t g = 5; g < 10; ++g)
            group(g, b, left, right);

        double const base = std::min(ch, 0.333) * 0.999 + 0.325;
        // Here mod moves gains, not delays: at a full swing the first gain runs from 0.55 to 0.75.
        left = allpass(37, 682, 0.65 + 0.1 * lanes_[0], left);
        left = allpass(38, 830, base + 0.05 * lanes_[1], left);
        right = allpass(39, 695, 0.65 + 0.1 * lanes_[2], right);
        right = allpass(40, 844, base + 0.05 * lanes_[3], right);

        // Even entries go to the left and odd ones to the right, and each pair shares a gain: 895
        // on the left and 695 on the right both use 0.75.
        constexpr std::array<std::size_t, 12> early{32, 32, 895, 695, 1238, 1487, 1870, 1936, 2724, 2635, 3365, 3609};
        constexpr std::array<double, 6> early_gain{0.95, 0.95, 0.75, 0.75, 0.5, 0.25};
        for (std::size_t j = 0; j < 12; ++j)
            (j % 2 == 0 ? left : right) += early_gain[j / 2] * at(41, early[j]);
        write(41, x);
        next_frame();
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    // One comb with its place in the table: its loop line is at `record` and its tapped output
    // line two records later. A lane of -1 goes with depth 0 and means an unswept, whole-frame
    // delay.
    struct comb_row {
        std::size_t record;
        double delay;
        double depth;
        int lane;
        double factor;
        std::size_t left_tap;
        std::size_t right_tap;
    };
    // The order carries meaning: rows 0 to 4 take the first branch's laws and input, rows 5 to 9
    // the second's.
    static constexpr std::array<comb_row, 10> combs{{
        {4, 2076, 43, 0, 0.85, 949, 837},
        {7, 2894, 43, 2, 0.9, 1330, 1412},
        {10, 3295, 0, -1, 0.95, 2393, 2704},
        {13, 3919, 0, -1, 0.97, 3263, 3011},
        {16, 4570, 0, -1, 1.0, 3667, 3667},
        {22, 3169, 44, 1, 0.9, 1757, 1644},
        {25, 3753, 44, 3, 0.93, 1900, 1981},
        {28, 4280, 0, -1, 0.97, 2838, 3148},
        {31, 4491, 0, -1, 1.0, 3798, 3545},
        {34, 5091, 0, -1, 1.0, 4298, 4298},
    }};

    // One trip of a comb: read the delayed sound, scale it for the decay time, damp it in three
    // bands, add the new input, store the result and mix two taps into the sides. The input joins
    // after the damping, so new sound is damped from its first return on.
    void group(std::size_t g, double input, double& left, double& right)
    {
        comb_row const& c = combs[g];
        bool const branch_a = g < 5;
        double const d2 = static_cast<double>(s_.decay) * s_.decay;
        double const t60 = branch_a ? 10.0 * d2 + 1.0 : 6.0 * d2 + 1.0;
        double const hf = s_.hf;
        double const lf = s_.lf;
        double const high_split = branch_a ? 0.82 - 0.1 * hf * hf : 0.82 - 0.2 * hf * hf;
        double const low_split = 0.9 + 0.05 * lf * lf;
        double const low_gain = branch_a ? 0.9 + 0.09 * lf : 0.9 + 0.04 * lf;
        double const high_gain = (branch_a ? 0.75 + 0.2 * hf : 0.7 + 0.25 * hf) * c.factor;

        // A swept allpass of gain 0 is the interpolated read alone; the comb's write below replaces
        // what it stores.
        double u = c.lane < 0
            ? at(c.record, static_cast<std::size_t>(c.delay))
            : swept_allpass(c.record, c.delay, c.depth, lanes_[static_cast<std::size_t>(c.lane)], 0.0, 0.0);
        // Uses the nominal delay even while the read is swept: comb 4 keeps the gain for 2076
        // frames when its read reaches 2119.
        u *= std::pow(10.0, -3.0 * c.delay / (base_clock * t60));
        auto& [l1, l2] = eq_[g];
        // Two low-passes in a row split the sound: l2 is the low band, l1 - l2 the middle and u -
        // l1 the high. With unit gains they add up to u again; the middle band has no gain of its
        // own. l1 must be updated before l2 uses it.
        l1 = (l1 - u) * high_split + u;
        l2 = (l2 - l1) * low_split + l1;
        u = l2 * low_gain + (u - l1) * high_gain + (l1 - l2) + input;
        write(c.record, u);
        // Combs 16 and 34 have equal taps and add the same to both sides; the others differ, which
        // makes the sides unlike.
        left += 0.125 * at(c.record + 2, c.left_tap);
        right += 0.125 * at(c.record + 2, c.right_tap);
        write(c.record + 2, u);
    }

    std::array<float, 4> lanes_{};
    // The two low-pass states of each comb, indexed by row and not by record; they must survive
    // between frames.
    std::array<std::array<double, 2>, 10> eq_{};
    double low_ = 0.0;
    double high_low_ = 0.0;
};

TEST_F(flushed, turbozerb_vq_rev5_l_hall_32_bit_float_follows_the_network)
{
    // A noise burst, then long enough for every comb to circle a few times.
    noise n(5);
    std::vector<float_frame> x(16000, float_frame{0.0f, 0.0f});
    for (std::size_t i = 0; i < 400; ++i)
        x[i] = {n.next(0.5f), n.next(0.5f)};
    // Character 0.3 lies below both limits of the character laws and 1.0 above both, and lf and hf
    // swap between low and high, so both sides of those choices are exercised.
    for (settings const s : {settings{0.7f, 0.3f, 1.0f, 0.4f, 0.9f}, settings{0.2f, 1.0f, 0.6f, 1.0f, 0.1f}}) {
        rev5_model model(x.size(), s);
        auto const y = rev5_rig<float32>(s).play(x);
        std::vector<double> got;
        std::vector<double> expected;
        for (std::size_t i = 0; i < x.size(); ++i) {
            append_frame(expected, model.step(x[i]));
            got.insert(got.end(), {y[i].left, y[i].right});
        }
        double const error = relative_rms_db(got, expected);
        std::printf("Vq REV5 L Hall, 32-bit float against the network: %.1f dB\n", error);
        // -120 dB is an error of one millionth of the reference's RMS, room for float rounding but
        // not for a tap off by one frame.
        EXPECT_LT(error, -120.0) << "decay " << s.decay << ", character " << s.character;
    }
}

// ---- the modes against each other ----

template <class M>
std::vector<double> as_doubles(std::vector<typename rev5_rig<M>::frame> const& y)
{
    // Left and right alternate, so n frames give 2n values.
    std::vector<double> v;
    for (auto const& f : y)
        v.insert(v.end(), {rev5_rig<M>::value(f.left), rev5_rig<M>::value(f.right)});
    return v;
}

template <class M>
std::vector<double> impulse_response(std::size_t frames)
{
    // Mod is 0 so that the comparison rests on the static network and the number formats.
    auto const y = rev5_rig<M>({0.5f, 0.5f, 0.0f, 0.8f, 0.8f}).play(impulse(frames, 0.5f, 0.5f));
    EXPECT_EQ(first_non_zero(y, true), 32u);
    EXPECT_EQ(first_non_zero(y, false), 32u);
    return as_doubles<M>(y);
}

// The tail of a noise burst, where the combs carry nearly all of the output.
template <class M>
std::vector<double> burst_tail(std::size_t frames)
{
    // A fixed seed gives each mode the same burst; the outputs could not be compared otherwise.
    noise n(9);
    std::vector<float_frame> x(frames, float_frame{0.0f, 0.0f});
    for (std::size_t i = 0; i < 400; ++i)
        x[i] = {n.next(0.5f), n.next(0.5f)};
    auto const y = as_doubles<M>(rev5_rig<M>({0.7f, 0.3f, 0.5f, 0.4f, 0.9f}).play(x));
    // Drops 6000 frames of two values each, so `frames` must be larger. The burst ends at 400 and
    // the last early tap is at 3609, so the early reflections are over by about frame 4009.
    return {y.begin() + 2 * 6000, y.end()};
}

TEST_F(flushed, turbozerb_vq_rev5_l_hall_fixed_and_16_bit_float_follow_32_bit_float)
{
    auto const reference = impulse_response<float32>(2048);
    double const fixed = relative_rms_db(impulse_response<fixed16>(2048), reference);
    double const half = relative_rms_db(impulse_response<float16>(2048), reference);
    std::printf("Vq REV5 L Hall against 32-bit float: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed, half);
    // As amplitudes, -25 dB is about 5.6 percent of the reference and -40 dB is 1 percent; the
    // fixed mode gets the wider bound.
    EXPECT_LT(fixed, -25.0);
    EXPECT_LT(half, -40.0);

    auto const tail = burst_tail<float32>(16000);
    double const fixed_tail = relative_rms_db(burst_tail<fixed16>(16000), tail);
    double const half_tail = relative_rms_db(burst_tail<float16>(16000), tail);
    std::printf("Vq REV5 L Hall tails against 32-bit float: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed_tail,
        half_tail);
    // The tail bounds are tighter than those for the impulse, about 1.6 and 0.4 percent, although
    // the sound has passed through the 16-bit lines repeatedly.
    EXPECT_LT(fixed_tail, -36.0);
    EXPECT_LT(half_tail, -48.0);
}

} // namespace
