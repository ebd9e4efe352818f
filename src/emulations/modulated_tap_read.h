#pragma once

// The modulated read that the programs of all three units (MV1, MV2, MFX) take from their delay memory:
// a read point swept by one output of the unit's LFO bank and interpolated as the modtype says, on either
// engine (32768 signed 16-bit words, or 32768 floats), every index masked to 15 bits. A tap is four
// constants: the length factor N, the base offset B, the LFO output k and whether that output is used
// inverted. The read sits max(1, size x N / 2^16) words below `write_pos` + B and moves up toward B by
// less than an eighth of that and less than 210 words as the LFO and the depth say.
//
// How the unit calls it:
// - Once per block the runner takes `make_tap_reader<Word>(modtype, allpass_state, lfo_out, write_pos)`:
//   the interpolation of the committed modtype and, for the allpass kind, the 128 words of
//   `allpass_state` without a throwing access. A reader that is not `usable` (an allpass modtype whose
//   state is not 128 words of the engine's type, which a prepared unit never has) means a silent block:
//   the runner puts out zeros and runs nothing.
// - Per device sample the runner sets its run context (`mod_depth`, `size`, `memory`, `allpass_slot` = 0)
//   and steps the LFO bank; the program then reads in its fixed order, each read
//   `modulated_tap_read<N, B, k, inverted>(reader, context)`, or `read_tap(reader, context, tap{...})`
//   for a read the program performs in place (the same arithmetic with its constants folded in).
// - Each read in the allpass kind takes the next allpass slot; the other kinds leave the slot counter
//   alone. The reader holds pointers to the unit's `lfo_out` and `write_pos`, so one reader serves the
//   whole block while they change from sample to sample.
//
// A test build traces every read by giving the reader a trace type whose `record` keeps the tap's
// constants and its slot; the plug-in's readers carry `no_tap_trace`, whose empty `record` compiles away.

#include "emulations/program_inline.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

namespace qelm::sarvek {

inline constexpr std::uint32_t delay_words = 32768;
inline constexpr std::uint32_t delay_mask = delay_words - 1;
// The most reads a program takes in one device sample is 98, so 128 slots never run out.
inline constexpr std::uint32_t allpass_slots = 128;
inline constexpr std::uint64_t excursion_cap_words = 210;

enum class tap_kind : std::uint8_t { allpass, cubic, linear, hold };

// "Allp" (0 to 7), "Spline" (8 to 15), "Lerp" (16 to 23), and hold for "Zohl" and every value above it.
[[nodiscard]] constexpr tap_kind tap_kind_for(std::uint8_t modtype) noexcept
{
    if (modtype <= 7)
        return tap_kind::allpass;
    switch (modtype & ~7u) {
    case 8: return tap_kind::cubic;
    case 16: return tap_kind::linear;
    default: return tap_kind::hold;
    }
}

struct tap {
    std::uint32_t n;  // length factor
    std::int32_t b;   // base offset from `write_pos`, taken modulo 32768
    std::uint8_t k;   // LFO output 0 to 3
    bool inverted;    // 65535 - lfo_out[k]
};

// Where one read lands, in unsigned 64-bit arithmetic: the line's length, the excursion's limit, the whole
// words of excursion and its fraction (2^-32 words), and the first word read.
struct tap_point {
    std::uint64_t length;
    std::uint64_t cap;
    std::uint64_t excursion;
    std::uint32_t fraction;
    std::uint32_t index;
};

[[nodiscard, QELM_PROGRAM_INLINE]] constexpr tap_point locate_tap(tap t, std::uint64_t size, std::uint64_t depth,
                                                                  std::uint32_t write_pos, std::uint32_t lfo) noexcept
{
    std::uint64_t a = size * t.n;
    if (a < 0x10001u)
        a = 0x10000u;
    std::uint64_t const length = a >> 16;
    std::uint64_t const cap = (a >> 19) < excursion_cap_words ? (a >> 19) : excursion_cap_words;
    std::uint64_t const v = t.inverted ? (lfo ^ 0xffffu) : lfo;
    std::uint64_t const x = v * depth * cap;
    std::uint64_t const excursion = x >> 32;
    auto const index = static_cast<std::uint32_t>(write_pos + static_cast<std::uint32_t>(excursion) -
                                                  static_cast<std::uint32_t>(length) + static_cast<std::uint32_t>(t.b)) &
                       delay_mask;
    return {length, cap, excursion, static_cast<std::uint32_t>(x), index};
}

// The allpass coefficient (phi - 0.418) / (2.418 - phi) in 16.16 for phi = g / 65536, truncated toward
// zero: -11329 at g = 0, 0 at 27394, 26897 at 65535. The numerator passes 2^31 from g = 60162, so it is
// formed in 64 bits.
[[nodiscard]] constexpr std::int32_t allpass_coefficient(std::uint32_t g) noexcept
{
    std::int64_t const numerator = (static_cast<std::int64_t>(g) - 27394) * 65536;
    return static_cast<std::int32_t>(numerator / (158466 - static_cast<std::int64_t>(g)));
}

// First-order allpass between x0 and x1 in Q16: y = x0 + c x1 - c s, with s the slot's previous output.
// The sum wraps in 32 bits (it can pass full scale) and is floored by the shift; y is stored back.
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t allpass_interpolate(std::int16_t x0, std::int16_t x1,
                                                                           std::uint32_t fraction,
                                                                           std::int16_t& slot) noexcept
{
    std::int32_t const c = allpass_coefficient(fraction >> 16);
    std::uint32_t const sum = (static_cast<std::uint32_t>(x0) << 16) + static_cast<std::uint32_t>(c * x1) -
                              static_cast<std::uint32_t>(c * slot);
    std::int32_t const y = static_cast<std::int32_t>(sum) >> 16;
    slot = static_cast<std::int16_t>(y);
    return y;
}

// The same filter on floats, from the fraction's complement d = 1 - f (rounded once):
// ((x1 - s) (0.582 - d)) / (d + 1.418) + x0, in that order.
[[nodiscard, QELM_PROGRAM_INLINE]] inline float allpass_interpolate(float x0, float x1, std::uint32_t fraction,
                                                                    float& slot) noexcept
{
    float const d = static_cast<float>((std::uint64_t{1} << 32) - fraction) * 0x1p-32f;
    float const y = ((x1 - slot) * (0.582f - d)) / (d + 1.418f) + x0;
    slot = y;
    return y;
}

// Catmull-Rom between y1 (fraction 0) and y2 (fraction 1) in single precision, in this grouping; the
// fraction rounds once, to 1.0 from 2^32 - 128 up.
[[nodiscard, QELM_PROGRAM_INLINE]] inline float cubic_interpolate(float y0, float y1, float y2, float y3,
                                                                  std::uint32_t fraction) noexcept
{
    float const t = static_cast<float>(fraction) * 0x1p-32f;
    float const t2 = t * t;
    float const a = (y3 - y0) + (y1 - y2) * 3.0f;
    float const p = ((y2 - y0) + a * t2) * t;
    float const q = ((4.0f * y2 - y3) + (-5.0f * y1 + 2.0f * y0)) * t2;
    return (p + q) * 0.5f + y1;
}

// floor(((2^32 - f) x0 + f x1) / 2^32), exact in signed 64 bits.
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t linear_interpolate(std::int16_t x0, std::int16_t x1,
                                                                          std::uint32_t fraction) noexcept
{
    std::int64_t const sum =
        static_cast<std::int64_t>((std::uint64_t{1} << 32) - fraction) * x0 + static_cast<std::int64_t>(fraction) * x1;
    return static_cast<std::int32_t>(sum >> 32);
}

// x0 + f (x1 - x0) in the 64-bit significand of long double, rounded once to float.
[[nodiscard, QELM_PROGRAM_INLINE]] inline float linear_interpolate(float x0, float x1, std::uint32_t fraction) noexcept
{
    long double const t = static_cast<long double>(fraction) * 0x1p-32L;
    long double const from = x0;
    return static_cast<float>(from + t * (static_cast<long double>(x1) - from));
}

// What a trace keeps of one read: the tap and the allpass slot counter as the read found it.
struct tap_trace_entry {
    std::uint32_t n;
    std::int32_t b;
    std::uint8_t k;
    bool inverted;
    std::uint64_t slot;
};

struct no_tap_trace {
    static constexpr void record(tap_trace_entry const&) noexcept {}
};

// A read's result: a signed 32-bit sample on 16-bit words (a cubic may overshoot 16 bits), a float on floats.
template <class Word>
using tap_sample = std::conditional_t<std::is_floating_point_v<Word>, float, std::int32_t>;

// What a runner takes once per block for its reads.
template <class Word, class Trace = no_tap_trace>
struct tap_reader {
    tap_kind kind = tap_kind::hold;
    bool usable = false;
    Word* allpass_state = nullptr; // the 128 slots in the allpass kind, else null
    std::uint32_t const* lfo_out = nullptr;
    std::uint32_t const* write_pos = nullptr;
    [[no_unique_address]] Trace trace{};
};

// `allpass_state` is the unit's variant of a span of 16-bit words or of floats.
template <class Word, class Trace = no_tap_trace, class WordSpans>
[[nodiscard]] tap_reader<Word, Trace> make_tap_reader(std::uint8_t modtype, WordSpans const& allpass_state,
                                                      std::array<std::uint32_t, 4> const& lfo_out,
                                                      std::uint32_t const& write_pos, Trace trace = {}) noexcept
{
    tap_reader<Word, Trace> reader{tap_kind_for(modtype), true, nullptr, lfo_out.data(), &write_pos, trace};
    if (reader.kind == tap_kind::allpass) {
        auto const* words = std::get_if<std::span<Word>>(&allpass_state);
        reader.usable = words != nullptr && words->size() >= allpass_slots;
        if (reader.usable)
            reader.allpass_state = words->data();
    }
    return reader;
}

// One read with the kind fixed at build time. `Context` is the runner's run context: `mod_depth` and
// `size` (unsigned 16.16), `memory` (32768 words of the reader's type) and `allpass_slot`.
template <tap_kind Kind, class Word, class Trace, class Context>
[[nodiscard, QELM_PROGRAM_INLINE]] inline tap_sample<Word> read_tap_as(tap_reader<Word, Trace>& reader, Context& context,
                                                                       tap t) noexcept
{
    reader.trace.record(tap_trace_entry{t.n, t.b, t.k, t.inverted, context.allpass_slot});
    tap_point const p = locate_tap(t, context.size, context.mod_depth, *reader.write_pos, reader.lfo_out[t.k]);
    Word const* const memory = context.memory;
    auto const word = [memory, &p](std::uint32_t j) { return memory[(p.index + j) & delay_mask]; };
    if constexpr (Kind == tap_kind::allpass) {
        assert(context.allpass_slot < allpass_slots);
        return allpass_interpolate(word(0), word(1), p.fraction, reader.allpass_state[context.allpass_slot++]);
    } else if constexpr (Kind == tap_kind::cubic) {
        float const y = cubic_interpolate(static_cast<float>(word(0)), static_cast<float>(word(1)),
                                          static_cast<float>(word(2)), static_cast<float>(word(3)), p.fraction);
        if constexpr (std::is_floating_point_v<Word>)
            return y;
        else
            return static_cast<std::int32_t>(y); // toward zero, not limited
    } else if constexpr (Kind == tap_kind::linear) {
        return linear_interpolate(word(0), word(1), p.fraction);
    } else {
        return word(0);
    }
}

// One read in the reader's kind (one well-predicted branch: the kind stays for the whole block).
template <class Word, class Trace, class Context>
[[nodiscard, QELM_PROGRAM_INLINE]] inline tap_sample<Word> read_tap(tap_reader<Word, Trace>& reader, Context& context,
                                                                    tap t) noexcept
{
    switch (reader.kind) {
    case tap_kind::allpass: return read_tap_as<tap_kind::allpass>(reader, context, t);
    case tap_kind::cubic: return read_tap_as<tap_kind::cubic>(reader, context, t);
    case tap_kind::linear: return read_tap_as<tap_kind::linear>(reader, context, t);
    case tap_kind::hold: break;
    }
    return read_tap_as<tap_kind::hold>(reader, context, t);
}

// The read of one tap, its four constants fixed at build time.
template <std::uint32_t N, std::int32_t B, unsigned K, bool Inverted, class Word, class Trace, class Context>
[[nodiscard, QELM_PROGRAM_INLINE]] inline tap_sample<Word> modulated_tap_read(tap_reader<Word, Trace>& reader,
                                                                              Context& context) noexcept
{
    static_assert(N > 0 && K < 4);
    return read_tap(reader, context, tap{N, B, static_cast<std::uint8_t>(K), Inverted});
}

} // namespace qelm::sarvek
