#pragma once

// The processor base: the plug-in's name, the host-facing defaults, the parameter state and the
// "gui_data" tree, and saving and loading both as one XML document.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qelm {

class effect_base : public juce::AudioProcessor {
public:
    static constexpr char const* product_name = "Sulvetra";

    effect_base(BusesProperties const& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout);

    juce::String const getName() const override { return product_name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    juce::String const getProgramName(int) override { return {}; }
    void changeProgramName(int, juce::String const&) override {}
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(void const* data, int size) override;
    bool isBusesLayoutSupported(BusesLayout const& layouts) const override;

    // The loader shared by saved states and factory programs; takes the element over and does nothing
    // with a null one.
    void set_state_from_xml(std::unique_ptr<juce::XmlElement>& xml);

    // Called after every load that produced an element.
    virtual void on_state_loaded(std::unique_ptr<juce::XmlElement> /*xml*/) {}

    juce::AudioProcessorValueTreeState& get_parameter_state() noexcept { return parameter_state; }
    juce::ValueTree& get_gui_data() noexcept { return gui_data; }

protected:
    juce::ValueTree with_unlisted_parameters_kept(juce::ValueTree loaded);

    juce::AudioProcessorValueTreeState parameter_state;
    juce::ValueTree gui_data;
};

} // namespace qelm
