// A host that loads states and programs from a worker thread while its message thread runs, as some
// hosts and validators do: the plug-in's parameter state is written by the framework's timer on the
// message thread, and a load elsewhere must not tear it.

#include "host_support.h"
#include "support/message_loop.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

TEST(hosted_threads, states_and_programs_loaded_from_a_worker_while_the_message_thread_runs_leave_a_whole_instance)
{
    for (int round = 0; round < 3; ++round) {
        auto plugin = host_support::load_instance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 512);

        juce::MemoryBlock first;
        plugin->getStateInformation(first);
        plugin->setCurrentProgram(5);
        juce::MemoryBlock second;
        plugin->getStateInformation(second);

        auto const& parameters = plugin->getParameters();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 40; ++i) {
                auto const& state = i % 2 == 0 ? first : second;
                plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                plugin->setCurrentProgram(i % plugin->getNumPrograms());
            }
            done = true;
        });

        // Meanwhile the message thread keeps changing values and lets the framework's timer write them.
        std::mt19937 random(static_cast<unsigned>(round));
        std::uniform_int_distribution<int> pick(0, parameters.size() - 1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (!done) {
            for (int k = 0; k < 64; ++k)
                parameters[pick(random)]->setValueNotifyingHost(unit(random));
            message_loop::run_for(1);
        }
        worker.join();

        // The last load wins, whole.
        plugin->setCurrentProgram(5);
        juce::MemoryBlock again;
        plugin->getStateInformation(again);
        plugin->setStateInformation(second.getData(), static_cast<int>(second.getSize()));
        message_loop::run_for(50);
        juce::MemoryBlock after;
        plugin->getStateInformation(after);
        EXPECT_EQ(after, second);
        plugin->releaseResources();
        plugin.reset();
    }
}

} // namespace
