#include "platform/parameter_changes.h"

namespace qelm {

namespace {

bool on_message_thread() noexcept
{
    auto const* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->isThisTheMessageThread();
}

} // namespace

parameter_changes::parameter_changes(juce::AudioProcessor& p)
    : processor(p), flags(static_cast<std::size_t>(p.getParameters().size()))
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);
}

parameter_changes::~parameter_changes()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void parameter_changes::connect(receiver& r)
{
    connected_receiver = &r;
    // Flags left from before are dropped. A change that the audio thread made before it saw the
    // connection is read by the editor as it binds, which comes after this: the connection flag and
    // the parameters' values are sequentially consistent, so of the two threads one sees the other's
    // store.
    connected.store(true);
    flags.take([](std::size_t) {});
}

void parameter_changes::disconnect(receiver& r)
{
    if (connected_receiver != &r)
        return;
    connected.store(false);
    connected_receiver = nullptr;
}

void parameter_changes::parameterValueChanged(int index, float normalised)
{
    if (!connected.load())
        return;
    if (on_message_thread()) {
        if (connected_receiver != nullptr)
            connected_receiver->parameter_changed_here(index, normalised);
        return;
    }
    flags.raise(static_cast<std::size_t>(index));
}

} // namespace qelm
