#pragma once

// The tone stage every TurboZerb engine's output passes through: a trapezoidal state-variable filter in
// its bell form, y = G (x + m1 band), both channels side by side with coefficients of their own (Ping
// Pong tunes left and right apart). The gain at the centre is G (1 + m1 / k); DC passes at G.

#include "turbozerb/algorithms.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

// One stereo frame of an engine block, left then right.
struct float_frame {
    float left;
    float right;
};

struct output_filter {
    using pair = std::array<float, 2>; // left, right
    pair a1{};
    pair a2{};
    pair a3{};
    pair m0{};
    pair m1{};
    pair m2{};
    pair s1{};
    pair s2{};

    // The coefficients of algorithm `a` at the internal sample period T, states cleared.
    void set_up(algorithm a, float sample_period) noexcept;

    // Filters `count` frames in place and scales them by G; nothing on a null block or no frames.
    void process(float_frame* frames, std::uint64_t count, float output_gain) noexcept;
};

} // namespace qelm::turbozerb
