#include "effects/dynamics/compressor_1175.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::brandoke::_1175;
using wrapped = qelm::effect_class_t<9>;

// The settled level of a steady overshoot: `over` dB above the threshold comes out at over / ratio.
double settled(double amplitude, double threshold_db, double ratio)
{
    double const over = db(amplitude) - threshold_db;
    return over <= 0.0 ? amplitude : amplitude * std::pow(10.0, -over * (ratio - 1.0) / ratio / 20.0);
}

// "All" starts at ratio 12; the one jump of a square wave from silence moves the running ratio from 0
// one step towards 4 with its 10 us coefficient.
double const all_ratio = 12.0 + 4.0 * (1.0 - std::exp(-1e5 / rate));

struct settle_case {
    char const* what;
    double threshold_db;
    int ratio_index;
    double gain_db;
    double amplitude;
    double expected;
};

TEST(compressor_1175, a_steady_square_settles_at_the_ratio_law)
{
    // The gain settles on its target; once the envelope stands still the target is reached "from
    // below" and the gain exceeds it by one recovery step (e^(1/fs)) every other sample. 1e-6 relative:
    // the float rounding of the output.
    settle_case const cases[] = {
        {"1:4, 14 dB over", -20.0, 0, 0.0, 0.5, 0.1495349},
        {"1:8", -20.0, 1, 0.0, 0.5, settled(0.5, -20.0, 8.0)},
        {"1:12", -20.0, 2, 0.0, 0.5, settled(0.5, -20.0, 12.0)},
        {"1:20", -30.0, 3, 0.0, 0.25, settled(0.25, -30.0, 20.0)},
        {"All: 12 plus the running ratio", -20.0, 4, 0.0, 0.5, settled(0.5, -20.0, all_ratio)},
        {"make-up gain on a compressed wave", -20.0, 0, 6.0, 0.5, settled(0.5, -20.0, 4.0) * std::pow(10.0, 0.3)},
        {"below the threshold nothing changes", -20.0, 0, 0.0, 0.05, 0.05},
        {"an index past the named choices runs as the last, All", -20.0, 9, 0.0, 0.5, settled(0.5, -20.0, all_ratio)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        _1175 fx;
        fx.reset(context);
        fx.set_threshold(c.threshold_db);
        fx.set_ratio(c.ratio_index);
        fx.set_gain(c.gain_db);
        auto const out = render(fx, square(c.amplitude, 100.0, seconds(0.5)));
        for (auto const* x : {&out.l, &out.r}) {
            EXPECT_NEAR(tail_floor(*x, seconds(0.05)), c.expected, 1e-6 * c.expected);
            EXPECT_LE(tail_peak(*x, seconds(0.05)), c.expected * std::exp(1.0 / rate) * (1.0 + 1e-6));
        }
    }
}

TEST(compressor_1175, recovery_after_a_drop_rises_at_8_69_db_per_second_whatever_the_release)
{
    struct recovery_case {
        char const* what;
        double release_ms;
        int oversampling;
    };
    recovery_case const cases[] = {
        {"fast release", 20.0, 0},
        {"slow release", 1000.0, 0},
        {"at 4x the step is per oversampled sample and the slope the same", 250.0, 2},
    };
    std::size_t const drop = seconds(0.5);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        wrapped fx;
        fx.reset(context);
        fx.set(qelm::oversampled_amount_tag{}, c.oversampling);
        fx.set_threshold(-20.0);
        fx.set_release(c.release_ms);
        // 14 dB over, then 6 dB under the threshold: the gain climbs back from about -10.5 dB.
        auto const in = joined(square(0.5, 100.0, drop), square(0.05, 100.0, seconds(0.5)));
        auto const out = render(fx, in);
        // Levels between 50 and 250 ms after the drop, a window in which even the slow release's
        // target lies above the rising gain.
        double const early = peak(out.l, drop + seconds(0.04), drop + seconds(0.06));
        double const late = peak(out.l, drop + seconds(0.24), drop + seconds(0.26));
        EXPECT_NEAR((db(late) - db(early)) / 0.2, 8.6859, 0.1);
    }
}

TEST(compressor_1175, both_channels_get_the_gain_of_the_louder_one)
{
    test_context context;
    _1175 fx;
    fx.reset(context);
    fx.set_threshold(-20.0);
    auto const loud = square(0.5, 100.0, seconds(0.3));
    auto const quiet = scaled(loud, 0.1);
    auto const out = render(fx, quiet, loud);
    EXPECT_NEAR(tail_floor(out.r, 100), 0.1495349, 2e-7);
    EXPECT_NEAR(tail_floor(out.l, 100), 0.01495349, 2e-8);
}

TEST(compressor_1175, attack_time_shapes_the_onset)
{
    // A slow attack lets the onset through for longer: 49 samples into a square at 2000 us the
    // envelope has risen by 1 - e^(-49/96) of the overshoot; at 20 us it is there.
    test_context context;
    _1175 fast;
    _1175 slow;
    for (auto* fx : {&fast, &slow}) {
        fx->reset(context);
        fx->set_threshold(-20.0);
    }
    slow.set_attack(2000.0);
    auto const in = square(0.5, 100.0, seconds(0.01));
    std::size_t const at = seconds(0.001);
    double const over = db(0.5) + 20.0;
    double const slow_env = over * (1.0 - std::exp(-static_cast<double>(at + 1) / (rate * 0.002)));
    EXPECT_NEAR(render(fast, in).l[at], settled(0.5, -20.0, 4.0), 4e-6);
    EXPECT_NEAR(render(slow, in).l[at], 0.5 * std::pow(10.0, -slow_env * 0.75 / 20.0), 1e-6);
}

TEST(compressor_1175, delivery_maps_the_parameters_and_their_future_values)
{
    parameter_bank bank;
    int const channel = 3;
    bank.set<qelm::parameters::_1175_threshold>(-20.0f, channel);
    bank.set<qelm::parameters::_1175_ratio>(1.0f, channel);         // "1:8"
    bank.set<qelm::parameters::_1175_oversampling>(17.0f, channel); // a future choice: "2x"
    test_context context;
    wrapped fx;
    fx.reset(context);
    qelm::effect_delivery<9>::deliver(fx, bank.params(), channel, context);
    EXPECT_EQ(fx.common().choice().exponent, 1u);
    EXPECT_EQ(context.latency, fx.common().latency());
    auto const out = render(fx, square(0.5, 100.0, seconds(0.5)));
    EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), settled(0.5, -20.0, 8.0), 2e-3)
        << "the resampling filters ring on the square's edges";
}

TEST(compressor_1175, silence_stays_silent_and_every_output_is_clean)
{
    test_context context;
    wrapped fx;
    fx.reset(context);
    fx.set(qelm::oversampled_amount_tag{}, 1);
    fx.set_threshold(-60.0);
    fx.set_ratio(4);
    auto const out = render(fx, tone_in_silence(0.2, 0.5), 1);
    EXPECT_TRUE(clean(out.l));
    EXPECT_TRUE(clean(out.r));
    EXPECT_EQ(peak(out.l, 0, 1000), 0.0);
}

} // namespace
