#pragma once

// "55. MULTITAP PAN": eight reads of the input line, no feedback, no diffusion. By delay the echoes fall
// right, left, both (one tap read once per side), right, left, then a quarter inverted on the right and
// on the left.

#include "emulations/mfx/int16_stages.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <type_traits>

namespace qelm::sarvek::mfx {

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> multitap_pan(Step const& s,
                                                                                      typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const both{8000, 0, 3, true};
    s.input(in);
    value const r_inverted = s.modulated(tap{17844, 0, 2, false});
    value const r_long = s.modulated(tap{10642, 0, 0, false});
    value const r_both = s.modulated(both);
    value const r_short = s.modulated(tap{4630, 0, 1, true});
    value const l_inverted = s.modulated(tap{18024, 0, 3, true});
    value const l_long = s.modulated(tap{12704, 0, 1, true});
    value const l_both = s.modulated(both);
    value const l_short = s.modulated(tap{6756, 0, 2, false});
    if constexpr (std::is_floating_point_v<value>) {
        return {(l_long + (l_both + l_short)) * 0.5f - l_inverted * 0.25f,
                (r_long + (r_both + r_short)) * 0.5f - r_inverted * 0.25f};
    } else {
        using int16::half;
        return {(half(l_long) - l_inverted / 4) + (half(l_both) + half(l_short)),
                (half(r_long) - r_inverted / 4) + (half(r_both) + half(r_short))};
    }
}

} // namespace qelm::sarvek::mfx
