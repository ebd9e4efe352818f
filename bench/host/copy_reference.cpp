// The yardstick for what a host block costs us before any mixing: a plug-in from the same framework with
// the same sixteen buses and no parameters, whose processing leaves its input where it is. Built with
// COPY_REFERENCE_PARAMETERS set, it carries that many float parameters besides, so that the host and the
// framework walk as many parameters per block as they walk ours.

#include <juce_audio_processors/juce_audio_processors.h>

namespace {

class copy_reference final : public juce::AudioProcessor {
public:
    copy_reference() : juce::AudioProcessor(buses())
    {
#ifdef COPY_REFERENCE_PARAMETERS
        for (int i = 0; i < COPY_REFERENCE_PARAMETERS; ++i) {
            auto const id = "p" + juce::String(i);
            addParameter(new juce::AudioParameterFloat(juce::ParameterID{id, 1}, id, 0.0f, 1.0f, 0.5f));
        }
#endif
    }

    const juce::String getName() const override { return JucePlugin_Name; }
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
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, juce::String const&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(void const*, int) override {}

private:
    static BusesProperties buses()
    {
        BusesProperties result;
        for (int n = 1; n <= 8; ++n) {
            result = result.withInput("In-" + juce::String(n), juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out-" + juce::String(n), juce::AudioChannelSet::stereo(), true);
        }
        return result;
    }
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new copy_reference();
}
