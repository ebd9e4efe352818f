#pragma once

// "Ambience", the first TurboZerb algorithm and the reverb's default engine. Each channel is scaled by
// a quarter and filtered by a one-pole lowpass and highpass; sixteen short delays, alternately on the
// left and the right, each followed by a 45-degree rotation of the pair, diffuse it, their lengths
// stepping up with decay; a triple-nested allpass loop with a three-band damping filter in its inner
// path feeds three series allpasses and a last one whose delay an LFO sweeps. Decay weighs two early
// taps of the outer loop line by 1 - decay and the late signals by decay.
//
// The three engines share one description table. "16-bit fixed" works in q27 on companded16 lines;
// "16-bit float" and "32-bit float" are one single-precision engine over packed_float16 or float lines,
// which also differ in the order of operations of the last allpass's interpolated read (carried by the
// line's word).

#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"
#include "turbozerb/memory_sizing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The sixteen diffusion delays' shortest lengths in record order, then their longest ones: delay n
// reads at entry n + floor(16 x decay).
inline constexpr std::array<std::uint8_t, 32> ambience_delay_lengths{32, 33, 34, 37, 41, 43, 47, 53, 59, 61, 67,
    71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173};

inline constexpr std::size_t ambience_diffusers = 16;

namespace detail {

constexpr std::array<block_spec, 28> make_ambience_table() noexcept
{
    constexpr auto whole = interpolation::whole_sample;
    constexpr auto fractional = interpolation::fractional;
    std::array<block_spec, 28> t{
        onepole{0, 1}, onepole{0, 0}, onepole{0, 1}, onepole{0, 0},
        // Records 4 to 19, filled in below.
        variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{},
        variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{},
        variable_delay{}, variable_delay{}, variable_delay{}, variable_delay{},
        allpass{913, 413, 0, whole}, allpass{491, 213, 0, whole}, three_band_eq{{}, 2}, allpass{491, 213, 0, whole},
        allpass{133, 0, 0, fractional}, allpass{191, 0, 0, fractional}, allpass{211, 0, 0, fractional},
        allpass{311, 73, 0, fractional}};
    for (std::size_t n = 0; n < ambience_diffusers; ++n)
        t[4 + n] = variable_delay{ambience_delay_lengths[n], ambience_delay_lengths[n + 16], 1};
    return t;
}

} // namespace detail

// The description table: input filters (0 to 3), diffusion delays (4 to 19), the nested loop's outer,
// middle allpass, damping filter and inner allpass (20 to 23), the series allpasses (24 to 27). Every
// gain and coefficient is 0: the engines compute them from decay, mod and the tone controls.
inline constexpr std::array<block_spec, 28> ambience_table = detail::make_ambience_table();

// The coefficients the tone controls give, once per block: the input lowpass and highpass, and the
// damping filter's two lowpasses and three band gains. Formed in single precision; the fixed engine
// takes their q27.
template <class T>
struct ambience_tone {
    T lowpass;
    T highpass;
    three_band_settings<T> damping;
};

[[nodiscard]] ambience_tone<float> ambience_tone_float(float lf, float hf) noexcept;
[[nodiscard]] ambience_tone<q27> ambience_tone_q27(float lf, float hf) noexcept;

// The per-frame gains decay and mod give the fixed engine: the nested loop's outer, middle and inner
// allpass, the three series allpasses and the modulated one.
struct ambience_gains {
    q27 outer;
    q27 middle;
    q27 inner;
    std::array<q27, 3> series;
    q27 last;
};

[[nodiscard]] ambience_gains ambience_gains_q27(q27 decay, q27 mod) noexcept;

// The fixed engine's 45-degree rotation of a frame: ((l - r) c, (l + r) c), c = 94906265 (2^27 / sqrt(2)
// rounded down, one below the nearest), the sum and difference wrapped, the products floored.
[[nodiscard]] q27_frame ambience_rotate(q27_frame f) noexcept;

// The delay lines of an Ambience engine in table order, carved from the front of the engine span.
template <class W>
struct ambience_lines {
    std::array<delay_line<W>, ambience_diffusers> diffusion{}; // records 4 to 19
    delay_line<W> outer{};                                     // 20, also the early taps
    delay_line<W> middle{};                                    // 21
    delay_line<W> inner{};                                     // 23
    std::array<delay_line<W>, 3> series{};                     // 24 to 26
    delay_line<W> modulated{};                                 // 27

    // Carves every line when the span holds them all; otherwise leaves every line without storage.
    void carve(std::byte* span, std::size_t bytes) noexcept;
    [[nodiscard]] bool carved() const noexcept { return modulated.memory != nullptr; }
};

extern template struct ambience_lines<companded16>;
extern template struct ambience_lines<packed_float16>;
extern template struct ambience_lines<float>;

// What every Ambience engine keeps, in table order: the input filters' states (records 0 to 3), the
// lines, the damping filter's two lowpass states (record 22) and the last allpass's interpolation state
// (record 27); then the LFO bank and the output filter, which the shell sets up.
template <class W>
struct ambience_state {
    using sample = sample_of<W>;

    std::array<sample, 4> input_state{};
    ambience_lines<W> lines;
    std::array<sample, 2> damping_state{};
    sample interpolation_state{};
    lfo_bank lfo;
    output_filter filter;

    void carve(std::byte* span, std::size_t bytes) noexcept { lines.carve(span, bytes); }
    // As the shell carves: the arena's engine span.
    void carve(std::byte* span) noexcept { lines.carve(span, span == nullptr ? 0 : engine_span_bytes()); }
};

template <>
struct engine<algorithm::ambience, fixed16> : ambience_state<companded16> {
    // `count` (1 to 32) q27 frames in place. An engine whose lines were never carved outputs silence.
    void process(q27_frame* frames, std::uint64_t count, param_streams const& streams, float const* tone) noexcept;

    // The diffusion delays and rotations on the two blocks in place, `decay` per frame.
    void process_stage(q27 const* decay, q27* right, q27* left, std::uint32_t count) noexcept;
};

template <class M>
concept float_mode = std::is_same_v<M, float16> || std::is_same_v<M, float32>;

template <float_mode M>
struct engine<algorithm::ambience, M> : ambience_state<typename M::word> {
    // `count` (1 to 32) frames in place. An engine whose lines were never carved outputs silence.
    void process(float_frame* frames, std::uint64_t count, param_streams const& streams, float const* tone) noexcept;

    // The diffusion delays and butterflies on the two blocks in place, `decay` per frame.
    void process_stage(float const* decay, float* right, float* left, std::uint32_t count) noexcept;
};

extern template struct engine<algorithm::ambience, float16>;
extern template struct engine<algorithm::ambience, float32>;

} // namespace qelm::turbozerb
