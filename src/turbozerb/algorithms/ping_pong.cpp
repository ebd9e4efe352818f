/*
 * Runs one block of a feedback loop of three groups, once in float and once in q27 arithmetic.
 * Both channels are filtered and diffused, and the block read from the closing line then passes
 * through the groups, taking in the mono sum, the left channel and the right channel in turn,
 * before the closing line is written again. The left output is tapped in the second group and the
 * right one in the third, and each tap leaves through its own diffuser. The engine object keeps
 * lines, filter states and oscillator phases between calls, and carve has to place the lines in
 * memory before the first process.
 */
#include "turbozerb/algorithms/ping_pong.h"

#include "turbozerb/algorithms/nested_allpass_pair.h"
#include "turbozerb/block_arithmetic.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace qelm::turbozerb {

// Flips the sign bit in place through the integer form, so nothing is rounded and 0 becomes -0.
void negate_float(float* block, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        block[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(block[i]) ^ 0x80000000u);
}

// Both arithmetics take their equaliser laws from here, in single precision. The high coefficient
// falls with the square of hf and differs by group: hf = 0 gives 0.48, 0.54 and 0.52, hf = 1 gives
// 0.18, 0.24 and 0.18. The low gain runs from 0.85 at lf = 0 to 0.99 at lf = 1, the high gain from
// 0.55 to 1.
ping_pong_tone ping_pong_tone_of(float lf, float hf) noexcept
{
    float const lf2 = lf * lf;
    float const hf2 = hf * hf;
    return {lf2 * 0.06f + 0.94f, lf * 0.14f + 0.85f, 0.45f * hf2 + 0.55f,
        {0.48f - 0.3f * hf2, 0.54f - 0.3f * hf2, hf2 * -0.34f + 0.52f}};
}

namespace {

// The lines in table order, named by their records.
enum line_of : std::size_t {
    in4,
    in5,
    ap7,
    delay8,
    outer9,
    inner10,
    delay11,
    ap13,
    delay14,
    outer15,
    inner16,
    delay17,
    ap19,
    delay20,
    outer21,
    inner22,
    delay23,
    closing24,
    out25,
    out26,
};

using block = std::array<float, largest_engine_block>;
using qblock = std::array<q27, largest_engine_block>;

} // namespace

template <class M>
void engine<algorithm::ping_pong, M>::carve(std::byte* memory) noexcept
{
    // The block must be aligned for `word` and hold the sum of all line sizes. Each line starts
    // where the previous carve left off, and records of size 0 take no line, so the line index
    // falls behind the record index.
    auto* front = reinterpret_cast<word*>(memory);
    std::size_t line = 0;
    for (block_spec const& r : ping_pong_table)
        if (std::uint32_t const words = line_size(r); words != 0)
            front = lines[line++].carve(front, words);
}

namespace {

// The loop's stages on the running block `s` with the loop gain `g`, in either arithmetic: the plain,
// modulated and nested allpasses and the delays, each a whole block read before its line is written.
template <class Line, class S>
struct loop_stages {
    std::array<Line, ping_pong_line_count>& lines;
    std::uint32_t n;
    // Scratch for one block. `delayed` is overwritten by each stage, so nothing may be kept there
    // between stages; `s` and `g` carry the signal and the gain from one stage to the next.
    std::array<S, largest_engine_block> delayed{}, inner{}, s{}, g{};

    // Expects the line's delayed samples in `delayed` already; the step replaces them with the
    // nodes, which are then stored.
    void allpass_through(S* x, std::size_t line, S const* gain) noexcept
    {
        mode_steps::allpass_over(x, delayed.data(), n, [gain](std::uint32_t k) { return gain[k]; });
        lines[line].write(delayed.data(), n);
    }
    void plain_allpass(S* x, std::size_t line, S const* gain) noexcept
    {
        lines[line].read(delayed.data(), n, lines[line].length);
        allpass_through(x, line, gain);
    }
    // Unlike the plain form this works on `s` and `g` only. `state` is the interpolator's last
    // output and must persist between blocks, one for each swept line.
    void modulated_allpass(std::size_t line, S& state, std::uint16_t delay, std::int16_t depth,
        S const* modulation) noexcept
    {
        lines[line].read_interpolated(delayed.data(), n, delay, depth, state, modulation);
        allpass_through(s.data(), line, g.data());
    }
    // The inner allpass sits in the outer one's delay path: the outer node feeds it, and its output is
    // what the outer line stores.
    void nested_pair(std::size_t outer, std::size_t inner_line, S inner_gain) noexcept
    {
        lines[outer].read(delayed.data(), n, lines[outer].length);
        lines[inner_line].read(inner.data(), n, lines[inner_line].length);
        nested_allpass_pair_over(s.data(), delayed.data(), inner.data(), n,
            [this](std::uint32_t k) { return g[k]; }, mode_steps::constant(inner_gain));
        lines[outer].write(delayed.data(), n);
        lines[inner_line].write(inner.data(), n);
    }
    void delay_through(std::size_t line) noexcept
    {
        // The read comes before the write so that the delay counts from the block's start, and
        // goes to scratch because `s` still holds the input to be stored.
        lines[line].read(delayed.data(), n, lines[line].length);
        lines[line].write(s.data(), n);
        std::copy_n(delayed.data(), n, s.data());
    }
};

// Uses the decay and character streams as work space: on return they hold derived gains, not the
// caller's values. Frames beyond largest_engine_block are left untouched.
template <class E>
void run_float(E& e, float_frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept
{
    auto& lines = e.lines;
    auto& lfo = e.lfo;
    auto& input_states = e.input_states;
    auto& interpolation_states = e.interpolation_states;
    auto& eq_states = e.eq_states;
    auto const n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, largest_engine_block));
    if (n == 0)
        return;

    // Per-frame prelude: the four lanes, the modulation blocks, the input, the diffusion and decay gains.
    float* const gd = streams.decay.floats.data();
    float* const c = streams.character.floats.data();
    float const* const mod = streams.mod.floats.data();
    block a, b, left, right;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::array<float, 4> w;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lfo.phases[lane] += lfo.increments[lane];
            w[lane] = parabolic_sine(lfo.phases[lane]);
        }
        // Depth is half of 1 - (1 - mod)^2: 0 gives 0, 0.5 gives 0.375 and 1 gives 0.5. The half
        // brings the sum of two lanes back to the range of one.
        float const mod_short = mod[k] - 1.0f;
        float const depth = 0.5f - 0.5f * (mod_short * mod_short);
        a[k] = (w[0] + w[1]) * depth;
        b[k] = (w[2] + w[3]) * depth;
        left[k] = 0.125f * frames[k].left;
        right[k] = 0.125f * frames[k].right;
        float const character_short = c[k] - 1.0f;
        c[k] = 0.5f - 0.5f * (character_short * character_short);
        // The decay gain is 0.99 - 0.49 (1 - decay)^2, so 0 gives 0.5, 0.5 gives 0.8675 and 1
        // gives 0.99. It is applied six times per trip round the loop, which leaves about 0.016 at
        // the low end and 0.94 at the high end.
        float const decay_short = gd[k] - 1.0f;
        gd[k] = decay_short * decay_short * -0.49f + 0.99f;
    }
    ping_pong_tone const t = ping_pong_tone_of(tone[0], tone[1]);
    auto const eq_settings = [&](std::size_t group) {
        return three_band_settings<float>{t.low_coef, t.high_coef[group], t.low_gain, 1.0f, t.high_gain};
    };

    loop_stages<typename std::decay_t<decltype(lines)>::value_type, float> st{lines, n};
    auto& s = st.s;
    auto& g = st.g;
    block mono;
    auto const decay_gain = [&] { apply_gain_float(s.data(), gd, n); };
    auto const inner_gain = [](std::size_t record) { return to_float(ping_pong_table[record].as_allpass.gain); };

    // Input: each channel band-limited and diffused on its own; the mono sum.
    onepole_lowpass_q27coef(left.data(), left.data(), n, ping_pong_table[0].as_onepole.coefficient, input_states[0]);
    onepole_highpass_q27coef(left.data(), left.data(), n, ping_pong_table[1].as_onepole.coefficient, input_states[1]);
    onepole_lowpass_q27coef(right.data(), right.data(), n, ping_pong_table[2].as_onepole.coefficient, input_states[2]);
    onepole_highpass_q27coef(right.data(), right.data(), n, ping_pong_table[3].as_onepole.coefficient, input_states[3]);
    st.plain_allpass(left.data(), in4, c);
    st.plain_allpass(right.data(), in5, c);
    for (std::uint32_t k = 0; k < n; ++k)
        mono[k] = (right[k] + left[k]) * 0.5f;

    // Group 1: the loop's return and the mono sum.
    lines[closing24].read(s.data(), n, lines[closing24].length);
    three_band_eq_float(s.data(), s.data(), n, eq_settings(0), eq_states[0]);
    accumulate_float(s.data(), mono.data(), n);
    // Gives -0.45 at a decay gain of 0.5 and -0.499 at 0.99. The later groups rescale this block
    // instead of computing it anew, so their order matters.
    for (std::uint32_t k = 0; k < n; ++k)
        g[k] = gd[k] * -0.1f + -0.4f;
    st.modulated_allpass(ap7, interpolation_states[0], 634, 33, a.data());
    decay_gain();
    st.delay_through(delay8);
    st.nested_pair(outer9, inner10, inner_gain(10));
    decay_gain();
    st.delay_through(delay11);

    // Group 2: the left channel in, the left output tapped.
    three_band_eq_float(s.data(), s.data(), n, eq_settings(1), eq_states[1]);
    accumulate_float(s.data(), left.data(), n);
    // The second group sweeps against the first; the third uses the other pair of lanes.
    negate_float(a.data(), n);
    for (std::uint32_t k = 0; k < n; ++k)
        g[k] = g[k] * -0.95f;
    st.modulated_allpass(ap13, interpolation_states[1], 945, 26, a.data());
    decay_gain();
    // `left` has already been added to the loop, so its buffer can now take the output. The tap
    // must be read before delay_through writes the line, or it would lie one block too late.
    lines[delay14].read(left.data(), n, 748);
    st.delay_through(delay14);
    st.nested_pair(outer15, inner16, inner_gain(16));
    decay_gain();
    st.delay_through(delay17);

    // Group 3: the right channel in, the right output tapped.
    three_band_eq_float(s.data(), s.data(), n, eq_settings(2), eq_states[2]);
    accumulate_float(s.data(), right.data(), n);
    // Together with the -0.95 before it this makes 0.9 of the first group's gain, negative again:
    // -0.499 becomes 0.474, then -0.449.
    for (std::uint32_t k = 0; k < n; ++k)
        g[k] = g[k] * -0.947368443f;
    st.modulated_allpass(ap19, interpolation_states[2], 1568, 29, b.data());
    decay_gain();
    lines[delay20].read(right.data(), n, 1213);
    st.delay_through(delay20);
    // Only in this group does the nested pair run with the opposite sign to the swept allpass.
    negate_float(g.data(), n);
    st.nested_pair(outer21, inner22, inner_gain(22));
    decay_gain();
    st.delay_through(delay23);
    // Closes the loop: a later call reads this block back as its return.
    lines[closing24].write(s.data(), n);

    // Output: each tap through its diffuser.
    for (std::uint32_t k = 0; k < n; ++k)
        c[k] = c[k] * 0.6f + 0.45f;
    // `c` now holds the output gain, 0.45 to 0.75, so the input diffusers must have run before it
    // was rewritten.
    st.plain_allpass(left.data(), out25, c);
    st.plain_allpass(right.data(), out26, c);
    for (std::uint32_t k = 0; k < n; ++k)
        frames[k] = {left[k], right[k]};
}

// Follows run_float stage by stage with floored products and wrapping sums, so a change to the
// structure or a delay belongs in both.
template <class E>
void run_fixed(E& e, q27_frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept
{
    auto const n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, largest_engine_block));
    if (n == 0)
        return;
    auto& lines = e.lines;

    // 1 - (1 - v)^2 with the square floored.
    auto const rising = [](q27 v) {
        // The square needs 64 bits, since a difference of one whole unit already squares to 2^54.
        // For v = 0.5 it is 0.25 and the result 0.75.
        std::int64_t const short_of_one = std::int64_t{v} - q27_one;
        return static_cast<q27>(q27_one - ((short_of_one * short_of_one) >> 27));
    };
    q27* const gd = streams.decay.q27s.data();
    q27* const c = streams.character.q27s.data();
    q27 const* const mod = streams.mod.q27s.data();
    qblock mod_a, mod_b, left, right;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::array<q27, 4> w;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            e.lfo.phases[lane] += e.lfo.increments[lane];
            w[lane] = parabolic_sine_q27(e.lfo.phases[lane]);
        }
        q27 const depth = rising(mod[k]);
        // The half left out of `depth` is applied here as a shift, after the product.
        mod_a[k] = q27_mul(wrap_add(w[0], w[1]), depth) >> 1;
        mod_b[k] = q27_mul(wrap_add(w[2], w[3]), depth) >> 1;
        left[k] = frames[k].left >> 3;
        right[k] = frames[k].right >> 3;
        c[k] = rising(c[k]) >> 1;
        gd[k] = wrap_add(q27_mul(rising(gd[k]), 65766686), q27_one / 2); // 0.5 + 0.49 (...)
    }

    loop_stages<typename std::decay_t<decltype(lines)>::value_type, q27> st{lines, n};
    auto& s = st.s;
    auto& g = st.g;
    qblock mono;
    auto const decay_gain = [&] { apply_gain_q27(s.data(), gd, n); };
    auto const scale_gain = [&](q27 factor) {
        for (std::uint32_t k = 0; k < n; ++k)
            g[k] = q27_mul(g[k], factor);
    };

    // The equaliser settings, the single-precision laws rounded to q27.
    ping_pong_tone const t = ping_pong_tone_of(tone[0], tone[1]);
    // Only the high coefficient depends on the group; the float laws are evaluated once for the
    // block.
    auto const eq_settings = [&](std::size_t group) {
        return three_band_settings<q27>{to_q27(t.low_coef), to_q27(t.high_coef[group]), to_q27(t.low_gain), q27_one,
            to_q27(t.high_gain)};
    };

    onepole_lowpass_q27(left.data(), left.data(), n, ping_pong_table[0].as_onepole.coefficient, e.input_states[0]);
    onepole_highpass_q27(left.data(), left.data(), n, ping_pong_table[1].as_onepole.coefficient, e.input_states[1]);
    onepole_lowpass_q27(right.data(), right.data(), n, ping_pong_table[2].as_onepole.coefficient, e.input_states[2]);
    onepole_highpass_q27(right.data(), right.data(), n, ping_pong_table[3].as_onepole.coefficient, e.input_states[3]);
    st.plain_allpass(left.data(), in4, c);
    st.plain_allpass(right.data(), in5, c);
    for (std::uint32_t k = 0; k < n; ++k)
        mono[k] = wrap_add(left[k], right[k]) >> 1;

    // Group 1. The loop gain -(0.4 + 0.1 gd): the table's -0.5 scaled by 0.8 + 0.2 gd.
    lines[closing24].read(s.data(), n, lines[closing24].length);
    three_band_eq_q27(s.data(), s.data(), n, eq_settings(0), e.eq_states[0]);
    accumulate_q27(s.data(), mono.data(), n);
    for (std::uint32_t k = 0; k < n; ++k)
        g[k] = -((q27_one - q27_mul(q27_one - gd[k], 26843545)) >> 1);
    st.modulated_allpass(ap7, e.interpolation_states[0], 634, 33, mod_a.data());
    decay_gain();
    st.delay_through(delay8);
    st.nested_pair(outer9, inner10, ping_pong_table[10].as_allpass.gain);
    decay_gain();
    st.delay_through(delay11);

    // Group 2
    three_band_eq_q27(s.data(), s.data(), n, eq_settings(1), e.eq_states[1]);
    accumulate_q27(s.data(), left.data(), n);
    for (std::uint32_t k = 0; k < n; ++k)
        mod_a[k] = -mod_a[k];
    scale_gain(-127506842); // -0.95
    st.modulated_allpass(ap13, e.interpolation_states[1], 945, 26, mod_a.data());
    decay_gain();
    // As in the float form, the tap is taken before the line is written and reuses the spent input
    // buffer.
    lines[delay14].read(left.data(), n, 748);
    st.delay_through(delay14);
    st.nested_pair(outer15, inner16, ping_pong_table[16].as_allpass.gain);
    decay_gain();
    st.delay_through(delay17);

    // Group 3
    three_band_eq_q27(s.data(), s.data(), n, eq_settings(2), e.eq_states[2]);
    accumulate_q27(s.data(), right.data(), n);
    scale_gain(-127153636); // -0.947368413
    st.modulated_allpass(ap19, e.interpolation_states[2], 1568, 29, mod_b.data());
    decay_gain();
    lines[delay20].read(right.data(), n, 1213);
    st.delay_through(delay20);
    for (std::uint32_t k = 0; k < n; ++k)
        g[k] = -g[k];
    st.nested_pair(outer21, inner22, ping_pong_table[22].as_allpass.gain);
    decay_gain();
    st.delay_through(delay23);
    lines[closing24].write(s.data(), n);

    // Output: 0.45 + 0.6 c1 diffuses each tap.
    for (std::uint32_t k = 0; k < n; ++k)
        c[k] = wrap_add(q27_mul(c[k], 80530636), 60397977);
    st.plain_allpass(left.data(), out25, c);
    st.plain_allpass(right.data(), out26, c);
    for (std::uint32_t k = 0; k < n; ++k)
        frames[k] = {left[k], right[k]};
}

} // namespace

template <class M>
void engine<algorithm::ping_pong, M>::process(frame* frames, std::uint64_t count, param_streams& streams,
    float const* tone) noexcept
{
    // The frame types differ, so the choice is made at compile time; both float modes share one
    // body and differ in the engine's own types.
    if constexpr (std::is_same_v<M, fixed16>)
        run_fixed(*this, frames, count, streams, tone);
    else
        run_float(*this, frames, count, streams, tone);
}

// The member templates are defined in this source file, so each mode has to be instantiated here
// for other sources to link against it.
template struct engine<algorithm::ping_pong, fixed16>;
template struct engine<algorithm::ping_pong, float16>;
template struct engine<algorithm::ping_pong, float32>;

} // namespace qelm::turbozerb
