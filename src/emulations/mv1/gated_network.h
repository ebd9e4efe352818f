#pragma once

// MV1's gated programs "51. Gated 100 MS" to "59. Gated 600 MS": one network, nine gates. The input line
// at M[0] is read by the gate, the first n entries of the gate tap list, whose halved sum is the gate sum
// at M[22]. A few samples later that word feeds two chains of three allpass stages with coefficient one
// half: chain A (lines at 4596, 4550, 4440) into the output word M[6], the right output, and chain B
// (lines at 4090, 4022, 3868) straight to the left output. Nothing of the chains comes back into the
// gate, so an input sample sounds once through each gate tap and stops after the last one; only the
// chains ring on.
//
// Per device sample: the input store; the chains, whose three modulated lines are each read twice
// (before and after the store to their own base) through the unit's tap instances, in the allpass kinds
// on slots 0 to 5; then the gate's n reads in place on slots 6 to 5 + n; the gate sum; the outputs. The
// nine stores land at 0, 4596, 4550, 4440, 6, 4090, 4022, 3868 and 22, in that order.
//
// Both runners carry "51. Gated 100 MS" inline, the float runner "52. Gated 150 MS" too; the others are
// the step functions below, called out of line (emulations/mv1/step_primitives.h).

#include "emulations/mv1/gate_taps.h"
#include "emulations/mv1/step_primitives.h"
#include "emulations/program_inline.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelm::sarvek {
namespace mv1 {

namespace detail {

// Gate tap j (0-based) of a gate of `Gate` taps into the running sums: on 16 bits each tap halved by
// itself, on floats whole within its group, the groups then added in turn (the sum is halved once later).
template <std::size_t Gate, std::size_t J, class Step, class Value>
[[QELM_PROGRAM_INLINE]] inline void add_gate_tap(Step const& s, Value& sum, Value& group) noexcept
{
    Value const g = s.template modulated<gate_tap(J + 1)>();
    if constexpr (std::is_integral_v<Value>) {
        sum += gain<1, 2>(g);
    } else {
        constexpr gate_group_place place = gate_group_of(Gate, J);
        if constexpr (place.first)
            group = g;
        else
            group = group + g;
        if constexpr (place.last && place.group == 0)
            sum = group;
        else if constexpr (place.last)
            sum = sum + group;
    }
}

template <std::size_t Gate, class Step, std::size_t... J>
[[QELM_PROGRAM_INLINE]] inline typename Step::value gate_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    typename Step::value sum{}, group{};
    (add_gate_tap<Gate, J>(s, sum, group), ...); // in list order: the reads take their slots in turn
    return sum;
}

} // namespace detail

// One device sample of gated program `Program` (51 to 59) on either engine.
template <int Program, class Context>
[[QELM_PROGRAM_INLINE]] inline void gated_network(typename program_step<Context>::value input,
                                                  output_pair<typename program_step<Context>::value>& out,
                                                  Context const& context) noexcept
{
    using value = typename program_step<Context>::value;
    constexpr std::size_t gate = gate_size(Program);
    constexpr program_tap a3 = stage_p(gate, 346, 4440);
    constexpr program_tap b2 = stage_p(gate, 150, 4022);
    constexpr program_tap b3 = stage_q(gate, 266, 3868);

    program_step<Context> const s{context};
    s.input(input);
    if constexpr (std::is_integral_v<value>) {
        // Every halving truncates by itself and takes the unlimited value; only the stores limit.
        value const x = s.fixed(22, 4);
        value const a1_line = s.fixed(4596, 42);
        value const a1 = gain<1, 2>(a1_line) + gain<1, 2>(x);
        s.write(4596, -a1);
        value const a2_line = s.fixed(4550, 106);
        value const a2 = gain<1, 2>(a1) - a1_line - gain<1, 2>(a2_line);
        s.write(4550, a2);
        value const a3_first = s.template modulated<a3>();
        value const a3_sum = -(gain<1, 2>(a3_first) + a2_line + gain<1, 2>(a2));
        s.write(4440, a3_sum);
        value const a3_second = s.template modulated<a3>();
        s.write(6, a3_second + gain<1, 2>(a3_sum));

        value const b1_line = s.fixed(4090, 64);
        value const b1 = gain<1, 2>(b1_line) + gain<1, 2>(x);
        s.write(4090, -b1);
        value const b2_first = s.template modulated<b2>();
        value const b2_sum = gain<1, 2>(b1) - b1_line - gain<1, 2>(b2_first);
        s.write(4022, b2_sum);
        value const b2_second = s.template modulated<b2>();
        value const b3_first = s.template modulated<b3>();
        value const b3_sum = -(b2_second + gain<1, 2>(b2_sum) + gain<1, 2>(b3_first));
        s.write(3868, b3_sum);
        value const b3_second = s.template modulated<b3>();
        out.left = b3_second + gain<1, 2>(b3_sum);

        s.write(22, detail::gate_sum<gate>(s, std::make_index_sequence<gate>{}));
    } else {
        // The same stages in single precision: a first stage halves its sum once and takes a quarter of
        // it directly, the later stages store their sums negated; each parenthesis rounds where it stands.
        value const a1_line = s.fixed(4596, 42);
        value const x = s.fixed(22, 4);
        value const a1 = a1_line + x;
        s.write(4596, gain<-1, 2>(a1));
        value const a2_line = s.fixed(4550, 106);
        value const a2 = gain<1, 2>(a2_line) + (a1_line - gain<1, 4>(a1));
        s.write(4550, -a2);
        value const a3_first = s.template modulated<a3>();
        value const a3_sum = gain<1, 2>(a3_first) + (gain<-1, 2>(a2) + a2_line);
        s.write(4440, -a3_sum);
        value const a3_second = s.template modulated<a3>();
        s.write(6, a3_second + gain<-1, 2>(a3_sum));

        value const b1_line = s.fixed(4090, 64);
        value const b1 = b1_line + x;
        s.write(4090, gain<-1, 2>(b1));
        value const b2_first = s.template modulated<b2>();
        value const b2_sum = gain<1, 2>(b2_first) + (b1_line - gain<1, 4>(b1));
        s.write(4022, -b2_sum);
        value const b2_second = s.template modulated<b2>();
        value const b3_first = s.template modulated<b3>();
        value const b3_sum = (gain<1, 2>(b3_first) + b2_second) + gain<-1, 2>(b2_sum);
        s.write(3868, -b3_sum);
        value const b3_second = s.template modulated<b3>();
        out.left = b3_second - gain<1, 2>(b3_sum);

        s.write(22, gain<1, 2>(detail::gate_sum<gate>(s, std::make_index_sequence<gate>{})));
    }
    out.right = s.word(6); // as stored: limited on 16 bits
}

} // namespace mv1

// The step functions of the gated programs the runners call out of line (the integer runner 52 to 59,
// the float runner 53 to 59), in the calling form of emulations/mv1/step_primitives.h.
template <class Context>
[[gnu::noinline]] void mv1_int16_program_52(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<52>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_53(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<53>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_54(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<54>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_55(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<55>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_56(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<56>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_57(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<57>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_58(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<58>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_int16_program_59(std::int32_t input, output_pair<std::int32_t>* out,
                                            Context const& context) noexcept
{
    mv1::gated_network<59>(input, *out, context);
}

template <class Context>
[[gnu::noinline]] void mv1_float_program_53(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<53>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_54(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<54>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_55(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<55>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_56(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<56>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_57(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<57>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_58(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<58>(input, *out, context);
}
template <class Context>
[[gnu::noinline]] void mv1_float_program_59(float input, output_pair<float>* out, Context const& context) noexcept
{
    mv1::gated_network<59>(input, *out, context);
}

namespace mv1 {

// The step function of gated program `Program` on the engine of `Sample`.
template <int Program, class Sample, class Context>
[[QELM_PROGRAM_INLINE]] inline void gated_step(Sample input, output_pair<Sample>* out, Context const& context) noexcept
{
    if constexpr (std::is_floating_point_v<Sample>) {
        static_assert(Program >= 53 && Program <= 59);
        if constexpr (Program == 53)
            mv1_float_program_53(input, out, context);
        else if constexpr (Program == 54)
            mv1_float_program_54(input, out, context);
        else if constexpr (Program == 55)
            mv1_float_program_55(input, out, context);
        else if constexpr (Program == 56)
            mv1_float_program_56(input, out, context);
        else if constexpr (Program == 57)
            mv1_float_program_57(input, out, context);
        else if constexpr (Program == 58)
            mv1_float_program_58(input, out, context);
        else if constexpr (Program == 59)
            mv1_float_program_59(input, out, context);
    } else {
        static_assert(Program >= 52 && Program <= 59);
        if constexpr (Program == 52)
            mv1_int16_program_52(input, out, context);
        else if constexpr (Program == 53)
            mv1_int16_program_53(input, out, context);
        else if constexpr (Program == 54)
            mv1_int16_program_54(input, out, context);
        else if constexpr (Program == 55)
            mv1_int16_program_55(input, out, context);
        else if constexpr (Program == 56)
            mv1_int16_program_56(input, out, context);
        else if constexpr (Program == 57)
            mv1_int16_program_57(input, out, context);
        else if constexpr (Program == 58)
            mv1_int16_program_58(input, out, context);
        else if constexpr (Program == 59)
            mv1_int16_program_59(input, out, context);
    }
}

// Gated program `Program` (51 to 59) on one device sample as the runners run it for case `Program` - 1:
// program 51 inline in both runners, 52 inline on floats and out of line on 16 bits, 53 to 59 out of line.
template <int Program, class Unit, class Reader, class Run, class Sample>
[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> gated_program(Unit& unit, Reader& reader, Run& run,
                                                                 Sample input) noexcept
{
    program_context<Unit, Reader, Run> const context{unit, run, reader};
    output_pair<Sample> out{};
    if constexpr (Program == 51 || (Program == 52 && std::is_floating_point_v<Sample>))
        gated_network<Program>(input, out, context);
    else
        gated_step<Program>(input, &out, context);
    return out;
}

} // namespace mv1

// The plug-in's forms, instantiated once in gated_programs.cpp.
extern template void mv1_int16_program_52(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_53(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_54(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_55(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_56(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_57(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_58(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_int16_program_59(std::int32_t, output_pair<std::int32_t>*,
                                          mv1_program_context<std::int16_t> const&) noexcept;
extern template void mv1_float_program_53(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_54(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_55(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_56(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_57(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_58(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
extern template void mv1_float_program_59(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
