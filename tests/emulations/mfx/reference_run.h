#pragma once

// An MFX program on the float engine beside a reference of it. Two units set alike take the same device
// frames: one runs the plug-in's runner, the other the same frame (smoothing, predelay, quantiser, LFO
// bank) with the reference in the program's place, on memory and allpass words of its own. The outputs
// and, at the end, the memories must agree bit for bit:
//
//     auto const r = mfx_reference::compare({.program = 0}, mfx_reference::noise(4096), reference);
//     EXPECT_EQ(r.first_difference, r.frames) << r;

#include "emulations/unit_rig.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

namespace mfx_reference {

using qelm::sarvek::device;

struct setting {
    int program = 0; // the choice index
    int mode = 8;    // "Full Float": the program's input is the conditioned input as it is
    int modtype = 0; // "Allp/Mod1": every modulated read through the allpass words
    float mod_amount = 100.0f;
    float mod_rate = 100.0f;
    float size = 100.0f;
};

struct outcome {
    std::size_t frames = 0;
    std::size_t first_difference = 0; // `frames` when every output agrees
    unit_rig::stereo ours{}, theirs{};
    bool memories_agree = false;
    bool moved = false; // some output was not 0
};

inline std::ostream& operator<<(std::ostream& os, outcome const& o)
{
    os << "first difference at device frame " << o.first_difference << " of " << o.frames;
    if (o.first_difference < o.frames)
        os << ": ours (" << o.ours[0] << ", " << o.ours[1] << "), reference (" << o.theirs[0] << ", " << o.theirs[1] << ")";
    return os << (o.memories_agree ? "" : "; the memories differ") << (o.moved ? "" : "; silent");
}

// Noise that fills the 16-bit scale without clipping, the same for every caller.
inline std::vector<float> noise(std::size_t frames, unsigned seed = 112, float level = 0.45f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> x(frames);
    for (auto& v : x)
        v = d(generator);
    return x;
}

// `reference(u, reader, context, in)` gives the output pair of one device sample on the float memory.
template <class Reference>
outcome compare(setting const& s, std::vector<float> const& inputs, Reference&& reference)
{
    using namespace qelm::sarvek;
    unit_rig::rig<device::mfx> ours, theirs;
    for (auto* r : {&ours, &theirs}) {
        (*r)->set_mod_rate(s.mod_rate);
        r->program(s.program).mode(s.mode).modtype(s.modtype).mod_amount(s.mod_amount).size(s.size).predelay(0.0f).clear_dc();
    }
    outcome o;
    o.frames = inputs.size();
    o.first_difference = inputs.size();
    auto const dispatch = [&reference](auto& u, auto& reader, auto& context, float in) { return reference(u, reader, context, in); };
    std::vector<float> frames(2 * device_block_frames);
    for (std::size_t at = 0; at < inputs.size(); at += device_block_frames) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(device_block_frames, inputs.size() - at));
        std::vector<float> const chunk(inputs.begin() + static_cast<std::ptrdiff_t>(at),
                                       inputs.begin() + static_cast<std::ptrdiff_t>(at + n));
        auto const mine = ours.run(chunk);
        for (unsigned i = 0; i < n; ++i)
            frames[2 * i] = frames[2 * i + 1] = chunk[i];
        run_frame<float_engine>(theirs.unit(), frames.data(), n, theirs.words_float().data(), dispatch);
        for (unsigned i = 0; i < n && o.first_difference == o.frames; ++i) {
            unit_rig::stereo const other{frames[2 * i], frames[2 * i + 1]};
            o.moved = o.moved || mine[i][0] != 0.0f || mine[i][1] != 0.0f;
            if (std::memcmp(&mine[i], &other, sizeof other) != 0) {
                o.first_difference = at + i;
                o.ours = mine[i];
                o.theirs = other;
            }
        }
    }
    o.memories_agree = std::memcmp(ours.words_float().data(), theirs.words_float().data(),
                                   ours.words_float().size() * sizeof(float)) == 0;
    return o;
}

} // namespace mfx_reference
