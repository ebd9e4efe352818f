#pragma once

// What an effect receives when it is reset and may ask while it processes: the rate it runs at, the
// largest block it will get, the host's transport, a way to report its own latency, where to ask for
// memory under audio, and the seed its random numbers start from.

#include <cstdint>

namespace qelm {

class room_lane;

struct play_state {
    double bpm = 0.0;             // 0 when the host gives no tempo
    std::int64_t time_in_samples = 0;
    double ppq_position = 0.0;
    double time_in_seconds = 0.0;
    bool is_playing = false;
    bool all_valid = false;       // tempo, sample position, quarter notes and seconds all given
};

class plugin_context {
public:
    virtual ~plugin_context() = default;

    virtual std::uint32_t get_sample_rate() = 0;
    virtual std::uint32_t get_max_block_samples() = 0;
    virtual play_state get_play_state() = 0;
    virtual void set_delay_compensation(std::uint32_t samples) = 0;
    // The latency the effect will report once the room it has asked for (room()) comes and its change
    // with it, so that the paths beside it can ask for the alignment that latency needs at the same
    // time. Its latency in force again once the change no longer waits.
    virtual void announce_delay_compensation(std::uint32_t /*samples*/) {}

    // Where a setting that needs more memory than the effect holds asks for it while audio runs: a lane
    // that the process's room worker serves (platform/room.h), whose block the effect takes in a later
    // call, going on as it was meanwhile. Null where the effect may allocate in place instead: in its
    // reset, its first deliveries, a preparation or a test.
    virtual room_lane* room() { return nullptr; }
    // Whether the effect is served inside an audio block, where the block waits for whatever a hand-over
    // does: so too while a channel's new effect made there is first handed its settings, though it may
    // allocate in place then (room() is null). False in a reset's hand-over, a preparation or a test.
    virtual bool in_audio_block() { return false; }

    // What an effect that draws random numbers seeds its generators with in its reset: the same at every
    // reset in one place (a channel of an instance), so that a render repeats exactly, and different from
    // place to place, so that two channels or two instances do not play the same noise. The default is
    // one constant seed, which tests and benchmarks play reproducibly.
    static constexpr std::uint32_t default_random_seed = 5489u;
    virtual std::uint32_t random_seed() { return default_random_seed; }
};

} // namespace qelm
