#pragma once

// What MV2's loop reverbs 2, 3, 12, 13, 21 and 22 share on 16-bit memory: their taps written as the
// unit's tables write them (an offset at or below `write_pos`, a length factor and an LFO output), the
// output sums of three-quarter terms, and the five-stage input diffuser of programs 2, 3, 21 and 22.
//
// A tap is read either in place or through one of the unit's tap instances (`member`); both read alike,
// and in the allpass kinds both take the next allpass slot, so every read below is a statement of its
// own, in the order the unit makes it.

#include "emulations/mv1/step_primitives.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2::loop_reverbs {

// T(B, N, k) for B from -32767 to 0, kept as the word count 0..32767 above `write_pos` that it
// addresses, as the unit's tap instances name their base.
[[nodiscard]] constexpr program_tap tap(std::int32_t offset, std::uint32_t n, lfo_choice k) noexcept
{
    return tap_of(n, static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) & delay_mask), k);
}

// The same read, made through one of the unit's tap instances.
[[nodiscard]] constexpr program_tap member(std::int32_t offset, std::uint32_t n, lfo_choice k) noexcept
{
    return instance(tap(offset, n, k));
}

// An output tap: a modulated read, or the plain read D(B, N) of the same line where `plain`.
struct output_tap {
    program_tap t;
    bool plain = false;
};

[[nodiscard]] constexpr output_tap plain(std::int32_t offset, std::uint32_t n) noexcept
{
    return {tap(offset, n, lfo0), true};
}

// 3t/4 over the taps, each term truncated by itself, read in order (one allpass slot per modulated tap).
template <auto Taps, class Step, std::size_t... I>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t three_quarter_sum(Step const& s, std::index_sequence<I...>) noexcept
{
    std::int32_t sum = 0;
    auto const add = [&]<output_tap O>() {
        if constexpr (O.plain)
            sum += mul_div<3, 4>(s.fixed(O.t.b, O.t.n));
        else
            sum += mul_div<3, 4>(s.template modulated<O.t>());
    };
    (add.template operator()<Taps[I]>(), ...);
    return sum;
}

template <auto Taps, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t three_quarter_sum(Step const& s) noexcept
{
    return three_quarter_sum<Taps>(s, std::make_index_sequence<Taps.size()>{});
}

// The five allpass stages of coefficient 3/4 that programs 2, 3, 21 and 22 run their input through: the
// input L(2) samples late, halved; lines at -6 and -48 read plainly, at -142, `Stage4` and `Stage5`
// through the unit's tap instances, each of those read again after its own stage's write for the next
// stage (the second read of -142 and of `Stage4` waits for the next stage's first read). Stage k writes
// sat(-w) for w = 3d/4 + u and hands on the pair d - 3w/4 unsummed, each term truncated; the sums w stay
// whole between the stages however the writes clamp.
struct diffuser_end {
    std::int32_t last;   // the last stage's second read
    std::int32_t last_w; // the last stage's sum, unsaturated
};

template <program_tap Stage4, program_tap Stage5, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline diffuser_end five_stage_diffuser(Step const& s) noexcept
{
    constexpr program_tap stage3 = member(-142, 168, lfo0);
    std::int32_t const d1 = s.fixed(-6, 38);
    std::int32_t const u = s.fixed(0, 2);
    std::int32_t const w1 = mul_div<3, 4>(d1) + div<2>(u);
    s.write(-6, -w1);
    // The plain reads stay valid across the writes: each line's words lie below its own write.
    std::int32_t const d2 = s.fixed(-48, 90);
    std::int32_t const w2 = mul_div<3, 4>(d2) + d1 - mul_div<3, 4>(w1);
    s.write(-48, -w2);
    std::int32_t const d3 = s.template modulated<stage3>();
    std::int32_t const w3 = mul_div<3, 4>(d3) + d2 - mul_div<3, 4>(w2);
    s.write(stage3.b, -w3);
    std::int32_t const d4 = s.template modulated<Stage4>();
    std::int32_t const d3_again = s.template modulated<stage3>();
    std::int32_t const w4 = mul_div<3, 4>(d4) + d3_again - mul_div<3, 4>(w3);
    s.write(Stage4.b, -w4);
    std::int32_t const d5 = s.template modulated<Stage5>();
    std::int32_t const d4_again = s.template modulated<Stage4>();
    std::int32_t const w5 = mul_div<3, 4>(d5) + d4_again - mul_div<3, 4>(w4);
    s.write(Stage5.b, -w5);
    return {s.template modulated<Stage5>(), w5};
}

} // namespace qelm::sarvek::mv2::loop_reverbs
