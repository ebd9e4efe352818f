#include "effects/space/bbd_echo.h"

#include "effects/eq/filter_sections.h"
#include "effects/space/host_tempo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace qelm::pomble {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Below this context rate a line runs its arithmetic as if at 44.1 kHz.
constexpr std::uint32_t lowest_line_rate = 8000;
constexpr double fallback_line_rate = 44100.0;

// Both filters stay below half the line rate: beyond it sin w turns negative and so does α, and the
// loop diverges (20 kHz passes half of 22.05 kHz from position 92 on, of 32 kHz from 97).
constexpr double highest_corner = 0.49;

constexpr int lfo_interval = 100; // samples between LFO updates
constexpr double read_glide = 0.0001; // of the gap per sample: 1 % per LFO interval
constexpr double wet_gain = 0.5;
constexpr double hiss_scale = 0.05;
constexpr double noise_pole = 0.02;

// Filter position 0 to 100 to hertz: 20 Hz at 0, 161 at 30, 5046 at 80, 20000 at 100.
double position_to_hz(double position) noexcept
{
    return std::floor(8.17742 * std::exp(0.06884912476174107 * position + 0.9172010659083096));
}

// 10^(res/2 - 0.25): 0.562 at 0, 1 at 0.5, 1.778 at 1.
double resonance_to_q(double res) noexcept
{
    return std::exp2(1.660964047443681 * res - 0.8304820237218405);
}

float clamped(float x, float low, float high) noexcept
{
    return std::clamp(x, low, high);
}

} // namespace

// --- line -----------------------------------------------------------------------------------------

void bbd_line::reset_line(plugin_context& context)
{
    auto ring = std::move(ring_);
    *this = bbd_line{};
    context_ = &context;
    ring_ = std::move(ring);
    ring_.assign(largest_index + 1, 0.0f);

    auto const sr = context.get_sample_rate();
    rate_ = sr < lowest_line_rate ? fallback_line_rate : static_cast<double>(sr);

    set(&settings::feedback, 0.7f);
    set(&settings::lfo_depth, 0.01f);
    set(&settings::lfo_speed, 0.65f);
    set(&settings::stage_index, 9.0);
    set(&settings::delay_hz, 0.0);
    float const srf = static_cast<float>(sr);
    set_sync(std::trunc(0.495f * srf + 0.1f * srf));
    set(&settings::highpass_position, 30.0);
    set(&settings::highpass_res, 0.5);
    set(&settings::lowpass_position, 80.0);
    set(&settings::lowpass_res, 0.5);
    set(&settings::offset_hz, 0.0);
    set(&settings::clock_scale, 1.0);
    set(&settings::clock_curve, 1.0);
    set(&settings::hiss, 0.0);
}

void bbd_line::set(double settings::*field, double value) noexcept
{
    if (settings_.*field != value) {
        settings_.*field = value;
        update_clock();
    }
}

void bbd_line::set_sync(double raw_hz) noexcept
{
    auto const v = static_cast<std::int64_t>(raw_hz);
    set(&settings::sync_hz, static_cast<double>(v - v % quantum_));
}

void bbd_line::update_clock() noexcept
{
    auto& s = settings_;
    std::int64_t const raw_clock = static_cast<std::int64_t>(s.sync_hz) + static_cast<std::int64_t>(s.delay_hz);

    // The clock quantum: the line rate the stages would need at this tempo, halved or doubled into
    // sr/32 .. sr/16.
    auto const sr = static_cast<std::int64_t>(context_->get_sample_rate());
    double const srd = static_cast<double>(sr);
    double const bpm = host_tempo_or_default(context_->get_play_state());
    double const stages = std::exp2(s.stage_index + 6.0);
    double const d = srd * srd * bpm / (60.0 * stages);
    double quantum = 1.0;
    if (d > 0.0 && std::isfinite(d))
        quantum = std::round(d / std::exp2(std::ceil(std::log2(16.0 * d / srd))));
    // Only a rate below 16 Hz could round it to 0; S is reduced modulo it.
    quantum_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(quantum));

    s.offset_hz = std::floor(s.offset_hz);

    if (std::abs(s.highpass_position - previous_highpass_) >= 0.00001 && s.highpass_position > s.lowpass_position)
        s.lowpass_position = s.highpass_position;
    if (std::abs(s.lowpass_position - previous_lowpass_) >= 0.00001 && s.lowpass_position < s.highpass_position)
        s.highpass_position = s.lowpass_position;
    previous_highpass_ = s.highpass_position;
    previous_lowpass_ = s.lowpass_position;

    std::int64_t const clock = std::max(std::min(raw_clock, sr), sr / 10);
    delay_samples_ = static_cast<std::int64_t>(std::trunc(stages * static_cast<double>(clock) / rate_));
    lfo_depth_samples_ = s.lfo_depth * 0.49 * static_cast<double>(delay_samples_);

    feedback_gain_ = std::abs(s.feedback * 2.2 - 1.1);
    release_ = s.feedback > 0.5 ? 0.9997 : 0.8;

    double const lfo_hz = 0.01 * std::pow(1000.0, s.lfo_speed);
    lfo_increment_ = two_pi * lfo_interval * lfo_hz / rate_;

    // A hold frequency that truncates to 0 (a clock of a few hundred hertz at the smallest scale) holds
    // once a second rather than never.
    double const hold_hz = std::clamp(
        std::trunc(std::pow(static_cast<double>(clock), s.clock_curve) * s.clock_scale + s.offset_hz), 1.0, rate_);
    hold_period_ = rate_ / hold_hz;
    whole_hold_period_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(hold_period_));

    highpass_hz_ = std::min(position_to_hz(s.highpass_position), highest_corner * rate_);
    lowpass_hz_ = std::min(position_to_hz(s.lowpass_position), highest_corner * rate_);
    auto design = [this](biquad& f, double hz, double res, bool high) {
        double const w = two_pi * hz / rate_;
        double const alpha = std::sin(w) / (2.0 * resonance_to_q(res));
        double const g = 1.0 / (1.0 + alpha);
        double const cosw = std::cos(w);
        if (high) {
            f.b0 = f.b2 = (1.0 + cosw) * g / 2.0;
            f.b1 = -(1.0 + cosw) * g;
        } else {
            f.b0 = f.b2 = (1.0 - cosw) * g / 2.0;
            f.b1 = (1.0 - cosw) * g;
        }
        f.a1 = -2.0 * cosw * g;
        f.a2 = (1.0 - alpha) * g;
    };
    design(highpass_, highpass_hz_, s.highpass_res, true);
    design(lowpass_, lowpass_hz_, s.lowpass_res, false);

    hiss_gain_ = s.hiss * hiss_scale;
}

namespace {

// The peak magnitude of a second-order low- or high-pass of quality q: 1 up to q = 1/sqrt(2), then
// q / sqrt(1 - 1 / (4 q^2)). The bilinear design keeps the analog peak, only moving its frequency.
double resonant_peak(double q) noexcept
{
    if (!(q > std::numbers::sqrt2 / 2.0))
        return 1.0;
    return q / std::sqrt(1.0 - 1.0 / (4.0 * q * q));
}

} // namespace

double bbd_line::loop_gain_bound() const noexcept
{
    return feedback_gain_ * resonant_peak(resonance_to_q(settings_.highpass_res))
         * resonant_peak(resonance_to_q(settings_.lowpass_res));
}

double bbd_line::tail_seconds() const noexcept
{
    return loop_tail_seconds(static_cast<double>(delay_samples_) / rate_, loop_gain_bound());
}

namespace {

using pair = lanes<double, 2>; // lane 0 the left line, lane 1 the right
typedef std::int64_t pair_bits __attribute__((vector_size(16)));

// Frames per pass of run_pair: the noise of a pass is drawn ahead of its signal loop.
constexpr unsigned pass_frames = 32;

pair abs_pair(pair v) noexcept
{
    return std::bit_cast<pair>(std::bit_cast<pair_bits>(v) & 0x7fffffffffffffff);
}

// std::max(a, b) lane by lane: b where a < b, else a (a NaN b is not taken).
pair max_pair(pair a, pair b) noexcept
{
    return a < b ? b : a;
}

} // namespace

void bbd_line::run_pair(bbd_line& left, bbd_line& right, float* x_left, float* x_right, unsigned n,
                        mt19937& random) noexcept
{
    bbd_line* const lines[2] = {&left, &right};
    float* const xs[2] = {x_left, x_right};
    float* const rings[2] = {left.ring_.data(), right.ring_.data()};
    double const delays[2] = {static_cast<double>(left.delay_samples_), static_cast<double>(right.delay_samples_)};

    // Each line's working state in locals for the loop, where the ring's float stores cannot be taken
    // to touch it. The sample-and-hold counter also runs as its phase within the hold period, so the
    // loop counts instead of dividing; both change together and wrap to 0 together.
    struct cursor {
        std::int64_t write, counter, phase, whole_period;
        double offset, step, lfo_phase, lfo_increment, depth, delay, rate;
        int countdown;
        float held;
    };
    cursor cursors[2];
    for (int c = 0; c < 2; ++c) {
        bbd_line const& line = *lines[c];
        cursors[c] = {line.write_,     line.hold_counter_, line.hold_counter_ % line.whole_hold_period_,
                      line.whole_hold_period_, line.read_offset_, line.read_step_, line.lfo_phase_,
                      line.lfo_increment_, line.lfo_depth_samples_, delays[c], line.rate_, line.lfo_countdown_,
                      line.held_};
    }

    // Both lines' filters, limiter and loop gain as lane pairs: the same arithmetic per lane.
    auto const both = [&](auto member) { return pair{left.*member, right.*member}; };
    auto const coefficients = [&](biquad bbd_line::*f, double biquad::*m) { return pair{(left.*f).*m, (right.*f).*m}; };
    pair const hb0 = coefficients(&bbd_line::highpass_, &biquad::b0), hb1 = coefficients(&bbd_line::highpass_, &biquad::b1),
               hb2 = coefficients(&bbd_line::highpass_, &biquad::b2), ha1 = coefficients(&bbd_line::highpass_, &biquad::a1),
               ha2 = coefficients(&bbd_line::highpass_, &biquad::a2);
    pair const lb0 = coefficients(&bbd_line::lowpass_, &biquad::b0), lb1 = coefficients(&bbd_line::lowpass_, &biquad::b1),
               lb2 = coefficients(&bbd_line::lowpass_, &biquad::b2), la1 = coefficients(&bbd_line::lowpass_, &biquad::a1),
               la2 = coefficients(&bbd_line::lowpass_, &biquad::a2);
    pair hx1 = coefficients(&bbd_line::highpass_, &biquad::x1), hx2 = coefficients(&bbd_line::highpass_, &biquad::x2),
         hy1 = coefficients(&bbd_line::highpass_, &biquad::y1), hy2 = coefficients(&bbd_line::highpass_, &biquad::y2);
    pair lx1 = coefficients(&bbd_line::lowpass_, &biquad::x1), lx2 = coefficients(&bbd_line::lowpass_, &biquad::x2),
         ly1 = coefficients(&bbd_line::lowpass_, &biquad::y1), ly2 = coefficients(&bbd_line::lowpass_, &biquad::y2);
    pair const loop_gain = both(&bbd_line::feedback_gain_);
    pair const release = both(&bbd_line::release_);
    pair peak = both(&bbd_line::peak_);

    for (unsigned done = 0; done < n;) {
        unsigned const m = std::min(n - done, pass_frames);
        // The hiss of each line ahead of the signal: all the left line's draws of the pass first, then
        // both noise filters side by side.
        double draws[2][pass_frames];
        random.uniform_doubles(draws[0], m);
        random.uniform_doubles(draws[1], m);
        double hiss[2][pass_frames];
        pair noise{left.noise_, right.noise_};
        pair const hiss_gain = both(&bbd_line::hiss_gain_);
        for (unsigned k = 0; k < m; ++k) {
            noise += noise_pole * ((2.0 * pair{draws[0][k], draws[1][k]} - 1.0) - noise);
            pair const h = noise * hiss_gain;
            hiss[0][k] = h[0];
            hiss[1][k] = h[1];
        }
        left.noise_ = noise[0];
        right.noise_ = noise[1];

        for (unsigned k = 0; k < m; ++k) {
            double e[2];
            double held[2];
            for (int c = 0; c < 2; ++c) {
                cursor& q = cursors[c];
                float* const ring = rings[c];
                float const x = xs[c][done + k];
                if (q.phase == 0) {
                    q.held = x;
                    ++q.counter;
                    q.phase = q.whole_period == 1 ? 0 : 1;
                } else if (static_cast<double>(++q.counter) >= q.rate) {
                    q.counter = 0;
                    q.phase = 0;
                } else if (++q.phase == q.whole_period) {
                    q.phase = 0;
                }
                held[c] = q.held;

                if (q.countdown == 0) {
                    q.step = (q.delay - q.depth * (1.0 + std::sin(q.lfo_phase)) - q.offset)
                                      * read_glide;
                    q.lfo_phase += q.lfo_increment;
                    if (q.lfo_phase > two_pi)
                        q.lfo_phase -= two_pi;
                    q.countdown = lfo_interval - 1;
                } else {
                    --q.countdown;
                }
                q.offset += q.step;

                if (--q.write < 0)
                    q.write = largest_index;

                double const whole = std::trunc(q.offset);
                std::int64_t i = static_cast<std::int64_t>(whole) + q.write;
                if (i > largest_index)
                    i -= largest_index + 1;
                std::int64_t const j = i + 1 > largest_index ? 0 : i + 1;
                e[c] = hiss[c][k] + ring[i] + (ring[j] - ring[i]) * (q.offset - whole);
            }

            pair const echo{e[0], e[1]};
            pair const x = loop_gain * echo + pair{held[0], held[1]};
            pair const h = hb0 * x + hb1 * hx1 + hb2 * hx2 - ha1 * hy1 - ha2 * hy2;
            hx2 = hx1;
            hx1 = x;
            hy2 = hy1;
            hy1 = h;
            pair const y = lb0 * h + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
            lx2 = lx1;
            lx1 = h;
            ly2 = ly1;
            ly1 = y;
            peak = max_pair(peak * release, abs_pair(y));
            pair const limited = y / max_pair(peak, pair{1.0, 1.0});
            rings[0][cursors[0].write] = static_cast<float>(limited[0]);
            rings[1][cursors[1].write] = static_cast<float>(limited[1]);
            pair const out = wet_gain * echo;
            xs[0][done + k] = static_cast<float>(out[0]);
            xs[1][done + k] = static_cast<float>(out[1]);
        }
        done += m;
    }

    for (int c = 0; c < 2; ++c) {
        bbd_line& line = *lines[c];
        line.highpass_.x1 = hx1[c];
        line.highpass_.x2 = hx2[c];
        line.highpass_.y1 = hy1[c];
        line.highpass_.y2 = hy2[c];
        line.lowpass_.x1 = lx1[c];
        line.lowpass_.x2 = lx2[c];
        line.lowpass_.y1 = ly1[c];
        line.lowpass_.y2 = ly2[c];
        line.peak_ = peak[c];
        cursor const& q = cursors[c];
        line.write_ = q.write;
        line.hold_counter_ = q.counter;
        line.read_offset_ = q.offset;
        line.read_step_ = q.step;
        line.lfo_phase_ = q.lfo_phase;
        line.lfo_countdown_ = q.countdown;
        line.held_ = q.held;
    }
}

// --- stereo effect --------------------------------------------------------------------------------

void bbd_echo_stereo::reset(plugin_context& context)
{
    reset_ducker(context);
    context_ = &context;
    copies = parameter_copies{};
    for (auto& l : lines_)
        l.reset_line(context);
    random_.init_genrand(context.random_seed());
}

void bbd_echo_stereo::update_parameters() noexcept
{
    // age / 1000: the left line moves one way and the right the other, by its own share per setting.
    float const a = copies.age * 0.1f;
    struct spread {
        float feedback, depth, speed, delay, hp, lp, hp_res, lp_res, offset, scale, curve, hiss;
    };
    spread const spreads[2] = {
        {1 + a, 1 - a, 1 + 0.01f * a, 1 - 0.02f * a, 1 - 0.1f * a, 1 - 0.1f * a, 1 + a, 1 - a, 1 - a, 1 + a, 1 - a, 1 - a},
        {1 - a, 1 + a, 1 - 0.02f * a, 1 + 0.01f * a, 1 + 0.2f * a, 1 + 0.2f * a, 1 - a, 1 + a, 1 + a, 1 - a, 1 + a, 1 + a},
    };
    auto const sr = context_->get_sample_rate();
    float const srf = static_cast<float>(sr);
    float const sync[2] = {copies.sync_l, copies.sync_r};
    using s = bbd_line::settings;

    for (int c = 0; c < 2; ++c) {
        auto& line = lines_[c];
        auto const& k = spreads[c];
        line.set(&s::feedback, (clamped(copies.feedback * k.feedback, -100.0f, 100.0f) + 100.0f) * 0.005f);
        line.set(&s::lfo_depth, clamped(copies.lfo_depth * k.depth, 0.0f, 1.0f));
        line.set(&s::lfo_speed, clamped(copies.lfo_speed * k.speed, 0.0f, 1.0f));
        line.set(&s::delay_hz, std::trunc(static_cast<float>(sr - sr / 10) * clamped(copies.delay * k.delay, 0.0f, 100.0f)
                                          * 0.01f));
        line.set(&s::highpass_position, clamped(copies.hp_filter * k.hp, 0.0f, 100.0f));
        line.set(&s::lowpass_position, clamped(copies.lp_filter * k.lp, 0.0f, 100.0f));
        line.set(&s::highpass_res, clamped(copies.hp_res * k.hp_res, 0.0f, 1.0f));
        line.set(&s::lowpass_res, clamped(copies.lp_res * k.lp_res, 0.0f, 1.0f));
        line.set(&s::offset_hz, srf * 0.01f * clamped(copies.clock_offset * k.offset, 0.001f, 100.0f));
        line.set(&s::clock_scale, clamped(copies.clock_scale * k.scale, 0.017f, 1.0f));
        line.set(&s::clock_curve, clamped(copies.clock_curve * k.curve, 0.8f, 1.2f));
        line.set(&s::hiss, clamped(copies.hiss * k.hiss, 0.0f, 1.0f));
        line.set_sync(std::trunc(sync[c] * 0.01f * 0.99f * srf + 0.1f * srf));
        // Choices past "65536" leave the stage count alone.
        if (copies.stages >= 0 && copies.stages <= 10)
            line.set(&s::stage_index, copies.stages);
    }
}

void bbd_echo_stereo::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    process_ducked(outs, ins, samples, [this](float* left, float* right, float const* in_l, float const* in_r, unsigned n) {
        if (left != in_l)
            std::copy_n(in_l, n, left);
        if (right != in_r)
            std::copy_n(in_r, n, right);
        bbd_line::run_pair(lines_[0], lines_[1], left, right, n, random_);
    });
}

} // namespace qelm::pomble
