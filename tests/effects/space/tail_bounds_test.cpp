// The tail each delay and reverb reports to the host: the laws of its bound from the settings, and the
// bound held against the tail measured on an impulse (never shorter, and not far longer where the bound
// is tight).

#include "effects/dragonfly/plate.h"
#include "effects/dragonfly/room_effect.h"
#include "mixer/effect_types.h"
#include "support/tail_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace tail_kit;
namespace p = qelm::parameters;
using qelm::endless_tail;

constexpr std::uint32_t rate = 48000;

// Passes after the first for a 120 dB fall at loop gain g.
double passes(double g)
{
    return 120.0 / (-20.0 * std::log10(std::abs(g)));
}

// The resonant peak of a cookbook low- or high-pass of quality q.
double resonant_peak(double q)
{
    return q <= std::sqrt(0.5) ? 1.0 : q / std::sqrt(1.0 - 1.0 / (4.0 * q * q));
}

TEST(bbd_echo_tail, the_feedback_sets_the_passes_over_the_line_delay_with_the_filters_peaks)
{
    struct feedback_case {
        float feedback; // %
        float resonance;
        double gain;    // of one pass, the filters' peaks included; NaN: endless
    };
    double const q_default = std::pow(10.0, 0.5 / 2.0 - 0.25); // 1
    double const peaks = resonant_peak(q_default) * resonant_peak(q_default);
    feedback_case const cases[] = {
        {50.0f, 0.5f, 0.55 * peaks},                         // fb 0.75: |0.75 x 2.2 - 1.1|
        {50.0f, 0.0f, 0.55},                                 // Q 0.56: no peak
        {-50.0f, 0.0f, 0.55},                                // fb 0.25 inverts as much
        {0.0f, 0.5f, 0.0},                                   // fb 0.5: no feedback, one pass
        {100.0f, 0.5f, std::numeric_limits<double>::quiet_NaN()},  // 1.1: the limiter holds it
        {-100.0f, 0.0f, std::numeric_limits<double>::quiet_NaN()},
    };
    for (auto const& c : cases) {
        effect_rig<2> rig(rate);
        rig.set<p::bbd_echo_feedback>(c.feedback).set<p::bbd_echo_hp_res>(c.resonance).set<p::bbd_echo_lp_res>(c.resonance);
        rig.deliver();
        double const delay = static_cast<double>(rig.fx.line(0).delay_samples()) / rate;
        ASSERT_GT(delay, 0.0);
        if (std::isnan(c.gain)) {
            EXPECT_EQ(rig.tail(), endless_tail) << "feedback " << c.feedback;
            continue;
        }
        double const expected = c.gain == 0.0 ? delay : delay * (1.0 + passes(c.gain));
        EXPECT_NEAR(rig.tail(), std::min(expected, 60.0), 1e-9) << "feedback " << c.feedback << ", res " << c.resonance;
    }
}

TEST(echo_cycles_tail, the_feedback_ratio_sets_the_passes_over_the_line_at_the_tempo)
{
    for (float ratio : {25.0f, 50.0f, 90.0f}) {
        effect_rig<4> rig(rate);
        rig.set<p::echo_cycles_feedback_ratio>(ratio).set<p::echo_cycles_delay_ms>(0.0f).set<p::echo_cycles_delay_beats>(0.5f);
        rig.deliver();
        // Until the ramps have glided from the defaults, the larger ratio still counts.
        wave const silence(rate / 2, 0.0f);
        render(rig.fx, silence, silence);
        // Half a beat at 120 BPM; the band filter's outside level lies below 1, so the ratio is the gain.
        double const g = static_cast<float>(ratio * 0.0099000000000099009);
        EXPECT_NEAR(rig.tail(), 0.25 * (1.0 + passes(g)), 1e-6) << ratio;
    }
    effect_rig<4> louder(rate);
    louder.set<p::echo_cycles_filter_db>(0.0f).set<p::echo_cycles_delay_beats>(0.5f).set<p::echo_cycles_delay_ms>(0.0f);
    louder.deliver();
    effect_rig<4> cut(rate);
    cut.set<p::echo_cycles_filter_db>(24.0f).set<p::echo_cycles_delay_beats>(0.5f).set<p::echo_cycles_delay_ms>(0.0f);
    cut.deliver();
    EXPECT_DOUBLE_EQ(louder.tail(), cut.tail()) << "a cut outside the band never lengthens the bound";
}

TEST(reverb_tail, the_late_decay_doubles_into_the_bound_and_the_slower_low_band_counts)
{
    effect_rig<50> base(rate);
    effect_rig<50> longer(rate);
    longer.set<p::reverb_decay>(3000.0f);
    longer.deliver();
    // The last passes take 1.35 times the set decay.
    EXPECT_NEAR(longer.tail() - base.tail(), 2.0 * 1.5 * 1.35, 1e-5) << "1.5 s more decay, 4.05 s more tail";

    effect_rig<50> low(rate);
    low.set<p::reverb_lf_time_factor>(100.0f); // the low band decays e times slower
    low.deliver();
    EXPECT_NEAR(low.tail() - base.tail(), 2.0 * 1.5 * 1.35 * (std::exp(1.0) - 1.0), 1e-4);

    effect_rig<50> later(rate);
    later.set<p::reverb_predelay>(5.0f);
    later.deliver();
    // Four sixteenths more, each one tempo unit at the internal rate.
    ASSERT_GT(later.fx.predelay_samples(), base.fx.predelay_samples());
    EXPECT_NEAR(later.tail() - base.tail(),
                static_cast<double>(later.fx.predelay_samples() - base.fx.predelay_samples()) / 27000.0, 1e-6);
    // 1.5 s at 1.35 times, doubled, and the longest loop diffuser's own ring: 907 samples at 0.42, its
    // first pass and 15.9 more of 33.6 ms.
    double const ring = 907.0 / 27000.0 * (1.0 + 120.0 / (-20.0 * std::log10(0.42)));
    EXPECT_GT(base.tail(), 2.0 * 1.5 * 1.35 + ring);
    EXPECT_LT(base.tail(), 2.0 * 1.5 * 1.35 + ring + 1.0);
}

TEST(diffuse_delay_tail, the_feedback_is_a_decay_time_of_20_fb_plus_a_millisecond)
{
    effect_rig<51> low(rate);
    low.set<p::diffuse_delay_feedback>(0.0f);
    low.deliver();
    effect_rig<51> fed(rate);
    fed.set<p::diffuse_delay_feedback>(70.0f);
    fed.deliver();
    // fb = 0.004 + 0.996 x^2; the 60 dB time 20 fb + 0.001 s, 1.6 times as long round the loop, doubles
    // to the 120 dB fall.
    EXPECT_NEAR(fed.tail() - low.tail(), 2.0 * 20.0 * 0.996 * 0.49 * 1.6, 1e-4);
    effect_rig<51> full(rate);
    full.set<p::diffuse_delay_feedback>(100.0f);
    full.deliver();
    EXPECT_EQ(full.tail(), qelm::longest_tail_seconds) << "64 s held to the longest figure";
}

TEST(dragonfly_tail, the_decay_doubles_into_the_bound_and_a_hall_follows_its_slowest_band)
{
    effect_rig<31> hall(rate);
    effect_rig<31> slow(rate);
    slow.set<p::df_hall_low_mult>(2.5f);
    slow.deliver();
    EXPECT_NEAR(slow.tail() - hall.tail(), 2.0 * 2.0 * 1.5, 1e-5); // decay 2 s, low band 2.5 x

    effect_rig<32> plate(rate);
    EXPECT_NEAR(plate.tail(), 2.0 * 2.0 + 0.01 + 0.1, 1e-5); // decay 2 s, predelay 10 ms, diffusion
    // At 0.1 s the chains behind the combs ring longer: "Simple"'s longest all-pass, 0.7 a pass over
    // its (347 + 13) reference samples at 25641 Hz, raised to the next prime (677 at 48 kHz).
    effect_rig<32> short_plate(rate);
    short_plate.set<p::df_plate_decay>(0.1f);
    short_plate.deliver();
    double const ring = 140.0 / (-20.0 * std::log10(0.7)) * 677.0 / rate;
    EXPECT_GE(short_plate.tail() - 0.11, ring);
    EXPECT_LE(short_plate.tail() - 0.11, 1.1 * ring);

    effect_rig<30> early(rate);
    effect_rig<30> early_big(rate);
    early_big.set<p::df_er_size>(60.0f);
    early_big.deliver();
    EXPECT_NEAR(early_big.tail() - early.tail(), 0.09 * 4.0, 1e-6); // 20 m to 60 m stretches the taps 3 x
}

// The room's tail past its 10 ms predelay and the early reflections that feed its tank.
double room_ring(float decay, float size, float boost)
{
    effect_rig<33> room(rate);
    room.set<p::df_room_decay>(decay).set<p::df_room_size>(size).set<p::df_room_low_boost>(boost).set<p::df_room_predelay>(10.0f);
    room.deliver();
    return room.tail() - 0.01 - 2.0 * qelm::dragonfly::early_tail_seconds(size);
}

TEST(dragonfly_tail, the_room_follows_its_decay_its_size_and_its_bass_boost)
{
    // Each pass of the tank loses on average what its decays set, base^(size / decay): the ring of
    // a decay twice as long is twice as long.
    auto const at = room_ring;
    EXPECT_NEAR(at(10.0f, 8.0f, 0.0f) / at(5.0f, 8.0f, 0.0f), 2.0, 1e-6);
    // At a short decay the all-passes' own loops ring on at their feedbacks through lines four times
    // as long in a room four times as large: more than twice as long (their decays, raised to the
    // size, take some back).
    EXPECT_GT(at(0.1f, 32.0f, 0.0f), 2.0 * at(0.1f, 8.0f, 0.0f));
    // The boost lifts the loop's low band: longer, and at 100 % in 8 m with a 2 s decay the loop's
    // gain reaches 1 with every all-pass at its worst phase.
    EXPECT_GT(at(2.0f, 8.0f, 60.0f), 2.0 * at(2.0f, 8.0f, 0.0f));
    EXPECT_EQ(at(2.0f, 8.0f, 100.0f), endless_tail);
    EXPECT_TRUE(std::isfinite(at(10.0f, 8.0f, 100.0f))) << "a long decay's boost is the smaller";
}

// The room finds its radius for a box of settings around those handed over, so that a setting moved
// every block finds it anew only once it leaves the box: the box's radius holds every setting inside
// it, its corners and its middle, and lengthens the middle's tail by a quarter at most (near the boost's
// instability, where a loop gain a few percent higher rings far longer, by more).
TEST(dragonfly_tail, a_radius_found_for_a_box_of_room_settings_holds_every_setting_inside_it)
{
    using qelm::dragonfly::room_pole_radius;
    using qelm::dragonfly::room_tail_settings;
    struct box_case {
        room_tail_settings centre;
        double longer; // the most the box lengthens the middle's tail by
        char const* why;
    };
    box_case const cases[] = {
        {{2.0f, 12.0f, 5.0f, 440.0f, 6000.0f, 20.0f}, 1.25, "the defaults"},
        {{0.1f, 32.0f, 0.0f, 440.0f, 16000.0f, 100.0f}, 1.25, "a short decay in a large room: the all-passes ring"},
        {{4.0f, 8.0f, 60.0f, 100.0f, 1000.0f, 50.0f}, 1.6, "a strong boost"},
        {{10.0f, 20.0f, 5.0f, 880.0f, 20000.0f, 0.0f}, 1.25, "the longest decay, undamped"},
    };
    for (double fs : {44100.0, 96000.0}) {
        for (auto const& c : cases) {
            auto const box = qelm::dragonfly::room_tail_box_around(c.centre);
            double const held = room_pole_radius(box, fs);
            ASSERT_LT(held, 1.0) << c.why;
            for (int corner = 0; corner <= 32; ++corner) {
                auto at = c.centre;
                if (corner < 32) {
                    auto const end = [&](int bit) { return (corner & (1 << bit)) != 0 ? box.high : box.low; };
                    at.decay_seconds = end(0).decay_seconds;
                    at.size_metres = end(1).size_metres;
                    at.boost_percent = end(2).boost_percent;
                    at.damp_hz = end(3).damp_hz;
                    at.diffuse_percent = end(4).diffuse_percent;
                }
                EXPECT_TRUE(box.holds(at)) << c.why << ", corner " << corner;
                double const own = room_pole_radius(at, fs);
                EXPECT_GE(held, own) << c.why << ", corner " << corner << " at " << fs << " Hz";
            }
            // Near the circle the tail goes with 1 / (1 - r).
            double const own = room_pole_radius(c.centre, fs);
            EXPECT_LT((1.0 - own) / (1.0 - held), c.longer) << c.why << " at " << fs << " Hz";
        }
    }
    auto const box = qelm::dragonfly::room_tail_box_around(cases[0].centre);
    auto moved = cases[0].centre;
    moved.decay_seconds *= 1.1f;
    EXPECT_FALSE(box.holds(moved)) << "a decay a tenth longer leaves the box";
    moved = cases[0].centre;
    moved.boost_hz *= 1.01f;
    EXPECT_FALSE(box.holds(moved)) << "the boost's corner is the box's own";
}

// The plate likewise for a span of damping corners.
TEST(dragonfly_tail, a_plate_radius_found_for_a_span_of_dampings_holds_every_damping_in_it)
{
    for (bool nested : {false, true})
        for (float hz : {200.0f, 1000.0f, 8000.0f}) {
            double const held = qelm::dragonfly::plate_pole_radius(nested, hz / 1.05f, hz * 1.05f, 48000.0);
            for (int k = 0; k <= 10; ++k) {
                float const at = hz / 1.05f * std::pow(1.05f * 1.05f, static_cast<float>(k) / 10.0f);
                EXPECT_GE(held, qelm::dragonfly::plate_pole_radius(nested, at, at, 48000.0)) << nested << ", " << at << " Hz";
            }
        }
}

TEST(effect_tails, delays_without_a_loop_and_loops_that_hold_report_as_such)
{
    effect_rig<3> sample_delay(rate);
    sample_delay.set<p::sound_delay_main>(250.0f);
    sample_delay.deliver();
    EXPECT_NEAR(sample_delay.tail(), 0.25, 1.0 / rate);

    effect_rig<38> frozen(rate);
    frozen.set<p::fdnverb_feedback>(100.0f);
    frozen.deliver();
    EXPECT_EQ(frozen.tail(), endless_tail);

    effect_rig<5> spring(rate);
    spring.set<p::spring_box_feedback>(0.0f);
    spring.deliver();
    effect_rig<5> spring_fb(rate);
    spring_fb.set<p::spring_box_feedback>(50.0f);
    spring_fb.deliver();
    EXPECT_NEAR(spring_fb.tail() / spring.tail(), 1.0 + passes(0.5), 1e-9) << "one pass, then 20 more at half";
}

TEST(effect_tails, no_bound_is_shorter_than_the_tail_measured_on_an_impulse)
{
    check_against_measurement<2>("BBD, feedback 50 %", [](auto& r) {
        r.template set<p::bbd_echo_feedback>(50.0f).template set<p::bbd_echo_stages>(4.0f);
    }, 0.2); // the filters and the sample-and-hold take more than their peaks allow for
    check_against_measurement<3>("Sample Delay", [](auto& r) { r.template set<p::sound_delay_main>(120.0f); }, 0.95);
    check_against_measurement<4>("Echo Cycles", [](auto& r) {
        r.template set<p::echo_cycles_delay_beats>(0.25f).template set<p::echo_cycles_delay_ms>(0.0f);
    }, 0.5);
    check_against_measurement<5>("Spring Box", [](auto&) {}, 0.3);
    check_against_measurement<50>("Qelm Reverb, 0.5 s", [](auto& r) { r.template set<p::reverb_decay>(500.0f); }, 0.5);
    check_against_measurement<51>("RazivIred", [](auto& r) { r.template set<p::diffuse_delay_feedback>(10.0f); }, 0.3);
    check_against_measurement<31>("Dragonfly Hall, 0.8 s", [](auto& r) { r.template set<p::df_hall_decay>(0.8f); }, 0.3);
    check_against_measurement<33>("Dragonfly Room, 0.8 s", [](auto& r) { r.template set<p::df_room_decay>(0.8f); }, 0.3);
    check_against_measurement<32>("Dragonfly Plate, 0.8 s", [](auto& r) { r.template set<p::df_plate_decay>(0.8f); }, 0.3);
    check_against_measurement<30>("Dragonfly Early, 60 m", [](auto& r) { r.template set<p::df_er_size>(60.0f); }, 0.3);
    check_against_measurement<34>("Zeq 2, decay 50 %", [](auto& r) { r.template set<p::zeq_reverb2_decay>(50.0f); }, 0.2);
    check_against_measurement<38>("FDN Verb, 40 %", [](auto& r) { r.template set<p::fdnverb_feedback>(40.0f); }, 0.1);
    check_against_measurement<29>("Atlantis, 0.1 s", [](auto& r) { r.template set<p::atlantis_decay>(0.1f); }, 0.2);
}

} // namespace
