#pragma once

// The first non-zero output of each side of a unit's program on an impulse of 0.5: hold interpolation
// (modtype 24) at depth 0 and size 100 %, where every tap T(N, B, k) reads M[B - L(N)] with L(N) = N / 2,
// and 0 ms of predelay (the program takes the impulse one device sample late). The sides tests hold
// these to the frames and values that each program's steps give.

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <ostream>
#include <vector>

namespace first_arrivals {

using qelm::sarvek::device;

struct arrival {
    std::size_t frame;
    float value;
    bool operator==(arrival const&) const = default;
};
inline constexpr std::size_t none = ~std::size_t{0};

inline std::ostream& operator<<(std::ostream& os, arrival const& a)
{
    return os << "frame " << a.frame << ", value " << a.value;
}

// A side's 16-bit word as the frame scales it back.
inline float word(int w) { return static_cast<float>(w) * (1.0f / 32767.0f); }

struct sides {
    arrival left, right;
};

// `program` is the unit's program index.
template <device Unit>
sides measure(int program, int mode, std::size_t frames)
{
    unit_rig::rig<Unit> r;
    r.program(program).mode(mode).modtype(24).mod_amount(0.0f).size(100.0f).predelay(0.0f).clear_dc();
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
    int program;  // the program's number
    sides fixed;  // "16bit A/D": the input word 16384
    sides floats; // "Full Float": the input 0.5
};

// Each case on the 16-bit engine and on the float engine; `index_of` turns a program's number into the
// unit's program index.
template <device Unit>
void expect(std::vector<side_case> const& cases, std::size_t frames, int (*index_of)(int))
{
    juce::ScopedNoDenormals flushed;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        auto const fixed = measure<Unit>(index_of(c.program), 2, frames);
        EXPECT_EQ(fixed.left, c.fixed.left) << "16-bit, left";
        EXPECT_EQ(fixed.right, c.fixed.right) << "16-bit, right";
        auto const floats = measure<Unit>(index_of(c.program), 8, frames);
        EXPECT_EQ(floats.left, c.floats.left) << "float, left";
        EXPECT_EQ(floats.right, c.floats.right) << "float, right";
    }
}

} // namespace first_arrivals
