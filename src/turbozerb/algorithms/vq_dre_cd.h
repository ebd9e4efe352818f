#pragma once

// The network "Vq Dre C" and "Vq Dre D" share. The mono input, at 1/64 of the stereo sum, is lowpassed,
// highpassed and diffused by three allpasses; four combs with positive feedback, each damped by a
// three-band equaliser in its loop, recirculate it, and each comb's signal also runs down a four-tap line
// whose even taps feed the right bus (-1/8) and odd taps the left (+1/8). Each bus passes two allpasses
// and is then blended, by t = 0.4 (1 - (2c - 1)^2) of the character c, toward the diffused input read
// from a delay whose length also follows the character.
//
// LFO lane k sweeps comb group k, lane 1 the left chain's first allpass and lane 2 the right chain's,
// wherever the table gives that record a depth; a record without depth is read plainly.
//
// One template serves every mode: q27 samples on companded16 lines ("16-bit fixed"), floats on
// packed_float16 or float lines (the float modes), built from the Vq Dre blocks (vq_dre_blocks.h). The
// interpolated reads keep the arithmetic of their line word. The per-call laws are single precision in
// every mode; the fixed mode rounds them into q27, halves away from zero.

#include "turbozerb/algorithms/vq_dre_blocks.h"
#include "turbozerb/algorithms/vq_dre_cd_tables.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::size_t vq_dre_cd_groups = 4;

// What sets the two algorithms apart beyond their tables: the decay time T60 = t60_span d^2 + 0.25
// seconds, the low-band gain low_floor + low_slope lf and the high-band gain
// (high_floor + high_slope hf) + high_decay d^2.
struct vq_dre_cd_constants {
    std::array<block_spec, vq_dre_cd_records> const* table;
    float t60_span;
    float low_floor;
    float low_slope;
    float high_floor;
    float high_slope;
    float high_decay;
};

template <algorithm A>
inline constexpr vq_dre_cd_constants vq_dre_cd_of = {};
template <>
inline constexpr vq_dre_cd_constants vq_dre_cd_of<algorithm::vq_dre_c> = {
    &vq_dre_c_table, 20.0f, 0.88f, 0.1f, 0.3f, 0.4499f, 0.25f};
template <>
inline constexpr vq_dre_cd_constants vq_dre_cd_of<algorithm::vq_dre_d> = {
    &vq_dre_d_table, 5.0f, 0.8f, 0.199f, 0.4f, 0.49f, 0.1f};

// The rows of the comb groups' combs; the damping and the tapped line follow each.
inline constexpr std::array<std::uint32_t, vq_dre_cd_groups> vq_dre_cd_comb_rows{5, 8, 11, 14};
// The rows of the left and the right chain: two allpasses, then the character delay.
inline constexpr std::array<std::uint32_t, 2> vq_dre_cd_chain_rows{17, 20};

// log2(1000) times each comb's delay, in single precision: 2^(-exponent / (rate T60)) falls by 60 dB
// in T60.
[[nodiscard]] constexpr std::array<float, vq_dre_cd_groups> vq_dre_cd_decay_exponents(
    std::array<block_spec, vq_dre_cd_records> const& table) noexcept
{
    std::array<float, vq_dre_cd_groups> e{};
    for (std::size_t k = 0; k < vq_dre_cd_groups; ++k)
        e[k] = 9.965784f * static_cast<float>(table[vq_dre_cd_comb_rows[k]].as_comb.delay);
    return e;
}

// The per-call laws in single precision, from the call's first decay value d, lf and hf (0 to 1) and
// the clock rate: the four comb gains and the damping shared by the groups.
struct vq_dre_cd_settings {
    std::array<float, vq_dre_cd_groups> gains;
    float first_split;  // the high split, 0.82 - 0.2 hf^2
    float second_split; // the low split, 0.9 + 0.05 lf^2
    float low_gain;
    float high_gain;
};

[[nodiscard]] vq_dre_cd_settings vq_dre_cd_laws(vq_dre_cd_constants const& c, float d, float lf, float hf,
    std::uint32_t rate) noexcept;

// The same settings in the mode's form S, as a call uses them: in q27 each rounded half away from zero,
// the mid band exactly one.
template <class S>
struct vq_dre_cd_call_settings {
    std::array<S, vq_dre_cd_groups> gains;
    three_band_settings<S> damping;
};

template <class S>
[[nodiscard]] vq_dre_cd_call_settings<S> vq_dre_cd_call_laws(vq_dre_cd_constants const& c, float d, float lf,
    float hf, std::uint32_t rate) noexcept
{
    vq_dre_cd_settings const l = vq_dre_cd_laws(c, d, lf, hf, rate);
    vq_dre_cd_call_settings<S> s{{}, dre::equaliser<S>(l.first_split, l.second_split, l.low_gain, l.high_gain)};
    for (std::size_t k = 0; k < vq_dre_cd_groups; ++k)
        s.gains[k] = mode_steps::coefficient<S>(l.gains[k]);
    return s;
}

template <algorithm A, class W>
struct vq_dre_cd_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;
    static constexpr vq_dre_cd_constants constants = vq_dre_cd_of<A>;

    // A channel's chain: its first allpass (swept where the table gives it a depth), its second, and
    // the delay of the input that its bus is blended toward.
    struct chain {
        dre::swept_line<W> first;
        delay_line<W> second;
        dre::swept_line<W> delay;
    };

    std::array<sample, 2> input_filters{}; // rows 0 and 1
    std::array<delay_line<W>, 3> diffusers{};
    std::array<dre::swept_line<W>, vq_dre_cd_groups> combs{};
    std::array<std::array<sample, 2>, vq_dre_cd_groups> dampers{};
    std::array<delay_line<W>, vq_dre_cd_groups> taps{};
    std::array<chain, 2> chains{}; // left, right
    lfo_bank lfo;
    output_filter filter;

    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size((*constants.table)[record]);
    }

    // Takes the 17 lines from `memory` (zeroed, room for every line) back to back in row order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place; lf_hf points at lf then hf, `rate` is the
    // internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf,
        std::uint32_t rate) noexcept;
};

extern template struct vq_dre_cd_engine<algorithm::vq_dre_c, companded16>;
extern template struct vq_dre_cd_engine<algorithm::vq_dre_c, packed_float16>;
extern template struct vq_dre_cd_engine<algorithm::vq_dre_c, float>;
extern template struct vq_dre_cd_engine<algorithm::vq_dre_d, companded16>;
extern template struct vq_dre_cd_engine<algorithm::vq_dre_d, packed_float16>;
extern template struct vq_dre_cd_engine<algorithm::vq_dre_d, float>;

} // namespace qelm::turbozerb
