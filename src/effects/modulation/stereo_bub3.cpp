#include "effects/modulation/stereo_bub3.h"

#include <algorithm>
#include <cmath>

namespace qelm::yulvo {

namespace {

constexpr double log_corner_span = 7.005335607321001; // ln 1102.5: the corner from 1/1102.5 to 1 rad/sample
constexpr double glide_rate = 44.0;                   // the delay glides with a time constant near 23 ms

} // namespace

void stereo_bub3::reset(plugin_context& context)
{
    sample_rate = static_cast<float>(context.get_sample_rate());
    auto const fs = static_cast<double>(sample_rate);
    glide_ = glide_rate / fs;

    // The read reaches back at most the longest delay plus the deepest vibrato, and one sample more for
    // the interpolation's second tap.
    auto const longest = static_cast<std::size_t>(std::ceil(longest_delay_fraction * fs + deepest_vibrato));
    ring_.assign(longest + 2, 0.0f);
    write_index_ = 0;
    vibrato_phase_ = 0.0;
    smoothed_delay_ = 0.0;
    std::fill(std::begin(mid_states_), std::end(mid_states_), section::state{});
    std::fill(std::begin(side_states_), std::end(side_states_), section::state{});
    update_coefficients();
}

void stereo_bub3::update_coefficients() noexcept
{
    auto const fs = static_cast<double>(sample_rate);
    delay_target_ = static_cast<double>(delay) * 0.0005 * fs;
    omega_ = std::exp(static_cast<double>(low_cut) * log_corner_span - log_corner_span);
    highpass_ = section::design(std::tan(omega_ * 0.5), 2.0);
}

double stereo_bub3::run_highpass_cascade(section::state (&states)[cascade_length], double x) const noexcept
{
    for (auto& s : states)
        x = section::highpass(highpass_.k, x, section::tick(highpass_, s, x));
    return x;
}

void stereo_bub3::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    std::size_t const length = ring_.size();
    if (length == 0)
        return;
    auto const fs = static_cast<double>(sample_rate);
    double const phase_step = static_cast<double>(vibrato_speed) / fs;
    double const depth = vibrato_amount;
    double const level = side_level;
    double const weight = strength;
    bool const saturate = saturation != 0.0f;
    double const drive = std::exp(9.0 * static_cast<double>(saturation) - 6.0);

    for (unsigned i = 0; i < samples; ++i) {
        float const l = ins[0][i];
        float const r = ins[1][i];

        vibrato_phase_ += phase_step;
        smoothed_delay_ += (delay_target_ - smoothed_delay_) * glide_;
        double const pos = smoothed_delay_ + depth * (0.5 * std::sin(vibrato_phase_) + 0.5);
        double const whole = std::floor(pos);
        double const fraction = pos - whole;
        // The ring holds the longest read; the bound only keeps a read inside it.
        auto const back = static_cast<std::size_t>(std::clamp(whole, 0.0, static_cast<double>(length - 1)));
        std::size_t const read = write_index_ >= back ? write_index_ - back : write_index_ + length - back;

        double const mid = static_cast<double>(l + r) * 0.5;
        ring_[write_index_] = static_cast<float>(mid);
        if (++write_index_ == length)
            write_index_ = 0;

        // The delay is pos - 1 samples: the second tap is one sample newer.
        double const a = ring_[read];
        double const b = ring_[read + 1 == length ? 0 : read + 1];
        double t = run_highpass_cascade(mid_states_, (a - b) * fraction + b);

        double side = (static_cast<double>(l) - static_cast<double>(r)) * 0.5;
        if (side_highpass != 0.0f)
            side = run_highpass_cascade(side_states_, side);

        if (saturate)
            t = (2.0 / (std::exp(-2.0 * t * drive) + 1.0) - 1.0) / drive; // tanh(w t) / w

        outs[0][i] = static_cast<float>(mid + level * side + weight * t);
        outs[1][i] = static_cast<float>(mid - level * side - weight * t);
    }
}

} // namespace qelm::yulvo
