#include "effects/dynamics/event_horizon.h"

#include "platform/branchless.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qelm::brandoke {

namespace {

constexpr double db_to_exponent = 0.11512925464970228; // ln 10 / 20
constexpr double exponent_to_db = 8.685889638065037;   // 20 / ln 10
constexpr double level_scale = 2.08136898;
constexpr double attack_rate = 250.0;                  // 1 / 4 ms
constexpr double automatic_release_threshold_seconds = 1e-5;
constexpr double automatic_release_seconds_per_unit = 0.008;
// The smallest normal float: no non-zero sample lies below it, so flooring the peak there leaves
// every level as it was and only keeps exact silence (ln 0 = -inf, and -inf - -inf = NaN in the
// envelope) at a finite level, about -1579 units, far below the 0 where the drive starts.
constexpr double peak_floor = FLT_MIN;
// Samples whose levels are taken ahead of the envelope in one go.
constexpr unsigned chunk_samples = 64;

} // namespace

void event_horizon_2::reset(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    threshold_db_ = 0.0;
    ceiling_db_ = default_ceiling_db;
    release_ms_ = 0.0;
    envelope_ = 0.0;
    last_overshoot_ = 0.0;
    tracked_peak_ = 0.0;
    attack_coefficient_ = std::exp(-attack_rate / sample_rate_);
    recompute();
}

void event_horizon_2::store(double& field, double value) noexcept
{
    if (field < value || field > value) {
        field = value;
        recompute();
    }
}

void event_horizon_2::set_threshold(double db) noexcept { store(threshold_db_, db); }
void event_horizon_2::set_ceiling(double db) noexcept { store(ceiling_db_, db); }
void event_horizon_2::set_release(double ms) noexcept { store(release_ms_, ms); }

double event_horizon_2::release_coefficient_for(double seconds) const noexcept
{
    return seconds == 0.0 ? 0.0 : std::exp(-1.0 / (sample_rate_ * seconds));
}

void event_horizon_2::recompute() noexcept
{
    ceiling_gain_ = std::exp(ceiling_db_ * db_to_exponent);
    input_gain_ = std::exp((ceiling_db_ - threshold_db_) * db_to_exponent);
    release_seconds_ = release_ms_ * 0.001;
    double const seconds = std::abs(release_seconds_) < automatic_release_threshold_seconds
        ? automatic_release_seconds_per_unit * last_overshoot_
        : release_seconds_;
    release_coefficient_ = release_coefficient_for(seconds);
}

void event_horizon_2::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    bool const automatic = std::abs(release_seconds_) < automatic_release_threshold_seconds;
    float const* in_left = ins[0];
    float const* in_right = ins[1];
    float* out_left = outs[0];
    float* out_right = outs[1];
    for (unsigned start = 0; start < samples; start += chunk_samples) {
        unsigned const n = std::min(chunk_samples, samples - start);
        float y_left[chunk_samples];
        float y_right[chunk_samples];
        double level[chunk_samples]; // the scaled level of each sample

        // The levels depend on the input alone: taken ahead of the envelope, their logarithms run
        // side by side instead of one after another behind the envelope's recursion.
        for (unsigned i = 0; i < n; ++i) {
            y_left[i] = static_cast<float>(in_left[start + i] * input_gain_);
            y_right[i] = static_cast<float>(in_right[start + i] * input_gain_);
            double const peak = std::max(std::abs(y_left[i]), std::abs(y_right[i]));
            level[i] = exponent_to_db * level_scale * std::log(std::max(peak, peak_floor));
        }

        // The recursion runs on locals: the stores to the output do not force them through memory.
        // The clip of each sample hangs off the envelope's chain without lengthening it.
        double envelope = envelope_;
        double release_coefficient = release_coefficient_;
        double tracked_peak = tracked_peak_;
        double overshoot = last_overshoot_;
        for (unsigned i = 0; i < n; ++i) {
            double const v = level[i];
            double const k = pick_if_less(envelope, v, attack_coefficient_, release_coefficient);
            envelope = v + k * (envelope - v);
            overshoot = std::max(envelope, 0.0);

            if (automatic) {
                // The tracked peak only ever steps towards a larger overshoot, and its release time
                // follows it, so a big hit keeps its long release until the next reset.
                double const before = tracked_peak;
                if (overshoot > tracked_peak) {
                    tracked_peak = overshoot;
                    release_coefficient = release_coefficient_for(automatic_release_seconds_per_unit * overshoot);
                }
                tracked_peak += release_coefficient * (before - tracked_peak);
            }

            // Above full scale the envelope drives the signal further into the clip. Below it the
            // overshoot is a zero of either sign and exp(+-0) is exactly 1, so the call is skipped.
            double const drive = overshoot == 0.0 ? 1.0 : std::exp(overshoot * db_to_exponent);
            auto const clip = [&](float y) {
                auto const z = static_cast<float>(y * drive);
                double const limited = std::min(static_cast<double>(std::abs(z)), ceiling_gain_);
                // The limited size with the sign of z; +0 for a zero of either sign and for NaN.
                return static_cast<float>(pick(std::abs(z) > 0.0f, std::copysign(limited, static_cast<double>(z)), 0.0));
            };
            out_left[start + i] = clip(y_left[i]);
            out_right[start + i] = clip(y_right[i]);
        }
        envelope_ = envelope;
        release_coefficient_ = release_coefficient;
        tracked_peak_ = tracked_peak;
        last_overshoot_ = overshoot;
    }
}

} // namespace qelm::brandoke
