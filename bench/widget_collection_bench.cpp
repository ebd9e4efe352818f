// What opening the editor pays for its parameter widgets: one widget per parameter made and bound on
// a parent component, about ten thousand components in all.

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
