#pragma once

// "Ping Pong": one recirculating loop of three groups (equaliser, injection, modulated allpass, delay,
// nested allpass pair, delay) closed by a 196-frame delay. The mono sum enters at group 1, the left
// channel at group 2 and the right at group 3; the left output is tapped in group 2 and the right in
// group 3, so an echo alternates between the sides. Of the table's allpass gains only the three inner
// ones (records 10, 16, 22) are used as they stand: the others follow the controls while running.

#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/output_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::array<block_spec, 27> ping_pong_table{{
    onepole{20132660, 1},  // 0: left input high cut, 0.15
    onepole{132204464, 0}, // 1: left input low cut, 0.985
    onepole{20132660, 1},  // 2: right input high cut
    onepole{132204464, 0}, // 3: right input low cut
    allpass{173, 0, 67108864, interpolation::fractional}, // 4: left input diffuser
    allpass{173, 0, 67108864, interpolation::fractional}, // 5: right input diffuser
    three_band_eq{{}, 2},                                  // 6: group 1
    allpass{634, 33, -67108864, interpolation::fractional},
    mod_delay{797, 0, interpolation::fractional},
    allpass{787, 0, -67108864, interpolation::fractional},  // 9: outer allpass of the pair
    allpass{474, 0, -40265320, interpolation::fractional},  // 10: inner allpass, -0.3
    mod_delay{1051, 0, interpolation::fractional},
    three_band_eq{{}, 2}, // 12: group 2
    allpass{945, 26, 63753420, interpolation::fractional},
    mod_delay{1237, 0, interpolation::fractional}, // 14: the left output's tap
    allpass{1191, 0, 63753420, interpolation::fractional},
    allpass{689, 0, -38252052, interpolation::fractional}, // 16: inner allpass, -0.285
    mod_delay{1571, 0, interpolation::fractional},
    three_band_eq{{}, 2}, // 18: group 3
    allpass{1568, 29, -60397976, interpolation::fractional},
    mod_delay{2011, 0, interpolation::fractional}, // 20: the right output's tap
    allpass{1998, 0, 60397976, interpolation::fractional},
    allpass{1166, 0, 36238788, interpolation::fractional}, // 22: inner allpass, +0.27
    mod_delay{2617, 0, interpolation::fractional},
    fixed_delay{195, 1}, // 24: the loop's closing delay, read at its full 196 words
    allpass{171, 0, 93952408, interpolation::fractional}, // 25: left output diffuser
    allpass{175, 0, 93952408, interpolation::fractional}, // 26: right output diffuser
}};


// block[i] = -block[i] for the first `count` floats, by the sign bit alone: +0 becomes -0 and a NaN
// keeps its payload.
void negate_float(float* block, std::size_t count) noexcept;

inline constexpr std::size_t ping_pong_line_count = 20;

// The three equalisers' settings from lf and hf (0 to 1), in single precision: the low split and the
// low and high gains are shared, the high split is each group's own.
struct ping_pong_tone {
    float low_coef;
    float low_gain;
    float high_gain;
    std::array<float, 3> high_coef; // records 6, 12, 18
};
[[nodiscard]] ping_pong_tone ping_pong_tone_of(float lf, float hf) noexcept;

// The engines of the three modes. The float ones differ only in their lines' words; "16-bit fixed" runs
// the same stages in q27 with integer laws of its own.
template <class M>
struct engine<algorithm::ping_pong, M> {
    using word = typename M::word;
    using sample = sample_of<word>;
    using frame = std::conditional_t<std::is_same_v<M, fixed16>, q27_frame, float_frame>;

    // Lines in table order (records 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19 to 26).
    std::array<delay_line<word>, ping_pong_line_count> lines{};
    std::array<sample, 4> input_states{};             // records 0 to 3
    std::array<sample, 3> interpolation_states{};     // records 7, 13, 19
    std::array<std::array<sample, 2>, 3> eq_states{}; // records 6, 12, 18
    lfo_bank lfo;
    output_filter filter;

    // Takes the lines from the front of `memory` (zeroed, suitably aligned) in table order.
    void carve(std::byte* memory) noexcept;

    // Runs `count` (1 to 32) frames in place; the decay entries become the decay gain and the
    // character entries the output diffusion gain.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

extern template struct engine<algorithm::ping_pong, fixed16>;
extern template struct engine<algorithm::ping_pong, float16>;
extern template struct engine<algorithm::ping_pong, float32>;

} // namespace qelm::turbozerb
