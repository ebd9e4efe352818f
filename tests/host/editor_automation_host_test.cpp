// The bundle's editor on screen while a host automates 500 parameters every block and hands each value
// to the processor and, as hosts do, to the edit controller too: nothing the audio thread does for
// those changes may reach the message queue, no widget may be touched inside a parameter's listener
// call (the audio thread waits on that call's lock for the same parameter's next value), and the
// editor still shows the changes.
//
// The bundle has its own copy of the framework, out of reach of this process's. On Linux a post to
// the framework's message queue wakes the message thread through a write to a socket, a write that
// only a message thread that has fallen behind by 128 messages would spare. This executable defines
// `write` itself and exports it (tests/CMakeLists.txt), so that the bundle's calls land here too: a
// write made on the audio thread is a post from it. The bundle a test build makes logs the framework's
// assertions to the standard error, which the test reads through a pipe: the editor's links assert
// that they are not called inside a parameter's listener call. What the editor shows is read from the
// display server: the pixels of one automated knob, stepped between two values whose pictures were
// taken beforehand.

#include "host_support.h"
#include "host/standard_error_watch.h"
#include "support/message_loop.h"
#include "support/stopping_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The process's, not a run's: a test starts them again at zero.
thread_local bool counting_writes = false;
std::atomic<long> counted_writes{0};
// Where the last counted write was called from.
std::atomic<void*> last_counted_caller{nullptr};

std::atomic<bool> links_follow_inside_listener_calls{false};

} // namespace

extern "C" ssize_t write(int fd, void const* data, std::size_t size)
{
    if (counting_writes) {
        // The caller first: a thread that sees the count grow then sees where the write came from.
        last_counted_caller.store(__builtin_return_address(0));
        counted_writes.fetch_add(1);
    }
    return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}

// The bundle's editor asks this at each tick of its follower, in a test build only: while it answers
// true, the follower does its work as if inside a parameter's listener call, the fault the links assert
// against, planted on purpose.
extern "C" bool qelm_links_follow_inside_listener_calls() noexcept
{
    return links_follow_inside_listener_calls.load();
}

namespace {

using namespace host_support;
using clock_type = std::chrono::steady_clock;

using message_loop::run_for;

// Families a host does not sweep: the effect types, the routing, the bus selections and the mixer's
// button rows.
bool is_selection(juce::String const& id)
{
    for (char const* prefix :
         {"routing", "in_selection", "out_selection", "mixer_sends", "mute_solo", "fx_type", "channel_modifs"})
        if (id.startsWith(prefix))
            return true;
    return id.contains("_band") && id.endsWith("_out");
}

// The window's pixels in `area` as the display server holds them, child windows included.
class screen_reader {
public:
    explicit screen_reader(juce::ComponentPeer& peer)
        : display(XOpenDisplay(nullptr)), window(static_cast<::Window>(reinterpret_cast<std::uintptr_t>(peer.getNativeHandle())))
    {
    }
    ~screen_reader()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    screen_reader(screen_reader const&) = delete;
    screen_reader& operator=(screen_reader const&) = delete;

    bool ready() const { return display != nullptr; }

    std::vector<unsigned long> pixels(juce::Rectangle<int> area)
    {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display, window, area.getX(), area.getY(), static_cast<unsigned>(area.getWidth()),
                                  static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        out.reserve(static_cast<std::size_t>(area.getWidth() * area.getHeight()));
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                out.push_back(XGetPixel(image, x, y) & 0xffffffu);
        XDestroyImage(image);
        return out;
    }

private:
    Display* display;
    ::Window window;
};

// The smallest rectangle holding every pixel in which two pictures of `size` differ.
juce::Rectangle<int> difference_bounds(std::vector<unsigned long> const& a, std::vector<unsigned long> const& b,
                                       juce::Rectangle<int> size)
{
    int left = size.getWidth(), top = size.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < size.getHeight(); ++y)
        for (int x = 0; x < size.getWidth(); ++x) {
            auto const i = static_cast<std::size_t>(y * size.getWidth() + x);
            if (a[i] != b[i]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

TEST(on_screen_hosted_editor_automation,
     five_seconds_of_500_parameters_a_block_to_processor_and_controller_post_nothing_from_the_audio_thread_touch_no_widget_in_a_listener_call_and_show)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int automated_count = 500;
    constexpr auto automation_time = std::chrono::seconds(5);
    constexpr auto step_time = std::chrono::milliseconds(500);
    // The follower shows a change at its next tick, 25 ms after it at most; what the display adds is
    // a frame or two. A loaded machine of two cores took up to 95 ms, so the median is held to 100 ms
    // and every step to a bound that only an editor that does not follow, or follows late by many
    // ticks, exceeds.
    constexpr double median_shown_within_ms = 100.0;
    constexpr double each_shown_within_ms = 300.0;
    // Channel 1's wet mix, one of the 500, stepped between two values instead of swept.
    constexpr char const* probe_id = "fx_mix_01";
    constexpr float probe_values[] = {0.2f, 0.8f};

    // A run before this one in the same process left its positive control's write in the count, and
    // its caller; no thread counts until this run's audio thread starts.
    counted_writes = 0;
    last_counted_caller = nullptr;

    // No play head: the transport stands still, as while a control surface or a modulator moves the
    // parameters. The plug-in's controller then passes each value the host echoes to it on to the
    // parameter, on the message thread (while the transport plays it leaves them to the audio thread).
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr) << "cannot load " << bundle().getFullPathName();

    auto const& parameters = host.plugin->getParameters();
    auto* probe = parameter_named(*host.plugin, probe_id);
    ASSERT_NE(probe, nullptr);
    std::vector<juce::AudioProcessorParameter*> swept;
    for (auto* parameter : parameters) {
        auto const id = parameter->getName(1024);
        if (parameter != probe && id.containsChar('_') && !is_selection(id))
            swept.push_back(parameter);
    }
    ASSERT_GT(swept.size(), 4000u);
    std::mt19937 shuffle(0x5eed0110u);
    std::shuffle(swept.begin(), swept.end(), shuffle);
    swept.resize(automated_count - 1);

    std::unique_ptr<juce::AudioProcessorEditor> editor(host.plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // Closing destroys the plug-in's embedded window while the host's side may still ask about it; the
    // framework's copies in host and plug-in share one process-wide X error handler, which by then can
    // be Xlib's default one that ends the process. An error then is that race, not a failure. Closed so
    // on every path out of the test.
    struct closing {
        std::unique_ptr<juce::AudioProcessorEditor>& editor;
        ~closing()
        {
            auto* const kept_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            editor.reset();
            run_for(300);
            XSetErrorHandler(kept_handler);
        }
    } const closed_on_every_path{editor};
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    run_for(1000);
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    screen_reader screen(*peer);
    ASSERT_TRUE(screen.ready());
    standard_error_watch link_assertions("JUCE Assertion failure in parameter_follower.cpp");
    ASSERT_TRUE(link_assertions.watching());

    // The audio thread: blocks at the rate they last, the probe handed over at its current step before
    // each. The host's automation thread: once `sweeping` is set, every swept parameter on its own slow
    // sine, set half a block after each block began to the value of the next block, as the framework's
    // host hands a value over: to the processor with the next block, and to the controller, whose
    // dispatcher delivers it on the message thread at 60 Hz. So most of the controller's changes reach
    // a parameter before the audio thread does, and the two threads take the same parameters' locks.
    std::atomic<int> probe_step{0};
    std::atomic<bool> sweeping{false};
    std::atomic<bool> stop{false};
    // The step the audio thread last handed over and when its block began.
    std::atomic<int> step_handed_over{-1};
    std::atomic<clock_type::rep> step_started{0};
    std::atomic<long> sweeping_blocks{0};
    std::atomic<long> blocks{0};
    // Set, the audio thread has the bundle post a message once, on purpose: the hook must count it.
    std::atomic<bool> post_on_purpose{false};
    auto const block_time = std::chrono::microseconds(static_cast<std::int64_t>(1e6 * block / rate));
    auto const first_block = clock_type::now() + std::chrono::milliseconds(10);
    stopping_threads threads([&] {
        sweeping = false;
        stop = true;
    });
    threads.start([&] {
        juce::AudioBuffer<float> buffer(16, block);
        juce::MidiBuffer midi;
        auto next = first_block;
        std::this_thread::sleep_until(next);
        while (!stop.load()) {
            bool const sweep = sweeping.load();
            counting_writes = sweep;
            int const step = probe_step.load();
            probe->setValue(probe_values[step % 2]);
            auto const began = clock_type::now();
            buffer.clear();
            host.plugin->processBlock(buffer, midi);
            if (step != step_handed_over.load()) {
                step_started = began.time_since_epoch().count();
                step_handed_over = step;
            }
            if (sweep)
                sweeping_blocks.fetch_add(1);
            if (post_on_purpose.exchange(false)) {
                // The client of the bundle's framework hands a host's track name over to the message
                // thread in a message, when told it on another thread.
                counting_writes = true;
                juce::AudioProcessor::TrackProperties track;
                track.name = "posted on purpose";
                host.plugin->updateTrackProperties(track);
            }
            counting_writes = false;
            blocks.fetch_add(1);
            next += block_time;
            std::this_thread::sleep_until(next);
        }
    });
    threads.start([&] {
        auto next = first_block + block_time / 2;
        for (std::int64_t b = 1; !stop.load(); ++b) {
            std::this_thread::sleep_until(next);
            next += block_time;
            if (!sweeping.load())
                continue;
            double const t = static_cast<double>(b) * block / rate;
            for (std::size_t k = 0; k < swept.size(); ++k) {
                double const hertz = 0.05 + 0.2 * static_cast<double>(k % 17) / 16.0;
                swept[k]->setValue(static_cast<float>(0.5 + 0.5 * std::sin(6.283185307179586 * hertz * t + static_cast<double>(k))));
            }
        }
    });

    // The knob's two pictures, taken at rest; its place is where they differ.
    auto const window_area = editor->getLocalBounds();
    std::vector<unsigned long> at_rest[2];
    for (int step : {0, 1}) {
        probe_step = step;
        run_for(600);
        at_rest[step] = screen.pixels(window_area);
        ASSERT_EQ(at_rest[step].size(), static_cast<std::size_t>(window_area.getWidth() * window_area.getHeight()));
    }
    auto const knob = difference_bounds(at_rest[0], at_rest[1], window_area);
    ASSERT_FALSE(knob.isEmpty()) << probe_id << " looks the same at both values";
    std::vector<unsigned long> pictures[2];
    for (int step : {0, 1})
        for (int y = knob.getY(); y < knob.getBottom(); ++y)
            for (int x = knob.getX(); x < knob.getRight(); ++x)
                pictures[step].push_back(at_rest[step][static_cast<std::size_t>(y * window_area.getWidth() + x)]);

    // Five seconds of automation, the probe stepping every half second; after each step the display is
    // read until the knob shows the new value.
    probe_step = 0;
    run_for(300);
    sweeping = true;
    std::vector<double> shown_after_ms;
    auto const end = clock_type::now() + automation_time;
    int step = 1;
    for (; clock_type::now() + step_time <= end; ++step) {
        probe_step = step;
        auto const step_end = clock_type::now() + step_time;
        double shown_ms = std::numeric_limits<double>::infinity();
        while (clock_type::now() < step_end) {
            run_for(2);
            if (step_handed_over.load() != step || screen.pixels(knob) != pictures[step % 2])
                continue;
            auto const began = clock_type::time_point(clock_type::duration(step_started.load()));
            shown_ms = std::chrono::duration<double, std::milli>(clock_type::now() - began).count();
            break;
        }
        shown_after_ms.push_back(shown_ms);
        while (clock_type::now() < step_end)
            run_for(5);
    }
    sweeping = false;
    // The block under way when the sweep ended still counts; the next ones do not.
    long const blocks_at_end = blocks.load();
    EXPECT_TRUE(message_loop::run_until([&] { return blocks.load() > blocks_at_end + 1; }, 10000));
    long const writes_while_sweeping = counted_writes.load();
    long const assertions_while_sweeping = link_assertions.stop();

    // The hooks' positive controls, in the same run. The bundle posts a message from the audio thread
    // on purpose: its write is counted, and made from the bundle's own code.
    post_on_purpose = true;
    EXPECT_TRUE(message_loop::run_until([&] { return counted_writes.load() > writes_while_sweeping; }, 10000))
        << "a post from the audio thread on purpose is not counted";
    Dl_info caller{};
    bool const caller_known = dladdr(last_counted_caller.load(), &caller) != 0 && caller.dli_fname != nullptr;
    EXPECT_TRUE(caller_known && std::filesystem::equivalent(caller.dli_fname, module_binary().getFullPathName().toStdString()))
        << "the counted write was made from " << (caller_known ? caller.dli_fname : "an unknown place");
    // And the fault the links assert against, planted: their work done inside a listener call. The
    // probe's next step makes the follower show it there.
    {
        standard_error_watch planted_assertions("JUCE Assertion failure in parameter_follower.cpp");
        EXPECT_TRUE(planted_assertions.watching());
        links_follow_inside_listener_calls = true;
        probe_step = step;
        EXPECT_TRUE(message_loop::run_until([&] { return planted_assertions.count() > 0; }, 10000))
            << "the links' assertion, with their fault planted, is not seen";
        links_follow_inside_listener_calls = false;
    }
    threads.stop();

    std::printf("%s shown after (ms):", probe_id);
    for (double ms : shown_after_ms)
        std::printf(" %.1f", ms);
    std::printf("\n");
    EXPECT_GT(sweeping_blocks.load(), 5 * static_cast<long>(rate) / block * 9 / 10);
    EXPECT_EQ(writes_while_sweeping, 0) << "writes to the message queue's socket from the audio thread";
    EXPECT_EQ(assertions_while_sweeping, 0) << "widgets touched by the editor's links inside a parameter's listener call";
    ASSERT_GE(shown_after_ms.size(), 8u);
    for (std::size_t s = 0; s < shown_after_ms.size(); ++s)
        EXPECT_LT(shown_after_ms[s], each_shown_within_ms) << "step " << s + 1;
    auto sorted = shown_after_ms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], median_shown_within_ms) << "median";
}

} // namespace
