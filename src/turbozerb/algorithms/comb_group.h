#pragma once

// A feedback comb group: the comb's output scaled by the decay gain, shaped by a three-band equaliser
// and diffused by three nested allpasses, then written back into the comb with an input block added.
// The middle allpass sits in the outer one's delay path and the inner one in the middle one's, so the
// node value runs through all three while the outer and middle lines store the next allpass's output;
// only the inner line stores a node. Every line is as long as its delay and is read once per block, a
// whole block before it is written. The same group serves the q27 and the float arithmetic; the block
// left in `group` is the group's signal, unclamped, exactly what the comb line was given.

#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/filter_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

namespace qelm::turbozerb {

template <class W>
struct comb_group_state {
    delay_line<W> comb;
    std::array<sample_of<W>, 2> equaliser{};
    delay_line<W> outer;
    delay_line<W> middle;
    delay_line<W> inner;
};

// The delays of a group's four lines and the inner allpass's fixed gain.
template <class S>
struct comb_group_shape {
    std::uint16_t comb;
    std::uint16_t outer;
    std::uint16_t middle;
    std::uint16_t inner;
    S inner_gain;
};

// The shape of the group whose comb is record `comb_record` of `table`, laid out as comb, equaliser,
// outer, middle and inner allpass; the inner gain in the group's arithmetic.
template <class S>
constexpr comb_group_shape<S> comb_group_shape_at(std::span<block_spec const> table, std::uint32_t comb_record) noexcept
{
    std::uint32_t const r = comb_record;
    return {table[r].as_comb.delay, table[r + 2].as_allpass.delay, table[r + 3].as_allpass.delay,
        table[r + 4].as_allpass.delay, mode_steps::table_gain<S>(table[r + 4].as_allpass.gain)};
}

// Carves the group's lines from `front` for the group whose comb is record `comb_record` of `table` (the
// equaliser, the record after the comb, has no line); returns what is left.
template <class W>
W* carve_comb_group(comb_group_state<W>& s, W* front, std::span<block_spec const> table,
    std::uint32_t comb_record) noexcept
{
    std::uint32_t const r = comb_record;
    front = s.comb.carve(front, block_memory_size(table[r]));
    front = s.outer.carve(front, block_memory_size(table[r + 2]));
    front = s.middle.carve(front, block_memory_size(table[r + 3]));
    return s.inner.carve(front, block_memory_size(table[r + 4]));
}

// A float law value in the group's arithmetic: rounded to q27 half away from zero, or kept.
inline q27 comb_group_value(float v, q27) noexcept { return to_q27(v); }
inline float comb_group_value(float v, float) noexcept { return v; }

// The two equalisers of one call from the single-precision laws (`low_split`, `high_split` of the odd
// groups then of the even ones, `low_gain`, `high_gain`), each converted to the group's arithmetic;
// the mid gain is 1.
template <class S, class Laws>
std::array<three_band_settings<S>, 2> comb_group_equalisers(Laws const& l) noexcept
{
    S const one = comb_group_value(1.0f, S{});
    std::array<three_band_settings<S>, 2> s;
    for (std::size_t e = 0; e < 2; ++e)
        s[e] = {comb_group_value(l.low_split, S{}), comb_group_value(l.high_split[e], S{}),
            comb_group_value(l.low_gain, S{}), one, comb_group_value(l.high_gain, S{})};
    return s;
}

namespace comb_group_detail {

using mode_steps::equalise;
using mode_steps::scale;

inline void add(q27* b, q27 const* input, std::uint32_t n) noexcept { sum_q27(b, b, input, n); }
inline void add(float* b, float const* input, std::uint32_t n) noexcept { sum_float(b, b, input, n); }

// One allpass over the block: node in, node out; the line's read in, the allpass output out.
template <class S, class G>
void allpass_block(S* node, S* delay, std::uint32_t count, G const& coefficient) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        S g;
        if constexpr (std::is_pointer_v<G>)
            g = coefficient[i];
        else
            g = coefficient;
        allpass_result<S> const r = mode_steps::allpass_step(node[i], delay[i], g);
        node[i] = r.node;
        delay[i] = r.output;
    }
}

} // namespace comb_group_detail

// Runs one block of `count` frames (1 to 32) through the group. `gain` is the comb gain with its sign,
// `outer` and `middle` the allpass coefficient streams, `input` the block added before the comb write.
template <class W>
void comb_group(comb_group_state<W>& s, comb_group_shape<sample_of<W>> const& shape, sample_of<W>* group,
    std::uint32_t count, sample_of<W> gain, three_band_settings<sample_of<W>> const& eq, sample_of<W> const* outer,
    sample_of<W> const* middle, sample_of<W> const* input) noexcept
{
    using S = sample_of<W>;
    namespace d = comb_group_detail;
    std::array<S, 32> node;
    std::array<S, 32> delay;

    s.comb.read(group, count, shape.comb);
    for (std::uint32_t i = 0; i < count; ++i)
        group[i] = d::scale(group[i], gain);
    d::equalise(group, count, eq, s.equaliser);
    std::copy_n(group, count, node.data());

    s.outer.read(delay.data(), count, shape.outer);
    d::allpass_block(node.data(), delay.data(), count, outer);
    std::copy_n(delay.data(), count, group);

    s.middle.read(delay.data(), count, shape.middle);
    d::allpass_block(node.data(), delay.data(), count, middle);
    s.outer.write(delay.data(), count);

    s.inner.read(delay.data(), count, shape.inner);
    d::allpass_block(node.data(), delay.data(), count, shape.inner_gain);
    s.middle.write(delay.data(), count);
    s.inner.write(node.data(), count);

    d::add(group, input, count);
    s.comb.write(group, count);
}

} // namespace qelm::turbozerb
