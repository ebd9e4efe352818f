/*
 * Gives the channels' effects their view of the host: transport, rate, seeds and a place to report
 * latency. Reports and seeds go by current_channel, so the caller sets it before running an
 * effect. A changed report raises a flag that the mixer reads each block to decide on a routing
 * rebuild.
 */
#include "mixer/fx_context.h"

#include "dsp/random_source.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace qelm {

play_state play_state_from(juce::AudioPlayHead* play_head)
{
    play_state state;
    if (play_head == nullptr)
        return state;
    auto const position = play_head->getPosition();
    if (!position)
        return state;

    auto const bpm = position->getBpm();
    auto const samples = position->getTimeInSamples();
    auto const ppq = position->getPpqPosition();
    auto const seconds = position->getTimeInSeconds();
    state.bpm = bpm.orFallback(0.0);
    state.time_in_samples = samples.orFallback(0);
    state.ppq_position = ppq.orFallback(0.0);
    state.time_in_seconds = seconds.orFallback(0.0);
    state.is_playing = position->getIsPlaying();
    // A missing field reads as 0 while the others keep their values; only this flag tells a real 0
    // from a missing one.
    state.all_valid = bpm.hasValue() && samples.hasValue() && ppq.hasValue() && seconds.hasValue();
    return state;
}

play_state juce_plugin_context::get_play_state()
{
    return play_state_from(processor != nullptr ? processor->getPlayHead() : nullptr);
}

namespace {

constinit std::atomic<std::uint64_t> contexts_made{0};

} // namespace

std::uint64_t sulvetra_fx_context::next_instance_number() noexcept
{
    // Relaxed order is enough: each caller needs a distinct number, and no other data is published
    // through the count.
    return contexts_made.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t sulvetra_fx_context::random_seed_of(std::uint64_t instance, std::uint32_t channel) noexcept
{
    return mixed_seed(instance, channel);
}

std::uint32_t sulvetra_fx_context::random_seed()
{
    return random_seed_of(instance_number, current_channel % channels);
}

void sulvetra_fx_context::set_delay_compensation(std::uint32_t samples)
{
    auto& stored = latencies[current_channel % channels];
    // Only raised here: reports of 64 and then 0 again leave it set.
    if (samples != stored)
        latency_changed = true;
    stored = samples;
    announce_delay_compensation(samples);
}

void sulvetra_fx_context::announce_delay_compensation(std::uint32_t samples)
{
    auto& stored = announced[current_channel % channels];
    if (samples != stored)
        latency_announced = true;
    stored = samples;
}

void sulvetra_fx_context::prepare(juce::AudioProcessor& owner, double host_sample_rate)
{
    processor = &owner;
    constexpr double highest = std::numeric_limits<std::uint32_t>::max();
    // Capped before the cast, which is undefined beyond 32 bits; a NaN fails the comparison and
    // gives 0.
    sample_rate = host_sample_rate > 0.0 ? static_cast<std::uint32_t>(std::min(host_sample_rate, highest)) : 0u;
    max_block_samples = max_block;
    current_channel = 0;
    latencies.fill(0);
    announced.fill(0);
    latency_changed = false;
    latency_announced = false;
    // Makes room() return null, though the lanes keep their pointers.
    under_audio = false;
    audio_running = false;
}

} // namespace qelm
