#pragma once

// Which of a processor's parameters changed, for an open editor, without a lock or a message: it
// listens to every parameter from construction to destruction (listeners added while audio runs would
// race the audio thread's walk over them) and, while an editor is connected, raises a change flag for
// each change made on another thread; the editor's timer takes the flags and reads the values then.
// It listens to the parameters rather than to the processor: the parameter calls its listeners under
// the lock it takes anyway, where the processor takes its listener lock once more for each of its
// listeners and each of thousands of changes a block.
// A change made on the message thread, where the editor lives, reaches the editor at once, as the
// framework's attachments had it. With no editor connected a change costs one load.

#include "platform/change_flags.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qelm {

class parameter_changes final : private juce::AudioProcessorParameter::Listener {
public:
    // What an editor connects: called on the message thread for each change made there, with the
    // parameter's index in the processor and its new normalised value.
    class receiver {
    public:
        virtual void parameter_changed_here(int index, float normalised) = 0;

    protected:
        ~receiver() = default;
    };

    // `processor` holds all its parameters already and outlives this.
    explicit parameter_changes(juce::AudioProcessor& processor);
    ~parameter_changes() override;

    parameter_changes(parameter_changes const&) = delete;
    parameter_changes& operator=(parameter_changes const&) = delete;

    // Message thread. From here on changes are flagged or handed to `r`; flags left from an earlier
    // connection are dropped. A second connection takes the place of the first.
    void connect(receiver& r);
    // Message thread; does nothing unless `r` is the one connected.
    void disconnect(receiver& r);

    // Message thread: calls visit(index) for each parameter changed elsewhere since the last call, in
    // ascending order.
    template <class Visit>
    void take(Visit&& visit)
    {
        flags.take([&](std::size_t index) { visit(static_cast<int>(index)); });
    }

private:
    void parameterValueChanged(int index, float normalised) override;
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessor& processor;
    change_flags flags;
    std::atomic<bool> connected{false};
    // Read and written on the message thread only.
    receiver* connected_receiver = nullptr;
};

} // namespace qelm
