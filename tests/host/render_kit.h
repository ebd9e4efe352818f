#pragma once

// What the render tests drive an instance with, as a host's engine does: inputs whose pattern names
// their frames, settings handed over with the calls and programs and states loaded from the host's own
// thread between them, and the delay each output has read back against the latency the host read.

#include "host/bare_host.h"
#include "host/counted_heap.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace render_kit {

namespace vst = Steinberg::Vst;
using bare_host::hand_made_instance;
using bare_host::host_call;
using bare_host::host_channels;
using bare_host::memory_stream;
using bare_host::module;
using bare_host::parameter_changes;
using bare_host::restart_listener;
using bare_host::setup_of;
using bare_host::vst3_id;

// The framework's id of its program parameter ('prst'), which a host sets to choose a factory program.
constexpr vst::ParamID program_parameter = 0x70727374;
constexpr int programs = 26;

// Buses 6 to 8 (or, where a program uses them, bus 8 alone) pass through channels of their own without
// an effect: their outputs are their inputs delayed by the latency in force, scaled by the channels'
// gains. Their inputs are a full-scale-quarter square of random signs, frame by frame, whose signs the
// delayed output keeps whatever the gain; a delay one frame off disagrees on half of them. The other
// buses carry noise.
constexpr int first_probe_channel = 10;

inline std::uint32_t hashed(int channel, std::int64_t frame) noexcept
{
    auto const h = static_cast<std::uint32_t>(frame) * 2654435761u + static_cast<std::uint32_t>(channel + 1) * 40503u;
    return h ^ (h >> 15);
}

inline float input_at(int channel, std::int64_t frame)
{
    if (channel >= first_probe_channel)
        return (hashed(channel, frame) >> 16) & 1u ? 0.25f : -0.25f;
    return 0.25f * (static_cast<float>(hashed(channel, frame) >> 8) / 8388608.0f - 1.0f);
}

// A setting as the text its parameter shows.
struct setting {
    char const* id;
    char const* text;
};

// What happens at a moment of the run: settings handed over with the call that starts there, and before
// that call, from the host's thread, a factory program chosen or the saved state loaded.
struct event {
    double seconds;
    std::vector<setting> settings;
    int program = -1;
    bool loads_state = false;
};

// The normalised value at which the controller shows `text` for `id`.
inline double value_showing(vst::IEditController& controller, char const* id, char const* text)
{
    vst::String128 wide{};
    for (std::size_t i = 0; text[i] != '\0' && i + 1 < 128; ++i)
        wide[i] = static_cast<Steinberg::char16>(text[i]);
    vst::ParamValue value = -1.0;
    EXPECT_EQ(controller.getParamValueByString(vst3_id(id), wide, value), Steinberg::kResultTrue) << id << " " << text;
    return value;
}

// Sets `id` to `text` through the controller, as a host's own thread does.
inline void set_from_host(vst::IEditController& controller, char const* id, char const* text)
{
    controller.setParamNormalized(vst3_id(id), value_showing(controller, id, text));
}

inline void choose_program(vst::IEditController& controller, int index)
{
    controller.setParamNormalized(program_parameter, static_cast<double>(index) / (programs - 1));
}

// Busy loops on one core beside the room worker, which is moved there: the worker is then served a
// share of that core, as on a machine whose cores are all taken.
class busy_beside_the_worker {
public:
    busy_beside_the_worker()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        worker = worker_thread();
        EXPECT_NE(worker, 0) << "no room worker runs";
        if (worker != 0) {
            sched_getaffinity(worker, sizeof before, &before);
            sched_setaffinity(worker, sizeof one, &one);
        }
        for (int k = 0; k < 3; ++k)
            loops.emplace_back([this] {
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~busy_beside_the_worker()
    {
        stop = true;
        for (auto& loop : loops)
            loop.join();
        if (worker != 0)
            sched_setaffinity(worker, sizeof before, &before);
    }
    busy_beside_the_worker(busy_beside_the_worker const&) = delete;
    busy_beside_the_worker& operator=(busy_beside_the_worker const&) = delete;

private:
    static pid_t worker_thread()
    {
        for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "Sulvetra room")
                return static_cast<pid_t>(std::stol(task.path().filename().string()));
        }
        return 0;
    }

    cpu_set_t one{};
    cpu_set_t before{};
    pid_t worker = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
};

struct run_mode {
    Steinberg::int32 process_mode = vst::kOffline;
    bool busy = false;  // busy loops beside the room worker
    bool paced = false; // each call at its block's time, as playback calls
    // From the activation on, the first request for at least this many bytes fails.
    std::size_t refused_once_from = SIZE_MAX;
};

struct run_result {
    std::vector<std::vector<float>> out;  // every output channel over the run
    std::vector<std::uint32_t> latencies; // read after each call
    std::uint32_t activated_latency = 0;  // read right after the activation
    // Paced: the longest any call began after its time, a measure of how well the machine kept the
    // pace (a thread it woke that late, the room worker may have been served as late).
    double latest_call_s = 0.0;
};

// `seconds` of the inputs in calls of `block` frames through `instance`, activated (again) for them,
// with `events` on the way.
inline run_result play(hand_made_instance& instance, double rate, int block, double seconds,
                       std::vector<event> const& events, memory_stream* state, run_mode mode)
{
    run_result result;
    EXPECT_TRUE(instance.activate(setup_of(rate, block, mode.process_mode)));
    if (!instance.ready())
        return result;
    result.activated_latency = instance.processor->getLatencySamples();

    std::vector<std::pair<std::int64_t, parameter_changes>> handed;
    for (auto const& e : events) {
        handed.emplace_back(static_cast<std::int64_t>(e.seconds * rate), parameter_changes{});
        for (auto const& s : e.settings)
            handed.back().second.add(vst3_id(s.id), value_showing(*instance.controller, s.id, s.text));
    }
    auto const calls = static_cast<std::int64_t>(seconds * rate) / block;
    result.out.assign(host_channels, std::vector<float>(static_cast<std::size_t>(calls * block)));
    result.latencies.reserve(static_cast<std::size_t>(calls));

    std::optional<busy_beside_the_worker> busy;
    if (mode.busy)
        busy.emplace();
    counted_heap::refuse_once_from_bytes(mode.refused_once_from);
    host_call call(block);
    call.data.processMode = mode.process_mode;
    auto const started = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (std::int64_t k = 0; k < calls; ++k) {
        std::int64_t const first = k * block;
        call.data.inputParameterChanges = nullptr;
        // An event belongs to the call its moment falls in.
        if (next < events.size() && handed[next].first < first + block) {
            auto const& e = events[next];
            if (e.program >= 0)
                choose_program(*instance.controller, e.program);
            if (e.loads_state && state != nullptr) {
                state->rewind();
                EXPECT_EQ(instance.component->setState(state), Steinberg::kResultOk);
            }
            call.data.inputParameterChanges = &handed[next].second;
            ++next;
        }
        for (int c = 0; c < host_channels; ++c)
            for (int i = 0; i < block; ++i)
                call.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = input_at(c, first + i);
        if (mode.paced) {
            auto const due = started + std::chrono::duration<double>(static_cast<double>(first) / rate);
            std::this_thread::sleep_until(due);
            result.latest_call_s = std::max(result.latest_call_s,
                                            std::chrono::duration<double>(std::chrono::steady_clock::now() - due).count());
        }
        EXPECT_EQ(instance.processor->process(call.data), Steinberg::kResultTrue);
        result.latencies.push_back(instance.processor->getLatencySamples());
        for (int c = 0; c < host_channels; ++c)
            std::copy(call.out[static_cast<std::size_t>(c)].begin(), call.out[static_cast<std::size_t>(c)].end(),
                      result.out[static_cast<std::size_t>(c)].begin() + first);
    }
    counted_heap::refuse_once_from_bytes(SIZE_MAX);
    return result;
}

// The same through a new instance of a module opened for it, set up by `before` while inactive.
template <class Before>
run_result run(double rate, int block, double seconds, std::vector<event> const& events, memory_stream* state,
               run_mode mode, Before&& before)
{
    module bundle;
    EXPECT_TRUE(bundle.ready());
    restart_listener host;
    hand_made_instance instance(bundle, host, std::nullopt);
    before(instance);
    return play(instance, rate, block, seconds, events, state, mode);
}

// Every probe output's samples that carry their input (the lines start silent and a rebuild silences the
// lines whose length it changes) carry it delayed by the latency the host read after the call: the
// first sample that does not, and how many samples were read.
struct delays_found {
    std::int64_t checked = 0;
    std::string first_wrong;
};

inline delays_found check_delays(run_result const& r, int block)
{
    delays_found found;
    for (int c = first_probe_channel; c < host_channels; ++c) {
        auto const& y = r.out[static_cast<std::size_t>(c)];
        for (std::size_t k = 0; k < r.latencies.size(); ++k) {
            for (int i = 0; i < block; ++i) {
                auto const frame = static_cast<std::int64_t>(k) * block + i;
                float const v = y[static_cast<std::size_t>(frame)];
                if (v == 0.0f)
                    continue;
                ++found.checked;
                auto const from = frame - static_cast<std::int64_t>(r.latencies[k]);
                bool const kept = from >= 0 && (v > 0.0f) == (input_at(c, from) > 0.0f);
                if (!kept && found.first_wrong.empty())
                    found.first_wrong = "output channel " + std::to_string(c) + " at frame " + std::to_string(frame)
                                      + " (call " + std::to_string(k) + ") is not its input delayed by the latency read"
                                      + " then, " + std::to_string(r.latencies[k]);
            }
        }
    }
    return found;
}

inline void expect_delays_are_the_latencies(run_result const& r, int block)
{
    auto const found = check_delays(r, block);
    EXPECT_GT(found.checked, 0) << "no probe output carried its input";
    EXPECT_TRUE(found.first_wrong.empty()) << found.first_wrong;
}

// The settings of one call come into force together: the latency moves at most once for each event, so
// that a host that restarts on each change does it once. In a render each event's change comes before
// the next event's call. Played faster than the room worker keeps up (`late`), a change comes in the
// first call that finds its room made, which may be one of a later event, the later change apart from
// it (a later request never holds back an earlier one): by the end of each event's calls the latency
// has then moved at most once for each event so far.
inline void expect_one_latency_change_per_event(run_result const& r, std::vector<event> const& events, double rate,
                                                int block, bool late = false)
{
    std::size_t k = 1;
    int moved = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
        auto const end = e + 1 < events.size() ? static_cast<std::size_t>(events[e + 1].seconds * rate) / block
                                               : r.latencies.size();
        int moves = 0;
        for (; k < std::min(end, r.latencies.size()); ++k)
            moves += r.latencies[k] != r.latencies[k - 1] ? 1 : 0;
        moved += moves;
        if (late)
            EXPECT_LE(moved, static_cast<int>(e) + 1) << "by the calls of the change at " << events[e].seconds << " s";
        else
            EXPECT_LE(moves, 1) << "after the change at " << events[e].seconds << " s";
    }
}

} // namespace render_kit
