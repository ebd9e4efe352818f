#pragma once

// Which of a processor's parameters changed, for an open editor, without a lock or a message: it
// listens to every parameter from construction to destruction (listeners added while audio runs would
// race the audio thread's walk over them) and, while an editor is connected, raises a change flag for
// each change, made on whichever thread; the editor's timer takes the flags and reads the values then.
// It listens to the parameters rather than to the processor: the parameter calls its listeners under
// the lock it takes anyway, where the processor takes its listener lock once more for each of its
// listeners and each of thousands of changes a block.
// A change made on the message thread is flagged too, and nothing else is done there: a host that
// plays automation echoes every value to the edit controller on the message thread, and work done in
// that listener call holds the parameter's lock, which the audio thread waits on to deliver the same
// parameter's next value. With no editor connected a change costs one load.

#include "platform/change_flags.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qelm {

class parameter_changes final : private juce::AudioProcessorParameter::Listener {
public:
    // What an editor connects, to take the flags; it names the connection that a disconnection ends.
    class reader {
    protected:
        ~reader() = default;
    };

    // `processor` holds all its parameters already and outlives this.
    explicit parameter_changes(juce::AudioProcessor& processor);
    ~parameter_changes() override;

    parameter_changes(parameter_changes const&) = delete;
    parameter_changes& operator=(parameter_changes const&) = delete;

    // Message thread. From here on changes are flagged for `r`; flags left from an earlier connection
    // are dropped. A second connection takes the place of the first.
    void connect(reader& r);
    // Message thread; does nothing unless `r` is the one connected.
    void disconnect(reader& r);

    // Message thread: calls visit(index) for each parameter changed since the last call, in ascending
    // order.
    template <class Visit>
    void take(Visit&& visit)
    {
        flags.take([&](std::size_t index) { visit(static_cast<int>(index)); });
    }

    // Whether this thread is inside one of these listener calls, which run under the lock of the
    // parameter that changed, a lock the audio thread takes for each change it delivers: the editor
    // asserts that it touches no widget there. Builds that check assertions (the tests') keep the
    // count; in the others it is always false.
    static bool in_listener_call() noexcept;

#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
    // Builds that check assertions only: while one lives, its thread counts as inside a listener call.
    // Tests plant with it the fault the editor asserts against, to see that its assertion is logged.
    class planted_listener_call {
    public:
        planted_listener_call() noexcept;
        ~planted_listener_call();
        planted_listener_call(planted_listener_call const&) = delete;
        planted_listener_call& operator=(planted_listener_call const&) = delete;
    };
#endif

private:
    void parameterValueChanged(int index, float normalised) override;
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessor& processor;
    change_flags flags;
    std::atomic<bool> connected{false};
    // Read and written on the message thread only.
    reader* connected_reader = nullptr;
};

} // namespace qelm
