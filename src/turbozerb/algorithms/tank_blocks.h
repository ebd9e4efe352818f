#pragma once

// What the ring algorithms built from nested-allpass sections ("Room", "Hall") share around their
// sections: the work blocks of one call, the block operations in each sample type, the mean of the two
// inputs, the carving and the links of the ring, and the character crossfade of the four tap sums.

#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/room_section.h"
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

// The section built from the outer allpass at record `outer` and the inner one right after it.
template <std::size_t N>
constexpr room_section_shape section_shape(std::array<block_spec, N> const& description, std::uint32_t outer) noexcept
{
    allpass const o = description[outer].as_allpass;
    allpass const i = description[outer + 1].as_allpass;
    return {o.delay, o.mod, o.gain, i.delay, i.gain};
}

// Takes every section's three lines back to back from `at` in table order: the outer allpass's record,
// then the inner allpass's and the tap line's right after it. `size` gives a record's line in words.
template <class W, std::size_t N, class Size>
W* carve_sections(W* at, std::array<room_section_lines<W>, N>& sections,
    std::array<std::uint32_t, N> const& outer_records, Size size) noexcept
{
    for (std::size_t s = 0; s < N; ++s) {
        std::uint32_t const r = outer_records[s];
        at = sections[s].outer.carve(at, size(r));
        at = sections[s].inner.carve(at, size(r + 1));
        at = sections[s].taps.carve(at, size(r + 2));
    }
    return at;
}

// The ring closes across calls: the first section starts from the last section's line end, read `end`
// back, scaled by the decay gain, plus the mean of the inputs.
template <class W, std::size_t Lanes>
void close_ring(delay_line<W> const& last_taps, std::uint32_t end, blocks<sample_of<W>, Lanes>& b,
    std::uint32_t count) noexcept
{
    room_section_detail::read(last_taps, b.tank.data(), count, end);
    mode_steps::apply_gain(b.tank.data(), b.decay_gain.data(), count);
    accumulate(b.tank.data(), b.mid.data(), count);
}

// The link after section S (counted from 0) to the next: the decay gain, then the equaliser after the
// 1st, 5th and 9th section (counted from 1), or an input: the left before the 3rd, the right before
// the 7th, their mean before the 5th and the 9th.
template <std::size_t S, class Sample, std::size_t Lanes>
void link(blocks<Sample, Lanes>& b, std::array<three_band_settings<Sample>, 3> const& eq,
    std::array<std::array<Sample, 2>, 3>& equalisers, std::uint32_t count) noexcept
{
    mode_steps::apply_gain(b.tank.data(), b.decay_gain.data(), count);
    if constexpr (S % 4 == 0)
        mode_steps::equalise(b.tank.data(), count, eq[S / 4], equalisers[S / 4]);
    else if constexpr (S == 1)
        accumulate(b.tank.data(), b.left.data(), count);
    else if constexpr (S == 5)
        accumulate(b.tank.data(), b.right.data(), count);
    else if constexpr (S == 3 || S == 7)
        accumulate(b.tank.data(), b.mid.data(), count);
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
