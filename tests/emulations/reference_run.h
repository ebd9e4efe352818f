#pragma once

// A unit's program beside a reference of it. Two units set alike take the same device frames: one runs
// the plug-in's runner, the other the same frame (smoothing, predelay, quantiser, LFO bank, MV2's program
// LFOs and feedback) with the reference in the program's place, on memory and allpass words of its own.
// The outputs must agree bit for bit and, at the end, the memories word for word:
//
//     auto const r = reference_run::compare<device::mv2>({.program = 45}, noise,
//         [&](auto& u, auto& reader, auto& context, auto in) { return reference(reader, context, u.write_pos, in); });
//     EXPECT_EQ(r.first_difference, r.frames) << r;
//
// `expect_program_agrees` runs one program so over noise for every mode, modtype and size a test names,
// and `expect_program_agrees_at_range_ends` at the two ends of the size range on filled memories.

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <span>
#include <type_traits>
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
    // The memories compared bit for bit, the sign of a zero included, where the reference forms every
    // word as the program does; else by value (see `compare`).
    bool words_by_bits = false;
    // Both memories start from the same noise rather than cleared (`fill_words`), so that every read
    // returns a line's data from the first frame, whatever its length at this size: a read at another
    // length or a path wired wrong shows at once, where from silence the input would first have to come
    // round the longest path (tens of thousands of frames at 200 %).
    bool filled = false;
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
    return os << (o.moved ? "" : "; silent");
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

// The scale S of a mode's words: 1 in "Full Float", else 32767 with bit 1 set and 4095 with it clear.
inline float word_scale(int mode)
{
    return mode == 8 ? 1.0f : (mode & 2) != 0 ? 32767.0f : 4095.0f;
}

// Noise at the input noise's level on the mode's scale, the same for every caller: whole words on 16
// bits, and on floats values with fractions in every mode, so that the reads interpolate between words
// that are not whole numbers.
template <class Word>
void fill_words(std::span<Word> words, int mode, unsigned seed = 211)
{
    std::mt19937 gen(seed);
    float const level = 0.45f * word_scale(mode);
    std::uniform_real_distribution<float> d(-level, level);
    for (auto& w : words) {
        if constexpr (std::is_floating_point_v<Word>)
            w = d(gen);
        else
            w = static_cast<Word>(std::lround(d(gen)));
    }
}

template <device Unit, class Reference>
outcome compare(setting const& s, std::vector<float> const& inputs, Reference&& reference)
{
    using namespace qelm::sarvek;
    unit_rig::rig<Unit> ours, theirs;
    for (auto* r : {&ours, &theirs}) {
        (*r)->set_mod_rate(s.mod_rate);
        r->program(s.program).mode(s.mode).modtype(s.modtype).mod_amount(s.mod_amount).size(s.size).predelay(0.0f).clear_dc();
        if (s.filled) {
            if (r->integer_memory())
                fill_words(r->words16(), s.mode);
            else
                fill_words(r->words_float(), s.mode);
        }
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
    // With `words_by_bits` every bit counts.
    auto const first_difference = [&o, &s](auto a, auto b) {
        o.first_word_difference = a.size();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (s.words_by_bits ? std::memcmp(&a[i], &b[i], sizeof a[i]) != 0 : !(a[i] == b[i])) {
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

// A reference for the float engine alone: the float modes run on float memory only, so the 16-bit
// branch the frame is built with is never taken.
template <class Reference>
auto floats_only(Reference reference)
{
    return [reference](auto& u, auto& reader, auto& context, auto in) {
        if constexpr (std::is_same_v<decltype(in), float>)
            return reference(u, reader, context, in);
        else
            return qelm::sarvek::output_pair<decltype(in)>{};
    };
}

// The checks of one run: every output bit for bit, the memories word for word, and some output not 0.
inline void expect_agrees(outcome const& r)
{
    EXPECT_EQ(r.first_difference, r.frames) << r;
    EXPECT_TRUE(r.memories_agree) << r;
    EXPECT_TRUE(r.moved);
}

// The unit's program at `index` of its list against `reference(u, reader, context, in)` over `frames`
// device samples of noise with every read modulated at full depth, denormals flushed as on the audio
// thread, for every mode, modtype and size given, in that nesting; from cleared memories, or from
// filled ones.
template <device Unit, class Reference>
void expect_program_agrees(int index, Reference const& reference, std::vector<float> const& sizes, std::size_t frames,
                           std::initializer_list<int> modes, std::initializer_list<int> modtypes, bool filled = false)
{
    juce::ScopedNoDenormals flushed;
    auto const inputs = noise(frames);
    for (int mode : modes) {
        for (int modtype : modtypes) {
            for (float size : sizes) {
                // MV1's and MFX's lists start at program 1, MV2's at its pass-through.
                int const program = Unit == device::mv2 ? index : index + 1;
                SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode << ", modtype " << modtype
                                                << ", size " << size << (filled ? ", filled memory" : ""));
                expect_agrees(compare<Unit>(
                    {.program = index, .mode = mode, .modtype = modtype, .size = size, .filled = filled}, inputs,
                    reference));
            }
        }
    }
}

// The two ends of the size range, 25 % (0x2000) and 200 % (0x10000). A length L(N) = max(1, size x N /
// 2^16) only grows with the size, and at 200 % it is N itself: there, and only there, any two length
// factors give two lengths, so a read with a factor one off (L(3) for L(2), which part only above
// 133 %) reads another word. At 25 % every factor below 16 gives one word, and the modulated reads of
// factors below 64 keep still.
inline std::vector<float> const range_ends{25.0f, 200.0f};

// Frames enough from filled memories: every read takes its line's noise from the first frame, and 256
// frames sweep the modulated reads over many fractions and LFO values and take several allpass states.
inline constexpr std::size_t filled_frames = 256;

// The program at both ends of the size range, each from filled memories, for every mode and modtype.
template <device Unit, class Reference>
void expect_program_agrees_at_range_ends(int index, Reference const& reference, std::initializer_list<int> modes,
                                         std::initializer_list<int> modtypes, std::size_t frames = filled_frames)
{
    expect_program_agrees<Unit>(index, reference, range_ends, frames, modes, modtypes, true);
}

} // namespace reference_run
