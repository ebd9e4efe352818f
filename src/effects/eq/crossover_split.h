#pragma once

// What the three four-band crossovers share: a split's settings and the corners and order its filters
// were last designed for, the rule by which a written setting redesigns a split, the corner's
// pre-warped gain, the band outputs, and the hand-over of the global split parameters.
//
// Band 1 leaves on outputs 0 and 1 (the channel's own path); bands 2, 3 and 4 on the extra pairs 2/3,
// 4/5 and 6/7, which the mixer routes to the channels the `_out` parameters name.

#include "effects/eq/filter_sections.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "parameters/parameter_table.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qelm {

// Both channels side by side, lane 0 left, lane 1 right.
using crossover_pair = lanes<double, 2>;

// One split point: its settings and what its coefficients were designed for.
struct crossover_split {
    static constexpr float constructed_hz = 30.0f;
    static constexpr float reset_hz = 440.0f;

    float frequency = constructed_hz; // Hz
    float diff = 0.0f;                // spread: the left corner lies this fraction above, the right below
    std::int32_t mode = 0;            // slope choice, 0 "Off"

    float left_corner = 0.0f; // Hz, as last designed
    float right_corner = 0.0f;
    std::int32_t order = 0; // 0 while the split is off

    // The spread in single precision, as the corners have always been rounded: the product first.
    float left_candidate() const noexcept { return frequency + frequency * diff; }
    float right_candidate() const noexcept { return frequency - frequency * diff; }

    // The change rule, run after every written setting: nothing happens unless a corner or the order
    // moved; then the corners are taken, the sections designed for `new_order` (unless the split is
    // off), and on a new order the split's state is cleared. Returns whether the order changed.
    template <class Design, class Clear>
    bool apply(std::int32_t new_order, Design&& design, Clear&& clear_state)
    {
        float const l = left_candidate();
        float const r = right_candidate();
        if (l == left_corner && r == right_corner && new_order == order)
            return false;
        left_corner = l;
        right_corner = r;
        if (mode != 0)
            design(new_order);
        if (new_order == order)
            return false;
        order = new_order;
        clear_state();
        return true;
    }
};

// The setters every crossover shares, for a `Derived` that finds a split's settings through
// `split_settings(k)`, runs its change rule through `run_change_rule(k)` and has `set_mode(k, mode)`.
template <class Derived>
class crossover_split_setters {
public:
    void set_frequency(int split, float hz) noexcept
    {
        self().split_settings(split).frequency = hz;
        self().run_change_rule(split);
    }
    void set_diff(int split, float diff) noexcept
    {
        self().split_settings(split).diff = diff;
        self().run_change_rule(split);
    }

protected:
    // The end of every reset: each split at 440 Hz, no spread, the first slope, redesigned at each step.
    void redesign_for_reset(int splits) noexcept
    {
        for (int k = 0; k < splits; ++k) {
            set_frequency(k, crossover_split::reset_hz);
            set_diff(k, 0.0f);
            self().set_mode(k, 1);
        }
    }

private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

// The sections become unstable with a corner at or above half the rate (a 20 kHz split with a large
// spread, any high split at a low rate); corners are held just below it. The spread then narrows at the
// top, which is all it can do there.
inline constexpr double highest_corner_share_of_rate = 0.49;

// tan(pi T fc), from the stored f32 sample period and corner, in double; the corner held below half
// the rate.
inline double split_gain(float period, float corner_hz) noexcept
{
    constexpr double highest_angle = std::numbers::pi * highest_corner_share_of_rate;
    double const angle = (std::numbers::pi * static_cast<double>(period)) * static_cast<double>(corner_hz);
    return std::tan(std::min(angle, highest_angle));
}

// The pre-warped gains of a split's two corners, as one lane pair.
inline crossover_pair split_gains(float period, crossover_split const& s) noexcept
{
    return crossover_pair{split_gain(period, s.left_corner), split_gain(period, s.right_corner)};
}

// "Off", then 12, 24 and 48 dB per octave: the Linkwitz-Riley and linear-phase order 2^mode.
inline constexpr std::int32_t doubling_slope_count = 4;

// Writes `n` samples of one band (lane pairs) to its output pair from sample `at` on, narrowed to f32.
inline void write_band(xspan<float*> outs, int band, unsigned at, crossover_pair const* samples, unsigned n) noexcept
{
    float* const left = outs[static_cast<std::size_t>(2 * band)] + at;
    float* const right = outs[static_cast<std::size_t>(2 * band + 1)] + at;
    for (unsigned i = 0; i < n; ++i) {
        left[i] = static_cast<float>(samples[i][0]);
        right[i] = static_cast<float>(samples[i][1]);
    }
}

// One split's parameter families: its frequency, spread, slope and band destination.
template <class Frequency, class Diff, class Mode, class Out>
struct crossover_split_families {
    // Every block without comparison: the frequency, the spread and the slope, each written and
    // followed by the change rule (the effect's setters run it); the destination only goes into the
    // parameter table, for the mixer.
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int split) noexcept
    {
        fx.set_frequency(split, convert::note_to_hz(read_parameter<Frequency>(params, 0)));
        fx.set_diff(split, static_cast<float>(static_cast<double>(read_parameter<Diff>(params, 0)) * 0.002));
        fx.set_mode(split, convert::to_index(read_parameter<Mode>(params, 0)));
        read_parameter<Out>(params, 0);
    }
};

// The splits' families in split order (crossover_split_families each), handed over split after split.
template <class... Splits>
struct crossover_delivery {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int, plugin_context&) noexcept
    {
        int split = 0;
        (Splits::deliver(fx, params, split++), ...);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
