#pragma once

// "Room": a ring of twelve nested-allpass sections (see room_section.h) fed by the two filtered inputs
// and their mean, every link scaled by the decay gain, three links through a three-band equaliser whose
// high band follows the decay, three outer allpasses swept by parabolic LFOs, and a character crossfade
// between two pairings of four tap sums. One template serves the three number modes; the q27 and the
// float arithmetic keep their own input stage and output stage, and share the ring.
//
// The modes differ in one injection on purpose: "16-bit fixed" adds the mean of the inputs before the
// eleventh section, the float modes subtract it there. So with equal inputs the eleventh section's taps
// (the earliest of all) carry opposite signs in the two kinds of mode.

#include "turbozerb/algorithms/room_section.h"
#include "turbozerb/algorithms/room_table.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The equalisers' settings of one call, in single precision from lf, hf (0 to 1) and the call's first
// decay gain: the lower split and the low gain are shared, the upper split is each equaliser's own, the
// mid gain is 1 and the high gain follows the decay.
struct room_equaliser_laws {
    float low_split;
    float low_gain;
    std::array<float, 3> high_split;
    float high_gain;
};

[[nodiscard]] constexpr room_equaliser_laws room_laws(float lf, float hf, float first_decay_gain) noexcept
{
    float const hsq = hf * hf;
    return {
        (lf * lf) * 0.1f + 0.8f,
        lf * 0.245f + 0.75f,
        {0.9f - hsq * 0.4f, 0.93f - hsq * 0.4f, hsq * -0.45f + 0.95f},
        first_decay_gain * 0.05f + (hsq * 0.35f + 0.6f),
    };
}

// The three equalisers' settings of one call (record 7, 20, 33): in q27, each law rounded half away
// from zero, or in single precision as they are. The second argument picks the form.
[[nodiscard]] std::array<three_band_settings<q27>, 3> room_equaliser_settings(room_equaliser_laws const& l,
    q27) noexcept;
[[nodiscard]] std::array<three_band_settings<float>, 3> room_equaliser_settings(room_equaliser_laws const& l,
    float) noexcept;

template <class M>
struct room_engine {
    using word = typename M::word;
    using sample = sample_of<word>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;
    using frame = std::conditional_t<fixed, q27_frame, float_frame>;

    // Records 0 to 3: the two inputs' lowpass and highpass states.
    std::array<sample, 4> input_filters{};
    // The allpass interpolators of the three modulated outer reads.
    std::array<sample, 3> interpolators{};
    std::array<room_section_lines<word>, room_sections> sections{};
    std::array<std::array<sample, 2>, 3> equalisers{};
    lfo_bank lfo;
    output_filter filter;

    // The words of record `record`'s line, as it is carved and as far back as its end is read.
    [[nodiscard]] static constexpr std::uint32_t block_memory_size(std::uint32_t record) noexcept
    {
        return turbozerb::block_memory_size(room_description[record]);
    }

    // Takes the 36 lines from `memory` (zeroed, room for every line) back to back in table order.
    void carve(std::byte* memory) noexcept;

    // Reverberates `count` frames (1 to 32) in place; lf_hf points at lf then hf.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* lf_hf) noexcept;
};

extern template struct room_engine<fixed16>;
extern template struct room_engine<float16>;
extern template struct room_engine<float32>;

template <>
struct engine<algorithm::room, fixed16> : room_engine<fixed16> {};
template <>
struct engine<algorithm::room, float16> : room_engine<float16> {};
template <>
struct engine<algorithm::room, float32> : room_engine<float32> {};

} // namespace qelm::turbozerb
