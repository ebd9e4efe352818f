#pragma once

// The per-block audio path and the state it keeps inside the processor.

#include "mixer/channel_strip.h"
#include "mixer/fx_slot.h"

#include <array>

namespace juce {
template <typename>
class AudioBuffer;
class MidiBuffer;
} // namespace juce

namespace qelm {

class processor;

inline constexpr int mixer_channels = 8;
inline constexpr int effect_block = 128;

struct mixer_state {
    std::array<channel_gain_state, mixer_channels> gains;
    std::array<fx_variant, mixer_channels> slots;
    std::array<std::array<float, effect_block>, 2> scratch{};
};

// The body of processBlock.
void mix_block(processor& owner, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

} // namespace qelm
