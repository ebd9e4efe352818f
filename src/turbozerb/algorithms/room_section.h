#pragma once

// One section of a tank ring: a nested allpass pair (the outer allpass's line holds the inner
// allpass's output, so the inner one sits in the outer one's delay path) followed by a line with two
// output taps. The section's signal is the outer allpass's output; the taps send it, delayed, to two
// output sums, and the line's far end, read before the line is written, is what passes on to the next
// section. In q27 on companded16 lines, or in single precision on packed_float16 or float lines; both
// run each step over the whole block before the next, which equals frame-by-frame processing because
// every read reaches further back than a block.

#include "turbozerb/algorithms/nested_allpass_pair.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/number_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::uint32_t room_section_block = 32;

// The constants a section is built from: the outer allpass (modulated when `outer_depth` is not 0),
// the inner one, and the sign of each gain in its gain.
struct room_section_shape {
    std::uint16_t outer_delay;
    std::int16_t outer_depth;
    q27 outer_gain;
    std::uint16_t inner_delay;
    q27 inner_gain;
};

// The three lines of a section, in the order they are carved.
template <class W>
struct room_section_lines {
    delay_line<W> outer;
    delay_line<W> inner;
    delay_line<W> taps;
};

// Where the taps send their values, and how far back the line's end is read as the section's output
// (0: not at all, the ring's last section leaves that read to the next call).
template <class S>
struct room_section_outputs {
    S* sum0;
    S* sum1;
    std::uint32_t end;
};

namespace room_section_detail {

// A line without storage reads as silence and stores nothing.
template <class W>
void read(delay_line<W> const& line, sample_of<W>* destination, std::uint32_t count, std::uint32_t delay) noexcept
{
    if (line.memory != nullptr)
        line.read(destination, count, delay);
}

template <class W>
void write(delay_line<W>& line, sample_of<W> const* source, std::uint32_t count) noexcept
{
    if (line.memory != nullptr)
        line.write(source, count);
}

template <class S>
S tap_into(S sum, S value, q27 gain) noexcept
{
    return mode_steps::add(sum, mode_steps::scale(value, mode_steps::table_gain<S>(gain)));
}

} // namespace room_section_detail

// Runs the section over `count` frames (1 to 32). `signal` holds the section's input and leaves with
// the line's end, or with the outer allpass's output when `out.end` is 0; `modulation` (one value a frame, -1 to 1) drives a modulated outer read
// through the allpass interpolator whose last output is `interpolation`. `taps` gives the two tap
// delays and gains. Every delay in the section exceeds the block.
template <class W>
void room_section(room_section_lines<W>& lines, room_section_shape const& shape, multitap_line const& taps,
    sample_of<W>* signal, sample_of<W> const* modulation, sample_of<W>& interpolation,
    room_section_outputs<sample_of<W>> const& out, std::uint32_t count) noexcept
{
    using S = sample_of<W>;
    namespace d = room_section_detail;
    std::array<S, room_section_block> outer{};
    std::array<S, room_section_block> inner{};
    std::array<S, room_section_block> read;

    if (shape.outer_depth != 0) {
        if (lines.outer.memory != nullptr)
            lines.outer.read_interpolated(outer.data(), count, shape.outer_delay, shape.outer_depth, interpolation,
                modulation);
    } else {
        d::read(lines.outer, outer.data(), count, shape.outer_delay);
    }
    d::read(lines.inner, inner.data(), count, shape.inner_delay);
    auto const outer_gain = mode_steps::constant(mode_steps::table_gain<S>(shape.outer_gain));
    auto const inner_gain = mode_steps::constant(mode_steps::table_gain<S>(shape.inner_gain));
    nested_allpass_pair_over(signal, outer.data(), inner.data(), count, outer_gain, inner_gain);
    d::write(lines.outer, outer.data(), count);
    d::write(lines.inner, inner.data(), count);

    std::fill_n(read.data(), count, S{});
    d::read(lines.taps, read.data(), count, taps.taps[0]);
    for (std::uint32_t i = 0; i < count; ++i)
        out.sum0[i] = d::tap_into(out.sum0[i], read[i], taps.gains[0]);
    d::read(lines.taps, read.data(), count, taps.taps[1]);
    for (std::uint32_t i = 0; i < count; ++i)
        out.sum1[i] = d::tap_into(out.sum1[i], read[i], taps.gains[1]);

    if (out.end != 0)
        d::read(lines.taps, read.data(), count, out.end);
    d::write(lines.taps, signal, count);
    if (out.end != 0)
        std::copy_n(read.data(), count, signal);
}

} // namespace qelm::turbozerb
