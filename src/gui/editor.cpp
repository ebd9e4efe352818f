#include "gui/editor.h"

namespace qelm::editor {

editor::editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
               juce::ValueTree& gui_data, xspan<foleys::LevelMeterSource> meter_sources)
    : juce::AudioProcessorEditor(processor),
      parameters(parameters),
      gui_data(gui_data),
      meter_sources(meter_sources)
{
    for (auto& source : meter_sources)
        source.setSuspended(false);
    setSize(960, 600);
}

editor::~editor()
{
    for (auto& source : meter_sources)
        source.setSuspended(true);
}

void editor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202428));
    g.setColour(juce::Colours::white);
    g.setFont(20.0f);
    g.drawText("Sulvetra", getLocalBounds().removeFromTop(48), juce::Justification::centred);
}

} // namespace qelm::editor
