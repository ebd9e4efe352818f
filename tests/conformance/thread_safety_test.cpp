// A host's threads at once: the audio thread processes blocks while a UI thread sets every parameter
// (effect types, routing and gains included), another thread saves and loads the state and the message
// thread runs the editor, open throughout, whose widgets follow every change from their timers. And
// instances made on a host's thread while the message thread runs the parameter state's timer, which
// ticks from the moment the state starts to be made until the instance stops it.
// Built with ThreadSanitizer by scripts/tsan.sh, which then fails on any data race; in the ordinary
// build it still fails on a crash, a non-finite sample or a damaged state.

#include "parameters/families.h"
#include "plugin/processor.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fam = qelm::parameters;

bool long_run()
{
    char const* value = std::getenv("SULVETRA_CONFORMANCE_LONG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

bool all_finite(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c) {
        float const* x = buffer.getReadPointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if ((std::bit_cast<std::uint32_t>(x[i]) & 0x7f800000u) == 0x7f800000u)
                return false;
    }
    return true;
}

// Entries of a saved state that carry no value.
int entries_without_value(juce::MemoryBlock const& saved)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    int count = 0;
    if (xml != nullptr)
        for (auto* entry : xml->getChildWithTagNameIterator("PARAM"))
            count += entry->hasAttribute("value") ? 0 : 1;
    return count;
}

// Where a saved state first departs from the expected one: an element and one of its attributes with
// both values, so that a failure tells values a tick left out from any other difference.
juce::String first_difference(juce::MemoryBlock const& saved, juce::MemoryBlock const& expected)
{
    auto const xml = [](juce::MemoryBlock const& block) {
        return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    };
    auto const got = xml(saved);
    auto const want = xml(expected);
    if (got == nullptr || want == nullptr)
        return "a state that does not parse";
    auto const text = [](juce::XmlElement const& e, juce::String const& name) {
        return e.hasAttribute(name) ? "\"" + e.getStringAttribute(name) + "\"" : juce::String("none");
    };
    auto const compare = [&](juce::XmlElement const& x, juce::XmlElement const& y) -> juce::String {
        auto const where = (y.getTagName() + " " + y.getStringAttribute("id")).trim();
        if (x.getTagName() != y.getTagName())
            return x.getTagName() + " where " + where + " was expected";
        for (auto const* e : {&y, &x})
            for (int i = 0; i < e->getNumAttributes(); ++i)
                if (auto const name = e->getAttributeName(i); text(x, name) != text(y, name))
                    return where + ": " + name + " " + text(x, name) + " where " + text(y, name) + " was expected";
        return {};
    };
    if (auto const root = compare(*got, *want); root.isNotEmpty())
        return root;
    auto const* x = got->getFirstChildElement();
    auto const* y = want->getFirstChildElement();
    for (; x != nullptr && y != nullptr; x = x->getNextElement(), y = y->getNextElement())
        if (auto const difference = compare(*x, *y); difference.isNotEmpty())
            return difference;
    if (x != nullptr || y != nullptr)
        return x != nullptr ? "an element more" : "an element fewer";
    return "the same elements and values, written otherwise";
}

// The parameter state's timer runs from the moment the state starts to be made, and a host's thread
// (the one that calls the plug-in's factory is often not the plug-in's message thread) may still be
// making the instance when it first ticks. A tick then must not have been let in: it would walk the
// parameters while they are added and mark those it passed as written to a tree not made yet, so that
// they never carry a value in a saved state, or write the tree while program 0 loads into it.
// The instances are made in two halves, each in a process of its own (the even and the odd ones, with
// their own pauses), so that they run side by side: under the sanitizer an instance takes most of a
// second to make.
constexpr int instance_halves = 2;

class thread_safety_instances : public ::testing::TestWithParam<int> {};

TEST_P(thread_safety_instances, made_on_a_host_thread_while_the_message_thread_runs_save_the_fresh_state)
{
    constexpr int instances = 200;
    int const half = GetParam();
    juce::MemoryBlock fresh;
    std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()))->getStateInformation(fresh);
    ASSERT_EQ(entries_without_value(fresh), 0);

    std::atomic<bool> done{false};
    std::vector<std::string> faults;
    std::thread host([&] {
        for (int i = half; i < instances; i += instance_halves) {
            std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
            juce::MemoryBlock saved;
            p->getStateInformation(saved);
            if (saved != fresh)
                faults.push_back("instance " + std::to_string(i) + " saved another state than a fresh one, with "
                                 + std::to_string(entries_without_value(saved)) + " of "
                                 + std::to_string(p->getParameters().size()) + " parameters without a value; first "
                                 + first_difference(saved, fresh).toStdString());
            // As the framework's VST3 client releases an instance: with the message thread held, so that
            // no timer of the instance runs while it goes.
            {
                juce::MessageManagerLock const hold;
                p.reset();
            }
            // Pauses of 0 to 149 ms, in an order unrelated to the timer's period, start the instances at
            // points spread over that period.
            juce::Thread::sleep(i * 37 % 150);
        }
        done = true;
    });
    while (!done.load())
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    host.join();

    for (auto const& fault : faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(, thread_safety_instances, ::testing::Range(0, instance_halves));

TEST(thread_safety, processing_while_a_ui_thread_sets_every_parameter_and_another_saves_and_loads_state)
{
    int const ui_sweeps = long_run() ? 40 : 4;
    int const state_cycles = long_run() ? 40 : 4;
    int const min_blocks = long_run() ? 20000 : 500;

    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    // Every channel takes its own input and feeds its own output, so that every channel runs.
    for (int c = 0; c < qelm::processor::channels; ++c) {
        for (std::size_t slot : {fam::slot_of<fam::in_selection>(c), fam::slot_of<fam::out_selection>(c)}) {
            auto* parameter = p->get_parameter_state().getParameter(fam::slot_id(slot));
            parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(1 << c)));
        }
    }
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : p->getParameters())
        parameters.push_back(parameter);

    constexpr int block = 256;
    p->prepareToPlay(48000.0, block);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    std::atomic<int> done{0};
    std::atomic<bool> non_finite{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        juce::MidiBuffer midi;
        std::minstd_rand random(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        while (done.load() < 2 || blocks.load() < min_blocks) {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, noise(random));
            p->processBlock(buffer, midi);
            if (!all_finite(buffer))
                non_finite = true;
            blocks.fetch_add(1);
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    std::atomic<bool> states_done{false};
    std::thread ui([&] {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Changes go on while states load, so that the framework's timer has values to write meanwhile.
        // After each sweep the thread waits until the message thread has taken in what the sweep
        // posted: unpaced, the sweeps outran it (most of all under the sanitizer) and the states,
        // loaded on it, waited behind an ever longer queue, so that the test's length grew with the
        // queue rather than with its work.
        for (int sweep = 0; sweep < ui_sweeps || !states_done.load(); ++sweep) {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost(unit(random));
            juce::MessageManager::getInstance()->callFunctionOnMessageThread(
                [](void*) -> void* { return nullptr; }, nullptr);
        }
        done.fetch_add(1);
    });

    std::thread state([&] {
        juce::MemoryBlock first;
        p->getStateInformation(first);
        for (int cycle = 0; cycle < state_cycles; ++cycle) {
            juce::MemoryBlock saved;
            p->getStateInformation(saved);
            p->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            p->setStateInformation(first.getData(), static_cast<int>(first.getSize()));
        }
        states_done = true;
        done.fetch_add(1);
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    ui.join();
    state.join();
    audio.join();
    editor.reset();

    EXPECT_FALSE(non_finite.load());
    EXPECT_GE(blocks.load(), min_blocks);
}

} // namespace
