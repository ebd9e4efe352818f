// Test entry point: the framework's message manager exists for the whole run, as in a host.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Without DISPLAY the framework falls back to ":0.0", which may be a display another test process
    // started and will close under us. These runs need no display, so point them at one that cannot exist.
    if (char const* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
        setenv("DISPLAY", ":65535", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
