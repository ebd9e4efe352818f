#include "effects/dragonfly/hall.h"

#include <algorithm>
#include <cstdint>

namespace qelm::dragonfly {

namespace {

// Values for the engine's dry level, which no setting reaches, and start values for the rest, which
// the first hand-over replaces.
struct construction_value {
    unsigned int index;
    float value;
};
constexpr construction_value construction_values[] = {
    {0, 0.0f},    {1, 1.7782794f}, {16, 1.7782794f}, {2, 17.782793f}, {3, 20.0f},   {4, 100.0f},
    {5, 10.0f},   {15, 2.0f},      {6, 20.0f},       {7, 440.0f},     {10, 440.0f}, {8, 440.0f},
    {11, 440.0f}, {9, 1.0f},       {12, 0.6f},       {13, 440.0f},    {14, 10.0f},  {17, 20.0f}};

} // namespace

hall::hall()
{
    for (auto const& v : construction_values)
        firewall_.set_parameter(v.index, v.value);
    set_ducking_speed(default_speed_percent);
    set_ducking_threshold(default_threshold_db);
}

void hall::reset(plugin_context& context) noexcept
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

void hall::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (samples == 0 && !silenced_) {
        // An empty block still applies what was handed over, as the engine does for 0 frames.
        float* outputs[2] = {outs[0], outs[1]};
        float const* inputs[2] = {ins[0], ins[1]};
        try {
            firewall_.process(outputs, inputs, 0);
        } catch (...) {
            silenced_ = true;
        }
        return;
    }
    process_ducked(outs, ins, samples, [this](float* outL, float* outR, float const* inL, float const* inR, unsigned n) {
        if (!silenced_) {
            float* outputs[2] = {outL, outR};
            float const* inputs[2] = {inL, inR};
            try {
                firewall_.process(outputs, inputs, n);
                return;
            } catch (...) {
                silenced_ = true;
            }
        }
        std::fill_n(outL, n, 0.0f);
        std::fill_n(outR, n, 0.0f);
    });
}

} // namespace qelm::dragonfly
