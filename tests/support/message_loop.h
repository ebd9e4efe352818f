#pragma once

// Running the framework's message loop from a test's message thread. The framework is built as the
// plug-in uses it, without modal loops (a plug-in never runs one), so its own timed loop is not there;
// these are its body, over the step of the loop the framework exports for its plug-in clients.

#include "platform/message_dispatch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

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

// Delivers every message posted before the call and returns once the last of them has run, or after
// `timeout_ms`; whether they all ran. The queue is first in, first out, so a marker posted now runs after
// them: this waits for what was posted (a click, an asynchronous update from another thread), however
// long a busy machine makes it, and no longer. What those messages post in turn may still wait.
inline bool deliver_posted(int timeout_ms = 10000)
{
    auto const delivered = std::make_shared<std::atomic<bool>>(false);
    if (!juce::MessageManager::callAsync([delivered] { delivered->store(true); }))
        return false;
    return run_until([&] { return delivered->load(); }, timeout_ms, 1);
}

} // namespace message_loop
