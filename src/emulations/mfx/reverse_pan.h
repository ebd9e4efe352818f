#pragma once

// MFX's "57. MULTITAP REVERSE PAN" on both engines, out of line: two multitaps of the input line that swell
// toward their longest reads, sum A (33 reads, gains +1/32 to +1/2) into the cell at 20 for the left side
// and sum B (55 reads, +1/8 to +1/2, ten of its taps shared with A and read again) into the cell at 24 for
// the right, so the swell starts on the left and moves right; each sum goes L(2) later through a
// two-section allpass diffuser, and the right side adds the input itself through the direct tap N 28000.
// The 16-bit body truncates each term on its own; the float body sums each gain group in runs, joined
// from the last run back, as its network groups them.

#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/program_step.h"

#include <cstddef>
#include <cstdint>

namespace qelm::sarvek {

namespace mfx::reverse_pan {

inline constexpr std::int32_t sum_a = 20;
inline constexpr std::int32_t sum_b = 24;
inline constexpr tap direct{28000, 0, 3, true};
inline constexpr tap right_first{134, 4596, 3, true};
inline constexpr tap right_second{242, 4458, 1, true};
inline constexpr std::int32_t left_first = 3862;
inline constexpr std::uint32_t left_first_n = 90;
inline constexpr tap left_second{196, 3768, 1, true};

// Sum A in read order: 7 at +1/32, 6 at -1/16, 7 at +1/8, 7 at -1/4, 6 at +1/2.
inline constexpr tap a_taps[33] = {
    {2130, 0, 1, true}, {2466, 0, 2, false}, {3110, 0, 3, true}, {3724, 0, 0, false},
    {7138, 0, 2, false}, {4886, 0, 1, true}, {5442, 0, 3, true}, {5746, 0, 0, false},
    {5158, 0, 2, false}, {6902, 0, 1, true}, {26224, 0, 3, true}, {7450, 0, 3, true},
    {7778, 0, 0, false}, {8304, 0, 1, true}, {8984, 0, 2, false}, {12070, 0, 1, true},
    {24690, 0, 0, false}, {22222, 0, 2, false}, {10470, 0, 0, false}, {11068, 0, 2, false},
    {11518, 0, 3, true}, {10068, 0, 3, true}, {20422, 0, 3, true}, {18246, 0, 2, false},
    {25562, 0, 0, false}, {10842, 0, 1, true}, {13068, 0, 0, false}, {13718, 0, 2, false},
    {14252, 0, 0, false}, {17130, 0, 2, false}, {15472, 0, 0, false}, {18430, 0, 0, false},
    {16292, 0, 3, true},
};
// Sum B in read order: 19 at +1/8, 20 at -1/4, 16 at +1/2.
inline constexpr tap b_taps[55] = {
    {11518, 0, 3, true}, {11674, 0, 0, false}, {10068, 0, 3, true}, {12318, 0, 2, false},
    {10842, 0, 1, true}, {12892, 0, 3, true}, {13068, 0, 0, false}, {13564, 0, 1, true},
    {13718, 0, 2, false}, {14078, 0, 3, true}, {14252, 0, 0, false}, {14442, 0, 1, true},
    {17130, 0, 2, false}, {15068, 0, 3, true}, {15472, 0, 0, false}, {15782, 0, 1, true},
    {18430, 0, 0, false}, {16292, 0, 3, true}, {16556, 0, 0, false}, {16894, 0, 1, true},
    {14878, 0, 2, false}, {17400, 0, 3, true}, {17770, 0, 0, false}, {18024, 0, 1, true},
    {18342, 0, 3, true}, {16068, 0, 2, false}, {18898, 0, 1, true}, {19026, 0, 2, false},
    {19530, 0, 3, true}, {19734, 0, 0, false}, {20092, 0, 1, true}, {20220, 0, 2, false},
    {20570, 0, 0, false}, {24148, 0, 1, true}, {21156, 0, 2, false}, {21468, 0, 3, true},
    {23430, 0, 3, true}, {22046, 0, 1, true}, {22370, 0, 3, true}, {22508, 0, 0, false},
    {22958, 0, 1, true}, {23092, 0, 2, false}, {21630, 0, 0, false}, {23694, 0, 0, false},
    {20856, 0, 1, true}, {24224, 0, 2, false}, {24558, 0, 3, true}, {24830, 0, 1, true},
    {25032, 0, 2, false}, {25492, 0, 3, true}, {25630, 0, 1, true}, {26092, 0, 2, false},
    {26434, 0, 0, false}, {26756, 0, 1, true}, {27068, 0, 2, false},
};

// Runs of consecutive reads, each summed left to right, joined from the last run back:
// last + (... + (second + first)).
template <std::size_t First, std::size_t... Rest>
[[nodiscard]] inline float joined(float const* t) noexcept
{
    float sum = t[0];
    for (std::size_t i = 1; i < First; ++i)
        sum += t[i];
    t += First;
    auto const add = [&](std::size_t n) {
        float run = t[0];
        for (std::size_t i = 1; i < n; ++i)
            run += t[i];
        sum = run + sum;
        t += n;
    };
    (add(Rest), ...);
    (void)add;
    return sum;
}

} // namespace mfx::reverse_pan

template <class Context>
[[gnu::noinline]] void mfx_int16_program_57(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::reverse_pan;
    using mfx::int16::half;
    using value = std::int32_t;
    program_step const s{context};
    s.input(in);
    // Right diffuser: both sections on modulated lines, the first's output folded into the second's write.
    value const b_old = s.fixed(sum_b, 2);
    value const w1 = -half(s.modulated(right_first)) - half(b_old);
    s.write(right_first.b, w1);
    value const d1 = s.modulated(right_first);
    value const w2 = -d1 - half(s.modulated(right_second)) - half(w1);
    s.write(right_second.b, w2);
    value const right_last = s.modulated(right_second);
    value const v = s.modulated(direct);
    // Left diffuser: a plain first section.
    value const v3 = half(s.fixed(sum_a, 2)) + half(s.fixed(left_first, left_first_n));
    s.write(left_first, -v3);
    value const w4 = half(v3) - s.fixed(left_first, left_first_n) - half(s.modulated(left_second));
    s.write(left_second.b, w4);
    value const left_last = s.modulated(left_second);
    value a = 0;
    std::size_t i = 0;
    for (; i < 7; ++i)
        a += s.modulated(a_taps[i]) / 32;
    for (; i < 13; ++i)
        a -= s.modulated(a_taps[i]) / 16;
    for (; i < 20; ++i)
        a += s.modulated(a_taps[i]) / 8;
    for (; i < 27; ++i)
        a -= s.modulated(a_taps[i]) / 4;
    for (; i < 33; ++i)
        a += half(s.modulated(a_taps[i]));
    s.write(sum_a, a);
    out->left = left_last + half(w4);
    out->right = right_last + half(w2) + v;
    value b = 0;
    for (i = 0; i < 19; ++i)
        b += s.modulated(b_taps[i]) / 8;
    for (; i < 39; ++i)
        b -= s.modulated(b_taps[i]) / 4;
    for (; i < 55; ++i)
        b += half(s.modulated(b_taps[i]));
    s.write(sum_b, b);
}

template <class Context>
[[gnu::noinline]] void mfx_float_program_57(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::reverse_pan;
    program_step const s{context};
    s.input(in);
    float const u1 = s.fixed(sum_b, 2);
    float const s1 = s.modulated(right_first) + u1;
    s.write(right_first.b, s1 * -0.5f);
    float const q1 = s.modulated(right_first);
    float const s2 = (s.modulated(right_second) * 0.5f + q1) + s1 * -0.25f;
    s.write(right_second.b, -s2);
    float const q2 = s.modulated(right_second);
    float const v = s.modulated(direct);
    float const s3 = s.fixed(left_first, left_first_n) + s.fixed(sum_a, 2);
    s.write(left_first, s3 * -0.5f);
    float const q3 = s.fixed(left_first, left_first_n);
    float const s4 = s.modulated(left_second) * 0.5f + (q3 + s3 * -0.25f);
    s.write(left_second.b, -s4);
    float const q4 = s.modulated(left_second);
    float a[33];
    for (std::size_t i = 0; i < 33; ++i)
        a[i] = s.modulated(a_taps[i]);
    s.write(sum_a, (((joined<2, 2, 2>(a + 7) * -0.0625f + joined<2, 2, 3>(a + 13) * 0.125f) +
                     joined<2, 2, 3>(a + 20) * -0.25f) +
                    joined<2, 2, 2>(a + 27) * 0.5f) +
                       joined<7>(a) * 0.03125f);
    out->left = q4 + s4 * -0.5f;
    out->right = (q2 + s2 * -0.5f) + v;
    float b[55];
    for (std::size_t i = 0; i < 55; ++i)
        b[i] = s.modulated(b_taps[i]);
    s.write(sum_b, joined<2, 2, 3, 4, 5>(b + 39) * 0.5f +
                       (joined<2, 2, 3, 4, 5, 4>(b + 19) * -0.25f + joined<2, 2, 3, 4, 5, 3>(b) * 0.125f));
}

} // namespace qelm::sarvek
