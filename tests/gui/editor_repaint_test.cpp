// What the editor on screen repaints when one parameter moves: the knob painter is counted through the
// look-and-feel's rotary hook, per knob.

#include "gui/editor.h"
#include "gui/support/editor_host.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace qelm::gui_test;
using namespace qelm::parameters;

TEST(editor_repaint, a_host_change_of_one_knob_redraws_that_knob_alone)
{
    int const assertions_before = framework_assertions();
    small_state processor{whole_layout()};
    juce::ValueTree gui_data{"gui_data"};
    std::array<foleys::LevelMeterSource, 8> sources;
    for (auto& s : sources)
        s.resize(2, 9);
    std::unique_ptr<qelm::editor::editor> window(qelm::editor::make_editor(
        processor, processor.state, processor.changes, gui_data,
        qelm::xspan<foleys::LevelMeterSource>(sources.data(), sources.size())));

    std::map<juce::Slider const*, int> paints;
    auto total = [&] {
        int n = 0;
        for (auto const& [knob, count] : paints)
            n += count;
        return n;
    };
    window->look_and_feel.draw_rotary_slider_hook = [&](juce::Graphics& g, int x, int y, int w, int h, float pos,
                                                        float a0, float a1, juce::Slider& s) {
        ++paints[&s];
        qelm::draw_rotary_slider(g, x, y, w, h, pos, a0, a1, s);
    };
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(pump_until([&] { return !paints.empty(); }));

    // The framework drops its backing image after 3 s without a paint and, on making a new one, sends
    // the window's bounds again; this window manager answers that, late on a loaded machine, with a
    // configure and an expose of the whole window, which repaints every knob. The test keeps the image
    // alive by painting one corner pixel (no knob there) every 400 ms, waits for that answer to the
    // first paint (at most 10 s) and for one quiet second after it.
    int const first_paint = total();
    auto poke = [&](int milliseconds) {
        for (int t = 0; t < milliseconds; t += 400) {
            window->repaint(0, 0, 1, 1);
            pump(400);
        }
    };
    for (int t = 0; t < 10000 && total() < 2 * first_paint; t += 400)
        poke(400);
    for (int before = -1, tries = 0; total() != before && tries < 20; ++tries) {
        before = total();
        poke(1200);
    }

    struct row {
        char const* id;
        juce::Slider const& knob;
        float plain_value;
    };
    auto& w = window->widgets;
    row const rows[] = {
        {"fx_mix_03", qelm::widget<fx_mix>(w, 3).slider, 25.0f},
        {"fx_mix_03", qelm::widget<fx_mix>(w, 3).slider, 80.0f},
        {"dry_pan_07", qelm::widget<dry_pan>(w, 7).slider, -30.0f},
    };
    for (auto const& r : rows) {
        paints.clear();
        host_set(processor.parameter(r.id), r.plain_value);
        EXPECT_TRUE(pump_until([&] { return !paints.empty(); })) << r.id;
        poke(400);
        EXPECT_EQ(paints.size(), 1u) << r.id;
        EXPECT_GE(paints[&r.knob], 1) << r.id;
    }

    // Moved and moved back between two ticks: the knob is handed the value it shows and redraws nothing.
    paints.clear();
    auto& moved_back = processor.parameter("fx_mix_03");
    float const kept = moved_back.getValue();
    std::thread host([&] {
        moved_back.setValueNotifyingHost(0.5f * kept);
        moved_back.setValueNotifyingHost(kept);
    });
    host.join();
    poke(400);
    EXPECT_TRUE(paints.empty());
    window->removeFromDesktop();
    window.reset();
    EXPECT_EQ(framework_assertions(), assertions_before);
}

} // namespace
