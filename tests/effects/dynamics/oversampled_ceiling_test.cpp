// The limiter's and the clipper's ceilings at the output of the oversampling wrapper: the down filter
// rings above the edges they make, and the wrapper takes that overshoot off again without touching
// any sample within the ceiling. The shaper names no ceiling and keeps the filter's output as it is.

#include "effects/dynamics/event_horizon.h"
#include "effects/dynamics/slax.h"
#include "effects/dynamics/waveshaper.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <tuple>

namespace {

using namespace dynamics_kit;
using qelm::oversampled_amount_tag;
using qelm::plugin_context;
using qelm::xspan;

// The wrapper's own filters and nothing after them: what the down filter alone gives back.
template <class FX>
class unheld {
public:
    void reset(plugin_context& context)
    {
        common_.reset(context, [this](plugin_context& inner) { effect.reset(inner); });
    }
    void set(oversampled_amount_tag, int value)
    {
        common_.set(qelm::oversampling_choice_of(value), [this](plugin_context& inner) { effect.reset(inner); });
    }
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        common_.process<true>(outs, ins, samples,
                              [this](xspan<float*> o, xspan<float const*> i, unsigned n) { effect.process(o, i, n); });
    }

    FX effect;

private:
    qelm::oversampled_common<float> common_{true};
};

template <class FX>
using wrapped = qelm::oversampled<FX, std::true_type, float>;

// The same settings applied to the bare effect, the wrapper and the unheld path.
template <class FX>
using configure = std::function<void(FX&)>;

bool bits_equal(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Index of the first sample whose bits differ, or -1.
long first_difference(wave const& a, wave const& b)
{
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!bits_equal(a[k], b[k]))
            return static_cast<long>(k);
    return -1;
}

struct paths {
    stereo held;   // the wrapper
    stereo unheld; // the wrapper's filters alone
    stereo bare;   // the effect at the host rate, no wrapper
};

template <class FX>
paths render_paths(int amount, std::uint32_t host_rate, configure<FX> const& settings, wave const& in)
{
    test_context context(host_rate);
    wrapped<FX> held;
    held.reset(context);
    held.set(oversampled_amount_tag{}, amount);
    settings(held);
    unheld<FX> filters_only;
    filters_only.reset(context);
    filters_only.set(oversampled_amount_tag{}, amount);
    settings(filters_only.effect);
    FX bare;
    bare.reset(context);
    settings(bare);
    // An odd block, so that the wrapper's pieces and the host's blocks do not line up.
    return {render(held, in, in, 100), render(filters_only, in, in, 100), render(bare, in, in, 100)};
}

// Every output sample within the ceiling; those the down filter left within it unchanged, bit for
// bit; the rest exactly at the ceiling with their sign. Off, the wrapper is the bare effect.
void check_held(paths const& p, int amount, float ceiling)
{
    for (auto [held, unheld, bare] : {std::tie(p.held.l, p.unheld.l, p.bare.l), std::tie(p.held.r, p.unheld.r, p.bare.r)}) {
        ASSERT_LE(peak(held, 0, held.size()), ceiling) << std::setprecision(9) << "ceiling " << ceiling;
        for (std::size_t k = 0; k < held.size(); ++k) {
            if (amount == 0)
                ASSERT_TRUE(bits_equal(held[k], bare[k])) << "off, sample " << k;
            else if (std::abs(unheld[k]) <= ceiling)
                ASSERT_TRUE(bits_equal(held[k], unheld[k])) << "sample " << k << ": " << held[k] << " != " << unheld[k];
            else
                ASSERT_EQ(held[k], std::copysign(ceiling, unheld[k])) << "sample " << k;
        }
    }
}

constexpr int named_amounts = qelm::oversampling_named_choices;
// The smallest overshoot these inputs show after any down filter is about 0.3 dB; a case below this
// would not show whether the ceiling is held.
constexpr double least_overshoot = 1.02;

TEST(oversampled_ceiling, the_limiter_output_stays_below_full_scale_at_every_amount)
{
    // The safety limiter keeps every output below full scale: the largest float below 1, whatever
    // the gain, side chain or colour. A full-scale square at +40 dB of output gain is limited to
    // flat tops, and each down filter rings above them.
    float const ceiling = std::nextafter(1.0f, 0.0f);
    struct case_ {
        char const* what;
        int mode;
        double peak;
        std::uint32_t rate;
    };
    case_ const cases[] = {
        {"flat", 0, 0.0, 48000}, {"fat 1", 1, 0.0, 48000}, {"fat 2, peak 10", 2, 10.0, 48000}, {"flat, 44.1 kHz", 0, 0.0, 44100}};
    auto const in = square(1.0, 100.0, seconds(0.25));
    for (auto const& c : cases) {
        for (int amount = 0; amount < named_amounts; ++amount) {
            SCOPED_TRACE(testing::Message() << c.what << ", amount " << amount);
            configure<qelm::daltrevo::slax> const settings = [&](qelm::daltrevo::slax& fx) {
                fx.set_gain(10.0);
                fx.set_peak(c.peak);
                fx.set_mode(c.mode);
            };
            auto const p = render_paths(amount, c.rate, settings, in);
            if (amount != 0) {
                EXPECT_GT(peak(p.unheld.l, 0, in.size()), least_overshoot * ceiling) << "the down filter overshoots";
            }
            check_held(p, amount, ceiling);
        }
    }
}

TEST(oversampled_ceiling, the_clipper_output_stays_at_its_ceiling_at_every_amount)
{
    // The clip level is 10^(ceiling / 20) as the output rounds it; threshold and release move what
    // reaches it, not where it lies.
    struct case_ {
        char const* what;
        double threshold, ceiling, release;
        wave in;
        std::uint32_t rate;
    };
    std::size_t const n = seconds(0.25);
    case_ const cases[] = {
        {"defaults, square", 0.0, -0.1, 0.0, square(1.0, 100.0, n), 48000},
        {"9.9 dB into -0.1 dB, 5 kHz sine", -10.0, -0.1, 0.0, sine(0.9, 5000.0, n), 48000},
        {"10 dB into -20 dB, square", -30.0, -20.0, 0.0, square(1.0, 100.0, n), 48000},
        {"4 dB into -6 dB, 100 ms release, square", -10.0, -6.0, 100.0, square(1.0, 100.0, n), 48000},
        {"9.9 dB into -0.1 dB, square, 44.1 kHz", -10.0, -0.1, 0.0, square(1.0, 100.0, n), 44100},
    };
    for (auto const& c : cases) {
        float const ceiling = static_cast<float>(std::pow(10.0, c.ceiling / 20.0));
        for (int amount = 0; amount < named_amounts; ++amount) {
            SCOPED_TRACE(testing::Message() << c.what << ", amount " << amount);
            configure<qelm::brandoke::event_horizon_2> const settings = [&](qelm::brandoke::event_horizon_2& fx) {
                fx.set_threshold(c.threshold);
                fx.set_ceiling(c.ceiling);
                fx.set_release(c.release);
            };
            auto const p = render_paths(amount, c.rate, settings, c.in);
            if (amount != 0) {
                EXPECT_GT(peak(p.unheld.l, 0, c.in.size()), least_overshoot * ceiling) << "the down filter overshoots";
            }
            check_held(p, amount, ceiling);
        }
    }
}

TEST(oversampled_ceiling, the_shaper_keeps_the_down_filters_output)
{
    // Its trim, band gain, bypassed bands and DC blockers leave no level its output promises: hard
    // clipping at 20 dB of drive, trimmed back by as much, comes out of the down filter above 1 and
    // stays there.
    auto const in = square(1.0, 100.0, seconds(0.25));
    for (int amount : {1, 5, 9, 13}) {
        SCOPED_TRACE(amount);
        configure<qelm::waveshaper> const settings = [](qelm::waveshaper& fx) {
            fx.set_curve_type(0);
            fx.set_drive(10.0f);
            fx.set_target(qelm::waveshaper::trim, 10.0f);
        };
        auto const p = render_paths(amount, 48000, settings, in);
        EXPECT_GT(peak(p.unheld.l, 0, in.size()), least_overshoot);
        EXPECT_EQ(first_difference(p.held.l, p.unheld.l), -1);
        EXPECT_EQ(first_difference(p.held.r, p.unheld.r), -1);
    }
}

} // namespace
