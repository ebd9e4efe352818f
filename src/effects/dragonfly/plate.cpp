#include "effects/dragonfly/plate.h"

#include <cstdint>

namespace qelm::dragonfly {

namespace {

// Values for the engine parameters no setting reaches (dry 0, wet 12.589253 %, -18 dB) and start
// values for the rest, which the first hand-over replaces.
constexpr engine_value construction_values[] = {{0, 0.0f},   {1, 12.589253f}, {3, 100.0f},
                                                 {6, 440.0f}, {7, 440.0f},    {2, 0.0f},
                                                 {4, 10.0f},  {5, 2.0f},      {8, 440.0f}};

// The largest predelay, the end of its parameter's range: the only setting that sizes lines.
constexpr engine_value largest_values[] = {{plate::predelay, parameters::df_plate_predelay::description.range.end}};

} // namespace

plate::plate()
{
    firewall_.set_parameters(construction_values);
    // Stored with coefficients from a rate not yet known; the reset designs them for the host rate.
    set_ducking_speed(default_speed_percent);
    set_ducking_threshold(default_threshold_db);
}

void plate::reset(plugin_context& context) noexcept
{
    std::uint32_t const rate = context.get_sample_rate();
    rate_ = rate;
    // A reset starts afresh: the cores keep their tails over a rate change, a non-finite value
    // included. The tank's noise is drawn as srand() with the context's seed.
    firewall_.clear_state();
    firewall_.seed_noise(context.random_seed());
    // Every parameter is applied again at the next block, at the new rate: each preparation derives
    // every setting from the parameters (the predelay the cores re-derive on a rate change is the one
    // an earlier rate held to its whole samples), and a failed predelay change leaves the cores after
    // the failing one at the old predelay, although the engine counts the value as applied.
    firewall_.reapply_parameters();
    try {
        firewall_.reset(rate);
        if (rate > 0) { // a rate of 0 changes nothing, so rebuilds nothing either
            firewall_.reserve_lines(largest_values);
            silenced_ = false;
        }
    } catch (...) {
        silenced_ = true;
    }
    reset_ducker(context);
}

void plate::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) {
        firewall_.process_or_silence(silenced_, out_l, out_r, in_l, in_r, n);
    });
}

} // namespace qelm::dragonfly
