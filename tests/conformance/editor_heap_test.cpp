// The audio thread's heap use with the editor open: none while the user moves widgets and a state
// loads, none while a host automates every parameter (the editor's widgets follow their parameters from
// a timer on the message thread, so nothing the audio thread does for a change reaches the message
// queue, whose array could grow); and what the editor leaves on the heap once it has closed.

#include "conformance/heap_counter.h"
#include "gui/editor.h"
#include "plugin/processor.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

using message_loop::run_for;

struct open_editor {
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    std::unique_ptr<juce::AudioProcessorEditor> holder;
    qelm::editor::editor* e = nullptr;

    explicit open_editor(int block)
    {
        p->prepareToPlay(48000.0, block);
        holder.reset(p->createEditorIfNeeded());
        e = dynamic_cast<qelm::editor::editor*>(holder.get());
        run_for(50);
    }
};

constexpr int block = 512;

TEST(editor_heap, none_on_the_audio_thread_while_widgets_move_and_a_state_loads)
{
    open_editor rig(block);
    ASSERT_NE(rig.e, nullptr);
    auto& p = *rig.p;
    auto& w = rig.e->widgets;

    juce::MemoryBlock saved;
    p.getStateInformation(saved);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    heap::counts audio_heap;
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, block);
        juce::MidiBuffer midi;
        while (!stop.load()) {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, 0.25f * std::sin(0.05f * static_cast<float>(i + c)));
            heap::counting_scope scope;
            p.processBlock(buffer, midi);
            audio_heap += scope.taken();
            blocks.fetch_add(1);
        }
    });

    std::atomic<bool> loads_done{false};
    std::thread loader([&] {
        for (int i = 0; i < 3; ++i)
            p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        loads_done = true;
    });

    // The user drags knobs and faders and presses mute on every channel while the loads run.
    for (int sweep = 0; sweep < 20 || !loads_done.load(); ++sweep) {
        double const t = (sweep % 10) / 10.0;
        for (int c = 1; c <= qelm::processor::channels; ++c) {
            for (auto* knob : {&qelm::widget<fam::fx_mix>(w, c).slider, &qelm::widget<fam::pan>(w, c).slider,
                               &qelm::widget<fam::dry_pan>(w, c).slider, &qelm::widget<fam::wet_pan>(w, c).slider,
                               &qelm::widget<fam::volume>(w, c).slider}) {
                auto const range = knob->getRange();
                knob->setValue(range.getStart() + t * range.getLength(), juce::sendNotificationSync);
            }
            qelm::widget<fam::mute_solo>(w, c).buttons[0].triggerClick();
        }
        run_for(10);
    }
    loader.join();
    run_for(50);
    stop = true;
    audio.join();
    run_for(50);

    EXPECT_GT(blocks.load(), 20);
    EXPECT_EQ(audio_heap.allocations, 0);
    EXPECT_EQ(audio_heap.releases, 0);
}

// Host automation of every parameter from the audio thread, once with the editor closed and once open:
// the heap calls and the time taken there, per pass over all parameters. Neither may touch the heap;
// the times are printed, not judged: they belong to benchmarks.
TEST(editor_heap, host_automation_of_every_parameter_from_the_audio_thread)
{
    struct figures {
        heap::counts heap;
        double microseconds = 0.0;
    };
    auto measure = [](bool with_editor) {
        open_editor rig(block);
        if (!with_editor) {
            rig.holder.reset();
            run_for(20);
        }
        auto& p = *rig.p;
        auto const& parameters = p.getParameters();
        constexpr int passes = 4;
        figures f;
        std::thread audio([&] {
            for (int pass = 0; pass < passes; ++pass) {
                float const value = (pass % 2) == 0 ? 0.25f : 0.75f;
                auto const start = std::chrono::steady_clock::now();
                heap::counting_scope scope;
                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost(value);
                f.heap += scope.taken();
                f.microseconds += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            }
        });
        audio.join();
        run_for(200);
        f.heap.allocations /= passes;
        f.heap.releases /= passes;
        f.microseconds /= passes;
        return std::pair{f, parameters.size()};
    };
    auto const [closed, count] = measure(false);
    auto const [open, count_open] = measure(true);
    ASSERT_EQ(count, count_open);
    std::printf("every parameter (%d) set from the audio thread, per pass:\n"
                "  editor closed: %lld allocations, %lld releases, %.0f us\n"
                "  editor open:   %lld allocations, %lld releases, %.0f us\n",
                count, static_cast<long long>(closed.heap.allocations), static_cast<long long>(closed.heap.releases),
                closed.microseconds, static_cast<long long>(open.heap.allocations),
                static_cast<long long>(open.heap.releases), open.microseconds);
    EXPECT_EQ(closed.heap.allocations, 0);
    EXPECT_EQ(closed.heap.releases, 0);
    EXPECT_EQ(open.heap.allocations, 0);
    EXPECT_EQ(open.heap.releases, 0);
    RecordProperty("allocations_with_editor", static_cast<int>(open.heap.allocations));
    RecordProperty("allocations_without_editor", static_cast<int>(closed.heap.allocations));
}

// Opening, painting and closing the editor again and again leaves the heap as it found it: what the
// editor and its drawing build is released when it closes, caches included. The first two cycles are
// left out: they bring in what the process keeps from then on (the font list, the framework's desktop,
// the allocator's per-thread caches). The figure is the allocator's bytes in use over all threads; it
// moves by a few kilobytes per cycle as those caches settle, while a leak of one pointer per parameter
// per cycle would add 316 kB over the eight cycles measured.
TEST(editor_heap, an_editor_leaves_nothing_behind_when_it_closes)
{
    auto in_use = [] {
        auto const info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    p->prepareToPlay(48000.0, block);
    double largest = 0.0;
    auto open_paint_close = [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor{p->createEditorIfNeeded()};
        {
            juce::Image frame(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g(frame);
            editor->paintEntireComponent(g, false);
        }
        run_for(20);
        largest = std::max(largest, in_use());
        editor.reset();
        run_for(20);
    };

    open_paint_close();
    open_paint_close();
    double const before = in_use();
    for (int i = 0; i < 8; ++i)
        open_paint_close();
    double const after = in_use();
    std::printf("heap in use: %.0f kB before, %.0f kB with the editor open, %.0f kB after eight cycles\n",
                before / 1e3, largest / 1e3, after / 1e3);

    EXPECT_GT(largest - before, 20e6) << "an open editor holds tens of megabytes";
    EXPECT_LT(after - before, 128e3);
}

} // namespace
