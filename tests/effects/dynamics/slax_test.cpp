#include "effects/dynamics/slax.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::daltrevo::slax;

enum mode { flat = 0, fat1 = 1, fat2 = 2 };

struct settings {
    double gain = 0.0;
    double peak = 0.0;
    double ratio = 5.0;
    int mode = flat;
    double emphasis = 10.0;
};

void configure(slax& fx, settings const& s)
{
    fx.set_gain(s.gain);
    fx.set_peak(s.peak);
    fx.set_ratio(s.ratio);
    fx.set_mode(s.mode);
    fx.set_emphasis(s.emphasis);
}

// Bursts of a 1 kHz sine that start at full level, after enough silence for the effect to go idle.
wave onsets(double amplitude, std::size_t silence_length, int count)
{
    wave x;
    for (int b = 0; b < count; ++b)
        x = joined(joined(x, silence(silence_length)), sine(amplitude, 1000.0, seconds(0.05)));
    return x;
}

TEST(slax, the_curve_table_holds_every_entry_its_lookup_reads)
{
    struct entry {
        int index;
        double value;
    };
    // f(x) = x / (x - 0.6666 x^3 + 0.16666 x^6) below x = 1, x / 0.501 from there; the lookup
    // interpolates up to entry 2001.
    for (auto const e : {entry{1, 1.0000667}, entry{50, 1.1925}, entry{100, 1.9960}, entry{1999, 39.900},
                         entry{2000, 39.920}, entry{2001, 39.940}})
        EXPECT_NEAR(slax::curve(e.index), e.value, 5e-5 * e.value) << e.index;
}

TEST(slax, at_full_output_gain_nothing_reaches_full_scale)
{
    struct limit_case {
        char const* what;
        wave in;
        settings s;
        std::uint32_t rate_factor;
    };
    std::size_t const n = seconds(1.0);
    limit_case const cases[] = {
        {"continuous sine, flat", sine(0.5, 1000.0, n), {.gain = 10.0}, 1},
        {"continuous full-scale square, fat 2", square(1.0, 50.0, n), {.gain = 10.0, .mode = fat2}, 1},
        {"onsets after silence, flat", onsets(0.5, seconds(0.3), 4), {.gain = 10.0}, 1},
        {"onsets after silence, fat 1, high peak", onsets(1.0, seconds(0.3), 4),
         {.gain = 10.0, .peak = 10.0, .mode = fat1}, 1},
        {"onsets at a 4x rate", onsets(0.5, seconds(0.3), 3), {.gain = 10.0}, 4},
        {"single-sample clicks in silence", [] {
             wave x = silence(seconds(1.0));
             for (std::size_t k = 1000; k < x.size(); k += 4801)
                 x[k] = 0.9f;
             return x;
         }(), {.gain = 10.0}, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t block : {std::size_t{1}, std::size_t{128}}) {
            // The effect itself (oversampled, the wrapper's down filter rings above a limited
            // waveform and the wrapper takes that off again after it).
            test_context context(48000 * c.rate_factor);
            slax fx;
            fx.reset(context);
            configure(fx, c.s);
            auto const out = render(fx, c.in, c.in, block);
            EXPECT_LT(peak(out.l, 0, out.l.size()), 1.0) << "block " << block;
            EXPECT_LT(peak(out.r, 0, out.r.size()), 1.0) << "block " << block;
            EXPECT_TRUE(clean(out.l));
        }
    }
}

TEST(slax, idle_it_passes_the_input_times_the_output_gain)
{
    // After a window without signal and with no reduction left, a signal too small to wake the effect
    // passes as x * 10^(gain^2 / 50), bit for bit.
    for (double gain : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(gain);
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.gain = gain});
        auto const in = joined(silence(seconds(0.5)), sine(4e-9, 1000.0, seconds(0.1)));
        auto const out = render(fx, in);
        double const g = std::pow(10.0, gain * gain / 50.0);
        for (std::size_t k = seconds(0.5); k < in.size(); ++k)
            ASSERT_FLOAT_EQ(out.l[k], static_cast<float>(in[k] * g)) << k;
    }
}

TEST(slax, louder_input_comes_out_levelled)
{
    // 20 dB more input gives far less than 20 dB more output, and more side-chain gain (peak)
    // levels harder.
    auto level = [](double amplitude, double peak_setting) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.peak = peak_setting});
        return db(tail_peak(render(fx, sine(amplitude, 1000.0, seconds(3.0))).l, seconds(0.1)));
    };
    double const quiet = level(0.05, 5.0);
    double const loud = level(0.5, 5.0);
    EXPECT_LT(loud - quiet, 15.0);
    EXPECT_GT(loud - quiet, 0.0);
    EXPECT_LT(level(0.5, 10.0), level(0.5, 0.0) - 3.0);
}

TEST(slax, a_loud_first_sample_primes_the_detector)
{
    // Primed, the slow level starts at 1 and the gain factor at 1/2 (about 0.55 after the 20 dB
    // limit); a silent first sample leaves the detector empty and the start untouched.
    auto start = [](float first) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {});
        auto in = sine(0.5, 1000.0, 100);
        in[0] = first;
        auto const out = render(fx, in);
        return out.l[12] / in[12];
    };
    EXPECT_NEAR(start(0.5f), 0.55, 0.02);
    EXPECT_NEAR(start(0.0f), 1.0, 0.001);
}

TEST(slax, an_oversampling_change_keeps_the_detector)
{
    test_context context;
    qelm::effect_class_t<14> fx;
    fx.reset(context);
    configure(fx, {.peak = 8.0});
    render(fx, sine(0.5, 1000.0, seconds(0.5)));
    double const before = fx.gain_factor();
    ASSERT_LT(before, 0.9);
    fx.set(qelm::oversampled_amount_tag{}, 1);
    EXPECT_EQ(fx.gain_factor(), before);
}

TEST(slax, delivery_sets_the_flat_mode_and_the_output_gain)
{
    parameter_bank bank;
    bank.set<qelm::parameters::slax_gain>(5.0f, 4);
    test_context context;
    qelm::effect_class_t<14> fx;
    fx.reset(context);
    qelm::effect_delivery<14>::deliver(fx, bank.params(), 4, context);
    // "Flat" (the parameter's default, not the reset's "Fat 1") leaves equal channels equal and
    // adds no low mid: a quiet idle signal passes as x * 10^(25 / 50).
    auto const in = joined(silence(seconds(0.5)), sine(4e-9, 1000.0, seconds(0.1)));
    auto const out = render(fx, in);
    EXPECT_FLOAT_EQ(out.l.back(), static_cast<float>(in.back() * std::pow(10.0, 0.5)));
    auto const loud = render(fx, sine(0.3, 100.0, seconds(0.3)), sine(0.3, 100.0, seconds(0.3)));
    EXPECT_EQ(loud.l, loud.r);
}

TEST(slax, silence_stays_silent)
{
    for (int m : {flat, fat1, fat2}) {
        test_context context;
        slax fx;
        fx.reset(context);
        configure(fx, {.gain = 10.0, .peak = 10.0, .mode = m});
        auto const out = render(fx, silence(seconds(1.0)), silence(seconds(1.0)), 17);
        EXPECT_LT(peak(out.l, 0, out.l.size()), 1e-5) << m;
        EXPECT_TRUE(clean(out.l));
    }
}

} // namespace
