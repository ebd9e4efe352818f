/*
 * Counts the framework's assertion messages for the whole process and reports how many fell within
 * each test. The logger adds to one atomic count, which the test listener reads at a test's start
 * and subtracts at its end.
 */
#include "gui/support/assertion_log.h"
#include "gui/support/gui_test_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace qelm::gui_test {

namespace {

std::atomic<int> logged{0};

// Counts the framework's assertion messages and passes every message on to the standard error.
class counting_logger final : public juce::Logger {
    void logMessage(juce::String const& message) override
    {
        if (message.startsWith("JUCE Assertion failure"))
            logged.fetch_add(1);
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
    }
};

class assertion_listener final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(testing::TestInfo const&) override { at_start = logged.load(); }
    void OnTestEnd(testing::TestInfo const& info) override
    {
        int const count = logged.load() - at_start;
        if (count > 0)
            std::fprintf(stderr, "%s.%s: %d framework assertion(s) logged\n", info.test_suite_name(), info.name(), count);
    }

private:
    int at_start = 0;
};

} // namespace

int framework_assertions()
{
    return logged.load();
}

assertion_log::assertion_log() : logger(std::make_unique<counting_logger>())
{
    juce::Logger::setCurrentLogger(logger.get());
    // googletest takes ownership of an appended listener, so the destructor leaves it alone.
    testing::UnitTest::GetInstance()->listeners().Append(new assertion_listener);
}

assertion_log::~assertion_log()
{
    // The framework does not own its logger; it must let go of the pointer before the member is
    // destroyed.
    juce::Logger::setCurrentLogger(nullptr);
}

} // namespace qelm::gui_test
