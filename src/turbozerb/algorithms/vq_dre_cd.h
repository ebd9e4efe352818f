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
// packed_float16 or float lines (the float modes). The interpolated reads keep the arithmetic of their
// line word. The comb gains, the damping and the blend are the places where the fixed arithmetic has
// its own form; the per-call laws are single precision in every mode and the fixed mode rounds them
// into q27.

#include "turbozerb/algorithms/vq_dre_cd_tables.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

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

// log2(1000) times a comb's delay, in single precision: 2^(-exponent / (rate T60)) falls by 60 dB in T60.
[[nodiscard]] constexpr float vq_dre_cd_decay_exponent(std::array<block_spec, vq_dre_cd_records> const& table,
    std::size_t group) noexcept
{
    return 9.965784f * static_cast<float>(table[vq_dre_cd_comb_rows[group]].as_comb.delay);
}

// The per-call settings in single precision, from the call's first decay value d, lf and hf (0 to 1)
// and the clock rate: the four comb gains and the damping shared by the groups (mid gain 1).
struct vq_dre_cd_settings {
    std::array<float, vq_dre_cd_groups> gains;
    three_band_settings<float> damping;
};

[[nodiscard]] vq_dre_cd_settings vq_dre_cd_laws(vq_dre_cd_constants const& c, float d, float lf, float hf,
    std::uint32_t rate) noexcept;

// The blend control t = 0.4 (1 - (2c - 1)^2): 0 at characters 0 and 1, 0.4 at 0.5.
[[nodiscard]] q27 vq_dre_cd_blend(q27 character) noexcept;
[[nodiscard]] float vq_dre_cd_blend(float character) noexcept;

template <algorithm A, class W>
struct vq_dre_cd_engine {
    using word = W;
    using sample = sample_of<W>;
    static constexpr bool fixed = std::is_same_v<W, companded16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;
    static constexpr vq_dre_cd_constants constants = vq_dre_cd_of<A>;

    // Indexed by row; the filter rows keep an empty line.
    std::array<delay_line<W>, vq_dre_cd_records> lines{};
    // The previous output of each modulated read, indexed by row.
    std::array<sample, vq_dre_cd_records> interpolators{};
    std::array<sample, 2> input_filters{}; // rows 0 and 1
    std::array<std::array<sample, 2>, vq_dre_cd_groups> dampers{};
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
