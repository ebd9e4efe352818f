#pragma once

// MV2's regenerating reverses "47. Reverse Regen. 2 Sec" and "48. Reverse Regen. 8 Sec" on 16-bit memory:
// one network, two sets of constants. A bank of taps on the reverse line, weighted more the longer they
// are, is summed through three stage lines (3070, 3064, 3058, each adding half its own word of L(2)
// samples earlier and passing its value on at 3/32, 3/8 and -3/4) into the bank sum at M[22]. L(4)
// samples later that word feeds two chains of three allpass stages, the right one on 4596, 4490 and 4224,
// the left one on 3794, 3666 and 3452; each output adds -9/4 of the long tap, the far end of the reverse
// line, so a sound swells and then returns whole. A third read of the long tap goes back into the line:
//
// - 47: the input line M[-2] takes -(m/2 + x/2) (x halved on 32 bits, before any limit) and passes half
//   of its word into the reverse line M[-22] L(18) samples later; a loop returns at -1/4.
// - 48: the input is stored at M[0], and the reverse line M[-40] takes -(M[0]/2) - 3m/4; a loop returns
//   at -3/4.
//
// The chains and the long tap are read through the unit's tap instances (reads 1 to 11, each chain tap
// twice and the long tap three times, every read its own allpass slot); the bank reads in place after
// them. The stage values pass on as computed: only the stores limit, and the outputs leave unlimited.
//
// On float memory the same networks, tables and read order, nothing limited, with 47's input line taking
// (m + x) x -1/2 and 48's reverse line x x -1/2 + m x -3/4. The taps of a group are summed first and the
// sum scaled once by its gain; the groups and the stage terms are added in the grouping written below,
// which each program has its own of, so that a block's output never depends on how it was cut.

#include "emulations/mv2/bank_taps.h"
#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {
namespace mv2 {

// Bank 47 on the reverse line at -22, in reading order: four groups of 12, 23, 14 and 17 taps.
inline constexpr std::array<bank_tap, 12> regen_47_group_1{{
    {2444, {2, false}, +8},  {2846, {3, true}, +8},  {3462, {1, true}, +8},  {3702, {2, false}, +8},
    {6050, {1, true}, +8},   {4276, {0, false}, +8}, {4490, {1, true}, -4},  {4864, {2, false}, -4},
    {3088, {0, false}, -4},  {5420, {3, true}, -4},  {5724, {0, false}, -4}, {4070, {3, true}, -4},
}};
inline constexpr std::array<bank_tap, 23> regen_47_group_2{{
    {6220, {2, false}, +32},  {6512, {3, true}, +32},   {6880, {0, false}, +32},  {7116, {1, true}, +32},
    {10046, {2, false}, +32}, {7756, {3, true}, +32},   {8046, {0, false}, +32},  {9432, {0, false}, -16},
    {8492, {1, true}, -16},   {8962, {2, false}, -16},  {9090, {3, true}, -16},   {9676, {1, true}, -16},
    {7428, {2, false}, -16},  {10236, {3, true}, +8},   {10448, {0, false}, +8},  {10820, {1, true}, +8},
    {11046, {2, false}, +8},  {11496, {3, true}, +8},   {13696, {3, true}, +8},   {12048, {1, true}, -4},
    {12296, {2, false}, -4},  {12424, {3, true}, -4},   {14230, {1, true}, -4},
}};
inline constexpr std::array<bank_tap, 14> regen_47_group_3{{
    {13046, {1, true}, +8},  {13542, {2, false}, +8}, {11652, {0, false}, +8}, {14056, {0, false}, +8},
    {12870, {0, false}, +8}, {14420, {2, false}, +8}, {14856, {3, true}, +8},  {15450, {0, false}, -4},
    {15760, {1, true}, -4},  {16046, {2, false}, -4}, {18408, {2, false}, -4}, {16872, {0, false}, -4},
    {17108, {1, true}, -4},  {19004, {0, false}, -4},
}};
inline constexpr std::array<bank_tap, 17> regen_47_group_4{{
    {17748, {3, true}, -4},  {18002, {0, false}, -4}, {18320, {1, true}, -4},  {16270, {3, true}, -4},
    {18876, {3, true}, -4},  {17378, {2, false}, -4}, {19508, {1, true}, -4},  {19712, {2, false}, -4},
    {20070, {3, true}, -4},  {20198, {0, false}, -4}, {20548, {1, true}, +2},  {20834, {2, false}, +2},
    {21134, {3, true}, +2},  {21446, {0, false}, +2}, {21608, {1, true}, +2},  {22024, {2, false}, +2},
    {22486, {3, true}, +2},
}};

// Bank 48 on the reverse line at -40: four groups of 5, 21, 14 and 17 taps.
inline constexpr std::array<bank_tap, 5> regen_48_group_1{{
    {2426, {2, false}, +8}, {4258, {0, false}, +8}, {4472, {1, true}, -4}, {5706, {2, false}, -4},
    {4052, {3, true}, -4},
}};
inline constexpr std::array<bank_tap, 21> regen_48_group_2{{
    {6202, {3, true}, +32},   {7098, {0, false}, +32},  {10028, {1, true}, +32},  {7738, {2, false}, +32},
    {8028, {3, true}, +32},   {9414, {3, true}, -16},   {8474, {0, false}, -16},  {8944, {1, true}, -16},
    {9072, {2, false}, -16},  {9658, {0, false}, -16},  {7410, {1, true}, -16},   {10218, {2, false}, +8},
    {10430, {3, true}, +8},   {10802, {0, false}, +8},  {11028, {1, true}, +8},   {11478, {2, false}, +8},
    {13678, {2, false}, +8},  {12030, {0, false}, -4},  {12278, {1, true}, -4},   {12406, {2, false}, -4},
    {14212, {0, false}, -4},
}};
inline constexpr std::array<bank_tap, 14> regen_48_group_3{{
    {13028, {0, false}, +8}, {13524, {1, true}, +8},  {11634, {3, true}, +8},  {14038, {3, true}, +8},
    {12852, {3, true}, +8},  {14402, {1, true}, +8},  {14838, {2, false}, +8}, {15432, {3, true}, -4},
    {15742, {0, false}, -4}, {16028, {1, true}, -4},  {18390, {1, true}, -4},  {16854, {3, true}, -4},
    {17090, {0, false}, -4}, {18986, {3, true}, -4},
}};
inline constexpr std::array<bank_tap, 17> regen_48_group_4{{
    {17730, {2, false}, -4}, {17984, {3, true}, -4},  {18302, {0, false}, -4}, {16252, {2, false}, -4},
    {18858, {2, false}, -4}, {17360, {1, true}, -4},  {19490, {0, false}, -4}, {19694, {1, true}, -4},
    {20052, {2, false}, -4}, {20180, {3, true}, -4},  {20530, {0, false}, +2}, {20816, {1, true}, +2},
    {21116, {2, false}, +2}, {21428, {3, true}, +2},  {21590, {0, false}, +2}, {22006, {1, true}, +2},
    {22468, {2, false}, +2},
}};

// What sets the two programs apart besides their regeneration.
template <int Program>
struct regen_frame;

template <>
struct regen_frame<47> {
    static constexpr std::int32_t reverse_line = -22;
    static constexpr program_tap long_tap = instance(tap_of(22614, -22, {0, false}));
    static constexpr auto const& group_1 = regen_47_group_1;
    static constexpr auto const& group_2 = regen_47_group_2;
    static constexpr auto const& group_3 = regen_47_group_3;
    static constexpr auto const& group_4 = regen_47_group_4;
};

template <>
struct regen_frame<48> {
    static constexpr std::int32_t reverse_line = -40;
    static constexpr program_tap long_tap = instance(tap_of(22596, -40, {3, true}));
    static constexpr auto const& group_1 = regen_48_group_1;
    static constexpr auto const& group_2 = regen_48_group_2;
    static constexpr auto const& group_3 = regen_48_group_3;
    static constexpr auto const& group_4 = regen_48_group_4;
};

// The chains' modulated lines, shared by both programs.
inline constexpr program_tap regen_right_2 = instance(tap_of(262, 4490, {2, false}));
inline constexpr program_tap regen_right_3 = instance(tap_of(426, 4224, {0, false}));
inline constexpr program_tap regen_left_2 = instance(tap_of(210, 3666, {0, false}));
inline constexpr program_tap regen_left_3 = instance(tap_of(378, 3452, {2, false}));

// One device sample of program 47 or 48.
template <int Program, class Context>
[[QELM_PROGRAM_INLINE]] inline void reverse_regen(std::int32_t x, output_pair<std::int32_t>& out,
                                                  Context const& context) noexcept
{
    using frame = regen_frame<Program>;
    constexpr program_tap long_tap = frame::long_tap;
    program_step<Context> const s{context};
    if constexpr (Program == 48)
        s.input(x);

    // Right chain: three stages fed by the bank sum of L(4) samples ago.
    std::int32_t const feed = s.fixed(22, 4);
    std::int32_t const r1 = s.fixed(4596, 102);
    std::int32_t const c1 = div<2>(feed) + div<2>(r1);
    s.write(4596, -c1);
    std::int32_t const m1 = s.template modulated<regen_right_2>();
    std::int32_t const c2 = div<2>(c1) - r1 - div<2>(m1);
    s.write(4490, c2);
    std::int32_t const m2 = s.template modulated<regen_right_2>();
    std::int32_t const m3 = s.template modulated<regen_right_3>();
    std::int32_t const c3 = m2 + div<2>(m3) + div<2>(c2);
    s.write(4224, -c3);
    std::int32_t const m4 = s.template modulated<regen_right_3>();
    std::int32_t const m5 = s.template modulated<long_tap>();

    // Left chain, alike on its own lines.
    std::int32_t const l1 = s.fixed(3794, 124);
    std::int32_t const c4 = div<2>(feed) + div<2>(l1);
    s.write(3794, -c4);
    std::int32_t const m6 = s.template modulated<regen_left_2>();
    std::int32_t const c5 = div<2>(c4) - l1 - div<2>(m6);
    s.write(3666, c5);
    std::int32_t const m7 = s.template modulated<regen_left_2>();
    std::int32_t const m8 = s.template modulated<regen_left_3>();
    std::int32_t const c6 = m7 + div<2>(m8) + div<2>(c5);
    s.write(3452, -c6);
    std::int32_t const m9 = s.template modulated<regen_left_3>();
    std::int32_t const m10 = s.template modulated<long_tap>();
    std::int32_t const m11 = s.template modulated<long_tap>();

    // The regeneration: the far end of the reverse line goes back into it.
    if constexpr (Program == 47) {
        s.write(-2, -(div<2>(m11) + div<2>(x)));
        s.write(frame::reverse_line, div<2>(s.fixed(-2, 18)));
    } else {
        s.write(frame::reverse_line, -div<2>(s.word(0)) - mul_div<3, 4>(m11));
    }

    // The bank through its three stage lines into the bank sum.
    constexpr std::int32_t line = frame::reverse_line;
    std::int32_t const g1 = bank_sum<frame::group_1, line>(s) + div<2>(s.fixed(3070, 2));
    s.write(3070, g1);
    std::int32_t const g2 = mul_div<3, 32>(g1) + bank_sum<frame::group_2, line>(s) + div<2>(s.fixed(3064, 2));
    s.write(3064, g2);
    out.left = mul_div<9, 8>(c6) - mul_div<9, 4>(m9) - mul_div<9, 4>(m10);
    std::int32_t const g3 = mul_div<3, 8>(g2) + bank_sum<frame::group_3, line>(s) + div<2>(s.fixed(3058, 2));
    s.write(3058, g3);
    out.right = mul_div<9, 8>(c3) - mul_div<9, 4>(m4) - mul_div<9, 4>(m5);
    s.write(22, -mul_div<3, 4>(g3) + bank_sum<frame::group_4, line>(s));
}

// One allpass chain on float memory, shared by 47 and 48: a first section on a fixed line, then two on
// modulated lines, each line read before and after its store; -9/4 of the last section's value plus the
// long tap's read, folded as q 9/8 - (p' + m) 9/4.
template <program_tap Second, program_tap Third, program_tap Long, class Step>
[[QELM_PROGRAM_INLINE]] inline float float_regen_chain(Step const& s, float feed, std::int32_t first_line,
                                                       std::uint32_t first_n) noexcept
{
    float const a = s.fixed(first_line, first_n);
    s.write(first_line, (a + feed) * -0.5f);
    float const u0 = a - (a + feed) * 0.25f; // a read again would be a: the store lies L(N) ahead of it
    float const u = s.template modulated<Second>() * 0.5f + u0;
    s.write(Second.b, -u);
    float const t2 = s.template modulated<Second>(); // before the third line's read: slots go in read order
    float const q = (s.template modulated<Third>() * 0.5f + t2) + u * -0.5f;
    s.write(Third.b, -q);
    float const p2 = s.template modulated<Third>();
    return q * 1.125f - (p2 + s.template modulated<Long>()) * 2.25f;
}

// One device sample of program 47 on float memory.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_reverse_regen_47(float x, output_pair<float>& out,
                                                           Context const& context) noexcept
{
    using frame = regen_frame<47>;
    constexpr program_tap long_tap = frame::long_tap;
    constexpr std::int32_t line = frame::reverse_line;
    program_step<Context> const s{context};

    float const feed = s.fixed(22, 4); // both chains take the same value: no store of this sample reaches it
    float const right = float_regen_chain<regen_right_2, regen_right_3, long_tap>(s, feed, 4596, 102);
    float const left = float_regen_chain<regen_left_2, regen_left_3, long_tap>(s, feed, 3794, 124);

    // The regeneration: the far end of the reverse line and the input, halved and negated, through the
    // input line into the line's head.
    float const e = s.template modulated<long_tap>();
    s.write(-2, (e + x) * -0.5f);
    s.write(line, s.fixed(-2, 18) * 0.5f);

    auto const g1 = group_sums<frame::group_1, line>(s);
    constexpr auto const& k1 = group_gains<frame::group_1>;
    float const y1 = g1[1] * k1[1] + g1[0] * k1[0] + s.fixed(3070, 2) * 0.5f;
    s.write(3070, y1);
    auto const g2 = group_sums<frame::group_2, line>(s);
    constexpr auto const& k2 = group_gains<frame::group_2>;
    float const y2 =
        g2[3] * k2[3] + g2[1] * k2[1] + g2[0] * k2[0] + g2[2] * k2[2] + s.fixed(3064, 2) * 0.5f + y1 * 0.09375f;
    s.write(3064, y2);
    out.left = left;
    float const y3 = scaled_in_order<frame::group_3, line>(s) + s.fixed(3058, 2) * 0.5f + y2 * 0.375f;
    s.write(3058, y3);
    out.right = right;
    auto const g4 = group_sums<frame::group_4, line>(s);
    constexpr auto const& k4 = group_gains<frame::group_4>;
    s.write(22, g4[1] * k4[1] + g4[0] * k4[0] + y3 * -0.75f);
}

// One device sample of program 48 on float memory. Its groups are summed in trees of their own, written
// with the taps' length factors.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_reverse_regen_48(float x, output_pair<float>& out,
                                                           Context const& context) noexcept
{
    using frame = regen_frame<48>;
    constexpr program_tap long_tap = frame::long_tap;
    constexpr std::int32_t line = frame::reverse_line;
    program_step<Context> const s{context};
    s.input(x);

    float const feed = s.fixed(22, 4);
    float const right = float_regen_chain<regen_right_2, regen_right_3, long_tap>(s, feed, 4596, 102);
    float const left = float_regen_chain<regen_left_2, regen_left_3, long_tap>(s, feed, 3794, 124);

    s.write(line, x * -0.5f + s.template modulated<long_tap>() * -0.75f);

    auto const r1 = read_rows<frame::group_1, line>(s);
    float const y1 = (((tap<5706>(r1) + tap<4472>(r1)) + tap<4052>(r1)) * -0.25f +
                      (tap<4258>(r1) + tap<2426>(r1)) * 0.125f) +
                     s.fixed(3070, 2) * 0.5f;
    s.write(3070, y1);

    auto const r2 = read_rows<frame::group_2, line>(s);
    float const g1 = (tap<12278>(r2) + tap<12030>(r2)) + (tap<12406>(r2) + tap<14212>(r2));
    float const g2 = ((tap<10028>(r2) + tap<7738>(r2)) + (tap<7098>(r2) + tap<6202>(r2))) + tap<8028>(r2);
    float const g3 =
        (tap<9658>(r2) + tap<7410>(r2)) + ((tap<8944>(r2) + tap<9072>(r2)) + (tap<8474>(r2) + tap<9414>(r2)));
    float const g4 =
        (tap<11478>(r2) + tap<13678>(r2)) + ((tap<10802>(r2) + tap<11028>(r2)) + (tap<10430>(r2) + tap<10218>(r2)));
    float const y2 = ((g1 * -0.25f + ((g2 * 0.03125f + g3 * -0.0625f) + g4 * 0.125f)) + s.fixed(3064, 2) * 0.5f) +
                     y1 * 0.09375f;
    s.write(3064, y2);

    auto const r3 = read_rows<frame::group_3, line>(s);
    float const g5 = ((tap<12852>(r3) + tap<14402>(r3)) + tap<14838>(r3)) +
                     ((tap<11634>(r3) + tap<14038>(r3)) + (tap<13524>(r3) + tap<13028>(r3)));
    float const g6 = ((tap<16854>(r3) + tap<17090>(r3)) + tap<18986>(r3)) +
                     ((tap<16028>(r3) + tap<18390>(r3)) + (tap<15742>(r3) + tap<15432>(r3)));
    float const y3 = ((g5 * 0.125f + s.fixed(3058, 2) * 0.5f) + g6 * -0.25f) + y2 * 0.375f;
    s.write(3058, y3);

    auto const r4 = read_rows<frame::group_4, line>(s);
    float const g7 = ((tap<21590>(r4) + tap<22006>(r4)) + tap<22468>(r4)) +
                     ((tap<21116>(r4) + tap<21428>(r4)) + (tap<20816>(r4) + tap<20530>(r4)));
    float const g8 = ((tap<19694>(r4) + tap<20052>(r4)) + tap<20180>(r4)) +
                     (((tap<18858>(r4) + tap<17360>(r4)) + tap<19490>(r4)) +
                      ((tap<18302>(r4) + tap<16252>(r4)) + (tap<17984>(r4) + tap<17730>(r4))));
    s.write(22, (g7 * 0.5f + g8 * -0.25f) + y3 * -0.75f);

    out.left = left;
    out.right = right;
}

} // namespace mv2

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_47(std::int32_t x, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::reverse_regen<47>(x, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_48(std::int32_t x, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::reverse_regen<48>(x, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_47(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::float_reverse_regen_47(x, *out, *args);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_48(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::float_reverse_regen_48(x, *out, *args);
}

// The plug-in's forms, instantiated with the loops of their range (mv2/int16_loops_34_to_49.cpp,
// mv2/float_loops_34_to_49.cpp).
extern template void mv2_int16_program_47(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_48(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_47(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_48(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
