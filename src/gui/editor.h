#pragma once

// The editor window. It resumes the channels' level-meter sources while it is open, so that the mixer
// measures only while someone can see the meters.

#include "platform/level_meter_source.h"
#include "platform/xspan.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qelm::editor {

class editor final : public juce::AudioProcessorEditor {
public:
    editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& gui_data,
           xspan<foleys::LevelMeterSource> meter_sources);
    ~editor() override;

    void paint(juce::Graphics& g) override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    juce::ValueTree gui_data;
    xspan<foleys::LevelMeterSource> meter_sources;
};

} // namespace qelm::editor
