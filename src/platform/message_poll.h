#pragma once

// The one timer of the process through which what another thread asks reaches the message thread. The
// asking thread (the audio thread, say) only marks the poll pending, one atomic store: posting a
// message takes the message queue's lock and allocates, and a listener call into the framework takes
// the lock the message thread holds while it calls the same listeners. The poll's next tick, within
// `interval_ms`, lets every client deliver what it holds. However many instances there are, the
// message thread wakes for them 50 times a second, and a tick that finds nothing pending costs one
// atomic exchange. The VST3 client's restarters (their restarts to the host) and the processors (their
// latency) are its clients.

#include <juce_events/juce_events.h>

#include <atomic>

namespace qelm {

class message_poll : private juce::Timer {
public:
    // Told, on the message thread, at every tick that finds the poll marked.
    class client {
    public:
        virtual void deliver_on_message_thread() = 0;

    protected:
        ~client() = default;
    };

    static constexpr int interval_ms = 20;

    message_poll();
    ~message_poll() override;
    message_poll(message_poll const&) = delete;
    message_poll& operator=(message_poll const&) = delete;

    void add(client& c);
    // Waits for a tick that is delivering, so that no delivery reaches a client that is gone; a client
    // may remove itself (or another) from inside its delivery.
    void remove(client& c);

    // From any thread: the next tick delivers.
    void mark_pending() noexcept { pending_.store(true, std::memory_order_release); }

private:
    void timerCallback() override;

    juce::CriticalSection lock_;
    juce::Array<client*> clients_;
    int delivering_ = -1;
    std::atomic<bool> pending_{false};
};

// What a client holds: the process's one poll, made with the first holder and deleted with the last.
using shared_message_poll = juce::SharedResourcePointer<message_poll>;

} // namespace qelm
