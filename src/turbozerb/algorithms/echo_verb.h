#pragma once

// "Echo Verb": one recirculating loop of four sections (modulated allpass, delay, three-band equaliser,
// allpass, delay) closed by a 1448-frame delay. The left-weighted input enters at section 1, the right-
// weighted one at section 3 and the side signal at sections 2 and 4; sixteen pick-offs along the loop
// make the two outputs. The float modes share one body (their difference lies in the line words and the
// interpolated read of delay_line<W>); "16-bit fixed" runs the same wiring in q27 through its own
// arithmetic below, whose laws are integer ones.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/number_formats.h"
#include "turbozerb/output_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

inline constexpr std::array<block_spec, 24> echo_verb_table{{
    onepole{34896608, 1},  // 0: left input lowpass, 0.26
    onepole{130862288, 0}, // 1: left input highpass, 0.975
    onepole{34896608, 1},  // 2: right input lowpass
    onepole{130862288, 0}, // 3: right input highpass
    fixed_delay{1447, 1},  // 4: closing delay, read at its full 1448 words
    allpass{376, 27, 0, interpolation::fractional},
    mod_delay{1007, 0, interpolation::fractional},
    three_band_eq{{}, 2},
    allpass{363, 0, 0, interpolation::fractional},
    mod_delay{1107, 0, interpolation::fractional},
    allpass{414, 23, 0, interpolation::fractional}, // 10: the inverted allpass
    mod_delay{1207, 0, interpolation::fractional},
    three_band_eq{{}, 2},
    allpass{477, 0, 0, interpolation::fractional},
    mod_delay{1307, 0, interpolation::fractional},
    allpass{420, 21, 0, interpolation::fractional}, // 15: modulated against the LFO
    mod_delay{1407, 0, interpolation::fractional},
    three_band_eq{{}, 2},
    allpass{252, 0, 0, interpolation::fractional},
    mod_delay{1507, 0, interpolation::fractional},
    allpass{413, 22, 0, interpolation::fractional}, // 20: modulated against the LFO
    mod_delay{1607, 0, interpolation::fractional},
    three_band_eq{{}, 2},
    allpass{813, 0, 0, interpolation::fractional},
}};

inline constexpr std::size_t echo_verb_line_count = 16;


// The modulated reads: their delay and depth as the loop uses them. Sections 3 and 4 swing against
// sections 1 and 2 on the same LFO lanes.
struct modulated_read {
    std::uint16_t delay;
    std::int16_t depth;
};
inline constexpr std::array<modulated_read, 4> echo_verb_modulated_reads{{{376, 27}, {414, 23}, {420, -21}, {413, -22}}};

namespace echo_verb_arithmetic {

// Sums and products in single precision, each rounded in the order the loop writes them.
struct float_math {
    using sample = float;
    static constexpr float w015 = 0.15f, w020 = 0.2f, w040 = 0.4f, w042 = 0.42f, w049 = 0.49f, w075 = 0.75f;
    static constexpr float unity = 1.0f;
    static constexpr float output_weight = 0.35355341f; // one ulp above the float nearest 1/sqrt(8)

    static float add(float a, float b) noexcept { return a + b; }
    static float sub(float a, float b) noexcept { return a - b; }
    static float mul(float x, float g) noexcept { return x * g; }
    static float quarter(float x) noexcept { return x * 0.25f; }
    static float half(float x) noexcept { return x * 0.5f; }
    static allpass_result<float> allpass(float x, float d, float g) noexcept { return allpass_step_float(x, d, g); }
    static float lfo(std::uint32_t phase, float depth) noexcept { return parabolic_sine(phase) * depth; }
    // 1 - 0.95 (1 - decay)^2
    static float loop_gain(float decay) noexcept
    {
        float const short_of_one = decay + -1.0f;
        return short_of_one * short_of_one * -0.95f + 1.0f;
    }
    static float tone_word(float value) noexcept { return value; }
    static float* stream(stream_block& b) noexcept { return b.floats.data(); }
    static void lowpass(float* x, std::uint32_t n, q27 a, float& s) noexcept { onepole_lowpass_q27coef(x, x, n, a, s); }
    static void highpass(float* x, std::uint32_t n, q27 a, float& s) noexcept { onepole_highpass_q27coef(x, x, n, a, s); }
    static void eq(float* x, std::uint32_t n, three_band_settings<float> const& t, std::array<float, 2>& s) noexcept
    {
        three_band_eq_float(x, x, n, t, s);
    }
    static void gain(float* x, float const* g, std::uint32_t n) noexcept { apply_gain_float(x, g, n); }
};

// q27 words: every product floored, every sum wrapping. The weights are the decimals times 2^27 rounded
// down, and a subtracted pick-off subtracts the floored product.
struct fixed_math {
    using sample = q27;
    static constexpr q27 w005 = 6710886, w015 = 20132659, w020 = 26843545, w040 = 53687091, w042 = 56371445,
                         w049 = 65766686, w075 = 100663296, w095 = 127506841;
    static constexpr q27 unity = q27_one;
    static constexpr q27 output_weight = 47453134; // 0.3535533994

    static q27 add(q27 a, q27 b) noexcept { return wrap_add(a, b); }
    static q27 sub(q27 a, q27 b) noexcept { return wrap_sub(a, b); }
    static q27 mul(q27 x, q27 g) noexcept { return q27_mul(x, g); }
    static q27 quarter(q27 x) noexcept { return x >> 2; }
    static q27 half(q27 x) noexcept { return x >> 1; }
    static allpass_result<q27> allpass(q27 x, q27 d, q27 g) noexcept { return allpass_step_q27(x, d, g); }
    static q27 lfo(std::uint32_t phase, q27 depth) noexcept { return q27_mul(parabolic_sine_q27(phase), depth); }
    // 0.05 + 0.95 (1 - (1 - decay)^2), the square floored to q27; 1.0 gives 2^27 - 1.
    static q27 loop_gain(q27 decay) noexcept
    {
        std::int64_t const short_of_one = std::int64_t{decay} - q27_one;
        auto const square = static_cast<q27>((short_of_one * short_of_one) >> 27);
        return wrap_add(q27_mul(wrap_sub(q27_one, square), w095), w005);
    }
    static q27 tone_word(float value) noexcept { return to_q27(value); }
    static q27* stream(stream_block& b) noexcept { return b.q27s.data(); }
    static void lowpass(q27* x, std::uint32_t n, q27 a, q27& s) noexcept { onepole_lowpass_q27(x, x, n, a, s); }
    static void highpass(q27* x, std::uint32_t n, q27 a, q27& s) noexcept { onepole_highpass_q27(x, x, n, a, s); }
    static void eq(q27* x, std::uint32_t n, three_band_settings<q27> const& t, std::array<q27, 2>& s) noexcept
    {
        three_band_eq_q27(x, x, n, t, s);
    }
    static void gain(q27* x, q27 const* g, std::uint32_t n) noexcept { apply_gain_q27(x, g, n); }
};

template <class M>
using math_of = std::conditional_t<std::is_same_v<M, fixed16>, fixed_math, float_math>;

} // namespace echo_verb_arithmetic

// The four equaliser settings from lf and hf (0 to 1): the squares in single precision, each law in
// double, rounded to single precision (and then to q27 in "16-bit fixed"). The mid band stays at unity.
template <class Math>
[[nodiscard]] three_band_settings<typename Math::sample> echo_verb_tone(float lf, float hf) noexcept
{
    float const lf2 = lf * lf;
    float const hf2 = hf * hf;
    auto const word = [](double v) { return Math::tone_word(static_cast<float>(v)); };
    return {
        word(0.9 + 0.05 * lf2),                     // low coefficient: the second lowpass
        word(0.65 - 0.24 * hf2),                    // high coefficient: the first lowpass
        word(static_cast<double>(lf) * 0.23 + 0.75), // low gain
        Math::unity,
        word(static_cast<double>(hf2) * 0.28 + 0.65), // high gain
    };
}

// The allpass coefficients from the character (0 to 1): 0.4 + 0.2 c for sections 1 and 3, 0.4 + 0.15 c
// for sections 2 and 4.
template <class Math>
struct echo_verb_gains {
    typename Math::sample a;
    typename Math::sample b;
};
template <class Math>
[[nodiscard]] echo_verb_gains<Math> echo_verb_allpass_gains(typename Math::sample character) noexcept
{
    return {Math::add(Math::mul(character, Math::w020), Math::w040),
        Math::add(Math::mul(character, Math::w015), Math::w040)};
}

template <class M>
struct engine<algorithm::echo_verb, M> {
    using math = echo_verb_arithmetic::math_of<M>;
    using sample = typename math::sample;
    using word = typename M::word;
    using frame = std::conditional_t<std::is_same_v<M, fixed16>, q27_frame, float_frame>;

    // Lines in table order (records 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 23).
    std::array<delay_line<word>, echo_verb_line_count> lines{};
    std::array<sample, 4> input_states{};             // records 0 to 3
    std::array<sample, 4> interpolation_states{};     // records 5, 10, 15, 20
    std::array<std::array<sample, 2>, 4> eq_states{}; // records 7, 12, 17, 22
    lfo_bank lfo;
    output_filter filter;

    // Takes the lines from the front of `memory` (zeroed, suitably aligned) in table order.
    void carve(std::byte* memory) noexcept;

    // Runs `count` (1 to 32) frames in place; each decay entry read is overwritten with its loop gain.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

extern template struct engine<algorithm::echo_verb, fixed16>;
extern template struct engine<algorithm::echo_verb, float16>;
extern template struct engine<algorithm::echo_verb, float32>;

} // namespace qelm::turbozerb
