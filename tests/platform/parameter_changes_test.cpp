// The processor-side half of the editor's following: while an editor is connected, a change raises
// its parameter's flag, made on the message thread as on any other, and nothing else happens inside the
// parameter's listener call; with none connected nothing is kept.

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

struct editor_reader final : qelm::parameter_changes::reader {};

std::vector<int> taken(qelm::parameter_changes& changes)
{
    std::vector<int> seen;
    changes.take([&](int index) { seen.push_back(index); });
    return seen;
}

struct changes_fixture : testing::Test {
    seventy_parameters processor;
    qelm::parameter_changes changes{processor};
    editor_reader editor;
};

TEST_F(changes_fixture, changes_elsewhere_are_flagged_only_while_an_editor_is_connected)
{
    processor.set_elsewhere({{3, 0.1f}, {40, 0.2f}});
    EXPECT_TRUE(taken(changes).empty()) << "no editor";

    changes.connect(editor);
    processor.set_elsewhere({{69, 0.1f}, {0, 0.2f}, {33, 0.3f}, {33, 0.4f}, {32, 0.5f}});
    EXPECT_EQ(taken(changes), (std::vector<int>{0, 32, 33, 69}));
    EXPECT_TRUE(taken(changes).empty());

    changes.disconnect(editor);
    processor.set_elsewhere({{5, 0.1f}});
    EXPECT_TRUE(taken(changes).empty()) << "disconnected";
}

TEST_F(changes_fixture, changes_on_the_message_thread_are_flagged_like_the_others)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    auto& parameters = processor.getParameters();
    parameters[7]->setValueNotifyingHost(0.25f);
    EXPECT_TRUE(taken(changes).empty()) << "not connected";

    changes.connect(editor);
    parameters[7]->setValueNotifyingHost(0.75f);
    parameters[64]->setValueNotifyingHost(0.5f);
    EXPECT_EQ(taken(changes), (std::vector<int>{7, 64}));

    // A second editor takes over; the first one's disconnection then leaves the second connected.
    editor_reader second;
    changes.connect(second);
    parameters[8]->setValueNotifyingHost(0.5f);
    changes.disconnect(editor);
    parameters[9]->setValueNotifyingHost(0.125f);
    EXPECT_EQ(taken(changes), (std::vector<int>{8, 9}));
    changes.disconnect(second);
    parameters[10]->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(taken(changes).empty()) << "disconnected";
}

TEST_F(changes_fixture, connecting_drops_the_flags_of_an_earlier_connection)
{
    changes.connect(editor);
    processor.set_elsewhere({{12, 0.1f}, {50, 0.2f}});
    changes.disconnect(editor);
    editor_reader reopened;
    changes.connect(reopened);
    EXPECT_TRUE(taken(changes).empty()) << "the new editor reads every value as it binds";
    processor.set_elsewhere({{50, 0.3f}});
    EXPECT_EQ(taken(changes), std::vector<int>{50});
}

} // namespace
