// The tail each modulation effect reports to the host: its feedback loops and ringing poles as the
// settings make them, held against the tail measured on an impulse.

#include "mixer/effect_types.h"
#include "support/tail_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tail_kit;
namespace p = qelm::parameters;
using qelm::endless_tail;

constexpr std::uint32_t rate = 48000;

// Tails are in seconds and are read without rendering anything, so a changed setting has to be
// delivered by hand before tail() is asked for.
TEST(modulation_tails, feedback_lengthens_the_bound_and_none_leaves_only_the_ringing)
{
    effect_rig<28> chorus(rate);
    effect_rig<28> fed(rate);
    fed.set<p::zelittlechorus_fb>(0.5f);
    fed.deliver();
    EXPECT_GT(chorus.tail(), 0.0);
    EXPECT_GT(fed.tail(), chorus.tail() + 0.05) << "the echo lines come round";

    // Subtracting the two tails cancels whatever feedback does not touch. The -1 stands for the
    // factor (1 + fb) / (1 - fb) at feedback 0, so the untouched rig has to start there. In
    // numbers: ln 1e6 = 13.8 time constants of 3 ms, times 65.67 - 1, makes 2.68 s.
    effect_rig<24> pelk(rate);
    effect_rig<24> pelk_fed(rate);
    pelk_fed.set<p::pelk_phaser_feedback>(0.97f);
    pelk_fed.deliver();
    // The section's slow pole: C2 R (1 + fb) / (1 - fb) at 100 kOhm, 30 nF.
    EXPECT_NEAR(pelk_fed.tail() - pelk.tail(), std::log(1e6) * 30e-9 * 1e5 * (1.97 / 0.03 - 1.0), 1e-6);

    effect_rig<25> phaser(rate);
    effect_rig<25> phaser_fed(rate);
    phaser_fed.set<p::myphaser_feedback>(90.0f);
    phaser_fed.deliver();
    EXPECT_GT(phaser_fed.tail(), phaser.tail());
}

TEST(modulation_tails, the_stereo_tools_ring_no_longer_than_their_filters)
{
    effect_rig<36> tilt(rate);
    EXPECT_GT(tilt.tail(), 0.0);
    EXPECT_LT(tilt.tail(), 0.5);
    effect_rig<35> bub(rate);
    EXPECT_GT(bub.tail(), 0.0125);
    EXPECT_LT(bub.tail(), 1.0);
}

// An empty lambda measures the effect at its defaults. The others raise the feedback first, since
// that is what lengthens a tail and would expose a bound that ignores it. The word `template` is
// needed because the rig's type is itself a template parameter of the lambda.
TEST(modulation_tails, no_bound_is_shorter_than_the_tail_measured_on_an_impulse)
{
    check_against_measurement<28>("Ze Little Chorus, feedback 0.5", [](auto& r) {
        r.template set<p::zelittlechorus_fb>(0.5f);
    }, 0.0);
    check_against_measurement<27>("Ze Big Chorus", [](auto&) {}, 0.0);
    check_against_measurement<24>("Pelk Phaser, feedback 0.97", [](auto& r) {
        r.template set<p::pelk_phaser_feedback>(0.97f);
    }, 0.0);
    check_against_measurement<25>("OldPhaser, feedback 90 %", [](auto& r) {
        r.template set<p::myphaser_feedback>(90.0f);
    }, 0.0);
    check_against_measurement<26>("Ripple Phaser", [](auto&) {}, 0.0);
    check_against_measurement<35>("Stereo Bub 3", [](auto&) {}, 0.0);
    check_against_measurement<36>("Stereo Tilt", [](auto&) {}, 0.0);
    check_against_measurement<52>("Qelm Mod, feedback 30 %, delay 40 %", [](auto& r) {
        r.template set<p::mod_feedback>(30.0f).template set<p::mod_delay_gain>(40.0f);
    }, 0.0);
}

} // namespace
