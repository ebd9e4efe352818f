#include "effects/dynamics/waveshaper.h"

#include "effects/eq/filter_sections.h"
#include "platform/branchless.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <numbers>
#include <utility>

namespace qelm {

namespace {

namespace curves = waveshaper_curves;

// Every prewarped corner (band filters and emphasis centre) stays under 0.49 of the rate: tan(π f T)
// has its pole at half the rate and turns negative beyond it. 20 kHz × 1.009 at 44.1 kHz lies under
// this, so only rates under 41.2 kHz without oversampling are limited.
constexpr double highest_corner = 0.49;

// 10^(a/40) = e^(a × ln 10 / 40).
constexpr double db_to_amplitude_root = 0.05756462732485115;
// The right channel's band corners sit 0.9 % above the left's.
constexpr double right_corner = 1.009;
// The feedback's share that grows with the drive modulation and the other side's envelope.
constexpr double cross_feedback = 0.02338089860016969;
// A curve that passes its input unshaped cannot hold the feedback loop down; its loop gain is kept to
// the largest plain feedback instead.
constexpr double largest_open_loop = 0.9;

using pair = lanes<double, 2>; // lane 0 left, lane 1 right
typedef std::int64_t pair_bits __attribute__((vector_size(16)));

pair load(double const (&v)[2]) noexcept
{
    return pair{v[0], v[1]};
}

void store(double (&to)[2], pair v) noexcept
{
    to[0] = v[0];
    to[1] = v[1];
}

constexpr double largest_finite = 1.7976931348623157e308;

pair magnitude(pair v) noexcept
{
    return std::bit_cast<pair>(std::bit_cast<pair_bits>(v) & 0x7fffffffffffffff);
}

// Shapes the main loop can apply to the curve input.
template <class Curve>
struct plain {
    static constexpr bool bounded = true;
    static double apply(curves::adaa_stage&, int, double x) noexcept { return Curve::f(x); }
};

template <class Curve>
struct anti_aliased {
    static constexpr bool bounded = true;
    static double apply(curves::adaa_stage& stage, int c, double x) noexcept { return stage.step<Curve>(c, x); }
};

struct unshaped {
    static constexpr bool bounded = false;
    static double apply(curves::adaa_stage&, int, double x) noexcept { return x; }
};

} // namespace

// --- filters ---------------------------------------------------------------------------------------

void waveshaper::band_filter::clear_state() noexcept
{
    for (int c = 0; c < 2; ++c) {
        first_state[c] = 0.0;
        for (auto& s : section_state)
            s[c] = {};
    }
}

// Order n: a first-order stage for odd n, then n div 2 state-variable sections (trapezoidal SVF).
double waveshaper::band_filter::lowpass(int c, double x) noexcept
{
    if (order & 1) {
        double const v = first_order[c] * (x - first_state[c]);
        double const lp = first_state[c] + v;
        first_state[c] = lp + v;
        x = lp;
    }
    for (int i = 0, sections_used = order / 2; i < sections_used; ++i) {
        auto const& k = sections[i][c];
        auto& s = section_state[i][c];
        double const h = x - s.ic2;
        double const bp = k.a1 * s.ic1 + k.a2 * h;
        double const lo = s.ic2 + k.a2 * s.ic1 + k.a3 * h;
        s.ic1 = 2.0 * bp - s.ic1;
        s.ic2 = 2.0 * lo - s.ic2;
        x = lo;
    }
    return x;
}

double waveshaper::band_filter::highpass(int c, double x) noexcept
{
    if (order & 1) {
        double const v = first_order[c] * (x - first_state[c]);
        double const lp = first_state[c] + v;
        first_state[c] = lp + v;
        x = x - lp;
    }
    for (int i = 0, sections_used = order / 2; i < sections_used; ++i) {
        auto const& k = sections[i][c];
        auto& s = section_state[i][c];
        double const h = x - s.ic2;
        double const bp = k.a1 * s.ic1 + k.a2 * h;
        double const lo = s.ic2 + k.a2 * s.ic1 + k.a3 * h;
        s.ic1 = 2.0 * bp - s.ic1;
        s.ic2 = 2.0 * lo - s.ic2;
        x = x - k.k * bp - lo;
    }
    return x;
}

double waveshaper::bell::run(int c, double x) noexcept
{
    auto& s = state[c];
    double const h = x - s.ic2;
    double const bp = a1[c] * s.ic1 + a2[c] * h;
    double const lo = s.ic2 + a2[c] * s.ic1 + a3[c] * h;
    s.ic1 = 2.0 * bp - s.ic1;
    s.ic2 = 2.0 * lo - s.ic2;
    return m0[c] * x + m1[c] * bp + m2[c] * lo;
}

double waveshaper::prewarp(double hz) const noexcept
{
    double const t = static_cast<double>(period_);
    double const normalised = std::min(hz * t, highest_corner);
    return std::tan(std::numbers::pi * std::max(normalised, 0.0));
}

namespace {

// The bell run on both channels at once, its state in the lanes given: the arithmetic of bell::run.
template <class Bell>
pair run_bell(Bell const& b, pair& ic1, pair& ic2, pair x) noexcept
{
    pair const a1 = load(b.a1), a2 = load(b.a2), a3 = load(b.a3);
    pair const h = x - ic2;
    pair const bp = a1 * ic1 + a2 * h;
    pair const lo = ic2 + a2 * ic1 + a3 * h;
    ic1 = 2.0 * bp - ic1;
    ic2 = 2.0 * lo - ic2;
    return load(b.m0) * x + load(b.m1) * bp + load(b.m2) * lo;
}

} // namespace

// --- reset and settings ----------------------------------------------------------------------------

void waveshaper::reset_state(plugin_context& context)
{
    context_ = &context;
    std::uint32_t const rate = context.get_sample_rate();
    period_ = 1.0f / static_cast<float>(rate > 0 ? rate : 44100u);

    envelope_[0] = envelope_[1] = 0.0;
    pre_.state[0] = pre_.state[1] = de_.state[0] = de_.state[1] = svf_state{};
    bells_designed_ = false;
    for (auto& b : bands_)
        b.clear_state();
    input_stage_.clear();
    curve_stage_.clear();
    output_stage_.clear();

    for (auto* stage : {&input_stage_, &curve_stage_, &output_stage_})
        stage->coefficient[0] = stage->coefficient[1] = curves::allpass_coefficient;
    dc_coefficient_ = std::exp(-2.0 * std::numbers::pi * static_cast<double>(period_));

    for (auto& b : bands_) {
        b.order = 1;
        b.on = false;
        b.kind = not_designed;
    }
    curve_type_ = 1;
    last_curve_type_ = 4; // no named type: the first block clears and warms up
    level_mode_ = last_level_mode_ = normal_no_aa;
    follower_law_ = 0;

    smoothing_ = std::exp(-62.831856f * period_);
    target_ = {};
    target_[left_drive] = target_[right_drive] = 1.0f;
    target_[band_gain] = target_[trim] = 1.0f;
    target_[emphasis_freq] = 440.0f;
    target_[emphasis_q] = 0.5f;
    follower_attack = 0.02f;
    follower_release = 0.056f;
    update_follower();
    sensitivity_ = 1.0f;
    band_frequency[low_band] = band_frequency[high_band] = 440.0f;
    drive_ = balance_ = 1.0f;

    // Bells refresh every 16 samples at 44.1 and 48 kHz, twice as far apart per doubling of the rate.
    std::uint32_t const base = rate % 44100u == 0 ? rate : static_cast<std::uint32_t>(std::floor(rate * 0.91875));
    std::uint32_t const multiple = base / 44100u;
    refresh_mask_ = multiple == 0 ? 7u : (1u << (std::bit_width(multiple) - 1 + 4)) - 1u;

    fed_back_[0] = fed_back_[1] = 0.0;
    dc_offset_[0] = dc_offset_[1] = 0.0;
    for (auto& b : bands_)
        b.bypass_delay[0] = b.bypass_delay[1] = 0.0;
    counter_ = 0;
    // A reset clears every signal state, the DC blockers' too: kept, they would play their decay (at
    // 1 Hz, seconds long) into the silence after a preparation.
    input_dc_[0] = input_dc_[1] = output_dc_[0] = output_dc_[1] = 0.0;

    current_ = target_;
}

void waveshaper::set_drive(float gain) noexcept
{
    drive_ = gain;
    target_[left_drive] = static_cast<float>(static_cast<double>(drive_) * (2.0 - static_cast<double>(balance_)));
    target_[right_drive] = drive_ * balance_;
}

void waveshaper::set_balance(float balance) noexcept
{
    balance_ = balance;
    set_drive(drive_);
}

void waveshaper::update_follower() noexcept
{
    double const t = static_cast<double>(period_);
    attack_coefficient_ = follower_attack == 0.0f ? 0.0 : std::exp(-t / static_cast<double>(follower_attack));
    release_coefficient_ = follower_release == 0.0f ? 0.0 : std::exp(-t / static_cast<double>(follower_release));
}

void waveshaper::set_band_mode(band_index band, std::int32_t choice) noexcept
{
    // 1 to 8 split the band off to bypass the curve, 9 to 16 remove it; the slope / 6 dB is the order.
    // The unnamed entries beyond 16 would ask for more sections than a band holds: they act as "Off".
    std::int32_t const v = choice >= 0 && choice <= 16 ? choice : 0;
    auto& b = bands_[band];
    b.on = v != 0;
    auto const order = static_cast<std::uint8_t>(v <= 8 ? v : v - 8);
    bool const splits = v <= 8;
    auto const kind = static_cast<std::uint8_t>(band == low_band ? (splits ? 1 : 0) : (splits ? 0 : 1));
    if (order != b.order || kind != b.kind) {
        b.order = order;
        b.kind = kind;
        if (v != 0)
            update_band_filter(band, true);
    }
}

void waveshaper::update_band_filter(band_index band, bool clear) noexcept
{
    auto& b = bands_[band];
    if (b.order < 1 || b.order > 8)
        return;
    int const n = b.order;
    double const hz = static_cast<double>(band_frequency[band]);
    double const g[2] = {prewarp(hz), prewarp(right_corner * hz)};

    // Butterworth pole pairs: Q_i = 1 / (2 cos(φ0 + i θ)), θ = π / n, φ0 = θ / 2 for even n and θ for odd
    // n (whose real pole is the first-order stage).
    long double const theta = std::numbers::pi_v<long double> / n;
    long double const phi0 = n % 2 == 0 ? theta / 2.0L : theta;
    for (int c = 0; c < 2; ++c) {
        b.first_order[c] = g[c] / (1.0 + g[c]);
        for (int i = 0; i < n / 2; ++i) {
            long double const q = 0.5L / std::cos(phi0 + static_cast<long double>(i) * theta);
            double const k = static_cast<double>(1.0L / q);
            double const a1 = 1.0 / (1.0 + g[c] * (g[c] + k));
            double const a2 = a1 * g[c];
            b.sections[i][c] = {a1, a2, a2 * g[c], k};
        }
    }
    if (clear) {
        b.clear_state();
        b.bypass_delay[0] = b.bypass_delay[1] = 0.0;
    }
}

std::uint32_t waveshaper::latency_of(std::uint8_t level_mode) noexcept
{
    switch (level_mode) {
    case normal:
        return 1;
    case low_levels:
    case high_levels:
    case very_low_levels:
    case very_high_levels:
        return 3;
    default:
        return 0;
    }
}

void waveshaper::set_level_mode(std::int32_t index) noexcept
{
    level_mode_ = to_byte(index);
    if (level_mode_ != last_level_mode_ && context_ != nullptr)
        context_->set_delay_compensation(latency_of(level_mode_));
}

// --- processing ------------------------------------------------------------------------------------

void waveshaper::clear_for_change() noexcept
{
    for (int c = 0; c < 2; ++c) {
        input_dc_[c] = envelope_[c] = fed_back_[c] = dc_offset_[c] = 0.0;
        pre_.state[c] = de_.state[c] = svf_state{};
    }
    for (auto& b : bands_) {
        b.clear_state();
        b.bypass_delay[0] = b.bypass_delay[1] = 0.0;
    }
    input_stage_.clear();
    curve_stage_.clear();
    output_stage_.clear();
}

// A bell of a dB at fc (pre-emphasis) and the bell of −a dB at the same place (de-emphasis), so that
// the pair cancels around a linear curve. The centre sits at f (1 + 2^(m_f e)): twice the set frequency
// without modulation.
void waveshaper::refresh_bells(double const e[2]) noexcept
{
    double const f = current_[emphasis_freq];
    double const q = current_[emphasis_q];
    for (int c = 0; c < 2; ++c) {
        double const sway = static_cast<double>(current_[emphasis_freq_mod]) * e[c];
        double const level = static_cast<double>(current_[emphasis_amount]) +
                             static_cast<double>(current_[emphasis_amount_mod]) * e[c];
        // The design is a function of these four values alone: the same bits give the same bells.
        std::array<std::uint64_t, 4> const inputs{std::bit_cast<std::uint64_t>(f), std::bit_cast<std::uint64_t>(q),
                                                  std::bit_cast<std::uint64_t>(sway), std::bit_cast<std::uint64_t>(level)};
        if (bells_designed_ && inputs == bell_inputs_[c])
            continue;
        bell_inputs_[c] = inputs;
        double const fc = f * (1.0 + std::exp2(sway));
        double const g = prewarp(fc);
        for (bell* b : {&pre_, &de_}) {
            double const a = std::exp((b == &pre_ ? db_to_amplitude_root : -db_to_amplitude_root) * level);
            double const k = 1.0 / (a * q);
            b->a1[c] = 1.0 / (1.0 + g * (g + k));
            b->a2[c] = b->a1[c] * g;
            b->a3[c] = b->a2[c] * g;
            b->m0[c] = 1.0;
            b->m1[c] = k * (a * a - 1.0);
            b->m2[c] = 0.0;
        }
    }
    bells_designed_ = true;
}

template <class Curve>
void waveshaper::level_pass(curves::adaa_stage& stage, double (&x)[2][sub_block], unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            x[c][i] = stage.template step<Curve>(c, x[c][i]);
}

template <class Shape>
void waveshaper::main_loop(double const (&x)[2][sub_block], double const (&low)[2][sub_block],
                           double const (&high)[2][sub_block], double (&y)[2][sub_block], unsigned n) noexcept
{
    // Both channels as lanes, lane 0 left; only the curve itself goes channel by channel. Each lane's
    // arithmetic is the one a channel alone would run; the state lives in locals for the loop.
    bool const delay_bypass = level_mode_ != normal_no_aa;
    pair low_delay = load(bands_[low_band].bypass_delay);
    pair high_delay = load(bands_[high_band].bypass_delay);
    pair envelope = load(envelope_);
    pair fed_back = load(fed_back_);
    pair dc_offset = load(dc_offset_);
    pair pre_ic1{pre_.state[0].ic1, pre_.state[1].ic1}, pre_ic2{pre_.state[0].ic2, pre_.state[1].ic2};
    pair de_ic1{de_.state[0].ic1, de_.state[1].ic1}, de_ic2{de_.state[0].ic2, de_.state[1].ic2};
    pair const attack = broadcast<pair>(attack_coefficient_);
    pair const release = broadcast<pair>(release_coefficient_);
    pair const sensitivity = broadcast<pair>(static_cast<double>(sensitivity_));
    __m128d const one = _mm_set1_pd(1.0);
    // Controls whose smoothing step gives back the very values they hold stay where they are.
    bool settled = true;
    for (int k = 0; k < control_count; ++k) {
        float const next = smoothing_ * current_[k] + (1.0f - smoothing_) * target_[k];
        settled = settled && std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(current_[k]);
    }

    // What the loop takes from the controls, once for the call while they stay where they are.
    struct taken {
        double md, fb, dc_depth, output_gain;
        pair drive, compensation;
    };
    auto const controls = [this] {
        pair const drive{current_[left_drive], current_[right_drive]};
        // The output divides by the drive, so for small signals the trim alone sets the level.
        return taken{current_[drive_mod], current_[feedback], std::abs(static_cast<double>(current_[dc_mod])),
                     current_[band_gain], drive, static_cast<double>(current_[trim]) / drive};
    };
    taken held = controls();

    for (unsigned i = 0; i < n; ++i) {
        pair low_sample{low[0][i], low[1][i]};
        pair high_sample{high[0][i], high[1][i]};
        if (delay_bypass) {
            // The curve path runs a sample late through the anti-aliased stages; so does the bypass.
            std::swap(low_sample, low_delay);
            std::swap(high_sample, high_delay);
        }
        pair const bypass = low_sample + high_sample;

        // The follower tracks the signed split signal; its magnitude drives the modulations.
        pair const v{x[0][i], x[1][i]};
        pair const r = envelope < v ? attack : release;
        envelope = v + r * (envelope - v);
        // std::min(a, 1), which is 1 < a ? 1 : a: minpd gives its second operand unless the first is
        // the smaller.
        pair level = _mm_min_pd(one, magnitude(envelope) * sensitivity);
        switch (follower_law_) {
        case 0:
            level = _mm_sqrt_pd(level);
            break;
        case 2:
            level = level * level;
            break;
        case 3:
            level = level * level * level;
            break;
        default:
            break;
        }
        pair const e = level;

        if (!settled)
            for (int k = 0; k < control_count; ++k)
                current_[k] = smoothing_ * current_[k] + (1.0f - smoothing_) * target_[k];

        if ((counter_ & refresh_mask_) == 0) {
            double const levels[2] = {e[0], e[1]};
            refresh_bells(levels);
        }

        if (!settled)
            held = controls();
        double const md = held.md;
        double const fb = held.fb;
        double const dc_depth = held.dc_depth;
        double const output_gain = held.output_gain;
        pair drive = held.drive;
        pair compensation = held.compensation;
        if (md != 0.0) {
            pair const q = 1.0 + std::abs(md) * e;
            if (md > 0.0) {
                drive *= q;
                compensation /= q;
            } else {
                drive /= q;
                compensation *= q;
            }
        }
        dc_offset = (dc_offset + 0.4 * dc_depth * e) / 2.0;

        pair const p = fed_back;
        pair const e_other{e[1], e[0]};
        pair const driven = drive * pair{x[0][i], x[1][i]};
        pair u;
        // Without feedback the loop terms are zeros of some sign while the previous output and the
        // other side's level are finite, and a zero added to a sum that is not zero changes nothing: the
        // curve input is the driven input plus the offset. The previous output is then only tested, by a
        // branch that goes the same way every sample, and the next sample need not wait for it.
        pair_bits const finite = (magnitude(p) <= largest_finite) & (magnitude(e_other) <= largest_finite)
                               & ((driven != 0.0) | (dc_offset != 0.0));
        if (fb == 0.0 && __builtin_expect(_mm_movemask_pd(std::bit_cast<__m128d>(finite)) == 3, 1)) {
            u = driven + dc_offset;
        } else if constexpr (Shape::bounded) {
            u = drive * pair{x[0][i], x[1][i]} + fb * p + cross_feedback * md * fb * p * e_other + dc_offset;
        } else {
            pair const wide = fb * (1.0 + cross_feedback * md * e_other);
            // std::clamp: a NaN stays.
            pair const loop = wide < -largest_open_loop ? broadcast<pair>(-largest_open_loop)
                                                        : (largest_open_loop < wide ? broadcast<pair>(largest_open_loop) : wide);
            u = drive * pair{x[0][i], x[1][i]} + loop * p + dc_offset;
        }

        pair const emphasised = run_bell(pre_, pre_ic1, pre_ic2, u);
        pair w;
        for (int c = 0; c < 2; ++c)
            w[c] = Shape::apply(curve_stage_, c, emphasised[c]);
        pair const shaped = run_bell(de_, de_ic1, de_ic2, w) - dc_offset;
        fed_back = shaped;
        pair const out = compensation * output_gain * shaped + bypass;
        y[0][i] = out[0];
        y[1][i] = out[1];
        ++counter_;
    }

    store(bands_[low_band].bypass_delay, low_delay);
    store(bands_[high_band].bypass_delay, high_delay);
    store(envelope_, envelope);
    store(fed_back_, fed_back);
    store(dc_offset_, dc_offset);
    for (int c = 0; c < 2; ++c) {
        pre_.state[c] = {pre_ic1[c], pre_ic2[c]};
        de_.state[c] = {de_ic1[c], de_ic2[c]};
    }
}

void waveshaper::run(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    double x[2][sub_block];
    double low[2][sub_block];
    double high[2][sub_block];
    double y[2][sub_block];
    float const* in[2] = {in_l, in_r};
    float* out[2] = {out_l, out_r};
    double const d = dc_coefficient_;

    // Load and block DC (1 Hz), both channels as lanes.
    pair input_dc = load(input_dc_);
    for (unsigned i = 0; i < n; ++i) {
        pair const v{in[0][i], in[1][i]};
        pair const blocked = v - input_dc;
        x[0][i] = blocked[0];
        x[1][i] = blocked[1];
        input_dc = d * input_dc + (1.0 - d) * v;
    }
    store(input_dc_, input_dc);

    switch (level_mode_) {
    case low_levels:
        level_pass<curves::power_3_2>(input_stage_, x, n);
        break;
    case high_levels:
        level_pass<curves::power_2_3>(input_stage_, x, n);
        break;
    case very_low_levels:
        level_pass<curves::power_2>(input_stage_, x, n);
        break;
    case very_high_levels:
        level_pass<curves::power_1_2>(input_stage_, x, n);
        break;
    default:
        break;
    }

    // Band split: a splitting band leaves the curve path as x − LP(x) (or x − HP(x)) and bypasses the
    // curve; a removing band is filtered out of the curve path and does not return.
    auto& lo = bands_[low_band];
    auto& hi = bands_[high_band];
    if (!lo.on && !hi.on) {
        // Nothing is split off: the curve path is the input itself.
        for (int c = 0; c < 2; ++c) {
            std::fill_n(low[c], n, 0.0);
            std::fill_n(high[c], n, 0.0);
        }
    } else {
        for (unsigned i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                double v = x[c][i];
                double low_sample = 0.0;
                double high_sample = 0.0;
                if (lo.on) {
                    if (lo.kind == 1) {
                        low_sample = lo.lowpass(c, v);
                        v -= low_sample;
                    } else {
                        v = lo.highpass(c, v);
                    }
                }
                if (hi.on) {
                    if (hi.kind == 0) {
                        high_sample = hi.highpass(c, v);
                        v -= high_sample;
                    } else {
                        v = hi.lowpass(c, v);
                    }
                }
                x[c][i] = v;
                low[c][i] = low_sample;
                high[c][i] = high_sample;
            }
        }
    }

    // Types 0 to 3 plain, 4 to 7 anti-aliased; any mode but the first takes the anti-aliased form.
    int const curve = level_mode_ != normal_no_aa ? curve_type_ + 4 : curve_type_;
    switch (curve) {
    case 0:
        main_loop<plain<curves::hardclip>>(x, low, high, y, n);
        break;
    case 1:
        main_loop<plain<curves::tanh_curve>>(x, low, high, y, n);
        break;
    case 2:
        main_loop<plain<curves::sqrt_curve>>(x, low, high, y, n);
        break;
    case 3:
        main_loop<plain<curves::sqrt_sin_curve>>(x, low, high, y, n);
        break;
    case 4:
        main_loop<anti_aliased<curves::hardclip>>(x, low, high, y, n);
        break;
    case 5:
        main_loop<anti_aliased<curves::tanh_curve>>(x, low, high, y, n);
        break;
    case 6:
        main_loop<anti_aliased<curves::sqrt_curve>>(x, low, high, y, n);
        break;
    case 7:
        main_loop<anti_aliased<curves::sqrt_sin_curve>>(x, low, high, y, n);
        break;
    default:
        main_loop<unshaped>(x, low, high, y, n);
        break;
    }

    switch (level_mode_) {
    case low_levels:
        level_pass<curves::power_2_3>(output_stage_, y, n);
        break;
    case high_levels:
        level_pass<curves::power_3_2>(output_stage_, y, n);
        break;
    case very_low_levels:
        level_pass<curves::power_1_2>(output_stage_, y, n);
        break;
    case very_high_levels:
        level_pass<curves::power_2>(output_stage_, y, n);
        break;
    default:
        break;
    }

    pair output_dc = load(output_dc_);
    for (unsigned i = 0; i < n; ++i) {
        pair const v{y[0][i], y[1][i]};
        pair const blocked = v - output_dc;
        out[0][i] = static_cast<float>(blocked[0]);
        out[1][i] = static_cast<float>(blocked[1]);
        output_dc = d * output_dc + (1.0 - d) * v;
    }
    store(output_dc_, output_dc);
}

void waveshaper::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    juce::ScopedNoDenormals no_denormals;

    if (curve_type_ != last_curve_type_ || level_mode_ != last_level_mode_) {
        last_curve_type_ = curve_type_;
        last_level_mode_ = level_mode_;
        clear_for_change();
        // 32 samples of silence settle every stage's previous antiderivative at F(0).
        float const silence[sub_block] = {};
        float scratch[2][sub_block];
        run(scratch[0], scratch[1], silence, silence, sub_block);
    }

    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(samples - done, sub_block);
        run(outs[0] + done, outs[1] + done, ins[0] + done, ins[1] + done, n);
        done += n;
    }
}

} // namespace qelm
