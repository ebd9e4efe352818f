#pragma once

// A processor that processes nothing and saves nothing, for tests that need an owner for parameters or
// a tree state. Derive from it and add what the test needs.

#include <juce_audio_processors/juce_audio_processors.h>

class bare_processor : public juce::AudioProcessor {
public:
    using juce::AudioProcessor::AudioProcessor;

    juce::String const getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    juce::String const getProgramName(int) override { return {}; }
    void changeProgramName(int, juce::String const&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(void const*, int) override {}
};
