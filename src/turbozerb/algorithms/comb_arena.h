#pragma once

// "Comb Arena": each input side runs through a lowpass, a highpass and a diffusing allpass, then four
// independent chambers (comb_group.h), each closing in an eight-tap modulated stage (multitap_stage.h)
// that adds into a left and a right accumulator. Chambers 1 and 2 take the mean of the two sides,
// chamber 3 the left and chamber 4 the right one; the chambers meet only in the accumulators, which
// also take one early read of the combs of chambers 3 (left) and 4 (right). The comb gains hold a 60 dB
// decay over 0.35 to 5.1 seconds and are set once per call from the call's first decay value, like the
// equaliser settings from lf and hf. The engine works 1/64 below the shell's level.
//
// One template serves "16-bit fixed" (q27 on companded16 lines) and the float modes (floats on
// packed_float16 or float lines); the fixed and the float arithmetic keep their own control loop. The
// taps' interpolation follows the line word through delay_line::read_interpolated.

#include "turbozerb/algorithms/comb_arena_description.h"
#include "turbozerb/algorithms/comb_group.h"
#include "turbozerb/algorithms/multitap_stage.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The equalisers' settings of one call in single precision, from lf and hf (0 to 1): the high split
// is that of chambers 1 and 3, then of chambers 2 and 4; the mid gain is 1.
struct comb_arena_equaliser_laws {
    float low_split;
    std::array<float, 2> high_split;
    float low_gain;
    float high_gain;
};

[[nodiscard]] constexpr comb_arena_equaliser_laws comb_arena_laws(float lf, float hf) noexcept
{
    float const h = hf * hf;
    float const z = h * 0.4f;
    return {(lf * lf) * 0.05f + 0.9f, {0.72f - z, 0.75f - z}, 0.145f * lf + 0.85f, 0.49f * h + 0.5f};
}

// The four comb gains for the first decay value d (0 to 1) at `rate` hertz: T60 = 4.75 d^2 + 0.35
// seconds.
[[nodiscard]] std::array<float, comb_arena_chambers> comb_arena_gains(float d, std::uint32_t rate) noexcept;

// The coefficient streams of one frame from its decay and character: the input sides' diffusion and
// the chambers' outer and middle allpass coefficients. In q27 every product floors, with the decimals
// 0.2, 0.1 and 0.12 rounded down; in single precision each step rounds in turn.
template <class S>
struct comb_arena_coefficients_of {
    S diffusion;
    S outer;
    S middle;
};

[[nodiscard]] comb_arena_coefficients_of<q27> comb_arena_coefficients(q27 decay, q27 character) noexcept;
[[nodiscard]] comb_arena_coefficients_of<float> comb_arena_coefficients(float decay, float character) noexcept;

// The early reads of the combs of chambers 3 and 4 into the accumulators, about -0.1 and +0.1 of the
// comb's signal 615 and 873 frames back: out[j] = b[j] x -0.1 + a[j] and b[j] x 0.1 + a[j], the
// product rounded before the sum. The q27 gains are -13421773 and 13421772 (0.1 rounded down).
inline void sub_tenth_float(float* out, float const* a, std::uint32_t count, float const* b) noexcept
{
    for (std::uint32_t j = 0; j < count; ++j)
        out[j] = b[j] * -0.1f + a[j];
}

inline void add_tenth_float(float* out, float const* a, std::uint32_t count, float const* b) noexcept
{
    for (std::uint32_t j = 0; j < count; ++j)
        out[j] = b[j] * 0.1f + a[j];
}

inline constexpr std::uint32_t comb_arena_early_left_delay = 615;
inline constexpr std::uint32_t comb_arena_early_right_delay = 873;
inline constexpr q27 comb_arena_early_left_gain = -13421773;
inline constexpr q27 comb_arena_early_right_gain = 13421772;

template <class W>
struct comb_arena_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    // Records 0, 1, 3 and 4: the left side's lowpass and highpass states, then the right side's.
    std::array<sample, 4> input_filters{};
    std::array<delay_line<W>, 2> diffusers{};
    std::array<comb_group_state<W>, comb_arena_chambers> chambers{};
    std::array<multitap_stage_state<W>, comb_arena_chambers> stages{};
    lfo_bank lfo;
    output_filter filter;

    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(comb_arena_description[record]);
    }

    // Takes the 22 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place at 1/64 of their level; lf_hf points at lf then
    // hf, `rate` is the internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf,
        std::uint32_t rate) noexcept;
};

extern template struct comb_arena_engine<companded16>;
extern template struct comb_arena_engine<packed_float16>;
extern template struct comb_arena_engine<float>;

template <>
struct engine<algorithm::comb_arena, fixed16> : comb_arena_engine<companded16> {};
template <>
struct engine<algorithm::comb_arena, float16> : comb_arena_engine<packed_float16> {};
template <>
struct engine<algorithm::comb_arena, float32> : comb_arena_engine<float> {};

} // namespace qelm::turbozerb
