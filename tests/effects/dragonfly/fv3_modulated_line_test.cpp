// The modulated lines split their read position into whole samples and a fraction with their own
// floor; it must give std::floor's value for every position a modulation can produce, and at the edges
// where truncation and flooring part: negative fractions, the neighbours of whole numbers, signed zeros.

#include "effects/dragonfly/fv3/modulated_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

long library_floor(float q)
{
    return static_cast<long>(std::floor(q));
}

TEST(fv3_modulated_line, floor_to_long_matches_the_library_floor_at_its_edges)
{
    struct edge {
        float q;
        long expected;
    };
    constexpr edge cases[] = {
        {0.0f, 0},      {-0.0f, 0},         {0.5f, 0},          {-0.5f, -1},       {1.0f, 1},
        {-1.0f, -1},    {0.99999994f, 0},   {-0.99999994f, -1}, {-1.0000001f, -2}, {1.0000001f, 1},
        {8388607.5f, 8388607}, {-8388607.5f, -8388608}, {16777216.0f, 16777216}, {-16777216.0f, -16777216},
        // The smallest normal magnitudes: a read position is 0 or at least one float step of 1 times a
        // whole modulation size, never subnormal (which the audio thread's flush-to-zero would bend).
        {1.17549435e-38f, 0}, {-1.17549435e-38f, -1},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fv3::detail::floor_to_long(c.q), c.expected) << c.q;
        EXPECT_EQ(fv3::detail::floor_to_long(c.q), library_floor(c.q)) << c.q;
    }
}

TEST(fv3_modulated_line, floor_to_long_matches_the_library_floor_around_every_whole_position)
{
    // Every whole number a read swings over (two modulation sizes of up to a few thousand samples),
    // with the floats just below and above it.
    for (int n = -5000; n <= 5000; ++n) {
        float const whole = static_cast<float>(n);
        for (float q : {std::nextafter(whole, -1.0e9f), whole, std::nextafter(whole, 1.0e9f), whole + 0.25f, whole - 0.75f})
            ASSERT_EQ(fv3::detail::floor_to_long(q), library_floor(q)) << q;
    }
}

} // namespace
