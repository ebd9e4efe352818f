/*
 * Adds a saturated low band to each channel: update_coefficients derives the shaper gains and one
 * shared set of filter coefficients, and run applies them sample by sample with each channel's own
 * memory.
 */
#include "effects/eq/huge_booty.h"

#include <cmath>
#include <numbers>

namespace qelm::brandoke {

namespace {
constexpr double butterworth_q = 0.7071067811865475;
}

void huge_booty::reset(plugin_context& context) noexcept
{
    // Stored first, because update_coefficients reads the sample rate through it.
    context_ = &context;
    drive = 0.0;
    frequency = 100.0;
    memory_[0] = memory_[1] = {};
    update_coefficients();
}

void huge_booty::update_coefficients() noexcept
{
    // Drive 100 gives scale_ 0.5 and gain_ 2; the divisor would reach zero at drive 200.
    scale_ = 0.005 * drive;
    gain_ = 1.0 / (1.0 - scale_);
    auto const w = cookbook::angle_of(frequency, static_cast<double>(context_->get_sample_rate()), butterworth_q);
    lowpass_ = cookbook::lowpass(w);
    highpass_ = cookbook::highpass(w);
}

float huge_booty::run(channel_memory& m, float in) const noexcept
{
    double const x = in;
    double const l = cookbook::run(lowpass_, m.lowpass, x);
    // Passes ±1 to ±1 at every drive: the identity at 0, 2l - l|l| at 100.
    double const s = (1.0 - std::abs(l * scale_)) * (l * gain_);
    double const h = cookbook::run(highpass_, m.highpass, s);
    return static_cast<float>(x + wet_gain * h);
}

void huge_booty::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned i = 0; i < samples; ++i) {
        // Both inputs are read before either output is written, so the buffers may overlap in
        // place, even with channels swapped.
        float const l = ins[0][i];
        float const r = ins[1][i];
        outs[0][i] = run(memory_[0], l);
        outs[1][i] = run(memory_[1], r);
    }
}

} // namespace qelm::brandoke
