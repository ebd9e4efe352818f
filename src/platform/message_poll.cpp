#include "platform/message_poll.h"

#include <optional>

namespace qelm {

message_poll::message_poll()
{
    startTimer(interval_ms);
}

message_poll::~message_poll()
{
    // Stopped from another thread, the timer could still be ticking on the message thread: the message
    // thread is held meanwhile, as the VST3 client holds it while it releases an instance.
    std::optional<juce::MessageManagerLock> held;
    auto* const messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && !messages->isThisTheMessageThread())
        held.emplace();
    stopTimer();
}

void message_poll::add(client& c)
{
    juce::ScopedLock const serial(lock_);
    clients_.add(&c);
}

void message_poll::remove(client& c)
{
    juce::ScopedLock const serial(lock_);
    int const index = clients_.indexOf(&c);
    if (index < 0)
        return;
    clients_.remove(index);
    // A host may release an instance from inside what a delivery tells it.
    if (index <= delivering_)
        --delivering_;
}

void message_poll::timerCallback()
{
    if (!pending_.exchange(false, std::memory_order_acq_rel))
        return;
    juce::ScopedLock const serial(lock_);
    for (delivering_ = 0; delivering_ < clients_.size(); ++delivering_)
        clients_.getUnchecked(delivering_)->deliver_on_message_thread();
    delivering_ = -1;
}

} // namespace qelm
