#pragma once

// MV1's reverse programs "60. REVERSE - 300 MS" to "63. REVERSE - 600 MS": one network, four sets of data
// (emulations/mv1/reverse_taps.h). The input line at M[0] is read back by the bank, taps whose gains grow
// with their delay, and their gained sum S goes to M[22]. L(4) samples later that word feeds two chains of
// three allpass stages with coefficient one half: the right chain (lines at 4596, 4550, 4440) and the left
// chain (4090, 4022, 3868). Each output adds the direct tap, the input itself at the program's time, so
// an impulse swells through the bank and then comes back whole. Program 63 alone returns 3/32 of its left
// output into S; the other three feed nothing back beyond each stage's own line.
//
// Per device sample: the input store; the right chain, whose modulated line is read before and after
// its store; the direct tap; the left chain, its two modulated lines read likewise; the direct tap again;
// then the bank in its reading order and the store of S. The chains' lines and the direct tap are read
// through the unit's tap instances, in the allpass kinds on slots 0 to 7; the bank reads in place on the
// slots after them. Eight stores: 0, 4596, 4550, 4440, 4090, 4022, 3868 and 22.
//
// Both engines run one form: each stage stores -(u + d/2) and passes d' - y/2 (below), a chain's first
// stage takes half the feed. Integer engine: every term is truncated on its own (so the bank sums in any
// grouping) and only the stores limit; the outputs leave unlimited. Float engine: S adds each gain
// group's reads in reading order, scales each group sum by its gain and adds the five products in group
// order, then (program 63) 3/32 of the left output; each output is its chain's output plus the direct
// tap. The float order inside these sums is this network's own choice; another order may differ in the
// last bits.

#include "emulations/mv1/reverse_taps.h"
#include "emulations/mv1/step_primitives.h"
#include "emulations/program_inline.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelm::sarvek {
namespace mv1 {

namespace detail {

// One allpass stage with coefficient one half on the line written at B: y = u + d/2 is stored negated
// and the stage passes d' - y/2, d and d' being the line's reads before and after that store. Through a
// stage an input passes as -(1/2 + z^-L) / (1 + z^-L / 2). On 16 bits each half truncates by itself;
// since truncation is odd, this is the stage read with the other signs (store w = i - d/2, pass -(d' + w/2)
// from the input i = -u), term for term. A fixed line's second read is its first: the store lands above
// every word it reads.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline typename Step::value fixed_stage(Step const& s, std::int32_t base, std::uint32_t n,
                                                                typename Step::value u) noexcept
{
    using value = typename Step::value;
    value const d = s.fixed(base, n);
    value const y = u + gain<1, 2>(d);
    s.write(base, -y);
    return d - gain<1, 2>(y);
}

// The same on a modulated line, read through `Line` before and after the store: two reads, two slots.
template <program_tap Line, class Step>
[[QELM_PROGRAM_INLINE]] inline typename Step::value modulated_stage(Step const& s, typename Step::value u) noexcept
{
    using value = typename Step::value;
    value const d = s.template modulated<Line>();
    value const y = u + gain<1, 2>(d);
    s.write(Line.b, -y);
    return s.template modulated<Line>() - gain<1, 2>(y);
}

// Bank row J of program `Program` into S: on 16 bits its truncated term at once; on floats into its gain
// group's sum, which joins S, scaled, at the group's last row.
template <int Program, std::size_t J, class Step, class Value>
[[QELM_PROGRAM_INLINE]] inline void add_bank_tap(Step const& s, Value& sum, Value& group) noexcept
{
    constexpr auto& bank = reverse_bank<Program>();
    constexpr reverse_tap row = bank[J];
    constexpr int sign = row.gain < 0 ? -1 : 1;
    constexpr int divisor = sign * row.gain;
    Value const q = s.template modulated<tap_of(row.n, 0, row.lfo)>();
    if constexpr (std::is_integral_v<Value>) {
        sum += gain<sign, divisor>(q);
    } else {
        if constexpr (J == 0 || bank[J - 1].gain != row.gain)
            group = q;
        else
            group = group + q;
        if constexpr (J + 1 == bank.size() || bank[J + 1].gain != row.gain)
            sum = sum + gain<sign, divisor>(group);
    }
}

template <int Program, class Step, std::size_t... J>
[[QELM_PROGRAM_INLINE]] inline typename Step::value bank_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    typename Step::value sum{}, group{};
    (add_bank_tap<Program, J>(s, sum, group), ...); // in reading order: the reads take their slots in turn
    return sum;
}

} // namespace detail

// One device sample of reverse program `Program` (60 to 63) on either engine.
template <int Program, class Context>
[[QELM_PROGRAM_INLINE]] inline void reverse_network(typename program_step<Context>::value input,
                                                    output_pair<typename program_step<Context>::value>& out,
                                                    Context const& context) noexcept
{
    using value = typename program_step<Context>::value;
    constexpr reverse_frame frame = reverse_frame_of<Program>();
    constexpr program_tap direct = instance(tap_of(frame.direct_n, 0, frame.direct));
    constexpr program_tap r3 = instance(tap_of(346, 4440, frame.r3));
    constexpr program_tap l2 = instance(tap_of(150, 4022, frame.l2));
    constexpr program_tap l3 = instance(tap_of(266, 3868, frame.l3));
    constexpr std::size_t rows = reverse_bank<Program>().size();

    program_step<Context> const s{context};
    s.input(input);
    value const half_feed = gain<1, 2>(s.fixed(22, 4)); // S of L(4) samples ago, into both chains
    value const right_chain =
        detail::modulated_stage<r3>(s, detail::fixed_stage(s, 4550, 106, detail::fixed_stage(s, 4596, 42, half_feed)));
    value const right = right_chain + s.template modulated<direct>();
    value const left_chain =
        detail::modulated_stage<l3>(s, detail::modulated_stage<l2>(s, detail::fixed_stage(s, 4090, 64, half_feed)));
    value const left = left_chain + s.template modulated<direct>();
    value sum = detail::bank_sum<Program>(s, std::make_index_sequence<rows>{});
    if constexpr (frame.left_feedback)
        sum = sum + mul_div<3, 32>(left); // one term: 3 x left, then truncated once on 16 bits
    s.write(22, sum);
    out.left = left;
    out.right = right;
}

} // namespace mv1

// The step functions of the reverse programs, which both runners call out of line, in the calling form
// of emulations/mv1/step_primitives.h.
template <class Context>
[[gnu::noinline]] void mv1_int16_program_60(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::reverse_network<60>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_61(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::reverse_network<61>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_62(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::reverse_network<62>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_63(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::reverse_network<63>(input, *out, context);
}

template <class Context>
[[gnu::noinline]] void mv1_float_program_60(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::reverse_network<60>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_61(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::reverse_network<61>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_62(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::reverse_network<62>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_63(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::reverse_network<63>(input, *out, context);
}

namespace mv1 {

// Reverse program `Program` (60 to 63) on one device sample, as both runners run it for case
// `Program` - 1: its step function, out of line.
template <int Program, class Unit, class Reader, class Run, class Sample>
[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> reverse_program(Unit& unit, Reader& reader, Run& run,
                                                                   Sample input) noexcept
{
    static_assert(Program >= 60 && Program <= 63);
    program_context<Unit, Reader, Run> const context{unit, run, reader};
    output_pair<Sample> out{};
    if constexpr (std::is_floating_point_v<Sample>) {
        if constexpr (Program == 60)
            mv1_float_program_60(input, &out, context);
        else if constexpr (Program == 61)
            mv1_float_program_61(input, &out, context);
        else if constexpr (Program == 62)
            mv1_float_program_62(input, &out, context);
        else
            mv1_float_program_63(input, &out, context);
    } else {
        if constexpr (Program == 60)
            mv1_int16_program_60(input, &out, context);
        else if constexpr (Program == 61)
            mv1_int16_program_61(input, &out, context);
        else if constexpr (Program == 62)
            mv1_int16_program_62(input, &out, context);
        else
            mv1_int16_program_63(input, &out, context);
    }
    return out;
}

} // namespace mv1

// The plug-in's forms, instantiated once in reverse_programs.cpp.
extern template void mv1_int16_program_60(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_61(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_62(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_63(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_float_program_60(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_61(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_62(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_63(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
