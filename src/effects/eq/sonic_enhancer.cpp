#include "effects/eq/sonic_enhancer.h"

#include "effects/eq/filter_sections.h"

#include <algorithm>

namespace qelm::morvath {

namespace {

using onepole = tpt_onepole<double>;

constexpr double split_angle_rate = 4398.22971502571; // 2π × 700 Hz
constexpr double inverse_twice_q = 2.1739130434782608; // 1 / (2 × 0.23)
constexpr double level_rate = 14.4;                    // ρ = 14.4 / fs, a corner near 2.3 Hz
// The final low-pass has its corner at 0.48 of the rate whatever the rate: g = tan(0.48 π).
constexpr double final_gain = 15.894544843865265;
constexpr double final_coefficient = final_gain / (1.0 + final_gain);

} // namespace

void bbe::reset(plugin_context& context) noexcept
{
    output_gain = input_gain = 1.0;
    low_contour = process_amount = 0.0;
    level_sensitivity = 2.0;
    drive_exponent = 1.0 / 6.0;
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    rho_ = level_rate / sample_rate_;

    // Below 1556 Hz the sections would pass half the rate, where their poles leave the unit circle;
    // they are designed at 0.45 of the rate there.
    double const design_rate = std::max(sample_rate_, 700.0 / cookbook::highest_design_fraction);
    split_hz_ = 700.0 * sample_rate_ / design_rate;
    double const w0 = split_angle_rate / design_rate;
    double const s = std::sin(w0);
    cookbook::angle const w{std::cos(w0), s, s * inverse_twice_q};
    allpass_ = cookbook::allpass(w);
    lowpass_ = cookbook::lowpass(w);
    highpass_ = cookbook::highpass(w);

    for (auto& c : state_)
        c = {};
    random_.init_genrand(context.random_seed());
}

double bbe::tail_seconds() const noexcept
{
    double const sample = 1.0 / sample_rate_;
    double const final_pole = (1.0 - final_gain) / (1.0 + final_gain);
    return biquad_tail_seconds(allpass_.a1, allpass_.a2, sample_rate_) + loop_tail_seconds(sample, 1.0 - rho_)
        + loop_tail_seconds(sample, final_pole);
}

double bbe::run(channel_state& s, double x, double noise) const noexcept
{
    double const m = x * input_gain;
    // Falls below 0 for |m| above 1 / sensitivity: the high part is then subtracted.
    s.level = s.level * (1.0 - rho_) + rho_ * (1.0 - level_sensitivity * std::abs(m));
    double const a = cookbook::run(allpass_, s.allpass, m);
    double const l = cookbook::run(lowpass_, s.lowpass, m);
    double const h = cookbook::run(highpass_, s.highpass, m);
    double v = l * low_contour + a + h * process_amount * s.level;
    s.dc = s.dc * (1.0 - rho_) + rho_ * v;
    v -= s.dc;
    double const y = onepole::tick(final_coefficient, s.smoothing, v);
    return y * output_gain + (2.0 * noise - 1.0) * noise_amplitude;
}

void bbe::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned i = 0; i < samples; ++i) {
        // Two draws at the start of every sample: the first for the left channel, the second for the right.
        double const noise_left = random_.next_double();
        double const noise_right = random_.next_double();
        double const l = ins[0][i];
        double const r = ins[1][i];
        outs[0][i] = static_cast<float>(run(state_[0], l, noise_left));
        outs[1][i] = static_cast<float>(run(state_[1], r, noise_right));
    }
}

} // namespace qelm::morvath
