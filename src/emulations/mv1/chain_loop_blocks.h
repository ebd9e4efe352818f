#pragma once

// The pieces MV1's chain-and-loop reverbs are built of, on either engine: the one-pole input smoother,
// the chain of allpass stages that diffuses the input, an allpass section of the loop, the one-pole
// damping that closes the loop and the loop head's sum. Each takes the program's memory view, reads its
// taps in the network's order (which assigns the allpass slots) and stores its words as it goes.
//
// Values the blocks hand on are the unlimited sums; what they store is limited on the 16-bit engine. The
// damping value alone is limited before it is used again (it enters the loop head as stored).

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelm::sarvek::mv1 {

// How the float engine groups the sums the integer engine truncates term by term. The integer results
// are the same for all three; in single precision the last bit can differ.
enum class float_grouping : std::uint8_t {
    as_written,         // every sum in the integer form's order; the loop head adds d + y + w/2
    as_written_d_last,  // the same, but the loop head adds y + w/2 + d
    grouped,            // smoother (p + i) / 2, outputs (a + b + c) / 4, damping form 1
                        // (1.5 s + 0.75 w) / 2 + M / 4, form 3 (s + w / 2 + M) / 2; loop head y + w/2 + d
};

// The first-order low-passes that close the loops, on the word M[BD] and the section's output (w, s).
enum class damping_form : std::uint8_t {
    form_1, // M[BD - L(2)]/4 + (3w/4 + 3s/2)/2: keeps a quarter
    form_2, // M[BD - L(2)]/2 - s/2 - w/4
    form_3, // M[BD - L(2)]/2 + (w/2 + s)/2: keeps a half
};

// The gain a section gives the value that feeds it; each is one truncation of the product's quotient.
enum class section_gain : std::uint8_t {
    whole,              // f
    half,               // f/2
    three_quarters,     // 3f/4
    five_eighths,       // 5f/8
    fifteen_sixteenths, // 15f/16
    minus_quarter,      // (-f)/4
    minus_27_32,        // (-27f)/32
};

template <section_gain G, class Value>
[[nodiscard]] constexpr Value gained(Value f) noexcept
{
    if constexpr (G == section_gain::whole)
        return f;
    else if constexpr (G == section_gain::half)
        return div<2>(f);
    else if constexpr (G == section_gain::three_quarters)
        return mul_div<3, 4>(f);
    else if constexpr (G == section_gain::five_eighths)
        return mul_div<5, 8>(f);
    else if constexpr (G == section_gain::fifteen_sixteenths)
        return mul_div<15, 16>(f);
    else if constexpr (G == section_gain::minus_quarter)
        return mul_div<-1, 4>(f);
    else
        return mul_div<-27, 32>(f);
}

// The input stage: with a smoother word P (P != 0), M[P] <- M[-L(2)]/2 + M[P - L(2)]/2 and the chain takes
// the older smoother word; without one, the input of L(2) samples before. The smoother's halves never
// reach the 16-bit limits.
template <std::int32_t P, float_grouping G, class Memory>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value smoothed_input(Memory const& m) noexcept
{
    using value = typename Memory::value;
    if constexpr (P == 0) {
        return m.behind(0, 2);
    } else {
        value const input = m.behind(0, 2), older = m.behind(P, 2);
        if constexpr (std::is_floating_point_v<value> && G == float_grouping::grouped)
            m.store(P, (older + input) * 0.5f);
        else
            m.store(P, div<2>(input) + div<2>(older));
        return older;
    }
}

// One stage of the diffusing chain: a line of length factor N written at B.
struct chain_stage {
    std::uint32_t n;
    std::int32_t b;
};

// The chain's stages, the first `count` of `stage` in use; odd stages (the first, third, ...) read their
// lines on LFO `odd`, even ones on `even`.
struct chain_stages {
    std::array<chain_stage, 6> stage;
    std::uint8_t count;
    lfo_choice odd, even;
};

// Stage I's line; every chain tap is one of the unit's tap instances.
template <chain_stages C, std::size_t I>
inline constexpr program_tap chain_line = instance(tap_of(C.stage[I].n, C.stage[I].b, I % 2 == 0 ? C.odd : C.even));

template <class Value>
struct chain_output {
    Value y;    // the last stage's line, read once more
    Value last; // the last stage's sum, unlimited
};

// How the float engine adds a chain stage's three terms (the integer sums are exact either way).
enum class chain_sum : std::uint8_t {
    as_written, // -u - t/2 - w(i-1)/2, left to right
    tap_last,   // -(t/2 + (u + w(i-1)/2))
};

// The chain on x: stage 1 stores w1 = -t/2 - 81x/32; stage i stores wi = -u - t/2 - w(i-1)/2, u being the
// line of stage i - 1 read again after its store and t its own line.
template <chain_stages C, chain_sum S = chain_sum::as_written, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline chain_output<typename Memory::value> allpass_chain(Memory const& m, Reader& reader,
                                                                                           typename Memory::value x) noexcept
{
    using value = typename Memory::value;
    static_assert(C.count >= 2 && C.count <= 6);
    value const t1 = read<chain_line<C, 0>>(m, reader);
    value w = -div<2>(t1) - mul_div<81, 32>(x);
    m.store(C.stage[0].b, w);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr std::size_t i = I + 1;
                if constexpr (i < C.count) {
                    value const u = read<chain_line<C, i - 1>>(m, reader);
                    value const t = read<chain_line<C, i>>(m, reader);
                    if constexpr (S == chain_sum::tap_last)
                        w = -(div<2>(t) + (u + div<2>(w)));
                    else
                        w = -u - div<2>(t) - div<2>(w);
                    m.store(C.stage[i].b, w);
                }
            }(),
            ...);
    }(std::make_index_sequence<5>{});
    return {read<chain_line<C, C.count - 1>>(m, reader), w};
}

template <class Value>
struct section_output {
    Value w; // the sum stored on the section's line, unlimited
    Value s; // the line read again after that store
};

// An allpass section fed by the tap `Feed`: w = -t/2 - gain(f) on the line `Line`, then the line once more.
template <program_tap Feed, program_tap Line, section_gain Gain, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section_output<typename Memory::value> allpass_section(Memory const& m,
                                                                                               Reader& reader) noexcept
{
    using value = typename Memory::value;
    value const f = read<Feed>(m, reader);
    value const t = read<Line>(m, reader);
    value const w = -div<2>(t) - gained<Gain>(f);
    m.store(Line.b, w);
    return {w, read<Line>(m, reader)};
}

// A section's output written on to the next loop line: w/2 + s.
template <class Memory>
[[QELM_PROGRAM_INLINE]] inline void pass_on(Memory const& m, std::int32_t next,
                                            section_output<typename Memory::value> const& section) noexcept
{
    m.store(next, div<2>(section.w) + section.s);
}

// The damping on the last section's output: stores M[D] and returns it as stored (limited on the 16-bit
// engine), which is how the loop head takes it.
template <std::int32_t D, damping_form F, float_grouping G, class Memory>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value damped(Memory const& m,
                                                                      section_output<typename Memory::value> const& c) noexcept
{
    using value = typename Memory::value;
    value const older = m.behind(D, 2);
    value d;
    if constexpr (std::is_floating_point_v<value>) {
        if constexpr (F == damping_form::form_2)
            d = older * 0.5f - c.s * 0.5f - c.w * 0.25f;
        else if constexpr (G == float_grouping::grouped)
            d = F == damping_form::form_1 ? (c.s * 1.5f + c.w * 0.75f) * 0.5f + older * 0.25f
                                          : ((c.s + c.w * 0.5f) + older) * 0.5f;
        else
            d = F == damping_form::form_1 ? older * 0.25f + (c.w * 0.75f + c.s * 1.5f) * 0.5f
                                          : older * 0.5f + (c.w * 0.5f + c.s) * 0.5f;
    } else {
        if constexpr (F == damping_form::form_1)
            d = sat(div<4>(older) + div<2>(mul_div<3, 4>(c.w) + mul_div<3, 2>(c.s)));
        else if constexpr (F == damping_form::form_2)
            d = sat(div<2>(older) - div<2>(c.s) - div<4>(c.w));
        else
            d = sat(div<2>(older) + div<2>(div<2>(c.w) + c.s));
    }
    m.store(D, d);
    return d;
}

// The loop head: the damped value, the chain's line y and half the chain's last sum (unlimited).
template <float_grouping G, class Value>
[[nodiscard]] constexpr Value loop_head(Value d, chain_output<Value> const& chain) noexcept
{
    if constexpr (std::is_floating_point_v<Value> && G != float_grouping::as_written)
        return chain.y + div<2>(chain.last) + d;
    else
        return d + chain.y + div<2>(chain.last);
}

} // namespace qelm::sarvek::mv1
