#include "effects/dynamics/gate_expander.h"

#include "effects/carried_state.h"

#include <algorithm>
#include <cmath>

namespace qelm::vindrel {

using namespace dynamics;

namespace {

double one_pole_ms(double sample_rate, double milliseconds) noexcept
{
    return std::exp(-1000.0 / (sample_rate * milliseconds));
}

// A closing gate's gain decays geometrically towards 0; below -300 dB it is 0, so that neither the
// gain nor any audio-range sample scaled by it ever becomes subnormal.
constexpr double closed_gain = 1e-15;

} // namespace

void gate_expander::reset(plugin_context& context) noexcept
{
    *this = gate_expander{};
    restart_at(context);
}

void gate_expander::change_rate(plugin_context& context) noexcept
{
    // The key filters and the gain go on at the new rate while they are usable.
    channel_state const kept[2] = {state_[0], state_[1]};
    *this = gate_expander{};
    for (int c = 0; c < 2; ++c)
        if (usable_state(kept[c].key.ic1, kept[c].key.ic2, kept[c].gain))
            state_[c] = kept[c];
    restart_at(context);
}

void gate_expander::restart_at(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
    release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
    update_switching_level();
    update_floor();
    highpass_.tune(sidechain_hz_, sample_rate_);
}

void gate_expander::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db))
        update_switching_level();
}

void gate_expander::set_hysteresis(double db) noexcept
{
    if (store_if_changed(hysteresis_db_, db))
        update_switching_level();
}

// Threshold and hysteresis make one level, for opening and closing alike.
void gate_expander::update_switching_level() noexcept
{
    switching_level_ = db_to_gain_exp2(threshold_db_) * db_to_gain_exp2(hysteresis_db_);
}

void gate_expander::set_attack(double milliseconds) noexcept
{
    if (store_if_changed(attack_ms_, milliseconds))
        attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
}

void gate_expander::set_release(double milliseconds) noexcept
{
    if (store_if_changed(release_ms_, milliseconds))
        release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
}

void gate_expander::set_expander(int index) noexcept
{
    if (store_if_changed(mode_index_, index))
        update_floor();
}

void gate_expander::set_range(double db) noexcept
{
    if (store_if_changed(range_db_, db))
        update_floor();
}

// A gate closes to silence whatever the range; an expander to the range. An index past "Expander"
// counts as "Expander".
void gate_expander::update_floor() noexcept
{
    floor_ = mode_index_ >= 1 ? db_to_gain_exp2(range_db_) : 0.0;
}

void gate_expander::set_sidechain_frequency(double hz) noexcept
{
    if (store_if_changed(sidechain_hz_, hz))
        highpass_.tune(sidechain_hz_, sample_rate_);
}

void gate_expander::set_link(double percent) noexcept
{
    if (store_if_changed(link_percent_, percent))
        link_ = link_percent_ * 0.01;
}

void gate_expander::set_channel_mode(int index) noexcept
{
    if (store_if_changed(channel_mode_index_, index))
        mode_ = static_cast<channel_mode>(std::clamp(channel_mode_index_, 0, channel_modes - 1));
}

double gate_expander::step(channel_state& c, double detector) noexcept
{
    double const target = std::abs(detector) < switching_level_ ? floor_ : 1.0;
    double const r = c.gain < target ? attack_coefficient_ : release_coefficient_;
    c.gain = target + r * (c.gain - target);
    if (c.gain < closed_gain)
        c.gain = 0.0;
    return std::max(floor_, c.gain);
}

void gate_expander::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    auto& left = state_[0];
    auto& right = state_[1];

    switch (mode_) {
    case channel_mode::lr:
        for (unsigned k = 0; k < samples; ++k) {
            double const xl = in_l[k];
            double const xr = in_r[k];
            double dl = std::abs(left.key.run(highpass_, xl));
            double dr = std::abs(right.key.run(highpass_, xr));
            if (link_ > 0.0) {
                // Linked towards the louder key. Magnitudes, not signed values: a signed maximum would
                // take the quieter key whenever both swing negative, and keys of opposite polarity
                // would cancel in the blend, closing the gate on a loud anti-phase signal.
                double const louder = std::max(dl, dr);
                dl = (1.0 - link_) * dl + link_ * louder;
                dr = (1.0 - link_) * dr + link_ * louder;
            }
            out_l[k] = static_cast<float>(xl * step(left, dl));
            out_r[k] = static_cast<float>(xr * step(right, dr));
        }
        break;
    case channel_mode::l:
    case channel_mode::r:
    case channel_mode::signal_l_key_r:
    case channel_mode::signal_r_key_l: {
        // One signal channel gated by one key, sent to both outputs.
        bool const signal_left = mode_ == channel_mode::l || mode_ == channel_mode::signal_l_key_r;
        bool const key_left = mode_ == channel_mode::l || mode_ == channel_mode::signal_r_key_l;
        float const* signal = signal_left ? in_l : in_r;
        float const* key = key_left ? in_l : in_r;
        auto& state = signal_left ? left : right;
        for (unsigned k = 0; k < samples; ++k) {
            double const d = state.key.run(highpass_, key[k]);
            auto const y = static_cast<float>(static_cast<double>(signal[k]) * step(state, d));
            out_l[k] = y;
            out_r[k] = y;
        }
        break;
    }
    }
}

} // namespace qelm::vindrel
