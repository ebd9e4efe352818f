// What opening the editor pays for its parameter widgets: one widget per parameter made and bound on
// a parent component, about ten thousand components in all; what an opening beside other editors costs
// the message thread, from the construction to the first paint; what a swap of two channels' effects by
// drag and drop costs the message thread; what the process keeps in memory after the editor closes;
// and what one tick of the follower that keeps the widgets on their parameters costs, for knobs and for
// rows of buttons.

#include "gui/editor.h"
#include "gui/widget_collection.h"
#include "platform/message_dispatch.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

void build_and_bind_widget_collection(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    auto& parameters = p->get_parameter_state();
    qelm::parameter_follower follower{parameters, p->changes};
    for (auto _ : state) {
        juce::Component parent;
        qelm::widget_collection widgets;
        qelm::build_widget_collection(widgets);
        qelm::bind_all_widgets(widgets, parent, follower);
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

// A third instance's editor opened beside two open ones, as a user opens it: the construction, the
// delivery of every message the opening posted (the host's loop does it in one call), and one paint at
// the full size, as a host's first. construct_ms, deliver_ms and paint_ms are each part's share of an
// opening; the closing is not timed.
void open_editor_beside_two_open_ones(benchmark::State& state)
{
    auto deliver = [] {
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
    };
    std::array<std::unique_ptr<qelm::processor>, 3> p;
    for (auto& instance : p)
        instance.reset(static_cast<qelm::processor*>(createPluginFilter()));
    std::unique_ptr<juce::AudioProcessorEditor> first{p[0]->createEditor()};
    std::unique_ptr<juce::AudioProcessorEditor> second{p[1]->createEditor()};
    deliver();
    using clock_type = std::chrono::steady_clock;
    auto const seconds = [](clock_type::time_point from, clock_type::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    double construct = 0.0;
    double delivery = 0.0;
    double paint = 0.0;
    for (auto _ : state) {
        auto const start = clock_type::now();
        std::unique_ptr<juce::AudioProcessorEditor> third{p[2]->createEditor()};
        auto const constructed = clock_type::now();
        deliver();
        auto const delivered = clock_type::now();
        {
            juce::Image frame(juce::Image::ARGB, third->getWidth(), third->getHeight(), true);
            juce::Graphics g(frame);
            third->paintEntireComponent(g, false);
        }
        auto const painted = clock_type::now();
        construct += seconds(start, constructed);
        delivery += seconds(constructed, delivered);
        paint += seconds(delivered, painted);
        state.PauseTiming();
        third.reset();
        deliver();
        state.ResumeTiming();
    }
    auto const per_opening_ms = 1000.0 / static_cast<double>(state.iterations());
    state.counters["construct_ms"] = construct * per_opening_ms;
    state.counters["deliver_ms"] = delivery * per_opening_ms;
    state.counters["paint_ms"] = paint * per_opening_ms;
    second.reset();
    first.reset();
    deliver();
}
BENCHMARK(open_editor_beside_two_open_ones)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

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

namespace {

double resident_megabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident_pages = 0;
    statm >> pages >> resident_pages;
    return static_cast<double>(resident_pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Twenty openings and closings of the editor in one process, each painted once at its full size as a
// host's first paint would, with the messages it leaves delivered after it closes. The figures are the
// resident memory before the first opening, after the first closing and after the last: the last must
// stay within 10 MB of the first, and both near the figure before the opening once the first use's
// code and fonts are in. The time is that of all twenty cycles; close_ms is one closing's share.
void editor_memory_over_twenty_open_close_cycles(benchmark::State& state)
{
    constexpr int cycles = 20;
    auto deliver = [] {
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
        p->prepareToPlay(48000.0, 512);
        deliver();
        double const before_open = resident_megabytes();
        double after_first_close = 0.0;
        double open = 0.0;
        double close_seconds = 0.0;
        state.ResumeTiming();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            std::unique_ptr<juce::AudioProcessorEditor> editor{p->createEditorIfNeeded()};
            {
                juce::Image frame(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
                juce::Graphics g(frame);
                editor->paintEntireComponent(g, false);
            }
            deliver();
            if (cycle == 0)
                open = resident_megabytes();
            auto const closing = std::chrono::steady_clock::now();
            editor.reset();
            deliver();
            close_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
            if (cycle == 0)
                after_first_close = resident_megabytes();
        }
        state.PauseTiming();
        state.counters["rss_before_open_MB"] = before_open;
        state.counters["rss_first_open_MB"] = open;
        state.counters["rss_after_first_close_MB"] = after_first_close;
        state.counters["rss_after_last_close_MB"] = resident_megabytes();
        state.counters["close_ms"] = 1000.0 * close_seconds / cycles;
        p.reset();
        deliver();
        state.ResumeTiming();
    }
}
BENCHMARK(editor_memory_over_twenty_open_close_cycles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

// One tick of the editor's follower after a host changed `changed` parameters from the audio thread:
// the change flags taken and each changed widget handed its value (nothing is painted, the editor is
// not on screen). With none changed it is what every tick costs the idle message thread. The
// parameters are the realtime benchmark's sweep: every one but the selections, shuffled, first ones.
void follow_changed_parameters(benchmark::State& state)
{
    auto const changed = static_cast<std::size_t>(state.range(0));
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    std::unique_ptr<qelm::editor::editor> editor{static_cast<qelm::editor::editor*>(p->createEditor())};
    std::vector<juce::AudioProcessorParameter*> swept;
    for (auto* parameter : p->getParameters()) {
        auto const id = parameter->getName(1024);
        bool const selection = id.startsWith("routing") || id.startsWith("in_selection") || id.startsWith("out_selection")
                               || id.startsWith("mixer_sends") || id.startsWith("mute_solo") || id.startsWith("fx_type")
                               || id.startsWith("channel_modifs") || (id.contains("_band") && id.endsWith("_out"));
        if (!selection)
            swept.push_back(parameter);
    }
    std::mt19937 shuffle(0x5eed0063u);
    std::shuffle(swept.begin(), swept.end(), shuffle);
    swept.resize(std::min(swept.size(), changed));
    float value = 0.25f;
    for (auto _ : state) {
        state.PauseTiming();
        value = 1.0f - value;
        std::thread audio([&] {
            for (auto* parameter : swept)
                parameter->setValueNotifyingHost(value);
        });
        audio.join();
        state.ResumeTiming();
        editor->follower.follow();
    }
    state.counters["changed"] = static_cast<double>(swept.size());
}
BENCHMARK(follow_changed_parameters)->Arg(0)->Arg(500)->Arg(4900)->Unit(benchmark::kMicrosecond);

// The same tick after a host switched every row of buttons (the routing matrix, the sends, mute/solo
// and the channel modifiers, 33 parameters) to another mask, radio members included: one member of each
// radio group on, then its neighbour.
void follow_changed_button_rows(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    std::unique_ptr<qelm::editor::editor> editor{static_cast<qelm::editor::editor*>(p->createEditor())};
    struct row {
        juce::RangedAudioParameter* parameter;
        float masks[2];
    };
    std::vector<row> rows;
    for (auto* parameter : p->getParameters()) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        auto const id = parameter->getName(1024);
        if (id.startsWith("in_selection") || id.startsWith("out_selection"))
            rows.push_back({ranged, {0x5a, 0xa5}});
        else if (id.startsWith("mixer_sends"))
            rows.push_back({ranged, {0x2a55, 0x15aa}}); // sends k and k + 7 take turns
        else if (id.startsWith("mute_solo"))
            rows.push_back({ranged, {1, 2}});
        else if (id.startsWith("channel_modifs"))
            rows.push_back({ranged, {3, 5}}); // the phase button, and mono L, then mono R
    }
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        turn = 1 - turn;
        std::thread audio([&] {
            for (auto const& r : rows)
                r.parameter->setValueNotifyingHost(r.parameter->convertTo0to1(r.masks[turn]));
        });
        audio.join();
        state.ResumeTiming();
        editor->follower.follow();
    }
    state.counters["changed"] = static_cast<double>(rows.size());
}
BENCHMARK(follow_changed_button_rows)->Unit(benchmark::kMicrosecond);

} // namespace
