#pragma once

// How MV2's out-of-line reverbs name their reads. A reverb's table writes each line by the offset at
// which it is stored (0 down to -32767) and each modulated read as T(B, N, k), with outputs 1 and 3 used
// inverted. Part of those reads go through the unit's tap instances, shared with the programs that read
// the same signature (`member`); the others are the program's own, computed in place (`own`). Both read
// alike and, in the allpass kinds, take the next allpass slot; the instances keep B modulo 32768, the
// form in which the unit lists them.

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"

#include <cstdint>

namespace qelm::sarvek::mv2 {

// The tap of length factor N on the line stored at offset B.
[[nodiscard]] constexpr program_tap line_tap(std::int32_t b, std::uint32_t n, lfo_choice k, bool through_instance) noexcept
{
    return tap_of(n, static_cast<std::int32_t>(static_cast<std::uint32_t>(b) & delay_mask), k, through_instance);
}

// T(B, N, k) through the unit's tap instance of that signature.
template <std::int32_t B, std::uint32_t N, lfo_choice K, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value member(Memory const& m, Reader& reader) noexcept
{
    return read<line_tap(B, N, K, true)>(m, reader);
}

// T(B, N, k) in the program's own code.
template <std::int32_t B, std::uint32_t N, lfo_choice K, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value own(Memory const& m, Reader& reader) noexcept
{
    return read<line_tap(B, N, K, false)>(m, reader);
}

} // namespace qelm::sarvek::mv2
