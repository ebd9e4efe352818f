// "Ping Pong": its description table and the sign flip its float engines use.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/algorithms/ping_pong.h"
#include "turbozerb/memory_sizing.h"
#include "loop_model_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace qelm::turbozerb;

// Pins the table from three sides: row counts per block kind, the words each line takes, and the
// arena total. The models below hard-code the same line lengths, so a change to the table has to
// be carried into both of them.
TEST(ping_pong_table, kinds_lines_and_memory)
{
    // Indexed by the numeric value of the kind, so a kind numbered 12 or higher would write past
    // the end. The counts checked below come to 27, matching rows 0 to 26 as the models number
    // them.
    std::array<int, 12> kinds{};
    for (block_spec const& r : ping_pong_table)
        ++kinds[static_cast<std::size_t>(r.kind)];
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 13);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_delay)], 6);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::fixed_delay)], 1);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 3);

    // The lines in carving order: a modulated allpass holds delay + depth + 1 words, the closing
    // delay one more than its delay.
    std::vector<std::uint32_t> lines;
    // Rows without a delay line, for which line_size gives 0, are skipped, so the list holds only
    // rows that take arena words. For example, 634 + 33 + 1 gives the 668 of the first modulated
    // allpass.
    for (block_spec const& r : ping_pong_table)
        if (std::uint32_t const words = line_size(r); words != 0)
            lines.push_back(words);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{173, 173, 668, 797, 787, 474, 1051, 972, 1237, 1191, 689, 1571, 1598,
                         2011, 1998, 1166, 2617, 196, 171, 175}));
    // The total is the sum of the twenty lines above, and ping_rig sizes its arena by it.
    EXPECT_EQ(engine_words(ping_pong_table), 19715u);

    // The three inner allpass gains the loop uses as they stand: -0.3, -0.285 and +0.27.
    EXPECT_NEAR(ping_pong_table[10].as_allpass.gain * 0x1p-27, -0.3, 1e-7);
    // Table gains are q27 words, so multiplying by 2^-27 brings them back to a plain ratio.
    EXPECT_NEAR(ping_pong_table[16].as_allpass.gain * 0x1p-27, -0.285, 1e-7);
    EXPECT_NEAR(ping_pong_table[22].as_allpass.gain * 0x1p-27, 0.27, 1e-7);
}

// Bit patterns are compared where == says too little: -0 equals +0, and a NaN is unequal even to
// itself.
TEST(ping_pong_negate_float, flips_the_sign_bit_of_the_first_count_values)
{
    float const nan = std::bit_cast<float>(0x7FC01234u);
    std::vector<float> block{0.0f, -0.0f, 0.25f, -3.5f, std::numeric_limits<float>::infinity(), nan, 7.0f};
    // Six of the seven values are flipped; the last one, 7.0, is there to show an overrun.
    negate_float(block.data(), 6);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[0]), 0x80000000u) << "+0 becomes -0";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[1]), 0u);
    EXPECT_EQ(block[2], -0.25f);
    EXPECT_EQ(block[3], 3.5f);
    EXPECT_EQ(block[4], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(block[5]), 0xFFC01234u) << "a NaN keeps its payload";
    EXPECT_EQ(block[6], 7.0f) << "past the count nothing changes";
}

// One set of controls for a run. The tests fill it by position, so the order of the fields
// matters. decay, character and mod reach the engine as a value per frame, while lf and hf go in
// once per call as the tone pair.
struct settings {
    float decay = 0.5f;
    float character = 0.0f;
    float mod = 0.5f;
    float lf = 0.8f;
    float hf = 0.8f;
};

// One engine of mode M with its own zeroed arena, set up as the shell sets it up; float frames in and
// out, converted as the fixed runner converts them.
template <class M>
class ping_rig {
public:
    using engine_type = engine<algorithm::ping_pong, M>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;

    // mod_setting fixes only the LFO rates here; the modulation depth comes from the mod value
    // given to run(), so a test has to pass the same setting to both. The arena is
    // value-initialised, so the lines start at zero.
    explicit ping_rig(float mod_setting) : arena_(engine_words(ping_pong_table)), engine_(std::make_unique<engine_type>())
    {
        engine_->carve(reinterpret_cast<std::byte*>(arena_.data()));
        set_lfo_rates(engine_->lfo, algorithm::ping_pong, mod_setting, 1.0f / 23400.0f);
    }

    engine_type& get() { return *engine_; }

    // Takes the frames by value and overwrites that copy with the output. The engine keeps its
    // state from one call to the next. chunk must lie in 1 to 32: the block holds 32 frames, and 0
    // would loop for ever.
    std::vector<float_frame> run(std::vector<float_frame> frames, settings const& s, std::size_t chunk = 32)
    {
        std::array<float, 2> const tone{s.lf, s.hf};
        for (std::size_t start = 0; start < frames.size(); start += chunk) {
            // The last call takes what is left: 4400 frames in chunks of 32 make 137 full calls
            // and one of 16.
            std::size_t const n = std::min(chunk, frames.size() - start);
            std::array<typename engine_type::frame, 32> block{};
            // The parameter streams are refilled before each call because process() replaces the
            // decay and character values with the gains derived from them. Left as they were, the
            // next call would take those gains for settings.
            for (std::size_t k = 0; k < n; ++k) {
                float_frame const& f = frames[start + k];
                if constexpr (fixed) {
                    block[k] = {to_q27(f.left), to_q27(f.right)};
                    streams.decay.q27s[k] = to_q27(s.decay);
                    streams.character.q27s[k] = to_q27(s.character);
                    streams.mod.q27s[k] = to_q27(s.mod);
                } else {
                    block[k] = f;
                    streams.decay.floats[k] = s.decay;
                    streams.character.floats[k] = s.character;
                    streams.mod.floats[k] = s.mod;
                }
            }
            engine_->process(block.data(), n, streams, tone.data());
            for (std::size_t k = 0; k < n; ++k) {
                if constexpr (fixed)
                    frames[start + k] = {to_float(block[k].left), to_float(block[k].right)};
                else
                    frames[start + k] = block[k];
            }
        }
        return frames;
    }

    // Public so that a test can set a different value for each frame and read back the derived
    // gains after the call.
    param_streams streams{};

private:
    // Declared before the engine so that it is destroyed after it; the engine is carved from this
    // memory.
    std::vector<std::uint32_t> arena_;
    std::unique_ptr<engine_type> engine_;
};

using loop_model::first_nonzero;

// The loop frame by frame in double precision, written from its wiring: plain rings read n frames back,
// the interpolating read, the allpasses and nested pairs, the equalisers and the two taps. Only the LFO
// increments come from the shared rate law.
class reference_loop {
public:
    // Takes the same setting and sample period as ping_rig, so both LFO banks advance by the same
    // increments.
    explicit reference_loop(float mod_setting)
    {
        set_lfo_rates(lfo_, algorithm::ping_pong, mod_setting, 1.0f / 23400.0f);
    }

    // Computes one frame in the order of the wiring: modulation and gains, input filters and
    // diffusers, three groups of the loop, then the output allpasses. Lines are read before they
    // are written within a frame, so a read of n gives the value stored n frames earlier.
    float_frame step(float_frame in, settings const& s)
    {
        std::array<double, 4> w{};
        for (std::size_t lane = 0; lane < 4; ++lane) {
            // The phase advances before it is used, so the first frame already sees one increment.
            lfo_.phases[lane] += lfo_.increments[lane];
            // Read as a signed word, the phase maps to -1 up to just under 1. The parabola below
            // then stands in for a sine: u = 0.25 gives 0.75, u = 0.5 gives 1 and u = -0.5 gives
            // -1.
            double const u = static_cast<std::int32_t>(lfo_.phases[lane]) * 0x1p-31;
            w[lane] = 4.0 * u * (1.0 - std::abs(u));
        }
        // Runs from 0 at mod 0 through 0.375 at mod 0.5 to 0.5 at mod 1. Two waves of at most 1
        // are summed, so a and b stay within -1 to 1 and a read strays no further than its depth:
        // 634 + 33 = 667 in a ring of 668.
        double const depth = 0.5 - 0.5 * (s.mod - 1.0) * (s.mod - 1.0);
        double const a = (w[0] + w[1]) * depth;
        double const b = (w[2] + w[3]) * depth;
        // At character 0 this gain is 0 and the input allpasses turn into plain delays of 173
        // frames; above 0 part of the input passes at once.
        double const c1 = 0.5 - 0.5 * (s.character - 1.0) * (s.character - 1.0);
        double const c2 = 0.45 + 0.6 * c1;
        double const gd = 0.99 - 0.49 * (s.decay - 1.0) * (s.decay - 1.0);
        // The three loop gains follow decay and alternate in sign. At decay 0.5, gd is 0.8675,
        // which gives g1 = -0.48675, g2 = 0.46241 and g3 = -0.43808.
        double const g1 = -(0.1 * gd + 0.4);
        double const g2 = -0.95 * g1;
        double const g3 = -0.947368443 * g2;
        double const lf2 = double{s.lf} * s.lf;
        double const hf2 = double{s.hf} * s.hf;
        // These three are members because eq() reads them; they must be set before its first call
        // in the frame.
        low_coef_ = 0.94 + 0.06 * lf2;
        low_gain_ = 0.85 + 0.14 * s.lf;
        high_gain_ = 0.55 + 0.45 * hf2;
        std::array<double, 3> const high_coef{0.48 - 0.3 * hf2, 0.54 - 0.3 * hf2, 0.52 - 0.34 * hf2};

        double left = highpass(lowpass(0.125 * in.left, 0), 1);
        double right = highpass(lowpass(0.125 * in.right, 2), 3);
        left = allpass(in4_, in4_.read(173), c1, left);
        right = allpass(in5_, in5_.read(173), c1, right);
        double const mono = (left + right) / 2;

        // Closes the loop: the value comes from 196 frames back, since this frame's write to the
        // ring happens only at the end of the step. Both sides enter here as mono; the left side
        // alone joins the second group and the right side alone the third.
        double x = eq(closing_.read(196), high_coef[0], eq_[0]) + mono;
        // gd is applied after each of the six allpass stages in the loop, so one trip scales by gd
        // to the sixth power: at decay 0.5 about 0.43, before the equalisers take their share.
        x = allpass(ap7_, modulated(ap7_, state_[0], 634, 33, a), g1, x) * gd;
        x = nested(outer9_, inner10_, g1, -0.3, delay(line8_, x)) * gd;
        x = eq(delay(line11_, x), high_coef[1], eq_[1]) + left;
        x = allpass(ap13_, modulated(ap13_, state_[1], 945, 26, -a), g2, x) * gd;
        // The tap must be read before the nested pair below, whose argument writes this frame into
        // the same ring. Afterwards the read would be one frame off. The right tap follows the
        // same order.
        double const left_tap = line14_.read(748);
        x = nested(outer15_, inner16_, g2, -0.285, delay(line14_, x)) * gd;
        x = eq(delay(line17_, x), high_coef[2], eq_[2]) + right;
        x = allpass(ap19_, modulated(ap19_, state_[2], 1568, 29, b), g3, x) * gd;
        double const right_tap = line20_.read(1213);
        x = nested(outer21_, inner22_, -g3, 0.27, delay(line20_, x)) * gd;
        closing_.write(delay(line23_, x));

        left = allpass(out25_, out25_.read(171), c2, left_tap);
        right = allpass(out26_, out26_.read(175), c2, right_tap);
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    using ring = loop_model::ring;

    double lowpass(double x, std::size_t i)
    {
        // Moves 85 percent of the way to the new input each frame, so it dulls only the top.
        input_[i] = (input_[i] - x) * 0.15 + x;
        return input_[i];
    }
    double highpass(double x, std::size_t i)
    {
        // The state is a slow low-pass of the input, and -e equals x minus that new state, which
        // leaves the part above it.
        double const e = (input_[i] - x) * 0.985;
        input_[i] = x + e;
        return -e;
    }
    double eq(double x, double high_coef, std::array<double, 2>& st) const
    {
        // Two one-poles in a row split the input into x - st[0], st[0] - st[1] and st[1], which
        // add up to x again. Only the outer two bands are scaled, so with both gains at 1 the
        // input would come back unchanged.
        st[0] = (st[0] - x) * high_coef + x;
        st[1] = (st[1] - st[0]) * low_coef_ + st[0];
        return st[1] * low_gain_ + (x - st[0]) * high_gain_ + (st[0] - st[1]);
    }
    // The read position is formed in single precision, as the float engines form it: where it crosses a
    // whole frame the interpolator jumps, so a position rounded otherwise would part from them there.
    static double modulated(ring const& r, double& state, float delay, float depth, double m)
    {
        return loop_model::interpolated(r, state, depth * static_cast<float>(m) + delay);
    }
    static double allpass(ring& r, double d, double g, double x) { return loop_model::allpass(r, d, g, x); }
    // The inner allpass in the outer one's delay path.
    static double nested(ring& outer, ring& inner, double g, double inner_gain, double x)
    {
        // Both rings are read at full length before either is written. The outer ring stores the
        // inner allpass's output instead of its own node v, which puts the inner one in series
        // with the outer delay.
        double const d = outer.read(outer.words.size());
        double const v = x + g * d;
        double const di = inner.read(inner.words.size());
        double const vi = v + inner_gain * di;
        outer.write(di - inner_gain * vi);
        inner.write(vi);
        return d - g * v;
    }
    static double delay(ring& r, double x) { return loop_model::delay(r, x); }

    // Lanes 0 and 1 move the first two modulated allpasses, the second with its sign reversed;
    // lanes 2 and 3 move the third.
    lfo_bank lfo_;
    double low_coef_ = 0, low_gain_ = 0, high_gain_ = 0;
    // Entries 0 and 1 are the low-pass and high-pass states of the left input, 2 and 3 those of
    // the right.
    std::array<double, 4> input_{};
    std::array<std::array<double, 2>, 3> eq_{};
    // One interpolator state for each modulated allpass, carried from frame to frame.
    std::array<double, 3> state_{};
    // The lengths are those the table test expects, in the same order. The numbers in the names of
    // inner10_, inner16_ and inner22_ are the rows whose gains that test checks.
    ring in4_{173}, in5_{173}, ap7_{668}, line8_{797}, outer9_{787}, inner10_{474}, line11_{1051}, ap13_{972},
        line14_{1237}, outer15_{1191}, inner16_{689}, line17_{1571}, ap19_{1598}, line20_{2011}, outer21_{1998},
        inner22_{1166}, line23_{2617}, closing_{196}, out25_{171}, out26_{175};
};

// The "16-bit fixed" engine's laws frame by frame in q27 words on companded rings, written from its
// stages: the LFO waveform, the allpass step and the companded word come from the shared blocks.
class integer_loop {
public:
    explicit integer_loop(float mod_setting) { set_lfo_rates(lfo_, algorithm::ping_pong, mod_setting, 1.0f / 23400.0f); }

    // The place of each shift and product is part of the law: an equal formula in another order
    // can floor differently and miss by one word, which the exact comparison would report.
    std::array<q27, 2> step(std::array<q27, 2> in, settings const& s)
    {
        using namespace loop_model;
        std::array<q27, 4> w{};
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lfo_.phases[lane] += lfo_.increments[lane];
            w[lane] = parabolic_sine_q27(lfo_.phases[lane]);
        }
        // Computes 1 - (1 - v)^2 with a floored square. For v = 2^26, a half, d squared is 2^52,
        // which shifts down to 2^25, leaving 100663296, or 0.75. The square needs 64 bits.
        auto const rising = [](q27 v) {
            std::int64_t const d = std::int64_t{v} - (1 << 27);
            return static_cast<q27>((1 << 27) - ((d * d) >> 27));
        };
        q27 const depth = rising(to_q27(s.mod));
        // Here depth runs up to 1, so the halving comes after the product. The sum of two
        // full-scale waves is about 2^28 and still fits a 32-bit word.
        q27 mod_a = mul(w[0] + w[1], depth) >> 1;
        q27 const mod_b = mul(w[2] + w[3], depth) >> 1;
        q27 const c1 = rising(to_q27(s.character)) >> 1;
        q27 const gd = mul(rising(to_q27(s.decay)), 65766686) + (1 << 26);
        // The tone is worked out in single precision and turned into words only at the end, so its
        // rounding is that of float arithmetic and not of the floored q27 products.
        float const lf2 = s.lf * s.lf;
        float const hf2 = s.hf * s.hf;
        q27 const clo = to_q27(0.94f + 0.06f * lf2);
        q27 const glo = to_q27(0.85f + 0.14f * s.lf);
        q27 const ghi = to_q27(0.55f + 0.45f * hf2);
        std::array<q27, 3> const chi{to_q27(0.48f - 0.3f * hf2), to_q27(0.54f - 0.3f * hf2), to_q27(0.52f - 0.34f * hf2)};
        auto const equalise = [&](q27 x, std::size_t i) { return eq(x, chi[i], clo, glo, ghi, eq_[i]); };
        auto const decayed = [&](q27 x) { return mul(x, gd); };

        q27 left = in[0] >> 3;
        q27 right = in[1] >> 3;
        left = lowpass(left, 20132660, input_[0]);
        // The high-pass is the input minus its own slow low-pass. The words 20132660 and 132204464
        // are 0.15 and 0.985 in q27.
        left = left - lowpass(left, 132204464, input_[1]);
        right = lowpass(right, 20132660, input_[2]);
        right = right - lowpass(right, 132204464, input_[3]);
        left = loop_model::allpass(in4_, in4_.read(173), c1, left);
        right = loop_model::allpass(in5_, in5_.read(173), c1, right);
        q27 const mono = add(left, right) >> 1;

        // The same gain as 0.4 + 0.1 gd with its sign turned, written as half of 1 - 0.2 (1 - gd)
        // to floor in the right places.
        q27 g = -(((1 << 27) - mul((1 << 27) - gd, 26843545)) >> 1);
        q27 x = add(equalise(closing_.read(196), 0), mono);
        x = decayed(loop_model::allpass(ap7_, interpolated(ap7_, state_[0], 634, 33, mod_a), g, x));
        x = decayed(nested(outer9_, inner10_, g, -40265320, delay(line8_, x)));
        x = add(equalise(delay(line11_, x), 1), left);
        // Turned round only after the first modulated allpass has used it, so the second sweeps
        // the opposite way.
        mod_a = -mod_a;
        // g is a running value: each group derives its gain from the already floored gain of the
        // one before, by -0.95 here and about -0.94737 later. The statements cannot change places
        // with the allpasses that use g.
        g = mul(g, -127506842);
        x = decayed(loop_model::allpass(ap13_, interpolated(ap13_, state_[1], 945, 26, mod_a), g, x));
        q27 const left_tap = line14_.read(748);
        x = decayed(nested(outer15_, inner16_, g, -38252052, delay(line14_, x)));
        x = add(equalise(delay(line17_, x), 2), right);
        g = mul(g, -127153636);
        x = decayed(loop_model::allpass(ap19_, interpolated(ap19_, state_[2], 1568, 29, mod_b), g, x));
        q27 const right_tap = line20_.read(1213);
        x = decayed(nested(outer21_, inner22_, -g, 36238788, delay(line20_, x)));
        closing_.write(delay(line23_, x));

        // c1 times 0.6 plus 0.45, as words. For c1 = 50331648, or 0.375, the product floors to
        // 30198988 and the sum is 90596965.
        q27 const c2 = mul(c1, 80530636) + 60397977;
        return {loop_model::allpass(out25_, out25_.read(171), c2, left_tap), loop_model::allpass(out26_, out26_.read(175), c2, right_tap)};
    }

private:
    using ring = loop_model::q27_ring;

    // The inner allpass in the outer one's delay path; the outer line stores the inner output.
    static q27 nested(ring& outer, ring& inner, q27 g, q27 inner_gain, q27 x)
    {
        // As in the floating-point model, both reads come before both writes.
        q27 const d = outer.read(outer.words.size());
        auto const outer_step = allpass_step_q27(x, d, g);
        q27 const di = inner.read(inner.words.size());
        auto const inner_step = allpass_step_q27(outer_step.node, di, inner_gain);
        outer.write(inner_step.output);
        inner.write(inner_step.node);
        return outer_step.output;
    }
    static q27 delay(ring& r, q27 x)
    {
        // The oldest word has to be taken out before the write, so the delay equals the length of
        // the ring.
        q27 const out = r.read(r.words.size());
        r.write(x);
        return out;
    }

    lfo_bank lfo_;
    std::array<q27, 4> input_{};
    std::array<std::array<q27, 2>, 3> eq_{};
    std::array<q27, 3> state_{};
    ring in4_{173}, in5_{173}, ap7_{668}, line8_{797}, outer9_{787}, inner10_{474}, line11_{1051}, ap13_{972},
        line14_{1237}, outer15_{1191}, inner16_{689}, line17_{1571}, ap19_{1598}, line20_{2011}, outer21_{1998},
        inner22_{1166}, line23_{2617}, closing_{196}, out25_{171}, out26_{175};
};

// "16-bit fixed" matches its integer laws word for word, with decay, character and mod moving from frame
// to frame, the tone from call to call and calls of every size.
TEST(ping_pong_fixed, matches_the_integer_loop_word_for_word)
{
    // Rig and model must start from the same mod setting, or their LFOs would drift apart and no
    // word would match.
    ping_rig<fixed16> rig(0.6f);
    integer_loop model(0.6f);
    loop_model::expect_word_for_word<settings>(rig.get(), rig.streams, model, {{0.8f, 0.3f}, {1.0f, 0.0f}, {0.0f, 1.0f}},
        8000, 24000, 23);
}

TEST(ping_pong_laws, tone_at_the_defaults_and_the_ends)
{
    // With both controls at 0.8 the squares are 0.64, so low_coef is 0.94 + 0.06 x 0.64 = 0.9784
    // and high_gain is 0.55 + 0.45 x 0.64 = 0.838.
    ping_pong_tone const t = ping_pong_tone_of(0.8f, 0.8f);
    EXPECT_FLOAT_EQ(t.low_coef, 0.9784f);
    EXPECT_FLOAT_EQ(t.low_gain, 0.962f);
    EXPECT_FLOAT_EQ(t.high_gain, 0.838f);
    EXPECT_FLOAT_EQ(t.high_coef[0], 0.288f);
    EXPECT_FLOAT_EQ(t.high_coef[1], 0.348f);
    EXPECT_FLOAT_EQ(t.high_coef[2], 0.3024f);
    ping_pong_tone const top = ping_pong_tone_of(1.0f, 1.0f);
    // Compared exactly: only at 1 does the low band's one-pole keep its old state whatever comes
    // in.
    EXPECT_EQ(top.low_coef, 1.0f) << "the low split holds its state at lf 1";
    EXPECT_FLOAT_EQ(top.low_gain, 0.99f);
    EXPECT_FLOAT_EQ(top.high_gain, 1.0f);
    EXPECT_FLOAT_EQ(top.high_coef[0], 0.18f);
    EXPECT_FLOAT_EQ(top.high_coef[1], 0.24f);
    EXPECT_FLOAT_EQ(top.high_coef[2], 0.18f);
}

template <class M>
class ping_pong_modes : public turbozerb_test::flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(ping_pong_modes, modes);

// Calls process() directly instead of run(), because the streams have to differ from frame to
// frame and be read back afterwards.
TEST(ping_pong_laws, decay_and_character_blocks_hold_the_derived_gains)
{
    std::array<float, 2> const tone{0.8f, 0.8f};
    {
        ping_rig<float32> rig(0.5f);
        std::vector<float_frame> frames(3, float_frame{0.0f, 0.0f});
        rig.streams.decay.floats = {0.0f, 0.5f, 1.0f};
        rig.streams.character.floats = {0.0f, 0.5f, 1.0f};
        rig.streams.mod.floats = {0.5f, 0.5f, 0.5f};
        rig.get().process(frames.data(), 3, rig.streams, tone.data());
        // gd = 0.99 - 0.49 (1 - decay)^2; c2 = 0.45 + 0.6 c1, c1 = 0.5 - 0.5 (1 - character)^2.
        EXPECT_FLOAT_EQ(rig.streams.decay.floats[0], 0.5f);
        EXPECT_FLOAT_EQ(rig.streams.decay.floats[1], 0.8675f);
        EXPECT_FLOAT_EQ(rig.streams.decay.floats[2], 0.99f);
        EXPECT_FLOAT_EQ(rig.streams.character.floats[0], 0.45f);
        EXPECT_FLOAT_EQ(rig.streams.character.floats[1], 0.45f + 0.6f * 0.375f);
        EXPECT_FLOAT_EQ(rig.streams.character.floats[2], 0.75f);
        EXPECT_EQ(rig.streams.mod.floats[1], 0.5f) << "the mod block is only read";
    }
    {
        // The same laws with floored squares and products: gd = 0.5 + 0.49 (1 - (1 - decay)^2),
        // c2 = 0.45 + 0.6 c1 with the words 60397977 and 80530636.
        ping_rig<fixed16> rig(0.5f);
        std::vector<q27_frame> frames(3, q27_frame{0, 0});
        rig.streams.decay.q27s = {0, 67108864, q27_one};
        rig.streams.character.q27s = {0, 67108864, q27_one};
        rig.get().process(frames.data(), 3, rig.streams, tone.data());
        // Decay 0 leaves just the half, 2^26. At decay 0.5 the rising law gives 0.75, and 0.75 x
        // 65766686 floors to 49325014, for 116433878 in all.
        EXPECT_EQ(rig.streams.decay.q27s[0], 67108864);
        EXPECT_EQ(rig.streams.decay.q27s[1], 116433878);
        EXPECT_EQ(rig.streams.decay.q27s[2], 132875550);
        EXPECT_EQ(rig.streams.character.q27s[0], 60397977);
        EXPECT_EQ(rig.streams.character.q27s[1], 90596965);
        EXPECT_EQ(rig.streams.character.q27s[2], 100663295);
    }
}

// An echo reaches its own side first: the input diffuser (173 at character 0) and the tap of each
// group's first delay (748 left, 1213 right), the other side only after the loop carries it on.
TYPED_TEST(ping_pong_modes, impulses_arrive_on_their_own_side_first)
{
    struct arrival_case {
        float character;
        float left_in, right_in;
        std::size_t left_out, right_out;
    };
    // The frames add up along the wiring. From the left input, the left tap answers after 748 and
    // the right one after 1237 + 1571 + 1213 = 4021. From the right input, the left side is
    // reached through the mono sum: 797 + 1051 + 748 = 2596. Character 0 adds the 173 of the input
    // diffuser to each.
    for (arrival_case const& c : {arrival_case{0.0f, 0.5f, 0.0f, 921, 4194}, arrival_case{0.0f, 0.0f, 0.5f, 2769, 1386},
             arrival_case{0.5f, 0.5f, 0.0f, 748, 4021}, arrival_case{0.5f, 0.0f, 0.5f, 2596, 1213}}) {
        ping_rig<TypeParam> rig(0.0f);
        // 4400 frames leave room for the latest arrival expected, at 4194.
        std::vector<float_frame> in(4400, float_frame{0.0f, 0.0f});
        in[0] = {c.left_in, c.right_in};
        auto const out = rig.run(in, settings{0.5f, c.character, 0.0f, 0.8f, 0.8f});
        EXPECT_EQ(first_nonzero(out, &float_frame::left), c.left_out) << c.character << " " << c.left_in;
        EXPECT_EQ(first_nonzero(out, &float_frame::right), c.right_out) << c.character << " " << c.left_in;
    }
}

// Each float engine against the double-precision loop over more than a trip round it (about 15000
// frames), modulated, with lf and hf apart. The bounds leave room for single-precision rounding, the
// 10-bit mantissas of "16-bit float" and the compander of "16-bit fixed".
TYPED_TEST(ping_pong_modes, follows_the_loop_frame_by_frame)
{
    settings const s{0.8f, 0.7f, 0.6f, 0.7f, 0.3f};
    turbozerb_test::noise source(9);
    // A burst of 300 frames and then silence, so most of the comparison is of the recirculating
    // tail.
    std::vector<float_frame> in(24000, float_frame{0.0f, 0.0f});
    for (std::size_t i = 0; i < 300; ++i)
        in[i] = {source.next(0.9f), source.next(0.9f)};
    ping_rig<TypeParam> rig(s.mod);
    auto const out = rig.run(in, s);
    reference_loop model(s.mod);
    double error = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        float_frame const expected = model.step(in[i], s);
        double const dl = double{out[i].left} - expected.left;
        double const dr = double{out[i].right} - expected.right;
        error += dl * dl + dr * dr;
        power += double{expected.left} * expected.left + double{expected.right} * expected.right;
    }
    // Squared error over squared signal, summed over both sides and the whole run, so -90 dB means
    // an error energy of one part in 10^9.
    double const db = 10.0 * std::log10(error / power);
    std::printf("ping pong against the double loop: %.1f dB\n", db);
    double const bound = std::is_same_v<TypeParam, float32> ? -90.0 : -45.0;
    EXPECT_LT(db, bound);
}

// The three modes on one impulse from the left: the 16-bit memories stay close to the 32-bit float loop
// over the 2048 frames from the first echo, and all three answer on the right at the same frame.
TEST(ping_pong_modes_agree, on_a_left_impulse)
{
    settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    std::vector<float_frame> in(4400, float_frame{0.0f, 0.0f});
    in[0] = {0.5f, 0.0f};
    ping_rig<float32> reference_rig(s.mod);
    auto const reference = reference_rig.run(in, s);
    ping_rig<float16> half_rig(s.mod);
    auto const half = half_rig.run(in, s);
    ping_rig<fixed16> fixed_rig(s.mod);
    auto const fixed = fixed_rig.run(in, s);
    auto const relative_db = [&](std::vector<float_frame> const& out) {
        double difference = 0.0;
        double power = 0.0;
        // The window ends at frame 2796, before the right side first answers at 4021. The
        // reference's right side is therefore still zero, and anything another mode puts out there
        // counts as pure difference.
        for (std::size_t i = 748; i < 748 + 2048; ++i) {
            double const dl = double{out[i].left} - reference[i].left;
            double const dr = double{out[i].right} - reference[i].right;
            difference += dl * dl + dr * dr;
            power += double{reference[i].left} * reference[i].left + double{reference[i].right} * reference[i].right;
        }
        return 10.0 * std::log10(difference / power);
    };
    double const fixed_db = relative_db(fixed);
    double const half_db = relative_db(half);
    std::printf("ping pong: 16-bit fixed %.1f dB, 16-bit float %.1f dB against 32-bit float\n", fixed_db, half_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(half_db, -40.0);
    // The level bounds alone would not reveal a shifted onset on the right, so the first frames
    // are checked exactly in all three modes.
    for (auto const* out : {&reference, &half, &fixed}) {
        EXPECT_EQ(first_nonzero(*out, &float_frame::left), 748u);
        EXPECT_EQ(first_nonzero(*out, &float_frame::right), 4021u);
    }
}

// Full decay, character and modulation give the loop its best chance to keep a stray rounding
// residue going.
TYPED_TEST(ping_pong_modes, silence_stays_exactly_silent)
{
    ping_rig<TypeParam> rig(1.0f);
    auto const out = rig.run(std::vector<float_frame>(6000, float_frame{0.0f, 0.0f}), settings{1.0f, 1.0f, 1.0f});
    for (float_frame const& f : out) {
        // Comparing bits also rejects -0, which == would let through; sign flips in the loop could
        // otherwise leave one behind.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f.left), 0u);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f.right), 0u);
    }
}

// Holds only if all state, LFO phases included, carries over between calls. The settings stay
// constant, so the split is the only difference between the runs.
TYPED_TEST(ping_pong_modes, any_split_into_calls_gives_the_same_output)
{
    turbozerb_test::noise source(7);
    std::vector<float_frame> in(12000);
    for (float_frame& f : in)
        f = {source.next(0.5f), source.next(0.5f)};
    settings const s{0.9f, 0.6f, 0.8f, 0.3f, 0.7f};
    ping_rig<TypeParam> whole(s.mod);
    auto const reference = whole.run(in, s, 32);
    // Single frames and an odd size: 12000 frames in sevens make 1714 calls and a last one of 2,
    // so call boundaries fall at many offsets against the 32-frame run.
    for (std::size_t chunk : {1u, 7u}) {
        ping_rig<TypeParam> split(s.mod);
        auto const out = split.run(in, s, chunk);
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].left), std::bit_cast<std::uint32_t>(reference[i].left))
                << "chunk " << chunk << " frame " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].right), std::bit_cast<std::uint32_t>(reference[i].right))
                << "chunk " << chunk << " frame " << i;
        }
    }
}

} // namespace
