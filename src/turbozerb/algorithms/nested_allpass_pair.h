#pragma once

// A nested allpass pair over a block: the outer allpass's node passes through the inner allpass before
// the outer line stores it, so the inner allpass sits in the outer one's delay path and the pair's
// output is the outer allpass's. Either read may be plain or swept; the caller reads both lines before
// and writes both after.

#include "turbozerb/algorithms/mode_steps.h"

#include <cstdint>

namespace qelm::turbozerb {

// x holds the pair's input and leaves with its output. `outer` holds the outer line's delayed samples on
// entry and what the outer line stores (the inner allpass's output) on return; `inner` the inner line's
// delayed samples, then its nodes. Frame k's gains are `outer_gain(k)` and `inner_gain(k)`.
template <class S, class OuterGain, class InnerGain>
void nested_allpass_pair_over(S* x, S* outer, S* inner, std::uint32_t count, OuterGain outer_gain,
    InnerGain inner_gain) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        auto const outer_step = mode_steps::allpass_step(x[k], outer[k], outer_gain(k));
        auto const inner_step = mode_steps::allpass_step(outer_step.node, inner[k], inner_gain(k));
        x[k] = outer_step.output;
        outer[k] = inner_step.output;
        inner[k] = inner_step.node;
    }
}

} // namespace qelm::turbozerb
