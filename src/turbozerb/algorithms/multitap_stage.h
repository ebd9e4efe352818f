#pragma once

// The modulated multitap stage that closes a comb group: taps of the group's own line, some at fixed
// delays and some swept by control streams through the line's allpass interpolator, each scaled by its
// gain and summed, odd taps (first, third, ...) into the left accumulator and even ones into the right;
// last the group's signal is written into the line. Every tap reads the line as it was on entry, at
// least one block back. The q27 form floors each tap product and wraps the sums; the float form rounds
// the product, then the sum.

#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace qelm::turbozerb {

template <class W>
struct multitap_stage_state {
    // The last output of each modulated tap's interpolator; unmodulated taps leave theirs at 0.
    std::array<sample_of<W>, max_taps> interpolators{};
    delay_line<W> line;
};

namespace multitap_stage_detail {

inline void accumulate_tap(q27* acc, q27 const* tap, q27 gain, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        acc[i] = wrap_add(acc[i], q27_mul(tap[i], gain));
}

inline void accumulate_tap(float* acc, float const* tap, q27 gain, std::uint32_t count) noexcept
{
    float const g = to_float(gain);
    for (std::uint32_t i = 0; i < count; ++i)
        acc[i] = tap[i] * g + acc[i];
}

} // namespace multitap_stage_detail

// One block of `count` frames (1 to 32): `controls` serve the modulated taps in tap order, one each; `clear`
// starts both accumulators from zero. `group` is distinct from both accumulators.
template <class W>
void process_stage(multitap_stage_state<W>& s, mod_multitap_line const& record, sample_of<W> const* group,
    std::uint32_t count, sample_of<W>* left, sample_of<W>* right, std::span<sample_of<W> const* const> controls,
    bool clear) noexcept
{
    using S = sample_of<W>;
    if (clear) {
        std::fill_n(left, count, S{});
        std::fill_n(right, count, S{});
    }
    // Every tap is read before any is added; the modulated ones together, so that in the float modes
    // their interpolators' recursions run side by side.
    std::array<std::array<S, 32>, max_taps> tap;
    std::array<S*, max_taps> swept;
    std::array<std::uint16_t, max_taps> delays;
    std::array<std::int16_t, max_taps> depths;
    std::array<S, max_taps> states;
    std::array<S const*, max_taps> swept_controls;
    std::array<std::uint32_t, max_taps> swept_taps;
    std::uint32_t modulated = 0;
    std::uint32_t const taps = std::min<std::uint32_t>(record.tap_count, max_taps);
    for (std::uint32_t k = 0; k < taps; ++k) {
        if (record.mods[k] == 0) {
            s.line.read(tap[k].data(), count, record.taps[k]);
        } else {
            swept[modulated] = tap[k].data();
            delays[modulated] = record.taps[k];
            depths[modulated] = record.mods[k];
            states[modulated] = s.interpolators[k];
            swept_controls[modulated] = controls[modulated];
            swept_taps[modulated] = k;
            ++modulated;
        }
    }
    s.line.read_interpolated_taps(modulated, swept.data(), count, delays.data(), depths.data(), states.data(),
        swept_controls.data());
    for (std::uint32_t m = 0; m < modulated; ++m)
        s.interpolators[swept_taps[m]] = states[m];
    for (std::uint32_t k = 0; k < taps; ++k)
        multitap_stage_detail::accumulate_tap(k % 2 == 0 ? left : right, tap[k].data(), record.gains[k], count);
    s.line.write(group, count);
}

} // namespace qelm::turbozerb
