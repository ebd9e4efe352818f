#pragma once

// Installs the counting logger behind framework_assertions() (gui_test_kit.h) and a test listener that
// names each test during which the framework logged an assertion. Some tests provoke one on purpose
// (binding an id the state lacks), so the count fails only the tests that check it.

#include <juce_core/juce_core.h>

#include <memory>

namespace qelm::gui_test {

class assertion_log {
public:
    assertion_log();
    ~assertion_log();

    assertion_log(assertion_log const&) = delete;
    assertion_log& operator=(assertion_log const&) = delete;

private:
    std::unique_ptr<juce::Logger> logger;
};

} // namespace qelm::gui_test
