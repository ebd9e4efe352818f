// The bundle's editor in a host window on a private display, used as a user would: a click through the
// X test extension on channel 1's Mute reaches the host's parameter and silences "Out-1". The button's
// place comes from the editor's design grid at the size the editor actually has.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace host_support;

using message_loop::run_for;

bool pump_until(std::function<bool()> const& done, int timeout_ms = 5000)
{
    return message_loop::run_until(done, timeout_ms, 10);
}

// Channel 1's Mute: the design grid is 150.5 × 129.81467 units; the rows above the mute row are 5, 8,
// 5.148, 7.333, 4, 40, 26 and 7.333 units high, each after a gap of one unit; a channel column starts
// 2.5 units in and the button takes its first 8 units. Every cut truncates to whole pixels.
juce::Rectangle<int> channel_1_mute(int width, int height)
{
    float const uy = static_cast<float>(height) / 129.81467f;
    float const ux = static_cast<float>(width) / 150.5f;
    float const third = 5.3333335f;
    float const two = uy + uy;
    float const rows[] = {5.0f * uy, 8.0f * uy, (2.64f * uy) + (2.508f * uy), (third * uy) + two,
                          4.0f * uy, 40.0f * uy, 26.0f * uy, (third * uy) + two};
    int y = 0;
    for (float row : rows)
        y += static_cast<int>(uy) + static_cast<int>(row);
    y += static_cast<int>(uy);
    return {static_cast<int>(2.5f * ux), y, static_cast<int>(8.0f * ux), static_cast<int>(4.0f * uy)};
}

void click_on_screen(juce::Point<int> physical)
{
    auto* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, physical.x, physical.y, CurrentTime);
    XSync(display, False);
    run_for(50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    run_for(50);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    run_for(50);
    XCloseDisplay(display);
}

float peak(std::vector<float> const& samples, std::size_t from)
{
    float p = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i)
        p = std::max(p, std::abs(samples[i]));
    return p;
}

// An "on_screen_" suite: the test main gives the run its private display and window manager.
TEST(on_screen_hosted_editor, a_click_on_channel_1s_mute_reaches_the_host_and_silences_out_1)
{
    constexpr int block = 512;
    rig host(48000.0, block, {});
    ASSERT_NE(host.plugin, nullptr) << "cannot load " << bundle().getFullPathName();
    auto const in_1 = [](int channel, int index) {
        return channel < 2 ? 0.5f * std::sin(0.05f * static_cast<float>(index)) : 0.0f;
    };
    auto const before = host.run(in_1, 8);
    ASSERT_GT(peak(before[0], 4 * block), 0.1f) << "program 0 routes In-1 through channel 1 to Out-1";

    auto* mute = parameter_named(*host.plugin, "mute_solo_01");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->getValue(), 0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor(host.plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // A temporary window, which the window manager leaves at the editor's own size.
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    run_for(1000);
    ASSERT_GT(editor->getWidth(), 100);

    auto const button = channel_1_mute(editor->getWidth(), editor->getHeight());
    auto const global = editor->localPointToGlobal(button.getCentre());
    click_on_screen(juce::Desktop::getInstance().getDisplays().logicalToPhysical(global));

    // Mute is bit 0 of the channel's 0 to 15 mask.
    EXPECT_TRUE(pump_until([&] { return std::lround(mute->getValue() * 15.0f) == 1; }))
        << "mute_solo_01 holds " << mute->getValue() * 15.0f;
    auto const after = host.run(in_1, 8, 8 * block);
    EXPECT_EQ(peak(after[0], 2 * block), 0.0f);
    EXPECT_EQ(peak(after[1], 2 * block), 0.0f);

    // Closed while on screen, so that the plug-in's view leaves its host window before the window goes.
    editor.reset();
    run_for(100);
}

} // namespace
