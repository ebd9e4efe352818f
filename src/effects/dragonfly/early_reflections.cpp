#include "effects/dragonfly/early_reflections.h"

#include <algorithm>
#include <cstdint>

namespace qelm::dragonfly {

namespace {

// Values for the engine parameters no setting reaches (dry 0, wet 100 %) and start values for the
// rest, which the first hand-over replaces.
struct construction_value {
    unsigned int index;
    float value;
};
constexpr construction_value construction_values[] = {{0, 0.0f},   {1, 100.0f}, {3, 20.0f},
                                                       {4, 100.0f}, {5, 440.0f}, {6, 440.0f}};

} // namespace

early_reflections::early_reflections()
{
    for (auto const& v : construction_values)
        firewall_.set_parameter(v.index, v.value);
}

void early_reflections::reset(plugin_context& context) noexcept
{
    std::uint32_t const rate = context.get_sample_rate();
    // A reset starts afresh: a rate change alone would leave the output filters ringing on with what
    // they held, a non-finite value included.
    firewall_.clear_filter_state();
    try {
        firewall_.reset(rate);
        if (rate > 0) // a rate of 0 changes nothing, so rebuilds nothing either
            silenced_ = false;
    } catch (...) {
        silenced_ = true;
    }
}

void early_reflections::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (!silenced_) {
        float* outputs[2] = {outs[0], outs[1]};
        float const* inputs[2] = {ins[0], ins[1]};
        try {
            firewall_.process(outputs, inputs, samples);
            return;
        } catch (...) {
            silenced_ = true;
        }
    }
    std::fill_n(outs[0], samples, 0.0f);
    std::fill_n(outs[1], samples, 0.0f);
}

} // namespace qelm::dragonfly
