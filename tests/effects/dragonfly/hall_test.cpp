#include "effects/dragonfly/hall.h"

#include "effects/dragonfly/hall_dsp.h"
#include "support/delay_test_kit.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace delay_kit;
using qelm::dragonfly::hall;
using dragonfly::hall::DragonflyReverbDSP;
namespace p = qelm::parameters;

struct rig : delivery_rig<31, hall> {
    explicit rig(std::uint32_t rate = 48000) : delivery_rig(rate, 0.0) {}
    stereo run(wave const& l, wave const& r, std::size_t block = 128)
    {
        stereo out{wave(l.size()), wave(r.size())};
        for (std::size_t at = 0; at < l.size(); at += block) {
            deliver(); // every block, as the effect host does
            std::size_t const n = std::min(block, l.size() - at);
            auto const part = render(fx, wave(l.begin() + at, l.begin() + at + n), wave(r.begin() + at, r.begin() + at + n), n);
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        return out;
    }
    DragonflyReverbDSP& engine() { return static_cast<DragonflyReverbDSP&>(fx.firewall().engine()); }
};

TEST(dragonfly_hall, settings_arrive_in_the_engines_units)
{
    rig r;
    r.set<p::df_hall_early>(-60.0f).set<p::df_hall_early_send>(-6.0f).set<p::df_hall_late>(0.0f);
    r.set<p::df_hall_predelay>(33.3f).set<p::df_hall_decay>(4.4f).set<p::df_hall_size>(33.0f);
    r.set<p::df_hall_diffuse>(55.5f).set<p::df_hall_spin>(-80.0f).set<p::df_hall_wander>(22.2f);
    r.set<p::df_hall_modulation>(0.0f).set<p::df_hall_low_cut>(45.0f).set<p::df_hall_high_cut>(93.0f);
    r.set<p::df_hall_low_x_over>(72.0f).set<p::df_hall_high_x_over>(105.0f).set<p::df_hall_low_mult>(2.2f);
    r.set<p::df_hall_high_mult>(0.3f).set<p::df_hall_width>(77.7f);
    r.deliver();
    auto& e = r.engine();
    // 440 x 2^((note - 69) / 12)
    auto const hz = [](double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); };
    struct arrival {
        unsigned index;
        double expected, tolerance;
    };
    for (auto const a : {arrival{0, 0.0, 0.0},                 // dry stays 0
                         arrival{hall::early, 0.1, 1e-6},      // 100 x 10^(-60/20)
                         arrival{hall::late, 100.0, 1e-4},     // 0 dB
                         arrival{hall::size, 33.0, 0.0},
                         arrival{hall::width, 77.7, 1e-5},
                         arrival{hall::predelay, 33.3, 1e-5},
                         arrival{hall::diffuse, 55.5, 1e-5},
                         arrival{hall::low_cut, hz(45.0), 1e-3},
                         arrival{hall::low_x_over, hz(72.0), 1e-3},
                         arrival{hall::low_mult, 2.2, 1e-6},
                         arrival{hall::high_cut, hz(93.0), 1e-2},
                         arrival{hall::high_x_over, hz(105.0), 1e-2},
                         arrival{hall::high_mult, 0.3, 1e-6},
                         arrival{hall::spin, 0.0, 0.0},        // below 0.0885 Hz
                         arrival{hall::wander, 22.2, 1e-5},
                         arrival{hall::decay, 4.4, 1e-6},
                         arrival{hall::early_send, 100.0 * std::pow(10.0, -6.0 / 20.0), 1e-4},
                         arrival{hall::modulation, 0.0, 0.0}})
        EXPECT_NEAR(e.getParameterValue(a.index), a.expected, a.tolerance) << a.index;
}

TEST(dragonfly_hall, memory_running_out_silences_the_effect_until_a_reset_rebuilds_it)
{
    wave const impulse = impulse_at(100, 6000);
    struct change {
        char const* what;
        float size, predelay, wander;
    };
    // Settings up to their parameters' largest resize in memory the reset reserved; only larger ones,
    // which the engine takes as they come, still allocate, and memory can run out there.
    for (auto const c : {change{"size", 75.0f, 10.0f, 10.0f}, change{"predelay", 20.0f, 150.0f, 10.0f},
                         change{"wander", 20.0f, 10.0f, 55.0f}}) {
        // The same inputs without the failure, so that the ducking stage follows the same levels.
        rig reference;
        reference.run(seeded_noise(500, 9), seeded_noise(500, 10));
        reference.set<p::df_hall_size>(c.size).set<p::df_hall_predelay>(c.predelay).set<p::df_hall_wander>(c.wander);
        reference.run(seeded_noise(128, 11), seeded_noise(128, 12));
        reference.run(seeded_noise(300, 13), seeded_noise(300, 14));
        reference.fx.reset(reference.context);
        auto const expected = reference.run(impulse, impulse);
        ASSERT_GT(peak(expected.l, 0, 6000), 0.0);

        // Steps of the resize the change sets off (for the size: early core first, then the late core).
        for (long skipped : {0L, 2L, 9L, 20L, 30L}) {
            if (skipped > 0 && std::string(c.what) != "size")
                break;
            SCOPED_TRACE(std::string(c.what) + ", allocations before the failure: " + std::to_string(skipped));
            rig r;
            r.run(seeded_noise(500, 9), seeded_noise(500, 10));
            r.set<p::df_hall_size>(c.size).set<p::df_hall_predelay>(c.predelay).set<p::df_hall_wander>(c.wander);
            {
                failing_array_new::scope failing(skipped);
                auto const out = r.run(seeded_noise(128, 11), seeded_noise(128, 12));
                ASSERT_TRUE(failing.failed());
                EXPECT_EQ(peak(out.l, 0, 128), 0.0);
            }
            EXPECT_TRUE(r.fx.silenced());
            EXPECT_EQ(peak(r.run(seeded_noise(300, 13), seeded_noise(300, 14)).l, 0, 300), 0.0) << "silent until a reset";

            r.fx.reset(r.context);
            EXPECT_FALSE(r.fx.silenced());
            auto const rebuilt = r.run(impulse, impulse);
            EXPECT_EQ(rebuilt.l, expected.l) << "the reset rebuilt both cores and cleared them";
            EXPECT_EQ(rebuilt.r, expected.r);
        }
    }
}

TEST(dragonfly_hall, a_reset_clears_what_non_finite_input_left)
{
    rig r;
    wave bad = seeded_noise(256, 3);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();
    r.run(bad, bad);
    r.fx.reset(r.context);
    auto const out = r.run(impulse_at(0, 4000), impulse_at(0, 4000));
    for (std::size_t i = 0; i < out.l.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
    EXPECT_GT(peak(out.l, 0, 4000), 0.0);
}

TEST(dragonfly_hall, crossovers_at_or_beyond_half_the_rate_keep_the_late_reverb_bounded)
{
    // At 22.05 kHz every high crossover above 11025 Hz, at 1 kHz both crossovers, are held at half the
    // rate; the shelves designed there must neither run away nor ring on at half the rate. Ten seconds
    // of decay make a loop that gains even slightly at half the rate grow without bound.
    struct rate_case {
        std::uint32_t rate;
        float low_x_over;  // note
        float high_x_over; // note
    };
    rate_case const rates[] = {
        {22050, 86.36951f, 131.21309f}, // the largest crossovers: 1200 Hz and 16 kHz
        {22050, 79.34996f, 128.0f},     // the default low, a high one of 12.9 kHz
        {1000, 86.36951f, 131.21309f},
        {1000, 55.349957f, 83.2131f}, // the smallest: 200 Hz and 1 kHz, the high one still beyond
    };
    for (auto const& c : rates) {
        for (bool const dc : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, crossovers " << c.low_x_over << " and " << c.high_x_over
                                            << (dc ? ", DC" : ", noise"));
            rig r(c.rate);
            r.set<p::df_hall_low_x_over>(c.low_x_over).set<p::df_hall_high_x_over>(c.high_x_over);
            r.set<p::df_hall_decay>(10.0f).set<p::df_hall_low_mult>(2.5f).set<p::df_hall_high_mult>(1.2f);
            r.set<p::df_hall_late>(0.0f);
            std::size_t const frames = 20 * static_cast<std::size_t>(c.rate);
            wave const in = dc ? wave(frames, 0.5f) : seeded_noise(frames, 5);
            auto const out = r.run(in, in);
            bool clean = true;
            float top = 0.0f;
            for (auto const* side : {&out.l, &out.r})
                for (float x : *side) {
                    clean = clean && std::isfinite(x) && (x == 0.0f || std::isnormal(x));
                    top = std::max(top, std::abs(x));
                }
            EXPECT_TRUE(clean) << "every sample finite and normal";
            // These settings peak near 5 at 48 kHz, where both crossovers are far below half the rate,
            // and below 9 at these rates; a loop that gains at half the rate passes 40 within seconds.
            EXPECT_LT(top, 20.0f);
        }
    }
}

} // namespace
