/*
 * Passes parameters and blocks on to the owned engine, and turns an exception thrown during a
 * block into silence that lasts while the caller's flag stays set.
 */
#include "effects/dragonfly/compile_firewall.h"

#include "effects/dragonfly/abstract_dsp.h"

#include <algorithm>

namespace qelm::dragonfly {

owning_firewall::~owning_firewall()
{
    // The header only forward-declares the engine type; the delete needs its virtual destructor,
    // known here.
    delete dsp;
    dsp = nullptr;
}

void owning_firewall::set_parameter(unsigned int index, float value) { dsp->setParameterValue(index, value); }

void owning_firewall::process(float** outputs, float const** inputs, unsigned int frames)
{
    dsp->run(inputs, outputs, frames);
}

void owning_firewall::process_or_silence(bool& silenced, float* outL, float* outR, float const* inL, float const* inR,
                                         unsigned int frames) noexcept
{
    if (!silenced) {
        float* outputs[2] = {outL, outR};
        float const* inputs[2] = {inL, inR};
        try {
            process(outputs, inputs, frames);
            return;
        } catch (...) {
            silenced = true;
        }
    }
    // Also overwrites any frames the engine wrote before it threw.
    std::fill_n(outL, frames, 0.0f);
    std::fill_n(outR, frames, 0.0f);
}

} // namespace qelm::dragonfly
