#pragma once

// "Comb Hall": four feedback comb groups (comb_group.h), each closing in an eight-tap modulated stage
// (multitap_stage.h) that sums into a left and a right accumulator, then two output chains of three
// allpasses (output_chain.h) whose read delays shrink from 32 + depth at character 0 to 32 at
// character 1. Groups 1 and 2 take the mean of the filtered inputs, groups 3 and 4 the left and the
// right input; group 2 feeds its comb back with the gain negated. The comb gains hold a 60 dB decay
// over 0.3 to 5.05 seconds and are set once per call from the call's first decay value, like the
// equaliser settings from lf and hf.
//
// One template serves "16-bit fixed" (q27 on companded16 lines) and the float modes (floats on
// packed_float16 or float lines); the fixed and the float arithmetic keep their own control loop. The
// taps' interpolation follows the line word through delay_line::read_interpolated, so the "32-bit
// float" engine is this template on float lines.

#include "turbozerb/algorithms/comb_group.h"
#include "turbozerb/algorithms/comb_hall_description.h"
#include "turbozerb/algorithms/multitap_stage.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The equalisers' settings of one call in single precision, from lf and hf (0 to 1): the high split
// is that of groups 1 and 3, then of groups 2 and 4; the mid gain is 1.
struct comb_hall_equaliser_laws {
    float low_split;
    std::array<float, 2> high_split;
    float low_gain;
    float high_gain;
};

[[nodiscard]] constexpr comb_hall_equaliser_laws comb_hall_laws(float lf, float hf) noexcept
{
    float const h = hf * hf;
    return {(lf * lf) * 0.05f + 0.9f, {0.72f - h * 0.35f, 0.66f - h * 0.4f}, 0.85f + lf * 0.145f, 0.4f + h * 0.55f};
}

// The four comb gains (unsigned) for the first decay value d (0 to 1) at `rate` hertz:
// T60 = 4.75 d^2 + 0.3 seconds.
[[nodiscard]] std::array<float, comb_hall_groups> comb_hall_gains(float d, std::uint32_t rate) noexcept;

// The coefficient streams of one frame from its decay and character: the outer and middle allpass
// coefficients of the groups, the output chains' coefficient and 1 - character, how far the output
// chains' reads reach. In q27 every product floors; in single precision each step rounds in turn.
template <class S>
struct comb_hall_coefficients_of {
    S outer;
    S middle;
    S output;
    S spread;
};
using comb_hall_coefficients_q27 = comb_hall_coefficients_of<q27>;

[[nodiscard]] comb_hall_coefficients_of<q27> comb_hall_coefficients(q27 decay, q27 character) noexcept;
[[nodiscard]] comb_hall_coefficients_of<float> comb_hall_coefficients(float decay, float character) noexcept;

template <class W>
struct comb_hall_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    // Records 0 to 3: the left input's lowpass and highpass states, then the right input's.
    std::array<sample, 4> input_filters{};
    std::array<comb_group_state<W>, comb_hall_groups> groups{};
    std::array<multitap_stage_state<W>, comb_hall_groups> stages{};
    std::array<std::array<delay_line<W>, 3>, 2> chains{};
    lfo_bank lfo;
    output_filter filter;

    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(comb_hall_description[record]);
    }

    // Takes the 26 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place at 1/32 of their level; lf_hf points at lf then
    // hf, `rate` is the internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf,
        std::uint32_t rate) noexcept;
};

extern template struct comb_hall_engine<companded16>;
extern template struct comb_hall_engine<packed_float16>;
extern template struct comb_hall_engine<float>;

template <>
struct engine<algorithm::comb_hall, fixed16> : comb_hall_engine<companded16> {};
template <>
struct engine<algorithm::comb_hall, float16> : comb_hall_engine<packed_float16> {};
template <>
struct engine<algorithm::comb_hall, float32> : comb_hall_engine<float> {};

} // namespace qelm::turbozerb
