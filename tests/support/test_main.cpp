// Test entry point: the framework's message manager exists for the whole run, as in a host.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
