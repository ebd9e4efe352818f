// The plug-in's own editor on the plug-in's own processor, as a host opens it: on the message thread,
// while other threads process audio and load states.

#include "gui/editor.h"
#include "plugin/processor.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using message_loop::run_for;

// Keeps the message loop turning while waiting, as label updates need it; the limit stops a load
// that fails to arrive from hanging the test.
bool pump_until(std::function<bool()> const& done, int timeout_ms = 5000)
{
    return message_loop::run_until(done, timeout_ms);
}

std::unique_ptr<qelm::processor> make_processor()
{
    // createPluginFilter hands over ownership as a plain base pointer, which is taken into the
    // unique_ptr at once.
    return std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
}

// The holder owns the editor, so the returned reference is good only until the holder is reset or
// destroyed.
qelm::editor::editor& open_editor(qelm::processor& p, std::unique_ptr<juce::AudioProcessorEditor>& holder)
{
    holder.reset(static_cast<juce::AudioProcessor&>(p).createEditorIfNeeded());
    // Null both when no editor was made and when it is of another class, so one test covers the
    // two.
    auto* e = dynamic_cast<qelm::editor::editor*>(holder.get());
    if (e == nullptr)
        throw std::logic_error("the processor made no editor of its own");
    return *e;
}

// Processes silent blocks on a thread of its own until stopped.
class audio_thread {
public:
    // Keeps a reference to the processor, which must outlive this object.
    explicit audio_thread(qelm::processor& p, int block = 512) : thread([this, &p, block] {
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        juce::MidiBuffer midi;
        while (!stop.load()) {
            // The last block's output is still in the buffer and would otherwise become the next
            // input.
            buffer.clear();
            p.processBlock(buffer, midi);
            blocks.fetch_add(1);
        }
    })
    {
    }
    ~audio_thread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks{0};

private:
    std::atomic<bool> stop{false};
    // Declared last because members are initialised in order: the thread starts running at once
    // and uses both atomics.
    std::thread thread;
};

TEST(editor_on_the_processor, opening_idling_and_closing_change_no_parameter_and_raise_no_change_counter)
{
    auto p = make_processor();
    p->prepareToPlay(48000.0, 512);
    {
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, 512);
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
    }
    run_for(100);
    // Empties what preparing and the first block raised, so that anything found at the end came
    // from the editor.
    for (auto* counter : {&p->routing_counter, &p->channel_counter, &p->gain_counter})
        counter->take();
    std::vector<float> before;
    for (auto* parameter : p->getParameters())
        before.push_back(parameter->getValue());

    {
        // The inner scope closes the editor before the values are compared, so closing is tested
        // along with opening.
        std::unique_ptr<juce::AudioProcessorEditor> holder;
        open_editor(*p, holder);
        run_for(500);
    }
    run_for(100);

    auto const& parameters = p->getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(before.size()));
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(parameters[i]->getValue(), before[static_cast<std::size_t>(i)]) << parameters[i]->getName(64);
    EXPECT_EQ(p->routing_counter.peek(), 0);
    EXPECT_EQ(p->channel_counter.peek(), 0);
    EXPECT_EQ(p->gain_counter.peek(), 0);
}

TEST(editor_on_the_processor, a_state_loaded_on_a_worker_thread_updates_the_channel_names)
{
    auto p = make_processor();
    std::unique_ptr<juce::AudioProcessorEditor> holder;
    auto& e = open_editor(*p, holder);
    for (auto& label : e.bus_labels)
        EXPECT_EQ(label.getText(), "-");

    // A state holding names for channels 3 and 8, made through the labels as a user types them.
    e.bus_labels[2].setText("Bass", juce::sendNotificationSync);
    // The synchronous notification runs the label's listeners before setText returns, so the name
    // is in place when the state is saved below.
    e.bus_labels[7].setText("Room", juce::sendNotificationSync);
    juce::MemoryBlock named;
    p->getStateInformation(named);
    // Cleared after saving; otherwise the labels would still show the names and the wait below
    // would succeed without a load.
    p->get_gui_data().setProperty("bus3_text", "", nullptr);
    p->get_gui_data().setProperty("bus8_text", "", nullptr);
    ASSERT_EQ(e.bus_labels[2].getText(), "-");
    ASSERT_EQ(p->get_gui_data().getProperty("bus3_text").toString(), "");

    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        p->setStateInformation(named.getData(), static_cast<int>(named.getSize()));
        loaded = true;
    });
    // Waits for the label as well as the flag, since the load may finish on its thread before the
    // message thread has updated the text.
    EXPECT_TRUE(pump_until([&] { return loaded.load() && e.bus_labels[7].getText() == "Room"; }));
    loader.join();
    message_loop::deliver_posted();
    EXPECT_EQ(e.bus_labels[2].getText(), "Bass");
    EXPECT_EQ(e.bus_labels[7].getText(), "Room");
    EXPECT_EQ(e.bus_labels[0].getText(), "-");
    EXPECT_EQ(p->get_gui_data().getProperty("bus3_text").toString(), "Bass");
}

// Hosts open and close editors while audio runs; valgrind runs this with SULVETRA_EDITOR_CYCLES=2.
TEST(editor_on_the_processor, opens_and_closes_repeatedly_while_audio_runs)
{
    char const* text = std::getenv("SULVETRA_EDITOR_CYCLES");
    // Text that is no number, zero or a negative value gives the default of 50.
    int const cycles = text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 50;

    auto p = make_processor();
    p->prepareToPlay(48000.0, 512);
    // Declared after the processor and so destroyed first: the thread is joined before the
    // processor goes, also when an assertion leaves the test early.
    audio_thread audio(*p);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        std::unique_ptr<juce::AudioProcessorEditor> holder;
        open_editor(*p, holder);
        // The meter sources must run while an editor is open and be suspended once it has closed,
        // in every cycle.
        for (auto const& source : p->meter_sources)
            ASSERT_FALSE(source.isSuspended()) << cycle;
        run_for(20);
        holder.reset();
        for (auto const& source : p->meter_sources)
            ASSERT_TRUE(source.isSuspended()) << cycle;
        run_for(5);
    }
    // Shows that the audio thread really ran, without which the cycles would prove nothing.
    EXPECT_GT(audio.blocks.load(), 0);
}

} // namespace
