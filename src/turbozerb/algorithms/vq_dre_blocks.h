#pragma once

// The pieces the "Vq Dre" algorithms are built from, each written once over the sample type S of the
// mode (q27 on companded16 lines, float on packed_float16 or float lines):
// - the frame head: the LFO lanes scaled by the mod stream and the mono input at 1/64 of the two
//   channels' sum;
// - the comb loop: the comb's line read (swept through the allpass interpolator where the record has
//   a depth), scaled by the signed decay gain, damped by the three-band equaliser, the input added and
//   the result written back;
// - the tapped line: taps read at fixed delays, scaled and dealt in turn to the buses, then the line
//   written with its feed;
// - the diffusers: allpass records on a bus in place, plain or swept;
// - the character delays: a line of the input read at delay + depth x character through the
//   interpolator, either fused frame by frame with the write or read whole before it;
// - `character_bump`, 0.4 (1 - (2c - 1)^2), and the blend of a bus towards its character delay.
// Every line is read a whole block before it is written: the shortest read here lies 32 frames back.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/multitap_stage.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"
#include "turbozerb/lfo_bank.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb::dre {

template <class S>
using block = std::array<S, largest_engine_block>;

// A line read through the allpass interpolator, with the interpolator's last output (0 when set up).
template <class W>
struct swept_line {
    sample_of<W> state{};
    delay_line<W> line;
};

// ---- table records ----

// A tapped-line record of `N` taps: tap j at taps[j] with gains[j], dealt to `outputs` buses; its line
// is as long as its longest tap.
template <std::size_t N>
[[nodiscard]] constexpr multitap_line tapped_record(std::array<std::uint16_t, N> const& taps,
    std::array<q27, N> const& gains, std::uint32_t outputs) noexcept
{
    static_assert(N <= max_taps);
    multitap_line r{};
    for (std::size_t j = 0; j < N; ++j) {
        r.taps[j] = taps[j];
        r.gains[j] = gains[j];
    }
    r.tap_count = N;
    r.outputs = outputs;
    r.length = 0;
    return r;
}

inline constexpr q27 eighth = 16777216;          // 1/8, the tap gain of every tapped line
inline constexpr q27 diffuser_gain = -93952408;  // -0.7 in single precision, times 2^27

// A per-frame stream of a call, read in the mode's number form.
template <class S>
[[nodiscard]] S const* stream(stream_block const& b) noexcept
{
    if constexpr (std::is_same_v<S, q27>)
        return b.q27s.data();
    else
        return b.floats.data();
}

// ---- frame head ----

// The engine is mono at its input: 1/64 of the wrapped sum, floored by the shift, or of the float sum.
[[nodiscard]] inline q27 mono(q27_frame f) noexcept { return wrap_add(f.left, f.right) >> 6; }
[[nodiscard]] inline float mono(float_frame f) noexcept { return (f.left + f.right) * 0.015625f; }

// Per frame: the four lanes step before they are read, the first `Lanes` become lane x mod[i]; the
// other lanes step and feed nothing.
template <std::size_t Lanes, class Frame, class S>
void head(lfo_bank& lfo, Frame const* frames, std::uint32_t count, S const* mod, std::array<block<S>, Lanes>& lanes,
    S* input) noexcept
{
    static_assert(Lanes <= 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<S, 4> const w = mode_steps::next_lfo_values<S>(lfo);
        for (std::size_t k = 0; k < Lanes; ++k)
            lanes[k][i] = mode_steps::scale(w[k], mod[i]);
        input[i] = mono(frames[i]);
    }
}

// ---- filters on table coefficients ----

inline void lowpass(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept
{
    onepole_lowpass_q27(out, in, count, a, state);
}
inline void lowpass(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_lowpass_q27coef(out, in, count, a, state);
}
inline void highpass(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept
{
    onepole_highpass_q27(out, in, count, a, state);
}
inline void highpass(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_highpass_q27coef(out, in, count, a, state);
}

// ---- per-call laws ----

// The equaliser of a call from its laws in single precision: the first (high) split's coefficient, the
// second (low) split's, the low and the high band's gains; the mid band passes at exactly one.
template <class S>
[[nodiscard]] three_band_settings<S> equaliser(float first_split, float second_split, float low_gain,
    float high_gain) noexcept
{
    return {mode_steps::coefficient<S>(second_split), mode_steps::coefficient<S>(first_split),
        mode_steps::coefficient<S>(low_gain), mode_steps::table_gain<S>(q27_one), mode_steps::coefficient<S>(high_gain)};
}

// ---- block steps ----

inline void add_into(q27* destination, q27 const* source, std::uint32_t count) noexcept
{
    accumulate_q27(destination, source, count);
}
inline void add_into(float* destination, float const* source, std::uint32_t count) noexcept
{
    accumulate_float(destination, source, count);
}

// The comb loop: `path` = the comb's read x `gain` (with its sign), equalised, plus `input`, and that
// is what the comb's line receives. A record with a depth is swept by `modulation` through the
// interpolator; one without is read at its delay.
template <class W>
void comb_loop(swept_line<W>& comb_line, comb const& record, sample_of<W>* path, std::uint32_t count,
    sample_of<W> gain, three_band_settings<sample_of<W>> const& eq, std::array<sample_of<W>, 2>& eq_state,
    sample_of<W> const* input, sample_of<W> const* modulation) noexcept
{
    if (record.mod != 0)
        comb_line.line.read_interpolated(path, count, record.delay, record.mod, comb_line.state, modulation);
    else
        comb_line.line.read(path, count, record.delay);
    for (std::uint32_t i = 0; i < count; ++i)
        path[i] = mode_steps::scale(path[i], gain);
    mode_steps::equalise(path, count, eq, eq_state);
    add_into(path, input, count);
    comb_line.line.write(path, count);
}

// The tapped line: tap j read at its delay, times its gain, added into bus j mod the record's output
// count (at most `Buses`); then `feed` written into the line. Every tap reads what the line received
// exactly its delay earlier.
template <class W, std::size_t Buses>
void tapped_line(delay_line<W>& line, multitap_line const& record, sample_of<W> const* feed, std::uint32_t count,
    std::array<sample_of<W>*, Buses> const& buses) noexcept
{
    block<sample_of<W>> tap;
    std::uint32_t const outputs = std::clamp<std::uint32_t>(record.outputs, 1, Buses);
    std::uint32_t const taps = std::min<std::uint32_t>(record.tap_count, max_taps);
    for (std::uint32_t j = 0; j < taps; ++j) {
        line.read(tap.data(), count, record.taps[j]);
        multitap_stage_detail::accumulate_tap(buses[j % outputs], tap.data(), record.gains[j], count);
    }
    line.write(feed, count);
}

// An unmodulated allpass record on `x` in place: its line read at the delay, the node written back.
template <class W>
void diffuse(delay_line<W>& line, allpass const& record, sample_of<W>* x, std::uint32_t count) noexcept
{
    mode_steps::allpass_record_over(line, x, count, record.delay,
        mode_steps::constant(mode_steps::table_gain<sample_of<W>>(record.gain)));
}

// A swept allpass record: its line read at delay + depth x modulation through the interpolator.
template <class W>
void swept_diffuse(swept_line<W>& s, allpass const& record, sample_of<W>* x, std::uint32_t count,
    sample_of<W> const* modulation) noexcept
{
    block<sample_of<W>> d;
    s.line.read_interpolated(d.data(), count, record.delay, record.mod, s.state, modulation);
    mode_steps::allpass_over(x, d.data(), count, mode_steps::constant(mode_steps::table_gain<sample_of<W>>(record.gain)));
    s.line.write(d.data(), count);
}

// The character delay, fused: per frame the interpolated read at delay + depth x character[i], then
// input[i] written. Its delay is never shorter than a block, so this equals `character_delay`.
template <class W>
void character_delay_by_frame(swept_line<W>& s, mod_delay const& record, sample_of<W>* out,
    sample_of<W> const* input, sample_of<W> const* character, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        s.line.read_interpolated(out + i, 1, record.delay, record.mod, s.state, character + i);
        s.line.write(input + i, 1);
    }
}

// The character delay as one block read, then one block write of the input.
template <class W>
void character_delay(swept_line<W>& s, mod_delay const& record, sample_of<W>* out, sample_of<W> const* input,
    sample_of<W> const* character, std::uint32_t count) noexcept
{
    s.line.read_interpolated(out, count, record.delay, record.mod, s.state, character);
    s.line.write(input, count);
}

// How much of the character delay a bus takes: 0.4 (1 - (2c - 1)^2), 0 at character 0 and 1, 0.4 at
// 0.5. In q27 the square is exact in 64 bits and floored, the product with 0.4 floored.
[[nodiscard]] constexpr q27 character_bump_q27(q27 c) noexcept
{
    constexpr q27 two_fifths = 53687091;
    q27 const u = wrap_sub(wrap_add(c, c), q27_one);
    auto const square = static_cast<q27>((static_cast<std::int64_t>(u) * u) >> 27);
    return q27_mul(wrap_sub(q27_one, square), two_fifths);
}

[[nodiscard]] constexpr float character_bump_float(float c) noexcept
{
    float s = c + c;
    s = s + -1.0f;
    s = s * s;
    s = s * 0.4f;
    return 0.4f - s;
}

inline void character_bump(q27* out, q27 const* character, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = character_bump_q27(character[i]);
}
inline void character_bump(float* out, float const* character, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = character_bump_float(character[i]);
}

// bus = bus + (dry - bus) x bump: in q27 two floored products, (1 - bump) bus + bump dry; at bump 0
// the bus passes bit for bit.
template <class S>
void blend(S* bus, S const* dry, S const* bump, std::uint32_t count) noexcept
{
    mode_steps::crossfade(bus, dry, bump, count);
}

} // namespace qelm::turbozerb::dre
