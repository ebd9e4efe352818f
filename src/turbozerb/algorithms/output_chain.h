#pragma once

// An output chain: allpasses in series on one channel's block, each reading its line at a whole-frame
// delay that the modulation stream stretches (delay + depth x modulation), each with the coefficient
// stream, negated where the chain asks for it. The node goes into the line, the output on to the
// next allpass; the block is turned into the chain's output in place. Every read lies at least one
// block back, so each line is read whole before it is written.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace output_chain_detail {

inline allpass_result<q27> step(q27 x, q27 d, q27 g) noexcept { return allpass_step_q27(x, d, g); }
inline allpass_result<float> step(float x, float d, float g) noexcept { return allpass_step_float(x, d, g); }

} // namespace output_chain_detail

// `records` give each allpass's delay and depth, `negated` whether it runs with -coefficient.
template <class W, std::size_t N>
void output_chain(std::array<delay_line<W>, N>& lines, std::array<allpass, N> const& records,
    std::array<bool, N> const& negated, sample_of<W>* block, std::uint32_t count, sample_of<W> const* coefficient,
    sample_of<W> const* modulation) noexcept
{
    using S = sample_of<W>;
    std::array<S, 32> delay;
    for (std::size_t k = 0; k < N; ++k) {
        lines[k].read_modulated(delay.data(), count, records[k].delay, records[k].mod, modulation);
        for (std::uint32_t i = 0; i < count; ++i) {
            S const g = negated[k] ? -coefficient[i] : coefficient[i];
            allpass_result<S> const r = output_chain_detail::step(block[i], delay[i], g);
            delay[i] = r.node;
            block[i] = r.output;
        }
        lines[k].write(delay.data(), count);
    }
}

} // namespace qelm::turbozerb
