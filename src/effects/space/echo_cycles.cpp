/*
 * Runs a stereo signal through three feedback delay lines that share one length, one read position
 * and one allocation, and mixes their filtered outputs to left and right. `process` goes through
 * the ducker, which calls `run_block` on short sub-blocks; each call turns the settings into ramp
 * targets, coefficients and a fade direction, then runs the samples. `reset` has to come first,
 * since it supplies the context, the rate and the line memory. A change of delay at full level
 * takes two sub-blocks, one to fade the line inputs out and one to fade them in at the new write
 * position.
 */
#include "effects/space/echo_cycles.h"

#include "effects/space/host_tempo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::quennick {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * pi;
constexpr double half_sqrt2 = std::numbers::sqrt2 / 2.0;

constexpr double line_seconds = 8.0;
constexpr std::uint32_t line_margin = 100; // samples beyond the eight seconds
constexpr double wet_target = 0.7079457640647888; // -3 dB, as single precision gives it
constexpr double ramp_threshold = 0.00001;
// Summed fade steps may miss 0 by a rounding error, so a fade this low counts as out and lets the
// delay change.
constexpr double fade_out_threshold = 0.01;
// A delay this long (some 3000 years at 48 kHz) still reduces exactly modulo the line length.
constexpr double longest_delay = 4503599627370496.0; // 2^52

// sinh, taken from one exponential at large magnitudes.
double bandwidth_sinh(double y) noexcept
{
    // Here the other half of sinh, e^-y, is below 5e-18 of e^y, too small to change a double.
    if (y > 20.0)
        return std::exp(y) / 2.0;
    if (y < -20.0)
        return -std::exp(-y) / 2.0;
    return std::sinh(y);
}

} // namespace

std::uint32_t echo_cycles::line_length_for(std::uint32_t rate) noexcept
{
    return static_cast<std::uint32_t>(line_seconds * static_cast<double>(rate)) + line_margin;
}

void echo_cycles::reset(plugin_context& context)
{
    // Kept aside because the assignment below returns the members, settings included, to their
    // defaults; `assign` can then reuse the memory.
    auto lines = std::move(lines_);
    *this = echo_cycles{};
    reset_ducker(context);
    context_ = &context;
    rate_ = static_cast<double>(context.get_sample_rate());

    length_ = line_length_for(context.get_sample_rate());
    lines_ = std::move(lines);
    lines_.assign(3 * static_cast<std::size_t>(length_), 0.0f);

    ramps_[dry].target = 0.0;
    ramps_[wet].target = wet_target;
    ramps_[feedback].target = settings.feedback_ratio;
    ramps_[feedback_rotation].target = settings.feedback_rotation;
    ramps_[input_rotation].target = settings.input_rotation;
    ramps_[filter_hz].target = settings.filter_hz;
    ramps_[filter_db].target = settings.filter_db;
    ramps_[filter_bandwidth].target = settings.filter_bandwidth;
    // Starting on target avoids a glide from 0. The delay and the fade stay at 0, so the first
    // sub-block sets its delay at once and fades the lines in.
    for (auto& r : ramps_)
        r.current = r.target;
    update_coefficients();
    update_input_matrix();
}

void echo_cycles::update_coefficients() noexcept
{
    double const variation = settings.output_variation;
    // Variation 0 gives 0.707 and -0.707, the pair's difference with opposite signs on the two
    // sides; 1 gives 1 and 0, each line on its own side.
    pair_direct_ = half_sqrt2 + variation * (1.0 - half_sqrt2);
    pair_crossed_ = -half_sqrt2 * (1.0 - variation);

    double rotation = ramps_[feedback_rotation].target;
    if (rotation > pi)
        rotation -= two_pi;
    // The root of 2 keeps the divisor off 0 at 0 beats. A quarter turn at 0.75 beats gives 1.571 /
    // -2.914 = -0.539 cycles per beat.
    lfo_rate_ = rotation / (-std::numbers::sqrt2 - 2.0 * settings.delay_beats);

    double const outside = std::pow(10.0, -ramps_[filter_db].current / 20.0);
    double const fb = ramps_[feedback].current;
    double const psi = ramps_[feedback_rotation].current;
    feedback_cos_ = fb * std::cos(psi);
    feedback_sin_ = fb * std::sin(psi);

    // A times the complement of a unity-peak band-pass, plus the band-pass: 1 at f, A far from it.
    double const w = two_pi * std::clamp(ramps_[filter_hz].current / rate_, 0.000001, 0.49);
    double const sin_w = std::sin(w);
    double const alpha = sin_w * bandwidth_sinh(std::numbers::ln2 / 2.0 * ramps_[filter_bandwidth].current * w / sin_w);
    double const g = 1.0 / (1.0 + alpha);
    double const band = g * alpha;
    a1_ = -2.0 * std::cos(w) * g;
    a2_ = (1.0 - alpha) * g;
    // At 0 dB `outside` is 1 and the three become 1, a1 and a2, equal to the denominator: the
    // filter passes its input unchanged.
    b0_ = (1.0 - band) * outside + band;
    b1_ = a1_ * outside;
    b2_ = (a2_ + band) * outside - band;
}

void echo_cycles::update_input_matrix() noexcept
{
    // Without rotation, width 0 gives φ = π/4 and four entries of 0.707, the same mono mix for
    // both lines, while width 1 gives φ = π/2 and the identity.
    double const phi = pi / 4.0 * (1.0 + settings.input_width);
    double const theta = ramps_[input_rotation].current;
    matrix_[0][0] = std::sin(phi - theta);
    matrix_[0][1] = std::cos(phi + theta);
    matrix_[1][0] = std::cos(phi - theta);
    matrix_[1][1] = std::sin(phi + theta);
}

double echo_cycles::tail_seconds() const noexcept
{
    if (!(rate_ > 0.0))
        return 0.0;
    // The settings reach the ramps' targets at the next block: all three count.
    double const ratio = std::max({std::abs(ramps_[feedback].current), std::abs(ramps_[feedback].target),
                                   std::abs(settings.feedback_ratio)});
    // The least cut leaves the highest level outside the band; a negative value lifts it above 1.
    double const fewest_db = std::min({ramps_[filter_db].current, ramps_[filter_db].target, settings.filter_db});
    double const outside = std::pow(10.0, -fewest_db / 20.0);
    double seconds = delay_seconds_;
    if (context_ != nullptr)
        seconds = std::max(seconds, settings.delay_beats * 60.0 / host_tempo_or_default(context_->get_play_state())
                                        + settings.delay_ms * 0.001);
    double const longest = std::max(delay_, std::min(std::floor(rate_ * seconds + 0.5), longest_delay));
    return loop_tail_seconds(longest / rate_, ratio * std::max(1.0, outside));
}

void echo_cycles::set_delay(double samples) noexcept
{
    // The full delay is kept for comparison with the wanted one, while the lines use the
    // remainder: 400000 samples on lines of 384100 give an offset of 15900.
    delay_ = samples;
    write_offset_ = static_cast<std::uint32_t>(std::fmod(samples, static_cast<double>(length_)));
}

double echo_cycles::filtered(biquad& s, double x) const noexcept
{
    double const y = b0_ * x + b1_ * s.x1 + b2_ * s.x2 - a1_ * s.y1 - a2_ * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void echo_cycles::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) {
        run_block(out_l, out_r, in_l, in_r, n);
    });
}

void echo_cycles::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    auto const state = context_->get_play_state();
    double const dn = static_cast<double>(n);

    // The input rotation's LFO: the share of a cycle this sub-block lasts, or in mode "LFO" while the
    // host plays, its place in the song.
    double phase = lfo_rate_ * state.bpm / 60.0 * dn / rate_;
    // `lfo_rate_` still comes from the previous coefficient update, so a new rotation or beat
    // count reaches the phase one sub-block later.
    if (std::abs(settings.rotation_mode - 1.0) <= 0.00001 && state.is_playing)
        phase = state.ppq_position * lfo_rate_;
    phase -= std::floor(phase);

    ramps_[dry].target = 0.0;
    ramps_[wet].target = wet_target;
    ramps_[feedback].target = settings.feedback_ratio;
    ramps_[feedback_rotation].target = settings.feedback_rotation;
    ramps_[input_rotation].target = two_pi * phase + settings.input_rotation;
    ramps_[filter_hz].target = settings.filter_hz;
    ramps_[filter_db].target = settings.filter_db;
    ramps_[filter_bandwidth].target = settings.filter_bandwidth;

    running_ramps_ = 0;
    for (int v = 0; v < ramped_count; ++v) {
        auto& r = ramps_[v];
        if (v == feedback_rotation || v == input_rotation) {
            // The shorter way round.
            double const gap = r.target - r.current;
            // From 6.2 to 0.1 the gap is -6.1, nearly a turn: the value moves to -0.083 and then
            // glides up by 0.183.
            if (std::abs(gap) > pi && std::isfinite(gap))
                r.current += two_pi * std::round(gap / two_pi);
        }
        double const gap = r.target - r.current;
        r.step = std::abs(gap) >= ramp_threshold ? gap / dn : 0.0;
        running_ramps_ += r.step != 0.0;
    }
    // Needed with no ramp running too: input width and output variation have no ramp and take
    // effect here.
    update_coefficients();
    update_input_matrix();

    // Without a host tempo the beats part counts at the standard tempo.
    delay_seconds_ = settings.delay_beats * 60.0 / host_tempo_or_default(state) + settings.delay_ms * 0.001;
    double wanted = std::floor(rate_ * delay_seconds_ + 0.5);
    wanted = wanted >= 1.0 ? std::min(wanted, longest_delay) : 1.0; // NaN too
    fade_step_ = (1.0 - fade_) / dn;
    if (std::abs(wanted - delay_) >= 0.00001) {
        // A new delay: fade the line inputs out at the old one, then in again at the new one.
        if (fade_ > fade_out_threshold)
            fade_step_ = -fade_ / dn;
        else
            set_delay(wanted);
    }

    float* const line[3] = {lines_.data(), lines_.data() + length_, lines_.data() + 2 * static_cast<std::size_t>(length_)};
    for (unsigned k = 0; k < n; ++k) {
        if (running_ramps_ != 0) {
            for (auto& r : ramps_)
                r.current += r.step;
            update_coefficients();
            update_input_matrix();
        }
        fade_ += fade_step_;

        double const x0 = in_l[k];
        double const x1 = in_r[k];
        double const e[3] = {static_cast<double>(in_l[k] + in_r[k]) * half_sqrt2,
                             matrix_[0][0] * x0 + matrix_[0][1] * x1, matrix_[1][0] * x0 + matrix_[1][1] * x1};
        // Read before the write below: at an offset of 0 both use one slot, and a sample comes
        // back a full line later.
        double const y0 = filtered(filters_[0], line[0][read_]);
        double const y1 = filtered(filters_[1], line[1][read_]);
        double const y2 = filtered(filters_[2], line[2][read_]);

        double const fb = ramps_[feedback].current;
        double const w[3] = {fb * y0 + e[0], feedback_cos_ * y1 - feedback_sin_ * y2 + e[1],
                             feedback_cos_ * y2 + feedback_sin_ * y1 + e[2]};
        std::uint32_t at = read_ + write_offset_;
        // Both terms are below the length, so one subtraction is enough.
        if (at >= length_)
            at -= length_;
        for (int c = 0; c < 3; ++c)
            line[c][at] = static_cast<float>(w[c] * fade_);

        double const dry_gain = ramps_[dry].current;
        double const wet_gain = ramps_[wet].current;
        out_l[k] = static_cast<float>(dry_gain * x0 + wet_gain * (y0 + pair_direct_ * y1 + pair_crossed_ * y2));
        out_r[k] = static_cast<float>(dry_gain * x1 + wet_gain * (y0 + pair_direct_ * y2 + pair_crossed_ * y1));

        if (++read_ == length_)
            read_ = 0;
    }
}

} // namespace qelm::quennick
