#include "mixer/mixer.h"

#include "plugin/processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qelm {

void mix_block(processor& owner, juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
    owner.host_buffer = &buffer;

    // Until the channel mixer lands the counters are only taken, and the host's buffer, which holds
    // every input bus in place, is left as it came: each input bus reaches its output bus.
    owner.routing_counter.take();
    owner.channel_counter.take();
    owner.gain_counter.take();
}

} // namespace qelm
