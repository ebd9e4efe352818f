#pragma once

// What the ring algorithms built from nested-allpass sections ("Room", "Hall") share around their
// sections: the work blocks of one call, the block operations in each sample type, the mean of the two
// inputs, and the character crossfade of the four tap sums.

#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb::tank {

inline constexpr std::uint32_t block = largest_engine_block;

template <class S>
using work = std::array<S, block>;

// The blocks of one call, with `Lanes` LFO lanes.
template <class S, std::size_t Lanes>
struct blocks {
    work<S> left{};
    work<S> right{};
    work<S> mid{};
    work<S> decay_gain{};
    std::array<work<S>, Lanes> lanes{};
    work<S> tank{};
    // The odd sections' taps feed a0 and a1, the even sections' b0 and b1.
    work<S> a0{};
    work<S> a1{};
    work<S> b0{};
    work<S> b1{};
};

// Per frame: the four phases step before they are read, the first Lanes become lanes scaled by
// `depth` of the frame's modulation, the inputs drop to 1/32 (a level that stays in the output) and the
// decay becomes the link gain.
template <class Frame, std::size_t Lanes, class Depth>
void head(lfo_bank& lfo, Frame const* frames, std::uint32_t count, param_streams const& streams,
    blocks<q27, Lanes>& b, Depth depth) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        q27 const weight = depth(streams.mod.q27s[i]);
        for (std::size_t k = 0; k < Lanes; ++k)
            b.lanes[k][i] = q27_mul(parabolic_sine_q27(lfo.phases[k]), weight);
        b.left[i] = frames[i].left >> 5;
        b.right[i] = frames[i].right >> 5;
        b.decay_gain[i] = decay_gain_q27(streams.decay.q27s[i]);
    }
}

template <class Frame, std::size_t Lanes, class Depth>
void head(lfo_bank& lfo, Frame const* frames, std::uint32_t count, param_streams const& streams,
    blocks<float, Lanes>& b, Depth depth) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        float const weight = depth(streams.mod.floats[i]);
        for (std::size_t k = 0; k < Lanes; ++k)
            b.lanes[k][i] = parabolic_sine(lfo.phases[k]) * weight;
        b.left[i] = frames[i].left * 0.03125f;
        b.right[i] = frames[i].right * 0.03125f;
        b.decay_gain[i] = decay_gain_float(streams.decay.floats[i]);
    }
}

inline void accumulate(q27* b, q27 const* s, std::uint32_t n) noexcept { accumulate_q27(b, s, n); }
inline void accumulate(float* b, float const* s, std::uint32_t n) noexcept { accumulate_float(b, s, n); }

// The mean of the two inputs: the wrapped sum floored by a shift, or the float sum halved.
inline void mean(q27* mid, q27 const* left, q27 const* right, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        mid[i] = wrap_add(left[i], right[i]) >> 1;
}

inline void mean(float* mid, float const* left, float const* right, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        mid[i] = (right[i] + left[i]) * 0.5f;
}

// Each channel takes its own parity's sum (left the odd sections' first taps, right the even sections'
// second taps) at the direct weight and the other parity's at the cross weight.
template <class Frame, std::size_t Lanes>
void output(Frame* frames, std::uint32_t count, param_streams const& streams, blocks<q27, Lanes> const& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        crossfade_pair<q27> const w = crossfade_weights_q27(streams.character.q27s[i]);
        frames[i].left = wrap_add(q27_mul(b.a0[i], w.direct), q27_mul(b.b0[i], w.cross));
        frames[i].right = wrap_add(q27_mul(b.b1[i], w.direct), q27_mul(b.a1[i], w.cross));
    }
}

template <class Frame, std::size_t Lanes>
void output(Frame* frames, std::uint32_t count, param_streams const& streams, blocks<float, Lanes> const& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        crossfade_pair<float> const w = crossfade_weights_float(streams.character.floats[i]);
        frames[i].left = b.a0[i] * w.direct + b.b0[i] * w.cross;
        frames[i].right = b.b1[i] * w.direct + b.a1[i] * w.cross;
    }
}

} // namespace qelm::turbozerb::tank
