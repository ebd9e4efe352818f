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

using first_arrivals::none;
using first_arrivals::parting;
using first_arrivals::parting_case;
using first_arrivals::side_case;
using first_arrivals::sides;
using first_arrivals::word;

// MV2's program n is its index n.
void expect_sides(std::vector<side_case> const& cases, std::size_t frames)
{
    first_arrivals::expect<qelm::sarvek::device::mv2>(cases, frames, [](int program) { return program; });
}

void expect_partings(std::vector<parting_case> const& cases, std::size_t frames)
{
    first_arrivals::expect_partings<qelm::sarvek::device::mv2>(cases, frames, [](int program) { return program; });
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

// The flanges 50 to 59 read the input line at the program LFOs' delays, stepped once before the first
// frame: a triangle's first value is its rate, which at 100 % size is rate / 256 of a sample. Below 16 the
// fraction is 0 sixteenths and the read is the word just written, the input itself in frame 1 on each
// side; from 16 to 31 (programs 56, 57 and 59) it is one sixteenth, 7 x5 + h over 8 with the midpoint
// h = 81 x5 / 128 (every other point of it still empty): 16-bit (7 * 16384 + 10368) / 8 = 15632, float
// 0.5 (7 + 81 / 128) / 8. Programs 50, 52, 54, 56 and 58 negate both outputs. The next delay lies a
// sixteenth further, so nothing arrives again before the line wraps.
TEST(mv2_sides, the_flanges_give_the_input_on_both_sides_at_once)
{
    std::vector<side_case> cases;
    for (int program = 50; program <= 59; ++program) {
        bool const inverted = program % 2 == 0 && program <= 58;
        bool const sixteenth = program == 56 || program == 57 || program == 59;
        float const sign = inverted ? -1.0f : 1.0f;
        int const w = sixteenth ? 15632 : 16384;
        float const v = sixteenth ? 0.5f * (7.0f + 81.0f / 128.0f) / 8.0f : 0.5f;
        cases.push_back({program, {{1, word(inverted ? -w : w)}, {1, word(inverted ? -w : w)}}, {{1, sign * v}, {1, sign * v}}});
    }
    expect_sides(cases, 400);
}

// Programs 92, 93 and 96 (the input taken at frame 1).
//   92: R's shortest tap is t25 (N 1562, -t/2: frame 782), L's t49 (N 2242, -t/2: frame 1122): -8192
//       each (float -0.25).
//   93: bank 1's p1 (N 2130, -p/32) stores -512 at M[20] in frame 1066; the left diffuser takes it a
//       frame later, c3 = u/2 = -256, c4 = c3/2 = -128 and L = -(c4/2) = 64 (float 1/512). Bank 2's
//       shortest tap q3 (N 10068, -q/8) stores -2048 in frame 5035; then c1 = u/2 = -1024, c2 = -c1/2 = 512
//       and R = c2/2 = 256 (float 1/128).
//   96: 3/2 of R(0, 6) (frame 4) runs through each chain's nine sections, each of which passes the half of
//       its input with a sign turn while its line is empty, and the store takes half the last: 24576 / 2^9
//       = 48 at both outputs' words, read a frame later (frame 5); L = w/4 - w and R alike, -36 (float
//       -36 / 32768).
TEST(mv2_sides, the_multitaps_and_the_wide_stereo_generator_arrive_as_their_taps_lie)
{
    expect_sides({{92, {{1122, word(-8192)}, {782, word(-8192)}}, {{1122, -0.25f}, {782, -0.25f}}},
                  {93, {{1067, word(64)}, {5036, word(256)}}, {{1067, 1.0f / 512.0f}, {5036, 1.0f / 128.0f}}},
                  {96, {{5, word(-36)}, {5, word(-36)}}, {{5, -36.0f / 32768.0f}, {5, -36.0f / 32768.0f}}}},
                 5100);
}

// Where programs 70 to 99 arrive alike on both sides, the frame where the sides part.
//   70 to 89 and 97 to 99: both sides read one tap of the line (the same length and LFO output), so at
//       depth 0 they are one signal.
//   90: 41 frames after the first arrival (frame 7895) the left chain's first line R(660, 82) gives back
//       the -16384 it stored: its sections pass 8192, 12288 and -6144, and L = 3072 (float 0.09375); the
//       right chain's first line is 49 frames long, so R is 0.
//   96: the left chain's first line (N 30) gives back its first store in frame 19: its sections pass
//       12288, 18432 and then halves, and the store is 72, read in frame 20 as L = 72/4 = 18 and
//       R = -72 (float 18 and -72 over 32768); the right chain's first line is N 34.
TEST(mv2_sides, the_delays_ambient_and_wide_stereo_programs_part_where_their_chains_differ)
{
    parting const one_signal{none, 0.0f, 0.0f};
    std::vector<parting_case> cases;
    for (int program = 70; program <= 99; program = program == 89 ? 97 : program + 1)
        cases.push_back({program, one_signal, one_signal});
    expect_partings(cases, 14100);
    expect_partings({{90, {7895, word(3072), 0.0f}, {7895, 0.09375f, 0.0f}},
                     {96, {20, word(18), word(-72)}, {20, 18.0f / 32768.0f, -72.0f / 32768.0f}}},
                    7900);
}

} // namespace
