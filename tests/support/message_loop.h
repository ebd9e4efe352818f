#pragma once

// Running the framework's message loop from a test's message thread. The framework is built as the
// plug-in uses it, without modal loops (a plug-in never runs one), so its own timed loop is not there;
// these are its body, over the step of the loop the framework exports for its plug-in clients.

#include "platform/message_dispatch.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace message_loop {

// Delivers messages for `milliseconds`, waiting a millisecond whenever none is pending.
inline void run_for(int milliseconds)
{
    auto const end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    do {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Delivers messages in steps of `step_ms` until `done` holds or `timeout_ms` have passed; whether it holds.
inline bool run_until(std::function<bool()> const& done, int timeout_ms, int step_ms = 5)
{
    auto const end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeout_ms);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        run_for(step_ms);
    return done();
}

} // namespace message_loop
