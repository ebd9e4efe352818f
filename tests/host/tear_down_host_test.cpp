// A bare Linux host that takes the plug-in down in an order VST3 asks it not to use, with the editor
// open in the host's window and the host's run loop serving it: the instance ended and the module
// unloaded while the view is still attached, and the view removed after its instance ended. A plug-in
// that ends its host there loses the user's unsaved work; the host must go on running, with none of
// the module's threads and none of its handlers in the host's run loop left.
//
// It also shows the editors of two instances at once and takes their views down one at a time. Served
// through the host's one run loop, as a host with one loop serves every view, the view left must still
// be served. In a host that offers no run loop, the framework's own message thread serves the editors
// while the host calls the views from its thread: attached, resized and removed again and again, the
// editors must be touched on that thread or under its lock.
//
// Each case runs in a child process of its own (a crash fails the case and not the test binary), on a
// fresh copy of the bundle, so that unloading it really unmaps it whatever ran before.

#include "host/bare_host.h"
#include "host/standard_error_watch.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace vst = Steinberg::Vst;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using bare_host::as;
using bare_host::host_call;
using bare_host::host_channels;
using bare_host::memory_stream;
using bare_host::module;
using bare_host::vst3_id;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int effect_types = 75; // the choices of a channel's "fx_type", "-none-" included

bool same_iid(Steinberg::TUID const a, Steinberg::TUID const b)
{
    return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// The host's run loop, which a bare Linux host offers a view through its IPlugFrame: the descriptors
// the plug-in registers are watched, and each handler is called while its descriptor is readable; the
// timers at their intervals. The host owns it and counts no references.
class run_loop final : public Steinberg::Linux::IRunLoop {
public:
    tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        handlers.push_back({handler, fd});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        auto const before = handlers.size();
        std::erase_if(handlers, [handler](auto const& h) { return h.handler == handler; });
        return handlers.size() < before ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        auto const interval = std::chrono::milliseconds(std::max<Steinberg::Linux::TimerInterval>(milliseconds, 1));
        timers.push_back({handler, interval, clock::now() + interval});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        auto const before = timers.size();
        std::erase_if(timers, [handler](auto const& t) { return t.handler == handler; });
        return timers.size() < before ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
    {
        if (same_iid(iid, Steinberg::Linux::IRunLoop_iid) || same_iid(iid, Steinberg::FUnknown_iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // One turn of the loop: waits at most `wait_ms` for a descriptor or a timer, then calls what is due.
    void cycle(int wait_ms = 10)
    {
        auto timeout = std::chrono::milliseconds(wait_ms);
        auto const now = clock::now();
        for (auto const& t : timers)
            timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::max(t.due - now, clock::duration::zero())));
        auto const watched = handlers;
        std::vector<pollfd> descriptors;
        for (auto const& h : watched)
            descriptors.push_back({h.fd, POLLIN, 0});
        ::poll(descriptors.data(), descriptors.size(), static_cast<int>(timeout.count()));
        for (std::size_t k = 0; k < watched.size(); ++k) {
            if ((descriptors[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            // A call may have unregistered the others.
            bool const still = std::any_of(handlers.begin(), handlers.end(), [&](auto const& h) {
                return h.handler == watched[k].handler && h.fd == watched[k].fd;
            });
            if (still) {
                watched[k].handler->onFDIsSet(watched[k].fd);
                ++calls;
            }
        }
        auto const due = timers;
        for (auto const& t : due) {
            if (t.due > clock::now())
                continue;
            for (auto& kept : timers)
                if (kept.handler == t.handler)
                    kept.due = clock::now() + kept.interval;
            t.handler->onTimer();
            ++calls;
        }
    }

    // Turns the loop until `done` holds or `timeout_ms` have passed; whether it holds.
    bool cycle_until(std::function<bool()> const& done, int timeout_ms)
    {
        auto const deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (clock::now() > deadline)
                return false;
            cycle();
        }
        return true;
    }

    std::size_t handlers_registered() const { return handlers.size(); }
    std::size_t timers_registered() const { return timers.size(); }
    long calls_made() const { return calls; }

private:
    using clock = std::chrono::steady_clock;
    struct handler_entry {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    struct timer_entry {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        clock::time_point due;
    };
    std::vector<handler_entry> handlers;
    std::vector<timer_entry> timers;
    long calls = 0;
};

// The host's frame around a view: it grants each size the view asks for and offers its run loop, if it
// has one.
class plug_frame final : public Steinberg::IPlugFrame {
public:
    explicit plug_frame(run_loop* loop) : loop(loop) {}

    tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* size) override
    {
        if (view == nullptr || size == nullptr)
            return Steinberg::kInvalidArgument;
        return view->onSize(size);
    }

    tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** object) override
    {
        if (same_iid(iid, Steinberg::Linux::IRunLoop_iid) && loop != nullptr)
            return loop->queryInterface(iid, object);
        if (same_iid(iid, Steinberg::IPlugFrame_iid) || same_iid(iid, Steinberg::FUnknown_iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    run_loop* loop;
};

// What a child found wrong, told on its standard error; it exits with 1 if anything.
class findings {
public:
    void fail(std::string const& what) { text << "  " << what << '\n'; }
    void check(bool holds, std::string const& what)
    {
        if (!holds)
            fail(what);
    }
    [[noreturn]] void exit_with_them()
    {
        auto const told = text.str();
        if (!told.empty())
            std::fprintf(stderr, "the host found:\n%s", told.c_str());
        // The host's own framework, which the test's main() started, is not taken down from here.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(told.empty() ? 0 : 1);
    }

private:
    std::ostringstream text;
};

// The ids of the process's threads.
std::set<long> thread_ids()
{
    std::set<long> ids;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(task.path().filename().string()));
    return ids;
}

// The names of the threads running now that were not running `before`.
std::vector<std::string> threads_since(std::set<long> const& before)
{
    std::vector<std::string> names;
    for (long id : thread_ids()) {
        if (before.contains(id))
            continue;
        std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name.empty() ? "(ended)" : name);
    }
    return names;
}

std::string joined(std::vector<std::string> const& names)
{
    std::string all;
    for (auto const& name : names)
        all += (all.empty() ? "" : ", ") + name;
    return all;
}

// The host's window on the display the test runs on, which a view is embedded in.
class host_window {
public:
    host_window()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 1000, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~host_window()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    host_window(host_window const&) = delete;
    host_window& operator=(host_window const&) = delete;

    bool ready() const { return display != nullptr; }

    // The windows embedded in it.
    unsigned children() const
    {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* list = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &list, &count) == 0)
            return 0;
        if (list != nullptr)
            XFree(list);
        return count;
    }

    Display* display = nullptr;
    ::Window window = 0;
};

// A component and its controller made from the module and joined as a host joins them, every bus
// active, set up for 48 kHz and 512 frames, active and processing, with a state loaded that runs
// eight effects and twenty calls made.
class instance {
public:
    instance(module& bundle, findings& found) : made(bundle, nullptr, std::nullopt)
    {
        found.check(made.joined(), "no component and controller made, initialised and joined");
        if (!made.joined())
            return;
        found.check(made.activate(bare_host::setup_of(rate, block)), "set-up refused or activation failed");
        controller = made.controller;
        auto* const component = made.component;
        auto* const processor = made.processor;
        // The state of a project whose eight channels run eight effects: reverbs, an echo, a chorus,
        // a transient shaper and a compressor.
        constexpr std::pair<char const*, int> effects[] = {
            {"fx_type_01", 53}, {"fx_type_02", 4},  {"fx_type_03", 50}, {"fx_type_04", 55},
            {"fx_type_05", 27}, {"fx_type_06", 15}, {"fx_type_07", 31}, {"fx_type_08", 10},
        };
        bare_host::parameter_changes types;
        for (auto const& [id, type] : effects)
            types.add(vst3_id(id), type / static_cast<double>(effect_types - 1));
        host_call call(block);
        call.data.inputParameterChanges = &types;
        processor->process(call.data);
        memory_stream state;
        found.check(component->getState(&state) == kResultOk && state.size() > 0, "no state saved");
        state.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        found.check(component->setState(&state) == kResultOk, "the state was not loaded");
        state.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(&state);
        for (auto const& [id, type] : effects)
            found.check(std::abs(controller->getParamNormalized(vst3_id(id)) - type / double(effect_types - 1)) < 1e-6,
                        std::string("the state loaded holds no effect type ") + std::to_string(type) + " in " + id);

        call.data.inputParameterChanges = nullptr;
        double energy = 0.0;
        for (int k = 0; k < 20; ++k) {
            for (int c = 0; c < host_channels; ++c)
                for (int i = 0; i < block; ++i)
                    call.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                        0.25f * static_cast<float>(std::sin(0.01 * (k * block + i) * (c + 1)));
            found.check(processor->process(call.data) == kResultTrue, "a call failed");
            for (auto const& out : call.out)
                for (float x : out)
                    energy += static_cast<double>(x) * x;
        }
        found.check(energy > 0.0, "the instance is silent");
    }

    // As a host takes an instance down.
    void end()
    {
        made.end();
        controller = nullptr;
    }

    vst::IEditController* controller = nullptr;

private:
    bare_host::hand_made_instance made;
};

enum class tear_down {
    // The instance ended and the module unloaded; the view neither removed nor released.
    module_unloaded_under_attached_view,
    // The instance ended, then the view removed and released, then the module unloaded.
    view_removed_after_its_instance,
};

// The host's whole session in the child: the module opened, an instance made and run, its editor
// attached to the host's window and served by the host's run loop, everything taken down in the order
// `order` says, and the host run on. Exits with 0 when the host found nothing wrong.
[[noreturn]] void host_a_session_and_tear_it_down(tear_down order)
{
    findings found;
    auto const threads_before = thread_ids();
    bare_host::bundle_copy copy;
    host_window window;
    if (!window.ready()) {
        found.fail("no display");
        found.exit_with_them();
    }
    run_loop loop;
    plug_frame frame(&loop);
    {
        auto bundle = std::make_unique<module>(copy.binary.string());
        if (!bundle->ready()) {
            found.fail("cannot open " + copy.binary.string());
            found.exit_with_them();
        }
        auto made = std::make_unique<instance>(*bundle, found);
        auto* const view = made->controller != nullptr ? made->controller->createView(vst::ViewType::kEditor) : nullptr;
        if (view == nullptr) {
            found.fail("no view");
            found.exit_with_them();
        }
        found.check(view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID) == kResultTrue,
                    "the view does not embed in an X11 window");
        view->setFrame(&frame);
        found.check(view->attached(reinterpret_cast<void*>(window.window), Steinberg::kPlatformTypeX11EmbedWindowID)
                        == kResultTrue,
                    "the view did not attach");
        // The editor is open: embedded in the host's window, and its messages delivered through the
        // host's run loop for a while.
        auto const calls_at_attach = loop.calls_made();
        bool const open = loop.cycle_until(
            [&] { return window.children() > 0 && loop.handlers_registered() > 0 && loop.calls_made() > calls_at_attach + 20; },
            30000);
        found.check(open, "the editor never opened in the host's window and its run loop (" +
                              std::to_string(window.children()) + " windows embedded, " +
                              std::to_string(loop.handlers_registered()) + " handlers, " +
                              std::to_string(loop.calls_made() - calls_at_attach) + " calls)");
        // The measures below see what the module holds while it is open.
        found.check(!threads_since(threads_before).empty(), "no thread of the module found while it is open");
        found.check(bare_host::is_loaded(copy.binary), "the module is not found loaded while it is open");

        made->end();
        if (order == tear_down::view_removed_after_its_instance) {
            found.check(view->removed() == kResultOk, "the view's removal failed");
            view->release();
        }
        made.reset();
        bundle.reset(); // its exit called, and unloaded
    }

    // The host goes on: its loop turns until the module's threads are gone, and then some more.
    bool const threads_gone = loop.cycle_until([&] { return threads_since(threads_before).empty(); }, 10000);
    for (int k = 0; k < 50; ++k)
        loop.cycle();
    found.check(threads_gone, "threads of the module still running: " + joined(threads_since(threads_before)));
    found.check(loop.handlers_registered() == 0,
                std::to_string(loop.handlers_registered()) + " of the module's handlers left in the host's run loop");
    found.check(loop.timers_registered() == 0,
                std::to_string(loop.timers_registered()) + " of the module's timers left in the host's run loop");
    found.check(!bare_host::is_loaded(copy.binary), "the module stayed loaded");
    found.exit_with_them();
}

// A view the host shows in a window of its own, with its frame; and the size it first had.
struct shown_view {
    explicit shown_view(run_loop* loop) : frame(loop) {}

    host_window window;
    plug_frame frame;
    Steinberg::IPlugView* view = nullptr;
    Steinberg::ViewRect size{};
};

// Turns the loop with `views` resized at each turn, between the size each first had and one a tenth
// smaller, as a user dragging the host's windows would, until the loop has made `wanted` calls more
// into the plug-in or `timeout_ms` have passed; whether it has.
bool served_while_resizing(run_loop& loop, std::vector<shown_view*> const& views, long wanted, int timeout_ms)
{
    auto const from = loop.calls_made();
    bool smaller = false;
    return loop.cycle_until(
        [&] {
            smaller = !smaller;
            for (auto* shown : views) {
                auto size = shown->size;
                if (smaller) {
                    size.right -= size.getWidth() / 10;
                    size.bottom -= size.getHeight() / 10;
                }
                shown->view->onSize(&size);
            }
            return loop.calls_made() >= from + wanted;
        },
        timeout_ms);
}

enum class two_views {
    // The first view removed, then the other, both released after, while the module is loaded.
    one_removed_and_then_the_other,
    // The first view's frame cleared before its removal, as a host may clear it; then the other removed.
    one_removed_after_its_frame_was_cleared_and_then_the_other,
    // The first view released attached, never removed; then the other removed.
    one_released_unremoved_and_then_the_other_removed,
    // The instances ended and the module unloaded under both views, neither removed nor released.
    module_unloaded_under_both,
};

// Two instances, each with its view attached to a window of the host's and served by the host's one
// run loop, as a host with one loop serves every view; then taken down as `order` says. Exits with 0
// when the host found nothing wrong.
[[noreturn]] void host_two_views_on_one_run_loop(two_views order)
{
    constexpr long calls_served = 20;
    constexpr int served_within_ms = 30000;
    findings found;
    auto const threads_before = thread_ids();
    bare_host::bundle_copy copy;
    run_loop loop;
    {
        auto bundle = std::make_unique<module>(copy.binary.string());
        if (!bundle->ready()) {
            found.fail("cannot open " + copy.binary.string());
            found.exit_with_them();
        }
        std::vector<std::unique_ptr<instance>> made;
        std::vector<std::unique_ptr<shown_view>> shown;
        for (int k = 0; k < 2; ++k) {
            made.push_back(std::make_unique<instance>(*bundle, found));
            shown.push_back(std::make_unique<shown_view>(&loop));
            auto& s = *shown.back();
            auto* const controller = made.back()->controller;
            s.view = controller != nullptr ? controller->createView(vst::ViewType::kEditor) : nullptr;
            if (!s.window.ready() || s.view == nullptr) {
                found.fail("no display or no view");
                found.exit_with_them();
            }
            s.view->setFrame(&s.frame);
            auto* const parent = reinterpret_cast<void*>(s.window.window);
            found.check(s.view->attached(parent, Steinberg::kPlatformTypeX11EmbedWindowID) == kResultTrue,
                        "view " + std::to_string(k + 1) + " did not attach");
            found.check(s.view->getSize(&s.size) == kResultTrue && s.size.getWidth() > 10 && s.size.getHeight() > 10,
                        "view " + std::to_string(k + 1) + " has no size");
        }
        bool const open = loop.cycle_until(
            [&] { return shown[0]->window.children() > 0 && shown[1]->window.children() > 0; }, served_within_ms);
        found.check(open, "the editors never opened in the host's windows");
        // The control: the count sees the plug-in served with both views attached.
        found.check(served_while_resizing(loop, {shown[0].get(), shown[1].get()}, calls_served, served_within_ms),
                    "the plug-in was not served through the host's run loop with both views attached");
        auto const handlers_with_both = loop.handlers_registered();
        found.check(handlers_with_both > 0, "no handler in the host's run loop with both views attached");

        if (order != two_views::module_unloaded_under_both) {
            // A removed view stays with the host until both are removed: its removal alone gives back
            // its use of the loop.
            bool const released = order == two_views::one_released_unremoved_and_then_the_other_removed;
            if (order == two_views::one_removed_after_its_frame_was_cleared_and_then_the_other)
                shown[0]->view->setFrame(nullptr);
            if (released)
                shown[0]->view->release();
            else
                found.check(shown[0]->view->removed() == kResultOk, "the first view's removal failed");
            found.check(loop.handlers_registered() == handlers_with_both,
                        std::to_string(loop.handlers_registered()) + " handlers in the host's run loop after one view "
                            "of two went, " + std::to_string(handlers_with_both) + " before");
            found.check(served_while_resizing(loop, {shown[1].get()}, calls_served, served_within_ms),
                        "the view left was not served through the host's run loop after the other went");

            found.check(shown[1]->view->removed() == kResultOk, "the second view's removal failed");
            found.check(loop.handlers_registered() == 0,
                        std::to_string(loop.handlers_registered())
                            + " handlers left in the host's run loop after both views went");
            shown[1]->view->release();
            if (!released)
                shown[0]->view->release();
        }
        made.clear();
        bundle.reset(); // its exit called, and unloaded
    }

    bool const threads_gone = loop.cycle_until([&] { return threads_since(threads_before).empty(); }, 10000);
    for (int k = 0; k < 50; ++k)
        loop.cycle();
    found.check(threads_gone, "threads of the module still running: " + joined(threads_since(threads_before)));
    found.check(loop.handlers_registered() == 0,
                std::to_string(loop.handlers_registered()) + " of the module's handlers left in the host's run loop");
    found.check(loop.timers_registered() == 0,
                std::to_string(loop.timers_registered()) + " of the module's timers left in the host's run loop");
    found.check(!bare_host::is_loaded(copy.binary), "the module stayed loaded");
    found.exit_with_them();
}

// Turns `done` until it holds or `timeout_ms` have passed, for a host with no loop of its own to turn;
// whether it holds.
bool wait_until(std::function<bool()> const& done, int timeout_ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Two instances, each with its view attached to a window of a host that offers no run loop: the
// framework's own message thread serves both editors while the host calls the views from its thread.
// The views are resized again and again, the second removed and attached again each round, then all
// is taken down as VST3 asks. Returns the attachments made.
long host_two_views_without_a_run_loop(findings& found)
{
    constexpr int rounds = 4;
    constexpr int resizes_per_round = 6;
    bare_host::bundle_copy copy;
    auto bundle = std::make_unique<module>(copy.binary.string());
    if (!bundle->ready()) {
        found.fail("cannot open " + copy.binary.string());
        return 0;
    }
    long attachments = 0;
    auto const attach = [&](shown_view& s) {
        found.check(s.view->attached(reinterpret_cast<void*>(s.window.window), Steinberg::kPlatformTypeX11EmbedWindowID)
                        == kResultTrue,
                    "a view did not attach");
        ++attachments;
    };
    std::vector<std::unique_ptr<instance>> made;
    std::vector<std::unique_ptr<shown_view>> shown;
    for (int k = 0; k < 2; ++k) {
        made.push_back(std::make_unique<instance>(*bundle, found));
        shown.push_back(std::make_unique<shown_view>(nullptr));
        auto& s = *shown.back();
        auto* const controller = made.back()->controller;
        s.view = controller != nullptr ? controller->createView(vst::ViewType::kEditor) : nullptr;
        if (!s.window.ready() || s.view == nullptr) {
            found.fail("no display or no view");
            return attachments;
        }
        s.view->setFrame(&s.frame);
        attach(s);
        found.check(s.view->getSize(&s.size) == kResultTrue && s.size.getWidth() > 10 && s.size.getHeight() > 10,
                    "view " + std::to_string(k + 1) + " has no size");
    }
    found.check(wait_until([&] { return shown[0]->window.children() > 0 && shown[1]->window.children() > 0; }, 30000),
                "the editors never opened in the host's windows");

    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < resizes_per_round; ++k) {
            for (auto& s : shown) {
                auto size = s->size;
                if (k % 2 == 1) {
                    size.right -= size.getWidth() / 10;
                    size.bottom -= size.getHeight() / 10;
                }
                s->view->onSize(&size);
            }
            // A millisecond apart, as a drag gives them: the message thread serves the editors' events
            // between the host's calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        found.check(shown[1]->view->removed() == kResultOk, "the second view's removal failed");
        attach(*shown[1]);
    }

    for (auto& s : shown) {
        found.check(s->view->removed() == kResultOk, "a view's removal failed");
        s->view->release();
    }
    made.clear();
    bundle.reset(); // its exit called, and unloaded
    found.check(!bare_host::is_loaded(copy.binary), "the module stayed loaded");
    return attachments;
}

// The session above in the child, with the framework's assertions that the bundle logs counted and
// kept from the standard error (a fault asserts at every call). A view attached in a frame that offers
// no run loop asserts in the client, once for each attachment: the count's control. Any other
// assertion is a fault, such as a component touched off the message thread without its lock. Exits
// with 0 when the host found nothing wrong.
[[noreturn]] void host_two_views_without_a_run_loop_and_count_the_assertions()
{
    findings found;
    {
        standard_error_watch assertions("JUCE Assertion failure in ", false);
        standard_error_watch client_assertions("JUCE Assertion failure in juce_VST3_Wrapper.cpp");
        found.check(assertions.watching() && client_assertions.watching(), "the standard error is not watched");
        auto const attachments = host_two_views_without_a_run_loop(found);
        auto const in_client = client_assertions.stop();
        auto const all = assertions.stop();
        found.check(attachments > 0 && in_client >= attachments,
                    std::to_string(in_client) + " assertions of the client seen for " + std::to_string(attachments)
                        + " attachments in frames with no run loop");
        if (all > in_client) {
            std::string others;
            for (auto const& line : assertions.first_lines())
                if (line.find("juce_VST3_Wrapper.cpp") == std::string::npos)
                    others += "\n    " + line;
            found.fail(std::to_string(all - in_client) + " assertions beside the client's, the first:" + others);
        }
    }
    found.exit_with_them();
}

TEST(on_screen_tear_down, a_module_unloaded_under_an_attached_view_leaves_the_host_running)
{
    // A host that closes a project in a hurry, or a scanner stopped: the instance ended and the module
    // unloaded while the view is attached, never removed nor released.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_a_session_and_tear_it_down(tear_down::module_unloaded_under_attached_view),
                testing::ExitedWithCode(0), "");
}

TEST(on_screen_tear_down, a_view_removed_after_its_instance_ended_leaves_the_host_running)
{
    // The view removed and released after the controller and the component were terminated and
    // released: the view outlives the processor it showed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_a_session_and_tear_it_down(tear_down::view_removed_after_its_instance),
                testing::ExitedWithCode(0), "");
}

TEST(on_screen_shared_run_loop, removing_one_of_two_views_leaves_the_other_served_through_the_host_loop)
{
    // A host closes one of two editors it serves through its one run loop: the other stays open.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_two_views_on_one_run_loop(two_views::one_removed_and_then_the_other), testing::ExitedWithCode(0),
                "");
}

TEST(on_screen_shared_run_loop, a_view_removed_after_its_frame_was_cleared_leaves_the_loop_with_the_others_removal)
{
    // The view's frame, which offered the loop, is gone when the view is removed: the view still gives
    // back its use of the loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_two_views_on_one_run_loop(two_views::one_removed_after_its_frame_was_cleared_and_then_the_other),
                testing::ExitedWithCode(0), "");
}

TEST(on_screen_shared_run_loop, a_view_released_unremoved_beside_another_leaves_the_loop_with_the_others_removal)
{
    // A host in a hurry releases one of two attached views without removing it: the other is still
    // served, and its removal takes the plug-in's handlers out of the host's loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_two_views_on_one_run_loop(two_views::one_released_unremoved_and_then_the_other_removed),
                testing::ExitedWithCode(0), "");
}

TEST(on_screen_shared_run_loop, a_module_unloaded_under_two_views_on_the_host_loop_leaves_none_of_its_handlers)
{
    // A host in a hurry unloads the module under both views: each gives back its use of the loop, and
    // none of the module's handlers is left in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_two_views_on_one_run_loop(two_views::module_unloaded_under_both), testing::ExitedWithCode(0), "");
}

TEST(on_screen_host_without_run_loop, two_editors_resized_and_attached_again_are_served_apart_from_the_host_thread)
{
    // A host with no run loop to offer shows two editors, resizes them and closes and opens one again
    // and again: the editors are not touched off the framework's message thread without its lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(host_two_views_without_a_run_loop_and_count_the_assertions(), testing::ExitedWithCode(0), "");
}

} // namespace
