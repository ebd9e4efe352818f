#pragma once

// What the TurboZerb block tests share: the flush-to-zero and denormals-are-zero mode that the mixer
// keeps on the audio thread, and a repeatable noise source for blocks of either number form.

#include "turbozerb/number_formats.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace turbozerb_test {

using qelm::turbozerb::q27;

// Every test body runs in the floating-point mode of the audio thread.
class flushed : public testing::Test {
    juce::ScopedNoDenormals no_denormals_;
};

template <class T>
class flushed_typed : public flushed {};

// Uniform noise in (-amplitude, amplitude), the same run for the same seed.
class noise {
public:
    explicit noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}

    float next(float amplitude = 1.0f)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return amplitude * (static_cast<float>(state_ >> 8) * 0x1p-23f - 1.0f);
    }

    template <std::size_t N>
    std::array<float, N> floats(float amplitude = 1.0f)
    {
        std::array<float, N> out{};
        for (float& v : out)
            v = next(amplitude);
        return out;
    }

    template <std::size_t N>
    std::array<q27, N> q27s(float amplitude = 1.0f)
    {
        std::array<q27, N> out{};
        for (q27& v : out)
            v = qelm::turbozerb::to_q27(next(amplitude));
        return out;
    }

private:
    std::uint32_t state_;
};

} // namespace turbozerb_test
