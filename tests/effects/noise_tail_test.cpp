// The tails of the effects whose slowest parts (DC trackers and blockers, band filters, the last passes
// of a modulated loop) a single impulse barely excites: each bound held against the tail measured after
// a second of noise, at the defaults and at the settings that wake a slower part.

#include "mixer/effect_types.h"
#include "support/tail_kit.h"

#include <gtest/gtest.h>

namespace {

using namespace tail_kit;
namespace p = qelm::parameters;

constexpr std::uint32_t rate = 48000;

TEST(noise_tails, no_bound_is_shorter_than_the_tail_after_noise_nor_grossly_longer)
{
    check_against_noise<22>("Luftikus", [](auto&) {}, 0.3);
    check_against_noise<24>("Pelk Phaser", [](auto&) {}, 0.3);
    check_against_noise<25>("OldPhaser", [](auto&) {}, 0.3);
    check_against_noise<32>("Dragonfly Plate", [](auto&) {}, 0.3);
    check_against_noise<32>("Dragonfly Plate, Tank", [](auto& r) { r.template set<p::df_plate_algorithm>(2.0f); }, 0.3);
    check_against_noise<39>("Track Comp", [](auto&) {}, 0.3);
    check_against_noise<40>("Signal Crusher", [](auto&) {}, 0.3);
    check_against_noise<41>("Qelm Shaper", [](auto&) {}, 0.3);
    check_against_noise<50>("Qelm Reverb", [](auto&) {}, 0.3);
    check_against_noise<50>("Qelm Reverb, Chorus3, spread 100", [](auto& r) {
        r.template set<p::reverb_mod_mode>(3.0f).template set<p::reverb_mod_spread>(100.0f);
    }, 0.3);
    check_against_noise<51>("RazivIred", [](auto&) {}, 0.3);
}

} // namespace
