#pragma once

// How long an effect keeps sounding once its input falls silent, as the host is told: hosts that
// suspend a plug-in on silent input, or stop rendering at a region's end, trust this figure. Each bound
// is the time until the effect's output has fallen 120 dB, never shorter than the real tail, and
// computed from the effect's settings with a few operations so that the audio thread can ask every
// block.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

namespace qelm {

// Longer tails are reported as this: a host waiting a minute for an inaudible tail is waiting enough.
inline constexpr double longest_tail_seconds = 60.0;

// A loop that can hold its level for ever; the framework's figure for it.
inline constexpr double endless_tail = std::numeric_limits<double>::infinity();

// The fall a tail is measured to: far below any signal's audible floor.
inline constexpr double tail_fall_db = 120.0;

// Held to the longest reported figure; an endless tail and a NaN stay endless (a NaN is no bound).
constexpr double capped_tail(double seconds) noexcept
{
    if (seconds != seconds || seconds == endless_tail)
        return endless_tail;
    return std::clamp(seconds, 0.0, longest_tail_seconds);
}

// A recirculating loop of `loop_seconds` whose every pass multiplies the signal by at most
// `loop_gain`: the first pass arrives after one loop, then each pass loses -20 log10 |g| dB, so the tail
// falls 120 dB after 120 / (-20 log10 |g|) passes more. A gain of 1 or more (or a NaN) holds the level.
inline double loop_tail_seconds(double loop_seconds, double loop_gain) noexcept
{
    double const g = std::abs(loop_gain);
    if (!(g < 1.0))
        return endless_tail;
    double const once = std::max(loop_seconds, 0.0);
    if (g == 0.0)
        return capped_tail(once);
    double const passes = tail_fall_db / (-20.0 * std::log10(g));
    return capped_tail(once * (1.0 + passes));
}

// A decay given as its 60 dB time: the 120 dB fall takes twice as long, after `onset_seconds` of build-up
// (predelay, the longest line before the first recirculation).
inline double decay_tail_seconds(double rt60_seconds, double onset_seconds = 0.0) noexcept
{
    if (std::isnan(rt60_seconds) || std::isnan(onset_seconds))
        return endless_tail;
    return capped_tail(std::max(onset_seconds, 0.0) + std::max(rt60_seconds, 0.0) * (tail_fall_db / 60.0));
}

// A first-order section with its corner at `hz` (a DC blocker or tracker, a one-pole smoother): its
// state falls 120 dB in ln(10^6) time constants of 1 / (2 pi hz).
inline double one_pole_tail_seconds(double hz) noexcept
{
    if (!(hz > 0.0))
        return endless_tail;
    return capped_tail(std::log(1e6) / (2.0 * 3.14159265358979323846 * hz));
}

// The radius of the slower pole of 1 + a1 z^-1 + a2 z^-2.
inline double biquad_pole_radius(double a1, double a2) noexcept
{
    double const discriminant = a1 * a1 - 4.0 * a2;
    return discriminant < 0.0 ? std::sqrt(a2) : 0.5 * (std::abs(a1) + std::sqrt(std::max(discriminant, 0.0)));
}

// A second-order section (1 + a1 z^-1 + a2 z^-2 below the line) at `rate`: its slower pole's radius r
// sets the fall, -20 log10 r dB per sample, and a double real pole's n r^n takes some 20 dB more.
inline double biquad_tail_seconds(double a1, double a2, double rate) noexcept
{
    double const radius = biquad_pole_radius(a1, a2);
    if (!(radius < 1.0) || !(rate > 0.0))
        return endless_tail;
    if (radius == 0.0)
        return capped_tail(2.0 / rate);
    return capped_tail((tail_fall_db + 20.0) / (-20.0 * std::log10(radius)) / rate);
}

// A trapezoidal state-variable section (effects/eq/filter_sections.h) given by its coefficients
// a1 = 1 / (1 + g (g + k)) and a2 = g a1: the bilinear image of s^2 + k s + 1, whose poles are those
// of 1 + 2 (g^2 - 1) a1 z^-1 + (2 (1 + g^2) a1 - 1) z^-2.
inline double svf_tail_seconds(double a1, double a2, double rate) noexcept
{
    if (!(a1 > 0.0))
        return endless_tail;
    double const g = a2 / a1;
    return biquad_tail_seconds(2.0 * (g * g - 1.0) * a1, 2.0 * (1.0 + g * g) * a1 - 1.0, rate);
}

// A trapezoidal one-pole given by its coefficient G = g / (1 + g): its state falls by 1 - 2 G a sample.
inline double tpt_onepole_tail_seconds(double coefficient, double rate) noexcept
{
    if (!(rate > 0.0))
        return endless_tail;
    return loop_tail_seconds(1.0 / rate, 1.0 - 2.0 * coefficient);
}

// A network whose every pole lies within `radius` of the origin: its slowest mode loses
// -20 log10 r dB a sample, and the modes of blocks in series with it build up on it (n r^n for two
// alike) by some `build_up_db` more, as a double real pole of a second-order section does by 20 dB.
inline double radius_tail_seconds(double radius, double rate, double build_up_db = 20.0) noexcept
{
    if (!(radius < 1.0) || !(rate > 0.0))
        return endless_tail;
    if (!(radius > 0.0))
        return capped_tail(2.0 / rate);
    return capped_tail((tail_fall_db + build_up_db) / (-20.0 * std::log10(radius)) / rate);
}

// A section's bound held while its poles move a little (a glide, automation): the figure of a circle
// a little nearer the unit circle than its poles were (a tenth longer), which holds while they stay
// inside it, found anew once they pass it or fall inside a circle as far the other way (where the
// figure held is longer than theirs needs). A section whose coefficients move every block then costs
// a few multiplications a block, not a logarithm. One object holds one section of one kind.
class held_tail {
public:
    // As biquad_tail_seconds, svf_tail_seconds and tpt_onepole_tail_seconds, each at most a tenth longer
    // (a fifth once the poles have fallen inwards).
    double biquad(double a1, double a2, double rate) noexcept
    {
        if (!(kind_ == kind::biquad && rate == rate_ && within(a1, a2, outer_) && !within(a1, a2, inner_)))
            hold(kind::biquad, biquad_pole_radius(a1, a2), rate);
        return seconds_;
    }
    double svf(double a1, double a2, double rate) noexcept
    {
        if (!(a1 > 0.0)) {
            kind_ = kind::none;
            return endless_tail;
        }
        double const g = a2 / a1;
        return biquad(2.0 * (g * g - 1.0) * a1, 2.0 * (1.0 + g * g) * a1 - 1.0, rate);
    }
    double tpt_onepole(double coefficient, double rate) noexcept
    {
        double const pole = std::abs(1.0 - 2.0 * coefficient);
        if (!(kind_ == kind::one_pole && rate == rate_ && pole < outer_ && !(pole < inner_)))
            hold(kind::one_pole, pole, rate);
        return seconds_;
    }
    // The slower of two sections held as one: a gliding section and the design it glides to.
    double biquad(double a1, double a2, double b1, double b2, double rate) noexcept
    {
        if (!(kind_ == kind::biquad && rate == rate_ && within(a1, a2, outer_) && within(b1, b2, outer_) &&
              !(within(a1, a2, inner_) && within(b1, b2, inner_))))
            hold(kind::biquad, std::max(biquad_pole_radius(a1, a2), biquad_pole_radius(b1, b2)), rate);
        return seconds_;
    }
    double svf(double a1, double a2, double b1, double b2, double rate) noexcept
    {
        if (!(a1 > 0.0) || !(b1 > 0.0)) {
            kind_ = kind::none;
            return endless_tail;
        }
        double const g = a2 / a1;
        double const h = b2 / b1;
        return biquad(2.0 * (g * g - 1.0) * a1, 2.0 * (1.0 + g * g) * a1 - 1.0, 2.0 * (h * h - 1.0) * b1,
                      2.0 * (1.0 + h * h) * b1 - 1.0, rate);
    }
    double tpt_onepole(double c1, double c2, double rate) noexcept
    {
        return tpt_onepole(std::abs(c1 - 0.5) > std::abs(c2 - 0.5) ? c1 : c2, rate); // the pole nearer the circle
    }

private:
    enum class kind : unsigned char { none, biquad, one_pole };
    static constexpr double margin = 1.1;

    // Whether both poles of 1 + a1 z^-1 + a2 z^-2 lie inside the circle of `radius`: those of
    // w^2 + (a1 / radius) w + a2 / radius^2 inside the unit circle (the Jury conditions).
    static bool within(double a1, double a2, double radius) noexcept
    {
        double const square = radius * radius;
        return std::abs(a2) < square && std::abs(a1) * radius < square + a2;
    }
    void hold(kind k, double radius, double rate) noexcept
    {
        kind_ = k;
        rate_ = rate;
        if (!(radius < 1.0) || !(radius >= 0.0) || !(rate > 0.0)) {
            kind_ = kind::none; // no figure to hold: found again at the next call
            seconds_ = endless_tail;
            return;
        }
        // The figure goes with 1 / -log r: the circles are a tenth away in that. Poles all but at
        // the origin take a circle of a hundredth, two samples' fall. The laws are those of
        // radius_tail_seconds and loop_tail_seconds at the outer circle, from its logarithm.
        double const log_held = std::log(std::max(radius, 0.01));
        outer_ = std::exp(log_held / margin);
        inner_ = std::exp(log_held * margin);
        double const db_per_sample = -20.0 / 2.302585092994046 * log_held / margin;
        seconds_ = k == kind::biquad ? capped_tail((tail_fall_db + 20.0) / db_per_sample / rate)
                                     : capped_tail((1.0 + tail_fall_db / db_per_sample) / rate);
    }

    kind kind_ = kind::none;
    double outer_ = 0.0;
    double inner_ = 0.0;
    double rate_ = 0.0;
    double seconds_ = endless_tail;
};

// Bounds on a recirculating network's slowest mode by the small-gain theorem: where the loop's gain
// stays below 1 all round the circle |z| = r (and outside it), no pole of the closed loop lies outside
// that circle. On such a circle a line of N samples gains rho = r^-N; a block's gain there is at most
// its gain on the unit circle times what the nearness of its poles to the circle adds.
namespace circle_gain {

// A lossy all-pass (decay d z^-N - g) / (1 - g z^-N) with |z^-N| = rho: the largest modulus over the
// line's phase, which a Moebius map of the phase takes at one of the two real points. Its own poles lie
// outside the circle once |g| rho reaches 1.
inline double lossy_allpass(double decay, double feedback, double rho) noexcept
{
    double const g = std::abs(feedback);
    if (!(g * rho < 1.0))
        return endless_tail;
    double const d = std::abs(decay) * rho;
    return std::max((d + g) / (1.0 + g * rho), std::abs(d - g) / (1.0 - g * rho));
}

// The same for every decay from `low` to `high` at once: the real point where the decay adds to the
// feedback gains the most at the highest decay, the other at the end farthest from the feedback.
inline double lossy_allpass_over(double low, double high, double feedback, double rho) noexcept
{
    double const g = std::abs(feedback);
    if (!(g * rho < 1.0) || !(high >= low))
        return endless_tail;
    double const top = std::max(std::abs(low), std::abs(high)) * rho;
    double const near = std::max(std::abs(std::abs(low) * rho - g), std::abs(std::abs(high) * rho - g));
    return std::max((top + g) / (1.0 + g * rho), near / (1.0 - g * rho));
}

// The factor a pole of radius p adds to a block's gain on |z| = r: there the distance to the pole
// shrinks by at most 1 - r of its least value 1 - p.
inline double pole(double p, double r) noexcept
{
    double const margin = 1.0 - std::abs(p);
    double const shrink = 1.0 - r;
    return shrink < margin ? margin / (margin - shrink) : endless_tail;
}

// The radii of the poles of 1 + a1 z^-1 + a2 z^-2.
struct pole_pair {
    double first, second;
};
inline pole_pair poles_of(double a1, double a2) noexcept
{
    double const discriminant = a1 * a1 - 4.0 * a2;
    if (discriminant < 0.0) {
        double const radius = std::sqrt(std::max(a2, 0.0));
        return {radius, radius};
    }
    double const root = std::sqrt(discriminant);
    return {0.5 * std::abs(-a1 + root), 0.5 * std::abs(-a1 - root)};
}

// A section (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) whose gain on the unit circle is at
// most `peak`: on |z| = r each term b_k z^-k grows by |b_k| (r^-k - 1), the denominator is never below
// the product of its factors' least values 1 - |p|, and each factor shrinks as `pole` has it.
inline double section(double b1, double b2, double a1, double a2, double peak, double r) noexcept
{
    auto const [p1, p2] = poles_of(a1, a2);
    double const floor = (1.0 - p1) * (1.0 - p2);
    if (!(floor > 0.0) || !(r > 0.0))
        return endless_tail;
    double const growth = std::abs(b1) * (1.0 / r - 1.0) + std::abs(b2) * (1.0 / (r * r) - 1.0);
    return (peak + growth / floor) * pole(p1, r) * pole(p2, r);
}

// One first-order all-pass factor (z^-1 - p*) / (1 - p z^-1): |1 - p* z|^2 = |z - p|^2 + (1 - r^2)(1 - |p|^2).
inline double allpass_factor(double p, double r) noexcept
{
    double const a = std::abs(p);
    if (!(a < r))
        return endless_tail;
    return std::sqrt(1.0 + (1.0 - r * r) * (1.0 - a * a) / ((r - a) * (r - a)));
}

// A radius r < 1 at which `loop_gain(r)` (a gain that grows as r shrinks) is still below 1, within a
// hair of the least such radius: the closed loop's poles all lie within it. 1 where the loop holds its
// level on the unit circle.
template <class LoopGain>
double slowest_radius(LoopGain&& loop_gain) noexcept
{
    double const at_circle = loop_gain(1.0);
    if (!(at_circle < 1.0))
        return 1.0;
    if (loop_gain(0.0) < 1.0)
        return 0.0;
    // The radius kept, `near`, is always one where the gain is below 1, and `far` one where it is not;
    // both are held as u = 1 - r. First halved over the logarithm of u, where the tail's length lies,
    // until the far end's gain is a number: from u = e^-40, which the radius 1 rounds to.
    double near = std::exp(-40.0);
    double far = 1.0;
    double near_log_gain = std::log(at_circle);
    double far_log_gain = std::numeric_limits<double>::infinity();
    auto const split = [&](double u) {
        double const g = loop_gain(1.0 - u);
        if (g < 1.0) {
            near = u;
            near_log_gain = std::log(g);
            return -1;
        }
        far = u;
        far_log_gain = std::log(g);
        return 1;
    };
    // Then by false position over u on the logarithm of the gain, which a line of N samples makes
    // about N u, nearly straight: a few steps leave u within 1e-6 of itself (the tail within as much
    // of itself), halving the end that stays put twice in a row (the Illinois rule) and halving over
    // the logarithm of u where false position gives no number inside.
    int last = 0;
    for (int step = 0; step < 200 && far - near > 1e-6 * near; ++step) {
        double u = std::sqrt(near * far);
        bool const straight = std::isfinite(far_log_gain) && std::isfinite(near_log_gain);
        if (straight) {
            double const secant = far - far_log_gain * (far - near) / (far_log_gain - near_log_gain);
            if (secant > near && secant < far)
                u = secant;
        }
        int const side = split(u);
        if (straight && side == last) {
            if (side < 0)
                far_log_gain *= 0.5;
            else
                near_log_gain *= 0.5;
        }
        last = side;
    }
    return 1.0 - near;
}

} // namespace circle_gain

// The effect's bound: its own `tail_seconds()` where it has one; an effect without one has no tail
// beyond its reported latency (dynamics and shapers with no filter in the signal's path).
template <class FX>
double tail_seconds_of(FX const& fx) noexcept
{
    if constexpr (requires { { fx.tail_seconds() } -> std::convertible_to<double>; })
        return fx.tail_seconds();
    else
        return 0.0;
}

} // namespace qelm
