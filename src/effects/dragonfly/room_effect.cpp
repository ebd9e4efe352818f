#include "effects/dragonfly/room_effect.h"

#include <cstdint>

namespace qelm::dragonfly {

namespace {

// Values for the engine's dry level, which no setting reaches, and start values for the rest, which
// the first hand-over replaces.
constexpr engine_value construction_values[] = {
    {0, 0.0f},    {1, 1.7782794f}, {2, 1.7782794f}, {3, 17.782793f}, {4, 12.0f},   {5, 100.0f},
    {6, 10.0f},   {7, 2.0f},       {8, 20.0f},      {16, 440.0f},    {11, 440.0f}, {15, 440.0f},
    {13, 440.0f}, {14, 5.0f},      {12, 440.0f},    {9, 440.0f},     {10, 20.0f}};

} // namespace

room::room()
{
    firewall_.set_parameters(construction_values);
    set_ducking_speed(default_speed_percent);
    set_ducking_threshold(default_threshold_db);
}

void room::reset(plugin_context& context) noexcept
{
    std::uint32_t const rate = context.get_sample_rate();
    // A reset starts afresh: a rate change alone would carry over the tails, a non-finite value
    // included.
    firewall_.clear_state();
    try {
        firewall_.reset(rate);
        if (silenced_ && rate > 0)
            firewall_.rebuild();
        if (rate > 0) // a rate of 0 changes nothing, so rebuilds nothing either
            silenced_ = false;
    } catch (...) {
        silenced_ = true;
    }
    reset_ducker(context);
}

void room::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (samples == 0) {
        // An empty block still applies what was handed over, as the engine does for 0 frames.
        firewall_.process_or_silence(silenced_, outs[0], outs[1], ins[0], ins[1], 0);
        return;
    }
    process_ducked(outs, ins, samples, [this](float* outL, float* outR, float const* inL, float const* inR, unsigned n) {
        firewall_.process_or_silence(silenced_, outL, outR, inL, inR, n);
    });
}

} // namespace qelm::dragonfly
