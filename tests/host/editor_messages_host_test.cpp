// The bundle's editors of several instances opened in one host, as a user opens them one after another
// or a host restores a session with them open, on a private display with a window manager. The
// instances share the module, and with it one copy of the framework and its message queue, which the
// host's loop empties in one call, taking each message from the front of an array: its time grows with
// the square of what waits. So an opening posts a few messages for the editor as a whole, none per
// widget (the framework's widgets post one for each value they are given, which for the editor's
// thousands of widgets made some 26,000), and leaves the framework's default look as it was (a new
// default is told to every component on the desktop, the other editors' too). The counts are what the
// tests check (editor_bundle_framework.h reads the bundle's queue); the time the loop takes is printed.

#include "host/editor_bundle_framework.h"
#include "host_support.h"
#include "support/message_loop.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using editor_bundle_framework::bundle_framework;

// What an opening posts for the editor as a whole (the pointer's state, a timer's tick), where one
// message per widget is thousands.
constexpr int posted_by_an_opening_at_most = 8;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Instances of the bundle, each with its editor on the desktop once opened; closed as a host closes
// them, editors first.
class session {
public:
    explicit session(int count)
    {
        for (int i = 0; i < count; ++i) {
            plugins.push_back(host_support::load_instance());
            if (plugins.back() == nullptr)
                return;
            plugins.back()->prepareToPlay(48000.0, 512);
        }
        editors.resize(plugins.size());
    }

    ~session()
    {
        // Closing destroys the plug-in's embedded window while the host's side may still ask about it;
        // the framework's copies in host and plug-in share one process-wide X error handler, which by
        // then can be Xlib's default one that ends the process. An error then is that race.
        auto* const kept_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (auto& editor : editors)
            editor.reset();
        message_loop::run_for(300);
        XSetErrorHandler(kept_handler);
        for (auto& plugin : plugins)
            if (plugin != nullptr)
                plugin->releaseResources();
    }

    bool loaded(int count) const
    {
        return static_cast<int>(plugins.size()) == count && plugins.back() != nullptr;
    }

    // The editor of instance `i` in a host window: a temporary one, which the window manager leaves at
    // the editor's own size.
    bool open(std::size_t i)
    {
        editors[i].reset(plugins[i]->createEditorIfNeeded());
        if (editors[i] == nullptr)
            return false;
        editors[i]->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editors[i]->setVisible(true);
        return editors[i]->getPeer() != nullptr;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
};

// Runs the host's loop until the bundle's queue is empty, and on for `settle_ms` while the editors
// paint; what that took, and the longest single step of the loop.
struct loop_time {
    double emptied_ms = -1.0;
    double longest_step_ms = 0.0;
    double busy_ms = 0.0;
};

loop_time run_until_emptied(bundle_framework const& bundle, int settle_ms = 500)
{
    loop_time time;
    auto const start = clock_type::now();
    // As long as a busy machine takes: the loop empties the queue whole, in one of its steps.
    constexpr double give_up_ms = 600000.0;
    while (ms_since(start) < give_up_ms) {
        if (time.emptied_ms < 0.0 && bundle.queue_length() <= 0)
            time.emptied_ms = ms_since(start);
        if (time.emptied_ms >= 0.0 && ms_since(start) > time.emptied_ms + settle_ms)
            break;
        auto const step = clock_type::now();
        bool const delivered = juce::dispatchNextMessageOnSystemQueue(true);
        double const step_ms = ms_since(step);
        time.longest_step_ms = std::max(time.longest_step_ms, step_ms);
        if (step_ms >= 1.0)
            time.busy_ms += step_ms;
        if (!delivered)
            juce::Thread::sleep(1);
    }
    return time;
}

// The count's control: the bundle's client hands a host's track name over to the message thread in a
// message of its own when told it on another thread, one per call.
void expect_the_count_sees_posts(session& s, bundle_framework const& bundle)
{
    constexpr int posts = 100;
    int const before = bundle.queue_length();
    std::thread host_thread([&] {
        juce::AudioProcessor::TrackProperties track;
        for (int i = 0; i < posts; ++i) {
            track.name = "track " + juce::String(i);
            s.plugins[0]->updateTrackProperties(track);
        }
    });
    host_thread.join();
    EXPECT_GE(bundle.queue_length() - before, posts) << "the bundle's queue, read here, misses posts";
    run_until_emptied(bundle, 0);
}

char const* framework_default_look()
{
    return typeid(juce::LookAndFeel_V4).name();
}

TEST(on_screen_editor_messages, an_editor_opened_beside_two_open_ones_posts_a_few_messages_and_leaves_the_default_look)
{
    session s(3);
    ASSERT_TRUE(s.loaded(3)) << "cannot load " << host_support::bundle().getFullPathName();
    bundle_framework const bundle(host_support::module_binary());
    ASSERT_TRUE(bundle.found()) << "the bundle keeps no symbol table";

    for (std::size_t i : {0u, 1u}) {
        ASSERT_TRUE(s.open(i));
        run_until_emptied(bundle);
    }
    EXPECT_STREQ(bundle.default_look_class(), framework_default_look());
    auto const* const default_look = bundle.default_look_address();

    int const before = bundle.queue_length();
    auto const opened = clock_type::now();
    ASSERT_TRUE(s.open(2));
    double const opening_ms = ms_since(opened);
    int const posted = bundle.queue_length() - before;
    auto const time = run_until_emptied(bundle);
    std::printf("an editor opened beside two: %d messages posted; opened in %.1f ms, the queue emptied in "
                "%.1f ms, the loop busy %.1f ms, its longest step %.1f ms\n",
                posted, opening_ms, time.emptied_ms, time.busy_ms, time.longest_step_ms);
    EXPECT_LE(posted, posted_by_an_opening_at_most);
    EXPECT_STREQ(bundle.default_look_class(), framework_default_look());
    EXPECT_EQ(bundle.default_look_address(), default_look);

    // Closed, with the first still open.
    {
        auto* const kept_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int const before_closing = bundle.queue_length();
        s.editors[2].reset();
        s.editors[1].reset();
        int const posted_closing = bundle.queue_length() - before_closing;
        auto const closing = run_until_emptied(bundle);
        XSetErrorHandler(kept_handler);
        std::printf("two editors closed: %d messages posted; the queue emptied in %.1f ms, the loop busy %.1f ms\n",
                    posted_closing, closing.emptied_ms, closing.busy_ms);
        EXPECT_LE(posted_closing, 2 * posted_by_an_opening_at_most);
    }
    EXPECT_EQ(bundle.default_look_address(), default_look);

    expect_the_count_sees_posts(s, bundle);
}

TEST(on_screen_editor_messages, eight_editors_opened_at_once_post_a_few_messages_each)
{
    constexpr int count = 8;
    session s(count);
    ASSERT_TRUE(s.loaded(count)) << "cannot load " << host_support::bundle().getFullPathName();
    bundle_framework const bundle(host_support::module_binary());
    ASSERT_TRUE(bundle.found()) << "the bundle keeps no symbol table";

    // As a host restores a session: every editor opened before the loop runs again.
    int const before = std::max(bundle.queue_length(), 0);
    auto const opened = clock_type::now();
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(s.open(i)) << i;
    double const opening_ms = ms_since(opened);
    int const posted = bundle.queue_length() - before;
    auto const time = run_until_emptied(bundle);
    std::printf("%d editors opened at once: %d messages posted; opened in %.1f ms, the queue emptied in %.1f ms, "
                "the loop busy %.1f ms, its longest step %.1f ms\n",
                count, posted, opening_ms, time.emptied_ms, time.busy_ms, time.longest_step_ms);
    EXPECT_LE(posted, count * posted_by_an_opening_at_most);
    EXPECT_STREQ(bundle.default_look_class(), framework_default_look());

    expect_the_count_sees_posts(s, bundle);
}

} // namespace
