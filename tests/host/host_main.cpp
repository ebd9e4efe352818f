// Entry point of the end-to-end tests: as tests/support/test_main.cpp, except that a run which may
// include the on-screen editor tests (suites named "on_screen_*") gets a private X display first, with
// a window manager, before the framework opens its display connection. Other runs have no display. A
// child that a test runs its case in (a death test's) uses the display of the run that started it.

#include "gui/support/private_display.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

int main(int argc, char** argv)
{
    bool listing = false;
    bool on_screen = true;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view const arg = argv[i];
        listing = listing || arg == "--gtest_list_tests";
        child = child || arg.starts_with("--gtest_internal_run_death_test");
        if (arg.starts_with("--gtest_filter="))
            on_screen = arg.find("on_screen") != std::string_view::npos || arg.find('*') != std::string_view::npos;
    }

    std::unique_ptr<qelm::gui_test::private_display> display;
    if (!listing && on_screen && !child)
        display = std::make_unique<qelm::gui_test::private_display>();
    else if (char const* name = std::getenv("DISPLAY"); name == nullptr || *name == '\0')
        setenv("DISPLAY", ":65535", 1); // a display that cannot exist, rather than another run's ":0.0"

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
