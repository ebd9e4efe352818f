#pragma once

// The first non-zero output of each side of a unit's program on an impulse of 0.5: hold interpolation
// (modtype 24) at depth 0 and size 100 %, where every tap T(N, B, k) reads M[B - L(N)] with L(N) = N / 2,
// and 0 ms of predelay (the program takes the impulse one device sample late). The sides tests hold
// these to the frames and values that each program's steps give.

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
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
std::vector<unit_rig::stereo> impulse_response(int program, int mode, std::size_t frames)
{
    unit_rig::rig<Unit> r;
    r.program(program).mode(mode).modtype(24).mod_amount(0.0f).size(100.0f).predelay(0.0f).clear_dc();
    // After the impulse the input holds the DC blocker's new low-pass value, so that the blocker hands
    // the program the impulse alone rather than the impulse and its slow decay, which every later frame
    // would carry.
    float const dc = (0.0f - 0.5f) * r->dc_coeff + 0.5f;
    std::vector<float> in(frames, dc);
    in[0] = 0.5f;
    return r.run(in);
}

template <device Unit>
sides measure(int program, int mode, std::size_t frames)
{
    auto const out = impulse_response<Unit>(program, mode, frames);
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

// The first frame at which the two sides differ, and each side's value there: where the first arrivals
// are alike, this is what an exchange of the outputs, of two output reads or of the runner's channels
// moves. `frame` none: the network gives both sides one signal, and they must agree on every frame.
struct parting {
    std::size_t frame;
    float left, right;
    bool operator==(parting const&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, parting const& p)
{
    if (p.frame == none)
        return os << "no parting";
    return os << "frame " << p.frame << ", left " << p.left << ", right " << p.right;
}

struct parting_case {
    int program;
    parting fixed;  // "16bit A/D": the input word 16384
    parting floats; // "Full Float": the input 0.5
};

template <device Unit>
parting first_parting(int program, int mode, std::size_t frames)
{
    auto const out = impulse_response<Unit>(program, mode, frames);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][0] != out[i][1])
            return {i, out[i][0], out[i][1]};
    return {none, 0.0f, 0.0f};
}

// Each case's parting on both engines, over `frames` frames of the impulse response.
template <device Unit>
void expect_partings(std::vector<parting_case> const& cases, std::size_t frames, int (*index_of)(int))
{
    juce::ScopedNoDenormals flushed;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        EXPECT_EQ(first_parting<Unit>(index_of(c.program), 2, frames), c.fixed) << "16-bit";
        EXPECT_EQ(first_parting<Unit>(index_of(c.program), 8, frames), c.floats) << "float";
    }
}

// Where the common part of the two sides at their parting is a long sum of diffused echoes, the case
// holds the parting frame and L - R there, which is what the one asymmetric read gives: on 16 bits in
// whole words (each output term truncated by itself), on floats within 1/64 of itself (the outputs' own
// rounding). An exchange turns the sign.
struct gap_case {
    int program;
    std::size_t frame;
    int fixed_words; // "16bit A/D", L - R in words
    float floats;    // "Full Float", L - R
};

template <device Unit>
void expect_gaps(std::vector<gap_case> const& cases, std::size_t frames, int (*index_of)(int))
{
    juce::ScopedNoDenormals flushed;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        auto const fixed = first_parting<Unit>(index_of(c.program), 2, frames);
        EXPECT_EQ(fixed.frame, c.frame) << "16-bit";
        EXPECT_EQ(std::lround(fixed.left * 32767.0f) - std::lround(fixed.right * 32767.0f), c.fixed_words) << "16-bit";
        auto const floats = first_parting<Unit>(index_of(c.program), 8, frames);
        EXPECT_EQ(floats.frame, c.frame) << "float";
        EXPECT_NEAR(floats.left - floats.right, c.floats, std::abs(c.floats) / 64.0f) << "float";
    }
}

} // namespace first_arrivals
