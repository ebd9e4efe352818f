// The hand-over of the thirteen `turbozerb_*` families to effect 53, read as the effect host reads them.

#include "mixer/effect_types.h"
#include "turbozerb/turbozerb.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using dynamics_kit::parameter_bank;
using dynamics_kit::test_context;
namespace p = qelm::parameters;

// Sets parameter values in a bank, delivers them to a freshly reset effect and checks the fields
// and counters that result. The fixture resets the effect before each test body, and the 2 passed
// to the bank's setters matches the one deliver() hands over.
struct delivery : testing::Test {
    parameter_bank bank;
    test_context context;
    std::unique_ptr<qelm::effect_class_t<53>> fx = std::make_unique<qelm::effect_class_t<53>>();
    delivery() { fx->reset(context); }
    void deliver() { qelm::effect_delivery<53>::deliver(*fx, bank.params(), 2, context); }
};

TEST_F(delivery, the_defaults_set_nothing_up_again)
{
    static_assert(std::is_same_v<qelm::effect_class_t<53>, qelm::turbozerb::effect>);
    // Counts are taken after the fixture's reset, so only work caused by the deliveries can make
    // them differ.
    auto const resets = fx->engine_resets;
    auto const retimes = fx->lfo_retimes;
    deliver();
    deliver();
    EXPECT_EQ(fx->engine_resets, resets);
    EXPECT_EQ(fx->lfo_retimes, retimes);
    EXPECT_EQ(fx->engine_index, 2u);
}

TEST_F(delivery, values_reach_the_effect_in_its_units)
{
    bank.set<p::turbozerb_algorithm>(5.0f, 2);
    bank.set<p::turbozerb_mode>(0.0f, 2);
    bank.set<p::turbozerb_predelay>(250.0f, 2);
    bank.set<p::turbozerb_stereo>(-40.0f, 2);
    bank.set<p::turbozerb_hf>(30.0f, 2);
    bank.set<p::turbozerb_operating_range>(-36.0f, 2);
    bank.set<p::turbozerb_clock>(0.0f, 2);
    deliver();
    // Algorithm 5 in mode 0 gives 5 * 3 + 0 = 15, with three modes to an algorithm.
    EXPECT_EQ(fx->engine_index, 15u);
    EXPECT_EQ(fx->engine.index(), 15u);
    EXPECT_EQ(fx->clock_rate, 8400u);
    EXPECT_FLOAT_EQ(fx->predelay, 0.25f);
    EXPECT_FLOAT_EQ(fx->stereo, -0.4f);
    EXPECT_FLOAT_EQ(fx->hf, 0.3f);
    // The exact 10^(-36/20) is about 0.0158489, outside this tolerance, so the check pins the
    // conversion's own result.
    EXPECT_NEAR(fx->operating_range, 0.0158412, 1e-7);

    // A "future choice" algorithm or mode leaves the engine as it runs, block after block.
    auto const resets = fx->engine_resets;
    bank.set<p::turbozerb_algorithm>(40.0f, 2);
    bank.set<p::turbozerb_mode>(9.0f, 2);
    // Delivering twice also catches a set-up that repeats on unchanged values.
    deliver();
    deliver();
    EXPECT_EQ(fx->engine_resets, resets);
    EXPECT_EQ(fx->engine_index, 15u);
}

} // namespace
