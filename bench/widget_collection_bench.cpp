// What opening the editor pays for its parameter widgets: one widget per parameter made and bound on
// a parent component, about ten thousand components in all; and what a swap of two channels' effects
// by drag and drop costs the message thread.

#include "gui/editor.h"
#include "gui/widget_collection.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void build_and_bind_widget_collection(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    auto& parameters = p->get_parameter_state();
    for (auto _ : state) {
        juce::Component parent;
        qelm::widget_collection widgets;
        qelm::build_widget_collection(widgets);
        qelm::bind_all_widgets(widgets, parent, parameters);
        benchmark::DoNotOptimize(parent.getNumChildComponents());

        // Deleting them is the editor's closing, not its opening.
        state.PauseTiming();
        qelm::destroy_widget_collection(widgets);
        state.ResumeTiming();
    }
}
BENCHMARK(build_and_bind_widget_collection)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// The whole opening and closing of the editor: widgets, fixed controls, colours, meters, names and the
// first layout pass at the size the display gives (1126 × 972 where there is none).
void open_and_close_editor(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    for (auto _ : state) {
        std::unique_ptr<juce::AudioProcessorEditor> editor{p->createEditor()};
        benchmark::DoNotOptimize(editor->getNumChildComponents());
    }
}
BENCHMARK(open_and_close_editor)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Declared by the framework for its own dispatch loop, which the plug-in's configuration leaves out:
// delivers one pending message, or returns false when none is pending.
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

// A drop of channel 3's effect box on channel 5's with no key held: the transfer of the 601 effect
// knobs and both effect boxes, then the delivery of every change message it posted (the parameters,
// and both channels' page refreshes). Each iteration swaps the two channels back.
void swap_two_channels_by_drop(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    std::unique_ptr<qelm::editor::editor> editor{static_cast<qelm::editor::editor*>(p->createEditor())};
    auto deliver = [] {
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
    };
    editor->fx_box(2).box.setSelectedId(3, juce::sendNotificationSync);  // BBD
    editor->fx_box(4).box.setSelectedId(51, juce::sendNotificationSync); // Qelm Reverb
    // Channel 3's knobs away from the defaults, so that every family moves in each swap.
    for (std::size_t f = qelm::parameters::effect_family_starts[0]; f < qelm::parameters::family_count; ++f)
        if (qelm::parameters::family_descriptions[f].extent == qelm::parameters::family_extent::per_channel) {
            auto& knob = editor->effect_knob(f, 2)->slider;
            knob.setValue(knob.getMinimum() + 0.37 * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
        }
    deliver();
    juce::ModifierKeys::currentModifiers = {};
    juce::DragAndDropTarget::SourceDetails const details(juce::var("Effect"), &editor->fx_box(2).box, {});
    for (auto _ : state) {
        editor->on_fx_combobox_drop(4, {}, details, qelm::drop_event::dropped);
        deliver();
    }
    auto* fx_5 = p->get_parameter_state().getParameter("fx_type_05");
    if (juce::roundToInt(fx_5->convertFrom0to1(fx_5->getValue())) + 1 != editor->fx_box(4).box.getSelectedId())
        state.SkipWithError("the change messages were not delivered");
}
BENCHMARK(swap_two_channels_by_drop)->Unit(benchmark::kMillisecond);

} // namespace
