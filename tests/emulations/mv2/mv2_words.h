#pragma once

// MV2's integer runner fed exact input words: on the 16-bit scale ("16bit A/D") with the DC blocker held
// open and the predelay at 0 ms, device sample i of a run takes `words[i]` as its quantised input, the
// first one from the predelay ring where the first read finds it. The outputs come back as words.

#include "emulations/unit_rig.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mv2_words {

using word_pair = std::array<std::int32_t, 2>;
using rig = unit_rig::rig<qelm::sarvek::device::mv2>;

constexpr float scale = 32767.0f;

inline std::vector<word_pair> run(rig& r, std::vector<std::int32_t> const& words,
                                  unsigned block = qelm::sarvek::device_block_frames)
{
    r.predelay(0.0f).clear_dc();
    r->dc_coeff = 1.0f;
    auto& ring = r->predelay_ring;
    ring.data[ring.write_index * ring.stride] = static_cast<float>(words.front()) / scale;
    std::vector<float> in;
    for (std::size_t i = 1; i < words.size(); ++i)
        in.push_back(static_cast<float>(words[i]) / scale);
    in.push_back(0.0f);
    std::vector<word_pair> out;
    for (auto const& o : r.run(in, block))
        out.push_back({static_cast<std::int32_t>(std::lround(o[0] * scale)),
                       static_cast<std::int32_t>(std::lround(o[1] * scale))});
    return out;
}

// The same on any engine with the inputs taken as they are: device sample i of a run takes `inputs[i]` as
// its conditioned input (before the mode's quantisation: in "Full Float" the program's x itself), and the
// outputs come back as the runner leaves them, scaled to +-1.
inline std::vector<unit_rig::stereo> run_conditioned(rig& r, std::vector<float> const& inputs,
                                                     unsigned block = qelm::sarvek::device_block_frames)
{
    r.predelay(0.0f).clear_dc();
    r->dc_coeff = 1.0f; // (0 - x) + x: the blocker's state stays 0
    auto& ring = r->predelay_ring;
    ring.data[ring.write_index * ring.stride] = inputs.front();
    std::vector<float> in(inputs.begin() + 1, inputs.end());
    in.push_back(0.0f);
    return r.run(in, block);
}

// The first of a run's words, the rest silent.
inline std::vector<std::int32_t> impulse(std::int32_t word, std::size_t n)
{
    std::vector<std::int32_t> words(n, 0);
    words.front() = word;
    return words;
}

} // namespace mv2_words
