#pragma once

// "Vq Dre A": the mono input, lowpassed, feeds three modulated combs, each damped by a three-band
// equaliser in its loop and carried on into a six-tap line; the 18 taps sum into one tank signal. A
// highpass of the lowpassed input feeds two three-tap lines, the early reflections of the left and the
// right bus, and the tank signal joins both. Each bus then runs its own chain: an allpass, a blend
// towards a character-driven delay of the lowpassed input (none at character 0 and 1, 0.4 at 0.5), two
// more allpasses. The comb gains hold a 60 dB decay over 0.9 to 20 seconds and, like the equaliser,
// are set once per call from the call's first decay value, lf and hf.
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

inline constexpr std::array<block_spec, 21> vq_dre_a_description{{
    onepole{13421773, 1},  // 0.1, the input lowpass
    onepole{132875552, 0}, // 0.99, the early reflections' highpass
    dre::tapped_record<3>({42, 586, 1099}, {-dre::eighth, dre::eighth, -dre::eighth}, 1),
    dre::tapped_record<3>({105, 490, 1290}, {dre::eighth, -dre::eighth, dre::eighth}, 1),
    comb{5718, 43, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({640, 1494, 2199, 3122, 4135, 4952},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    comb{5777, 44, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({902, 1830, 2528, 3641, 4670, 5432},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    comb{5905, 42, 0, interpolation::fractional},
    three_band_eq{},
    dre::tapped_record<6>({979, 2031, 3267, 4104, 5103, 5886},
        {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 1),
    // left chain
    allpass{224, 0, dre::diffuser_gain, interpolation::fractional},
    mod_delay{311, 311, interpolation::fractional},
    allpass{227, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{1343, 0, dre::diffuser_gain, interpolation::fractional},
    // right chain
    allpass{224, 0, dre::diffuser_gain, interpolation::fractional},
    mod_delay{277, 400, interpolation::fractional},
    allpass{91, 0, dre::diffuser_gain, interpolation::fractional},
    allpass{1182, 0, dre::diffuser_gain, interpolation::fractional},
}};

// log2(1000) x each comb's delay in single precision: the exponents of the comb gains.
inline constexpr std::array<float, 3> vq_dre_a_decay_exponents{56984.3515625f, 57572.3359375f, 58847.953125f};

// The laws of one call: decay time, comb gains (unsigned) and equaliser, from the first decay value d,
// lf and hf (0 to 1) at `rate` hertz; T60 = 19.1 d^2 + 0.9 seconds.
struct vq_dre_a_laws {
    std::array<float, 3> gains;
    float first_split;
    float second_split;
    float low_gain;
    float high_gain;
};
[[nodiscard]] vq_dre_a_laws vq_dre_a_call_laws(float d, float lf, float hf, std::uint32_t rate) noexcept;

template <class W>
struct vq_dre_a_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    std::array<sample, 2> input_filters{};                 // records 0 and 1
    std::array<delay_line<W>, 2> early{};                  // records 2 and 3
    std::array<dre::swept_line<W>, 3> combs{};             // records 4, 7, 10
    std::array<std::array<sample, 2>, 3> equalisers{};    // records 5, 8, 11
    std::array<delay_line<W>, 3> tapped{};                 // records 6, 9, 12
    std::array<delay_line<W>, 3> left_diffusers{};         // records 13, 15, 16
    dre::swept_line<W> left_delay{};                       // record 14
    std::array<delay_line<W>, 3> right_diffusers{};        // records 17, 19, 20
    dre::swept_line<W> right_delay{};                      // record 18
    lfo_bank lfo;
    output_filter filter;

    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(vq_dre_a_description[record]);
    }

    // Takes the 16 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place; lf_hf points at lf then hf, `rate` is the
    // internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf,
        std::uint32_t rate) noexcept;
};

extern template struct vq_dre_a_engine<companded16>;
extern template struct vq_dre_a_engine<packed_float16>;
extern template struct vq_dre_a_engine<float>;

template <>
struct engine<algorithm::vq_dre_a, fixed16> : vq_dre_a_engine<companded16> {};
template <>
struct engine<algorithm::vq_dre_a, float16> : vq_dre_a_engine<packed_float16> {};
template <>
struct engine<algorithm::vq_dre_a, float32> : vq_dre_a_engine<float> {};

} // namespace qelm::turbozerb
