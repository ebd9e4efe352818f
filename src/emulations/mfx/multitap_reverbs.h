#pragma once

// MFX's "56. MULTITAP REVERB" on both engines, out of line: no feedback, one input line and 49 reads of it,
// the first 25 for the right side and the other 24 for the left, each side in seven groups from the
// quietest (+1/128, the longest reads) to the loudest (+1/2, the shortest), the sign alternating, so that
// each side's echoes decay. The 16-bit body truncates each read under its own divisor; the float body adds
// in the groupings of its network.

#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/program_step.h"

#include <cstdint>

namespace qelm::sarvek {

namespace mfx::multitap {

// In read order; t1 to t49 are taps[0] to taps[48].
inline constexpr tap taps[49] = {
    {27996, 0, 1, true}, {27936, 0, 2, false}, {27910, 0, 0, false}, {27914, 0, 1, true},
    {27630, 0, 3, true}, {27638, 0, 0, false}, {27498, 0, 0, false}, {27512, 0, 1, true},
    {27352, 0, 2, false}, {27104, 0, 0, false}, {26638, 0, 1, true}, {26370, 0, 3, true},
    {25854, 0, 1, true}, {25312, 0, 3, true}, {24676, 0, 1, true}, {23838, 0, 3, true},
    {22722, 0, 1, true}, {21366, 0, 3, true}, {19670, 0, 1, true}, {17550, 0, 1, true},
    {18900, 0, 0, false}, {10388, 0, 3, true}, {9002, 0, 2, false}, {5448, 0, 3, true},
    {1562, 0, 1, true}, {27972, 0, 0, false}, {27838, 0, 3, true}, {27836, 0, 2, false},
    {27944, 0, 3, true}, {27614, 0, 2, false}, {27708, 0, 1, true}, {27454, 0, 3, true},
    {27238, 0, 1, true}, {27038, 0, 3, true}, {26914, 0, 2, false}, {26578, 0, 0, false},
    {26142, 0, 2, false}, {25454, 0, 0, false}, {24898, 0, 2, false}, {24032, 0, 0, false},
    {23142, 0, 2, false}, {21962, 0, 0, false}, {20320, 0, 2, false}, {18290, 0, 3, true},
    {17826, 0, 2, false}, {13746, 0, 0, false}, {8096, 0, 1, true}, {6082, 0, 0, false},
    {2242, 0, 2, false},
};

// Each side's group sizes, quietest first: right 5, 4, 5, 4, 2, 2, 3; left 6, 3, 3, 4, 4, 2, 2.
inline constexpr int right_groups[7] = {5, 4, 5, 4, 2, 2, 3};
inline constexpr int left_groups[7] = {6, 3, 3, 4, 4, 2, 2};

} // namespace mfx::multitap

template <class Context>
[[gnu::noinline]] void mfx_int16_program_56(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::multitap;
    program_step const s{context};
    s.input(in);
    // Gains 1/128 up to 1/2, each term truncated on its own, + - + - + - + by group.
    auto const side = [&s](int first, int const (&groups)[7]) {
        std::int32_t sum = 0;
        int i = first;
        for (int g = 0; g < 7; ++g) {
            std::int32_t const divisor = 128 >> g;
            for (int k = 0; k < groups[g]; ++k, ++i) {
                std::int32_t const term = s.modulated(taps[i]) / divisor;
                sum += g % 2 == 0 ? term : -term;
            }
        }
        return sum;
    };
    std::int32_t const right = side(0, right_groups);
    out->left = side(25, left_groups);
    out->right = right;
}

template <class Context>
[[gnu::noinline]] void mfx_float_program_56(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::multitap;
    program_step const s{context};
    s.input(in);
    float t[50];
    for (int i = 0; i < 49; ++i)
        t[i + 1] = s.modulated(taps[i]);
    float const left = (((t[46] + t[47]) * -0.25f + (t[45] + ((t[43] + t[42]) + t[44])) * 0.125f) +
                        (t[48] + t[49]) * 0.5f) +
                       ((((t[34] + t[32]) + t[33]) * -0.015625f +
                         ((t[31] + (t[30] + t[29])) + ((t[27] + t[26]) + t[28])) * 0.0078125f) +
                        (((t[37] + t[35]) + t[36]) * 0.03125f + ((t[41] + t[40]) + (t[38] + t[39])) * -0.0625f));
    float const right = (((t[21] + t[22]) * -0.25f + (t[19] + t[20]) * 0.125f) + (t[25] + (t[24] + t[23])) * 0.5f) +
                        ((((t[5] + t[4]) + ((t[2] + t[1]) + t[3])) * 0.0078125f +
                          ((t[9] + (t[8] + t[6])) + t[7]) * -0.015625f) +
                         (((t[14] + t[13]) + ((t[11] + t[10]) + t[12])) * 0.03125f +
                          ((t[18] + t[17]) + (t[15] + t[16])) * -0.0625f));
    *out = {left, right};
}

} // namespace qelm::sarvek
