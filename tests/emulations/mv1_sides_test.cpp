// Which side each MV1 program's first arrivals land on, and their values: an impulse of 0.5 through the
// unit's frame (0 ms predelay: the program takes it one device sample late), hold interpolation at depth
// 0 and size 100 %, where every tap T(N, B, k) reads M[B - L(N)] and L(N) is N / 2. The expected frames
// and words are worked out below from each network's steps, not taken from a run; an exchange of the
// outputs, of two output reads or of the runner's channels moves a first arrival to the other side.

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <vector>

namespace {

using qelm::sarvek::device;

// The first frame of a side that is not 0, and its value; `none` if the side stays silent.
struct arrival {
    std::size_t frame;
    float value;
    bool operator==(arrival const&) const = default;
};
constexpr std::size_t none = ~std::size_t{0};

std::ostream& operator<<(std::ostream& os, arrival const& a)
{
    return os << "frame " << a.frame << ", value " << a.value;
}

// A side's 16-bit word as the frame scales it back.
float word(int w) { return static_cast<float>(w) * (1.0f / 32767.0f); }

struct sides {
    arrival left, right;
};

sides first_arrivals(int program, int mode, std::size_t frames)
{
    unit_rig::rig<device::mv1> r;
    r.program(program - 1).mode(mode).modtype(24).mod_amount(0.0f).size(100.0f).predelay(0.0f).clear_dc();
    std::vector<float> in(frames, 0.0f);
    in[0] = 0.5f;
    auto const out = r.run(in);
    sides s{{none, 0.0f}, {none, 0.0f}};
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (s.left.frame == none && out[i][0] != 0.0f)
            s.left = {i, out[i][0]};
        if (s.right.frame == none && out[i][1] != 0.0f)
            s.right = {i, out[i][1]};
    }
    return s;
}

struct side_case {
    int program;
    sides fixed; // "16bit A/D": the input word 16384
    sides floats; // "Full Float": the input 0.5
};

void expect_sides(std::vector<side_case> const& cases, std::size_t frames)
{
    juce::ScopedNoDenormals flushed;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        auto const fixed = first_arrivals(c.program, 2, frames);
        EXPECT_EQ(fixed.left, c.fixed.left) << "16-bit, left";
        EXPECT_EQ(fixed.right, c.fixed.right) << "16-bit, right";
        auto const floats = first_arrivals(c.program, 8, frames);
        EXPECT_EQ(floats.left, c.floats.left) << "float, left";
        EXPECT_EQ(floats.right, c.floats.right) << "float, right";
    }
}

// Programs 1 to 7. The input stored at frame 1 is x at frame 2 (at frame 3 through the low-pass of
// programs 2, 5 and 7, which halves it first); the three sections make w of it in the same frame, which
// A0 and C0 take at once. L's first arrival is o1 = M[A0 - L(128)], 64 frames on; R's is o7, the read
// of C0 with N 302, 151 frames on; every other output read lies behind a loop tap.
//   16-bit, x = 16384: M[-6] = -8192, M[-126] = 5120, M[-308] = -3200, a = -1600 + 2 (-400) = -2400,
//   w = 8100 + 4050 = 12150; L = (12150 / 2) / 2 = 3037 and R alike (program 7: 12150 / 4 = 3037 too).
//   With x = 8192: w = 4050 + 2025 = 6075, and (6075 / 2) / 2 = 6075 / 4 = 1518.
//   Float, x = 0.5: M[-6] = -0.25, M[-126] = 0.15625, M[-308] = -0.09765625, w = -5.0625 (0.75 M[-308])
//   = 6075 / 16384, and each side 0.25 w; x = 0.25 halves it.
TEST(mv1_sides, programs_1_to_7_arrive_left_from_a0_and_right_from_c0)
{
    float const w = 6075.0f / 16384.0f;
    sides const direct{{66, word(3037)}, {153, word(3037)}};
    sides const direct_float{{66, 0.25f * w}, {153, 0.25f * w}};
    sides const low_pass{{67, word(1518)}, {154, word(1518)}};
    sides const low_pass_float{{67, 0.125f * w}, {154, 0.125f * w}};
    expect_sides({{1, direct, direct_float},
                  {2, low_pass, low_pass_float},
                  {3, direct, direct_float},
                  {4, direct, direct_float},
                  {5, low_pass, low_pass_float},
                  {6, direct, direct_float},
                  {7, low_pass, low_pass_float}},
                 200);
}

} // namespace
