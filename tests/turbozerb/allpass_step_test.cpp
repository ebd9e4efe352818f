#include "turbozerb/algorithms/allpass_step.h"

#include <gtest/gtest.h>

#include <limits>

namespace qelm::turbozerb {
namespace {

TEST(allpass_step, q27_floors_each_product_and_keeps_the_node_exact)
{
    // 0.5 in, 0.25 read back, gain 0.8: the node and output floor separately.
    auto const step = allpass_step_q27(67108864, 33554432, 107374182);
    EXPECT_EQ(step.node, 93952409);
    EXPECT_EQ(step.output, -41607494);

    // A node past 32 bits is stored wrapped, but the fed-back product uses the exact sum.
    q27 const x = std::numeric_limits<q27>::max();
    auto const wide = allpass_step_q27(x, q27_one, q27_one / 2);
    std::int64_t const exact = std::int64_t{x} + q27_one / 2;
    EXPECT_LT(wide.node, 0);
    EXPECT_EQ(wide.output, static_cast<q27>(q27_one - ((exact * (q27_one / 2)) >> 27)));

    // Floors toward minus infinity: the smallest negative step times a half stays -1.
    EXPECT_EQ(allpass_step_q27(0, -1, q27_one / 2).node, -1);
}

TEST(allpass_step, float_form_is_node_then_output)
{
    auto const step = allpass_step_float(0.5f, 0.25f, 0.8f);
    float const node = 0.5f + 0.8f * 0.25f;
    EXPECT_EQ(step.node, node);
    EXPECT_EQ(step.output, 0.25f - 0.8f * node);
    // Unity magnitude through: an allpass at gain 0 is a plain delay.
    EXPECT_EQ(allpass_step_float(0.3f, -0.7f, 0.0f).output, -0.7f);
}

} // namespace
} // namespace qelm::turbozerb
