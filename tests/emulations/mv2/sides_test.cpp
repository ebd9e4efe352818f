// Which side each MV2 program's first arrivals land on, and their values, on an impulse of 0.5
// (first_arrivals.h): the frames and words are worked out from each program's steps, not taken from a
// run.

#include "emulations/first_arrivals.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using first_arrivals::side_case;
using first_arrivals::sides;
using first_arrivals::word;

// MV2's program n is its index n.
void expect_sides(std::vector<side_case> const& cases, std::size_t frames)
{
    first_arrivals::expect<qelm::sarvek::device::mv2>(cases, frames, [](int program) { return program; });
}

// Programs 70 to 89 read the input line twice at N, one read for each side: both sides give the input
// (taken at frame 1) N / 2 frames on, unchanged. Programs 97 to 99 give it negated after L(4) + L(N),
// through the loop line it enters two frames late.
TEST(mv2_sides, the_delays_give_the_input_on_both_sides_after_their_length)
{
    constexpr std::array<std::pair<int, std::size_t>, 23> lengths{{
        {70, 2344}, {71, 3516}, {72, 4688}, {73, 7032}, {74, 9376}, {75, 9844}, {76, 10312}, {77, 10782},
        {78, 11250}, {79, 11718}, {80, 12188}, {81, 12656}, {82, 13126}, {83, 13594}, {84, 14062},
        {85, 15000}, {86, 15938}, {87, 18282}, {88, 23438}, {89, 28126}, {97, 11718}, {98, 17578}, {99, 23436},
    }};
    std::vector<side_case> cases;
    for (auto const& [program, n] : lengths) {
        bool const regenerated = program >= 97;
        std::size_t const frame = 1 + n / 2 + (regenerated ? 2 : 0);
        float const sign = regenerated ? -1.0f : 1.0f;
        cases.push_back({program, {{frame, word(regenerated ? -16384 : 16384)}, {frame, word(regenerated ? -16384 : 16384)}},
                         {{frame, sign * 0.5f}, {frame, sign * 0.5f}}});
    }
    expect_sides(cases, 14100);
}

// Programs 90, 91, 94 and 95, each on its own reads of the input line (taken at frame 1).
//   90: both chains start from T(0, 15706) (frame 7854): L = -(s9 / 2 + s8) with s4 = -16384, s6 = 8192,
//       s9 = -4096; R = -(s18 / 2 + s19) with s13 = -16384, s15 = 8192, s18 = -4096: 2048 each (float
//       0.0625).
//   91: L = -((s1 + s2 / 2) 21 / 32) from T(0, 10920) (frame 5461), R from T(0, 21838) (frame 10920):
//       -10752 each (float -0.328125).
//   94: the chain of six sections halves and turns the sign of R(0, 2) five times and the last read
//       adds half (frame 2): s14 = 256, L = sat(s14) and R = -s14 (float 0.0078125).
//   95: L = T(0, 600) (frame 301), R = T(0, 300) (frame 151), the input unchanged.
TEST(mv2_sides, the_ambient_pan_thickener_and_stereo_programs_arrive_as_their_reads_lie)
{
    expect_sides({{90, {{7854, word(2048)}, {7854, word(2048)}}, {{7854, 0.0625f}, {7854, 0.0625f}}}}, 7900);
    expect_sides({{91, {{5461, word(-10752)}, {10920, word(-10752)}}, {{5461, -0.328125f}, {10920, -0.328125f}}}}, 11000);
    expect_sides({{94, {{2, word(256)}, {2, word(-256)}}, {{2, 0.0078125f}, {2, -0.0078125f}}},
                  {95, {{301, word(16384)}, {151, word(16384)}}, {{301, 0.5f}, {151, 0.5f}}}},
                 400);
}

} // namespace
