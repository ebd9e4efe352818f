#pragma once

// The step of the framework's message loop, which its plug-in clients and our tests and benchmarks run
// their message threads with: it delivers one pending message and returns true, or, when none is
// pending, returns false at once if `return_if_no_pending_message` holds and waits for one otherwise.
// The framework defines it in juce_events/native/juce_linux_Messaging.cpp and declares it only in its
// clients' sources; configure checks that source (cmake/framework_files.cmake).

namespace juce {

bool dispatchNextMessageOnSystemQueue(bool return_if_no_pending_message);

} // namespace juce
