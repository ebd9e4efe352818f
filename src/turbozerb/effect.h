#pragma once

// ":Reverb Qelm TurboZerb": one of 54 engines (18 algorithms in three number modes) run at an internal
// clock of its own between the two converters of a fixed-rate resampler. Host audio is scaled into the
// engine's operating range, ducked or gated by an input-level follower, delayed by the predelay ring and
// handed to the engine in chunks of at most 32 internal frames; the engine's output is scaled back,
// given the dynamics gain and the stereo width. The output is the reverb alone, with no dry path.
//
// The effect class is `qelm::turbozerb::effect`: the name `turbozerb` already belongs to the namespace
// of its engines and block machinery.
//
// Memory: one arena holds the predelay ring (one second at the internal rate) and, from the next
// multiple of 16 bytes, the delay memory of the largest engine, so a change of algorithm or mode only
// carves lines from it. A reset sizes the resampler and the arena for every internal rate the algorithm
// and clock choices reach, so that a change of algorithm, mode or clock under audio allocates nothing;
// only `set_clock` to a rate no choice offers may grow them. They never shrink.

#include "effects/effect_tail.h"
#include "dsp/fixed_rate_resampler.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"
#include "turbozerb/algorithms.h"
#include "turbozerb/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelm::turbozerb {

// A frame-interleaved float ring; `write_index` is the frame written last.
struct frame_ring {
    float* data = nullptr;
    std::uint32_t frames = 0;
    std::uint32_t write_index = 0;
    std::uint32_t channels = 0;
};

struct memory_span {
    std::byte* data = nullptr;
    std::uint32_t bytes = 0;
};

// 1 - 2^-11: the engine's input never leaves +-this; 0 dB of operating range is this gain.
inline constexpr float input_bound = 0.99951171875f;

// The frames of the predelay ring at `rate`: one second, rounded through single precision as the
// original arithmetic does (some rates give one frame more).
[[nodiscard]] std::uint32_t predelay_frames(std::uint32_t rate) noexcept;

// Designs (or finds) the resampling filters of every internal rate an algorithm or clock choice can
// reach at `host_rate`, so that a clock move under audio only looks them up: a cold design takes far
// longer than a block. Allocates; for the processor's preparation.
void warm_clock_designs(std::uint32_t host_rate);

// The operating range's linear gain for a level in dB (0 at -130 dB and below, or NaN).
[[nodiscard]] float operating_range_gain(float db) noexcept;

class effect {
public:
    // The smoothed copies, in the order of their targets.
    enum target : std::size_t { t_mod, t_stereo, t_decay, t_character, t_predelay, t_range, target_count };

    // Eighteen tank, comb, echo and chorus algorithms in three number formats behind one decay knob, and
    // in "16-bit fixed" an idle floor that never falls silent: the longest figure there is.
    static constexpr double tail_seconds() noexcept { return longest_tail_seconds; }

    std::uint32_t engine_index = 0; // 3 x algorithm + mode; always names the held engine once reset
    std::uint32_t clock_index = 0;  // clock choice, 0 to 8
    float lf = 0.0f;
    float hf = 0.0f;
    float dyn_threshold_db = 0.0f;
    float dyn_speed = 0.0f;
    // Targets, glided toward by `smoothed`.
    float mod = 0.0f;
    float stereo = 0.0f;
    float decay = 0.0f;
    float character = 0.0f;
    float predelay = 0.0f; // seconds
    float operating_range = 0.0f;
    std::array<float, target_count> smoothed{};
    float smoothing_coef = 0.0f;

    fixed_rate_resampler resampler;
    frame_ring predelay_ring;
    engine_variant engine;

    std::array<float, 2> dyn_threshold{};
    std::array<float, 2> dyn_ms_coef{};
    std::array<float, 2> dyn_gain_coef{};
    std::array<float, 2> dyn_ms{};
    std::array<float, 2> dyn_gain{};
    float sample_period = 0.0f;
    std::uint32_t clock_rate = 0;
    plugin_context* context = nullptr;
    std::vector<std::byte> arena;
    memory_span engine_memory;

    // The per-chunk parameter record the engines read; float modes keep entries past a short chunk.
    param_streams streams;

    // How often the engine was set up, its LFOs re-timed and the clock moved since construction.
    std::uint64_t engine_resets = 0;
    std::uint64_t lfo_retimes = 0;
    std::uint64_t clock_moves = 0;

    effect() = default;
    effect(effect const&) = delete;
    effect& operator=(effect const&) = delete;

    // Ambience in "32-bit float" at "Base Clock" (23400 Hz) with every setting at its default, with room
    // for every clock. Allocates.
    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Hand-overs. Choices arrive as indexes; "future choice" algorithms (18 and up) and modes (3 and up),
    // and clock indexes outside 0 to 8, change nothing. The plain stores clamp into their ranges (NaN to
    // the low end). A changed algorithm, mode, clock or operating range sets the engine up anew and may
    // move the clock.
    void set_algorithm(std::int32_t index);
    void set_predelay(float ms) noexcept;
    void set_decay(float percent) noexcept;
    void set_character(float percent) noexcept;
    void set_stereo(float percent) noexcept;
    void set_mod(float percent) noexcept;
    void set_lf(float percent) noexcept;
    void set_hf(float percent) noexcept;
    void set_dyn_threshold(float db) noexcept;
    void set_dyn_speed(float percent) noexcept;
    void set_mode(std::int32_t index);
    void set_clock_choice(std::int32_t index);
    void set_operating_range(float db);

    // Moves the object to internal rate `rate`; `cutoff` is the pass-band edge toward it. Empties the
    // predelay ring and the dynamics followers and zeroes the whole arena. Allocates only for a rate the
    // reset made no room for.
    void set_clock(std::uint32_t rate, std::uint32_t cutoff);
    // Sets the engine of `engine_index` up from zero at the rate of `clock_index`, moving the clock only
    // when that rate differs from `clock_rate`.
    effect& reset_engine();

    // One chunk of n (1 to 32) interleaved stereo frames at the internal rate, in place.
    void run_chunk(float* frames, unsigned n) noexcept;

    [[nodiscard]] algorithm current_algorithm() const noexcept { return static_cast<algorithm>(engine_index / 3); }

private:
    void set_dynamics_coefficients() noexcept;
    void reserve_for_every_clock();
};

} // namespace qelm::turbozerb
