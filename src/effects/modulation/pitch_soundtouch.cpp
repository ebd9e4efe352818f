#include "effects/modulation/pitch_soundtouch.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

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
    std::uint32_t const library_rate = std::clamp<std::uint32_t>(rate, 1, highest_rate);
    processor_->setSampleRate(library_rate);
    grow_buffers(library_rate);
}

// The library's stage buffers (the two stages' inputs and outputs and the rate stage's filter buffer)
// grow whenever a call brings one more than it holds, and never shrink; clearing empties them and keeps
// their memory. The largest store is the tempo stage's input three octaves and a semitone down: what it
// gathers before a sequence (the initial latency, 1,670 frames at 48 kHz, times the pitch's 8.48: some
// 0.3 s of its frames) and a sub-block transposed down (1,086 frames). A walk through every setting
// with sudden moves between the extremes, in any blocks, asks at most 0.4 s of frames of any buffer.
// Half a second and 4,096 frames of silence in one call at a pitch just under 1 (the rate stage first,
// the filter on: every buffer takes nearly all of it) grow each beyond that, so that no later call
// allocates but a new pitch's or filter length's design. The settings are then a new processor's again
// and the buffers empty: the output is a new processor's, bit for bit.
void soundtouch_engine::grow_buffers(std::uint32_t rate)
{
    auto& p = *processor_;
    int const filter = p.getSetting(SETTING_USE_AA_FILTER);
    int const length = p.getSetting(SETTING_AA_FILTER_LENGTH);
    int const quick = p.getSetting(SETTING_USE_QUICKSEEK);
    // The shortest filter and the quick search cost the least; neither changes how much the buffers take.
    p.setSetting(SETTING_USE_AA_FILTER, 1);
    p.setSetting(SETTING_AA_FILTER_LENGTH, 8);
    p.setSetting(SETTING_USE_QUICKSEEK, 1);
    p.setPitch(0.9999);
    std::size_t const frames = rate / 2 + 4096;
    std::vector<float> const silence(2 * frames, 0.0f);
    p.putSamples(silence.data(), static_cast<unsigned>(frames));
    p.setPitch(1.0);
    p.setSetting(SETTING_AA_FILTER_LENGTH, length);
    p.setSetting(SETTING_USE_AA_FILTER, filter);
    p.setSetting(SETTING_USE_QUICKSEEK, quick);
    p.clear();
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
