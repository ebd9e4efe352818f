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
// Integer engine: every term is truncated on its own (so the bank sums in any grouping) and only the
// stores limit; the outputs leave unlimited. Float engine: each stage y = u + d/2 stores -y and passes
// d' - y/2; S adds each gain group's reads in reading order, scales each group sum by its gain and adds
// the five products in group order, then (program 63) 3/32 of the left output; each output is its
// chain's output plus the direct tap. The float order inside these sums is this network's own choice;
// another order may differ in the last bits.

#include "emulations/mv1/reverse_taps.h"
#include "emulations/mv1/step_primitives.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelm::sarvek {
namespace mv1 {

namespace detail {

// The right chain on the feed x: lines 4596 and 4550 fixed, 4440 read through `R3` before and after its
// store. Returns the chain's output.
template <program_tap R3, class Step>
[[gnu::always_inline]] inline typename Step::value right_chain(Step const& s, typename Step::value x) noexcept
{
    using value = typename Step::value;
    value const d1 = s.fixed(4596, 42);
    value const d2 = s.fixed(4550, 106);
    if constexpr (std::is_integral_v<value>) {
        value const a1 = gain<1, 2>(x) + gain<1, 2>(d1);
        s.write(4596, -a1);
        value const a2 = gain<1, 2>(a1) - d1 - gain<1, 2>(d2);
        s.write(4550, a2);
        value const c1 = s.template modulated<R3>();
        value const a3 = -d2 - gain<1, 2>(c1) - gain<1, 2>(a2);
        s.write(4440, a3);
        value const c2 = s.template modulated<R3>();
        return c2 + gain<1, 2>(a3);
    } else {
        value const y1 = gain<1, 2>(x) + gain<1, 2>(d1);
        s.write(4596, -y1);
        value const y2 = (d1 - gain<1, 2>(y1)) + gain<1, 2>(d2);
        s.write(4550, -y2);
        value const c1 = s.template modulated<R3>();
        value const y3 = (d2 - gain<1, 2>(y2)) + gain<1, 2>(c1);
        s.write(4440, -y3);
        value const c2 = s.template modulated<R3>();
        return c2 - gain<1, 2>(y3);
    }
}

// The left chain on the same feed: line 4090 fixed, 4022 and 3868 read through `L2` and `L3` before and
// after their stores.
template <program_tap L2, program_tap L3, class Step>
[[gnu::always_inline]] inline typename Step::value left_chain(Step const& s, typename Step::value x) noexcept
{
    using value = typename Step::value;
    value const e1 = s.fixed(4090, 64);
    if constexpr (std::is_integral_v<value>) {
        value const b1 = gain<1, 2>(x) + gain<1, 2>(e1);
        s.write(4090, -b1);
        value const w1 = s.template modulated<L2>();
        value const b2 = gain<1, 2>(b1) - e1 - gain<1, 2>(w1);
        s.write(4022, b2);
        value const w2 = s.template modulated<L2>();
        value const w3 = s.template modulated<L3>();
        value const b3 = -w2 - gain<1, 2>(w3) - gain<1, 2>(b2);
        s.write(3868, b3);
        value const w4 = s.template modulated<L3>();
        return w4 + gain<1, 2>(b3);
    } else {
        value const y1 = gain<1, 2>(x) + gain<1, 2>(e1);
        s.write(4090, -y1);
        value const w1 = s.template modulated<L2>();
        value const y2 = (e1 - gain<1, 2>(y1)) + gain<1, 2>(w1);
        s.write(4022, -y2);
        value const w2 = s.template modulated<L2>();
        value const w3 = s.template modulated<L3>();
        value const y3 = (w2 - gain<1, 2>(y2)) + gain<1, 2>(w3);
        s.write(3868, -y3);
        value const w4 = s.template modulated<L3>();
        return w4 - gain<1, 2>(y3);
    }
}

// Bank row J of program `Program` into S: on 16 bits its truncated term at once; on floats into its gain
// group's sum, which joins S, scaled, at the group's last row.
template <int Program, std::size_t J, class Step, class Value>
[[gnu::always_inline]] inline void add_bank_tap(Step const& s, Value& sum, Value& group) noexcept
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
[[gnu::always_inline]] inline typename Step::value bank_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    typename Step::value sum{}, group{};
    (add_bank_tap<Program, J>(s, sum, group), ...); // in reading order: the reads take their slots in turn
    return sum;
}

} // namespace detail

// One device sample of reverse program `Program` (60 to 63) on either engine.
template <int Program, class Context>
[[gnu::always_inline]] inline void reverse_network(typename program_step<Context>::value input,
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
    value const feed = s.fixed(22, 4); // S of L(4) samples ago, the same word for both chains
    value const right_chain = detail::right_chain<r3>(s, feed);
    value const right = right_chain + s.template modulated<direct>();
    value const left_chain = detail::left_chain<l2, l3>(s, feed);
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

// The reverse programs as the runners dispatch them, case = program number - 1 (59 to 62). False, with
// nothing run, for every other case.
template <class Context>
[[gnu::always_inline]] inline bool run_reverse_program(unsigned program_case,
                                                       typename program_step<Context>::value input,
                                                       output_pair<typename program_step<Context>::value>& out,
                                                       Context const& context) noexcept
{
    if constexpr (std::is_floating_point_v<typename program_step<Context>::value>) {
        switch (program_case) {
        case 59: mv1_float_program_60(input, &out, context); return true;
        case 60: mv1_float_program_61(input, &out, context); return true;
        case 61: mv1_float_program_62(input, &out, context); return true;
        case 62: mv1_float_program_63(input, &out, context); return true;
        default: return false;
        }
    } else {
        switch (program_case) {
        case 59: mv1_int16_program_60(input, &out, context); return true;
        case 60: mv1_int16_program_61(input, &out, context); return true;
        case 61: mv1_int16_program_62(input, &out, context); return true;
        case 62: mv1_int16_program_63(input, &out, context); return true;
        default: return false;
        }
    }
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
