#pragma once

// "Hall": each input scaled to 1/32, filtered and diffused by a short allpass of its own, feeds a ring
// of ten nested-allpass stages (see room_section.h): their mean before stages 1, 5 and 9, the left
// input before stage 3 and the right before stage 7. Every link is scaled by the decay gain, three
// links pass a three-band equaliser, five outer allpasses are swept by four parabolic LFOs (the first
// drives stages 1 and 9 with depths of opposite sign, so one delay grows while the other shrinks), and
// the character crossfades between two pairings of the four tap sums. One template serves the three
// number modes; the float modes differ only in the line word and with it the order of the interpolated
// read's terms.

#include "turbozerb/algorithms/depth_weight.h"
#include "turbozerb/algorithms/hall_table.h"
#include "turbozerb/algorithms/room.h"
#include "turbozerb/algorithms/room_section.h"
#include "turbozerb/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The equalisers' settings of one call in single precision from lf and hf (0 to 1): the lower split,
// the low and the high gain are shared, the upper split is each equaliser's own, the mid gain is 1.
[[nodiscard]] constexpr room_equaliser_laws hall_laws(float lf, float hf) noexcept
{
    float const hsq = hf * hf;
    return {
        (lf * lf) * 0.1f + 0.8f,
        lf * 0.245f + 0.75f,
        {0.65f - hsq * 0.25f, -0.4f * hsq + 0.67f, hsq * -0.3f + 0.61f},
        hsq * 0.75f + 0.25f,
    };
}

template <class M>
struct hall_engine {
    using word = typename M::word;
    using sample = sample_of<word>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    // Records 0, 1, 3 and 4: the two inputs' lowpass and highpass states.
    std::array<sample, 4> input_filters{};
    // Records 2 and 5: the inputs' allpass lines.
    std::array<delay_line<word>, 2> input_lines{};
    // The allpass interpolators of the five modulated outer reads, in stage order.
    std::array<sample, 5> interpolators{};
    std::array<room_section_lines<word>, hall_stages> stages{};
    std::array<std::array<sample, 2>, 3> equalisers{};
    lfo_bank lfo;
    output_filter filter;

    // The words of record `record`'s line, as it is carved and as far back as its end is read.
    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(hall_description[record]);
    }

    // Takes the 32 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place; lf_hf points at lf then hf.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf) noexcept;
};

extern template struct hall_engine<fixed16>;
extern template struct hall_engine<float16>;
extern template struct hall_engine<float32>;

template <>
struct engine<algorithm::hall, fixed16> : hall_engine<fixed16> {};
template <>
struct engine<algorithm::hall, float16> : hall_engine<float16> {};
template <>
struct engine<algorithm::hall, float32> : hall_engine<float32> {};

} // namespace qelm::turbozerb
