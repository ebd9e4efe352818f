// The processor-side half of the editor's following: while an editor is connected, a change made on
// another thread raises its parameter's flag and one made on the message thread reaches the editor at
// once; with none connected nothing is kept.

#include "platform/parameter_changes.h"
#include "support/bare_processor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Seventy plain parameters: three flag words, the last partly used.
class seventy_parameters final : public bare_processor {
public:
    seventy_parameters()
    {
        for (int i = 0; i < 70; ++i)
            addParameter(new juce::AudioParameterFloat(juce::ParameterID("p" + juce::String(i), 1), "p", 0.0f, 1.0f, 0.5f));
    }

    // As a host's automation sets them: from a thread of its own.
    void set_elsewhere(std::vector<std::pair<int, float>> const& changes)
    {
        std::thread host([&] {
            for (auto [index, value] : changes)
                getParameters()[index]->setValueNotifyingHost(value);
        });
        host.join();
    }
};

struct recording_receiver final : qelm::parameter_changes::receiver {
    void parameter_changed_here(int index, float normalised) override { heard.emplace_back(index, normalised); }
    std::vector<std::pair<int, float>> heard;
};

std::vector<int> taken(qelm::parameter_changes& changes)
{
    std::vector<int> seen;
    changes.take([&](int index) { seen.push_back(index); });
    return seen;
}

struct changes_fixture : testing::Test {
    seventy_parameters processor;
    qelm::parameter_changes changes{processor};
    recording_receiver editor;
};

TEST_F(changes_fixture, changes_elsewhere_are_flagged_only_while_an_editor_is_connected)
{
    processor.set_elsewhere({{3, 0.1f}, {40, 0.2f}});
    EXPECT_TRUE(taken(changes).empty()) << "no editor";

    changes.connect(editor);
    processor.set_elsewhere({{69, 0.1f}, {0, 0.2f}, {33, 0.3f}, {33, 0.4f}, {32, 0.5f}});
    EXPECT_EQ(taken(changes), (std::vector<int>{0, 32, 33, 69}));
    EXPECT_TRUE(taken(changes).empty());
    EXPECT_TRUE(editor.heard.empty()) << "nothing was made on the message thread";

    changes.disconnect(editor);
    processor.set_elsewhere({{5, 0.1f}});
    EXPECT_TRUE(taken(changes).empty()) << "disconnected";
}

TEST_F(changes_fixture, changes_on_the_message_thread_reach_the_connected_editor_at_once)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    auto& parameters = processor.getParameters();
    parameters[7]->setValueNotifyingHost(0.25f);
    EXPECT_TRUE(editor.heard.empty()) << "not connected";

    changes.connect(editor);
    parameters[7]->setValueNotifyingHost(0.75f);
    EXPECT_EQ(editor.heard, (std::vector<std::pair<int, float>>{{7, 0.75f}}));
    EXPECT_TRUE(taken(changes).empty()) << "nothing is left for the timer";

    // A second editor takes over; the first one's disconnection then leaves the second connected.
    recording_receiver second;
    changes.connect(second);
    parameters[8]->setValueNotifyingHost(0.5f);
    changes.disconnect(editor);
    parameters[9]->setValueNotifyingHost(0.125f);
    EXPECT_EQ(editor.heard.size(), 1u);
    EXPECT_EQ(second.heard, (std::vector<std::pair<int, float>>{{8, 0.5f}, {9, 0.125f}}));
    changes.disconnect(second);
    parameters[10]->setValueNotifyingHost(0.0f);
    EXPECT_EQ(second.heard.size(), 2u);
}

TEST_F(changes_fixture, connecting_drops_the_flags_of_an_earlier_connection)
{
    changes.connect(editor);
    processor.set_elsewhere({{12, 0.1f}, {50, 0.2f}});
    changes.disconnect(editor);
    recording_receiver reopened;
    changes.connect(reopened);
    EXPECT_TRUE(taken(changes).empty()) << "the new editor reads every value as it binds";
    processor.set_elsewhere({{50, 0.3f}});
    EXPECT_EQ(taken(changes), std::vector<int>{50});
}

} // namespace
