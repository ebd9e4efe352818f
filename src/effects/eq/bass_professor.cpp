#include "effects/eq/bass_professor.h"

#include "dsp/random_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::daltrevo {

namespace {

// A type code or a tone setting closer than this to a whole number or to 0 counts as it.
constexpr double tolerance = 0.00001;
// Added to every input sample, scaled by one draw per block: keeps the filters off exact zeros.
constexpr double offset_scale = 1e-10;
// The limiter holds the output at this multiple of the band sum's RMS level (or of 0.1, if higher).
constexpr double limit_multiple = 5.01;
constexpr double quietest_rms = 0.1;

double rate_exp(double numerator, double rate) noexcept
{
    return std::exp(-numerator / rate);
}

} // namespace

cookbook::coefficients bass_professor::design_biquad(double hz, double q, double gain_db, double type) const noexcept
{
    double const rate = sample_rate_;
    q = std::clamp(q, 0.01, 10.0);
    type = std::clamp(type, 1.0, 8.0);
    hz = std::clamp(hz, 0.1, rate / 2.0);
    double const a = std::pow(10.0, gain_db / 40.0);
    auto const w = cookbook::angle_of(hz, rate, q);
    auto is = [type](section_type t) { return std::abs(type - static_cast<double>(t)) < tolerance; };
    if (is(low_shelf))
        return cookbook::low_shelf(w, a);
    if (is(high_shelf))
        return cookbook::high_shelf(w, a);
    if (is(peak))
        return cookbook::peak(w, a);
    if (is(lowpass))
        return cookbook::lowpass(w);
    if (is(highpass))
        return cookbook::highpass(w);
    if (is(bandpass))
        return cookbook::bandpass(w);
    if (is(notch))
        return cookbook::notch(w);
    if (is(allpass))
        return cookbook::allpass(w);
    return {};
}

void bass_professor::reset(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<float>(context.get_sample_rate());
    drive_ = dirt_factor_ = bass_ = middle_ = treble_ = floor_ = 0.0;
    for (int s = 0; s < section_count; ++s) {
        sections_[s] = {};
        memory_[s].clear();
    }
    for (auto& f : followers_)
        f = {};
    dirt_mean_square_ = sum_mean_square_ = 0.0;
    limiter_[0] = limiter_[1] = limiter_[2] = 0.0;

    double const rate = sample_rate_;
    rms_coefficient_ = 1.0 - rate_exp(2.0 * std::numbers::pi, rate);
    smoothing_ = rate_exp(50.0, rate);
    limiter_release_ = rate_exp(16.666666666666668, rate);
    limiter_attack_ = rate_exp(1000.0, rate);

    design(dirt_highpass, 2000.0, 1.0, 0.0, highpass);
    design(dirt_lowpass, 1000.0, 0.5, 0.0, lowpass);
    design(dirt_allpass, 1000.0, 0.5, 0.0, allpass);
    design(dirt_output_highpass, 300.0, 0.9, 0.0, highpass);
    design(sub_lowpass, 80.0, 1.0, 0.0, lowpass);
    design(low_highpass, 70.0, 1.0, 0.0, highpass);
    design(low_lowpass, 220.0, 0.6, 0.0, lowpass);
    design(mid_highpass, 220.0, 0.6, 0.0, highpass);
    design(mid_lowpass, 1600.0, 0.7, 0.0, lowpass);
    update_coefficients();
}

void bass_professor::update_coefficients() noexcept
{
    double const rate = sample_rate_;
    double const b = bass;
    double const m = middle;
    double const t = treble;
    design(input_highpass, 40.0, 1.0 / (static_cast<double>(lf_cut) + 1.25) + 0.2, 0.0, highpass);
    design(presence_highpass, 1300.0 - 70.0 * static_cast<double>(presence), 0.7, 0.0, highpass);
    design(bass_up_1, 110.0, 1.5, 3.3 * b, peak);
    design(bass_up_2, 160.0, 3.0, -2.5 * b, peak);
    design(bass_down, 60.0, 0.5, b, peak);
    design(middle_up_1, 1500.0, 2.0, 0.75 * m, peak);
    design(middle_up_2, 450.0, 0.5, 1.5 * m, peak);
    design(middle_up_3, 160.0, 1.0, -0.5 * m, peak);
    design(middle_down, 350.0, 2.0, 3.0 * m, peak);
    design(treble_up_1, 6000.0, 0.5, 3.0 * t, peak);
    design(treble_up_2, 1600.0, 2.0, t, peak);
    design(treble_up_3, 2700.0, 3.0, -t, peak);
    design(treble_down_1, 1200.0, 1.5, t, high_shelf);
    design(treble_down_2, 2700.0, 2.0, 4.0 * t, peak);

    drive_ = std::pow(10.0, static_cast<double>(amount) / 20.0);
    dirt_factor_ = static_cast<double>(dirt) * 0.1;
    bass_ = b;
    middle_ = m;
    treble_ = t;
    double const d = depth;
    floor_ = 1.0 - 0.05 * d;

    // Deeper settings release faster: G runs from 4.3 fs (depth 0.1) to fs (depth 10).
    double const g = (13.0 / 3.0 - d / 3.0) * rate;
    followers_[0].attack = rate_exp(33.333333333333336, rate);
    followers_[0].input_gain = 3.0;
    followers_[0].release = rate_exp(16.666666666666668, g);
    followers_[1].attack = rate_exp(100.0, rate);
    followers_[1].input_gain = 2.0;
    followers_[1].release = rate_exp(16.666666666666668, g);
    followers_[2].attack = rate_exp(200.0, rate);
    followers_[2].input_gain = 4.0;
    followers_[2].release = rate_exp(25.0, g);
    followers_[3].attack = 0.0; // instant
    followers_[3].input_gain = 3.0;
    followers_[3].release = rate_exp(16.666666666666668, g);
}

// The band's level: a peak follower that rises with its attack factor times its release and falls with
// its release, then two smoothing stages that only hold it up; the band is divided by it plus ε.
double bass_professor::follow(follower& f, double x) const noexcept
{
    double const e = f.input_gain * std::abs(x);
    double v = e + f.release * (f.level - e);
    if (v < e)
        v = e + f.attack * f.release * (f.level - e);
    f.level = v;
    f.second = std::max(v + smoothing_ * (f.second - v), v);
    f.third = std::max(f.second + smoothing_ * (f.third - f.second), f.second);
    return x / (f.third + floor_);
}

void bass_professor::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    double const offset = global_rng::next_double() * offset_scale;
    bool const tone_bass_up = bass_ >= tolerance;
    bool const tone_bass_down = bass_ <= -tolerance;
    bool const tone_middle_up = middle_ >= tolerance;
    bool const tone_middle_down = middle_ <= -tolerance;
    bool const tone_treble_up = treble_ >= tolerance;
    bool const tone_treble_down = treble_ <= -tolerance;

    for (unsigned i = 0; i < samples; ++i) {
        double const x = static_cast<double>(ins[0][i]) + offset;
        double const h = run(input_highpass, x);

        double d = h;
        if (dirt_factor_ != 0.0) {
            double const p = run(dirt_highpass, h);
            dirt_mean_square_ += rms_coefficient_ * (p * p - dirt_mean_square_);
            double const n = std::min(0.01 / (std::sqrt(dirt_mean_square_) + 0.0001), 5.623);
            double const q = std::atan(dirt_factor_ * 800.0 * p * n) * (dirt_factor_ * 0.01 + 0.03);
            d = run(dirt_output_highpass, run(dirt_allpass, run(dirt_lowpass, q)));
        }
        double const s = d + h;

        double const low = run(low_lowpass, run(low_highpass, s)) * drive_;
        double const sub = run(sub_lowpass, s) * drive_;
        double const mid = run(mid_lowpass, run(mid_highpass, s)) * drive_;
        double const presence_band = run(presence_highpass, s) * drive_;

        double const sum = (follow(followers_[0], sub) + follow(followers_[3], presence_band))
            + (follow(followers_[1], low) + follow(followers_[2], mid));
        sum_mean_square_ += rms_coefficient_ * (sum * sum - sum_mean_square_);
        double const limit = limit_multiple * std::max(std::sqrt(sum_mean_square_), quietest_rms);

        double y = sum;
        if (tone_bass_up)
            y = run(bass_up_2, run(bass_up_1, y));
        else if (tone_bass_down)
            y = run(bass_down, y);
        if (tone_middle_up)
            y = run(middle_up_3, run(middle_up_2, run(middle_up_1, y)));
        else if (tone_middle_down)
            y = run(middle_down, y);
        if (tone_treble_up)
            y = run(treble_up_3, run(treble_up_2, run(treble_up_1, y)));
        else if (tone_treble_down)
            y = run(treble_down_2, run(treble_down_1, y));

        double const g = std::max(std::abs(y), limit) / limit;
        double v = g + limiter_release_ * (limiter_[0] - g);
        if (v < g)
            v = g + limiter_attack_ * limiter_release_ * (limiter_[0] - g);
        limiter_[0] = v;
        limiter_[1] = std::max(limiter_[0] + smoothing_ * (limiter_[1] - limiter_[0]), limiter_[0]);
        limiter_[2] = std::max(limiter_[1] + smoothing_ * (limiter_[2] - limiter_[1]), limiter_[1]);

        auto const out = static_cast<float>(y / std::max(limiter_[2], 1.0));
        outs[0][i] = out;
        outs[1][i] = out;
    }
}

} // namespace qelm::daltrevo
