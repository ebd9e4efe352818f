// The editor as hosts use it: opened on the built-in program 0 (which a new plug-in loads) and drawn
// off-screen against its reviewed reference image; opened and closed again and again, with its About
// dialogs open, while an audio thread feeds the meters and automates a parameter.

#include "gui/editor.h"
#include "gui/support/editor_host.h"
#include "gui/support/snapshot.h"
#include "support/stopping_threads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using namespace qelm::gui_test;

int dialogs_on_desktop()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        count += dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
    return count;
}

TEST(editor_snapshot, program_0_at_1126_by_972_matches_its_reference)
{
    program_host host;
    ASSERT_TRUE(host.load_program(0));
    ASSERT_EQ(host.processor.index_value("in_selection_01"), 1);
    auto window = host.open();
    window->setSize(1126, 972);
    pump();
    auto const image = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), 1126);
    ASSERT_EQ(image.getHeight(), 972);
    // Program 0 routes input 1 into mix 1: that button is drawn in its "on" colour, its neighbour not
    // (probed beside the digit).
    auto const& in = qelm::widget<qelm::parameters::in_selection>(window->widgets, 1);
    ASSERT_TRUE(in.buttons[0].getToggleState());
    ASSERT_FALSE(in.buttons[1].getToggleState());
    auto beside_digit = [&](juce::Component const& b) { return image.getPixelAt(b.getX() + 5, b.getBounds().getCentreY()); };
    auto const on = beside_digit(in.buttons[0]);
    auto const off = beside_digit(in.buttons[1]);
    EXPECT_GT(on.getBrightness(), off.getBrightness() + 0.2f);
    expect_matches_reference(image, "editor_program_0.png");
}

TEST(editor_sessions, fifty_openings_and_closings_with_dialogs_while_audio_runs_log_no_assertion)
{
    program_host host;
    auto& automated = host.processor.parameter("fx_mix_01");
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    stopping_threads threads([&] { stop = true; });
    threads.start([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        for (int n = 0; !stop.load(); ++n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(c, i, 0.5f * std::sin(0.13f * static_cast<float>(n * 512 + i)));
            for (auto& source : host.sources)
                source.measureBlock(buffer);
            automated.setValueNotifyingHost(static_cast<float>(n % 100) / 100.0f);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    int const assertions_before = framework_assertions();
    for (int cycle = 0; cycle < 50; ++cycle) {
        auto window = host.open();
        window->help_button.triggerClick();
        ASSERT_TRUE(pump_until([&] { return window->open_dialog_count() == 1; })) << cycle;
        window.reset();
        ASSERT_TRUE(pump_until([&] { return dialogs_on_desktop() == 0; })) << cycle;
        for (auto const& source : host.sources)
            ASSERT_TRUE(source.isSuspended()) << cycle;
    }
    threads.stop();
    pump();
    EXPECT_GT(blocks.load(), 50);
    EXPECT_EQ(framework_assertions(), assertions_before);
}

} // namespace
