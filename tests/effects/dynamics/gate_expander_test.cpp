#include "effects/dynamics/gate_expander.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::vindrel::gate_expander;

enum mode { gate = 0, expander = 1 };
enum channel { lr = 0, l_only, r_only, sig_l_key_r, sig_r_key_l };

struct settings {
    double threshold_db = -60.0;
    double hysteresis_db = -3.0;
    double attack_ms = 5.0;
    double release_ms = 300.0;
    int mode = gate;
    double range_db = -40.0;
    double sidechain_hz = 70.0;
    double link = 0.0;
    int channels = lr;
};

void configure(gate_expander& fx, settings const& s)
{
    fx.set_threshold(s.threshold_db);
    fx.set_hysteresis(s.hysteresis_db);
    fx.set_attack(s.attack_ms);
    fx.set_release(s.release_ms);
    fx.set_expander(s.mode);
    fx.set_range(s.range_db);
    fx.set_sidechain_frequency(s.sidechain_hz);
    fx.set_link(s.link);
    fx.set_channel_mode(s.channels);
}

stereo run(settings const& s, wave const& l, wave const& r)
{
    test_context context;
    gate_expander fx;
    fx.reset(context);
    configure(fx, s);
    return render(fx, l, r);
}

TEST(gate_expander, a_key_below_the_switching_level_closes_to_exactly_zero_or_exactly_the_range)
{
    auto const quiet = sine(1e-5, 1000.0, seconds(0.2)); // -100 dBFS
    auto const gated = run({.mode = gate}, quiet, quiet);
    for (std::size_t k = 0; k < quiet.size(); ++k)
        ASSERT_EQ(gated.l[k], 0.0f) << k;
    auto const expanded = run({.mode = expander}, quiet, quiet);
    for (std::size_t k = 0; k < quiet.size(); ++k)
        ASSERT_EQ(expanded.l[k], static_cast<float>(static_cast<double>(quiet[k]) * 0.01)) << k;
}

TEST(gate_expander, threshold_and_hysteresis_make_one_switching_level)
{
    // A 1 kHz key passes the high-pass unchanged within 0.1 dB; it opens the gate when its peaks reach
    // 10^((threshold + hysteresis) / 20). Just above that level the key dips below it for much of
    // each cycle, and the gain settles a few percent short of 1.
    struct level_case {
        double threshold_db;
        double hysteresis_db;
        double amplitude;
        bool opens;
    };
    level_case const cases[] = {
        {-40.0, -3.0, 0.0080, true},   // switching level 0.00708
        {-40.0, -3.0, 0.0063, false},
        {-40.0, 0.0, 0.0080, false},   // 0.01
        {-40.0, -12.0, 0.0028, true},  // 0.00251
        {-40.0, -12.0, 0.0022, false},
        {-60.0, -3.0, 0.00080, true},  // about 7.1e-4: the defaults
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold_db << " dB, " << c.hysteresis_db << " dB, " << c.amplitude);
        auto const key = sine(c.amplitude, 1000.0, seconds(0.3));
        auto const out = run({.threshold_db = c.threshold_db, .hysteresis_db = c.hysteresis_db}, key, key);
        if (c.opens)
            EXPECT_GT(tail_peak(out.l, seconds(0.01)), 0.9 * c.amplitude);
        else
            EXPECT_EQ(tail_peak(out.l, seconds(0.3)), 0.0);
    }
}

TEST(gate_expander, the_gain_opens_with_the_attack_and_closes_with_the_release)
{
    // A loud square keeps the high-passed key far above the switching level: from closed the gain is
    // 1 - a^n after n samples. Then a -80 dB square lets it close: each 100 ms the gain falls by
    // e^(-100 / release) once the key's high-pass has rung out.
    for (double attack_ms : {1.0, 5.0, 50.0}) {
        SCOPED_TRACE(attack_ms);
        double const release_ms = 300.0;
        std::size_t const loud_length = seconds(0.5);
        auto const in = joined(square(0.5, 100.0, loud_length), square(1e-4, 100.0, seconds(0.5)));
        auto const out = run({.attack_ms = attack_ms, .release_ms = release_ms}, in, in);
        double const a = std::exp(-1000.0 / (rate * attack_ms));
        for (std::size_t k : {0, 10, 100, 1000}) {
            double const expected = 0.5 * (1.0 - std::pow(a, static_cast<double>(k + 1)));
            EXPECT_NEAR(std::abs(out.l[k]), expected, 1e-6 + 1e-6 * expected) << k;
        }
        double const at_100 = std::abs(out.l[loud_length + seconds(0.1)]);
        double const at_200 = std::abs(out.l[loud_length + seconds(0.2)]);
        EXPECT_NEAR(db(at_200 / at_100), db(std::exp(-100.0 / release_ms)), 1e-4);
    }
}

TEST(gate_expander, an_expander_closes_to_its_range)
{
    auto const in = joined(square(0.5, 100.0, seconds(0.3)), square(1e-4, 100.0, seconds(2.0)));
    for (double range_db : {-60.0, -20.0, 0.0}) {
        SCOPED_TRACE(range_db);
        auto const out = run({.release_ms = 10.0, .mode = expander, .range_db = range_db}, in, in);
        double const floor = std::pow(10.0, range_db / 20.0);
        EXPECT_NEAR(tail_peak(out.l, 100) / 1e-4, floor, 1e-4 * floor);
    }
}

TEST(gate_expander, the_key_high_pass_sits_at_half_the_set_frequency)
{
    // A 20 Hz key of -60 dB: a 20 Hz setting (corner 10 Hz) passes it and the gate opens; at 350 Hz
    // (corner 175 Hz) the 12 dB/octave high-pass takes it 37 dB below the switching level.
    auto const key = sine(0.001, 20.0, seconds(0.5));
    EXPECT_GT(tail_peak(run({.sidechain_hz = 20.0}, key, key).l, seconds(0.05)), 0.95 * 0.001);
    EXPECT_EQ(tail_peak(run({.sidechain_hz = 350.0}, key, key).l, seconds(0.5)), 0.0);
}

TEST(gate_expander, channel_modes_choose_signal_and_key)
{
    // Left loud (opens), right -80 dB (keeps closed), both squares.
    std::size_t const n = seconds(0.3);
    auto const loud = square(0.5, 100.0, n);
    auto const quiet = square(1e-4, 150.0, n);
    struct mode_case {
        char const* what;
        int channels;
        double link;
        double left;  // settled output peak
        double right;
    };
    mode_case const cases[] = {
        {"LR, unlinked: each channel on its own key", lr, 0.0, 0.5, 0.0},
        {"LR, linked: the louder key opens both", lr, 100.0, 0.5, 1e-4},
        {"L: the left channel on both outputs", l_only, 0.0, 0.5, 0.5},
        {"R: the right channel on both, closed by its own key", r_only, 0.0, 0.0, 0.0},
        {"signal left, key right: closed", sig_l_key_r, 0.0, 0.0, 0.0},
        {"signal right, key left: open", sig_r_key_l, 0.0, 1e-4, 1e-4},
        {"an index past the named modes is the last", 9, 0.0, 1e-4, 1e-4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const out = run({.link = c.link, .channels = c.channels}, loud, quiet);
        EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), c.left, 1e-3 * c.left);
        EXPECT_NEAR(tail_peak(out.r, seconds(0.05)), c.right, 1e-3 * c.right);
    }
}

TEST(gate_expander, a_linked_gate_holds_open_through_both_half_cycles_of_a_loud_key)
{
    // A 40 Hz key with a 10 ms release: any half-cycle the detector missed would close the gate by
    // more than 10 dB before the next. Linked towards the louder key magnitude, the gain stays at 1
    // wherever the signal is loud; a link of signed values would hear a channel only while it swings
    // positive (100 %: left loud, right silent) or cancel a key against its opposite (50 %: right
    // = -left).
    struct link_case {
        char const* what;
        double link;
        double right_gain;
    };
    link_case const cases[] = {
        {"100 %, right silent", 100.0, 0.0},
        {"50 %, right in anti-phase", 50.0, -1.0},
        {"100 %, right in anti-phase", 100.0, -1.0},
    };
    auto const left = sine(0.5, 40.0, seconds(0.5));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const right = scaled(left, c.right_gain);
        auto const out = run({.attack_ms = 1.0, .release_ms = 10.0, .link = c.link}, left, right);
        double lowest = 1.0;
        for (std::size_t k = seconds(0.25); k < left.size(); ++k)
            if (std::abs(left[k]) > 0.1)
                lowest = std::min(lowest, static_cast<double>(out.l[k]) / left[k]);
        EXPECT_GT(lowest, 0.99) << "the dips at the zero crossings recover within a millisecond";
    }
}

TEST(gate_expander, an_oversampling_change_keeps_the_gate_open_and_a_reset_closes_it)
{
    // A new oversampling amount changes no signal state: an open gate stays open. A reset (a host
    // preparing again) starts the gate closed, as a new one.
    test_context context;
    auto const in = square(0.5, 100.0, seconds(0.2));
    qelm::effect_class_t<11> fx;
    fx.reset(context);
    render(fx, in);
    fx.set(qelm::oversampled_amount_tag{}, 1);
    auto const out = render(fx, in);
    EXPECT_GT(std::abs(out.l[40]), 0.45) << "past the resampling filters' delay, still open";

    qelm::effect_class_t<11> fresh;
    fresh.reset(context);
    auto const want = render(fresh, in);
    fx.reset(context);
    auto const reset = render(fx, in);
    EXPECT_LT(std::abs(reset.l[40]), 0.25) << "closed, opening";
    EXPECT_EQ(reset.l, want.l);
    EXPECT_EQ(reset.r, want.r);
}

TEST(gate_expander, delivery_defaults_are_an_expander_at_minus_40_db)
{
    parameter_bank bank;
    test_context context;
    qelm::effect_class_t<11> fx;
    fx.reset(context);
    qelm::effect_delivery<11>::deliver(fx, bank.params(), 0, context);
    auto const quiet = sine(1e-5, 1000.0, seconds(0.1));
    auto const out = render(fx, quiet);
    for (std::size_t k = 0; k < quiet.size(); ++k)
        ASSERT_EQ(out.r[k], static_cast<float>(static_cast<double>(quiet[k]) * 0.01)) << k;

    bank.set<qelm::parameters::gate_expander_mode>(0.0f);
    bank.set<qelm::parameters::gate_expander_channel_mode>(2.0f); // "R"
    qelm::effect_delivery<11>::deliver(fx, bank.params(), 0, context);
    auto const mono = render(fx, square(0.5, 100.0, quiet.size()), quiet);
    EXPECT_EQ(mono.l, mono.r);
    EXPECT_LT(peak(mono.l, 0, quiet.size()), 1e-7) << "the quiet right channel on both outputs, closing";
}

TEST(gate_expander, delivered_release_and_channel_mode_set_which_key_closes_what_and_how_fast)
{
    // Left loud until 0.3 s, right loud until 0.6 s (squares of different levels and rates), then both
    // far below the switching level. Through the parameter table: a gate (no floor) that closes with
    // the release once its key has dropped and its high-pass has rung out, on the signal of its mode.
    // Over the 100 ms from 150 ms after the drop the gain falls by e^(-100 / release) exactly.
    namespace p = qelm::parameters;
    struct mode_case {
        int channels;
        float release_ms;
        double left_drop, right_drop; // seconds at which the key of each output drops
        bool left_signal_on_right;    // the right output carries the left input
        bool right_signal_on_left;
    };
    mode_case const cases[] = {
        {lr, 10.0f, 0.3, 0.6, false, false},         {lr, 2500.0f, 0.3, 0.6, false, false},
        {l_only, 75.0f, 0.3, 0.3, true, false},      {r_only, 300.0f, 0.6, 0.6, false, true},
        {sig_l_key_r, 40.0f, 0.6, 0.6, true, false}, {sig_r_key_l, 1200.0f, 0.3, 0.3, false, true},
    };
    auto const left = joined(square(0.5, 100.0, seconds(0.3)), square(1e-4, 100.0, seconds(0.7)));
    auto const right = joined(square(0.4, 150.0, seconds(0.6)), square(2e-4, 150.0, seconds(0.4)));
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.channels << ", release " << c.release_ms << " ms");
        parameter_bank bank;
        bank.set<p::gate_expander_mode>(0.0f);
        bank.set<p::gate_expander_release>(c.release_ms);
        bank.set<p::gate_expander_channel_mode>(static_cast<float>(c.channels));
        test_context context;
        qelm::effect_class_t<11> fx;
        fx.reset(context);
        stereo out{wave(left.size()), wave(left.size())};
        for (std::size_t at = 0; at < left.size(); at += 128) {
            qelm::effect_delivery<11>::deliver(fx, bank.params(), 0, context);
            auto const part = render(fx, wave(left.begin() + at, left.begin() + at + 128),
                                     wave(right.begin() + at, right.begin() + at + 128));
            std::copy(part.l.begin(), part.l.end(), out.l.begin() + at);
            std::copy(part.r.begin(), part.r.end(), out.r.begin() + at);
        }
        wave const& signal_l = c.right_signal_on_left ? right : left;
        wave const& signal_r = c.left_signal_on_right ? left : right;
        double const drop[2] = {c.left_drop, c.right_drop};
        wave const* signal[2] = {&signal_l, &signal_r};
        wave const* output[2] = {&out.l, &out.r};
        for (int side = 0; side < 2; ++side) {
            auto gain = [&](double t) {
                auto const k = static_cast<std::size_t>(std::lround(t * rate));
                return static_cast<double>((*output[side])[k]) / (*signal[side])[k];
            };
            EXPECT_NEAR(gain(drop[side] - 0.01), 1.0, 1e-6) << "side " << side << ": open before its key drops";
            EXPECT_NEAR(db(gain(drop[side] + 0.25) / gain(drop[side] + 0.15)), db(std::exp(-100.0 / c.release_ms)),
                        1e-4)
                << "side " << side;
        }
    }
}

TEST(gate_expander, every_output_is_clean_after_long_closing)
{
    // Ten seconds of a -70 dB key after a loud start: the gate closes towards 0 without a subnormal.
    test_context context;
    gate_expander fx;
    fx.reset(context);
    configure(fx, {.release_ms = 10.0});
    auto const in = joined(square(0.5, 100.0, 1000), sine(3e-4, 1000.0, seconds(10.0)));
    auto const out = render(fx, in, in, 33);
    EXPECT_TRUE(clean(out.l));
    EXPECT_TRUE(clean(out.r));
    EXPECT_EQ(tail_peak(out.l, seconds(1.0)), 0.0);
}

} // namespace
