// Entry point of the widget tests: a private X display first (unless the run only lists the tests),
// then the framework, as in a host, with the message manager on this thread.

#include "gui/support/assertion_log.h"
#include "gui/support/private_display.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;

    std::unique_ptr<qelm::gui_test::private_display> display;
    if (!listing)
        display = std::make_unique<qelm::gui_test::private_display>();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        testing::InitGoogleTest(&argc, argv);
        qelm::gui_test::assertion_log assertions;
        result = RUN_ALL_TESTS();
    }
    return result;
}
