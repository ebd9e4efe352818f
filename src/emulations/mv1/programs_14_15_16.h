#pragma once

// MV1 programs 14, 15 and 16, "14. 1.0 Sec MEDIUM WARM", "15. 1.0 Sec LARGE BRIGHT" and "16. 1.2 Sec
// MEDIUM WARM": one network with three sets of constants. In programs 14 and 16 the input first passes a
// one-pole smoother; then four diffusion stages on lines -204, -404, -804 and -2542; their result y
// feeds two loops, A and C, each a modulated entry, a stage, a delay, a second stage and a smoother whose
// output of L(2) samples before goes back into the entry with y. L and R mix four modulated reads each,
// taken right after the input is stored, from the loops' entry and middle words and the diffuser.
//
// Program 15 has no smoother and reads the input through its modulated tap in the first stage; program 16
// feeds the first stage the smoother word it has just stored, program 14 the one of L(2) samples before.

#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

// The gains that differ between the three programs: those of the loops' stages (E, Q) and of the outputs.
enum class programs_14_15_16_gains : std::uint8_t {
    program_14, // E = -(w/2) - t/2, Q = t/2 + w/2, outputs a half of halves
    program_15, // E = -t - w/2, Q = w/2 - t/4, outputs quartered
    program_16, // E = -(w/2) - 3t/4, Q = t/2 + w/2, outputs quartered
};

struct programs_14_15_16_column {
    programs_14_15_16_gains gains;
    std::int32_t p;      // the input smoother's word (programs 14 and 16)
    bool smoother_now;   // program 16: the first stage takes M[P] as just stored
    lfo_choice kd1, kd2, kd3;
    std::uint32_t n4;
    lfo_choice kd4;
    std::int32_t a0, a1, a2, a3, a4;
    std::uint32_t na1, na3;
    lfo_choice ka0, ka1, ka2, ka3;
    std::int32_t c0, c1, c2, c3, c4;
    std::uint32_t nc0, nc1, nc2, nc3;
    lfo_choice kc0, kc1, kc2, kc3;
    lfo_choice k1, k2, k3, k4, k5, k6, k7, k8; // the output reads' LFO outputs
    bool shared_output_taps; // o4 and o8 read through tap instances (programs 14 and 16)
};

inline constexpr std::array<programs_14_15_16_column, 3> programs_14_15_16_columns{{
    // 14. 1.0 Sec MEDIUM WARM
    {programs_14_15_16_gains::program_14, 7672, false,
     lfo3_inv, lfo1_inv, lfo1_inv, 1750, lfo3_inv,
     -4296, -6706, -9000, -12142, 7666, 2290, 2678, lfo1_inv, lfo1_inv, lfo3_inv, lfo3_inv,
     -14824, 15932, 13816, 10446, 7660, 2008, 2112, 3366, 2770, lfo1_inv, lfo3_inv, lfo1_inv, lfo1_inv,
     lfo3_inv, lfo2, lfo0, lfo0, lfo0, lfo1_inv, lfo3_inv, lfo2, true},
    // 15. 1.0 Sec LARGE BRIGHT
    {programs_14_15_16_gains::program_15, 0, false,
     lfo1_inv, lfo3_inv, lfo3_inv, 2512, lfo1_inv,
     -5058, -7468, -10162, -13304, 3344, 2690, 3578, lfo3_inv, lfo3_inv, lfo1_inv, lfo1_inv,
     15882, 13810, 10894, 6924, 3338, 2068, 2912, 3966, 3570, lfo3_inv, lfo1_inv, lfo3_inv, lfo3_inv,
     lfo1_inv, lfo0, lfo2, lfo2, lfo2, lfo3_inv, lfo1_inv, lfo0, false},
    // 16. 1.2 Sec MEDIUM WARM
    {programs_14_15_16_gains::program_16, 3888, true,
     lfo3_inv, lfo1_inv, lfo1_inv, 1974, lfo3_inv,
     -4520, -6930, -9624, -12766, 3882, 2690, 3578, lfo1_inv, lfo1_inv, lfo3_inv, lfo3_inv,
     -16348, 14348, 11432, 7462, 3876, 2068, 2912, 3966, 3570, lfo1_inv, lfo3_inv, lfo1_inv, lfo1_inv,
     lfo3_inv, lfo2, lfo0, lfo0, lfo0, lfo1_inv, lfo3_inv, lfo2, true},
}};

// The integer network: each division truncates by itself; e, q, u and y stay unlimited where they are
// used again, z is used as stored.
template <programs_14_15_16_column C, class Reader, class Context>
output_pair<std::int32_t> programs_14_15_16_int16(Reader& reader, Context& context, std::uint32_t write_pos,
                                                  std::int32_t in) noexcept
{
    using gains = programs_14_15_16_gains;
    constexpr auto e_of = [](std::int32_t t, std::int32_t w) {
        if constexpr (C.gains == gains::program_14)
            return -div<2>(w) - div<2>(t);
        else if constexpr (C.gains == gains::program_15)
            return -t - div<2>(w);
        else
            return -div<2>(w) - mul_div<3, 4>(t);
    };
    constexpr auto q_of = [](std::int32_t t, std::int32_t w) {
        if constexpr (C.gains == gains::program_15)
            return div<2>(w) - div<4>(t);
        else
            return div<2>(t) + div<2>(w);
    };
    constexpr program_tap d1 = tap_of(196, -204, C.kd1, true), d2 = tap_of(396, -404, C.kd2, true),
                          d3 = tap_of(734, -804, C.kd3, true), d4 = tap_of(C.n4, -2542, C.kd4, true);
    program_memory const m{context, write_pos};
    m.store(0, in);

    std::int32_t const o1 = read<tap_of(246, C.a0, C.k1)>(m, reader);
    std::int32_t const o2 = read<tap_of(1974, C.a2, C.k2)>(m, reader);
    std::int32_t const o3 = read<tap_of(1356, C.c2, C.k3)>(m, reader);
    std::int32_t const o4 = read<tap_of(284, -404, C.k4, C.shared_output_taps)>(m, reader);
    std::int32_t const o5 = read<tap_of(1606, C.a0, C.k5)>(m, reader);
    std::int32_t const o6 = read<tap_of(684, C.a2, C.k6)>(m, reader);
    std::int32_t const o7 = read<tap_of(602, C.c2, C.k7)>(m, reader);
    std::int32_t const o8 = read<tap_of(1240, -804, C.k8, C.shared_output_taps)>(m, reader);

    if constexpr (C.p != 0) {
        std::int32_t const input = read<input_tap>(m, reader);
        m.store(C.p, div<2>(m.behind(C.p, 2)) + div<2>(input));
    }
    std::int32_t const x1 = read<d1>(m, reader);
    std::int32_t i;
    if constexpr (C.p == 0)
        i = read<input_tap>(m, reader);
    else if constexpr (C.smoother_now)
        i = m[C.p];
    else
        i = m.behind(C.p, 2);
    m.store(-204, -mul_div<5, 8>(x1) - div<2>(i));
    std::int32_t const x2 = read<d2>(m, reader);
    std::int32_t const d1_second = read<d1>(m, reader);
    m.store(-404, -mul_div<5, 8>(x2) - d1_second - mul_div<5, 8>(m[-204]));
    std::int32_t const x3 = read<d3>(m, reader);
    std::int32_t const d2_second = read<d2>(m, reader);
    std::int32_t const z = sat(-d2_second - mul_div<5, 8>(x3) - mul_div<5, 8>(m[-404]));
    m.store(-804, z);
    std::int32_t const d3_second = read<d3>(m, reader);
    std::int32_t const d4_first = read<d4>(m, reader);
    std::int32_t const u = d3_second + (div<2>(d4_first) + mul_div<5, 8>(z));
    m.store(-2542, -u);
    std::int32_t const v = read<d4>(m, reader);

    // Loop A.
    std::int32_t const ta0 = read<tap_of(2406, C.a0, C.ka0)>(m, reader);
    std::int32_t const ta1 = read<tap_of(C.na1, C.a1, C.ka1, true)>(m, reader);
    std::int32_t const ea = e_of(ta0, ta1);
    m.store(C.a1, ea);
    std::int32_t const ta1_second = read<tap_of(C.na1, C.a1, C.ka1, true)>(m, reader);
    m.store(C.a2, div<2>(ea) + ta1_second);
    std::int32_t const ta2 = read<tap_of(3138, C.a2, C.ka2)>(m, reader);
    std::int32_t const ta3 = read<tap_of(C.na3, C.a3, C.ka3, true)>(m, reader);
    std::int32_t const qa = q_of(ta2, ta3);
    m.store(C.a3, -qa);
    std::int32_t const ta3_second = read<tap_of(C.na3, C.a3, C.ka3, true)>(m, reader);
    m.store(C.a4, div<4>(m.behind(C.a4, 2)) + div<2>(mul_div<-3, 4>(qa) + mul_div<3, 2>(ta3_second)));
    std::int32_t const y = mul_div<-27, 16>(u) + mul_div<27, 8>(v);
    m.store(C.a0, y + m.behind(C.a4, 2));

    // Loop C.
    std::int32_t const tc0 = read<tap_of(C.nc0, C.c0, C.kc0)>(m, reader);
    std::int32_t const tc1 = read<tap_of(C.nc1, C.c1, C.kc1, true)>(m, reader);
    std::int32_t const ec = e_of(tc0, tc1);
    m.store(C.c1, ec);
    std::int32_t const tc1_second = read<tap_of(C.nc1, C.c1, C.kc1, true)>(m, reader);
    m.store(C.c2, div<2>(ec) + tc1_second);
    std::int32_t const tc2 = read<tap_of(C.nc2, C.c2, C.kc2)>(m, reader);
    std::int32_t const tc3 = read<tap_of(C.nc3, C.c3, C.kc3, true)>(m, reader);
    std::int32_t const qc = q_of(tc2, tc3);
    m.store(C.c3, -qc);
    std::int32_t const g = read<tap_of(C.nc3, C.c3, C.kc3, true)>(m, reader);
    output_pair<std::int32_t> out;
    if constexpr (C.gains == gains::program_14)
        out = {div<2>(div<2>(o1) + div<2>(o2) + div<2>(o3) + div<2>(o4)),
               div<2>(div<2>(o5) + div<2>(o6) + div<2>(o7) + div<2>(o8))};
    else
        out = {div<4>(o1) + div<4>(o2) + div<4>(o3) + div<4>(o4), div<4>(o5) + div<4>(o6) + div<4>(o7) + div<4>(o8)};
    m.store(C.c4, div<4>(m.behind(C.c4, 2)) + div<2>(mul_div<-3, 4>(qc) + mul_div<3, 2>(g)));
    m.store(C.c0, m.behind(C.c4, 2) + y);
    return out;
}

// The float network: the same reads and stores in the same order, in single precision with its own
// grouping; nothing truncates and nothing is limited.
template <programs_14_15_16_column C, class Reader, class Context>
output_pair<float> programs_14_15_16_float(Reader& reader, Context& context, std::uint32_t write_pos, float in) noexcept
{
    using gains = programs_14_15_16_gains;
    constexpr auto e_of = [](float t, float w) {
        if constexpr (C.gains == gains::program_14)
            return (w + t) * -0.5f;
        else if constexpr (C.gains == gains::program_15)
            return -(w * 0.5f + t);
        else
            return -(w * 0.5f + t * 0.75f);
    };
    constexpr auto q_of = [](float t, float w) {
        if constexpr (C.gains == gains::program_15)
            return w * 0.5f - t * 0.25f;
        else
            return (w + t) * 0.5f;
    };
    constexpr program_tap d1 = tap_of(196, -204, C.kd1, true), d2 = tap_of(396, -404, C.kd2, true),
                          d3 = tap_of(734, -804, C.kd3, true), d4 = tap_of(C.n4, -2542, C.kd4, true);
    program_memory const m{context, write_pos};
    m.store(0, in);

    float const o1 = read<tap_of(246, C.a0, C.k1)>(m, reader);
    float const o2 = read<tap_of(1974, C.a2, C.k2)>(m, reader);
    float const o3 = read<tap_of(1356, C.c2, C.k3)>(m, reader);
    float const o4 = read<tap_of(284, -404, C.k4, C.shared_output_taps)>(m, reader);
    float const o5 = read<tap_of(1606, C.a0, C.k5)>(m, reader);
    float const o6 = read<tap_of(684, C.a2, C.k6)>(m, reader);
    float const o7 = read<tap_of(602, C.c2, C.k7)>(m, reader);
    float const o8 = read<tap_of(1240, -804, C.k8, C.shared_output_taps)>(m, reader);

    if constexpr (C.p != 0) {
        float const input = read<input_tap>(m, reader);
        m.store(C.p, (input + m.behind(C.p, 2)) * 0.5f);
    }
    float const x1 = read<d1>(m, reader);
    float i;
    if constexpr (C.p == 0)
        i = read<input_tap>(m, reader);
    else if constexpr (C.smoother_now)
        i = m[C.p];
    else
        i = m.behind(C.p, 2);
    m.store(-204, -(i * 0.5f + x1 * 0.625f));
    float const x2 = read<d2>(m, reader);
    float const d1_second = read<d1>(m, reader);
    m.store(-404, -(d1_second + (x2 + m[-204]) * 0.625f));
    float const x3 = read<d3>(m, reader);
    float const d2_second = read<d2>(m, reader);
    float const a = d2_second + (x3 + m[-404]) * 0.625f;
    m.store(-804, -a);
    float const d3_second = read<d3>(m, reader);
    float const d4_first = read<d4>(m, reader);
    float const u = d4_first * 0.5f + (d3_second - a * 0.625f);
    m.store(-2542, -u);
    float const v = read<d4>(m, reader);

    // Loop A.
    float const ta0 = read<tap_of(2406, C.a0, C.ka0)>(m, reader);
    float const ta1 = read<tap_of(C.na1, C.a1, C.ka1, true)>(m, reader);
    float const ea = e_of(ta0, ta1);
    m.store(C.a1, ea);
    float const ta1_second = read<tap_of(C.na1, C.a1, C.ka1, true)>(m, reader);
    m.store(C.a2, ta1_second + ea * 0.5f);
    float const ta2 = read<tap_of(3138, C.a2, C.ka2)>(m, reader);
    float const ta3 = read<tap_of(C.na3, C.a3, C.ka3, true)>(m, reader);
    float const qa = q_of(ta2, ta3);
    m.store(C.a3, -qa);
    float const ta3_second = read<tap_of(C.na3, C.a3, C.ka3, true)>(m, reader);
    m.store(C.a4, (ta3_second * 1.5f + qa * -0.75f) * 0.5f + m.behind(C.a4, 2) * 0.25f);
    float const y = v * 3.375f + u * -1.6875f;
    m.store(C.a0, m.behind(C.a4, 2) + y);

    // Loop C.
    float const tc0 = read<tap_of(C.nc0, C.c0, C.kc0)>(m, reader);
    float const tc1 = read<tap_of(C.nc1, C.c1, C.kc1, true)>(m, reader);
    float const ec = e_of(tc0, tc1);
    m.store(C.c1, ec);
    float const tc1_second = read<tap_of(C.nc1, C.c1, C.kc1, true)>(m, reader);
    m.store(C.c2, tc1_second + ec * 0.5f);
    float const tc2 = read<tap_of(C.nc2, C.c2, C.kc2)>(m, reader);
    float const tc3 = read<tap_of(C.nc3, C.c3, C.kc3, true)>(m, reader);
    float const qc = q_of(tc2, tc3);
    m.store(C.c3, -qc);
    float const g = read<tap_of(C.nc3, C.c3, C.kc3, true)>(m, reader);
    m.store(C.c4, (g * 1.5f + qc * -0.75f) * 0.5f + m.behind(C.c4, 2) * 0.25f);
    m.store(C.c0, m.behind(C.c4, 2) + y);

    return {((o3 + o4) + (o2 + o1)) * 0.25f, ((o7 + o8) + (o6 + o5)) * 0.25f};
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_14_15_16(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program >= 14 && Program <= 16);
    constexpr programs_14_15_16_column c = programs_14_15_16_columns[Program - 14];
    if constexpr (std::is_floating_point_v<Sample>)
        return programs_14_15_16_float<c>(reader, context, write_pos, in);
    else
        return programs_14_15_16_int16<c>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
