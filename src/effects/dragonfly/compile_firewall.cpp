#include "effects/dragonfly/compile_firewall.h"

#include "effects/dragonfly/abstract_dsp.h"

namespace qelm::dragonfly {

owning_firewall::~owning_firewall()
{
    delete dsp;
    dsp = nullptr;
}

void owning_firewall::set_parameter(unsigned int index, float value) { dsp->setParameterValue(index, value); }

void owning_firewall::process(float** outputs, float const** inputs, unsigned int frames)
{
    dsp->run(inputs, outputs, frames);
}

} // namespace qelm::dragonfly
