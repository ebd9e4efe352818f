#pragma once

// A unit's program beside a reference of it. Two units set alike take the same device frames: one runs
// the plug-in's runner, the other the same frame (smoothing, predelay, quantiser, LFO bank, MV2's program
// LFOs and feedback) with the reference in the program's place, on memory and allpass words of its own.
// The outputs must agree bit for bit and, at the end, the memories word for word:
//
//     auto const r = reference_run::compare<device::mv2>({.program = 45}, noise,
//         [&](auto& u, auto& reader, auto& context, auto in) { return reference(reader, context, u.write_pos, in); });
//     EXPECT_EQ(r.first_difference, r.frames) << r;

#include "emulations/unit_rig.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

namespace reference_run {

using qelm::sarvek::device;

struct setting {
    int program = 0;     // the unit's program index
    int mode = 8;        // "Full Float": the program's x as the frame conditions it
    int modtype = 0;     // "Allp/Mod1": every modulated read through the allpass words
    float mod_amount = 100.0f;
    float mod_rate = 100.0f;
    float size = 100.0f;
};

struct outcome {
    std::size_t frames = 0;
    std::size_t first_difference = 0; // `frames` when every output agrees
    unit_rig::stereo ours{}, theirs{};
    bool memories_agree = false;
    std::size_t first_word_difference = 0; // the memory's size when every word agrees
    float our_word = 0.0f, their_word = 0.0f;
    bool moved = false; // some output was not 0
};

inline std::ostream& operator<<(std::ostream& os, outcome const& o)
{
    os << "first difference at device frame " << o.first_difference << " of " << o.frames;
    if (o.first_difference < o.frames)
        os << ": ours (" << o.ours[0] << ", " << o.ours[1] << "), reference (" << o.theirs[0] << ", " << o.theirs[1] << ")";
    if (!o.memories_agree)
        os << "; the memories differ first at word " << o.first_word_difference << ": ours " << o.our_word
           << ", reference " << o.their_word;
    return os;
}

// Noise that fills the 16-bit scale without clipping, the same for every caller.
inline std::vector<float> noise(std::size_t frames, unsigned seed = 112, float level = 0.45f)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> x(frames);
    for (auto& v : x)
        v = d(gen);
    return x;
}

template <device Unit, class Reference>
outcome compare(setting const& s, std::vector<float> const& inputs, Reference&& reference)
{
    using namespace qelm::sarvek;
    unit_rig::rig<Unit> ours, theirs;
    for (auto* r : {&ours, &theirs}) {
        (*r)->set_mod_rate(s.mod_rate);
        r->program(s.program).mode(s.mode).modtype(s.modtype).mod_amount(s.mod_amount).size(s.size).predelay(0.0f).clear_dc();
    }
    outcome o;
    o.frames = inputs.size();
    o.first_difference = inputs.size();
    auto const dispatch = [&reference](auto& u, auto& reader, auto& context, auto in) { return reference(u, reader, context, in); };
    std::vector<float> frames(2 * device_block_frames);
    for (std::size_t at = 0; at < inputs.size(); at += device_block_frames) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(device_block_frames, inputs.size() - at));
        std::vector<float> const chunk(inputs.begin() + static_cast<std::ptrdiff_t>(at),
                                       inputs.begin() + static_cast<std::ptrdiff_t>(at + n));
        auto const mine = ours.run(chunk);
        for (unsigned i = 0; i < n; ++i)
            frames[2 * i] = frames[2 * i + 1] = chunk[i];
        if (theirs.integer_memory())
            run_frame<int16_engine>(theirs.unit(), frames.data(), n, theirs.words16().data(), dispatch);
        else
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
    // Words by value: a sum that the program negates as a whole and one that it forms from negated
    // terms store zeros of opposite sign, which no later sum or output tells apart.
    auto const first_difference = [&o](auto a, auto b) {
        o.first_word_difference = a.size();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) {
                o.first_word_difference = i;
                o.our_word = static_cast<float>(a[i]);
                o.their_word = static_cast<float>(b[i]);
                break;
            }
        }
        o.memories_agree = o.first_word_difference == a.size();
    };
    if (ours.integer_memory())
        first_difference(ours.words16(), theirs.words16());
    else
        first_difference(ours.words_float(), theirs.words_float());
    return o;
}

} // namespace reference_run
