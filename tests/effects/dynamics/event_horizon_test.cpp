// The envelope-driven clipper: its input gain and ceiling, the release of the envelope that drives
// quiet samples after a loud passage (set by the user or following the overshoot), and silence.

#include "effects/dynamics/event_horizon.h"
#include "support/distortion_rig.h"
#include "support/output_hash.h"
#include "support/transient_console_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fx_kit;
using qelm::brandoke::event_horizon_2;
namespace p = qelm::parameters;

constexpr double rate = 48000.0;

event_horizon_2 make(test_context& context, double threshold, double ceiling, double release_ms = 0.0)
{
    event_horizon_2 fx;
    fx.reset(context);
    fx.set_threshold(threshold);
    fx.set_ceiling(ceiling);
    fx.set_release(release_ms);
    return fx;
}

TEST(event_horizon, no_sample_exceeds_the_ceiling)
{
    struct case_ {
        double threshold, ceiling;
        float bound; // the ceiling's gain as the output rounds it
    };
    case_ const cases[] = {{-10.0, -0.1, 0.9885531f}, {0.0, 0.0, 1.0f}, {-30.0, -20.0, 0.1f}, {0.0, -6.0, 0.50118723f}};
    auto const input = join(join(noise(20000, 2.0f), sine(20000, 50.0, rate, 4.0)), noise(20000, 0.05f));
    for (auto const& c : cases) {
        test_context context(static_cast<std::uint32_t>(rate));
        auto fx = make(context, c.threshold, c.ceiling);
        auto const out = render(fx, input, 100);
        float const highest = std::max(peak(out.left), peak(out.right));
        EXPECT_LE(highest, c.bound) << c.threshold << " / " << c.ceiling;
        EXPECT_GT(highest, c.bound * 0.999f) << "loud input reaches the ceiling";
    }
}

// The effect as its channel slot holds it, its settings delivered from the parameter table (in
// decibels and milliseconds, widened from float).
using slot = distortion_rig::slot_rig<16>;

slot make_slot(float threshold, float ceiling, float release_ms = 0.0f)
{
    slot rig(static_cast<std::uint32_t>(rate));
    rig.parameters.set<p::event_horizon_2_threshold>(threshold);
    rig.parameters.set<p::event_horizon_2_ceiling>(ceiling);
    rig.parameters.set<p::event_horizon_2_release>(release_ms);
    return rig;
}

TEST(event_horizon, below_full_scale_the_input_gain_is_all_it_does)
{
    // The envelope stays below 0 while the raised input stays below 1, so only G acts.
    struct case_ {
        float threshold, ceiling; // G = 10^((ceiling - threshold) / 20): 9.9, 0, -12 and 10 dB
    };
    case_ const cases[] = {{-10.0f, -0.1f}, {0.0f, 0.0f}, {-3.0f, -15.0f}, {-30.0f, -20.0f}};
    for (auto const& c : cases) {
        auto rig = make_slot(c.threshold, c.ceiling);
        double const g = std::exp((static_cast<double>(c.ceiling) - static_cast<double>(c.threshold)) * 0.11512925464970228);
        auto const input = sine(4800, 1000.0, rate, 0.9 / std::max(g, 1.0) * std::min(1.0, std::pow(10.0, c.ceiling / 20.0)));
        auto const out = render_slot(rig, input);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(out.left[i], static_cast<float>(input.left[i] * g)) << c.threshold << " / " << c.ceiling << ", sample " << i;
    }
}

TEST(event_horizon, the_envelope_releases_with_the_set_or_the_overshoot_time)
{
    // Threshold -20 dB under a 0 dB ceiling raises the input tenfold: a burst of 0.5 drives the
    // envelope to 18.0785 ln 5 units above 0. After it, quiet input at 0.01 (0.1 raised) rides on the
    // releasing envelope e_n = v + c^n (e_0 - v), c = exp(-1 / (fs T)), and comes out as
    // 0.1 * 10^(max(e_n, 0) / 20), clipped at 1. The automatic release sets T to 0.008 s per unit of
    // the overshoot it followed, here the settled one at the end of a long burst.
    double const units_per_neper = 8.685889638065037 * 2.08136898;
    double const burst_level = units_per_neper * std::log(5.0);
    auto const quiet = static_cast<float>(0.01f * std::exp(20.0 * 0.11512925464970228));
    double const quiet_level = units_per_neper * std::log(static_cast<double>(quiet));

    struct case_ {
        char const* what;
        float release_ms;
        double release_seconds;
    };
    case_ const cases[] = {
        {"set to 100 ms", 100.0f, 0.1},
        {"set to 1200 ms", 1200.0f, 1.2},
        {"automatic", 0.0f, 0.008 * burst_level},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto rig = make_slot(-20.0f, 0.0f, c.release_ms);
        render_slot(rig, constant(static_cast<std::size_t>(4.0 * rate), 0.5f, -0.5f));
        auto const out = render_slot(rig, constant(static_cast<std::size_t>(2.0 * rate), 0.01f, -0.01f), 73);

        double const k = std::exp(-1.0 / (rate * c.release_seconds));
        int checked = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            double const e = quiet_level + std::pow(k, static_cast<double>(i + 1)) * (burst_level - quiet_level);
            double const want = std::min(quiet * std::exp(std::max(e, 0.0) * 0.11512925464970228), 1.0);
            ASSERT_NEAR(out.left[i], want, 2e-6 * want + 1e-7) << "sample " << i;
            ASSERT_EQ(out.right[i], -out.left[i]);
            checked += want > 0.11 && want < 0.99;
        }
        EXPECT_GT(checked, 100) << "the release must pass through the range between clip and rest";
    }
}

TEST(event_horizon, silence_stays_silence)
{
    // From a fresh reset, and after loud input in both release modes: exact zeros, no NaN.
    for (double release : {0.0, 50.0}) {
        test_context context(static_cast<std::uint32_t>(rate));
        auto fx = make(context, -10.0, -0.1, release);
        auto const silence = constant(5000, 0.0f, 0.0f);
        EXPECT_EQ(first_nonzero(render(fx, silence)), -1);
        render(fx, noise(5000, 3.0f));
        auto const after = render(fx, silence, 17);
        EXPECT_EQ(first_nonzero(after), -1) << "release " << release;
        EXPECT_EQ(first_unclean(after), -1);
        // Signal returns: the envelope follows it again.
        auto const again = render(fx, sine(480, 1000.0, rate, 0.05));
        EXPECT_NEAR(peak(again.left), 0.05 * std::pow(10.0, 9.9 / 20.0), 2e-3);
    }
}

TEST(event_horizon, survives_every_oversampling_choice_and_block_size)
{
    using wrapped = qelm::oversampled<event_horizon_2, std::true_type, float>;
    auto const input = join(join(noise(3000, 4.0f), constant(3000, 0.0f, 0.0f)), sine(3000, 15000.0, rate, 1.5));
    for (int choice : {0, 4, 16, 29}) {
        for (unsigned block : {1u, 61u, 128u}) {
            test_context context(static_cast<std::uint32_t>(rate));
            wrapped fx;
            fx.reset(context);
            fx.set(qelm::oversampled_amount_tag{}, choice);
            fx.set_threshold(-30.0);
            fx.set_ceiling(0.0);
            auto const out = render(fx, input, block);
            EXPECT_EQ(first_unclean(out), -1) << "choice " << choice << ", block " << block;
        }
    }
}

// The exact output of the slot over loud and quiet noise, with fixed and automatic release, settings
// moved mid-stream and oversampling switched on and changed, in calls of 1, 7, 64 and 333 frames.
// Pinned on the straightforward per-sample loop: a faster body must keep every bit.
TEST(event_horizon, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<16>;
    using change = output_hash::rig_change<rig>;
    auto const settings = [](float threshold, float ceiling, float release_ms, float oversampling) {
        return [=](rig& r) {
            r.parameters.set<p::event_horizon_2_threshold>(threshold);
            r.parameters.set<p::event_horizon_2_ceiling>(ceiling);
            r.parameters.set<p::event_horizon_2_release>(release_ms);
            r.parameters.set<p::event_horizon_2_oversampling>(oversampling);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 2.5f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.5f, 23);
    std::vector<change> const runs[] = {
        {},
        {{0, settings(-12.0f, -0.1f, 0.0f, 0.0f)}},
        {{0, settings(-6.0f, -3.0f, 50.0f, 0.0f)}, {2000, settings(-20.0f, -3.0f, 0.0f, 0.0f)},
         {4000, settings(-20.0f, -1.0f, 400.0f, 0.0f)}},
        {{0, settings(-10.0f, -0.5f, 0.0f, 6.0f)}, {3000, settings(-3.0f, 0.0f, 5.0f, 1.0f)}},
    };
    auto const hash = output_hash::hash_runs<16>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xf89d995a1531fb1bull) << std::hex << hash;
}

} // namespace
