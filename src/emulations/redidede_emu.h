#pragma once

// ":Reverb Qelm TurboMyrtok MV1", "... MV2" and "... MFX": emulations of three hardware reverb and effects
// units. The stereo input becomes one conditioned mono signal (input level, level detector, low and high
// shelves, a soft or hard clipper), runs through one program of the unit at the unit's own clock between
// the two converters of a fixed-rate resampler, and comes back as a stereo wet signal that is mixed with
// the dry input. The three units are one template; they differ in clock table, resampler cut-off cap,
// program list and (MV2) two program LFOs.
//
// Settings that would click (program, modulation type, clock, mode, anti-aliasing, input level) are held
// as pending, raise a request (1 clear the delay memory, 2 clear memory and positions, 3 prepare anew) and
// fade the wet signal out over 0.15 s; the first block after the fade takes them over and executes the
// request. Every request starts the resampler from silence as well, so that none of the old program's
// output still in flight follows the fade. A request 3 prepares on the audio thread without allocating:
// reset reserves the memory buffer and the resampler's buffers for every clock, mode, modulation type and
// quality, and the resampler designs and the noise shapers come from the caches that `warm_designs` fills
// at the processor's preparation.
//
// Modulation: the modtype, mod_rate and mod_amount setters keep the phase steps of the four-LFO bank
// (emulations/lfo.h), MV2's clear_state loads the two program LFOs of programs 50 to 69 and its mod_rate
// setter rescales them (emulations/program_lfo.h); the runners step both and hand the programs a tap
// reader for their modulated reads (emulations/runner_frame.h, emulations/modulated_tap_read.h).
//
// Memory: one buffer holds the predelay ring (one second at the device rate plus one entry, floats),
// the allpass state of the "Allp" modulation types (128 words) and the delay memory (32768 words of 16
// bits in the integer modes 0 to 3, floats in modes 4 and up).

#include "effects/effect_tail.h"
#include "emulations/lfo.h"
#include "emulations/modulated_tap_read.h"
#include "emulations/program_lfo.h"
#include "dsp/fixed_rate_resampler.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace qelm::sarvek {

enum class device : std::uint8_t { mv1 = 0, mv2 = 1, mfx = 2 };

// The clock choice every unit starts at: "1x".
inline constexpr std::uint8_t default_clock = 3;
inline constexpr std::size_t clock_count = 6;

// What sets the units apart besides their programs: the clock table, the program list's length and
// where "Pass-trough" sits in it, and the crest of the LFO bank's triangle (MV1's reaches 2^31, MV2's and
// MFX's stop one below).
template <device Unit>
struct unit_traits;

template <>
struct unit_traits<device::mv1> {
    static constexpr std::array<std::uint32_t, clock_count> clock_rates{8400, 11200, 17500, 23400, 35000, 46800};
    static constexpr std::uint8_t program_count = 64; // named entries of the program list
    static constexpr std::uint8_t pass_through = 63;  // "Pass-trough"
    static constexpr std::int64_t lfo_triangle_crest = mv1_triangle_crest;
};

template <>
struct unit_traits<device::mv2> {
    static constexpr std::array<std::uint32_t, clock_count> clock_rates{8400, 15750, 23400, 31500, 47250, 63000};
    static constexpr std::uint8_t program_count = 100;
    static constexpr std::uint8_t pass_through = 0;
    static constexpr std::int64_t lfo_triangle_crest = triangle_crest;
};

template <>
struct unit_traits<device::mfx> {
    static constexpr std::array<std::uint32_t, clock_count> clock_rates = unit_traits<device::mv1>::clock_rates;
    static constexpr std::uint8_t program_count = 64;
    static constexpr std::uint8_t pass_through = 63;
    static constexpr std::int64_t lfo_triangle_crest = triangle_crest;
};

// The resampler never passes more than the "1x" rate's band: 9 x floor(rate / 20) Hz of it.
template <device Unit>
inline constexpr std::uint32_t cutoff_cap = 9 * (unit_traits<Unit>::clock_rates[default_clock] / 20);

// The "aa" choices "Neutral", "Vintage", "Lofi", "Horrible".
struct resampler_quality {
    unsigned taps;
    float cutoff_factor; // 1: none
    float attenuation_db;
};
inline constexpr std::array<resampler_quality, 4> resampler_qualities{{
    {32, 1.0f, 210.0f},
    {16, 0.9f, 65.0f},
    {8, 0.8f, 45.0f},
    {4, 0.8f, 0.0f},
}};

// What a preparation hands the resampler's reset: cut-offs in whole hertz (converter 1 toward the device
// rate, converter 2 back toward the host rate).
struct resampler_setup {
    std::uint32_t device_rate;
    std::uint32_t host_rate;
    unsigned taps;
    std::uint32_t device_cutoff;
    std::uint32_t host_cutoff;
    float attenuation_db;
};
[[nodiscard]] resampler_setup resampler_setup_for(std::uint32_t device_rate, std::uint32_t cap, std::uint32_t host_rate,
                                                  std::uint8_t aa) noexcept;

// The most device frames one step hands a runner; its per-block arrays hold this many.
inline constexpr unsigned device_block_frames = 32;

// The five error-feedback coefficients of the 13-bit noise shaper at a device period: c1 (the newest
// error's) first. Designed in double precision, stored in single.
void design_noise_shaper(std::span<float, 5> coeffs, float device_period) noexcept;

// Designs (or finds) the resampling filters and queue layouts of every clock and quality the three units
// can reach at `host_rate`, and once per process the noise shapers of every clock, so that a clock or
// quality change under audio only looks them up. Allocates; for the processor's preparation.
void warm_designs(std::uint32_t host_rate);

// A span of 16-bit words (alternative 0, modes 0 to 3) or of floats (alternative 1, modes 4 and up).
using word_span = std::variant<std::span<std::int16_t>, std::span<float>>;

// Four lanes stepped together as one one-pole glide.
struct lane_smoother {
    alignas(16) std::array<float, 4> target{};
    alignas(16) std::array<float, 4> value{};
    float coeff = 0.0f;

    void step() noexcept
    {
        float const rest = 1.0f - coeff;
        for (std::size_t k = 0; k < 4; ++k)
            value[k] = value[k] * coeff + target[k] * rest;
    }
};

// The predelay line at the device rate, in the unit's memory; `write_index` is the entry written last.
struct float_ring {
    float* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t write_index = 0;
    std::uint32_t stride = 0;
};

template <device Unit, bool Clocked>
class alignas(16) redidede_emu {
    static_assert(Clocked, "the units run at their own clock through the resampler");

public:
    static constexpr device unit = Unit;
    using traits = unit_traits<Unit>;

    enum mix_lane : std::size_t { wet_lane, dry_lane, stereo_lane };
    enum run_lane : std::size_t { size_lane, depth_lane, predelay_lane };
    enum clipper : std::uint8_t { soft_clip = 0, hard_clip = 1 };
    enum request : std::uint32_t { no_request = 0, clear_memory_request = 1, clear_state_request = 2, prepare_request = 3 };

    // What the runners are handed: the unit and up to 32 interleaved device frames, rewritten in place.
    struct device_block {
        redidede_emu* unit;
        float* frames;
        std::uint32_t count;
    };

    // What the input stage records for one sub-block of up to 32 host samples, for the output stage.
    struct sub_block {
        static constexpr unsigned capacity = 32;
        std::array<float, capacity> wet, dry, stereo, detector, device_input, left, right;
    };

    // The longest program of a unit holds a 20-second decay past its predelay and the frame's regeneration
    // can hold more, so every unit reports the longest figure there is, whatever program it runs.
    static constexpr double tail_seconds() noexcept { return longest_tail_seconds; }

    // Members in the order the runners and the program code know them.
    word_span allpass_state;
    float lf = 0.0f;
    float hf = 0.0f;
    float mod_depth = 0.0f; // 65536 x (mod_amount / 100)^3
    float mod_rate = 0.0f;
    float in_gain = 0.0f;
    float in_gain_pending = 0.0f;
    float dyn_threshold = 0.0f;
    float dyn_speed = 0.0f;
    std::uint8_t modtype = 0;
    std::uint8_t modtype_pending = 0;
    std::uint8_t program = 0;
    std::uint8_t program_pending = 0;
    std::uint8_t clock = 0;
    std::uint8_t clipper_type = 0;
    std::uint8_t mode = 0;
    std::uint8_t mode_pending = 0;
    std::uint8_t aa = 0;
    lane_smoother mix_smoother; // wet, dry, stereo; per host sample
    lane_smoother run_smoother; // size (32768 at 100 %), depth, predelay in ms; per device sample
    fixed_rate_resampler resampler;
    float_ring predelay_ring;
    float dyn_threshold_gain = 0.0f;
    float detector_coeff = 0.0f;
    float dyn_gain_coeff = 0.0f;
    float detector_ms = 0.0f;
    float dyn_gain = 0.0f;
    word_span delay_memory;
    std::uint32_t write_pos = 0;
    program_lfo_spec const* program_lfo_spec_ptr = nullptr;
    std::array<program_lfo, 2> program_lfos{};
    std::array<std::uint32_t, 2> program_lfo_out{};
    std::array<std::int32_t, 2> program_lfo_base_rates{};
    std::array<std::uint32_t, 4> lfo_increments{};
    std::array<std::uint32_t, 4> lfo_phases{};
    std::array<std::uint32_t, 4> lfo_out{};
    std::uint32_t dither_counter = 0;
    std::uint32_t ns_zero_run = 0;
    std::uint32_t pending_change = no_request;
    std::uint32_t fade_remaining = 0;
    float fade_factor = 0.0f;
    float fade_gain = 0.0f;
    float fade_time = 0.15f; // seconds
    float feedback_sample = 0.0f;
    float dc_coeff = 0.0f;
    float lf_coeff = 0.0f;
    float lf_boost = 0.0f; // shelf gain - 1
    float hf_coeff = 0.0f;
    float hf_boost = 0.0f;
    std::array<float, 5> ns_coeffs{};
    float dc_state = 0.0f;
    float lf_state = 0.0f;
    float hf_state = 0.0f;
    std::array<float, 2> hard_clip_state{}; // previous input, its antiderivative
    std::array<float, 2> soft_clip_state{}; // previous input, its sqrt(1 + x^2)
    std::array<float, 5> ns_errors{};       // newest first
    float host_period = 0.0f;
    float device_period = 0.0f;
    std::uint32_t device_rate = 0;
    plugin_context* context = nullptr;
    std::vector<std::byte> memory;

    redidede_emu() = default;
    redidede_emu(redidede_emu const&) = delete;
    redidede_emu& operator=(redidede_emu const&) = delete;

    // Every setting to its default, a request to prepare anew with its fade, and a preparation now.
    // Allocates: what every later preparation needs.
    void reset(plugin_context& context);

    // Takes over what waits once its fade has ended, then runs the block in sub-blocks of at most 32
    // samples. Writes only the main output pair. A takeover allocates nothing once reset has reserved.
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        process_through(outs, ins, samples, [this](float* left, float* right, float const* mono, unsigned n) {
            run_device(left, right, mono, n);
        });
    }

    // The same with the device run of each sub-block in the hands of `device_run(left, right, mono, n)`,
    // which writes n samples of the unit's output at the host rate.
    template <class DeviceRun>
    void process_through(xspan<float*> outs, xspan<float const*> ins, unsigned samples, DeviceRun&& device_run);

    // The two stages around the device run of one sub-block: the conditioned input (recorded in `s`) and
    // the final mix in place over the unit's output; `f` is the fade multiplier of the call.
    void condition(sub_block& s, float const* left, float const* right, unsigned n) noexcept;
    void mix(float* left, float* right, sub_block const& s, unsigned n, float& f) noexcept;

    // Hand-overs, in the order the effect host delivers them. Choices arrive as indexes and are stored as
    // delivered ("future choice" entries included); the compared ones act only on a change.
    void set_algorithm(std::int32_t index) noexcept;
    void set_size(float percent) noexcept;
    void set_dry(float db) noexcept;
    void set_wet(float db) noexcept;
    void set_predelay(float ms) noexcept;
    void set_modtype(std::int32_t index) noexcept;
    void set_mod_rate(float percent) noexcept;
    void set_mod_amount(float percent) noexcept;
    void set_clock(std::int32_t index) noexcept;
    void set_stereo(float percent) noexcept;
    void set_lf(float percent) noexcept;
    void set_hf(float percent) noexcept;
    void set_dyn_threshold(float db) noexcept;
    void set_dyn_speed(float speed) noexcept;
    void set_in_peak_level(float db) noexcept;
    void set_in_clipper_type(std::int32_t index) noexcept;
    void set_mode(std::int32_t index) noexcept;
    void set_aa(std::int32_t index) noexcept;

    // Raises `pending_change` to `kind` (3 over 2 over 1, never lower) and starts the fade unless one runs.
    void request_change(std::uint32_t kind) noexcept;
    void start_fade() noexcept;
    // Commits the pending input gain, modulation type, mode and program, executes the request and (for
    // requests 1 and 2, which keep its design) starts the resampler from silence.
    void take_over_pending();

    // For the committed clock, mode, modulation type and quality: device rate, resampler, memory layout,
    // run state and the coefficients the runners need. Allocates only beyond what reset reserved.
    void prepare();
    // Zeroes the memories and restarts the write position and (MV2) the program LFOs.
    void clear_state() noexcept;
    // Zeroes the memories only.
    void clear_memory() noexcept;

    // The resampler's callback: `count` interleaved device frames through the runner that the memory's
    // word type calls for.
    void run_device_frames(float* frames, unsigned count) noexcept
    {
        device_block const block{this, frames, count};
        if (auto* words = std::get_if<std::span<float>>(&delay_memory))
            run_float(block, *words);
        else if (auto* ints = std::get_if<std::span<std::int16_t>>(&delay_memory))
            run_int16(block, *ints);
    }

    // The committed program on up to 32 device frames, on 16-bit or float delay memory.
    static void run_int16(device_block const& block, std::span<std::int16_t> memory) noexcept;
    static void run_float(device_block const& block, std::span<float> memory) noexcept;

private:
    // Grows the memory buffer to the largest layout and the resampler's buffers to every clock's needs
    // at the host rate. Allocates.
    void reserve_for_every_setting();
    void run_device(float* left, float* right, float const* mono, unsigned n) noexcept
    {
        resampler.process(left, right, mono, mono, n,
                          [this](float* frames, unsigned count) { run_device_frames(frames, count); });
    }
    // The four LFOs' phase steps for the pending pattern and `mod_rate`, at the device period the unit
    // holds now: a later clock change keeps them, and a unit not yet prepared (period 0) keeps them at 0.
    void update_lfo_increments() noexcept
    {
        lfo_increments = lfo_increments_for(modtype_pending, mod_rate, device_period);
    }
    void set_lf_coefficients() noexcept;
    void set_hf_coefficients() noexcept;
    void set_dyn_coefficients() noexcept;
};

template <device Unit, bool Clocked>
template <class DeviceRun>
void redidede_emu<Unit, Clocked>::process_through(xspan<float*> outs, xspan<float const*> ins, unsigned samples,
                                                  DeviceRun&& device_run)
{
    if (pending_change != no_request && fade_remaining == 0)
        take_over_pending();
    if (samples == 0)
        return;
    float f = 1.0f;
    sub_block s;
    for (unsigned o = 0; o < samples; o += sub_block::capacity) {
        unsigned const n = std::min(sub_block::capacity, samples - o);
        condition(s, ins[0] + o, ins[1] + o, n);
        device_run(outs[0] + o, outs[1] + o, s.device_input.data(), n);
        mix(outs[0] + o, outs[1] + o, s, n, f);
    }
}

// The runners (emulations/runner_frame.h) are instantiated beside each unit's programs.
extern template class redidede_emu<device::mv1, true>;
extern template class redidede_emu<device::mv2, true>;
extern template class redidede_emu<device::mfx, true>;

using mv1_unit = redidede_emu<device::mv1, true>;
using mv2_unit = redidede_emu<device::mv2, true>;
using mfx_unit = redidede_emu<device::mfx, true>;

} // namespace qelm::sarvek
