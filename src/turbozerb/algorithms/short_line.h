#pragma once

// A line shorter than a block cannot be read a whole block ahead of its write: frame k may need the
// value frame k - delay of the same block stored. Such a line runs one frame at a time, each frame's read
// of the oldest word before its write, storing exactly as a block write of one frame does (the same
// rounding, limit and carried compander residue).

#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/delay_line.h"

#include <cstdint>

namespace qelm::turbozerb {

// x leaves `length` frames later.
template <class W>
void short_delay_over(delay_line<W>& line, sample_of<W>* x, std::uint32_t count) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        sample_of<W> oldest;
        line.read(&oldest, 1, line.length);
        line.write(&x[k], 1);
        x[k] = oldest;
    }
}

// The allpass step of gain `g` around the line, x in place.
template <class W>
void short_allpass_over(delay_line<W>& line, sample_of<W>* x, std::uint32_t count, sample_of<W> g) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        sample_of<W> oldest;
        line.read(&oldest, 1, line.length);
        auto const [node, output] = mode_steps::allpass_step(x[k], oldest, g);
        line.write(&node, 1);
        x[k] = output;
    }
}

} // namespace qelm::turbozerb
