#include "effects/dragonfly/early_reflections.h"

#include "effects/dragonfly/ducked_engine.h"

#include <cstdint>

namespace qelm::dragonfly {

namespace {

// Values for the engine parameters no setting reaches (dry 0, wet 100 %) and start values for the
// rest, which the first hand-over replaces.
constexpr engine_value construction_values[] = {{0, 0.0f},   {1, 100.0f}, {3, 20.0f},
                                                 {4, 100.0f}, {5, 440.0f}, {6, 440.0f}};

// The largest size, the end of its parameter's range: the only setting that sizes lines.
constexpr engine_value largest_values[] = {{early_reflections::size, parameters::df_er_size::description.range.end}};

} // namespace

early_reflections::early_reflections()
{
    firewall_.set_parameters(construction_values);
}

void early_reflections::reset(plugin_context& context) noexcept
{
    std::uint32_t const rate = context.get_sample_rate();
    // A reset starts afresh: a rate change alone would leave the output filters ringing on with what
    // they held, a non-finite value included.
    firewall_.clear_filter_state();
    try {
        firewall_.reset(rate);
        if (rate > 0) { // a rate of 0 changes nothing, so rebuilds nothing either
            firewall_.reserve_lines(largest_values);
            silenced_ = false;
        }
    } catch (...) {
        silenced_ = true;
    }
}

void early_reflections::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    firewall_.process_or_silence(silenced_, outs[0], outs[1], ins[0], ins[1], samples);
}

double early_reflections::tail_seconds() const noexcept
{
    return early_tail_seconds(size_metres_);
}

} // namespace qelm::dragonfly
