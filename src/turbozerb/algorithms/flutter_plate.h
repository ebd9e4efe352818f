#pragma once

// "FlutterPlate": a stereo plate. The input enters as mid and side, each through a one-pole band limit
// and three allpasses, and is injected into a tank of four lanes that an orthogonal 4 x 4 mix couples
// twice per pass, with nested allpasses, plain delays, a three-band damping equaliser per lane, two
// LFO-swung delays and four closing delays that feed the next pass. The output is tapped from two of the
// closing delays and diffused; on the way two long allpasses, swung in opposite directions by one LFO
// (the flutter), are faded in by the mod setting.
//
// The three engines share one network; the number mode decides the arithmetic (q27 with floored products
// on companded words, or single precision on packed or plain float words). Every line is read before it
// is written in a call, and every block read reaches at least a block back, except four lines shorter
// than a block, which run frame by frame; so the output of a call depends only on what the lines held
// before it, and a block cut anywhere gives the same stream.

#include "turbozerb/algorithms/flutter_plate_description.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

template <class M>
struct engine<algorithm::flutter_plate, M> {
    using word = typename M::word;
    using sample = sample_of<word>;
    using frame = std::conditional_t<std::is_same_v<M, fixed16>, q27_frame, float_frame>;

    lfo_bank lfo;
    output_filter filter;
    // One line per record; records without memory keep an empty one.
    std::array<delay_line<word>, flutter_plate_records> lines{};
    // The last output of the interpolated reads of records 6, 8, 47 and 53.
    std::array<sample, 4> interpolation{};
    // The one-pole states of records 7, 9, 12, 13, 17 and 18.
    std::array<sample, 6> onepoles{};
    // The two lowpass states of each damping equaliser, records 35 to 38.
    std::array<std::array<sample, 2>, 4> equalisers{};

    // Cuts the lines from `memory` in record order and clears them; returns the first word left over.
    std::byte* carve(std::byte* memory) noexcept;

    // Runs `count` (1 to 32) frames in place: each frame's input is read before its output is written.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* tone) noexcept;
};

extern template struct engine<algorithm::flutter_plate, fixed16>;
extern template struct engine<algorithm::flutter_plate, float16>;
extern template struct engine<algorithm::flutter_plate, float32>;

} // namespace qelm::turbozerb
