#include "effects/modulation/phaser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace qelm {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double smoothing_hz = 100.0;
constexpr double dc_hz = 2.0;
constexpr double loop_gain_limit = 0.999;  // what a held loop may return at most, DC blocker included
constexpr double two_to_32 = 4294967296.0;
constexpr double two_to_31 = 2147483648.0;
constexpr double degree_units = 11930465.0; // 2^32 / 360, truncated
constexpr float shelf_k = 2.857142857142857f; // 1 / 0.35
constexpr float lowest_stage_hz = 20.0f;
constexpr float highest_stage_hz = 22000.0f;
// Where half the rate lies below 22 kHz and a swept loop has run away, the stages stop at the share of
// the rate that 22 kHz is at 48 kHz.
constexpr double highest_stage_share = 22000.0 / 48000.0;
// Whether a loop has run away is asked of every sample it gives, since no rule on the settings tells a loop
// that settles from one that grows: past run_away_gain times the loudest input since the reset (30 dB over
// it) the output is the loop's, no longer the input's. Loops that settle at hundreds or thousands of times
// the input on what a sweep lets out of the stages near half the rate pass it with their first bursts, and
// loops that grow without end pass it on the way. Below it the effect keeps the arithmetic it always had:
// of 48000 random settings at 1 to 96 kHz (half of them swept loops at 1 to 32 kHz), every one whose output
// stayed within 24 dB of its input gave every bit it gave before the mends, and within 30 dB all but one (a
// square at half the host rate through the 2x HQ up filter, which the effect sees and makes at twice the
// host's samples). What the loops return (the largest lane of the fed-back state and of the delay's newest
// frame) is watched as well, past loop_mend_level, for a loop the parallel mix hides from the output; one
// that grows on past loop_clear_level under the mends is cleared.
constexpr float run_away_gain = 32.0f;
constexpr double loop_mend_level = 2097152.0;    // 2^21
constexpr double loop_clear_level = 33554432.0;  // 2^25
constexpr float low_shelf_floor_hz = 210.0f;
constexpr float high_shelf_floor_hz = 4000.0f;
constexpr double longest_delay_seconds = 0.006; // four times the longest set delay of 1.5 ms
constexpr double highest_factor = 16.0;

// Low 32 bits of a non-negative count truncated toward zero; NaN and values beyond 2^63 give 0.
std::uint32_t wrap32(double x) noexcept
{
    return x >= 0.0 && x < 9.2e18 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)) : 0u;
}

// The stages' highest frequency: 0.4999 of the rate, and at most 22 kHz. An all-pass stage at
// g = tan(pi f / fs) holds a component near half the rate g times over in its state, 3183 times at 0.4999
// of the rate, and a sweep of the stage down lets it out again. Where a loop feeds that back while the LFO
// sweeps the stages, what one sweep lets out returns to be let out by the next; most such loops settle at
// a level, but some grow without end, and no rule on the settings tells the two apart (loops as gentle as
// ones that settle ran away, at feedback sums down to about 0.5, one loop alone or both, depths down to
// 13 %). Once a loop has run away (see run_away_gain), the stages stop at 22/48 of the rate, where g is
// 7.6 as at 22 kHz at 48 kHz; every other loop keeps the ceiling it always had.
float stage_ceiling(float rate, bool mended) noexcept
{
    float const room = 0.4999f * rate;
    if (room >= highest_stage_hz)
        return highest_stage_hz;
    return mended ? static_cast<float>(highest_stage_share * rate) : room;
}

float lane_value(std::int32_t wave, std::uint32_t phase, float held, float smoothed) noexcept
{
    auto const x = static_cast<std::int32_t>(phase);
    auto triangle = [x] {
        // |x + 2^30| - 2^30 in wrapping 32-bit arithmetic.
        auto const shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 0x40000000u);
        auto const magnitude = shifted < 0 ? 0u - static_cast<std::uint32_t>(shifted) : static_cast<std::uint32_t>(shifted);
        auto const t = static_cast<std::int32_t>(magnitude - 0x40000000u);
        return static_cast<float>(static_cast<double>(t) / 1073741824.0);
    };
    switch (wave) {
    case phaser::triangle:
        return triangle();
    case phaser::sample_hold:
        return held;
    case phaser::noise:
        return smoothed;
    case phaser::trapezoid:
        return std::clamp(triangle(), -0.3f, 0.3f) * 3.3333333f;
    case phaser::square:
        return x < 0 ? -1.0f : 1.0f;
    case phaser::saw:
        return static_cast<float>((static_cast<double>(x) + 1.0) / two_to_31);
    default: {
        double const u = std::abs(static_cast<double>(x)) / two_to_31;
        double const v = 4.0 * u * (1.0 - u);
        return static_cast<float>(x < 0 ? -v : v);
    }
    }
}

template <class V>
typename tpt_svf<V>::response shelf_response(V f, float amount, double gain, bool high, double rate) noexcept
{
    using S = lane_scalar<V>;
    using svf = tpt_svf<V>;
    // Both corners stay below half the running rate, where tan would turn negative and the feedback
    // through the shelves would run away.
    S const ceiling = static_cast<S>(0.4999 * rate);
    S const a = static_cast<S>(gain);
    S const root = std::sqrt(a);
    S const k = shelf_k;
    V g{};
    S last_fc = 0, t = 0;
    for (int i = 0; i < lane_count<V>; ++i) {
        S fc = high ? std::max(lane(f, i) * static_cast<S>(1.0 + 0.3 * amount), static_cast<S>(high_shelf_floor_hz))
                    : std::max(lane(f, i) * static_cast<S>(1.0 - 0.3 * amount), static_cast<S>(low_shelf_floor_hz));
        fc = std::min(fc, ceiling);
        // Lanes often share a corner (no stereo offset), and tan of the same corner is the same value.
        if (i == 0 || !(fc == last_fc))
            t = static_cast<S>(std::tan(pi * static_cast<double>(fc) / rate));
        last_fc = fc;
        set_lane(g, i, high ? t * root : t / root);
    }
    typename svf::response r;
    r.c = svf::design(g, broadcast<V>(k));
    if (high)
        r.m = {broadcast<V>(a * a), broadcast<V>(k * a * (1 - a)), broadcast<V>(1 - a * a)};
    else
        r.m = {broadcast<V>(1), broadcast<V>(k * (a - 1)), broadcast<V>(a * a - 1)};
    return r;
}

// Every lane finite: x - x is 0 for finite x and NaN for infinities and NaN.
inline bool finite(phaser::quad v) noexcept
{
    auto const zero = (v - v) == 0.0f;
    return zero[0] && zero[1] && zero[2] && zero[3];
}

template <class V>
V run_shelf(typename tpt_svf<V>::response const& r, typename tpt_svf<V>::state& s, V x) noexcept
{
    return tpt_svf<V>::mix(r.m, x, tpt_svf<V>::tick(r.c, s, x));
}

} // namespace

double phaser::shelf_gain::of(float a, bool high) noexcept
{
    if (!known || std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(amount)) {
        known = true;
        amount = a;
        value = std::pow(10.0, (high ? -6.0 : -20.0) * a / 40.0);
    }
    return value;
}

float phaser::effective_rate(float free_hz, float division, double bpm) noexcept
{
    if (division == 0.0f)
        return free_hz;
    return free_hz + static_cast<float>(bpm * 8.0 / (static_cast<double>(division) * 60.0));
}

std::uint32_t phaser::mask_for(std::uint32_t rate) noexcept
{
    std::uint32_t const r = rate % 44100u == 0 ? rate : static_cast<std::uint32_t>(std::floor(rate * 0.91875));
    if (r < 44100u)
        return 7;
    return (1u << (std::bit_width(r / 44100u) + 3)) - 1u;
}

float phaser::held_value(std::uint32_t draw) noexcept
{
    std::uint32_t h = draw;
    h ^= h >> 15;
    h *= 0xd168aaadu;
    h ^= h >> 15;
    h *= 0xaf723597u;
    h ^= h >> 15;
    return static_cast<float>(static_cast<std::int16_t>(h & 0xffffu)) * (1.0f / 65535.0f);
}

void phaser::reset(plugin_context& context)
{
    context_ = &context;
    std::uint32_t const fs = context.get_sample_rate();
    rate_ = static_cast<float>(fs);
    period_ = 1.0f / rate_;
    smoothing_ = static_cast<float>(std::exp(-2.0 * pi * smoothing_hz / rate_));
    dc_coefficient_ = std::exp(-2.0 * pi * dc_hz / rate_);
    // The blocker passes half the rate at 2 / (1 + c), which lifts both loops: below about 1.25 kHz
    // feedbacks summing to 0.995 return more than they take there, and the loops can run away. Once one
    // has, where 0.995 would let them return more than 0.999 (below about 1.56 kHz) the sum is held to
    // what returns 0.999.
    held_limit_ = std::min(largest_feedback, static_cast<float>(loop_gain_limit * (1.0 + dc_coefficient_) / 2.0));

    g_ = s_ = a1_ = a2_ = a3_ = k_ = ic1_ = ic2_ = {};
    dc_ = quad{};
    fed_back_ = pair{};
    fb_low_state_ = fb_high_state_ = {};
    dl_low_state_ = dl_high_state_ = {};
    fb_low_ = fb_high_ = {};
    dl_low_ = dl_high_ = {};
    phase_l_ = phase_r_ = increment_ = 0;
    // The sample-and-hold values and their draws start as in a new phaser.
    held_l_ = held_r_ = 0.0f;
    draws_ = 0;
    noise_l_ = noise_r_ = 0.0f;
    lfo_l_ = lfo_r_ = 0.0f;
    counter_ = 0;
    loop_mended_ = false;
    feedback_held_ = false;
    stages_high_ = false;
    input_peak_ = 0.0f;

    target.fill(0.0f);
    target[low_freq] = target[high_freq] = 440.0f;
    target[q] = 0.18f;
    free_rate = 440.0f;
    double const bpm = sync_division != 0.0f ? context.get_play_state().bpm : 0.0;
    target[lfo_rate] = effective_rate(free_rate, sync_division, bpm);
    target[lfo_depth] = 0.25f;
    target[delay_time] = 0.000495f * rate_;
    target[parallel_mix] = 0.5f;
    stages = 7;
    lfo_wave = sine;
    spacing = 0;
    linear_modulation = false;
    smooth_ = target;

    mask_ = mask_for(fs);
    control_period_ = static_cast<double>(mask_ + 1u) / rate_;

    // Inside the oversampling wrapper the ring is sized for the highest factor at the first reset, so
    // that switching the factor on the audio thread never grows it.
    double most = rate_;
    if (auto* wrapped = dynamic_cast<oversampled_plugin_context*>(&context); wrapped != nullptr && wrapped->outer() != nullptr)
        most = std::max(most, static_cast<double>(wrapped->outer()->get_sample_rate()) * highest_factor);
    delay_.reset(static_cast<std::uint32_t>(std::floor(longest_delay_seconds * rate_)),
                 static_cast<std::uint32_t>(std::floor(longest_delay_seconds * most)));
}

void phaser::feedback_delay::reset(std::uint32_t longest, std::uint32_t reserve)
{
    std::uint32_t const frames = std::bit_ceil(std::max(longest, 1u));
    std::size_t const room = std::max(frames, std::bit_ceil(std::max(reserve, 1u)));
    if (ring_.size() < room)
        ring_.resize(room);
    mask_ = frames - 1u;
    std::fill(ring_.begin(), ring_.end(), quad{});
    write_ = 0;
    last_ = 0.0f;
    eta_ = 0.0f;
    state_ = quad{};
}

void phaser::feedback_delay::clear() noexcept
{
    std::fill_n(ring_.begin(), static_cast<std::size_t>(mask_) + 1u, quad{});
    state_ = quad{};
}

void phaser::control_update() noexcept
{
    // LFO.
    double const rate = smooth_[lfo_rate];
    double const t = control_period_;
    increment_ = wrap32(t * two_to_32 * rate);
    float const e = static_cast<float>(std::exp(-4.0 * pi * rate * t));
    std::uint32_t const offset = wrap32(static_cast<double>(smooth_[lfo_stereo]) * degree_units);
    if (rate != 0.0) {
        phase_r_ = phase_l_ + offset;
    } else {
        phase_l_ = wrap32(static_cast<double>(smooth_[lfo_start]) * degree_units);
        phase_r_ = phase_l_ + offset;
        increment_ = 0;
    }
    std::uint32_t const before_l = phase_l_;
    std::uint32_t const before_r = phase_r_;
    phase_l_ += increment_;
    phase_r_ += increment_;
    if (lfo_wave == sample_hold || lfo_wave == noise) {
        if (phase_l_ < before_l)
            held_l_ = held_value(++draws_);
        if (phase_r_ < before_r)
            held_r_ = held_value(++draws_);
        noise_l_ = (noise_l_ - held_l_) * e + held_l_;
        noise_r_ = (noise_r_ - held_r_) * e + held_r_;
    }
    float const left = lane_value(lfo_wave, phase_l_, held_l_, noise_l_);
    float const right = lane_value(lfo_wave, phase_r_, held_r_, noise_r_);
    target[lfo_value] = left;
    lfo_l_ = left * smooth_[lfo_depth];
    lfo_r_ = right * smooth_[lfo_depth];

    if (!feeds_back_a_sweep())
        loop_mended_ = false;
    if (target[feedback] == 0.0f && target[delay_feedback] == 0.0f)
        feedback_held_ = false;
    design_stages();
}

void phaser::design_stages() noexcept
{
    // Stage frequencies.
    int const n = std::clamp(stages, 1, max_stages);
    float const lo = std::min(smooth_[low_freq], smooth_[high_freq]);
    float const hi = std::max(smooth_[low_freq], smooth_[high_freq]);
    double const span = 2.0 * n - 1.0;
    bool const multiply = spacing < 4;
    float d = 0.0f, e_step = 0.0f;
    switch (spacing & 7) {
    case 0: case 1: case 2: d = static_cast<float>(std::pow(double(hi) / lo, 1.0 / span)); e_step = 1.0f; break;
    case 3: d = e_step = static_cast<float>(std::pow(double(hi) / lo, 0.5 / span)); break;
    case 4: case 5: case 6: d = static_cast<float>((double(hi) - lo) / span); e_step = 0.0f; break;
    default: d = e_step = static_cast<float>((double(hi) - lo) / (2.0 * span)); break;
    }
    auto step = [multiply](float f, float by) { return multiply ? f * by : f + by; };
    float const m = linear_modulation ? 0.6f : 1.7f;
    // Every stage's exponent is +m or -m times a lane's LFO, so four exponentials serve them all.
    float const up_l = std::exp(m * lfo_l_), up_r = std::exp(m * lfo_r_);
    float const down_l = std::exp(-m * lfo_l_), down_r = std::exp(-m * lfo_r_);
    float const ceiling = stage_ceiling(rate_, loop_mended_);
    float const lower = stage_ceiling(rate_, true);
    bool high = false;
    double const fs = rate_;
    quad first{}, last{};
    float f = lo;
    for (int k = 0; k < n; ++k) {
        float const fb = step(f, e_step);
        float const fc = step(fb, d);
        float const fd = step(fc, e_step);
        float ma = m, mb = m;
        if (spacing == 1 || spacing == 5) {
            ma = 4 * k < 2 * n ? m : -m;
            mb = 4 * k + 1 < 2 * n ? m : -m;
        } else if (spacing == 2 || spacing == 6) {
            ma = mb = -m;
        }
        quad freq;
        if (linear_modulation)
            freq = quad{f * (1 + ma * lfo_l_), fb * (1 + ma * lfo_r_), fc * (1 + mb * lfo_l_), fd * (1 + mb * lfo_r_)};
        else
            freq = quad{f * (ma == m ? up_l : down_l), fb * (ma == m ? up_r : down_r), fc * (mb == m ? up_l : down_l),
                        fd * (mb == m ? up_r : down_r)};
        quad g{};
        for (int i = 0; i < 4; ++i) {
            freq[i] = std::clamp(freq[i], lowest_stage_hz, ceiling);
            high = high || freq[i] > lower;
            // Neighbouring lanes often hold the same frequency (no stereo offset, a spacing step of 1).
            g[i] = i > 0 && freq[i] == freq[i - 1] ? g[i - 1]
                                                  : static_cast<float>(std::tan(pi * static_cast<double>(freq[i]) / fs));
        }
        if (topology == two_pole) {
            float const kq = 1.0f / smooth_[q];
            quad const a1 = 1.0f / (1.0f + g * (g + kq));
            a1_[k] = a1;
            a2_[k] = g * a1;
            a3_[k] = g * a2_[k];
            k_[k] = broadcast<quad>(kq);
        } else {
            g_[k] = g / (1.0f + g);
        }
        if (k == 0)
            first = freq;
        last = freq;
        f = step(fd, d);
    }

    stages_high_ = high;
    // Shelves: the low one from the first stage, the high one from the last.
    float const hp = smooth_[low_shelf];
    float const lp = smooth_[high_shelf];
    double const low_gain = low_shelf_gain_.of(hp, false);
    double const high_gain = high_shelf_gain_.of(lp, true);
    dl_low_ = shelf_response<quad>(first, hp, low_gain, false, fs);
    dl_high_ = shelf_response<quad>(last, lp, high_gain, true, fs);
    pair const first2{first[0], first[1]};
    pair const last2{last[0], last[1]};
    fb_low_ = shelf_response<pair>(first2, hp, low_gain, false, fs);
    fb_high_ = shelf_response<pair>(last2, lp, high_gain, true, fs);
}

void phaser::feedback_delay::retune(float w, float whole, std::int64_t a, float change, quad& state) noexcept
{
    float const frac = w - whole;
    eta_ = (0.582f - frac) / (1.418f + frac);
    last_ = w;
    if (std::abs(change) >= reprime_threshold) {
        // Run the interpolator over the frames next to the new position, from the side it came from.
        if (change > 0.0f) {
            quad const s = at(a - 1) + frac * (at(a - 2) - at(a - 1));
            state = eta_ * (at(a - 1) - s) + at(a);
        } else {
            quad const s = at(a + 1) + frac * (at(a + 2) - at(a + 1));
            state = eta_ * (at(a + 1) - s) + at(a + 2);
        }
    }
}

bool phaser::feeds_back_a_sweep() const noexcept
{
    // As the settings stand: the smoothed depth and rate still fall from the reset's start values for a
    // while after a hand-over of 0.
    bool const swept = target[lfo_depth] != 0.0f && target[lfo_rate] != 0.0f;
    bool const loop = target[feedback] != 0.0f || target[delay_feedback] != 0.0f;
    return swept && loop;
}

bool phaser::watch_loop() noexcept
{
    // A loop that is no longer finite gives NaN, which passes no bound: the host resets the effect.
    double const level = loop_level();
    if (!(level > loop_mend_level)) [[likely]]
        return false;
    if (!has_loop())
        return false;
    bool const restarted = mend_loop();
    if (!(level > loop_clear_level))
        return restarted;
    silence_loop();
    ++loop_clears_;
    return true;
}

bool phaser::has_loop() const noexcept
{
    // Without a loop the output follows the input alone, however loud, and nothing can run away.
    return target[feedback] != 0.0f || target[delay_feedback] != 0.0f || smooth_[feedback] != 0.0f
           || smooth_[delay_feedback] != 0.0f;
}

bool phaser::mend_loop() noexcept
{
    // Only below about 1.56 kHz does the held limit differ from 0.995.
    feedback_held_ = true;
    if (loop_mended_ || !feeds_back_a_sweep())
        return false;
    loop_mended_ = true;
    // Stages pulled down from near half the rate would let out at once all they hold there, thousands of
    // times what passed, and the loops hold 30 dB over the input: the loop starts again from silence
    // under the lower ceiling. With no stage up there the lower ceiling changes nothing yet.
    if (!stages_high_)
        return false;
    silence_loop();
    return true;
}

double phaser::loop_level() const noexcept
{
    quad const newest = delay_.newest();
    double level = 0.0, total = 0.0;
    auto const take = [&](double v) {
        double const a = std::abs(v);
        total += a;
        level = a > level ? a : level;
    };
    take(fed_back_[0]);
    take(fed_back_[1]);
    for (int i = 0; i < 4; ++i)
        take(newest[i]);
    // The sum is NaN or infinite as soon as one lane is.
    return total - total == 0.0 ? level : std::numeric_limits<double>::quiet_NaN();
}

void phaser::silence_loop() noexcept
{
    s_ = ic1_ = ic2_ = {};
    dc_ = quad{};
    fed_back_ = pair{};
    fb_low_state_ = fb_high_state_ = {};
    dl_low_state_ = dl_high_state_ = {};
    delay_.clear();
}

phaser::quad phaser::stage_step(quad x, int n, bool two) noexcept
{
    if (two) {
        for (int k = 0; k < n; ++k) {
            quad const u = x - ic2_[k];
            quad const bp = a1_[k] * ic1_[k] + a2_[k] * u;
            quad const lp = ic2_[k] + a2_[k] * ic1_[k] + a3_[k] * u;
            ic1_[k] = 2.0f * bp - ic1_[k];
            ic2_[k] = 2.0f * lp - ic2_[k];
            x = x - 2.0f * k_[k] * bp;
        }
    } else {
        for (int k = 0; k < n; ++k) {
            quad const h = g_[k] * (x - s_[k]);
            quad const lp1 = s_[k] + h;
            s_[k] = lp1 + h;
            x = 2.0f * lp1 - x;
        }
    }
    return x;
}

template <bool Two>
void phaser::stage_sweep(quad const* in, quad* out, unsigned m, int n) noexcept
{
    // Stage k works on sample t - k at step t: the stages of one step are independent of each other,
    // and each sees exactly the inputs and states it would see sample by sample.
    std::array<quad, max_stages + 1> carry; // carry[k]: stage k's input at this step
    auto const last = static_cast<unsigned>(n - 1);
    for (unsigned t = 0; t < m + last; ++t) {
        int const lo = t >= m ? static_cast<int>(t - m + 1) : 0;
        int const hi = static_cast<int>(std::min(last, t));
        if (t < m)
            carry[0] = in[t];
        for (int k = hi; k >= lo; --k) {
            quad const x = carry[static_cast<std::size_t>(k)];
            if constexpr (Two) {
                quad const u = x - ic2_[k];
                quad const bp = a1_[k] * ic1_[k] + a2_[k] * u;
                quad const lp = ic2_[k] + a2_[k] * ic1_[k] + a3_[k] * u;
                ic1_[k] = 2.0f * bp - ic1_[k];
                ic2_[k] = 2.0f * lp - ic2_[k];
                carry[static_cast<std::size_t>(k) + 1] = x - 2.0f * k_[k] * bp;
            } else {
                quad const h = g_[k] * (x - s_[k]);
                quad const lp1 = s_[k] + h;
                s_[k] = lp1 + h;
                carry[static_cast<std::size_t>(k) + 1] = 2.0f * lp1 - x;
            }
        }
        if (t >= last)
            out[t - last] = carry[last + 1];
    }
}

void phaser::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const cs = smoothing_;
    float const rest = 1.0f - cs;
    double const c2 = dc_coefficient_;
    float const ln4 = 1.3862943611198906f;
    int const n = std::clamp(stages, 1, max_stages);
    bool const two = topology == two_pole;
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];

    auto const smooth = [&] {
        for (int s = 0; s < setting_count; ++s)
            smooth_[s] = smooth_[s] * cs + target[s] * rest;
    };
    auto const negative_zero = [](float v) { return std::bit_cast<std::uint32_t>(v) == 0x80000000u; };

    // The states that run from sample to sample stay in registers through the call.
    quad dc = dc_;
    quad interpolated = delay_.interpolator();
    float input_peak = input_peak_;
    auto dl_low = dl_low_state_, dl_high = dl_high_state_;
    auto fb_low = fb_low_state_, fb_high = fb_high_state_;

    std::array<quad, segment> ahead; // the chain's output for a segment, worked out ahead
    std::array<quad, max_stages> kept1, kept2;
    // The chain's output through the DC blocker into the delay's shelves (y) and the two chains' mix.
    auto const blocked_and_mixed = [&](quad x, quad& y) -> pair {
        quad const x2 = x - dc;
        dc = static_cast<float>(c2) * dc + static_cast<float>(1.0 - c2) * x;
        y = run_shelf<quad>(dl_high_, dl_high, run_shelf<quad>(dl_low_, dl_low, x2));
        double const p = smooth_[parallel_mix];
        return (1.0 - std::abs(p)) * pair{x2[0], x2[1]} + p * pair{x2[2], x2[3]};
    };

    for (unsigned i = 0; i < samples;) {
        smooth();
        if ((counter_ & mask_) == 0) {
            if (watch_loop()) [[unlikely]] {
                dc = quad{};
                interpolated = quad{};
                dl_low = dl_high = {};
                fb_low = fb_high = {};
            }
            control_update();
        }
        // The stages' coefficients hold until the next control update.
        unsigned const m = std::min({samples - i, mask_ + 1u - (counter_ & mask_), segment});

        // With both feedbacks at zero (they stay zero through the segment), finite fed-back values only
        // add zeros, which leave an input that is not -0 as it is: the chain then depends on the input
        // alone and runs the whole segment ahead, its stages side by side. A sample whose fed-back
        // values turn out not finite takes the stages back to the segment's start.
        bool ahead_valid = smooth_[feedback] == 0.0f && target[feedback] == 0.0f && smooth_[delay_feedback] == 0.0f
                           && target[delay_feedback] == 0.0f;
        for (unsigned j = 0; j < m && ahead_valid; ++j)
            ahead_valid = !negative_zero(in_l[i + j]) && !negative_zero(in_r[i + j]);
        if (ahead_valid) {
            std::array<quad, segment> in;
            for (unsigned j = 0; j < m; ++j)
                in[j] = quad{in_l[i + j], in_r[i + j], in_l[i + j], in_r[i + j]};
            auto const count = static_cast<std::size_t>(n);
            if (two) {
                std::copy_n(ic1_.begin(), count, kept1.begin());
                std::copy_n(ic2_.begin(), count, kept2.begin());
                stage_sweep<true>(in.data(), ahead.data(), m, n);
            } else {
                std::copy_n(s_.begin(), count, kept1.begin());
                stage_sweep<false>(in.data(), ahead.data(), m, n);
            }
        }

        for (unsigned j = 0; j < m; ++j, ++i) {
            if (j > 0)
                smooth();
            quad const fb_state{static_cast<float>(fed_back_[0]), static_cast<float>(fed_back_[1]),
                                static_cast<float>(fed_back_[0]), static_cast<float>(fed_back_[1])};
            // Without delay modulation the exponent is a zero and its exponential 1.
            float const swing = smooth_[delay_lfo] * smooth_[lfo_value] * ln4;
            float const w = smooth_[delay_time] * (swing == 0.0f ? 1.0f : std::exp(swing));
            quad const delayed = delay_.read(w, interpolated);
            float const l = in_l[i];
            float const r = in_r[i];

            quad x;
            if (ahead_valid && finite(fb_state) && finite(delayed)) [[likely]] {
                x = ahead[j];
            } else {
                if (ahead_valid) {
                    // The stages back to where they stood after the last sample that was right.
                    auto const count = static_cast<std::size_t>(n);
                    std::copy_n(kept1.begin(), count, two ? ic1_.begin() : s_.begin());
                    if (two)
                        std::copy_n(kept2.begin(), count, ic2_.begin());
                    for (unsigned k = 0; k < j; ++k)
                        stage_step(quad{in_l[i - j + k], in_r[i - j + k], in_l[i - j + k], in_r[i - j + k]}, n, two);
                    ahead_valid = false;
                }
                x = stage_step(quad{l, r, l, r} + smooth_[feedback] * fb_state + smooth_[delay_feedback] * delayed, n, two);
            }

            quad y;
            pair mixed = blocked_and_mixed(x, y);
            float const heard = std::max(std::abs(l), std::abs(r));
            input_peak = heard > input_peak ? heard : input_peak;
            float const made
                = std::max(std::abs(static_cast<float>(mixed[0])), std::abs(static_cast<float>(mixed[1])));
            // The first sample past run_away_gain times the loudest input is the loop's, and a burst of
            // the loop's passes the bound by tens within a control step: the mends come at once, and a
            // loop they start again from silence starts with this sample, the stages already under the
            // lower ceiling. NaN passes no comparison; the loop's own level turns NaN with it.
            if (made > run_away_gain * input_peak && has_loop()) [[unlikely]] {
                if (mend_loop()) {
                    design_stages();
                    dc = quad{};
                    interpolated = quad{};
                    dl_low = dl_high = {};
                    fb_low = fb_high = {};
                    mixed = blocked_and_mixed(stage_step(quad{l, r, l, r}, n, two), y);
                }
            }
            delay_.write(y);
            out_l[i] = static_cast<float>(mixed[0]);
            out_r[i] = static_cast<float>(mixed[1]);

            pair const z = run_shelf<pair>(fb_high_, fb_high, run_shelf<pair>(fb_low_, fb_low, mixed));
            double const sat = smooth_[saturation];
            // No saturation: z / sqrt(1 + 0 z z) is z, and the NaN it makes of an infinite z is z + 0 z's.
            if (sat == 0.0)
                fed_back_ = z + 0.0 * z;
            else
                fed_back_ = pair{z[0] / std::sqrt(1.0 + sat * z[0] * z[0]), z[1] / std::sqrt(1.0 + sat * z[1] * z[1])};
            ++counter_;
        }
    }
    dc_ = dc;
    delay_.interpolator() = interpolated;
    input_peak_ = input_peak;
    dl_low_state_ = dl_low;
    dl_high_state_ = dl_high;
    fb_low_state_ = fb_low;
    fb_high_state_ = fb_high;
}

double phaser::tail_seconds() const noexcept
{
    if (!(rate_ > 0.0f))
        return 0.0;
    auto const lowest = [this](setting s) { return std::min(smooth_[s], target[s]); };
    auto const largest = [this](setting s) { return std::max(std::abs(smooth_[s]), std::abs(target[s])); };
    double const corner_hz = std::max(1.0, static_cast<double>(std::min(lowest(low_freq), lowest(high_freq))));
    double const stretch = topology == two_pole ? std::max(1.0, 2.0 * static_cast<double>(largest(q))) : 1.0;
    double const time_constant = stretch / (2.0 * std::numbers::pi * corner_hz);
    double const n = std::clamp(stages, 1, max_stages);
    double const ring = std::log(1e6) * n * time_constant;
    double const gain = static_cast<double>(largest(feedback)) + static_cast<double>(largest(delay_feedback));
    // The DC blocker after the stages holds the low end of what passed; fed back at a gain g of either
    // sign its pole moves no slower than by 1 + |g|.
    double const blocker = one_pole_tail_seconds(dc_hz) * (1.0 + std::min(gain, 1.0));
    if (!(gain > 0.0))
        return capped_tail(ring + blocker);
    double const pass = longest_delay_seconds + 2.0 * n * time_constant;
    return capped_tail(ring + blocker + loop_tail_seconds(pass, gain));
}

} // namespace qelm
