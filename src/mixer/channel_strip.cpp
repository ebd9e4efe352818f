/*
 * Turns one channel's settings into target gains and then applies those gains to audio, in two
 * steps that meet in channel_gain_state. update_gains compares each derived value with the one
 * stored in its unit and, on a difference, gives that unit's pair of ramps new targets. An
 * apply_channel_strip overload then steps the ramps and multiplies the samples, so a new setting
 * has no effect on the sound until update_gains has seen it. One overload works in place on a
 * single stereo pair, the other mixes separate dry and wet pairs into the output.
 */
#include "mixer/channel_strip.h"

#include "effects/conversions.h"

#include <cmath>

namespace qelm {

namespace {

constexpr double sqrt2 = 1.4142135623730951;
constexpr double half_pi = 1.5707963267948966;

// Ordered and unequal: a NaN never counts as a change.
bool changed(float stored, float fresh) noexcept
{
    return stored < fresh || stored > fresh;
}

// The phase switch is carried as the sign of the target, so flipping it ramps from +level through
// zero to -level instead of jumping. Everything is read from the unit, so a caller must store the
// new value first, as update does.
void retarget(gain_unit& unit) noexcept
{
    auto const factors = pan_law(unit.pan);
    unit.left.set_target((unit.invert_left ? -unit.level : unit.level) * factors.left);
    unit.right.set_target((unit.invert_right ? -unit.level : unit.level) * factors.right);
}

void set_width(width_unit& unit) noexcept
{
    auto const factors = width_law(unit.balance);
    unit.mid.set_target(factors.mid);
    unit.side.set_target(factors.side);
}

template <class Set>
void update(float& stored, float fresh, Set&& set) noexcept
{
    if (changed(stored, fresh)) {
        stored = fresh;
        set();
    }
}

} // namespace

// Maps -100 to 0, 0 to exactly 0.5 and 50 to 0.75; the exact centre is what the equality tests in
// neutral rely on.
float strip_position(float x) noexcept
{
    auto const fraction = static_cast<float>(static_cast<double>(x) * 0.01);
    return static_cast<float>(static_cast<double>(fraction) * 0.5 + 0.5);
}

pan_factors pan_law(float position) noexcept
{
    double const p = position;
    return {static_cast<float>(sqrt2 * std::sin((1.0 - p) * half_pi)), static_cast<float>(sqrt2 * std::sin(p * half_pi))};
}

width_factors width_law(float balance) noexcept
{
    if (balance > 0.5f) {
        auto const m = static_cast<float>(static_cast<double>(balance) * sqrt2 - sqrt2);
        return {m * m, 0.5f};
    }
    return {0.5f, balance};
}

void update_gains(channel_gain_state& state, strip_settings const& s) noexcept
{
    float const main_level = s.audible ? convert::db_to_gain(s.volume_db) * convert::db_to_gain(s.global_volume_db) : 0.0f;
    update(state.main.level, main_level, [&] { retarget(state.main); });

    float const mix = s.fx_mix_percent * 0.01f;
    // Square roots keep the summed power constant: a mix of 25 % gives wet 0.5 and dry about
    // 0.866. Above 100 % the dry root is NaN, which update ignores, so the previous dry level
    // stays.
    update(state.wet.level, std::sqrt(mix), [&] { retarget(state.wet); });
    update(state.dry.level, static_cast<float>(std::sqrt(1.0 - static_cast<double>(mix))), [&] { retarget(state.dry); });

    // The level updates above retargeted with the old pan; a changed pan retargets again here, so
    // the last targets combine both new values.
    update(state.main.pan, strip_position(s.pan), [&] { retarget(state.main); });
    update(state.dry.pan, strip_position(s.dry_pan), [&] { retarget(state.dry); });
    update(state.wet.pan, strip_position(s.wet_pan), [&] { retarget(state.wet); });
    update(state.dry_width.balance, strip_position(s.dry_balance), [&] { set_width(state.dry_width); });
    update(state.wet_width.balance, strip_position(s.wet_balance), [&] { set_width(state.wet_width); });

    bool const invert = (s.modifiers & 1) != 0;
    if (state.main.invert_left != invert) {
        state.main.invert_left = invert;
        retarget(state.main);
    }
    if (state.main.invert_right != invert) {
        state.main.invert_right = invert;
        retarget(state.main);
    }
}

namespace {

bool both_moving(gain_ramp const& a, gain_ramp const& b) noexcept
{
    return a.is_moving() && b.is_moving();
}

bool neutral(gain_unit const& unit) noexcept
{
    return !both_moving(unit.left, unit.right) && unit.level == 1.0f && unit.pan == 0.5f && !unit.invert_left
        && !unit.invert_right;
}

// One sample's gains of the units that act.
struct dry_gains {
    // The dry unit's own level and pan have no place here: without an effect only its width is
    // applied.
    float main_l, main_r, dry_mid, dry_side;
};

struct full_gains {
    float main_l, main_r, wet_l, wet_r, wet_mid, wet_side, dry_l, dry_r, dry_mid, dry_side;
};

template <class Step>
dry_gains next_dry(channel_gain_state& s, Step step) noexcept
{
    return {step(s.main.left), step(s.main.right), step(s.dry_width.mid), step(s.dry_width.side)};
}

// The values are matched to the fields by position and all are float, so a swapped pair would
// still compile. Each ramp must be stepped exactly once per call to stay in time with the others.
template <class Step>
full_gains next_full(channel_gain_state& s, Step step) noexcept
{
    return {step(s.main.left), step(s.main.right),     step(s.wet.left),      step(s.wet.right),
            step(s.wet_width.mid), step(s.wet_width.side), step(s.dry.left), step(s.dry.right),
            step(s.dry_width.mid), step(s.dry_width.side)};
}

// Sum and difference are taken before l and r are overwritten. With both width gains at 0.5 the
// left becomes 0.5 * (l + r) - 0.5 * (r - l) = l, hence unchanged.
inline void strip_sample(dry_gains const& g, float& l, float& r) noexcept
{
    float const sum = l + r;
    float const diff = r - l;
    l = g.main_l * (g.dry_mid * sum - g.dry_side * diff);
    r = g.main_r * (g.dry_mid * sum + g.dry_side * diff);
}

inline void strip_sample(full_gains const& g, float dl, float dr, float wl, float wr, float& l, float& r) noexcept
{
    float const wet_sum = wl + wr;
    float const wet_diff = wr - wl;
    float const dry_sum = dl + dr;
    float const dry_diff = dr - dl;
    l = g.main_l * (g.wet_l * (g.wet_mid * wet_sum - g.wet_side * wet_diff) + g.dry_l * (g.dry_mid * dry_sum - g.dry_side * dry_diff));
    r = g.main_r * (g.wet_r * (g.wet_mid * wet_sum + g.wet_side * wet_diff) + g.dry_r * (g.dry_mid * dry_sum + g.dry_side * dry_diff));
}

auto const skip_four = [](gain_ramp& ramp) noexcept { return ramp.skip_four(); };
auto const next_value = [](gain_ramp& ramp) noexcept { return ramp.next(); };

} // namespace

void apply_channel_strip(channel_gain_state& state, float* left, float* right, int n) noexcept
{
    if (neutral(state.main) && neutral(state.dry) && !both_moving(state.dry_width.mid, state.dry_width.side)
        && state.dry_width.balance == 0.5f)
        return;

    // Groups of four samples share one set of gains, and the rest get their own: n = 10 gives two
    // groups and two single samples.
    int const grouped = n & ~3;
    int i = 0;
    for (; i < grouped; i += 4) {
        auto const g = next_dry(state, skip_four);
        for (int k = i; k < i + 4; ++k)
            strip_sample(g, left[k], right[k]);
    }
    for (; i < n; ++i)
        strip_sample(next_dry(state, next_value), left[i], right[i]);

    // The units that did not act still move on, so that they stay in time.
    for (auto* ramp : {&state.dry.left, &state.dry.right, &state.wet.left, &state.wet.right, &state.wet_width.mid,
                       &state.wet_width.side})
        ramp->skip(n);
}

// There is no early return here as in the other overload, because the output has to be written
// from the dry and wet buffers even when every gain is neutral.
void apply_channel_strip(channel_gain_state& state, float* left, float* right, float const* dry_left,
                         float const* dry_right, float const* wet_left, float const* wet_right, int n) noexcept
{
    int const grouped = n & ~3;
    int i = 0;
    for (; i < grouped; i += 4) {
        auto const g = next_full(state, skip_four);
        for (int k = i; k < i + 4; ++k)
            strip_sample(g, dry_left[k], dry_right[k], wet_left[k], wet_right[k], left[k], right[k]);
    }
    for (; i < n; ++i)
        strip_sample(next_full(state, next_value), dry_left[i], dry_right[i], wet_left[i], wet_right[i], left[i],
                     right[i]);
}

} // namespace qelm
