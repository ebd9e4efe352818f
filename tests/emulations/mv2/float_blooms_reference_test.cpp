// MV2's blooms 45 and 49 on float memory held bit for bit to their steps, written out below as their
// documentation gives them rather than read from the generator's table: noise through the plug-in's
// runner and, beside it, through the same frame with the steps in the program's place, in "Full Float"
// with every read modulated at full depth and rate, through the allpass kind (whose slots follow the
// order of the reads) and the spline kind (fractional reads). The generated body and the generator's
// table are one source; a sum regrouped in the table regroups the body with it, and only steps of their
// own part from both.
//
// Program 49 is program 45 with its input read through a modulated tap of nominal length 4000 and every
// line but the input's and the feedback word's 3998 words lower.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// The fifteen chain sections' lines after the first, with their length factors and LFO outputs (45's
// offsets); the first section reads its line plainly, R(-6, 26).
constexpr std::array<read_of, 14> chain{{
    M(-36, 166, k0), M(-206, 232, k2), M(-442, 478, k0), M(-924, 678, k2), M(-1606, 962, k0),
    M(-2572, 1110, k2), M(-3686, 1646, k0), M(-5336, 1998, k2), M(-7338, 2200, k0), M(-9542, 2694, k2),
    M(-12240, 3126, k0), M(-15370, 3682, k2), M(13712, 4002, k0), M(9706, 4166, k2),
}};

output_pair<float> bloom(int program, auto const& s, float x)
{
    // Every offset of 45 but the input's (0) and the feedback word's (22) lies 3998 lower in 49.
    std::int32_t const shift = program == 49 ? 3998 : 0;
    auto const at = [shift](std::int32_t b) { return b == 0 || b == 22 ? b : b - shift; };
    auto const R = [&](std::int32_t b, std::uint32_t n) { return s.D(at(b), n); };
    auto const W = [&](std::int32_t b, float v) { s.store(at(b), v); };
    auto const Mod = [&](read_of r) { return s.M(at(r.x), r.n, r.k); };

    W(0, x);                                                          // 1
    float const v2 = R(4374, 2);                                      // 2
    float const v3 = R(4380, 2);                                      // 3
    float const v4 = program == 49 ? s.M(0, 4000, not1) : R(0, 2);    // 4
    W(4386, (v4 + R(4386, 2)) * 0.5f);                                // 5
    float const v6 = R(4368, 2) * 0.5f + R(22, 2) * -0.25f;           // 6
    W(4368, v6);
    float const v7 = R(-6, 26) * 0.5f + (v6 * 1.5f + R(4386, 2));     // 7
    W(-6, -v7);                                                       // 8
    // Section 2 (steps 9 to 11) takes section 1's second read plainly; sections 3 to 15 (steps 12 to
    // 63) read the line before once more, then their own, and store the negated section value.
    float const v9 = Mod(chain[0]);
    float v = v9 * 0.5f + (R(-6, 26) - v7 * 0.5f);
    W(chain[0].x, -v);
    for (std::size_t j = 1; j < chain.size(); ++j) {
        float const again = Mod(chain[j - 1]);
        float const d = Mod(chain[j]);
        v = d * 0.5f + (again - v * 0.5f);
        W(chain[j].x, -v);
    }
    float const v64 = Mod(chain.back());
    float const v65 = v64 - v * 0.5f;                                 // 65
    s.store(22, -v65);                                                // 66
    // The right output chain, 67 to 74.
    float const v67 = s.M(at(5332), 294, k0);
    float const v68 = v65 - v67 * 0.5f;
    W(5332, v68);
    float const v69 = s.M(at(5332), 294, k0);
    float const v70 = (v68 + R(5536, 86)) * 0.5f + v69;
    W(5536, -v70);
    float const v72 = R(5446, 110) * 0.5f + (R(5536, 86) - v70 * 0.5f);
    W(5446, -v72);
    W(4380, v72 * 0.5f - R(5446, 110));                               // 74
    // The left output chain, 75 to 84, from word 22 as step 66 left it.
    float const v75 = s.M(at(4888), 498, k2);
    float const v76 = v75 * 0.5f + s.mem(22);
    W(4888, -v76);
    output_pair<float> out{};
    out.left = -v2;                                                   // 78
    float const v79 = s.M(at(4888), 498, k2);
    float const v80 = R(4988, 96) * 0.5f + (v79 - v76 * 0.5f);
    W(4988, -v80);
    float const v82 = R(5034, 42) * 0.5f + (R(4988, 96) - v80 * 0.5f);
    W(5034, -v82);
    W(4374, v82 * 0.5f - R(5034, 42));                                // 84
    out.right = -v3;                                                  // 85
    return out;
}

// From cleared memories at 25 %, where the chain's lines are an eighth of their nominal lengths and the
// noise comes round the loop through the feedback word within the run, and at 100 %; both ends of the
// size range from filled memories (expect_steps).
constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 4096}}};

TEST(mv2_float_blooms_reference, blooms_45_and_49_run_bit_for_bit_as_their_steps)
{
    for (int program : {45, 49}) {
        SCOPED_TRACE(program);
        expect_steps(program, runs, [program](auto const& s, auto const&, float x) { return bloom(program, s, x); });
    }
}

} // namespace
