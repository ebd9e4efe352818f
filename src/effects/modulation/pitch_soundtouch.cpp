#include "effects/modulation/pitch_soundtouch.h"

#include <SoundTouch.h>

#include <algorithm>
#include <type_traits>

namespace qelm {

static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>, "the library must be built for float samples");

soundtouch_engine::soundtouch_engine() noexcept = default;
soundtouch_engine::~soundtouch_engine() = default;

void soundtouch_engine::build(std::uint32_t rate)
{
    processor_.reset();
    processor_ = std::make_unique<soundtouch::SoundTouch>();
    processor_->setChannels(2);
    // The library refuses rates above its highest (it throws); beyond that it runs at the highest: its
    // ratios are ratios of the rate, so the pitch comes out right, only its sequences are shorter in time.
    processor_->setSampleRate(std::clamp<std::uint32_t>(rate, 1, highest_rate));
}

void soundtouch_engine::set_pitch(double pitch)
{
    if (processor_)
        processor_->setPitch(pitch);
}

void soundtouch_engine::set_setting(int id, int value)
{
    if (processor_)
        processor_->setSetting(id, value);
}

int soundtouch_engine::setting(int id) const noexcept
{
    return processor_ ? processor_->getSetting(id) : 0;
}

void soundtouch_engine::put(float const* interleaved, unsigned frames)
{
    processor_->putSamples(interleaved, frames);
}

unsigned soundtouch_engine::receive(float* interleaved, unsigned frames)
{
    return processor_->receiveSamples(interleaved, frames);
}

} // namespace qelm
