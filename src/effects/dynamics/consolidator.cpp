#include "effects/dynamics/consolidator.h"

#include <algorithm>
#include <cmath>

namespace qelm::vindrel {

using namespace dynamics;

namespace {

// One stage of a mode: its threshold as a multiple of the input gain Q (threshold = -multiple * Q dB).
struct stage_setting {
    double threshold_per_input_db;
    double ratio;
    double knee_db;
    double attack_ms;
    double release_ms;
};

constexpr stage_setting mode_table[consolidator::modes][consolidator::stages] = {
    // "Gentle"
    {{2.0, 1.5, 12.0, 100.0, 1000.0}, {0.5, 2.0, 12.0, 25.0, 1000.0}, {0.25, 3.0, 6.0, 1.0, 1000.0}},
    // "Dynamic"
    {{1.0, 1.5, 6.0, 200.0, 200.0}, {1.0, 2.0, 12.0, 20.0, 50.0}, {0.75, 2.0, 3.0, 1.0, 1000.0}},
    // "Hard"
    {{2.0, 2.0, 12.0, 150.0, 10.0}, {1.0, 4.0, 12.0, 20.0, 10.0}, {0.5, 8.0, 3.0, 1.0, 500.0}},
};

constexpr double mid_side_scale = 0.7071067812;

double one_pole_ms(double sample_rate, double milliseconds) noexcept
{
    return std::exp(-1000.0 / (sample_rate * milliseconds));
}

} // namespace

// Quadratic inside the knee, joining the straight line of slope 1 - 1/ratio above it.
double consolidator::stage_curve::gain_db(double level_db) const noexcept
{
    if (knee_db > 0.0 && knee_low_db < level_db && level_db < knee_high_db) {
        double const into = level_db - knee_low_db;
        return -0.5 * slope * into * into / knee_db;
    }
    return std::min(0.0, (threshold_db - level_db) * slope);
}

void consolidator::reset(plugin_context& context) noexcept
{
    *this = consolidator{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    input_gain_ = db_to_gain_exp2(input_gain_db_);
    trim_ = db_to_gain_exp2(trim_db_);
    highpass_.tune(sidechain_hz_, sample_rate_);
    update_stages();
}

void consolidator::set_mode(int index) noexcept
{
    if (store_if_changed(mode_index_, index))
        update_stages();
}

void consolidator::set_input_gain(double db) noexcept
{
    if (store_if_changed(input_gain_db_, db)) {
        input_gain_ = db_to_gain_exp2(input_gain_db_);
        update_stages();
    }
}

void consolidator::set_sidechain_frequency(double hz) noexcept
{
    if (store_if_changed(sidechain_hz_, hz))
        highpass_.tune(sidechain_hz_, sample_rate_);
}

void consolidator::set_trim(double db) noexcept
{
    if (store_if_changed(trim_db_, db))
        trim_ = db_to_gain_exp2(trim_db_);
}

void consolidator::set_link(double percent) noexcept
{
    if (store_if_changed(link_percent_, percent))
        link_ = link_percent_ * 0.01;
}

void consolidator::set_mid_side(int index) noexcept
{
    // Two named choices; an index past them counts as the second.
    if (store_if_changed(mid_side_index_, index))
        mid_side_ = mid_side_index_ >= 1;
}

void consolidator::update_stages() noexcept
{
    auto const& table = mode_table[std::clamp(mode_index_, 0, modes - 1)];
    for (int s = 0; s < stages; ++s) {
        auto const& setting = table[s];
        auto& c = stages_[s].curve;
        c.threshold_db = std::min(0.0, -setting.threshold_per_input_db * input_gain_db_);
        c.slope = 1.0 - 1.0 / setting.ratio;
        c.knee_db = setting.knee_db;
        c.knee_low_db = c.threshold_db - 0.5 * c.knee_db;
        c.knee_high_db = c.threshold_db + 0.5 * c.knee_db;
        stages_[s].attack_coefficient = one_pole_ms(sample_rate_, setting.attack_ms);
        stages_[s].release_coefficient = one_pole_ms(sample_rate_, setting.release_ms);
    }
}

void consolidator::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    for (unsigned k = 0; k < samples; ++k) {
        // The signal is kept as floats between the steps, as each stage writes it.
        float y[2] = {static_cast<float>(in_l[k] * input_gain_), static_cast<float>(in_r[k] * input_gain_)};
        if (mid_side_) {
            float const mid = static_cast<float>((static_cast<double>(y[0]) + y[1]) * mid_side_scale);
            float const side = static_cast<float>((static_cast<double>(y[0]) - y[1]) * mid_side_scale);
            y[0] = mid;
            y[1] = side;
        }

        for (int s = 0; s < stages; ++s) {
            auto const& st = stages_[s];
            auto& state = state_[s];
            double d[2] = {std::abs(state[0].key.run(highpass_, y[0])), std::abs(state[1].key.run(highpass_, y[1]))};
            if (link_ > 0.0) {
                double const joint = std::sqrt(std::sqrt(d[0]) + std::sqrt(d[1]));
                d[0] = (1.0 - link_) * d[0] + link_ * joint;
                d[1] = (1.0 - link_) * d[1] + link_ * joint;
            }
            for (int c = 0; c < 2; ++c) {
                double const level = db_per_neper * std::log(std::max(d[c], level_floor));
                double& e = state[c].envelope_db;
                double const r = e >= level ? st.release_coefficient : st.attack_coefficient;
                e = level + r * (e - level);
                // Every stage scales the full-band signal, never its high-passed key. Below the knee
                // the gain is exactly 1 and the power of two is skipped.
                double const g_db = st.curve.gain_db(e);
                if (g_db != 0.0)
                    y[c] = static_cast<float>(y[c] * db_to_gain_exp2(g_db));
            }
        }

        if (mid_side_) {
            float const left = static_cast<float>((static_cast<double>(y[0]) + y[1]) * mid_side_scale);
            float const right = static_cast<float>((static_cast<double>(y[0]) - y[1]) * mid_side_scale);
            y[0] = left;
            y[1] = right;
        }
        out_l[k] = static_cast<float>(y[0] * trim_);
        out_r[k] = static_cast<float>(y[1] * trim_);
    }
}

} // namespace qelm::vindrel
