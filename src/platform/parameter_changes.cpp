#include "platform/parameter_changes.h"

namespace qelm {

namespace {

#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
constinit thread_local int listener_calls = 0;

struct listener_call {
    listener_call() noexcept { ++listener_calls; }
    ~listener_call() { --listener_calls; }
    listener_call(listener_call const&) = delete;
    listener_call& operator=(listener_call const&) = delete;
};
#else
struct listener_call {};
#endif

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

void parameter_changes::connect(reader& r)
{
    connected_reader = &r;
    // Flags left from before are dropped. A change that another thread made before it saw the
    // connection is read by the editor as it binds, which comes after this: the connection flag and
    // the parameters' values are sequentially consistent, so of the two threads one sees the other's
    // store.
    connected.store(true);
    flags.take([](std::size_t) {});
}

void parameter_changes::disconnect(reader& r)
{
    if (connected_reader != &r)
        return;
    connected.store(false);
    connected_reader = nullptr;
}

bool parameter_changes::in_listener_call() noexcept
{
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
    return listener_calls > 0;
#else
    return false;
#endif
}

#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
parameter_changes::planted_listener_call::planted_listener_call() noexcept
{
    ++listener_calls;
}

parameter_changes::planted_listener_call::~planted_listener_call()
{
    --listener_calls;
}
#endif

void parameter_changes::parameterValueChanged(int index, float)
{
    [[maybe_unused]] listener_call const in_call;
    if (connected.load())
        flags.raise(static_cast<std::size_t>(index));
}

} // namespace qelm
