#pragma once

// What the benchmarks share: the host they play in (48 kHz, blocks of 128) and the measure they report,
// rt_percent, the share of one core's real-time budget the measured work took (thread CPU time over the
// audio time it processed).

#include "effects/plugin_context.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace bench_kit {

inline constexpr std::uint32_t rate = 48000;
inline constexpr int block = 128;

// The host: its play state (none by default: stopped, no tempo), rate and largest block are fixed at
// construction.
class context final : public qelm::plugin_context {
public:
    context() = default;
    explicit context(qelm::play_state state, std::uint32_t sample_rate = rate, std::uint32_t max_block = block)
        : state_(state), rate_(sample_rate), max_block_(max_block)
    {
    }

    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return max_block_; }
    qelm::play_state get_play_state() override { return state_; }
    void set_delay_compensation(std::uint32_t samples) override { latency_ = samples; }

    // The latency the effect last reported, in samples.
    std::uint32_t latency() const noexcept { return latency_; }

private:
    std::uint32_t latency_ = 0;
    qelm::play_state state_{};
    std::uint32_t rate_ = rate;
    std::uint32_t max_block_ = block;
};

// A transport playing at 120 BPM.
inline qelm::play_state playing_at_120()
{
    qelm::play_state state;
    state.bpm = 120.0;
    state.is_playing = true;
    state.all_valid = true;
    return state;
}

inline double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// `cpu_seconds` spent on the state's iterations, one block each.
inline double rt_percent(benchmark::State const& state, double cpu_seconds)
{
    double const audio_seconds = static_cast<double>(state.iterations()) * block / rate;
    return audio_seconds > 0.0 ? 100.0 * cpu_seconds / audio_seconds : 0.0;
}

} // namespace bench_kit
