#pragma once

// A line shorter than a block cannot be read a whole block ahead of its write: frame k may need the
// value frame k - delay of the same block stored. Such a line runs as if one frame at a time, each
// frame's read of the oldest word before its write, storing exactly as a block write of one frame does
// (the same rounding, limit and carried compander residue).

#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/delay_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qelm::turbozerb {

namespace short_line_detail {

// The frames of the next run: no more than the line holds, so a run's reads all precede its writes
// (one frame at a time for a line without words, as its one-frame reads and writes do).
template <class W>
std::uint32_t run_length(delay_line<W> const& line, std::uint32_t left) noexcept
{
    return line.length == 0 ? 1u : std::min(line.length, left);
}

} // namespace short_line_detail

// x leaves `length` frames later: in runs of at most `length` frames, each read whole before it is
// written, which is what frame after frame gives.
template <class W>
void short_delay_over(delay_line<W>& line, sample_of<W>* x, std::uint32_t count) noexcept
{
    std::array<sample_of<W>, largest_engine_block> oldest;
    for (std::uint32_t k = 0; k < count;) {
        std::uint32_t const run = std::min<std::uint32_t>(short_line_detail::run_length(line, count - k),
            largest_engine_block);
        line.read(oldest.data(), run, line.length);
        line.write(x + k, run);
        std::copy_n(oldest.data(), run, x + k);
        k += run;
    }
}

// The allpass step of gain `g` around the line, x in place, in the same runs.
template <class W>
void short_allpass_over(delay_line<W>& line, sample_of<W>* x, std::uint32_t count, sample_of<W> g) noexcept
{
    std::array<sample_of<W>, largest_engine_block> through;
    for (std::uint32_t k = 0; k < count;) {
        std::uint32_t const run = std::min<std::uint32_t>(short_line_detail::run_length(line, count - k),
            largest_engine_block);
        line.read(through.data(), run, line.length);
        for (std::uint32_t j = 0; j < run; ++j) {
            auto const [node, output] = mode_steps::allpass_step(x[k + j], through[j], g);
            through[j] = node;
            x[k + j] = output;
        }
        line.write(through.data(), run);
        k += run;
    }
}

} // namespace qelm::turbozerb
