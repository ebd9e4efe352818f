#pragma once

// "Vq Dre B": the mono input, lowpassed and highpassed, feeds three modulated combs, each damped by a
// three-band equaliser in its loop and carried on into a six-tap line; the second and the third
// tapped line take the input once more on top of the comb's signal (twice, once). The 18 taps sum into
// one tank signal that two allpasses diffuse; it starts both channels. Each channel blends towards a
// character-driven delay of the shaped input (none at character 0 and 1, 0.4 at 0.5), then runs three
// allpasses of its own. The comb gains hold a 60 dB decay over 0.25 to 10.25 seconds and, like the
// equaliser, are set once per call from the call's first decay value, lf and hf.
//
// One template serves the three modes: q27 on companded16 lines, floats on packed_float16 or float
// lines, the interpolated reads following the line word.

#include "turbozerb/algorithms/vq_dre_blocks.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::array<block_spec, 21> vq_dre_b_description{{
    onepole{13421773, 1},  // 0.1
    onepole{132204464, 0}, // 0.985
    comb{3820, 54, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({429, 1000, 1472, 2088, 2765, 3311},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    comb{4037, 53, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({616, 1225, 1691, 2434, 3122, 3631},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    comb{4059, 44, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({657, 1359, 2184, 2744, 3411, 3934},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    // the tank's diffusers
    allpass{282, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{343, 0, dre::diffuser_gain, interpolation::fractional},
    // left chain
    mod_delay{311, 311, interpolation::fractional},
    allpass{233, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{273, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{534, 0, dre::diffuser_gain, interpolation::fractional},
    // right chain
    mod_delay{277, 400, interpolation::fractional},
    allpass{194, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{426, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{566, 0, dre::diffuser_gain, interpolation::fractional},
}};

// log2(1000) x each comb's delay in single precision: the exponents of the comb gains.
inline constexpr std::array<float, 3> vq_dre_b_decay_exponents{38069.297f, 40231.87f, 40451.117f};

// The laws of one call: comb gains (unsigned) and equaliser, from the first decay value d, lf and hf
// (0 to 1) at `rate` hertz; T60 = 10 d^2 + 0.25 seconds. The fixed mode sums the high band's gain
// from its hf term on, the float modes from its constant.
struct vq_dre_b_laws {
    std::array<float, 3> gains;
    float first_split;
    float second_split;
    float low_gain;
    float high_gain;
};
[[nodiscard]] vq_dre_b_laws vq_dre_b_call_laws(float d, float lf, float hf, std::uint32_t rate, bool fixed) noexcept;

template <class W>
struct vq_dre_b_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    std::array<sample, 2> input_filters{};              // records 0 and 1
    std::array<dre::swept_line<W>, 3> combs{};          // records 2, 5, 8
    std::array<std::array<sample, 2>, 3> equalisers{}; // records 3, 6, 9
    std::array<delay_line<W>, 3> tapped{};              // records 4, 7, 10
    std::array<delay_line<W>, 2> tank_diffusers{};      // records 11 and 12
    dre::swept_line<W> left_delay{};                    // record 13
    std::array<delay_line<W>, 3> left_diffusers{};      // records 14, 15, 16
    dre::swept_line<W> right_delay{};                   // record 17
    std::array<delay_line<W>, 3> right_diffusers{};     // records 18, 19, 20
    lfo_bank lfo;
    output_filter filter;

    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(vq_dre_b_description[record]);
    }

    // Takes the 16 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place; lf_hf points at lf then hf, `rate` is the
    // internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf,
        std::uint32_t rate) noexcept;
};

extern template struct vq_dre_b_engine<companded16>;
extern template struct vq_dre_b_engine<packed_float16>;
extern template struct vq_dre_b_engine<float>;

template <>
struct engine<algorithm::vq_dre_b, fixed16> : vq_dre_b_engine<companded16> {};
template <>
struct engine<algorithm::vq_dre_b, float16> : vq_dre_b_engine<packed_float16> {};
template <>
struct engine<algorithm::vq_dre_b, float32> : vq_dre_b_engine<float> {};

} // namespace qelm::turbozerb
