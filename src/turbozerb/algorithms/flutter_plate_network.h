#pragma once

// The building blocks of the FlutterPlate network in the arithmetic of each number mode: the per-frame
// control values, the tank's injection and mix, and the line steps (block and frame-by-frame allpasses,
// nests, plain and swung delays) on the engine's lines. Samples are q27 on companded16 lines and floats
// on the two float lines; where the modes differ beyond the word, an overload per sample type says how.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/flutter_plate.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/filter_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb::flutter_plate_net {

constexpr std::uint32_t block_size = largest_engine_block;

template <class S>
using block = std::array<S, block_size>;

// A record's stored gain in the engine's arithmetic: the q27 integer, or its exact single-precision value.
template <class S>
constexpr S table_gain(std::size_t record) noexcept
{
    return mode_steps::table_gain<S>(flutter_plate_description[record].as_allpass.gain);
}

constexpr std::uint32_t delay_of(std::size_t record) noexcept
{
    return flutter_plate_description[record].as_allpass.delay;
}

// The per-frame control values of one call.
template <class S>
struct controls {
    block<S> decay;         // tank feedback gain
    block<S> out_a;         // records 0 and 3
    block<S> out_b;         // records 1, 2, 4, 5
    block<S> flutter;       // records 6 and 8
    block<S> out_c;         // records 10 and 11
    block<S> in_a;          // records 14 and 19
    block<S> in_b;          // records 15, 16, 20, 21
    block<S> lfo_a;         // swing of records 6 and 8
    block<S> wet;           // flutter lanes into the output
    block<S> dry;           // output lanes kept
    block<S> tank_mod_a;    // swing of record 47
    block<S> tank_mod_b;    // swing of record 53
    three_band_settings<S> damping;
};

// The engine's own law constants, the decimals rounded down to q27 (not the table's rounding).
namespace law {
constexpr q27 c0_1 = 13421772;
constexpr q27 c0_21 = 28185722;
constexpr q27 c0_3 = 40265318;
constexpr q27 c0_35 = 46976204;
constexpr q27 c0_4 = 53687091;
constexpr q27 c0_6 = 80530636;
constexpr q27 c_minus_0_6 = -80530637;
constexpr q27 c0_65 = 87241523;
constexpr q27 c0_8 = 107374182;
constexpr q27 c0_985 = 132204462;
} // namespace law

// The damping settings, always formed in single precision from lf and hf.
inline three_band_settings<float> damping_float(float lf, float hf) noexcept
{
    return {lf * lf * 0.05f + 0.9f, 0.61f - hf * hf * 0.12f, lf * 0.09f + 0.9f, 1.0f, hf * 0.28f + 0.6f};
}

inline void fill_controls(controls<float>& c, lfo_bank& lfo, param_streams const& streams, float const* tone,
    std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i) {
        float const ch = streams.character.floats[i];
        float const e = 1.0f - streams.decay.floats[i];
        float const m = streams.mod.floats[i];
        c.out_a[i] = ch * 0.3f + 0.4f;
        c.out_b[i] = ch * -0.6f;
        c.flutter[i] = ch * 0.65f;
        c.out_c[i] = ch * 0.6f;
        c.in_a[i] = ch * 0.1f + 0.4f;
        c.in_b[i] = ch * 0.8f;
        c.decay[i] = e * e * -0.21f + 0.985f;
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        c.lfo_a[i] = parabolic_sine(lfo.phases[0]);
        float const lfo_b = parabolic_sine(lfo.phases[1]);
        float const h = m * 0.35f + -1.0f;
        float const held = h * h;
        auto const [wet, dry] = crossfade_weights_float(1.0f - held, held);
        c.wet[i] = wet;
        c.dry[i] = dry;
        float const x = m + -1.0f;
        float const s = lfo_b * 0.4f * (1.0f - x * x);
        c.tank_mod_a[i] = s + 0.4f;
        c.tank_mod_b[i] = 0.6f - s;
    }
    c.damping = damping_float(tone[0], tone[1]);
}

inline void fill_controls(controls<q27>& c, lfo_bank& lfo, param_streams const& streams, float const* tone,
    std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i) {
        q27 const ch = streams.character.q27s[i];
        q27 const m = streams.mod.q27s[i];
        c.out_a[i] = wrap_add(q27_mul(ch, law::c0_3), law::c0_4);
        c.out_b[i] = q27_mul(ch, law::c_minus_0_6);
        c.flutter[i] = q27_mul(ch, law::c0_65);
        c.out_c[i] = q27_mul(ch, law::c0_6);
        c.in_a[i] = wrap_add(q27_mul(ch, law::c0_1), law::c0_4);
        c.in_b[i] = q27_mul(ch, law::c0_8);
        std::int64_t const e = std::int64_t{q27_one} - streams.decay.q27s[i];
        auto const e_squared = static_cast<q27>((e * e) >> 27);
        c.decay[i] = wrap_sub(law::c0_985, q27_mul(e_squared, law::c0_21));
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        c.lfo_a[i] = parabolic_sine_q27(lfo.phases[0]);
        q27 const lfo_b = parabolic_sine_q27(lfo.phases[1]);
        q27 const h = wrap_sub(q27_mul(m, law::c0_35), q27_one);
        q27 const held = q27_mul(h, h);
        auto const [wet, dry] = crossfade_weights_q27(wrap_sub(q27_one, held), held);
        c.wet[i] = wet;
        c.dry[i] = dry;
        std::int64_t const x = std::int64_t{m} - q27_one;
        q27 const w = wrap_sub(q27_one, static_cast<q27>((x * x) >> 27));
        // The second swing is formed from the negated LFO value, so its floors fall on the other side.
        c.tank_mod_a[i] = wrap_add(q27_mul(q27_mul(lfo_b, law::c0_4), w), law::c0_4);
        c.tank_mod_b[i] = wrap_add(q27_mul(q27_mul(wrap_sub(0, lfo_b), law::c0_4), w), law::c0_6);
    }
    three_band_settings<float> const f = damping_float(tone[0], tone[1]);
    c.damping = {to_q27(f.c0), to_q27(f.c1), to_q27(f.g0), q27_one, to_q27(f.g2)};
}

// The arithmetic that differs between the modes besides the products of the allpass step.
inline allpass_result<q27> allpass_step(q27 x, q27 d, q27 g) noexcept { return allpass_step_q27(x, d, g); }
inline allpass_result<float> allpass_step(float x, float d, float g) noexcept { return allpass_step_float(x, d, g); }

inline void lowpass(q27* lane, std::uint32_t n, q27 a, q27& state) noexcept { onepole_lowpass_q27(lane, lane, n, a, state); }
inline void lowpass(float* lane, std::uint32_t n, q27 a, float& state) noexcept
{
    onepole_lowpass_q27coef(lane, lane, n, a, state);
}
inline void highpass(q27* lane, std::uint32_t n, q27 a, q27& state) noexcept
{
    onepole_highpass_q27(lane, lane, n, a, state);
}
inline void highpass(float* lane, std::uint32_t n, q27 a, float& state) noexcept
{
    onepole_highpass_q27coef(lane, lane, n, a, state);
}
inline void damp(q27* lane, std::uint32_t n, three_band_settings<q27> const& s, std::array<q27, 2>& state) noexcept
{
    three_band_eq_q27(lane, lane, n, s, state);
}
inline void damp(float* lane, std::uint32_t n, three_band_settings<float> const& s, std::array<float, 2>& state) noexcept
{
    three_band_eq_float(lane, lane, n, s, state);
}
inline void apply_gain(q27* lane, q27 const* gain, std::uint32_t n) noexcept { apply_gain_q27(lane, gain, n); }
inline void apply_gain(float* lane, float const* gain, std::uint32_t n) noexcept { apply_gain_float(lane, gain, n); }

// lane += half the injected lane: an arithmetic shift in q27, a product in float.
inline void inject(q27* lane, q27 const* source, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        lane[i] = wrap_add(lane[i], source[i] >> 1);
}
inline void inject(float* lane, float const* source, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        lane[i] = 0.5f * source[i] + lane[i];
}

// The orthogonal mix of the four lanes; in q27 one shift after the sums, never a halving of terms.
inline void tank_mix(q27* l1, q27* l2, q27* l3, q27* l4, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i) {
        q27 const p = wrap_sub(l1[i], l2[i]);
        q27 const q = wrap_sub(l3[i], l4[i]);
        q27 const s = wrap_add(l1[i], l2[i]);
        q27 const r = wrap_add(l3[i], l4[i]);
        l1[i] = wrap_sub(p, q) >> 1;
        l2[i] = wrap_sub(s, r) >> 1;
        l3[i] = wrap_add(q, p) >> 1;
        l4[i] = wrap_add(r, s) >> 1;
    }
}
inline void tank_mix(float* l1, float* l2, float* l3, float* l4, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i) {
        float const p = l1[i] - l2[i];
        float const q = l3[i] - l4[i];
        float const s = l1[i] + l2[i];
        float const r = l3[i] + l4[i];
        l1[i] = (p - q) * 0.5f;
        l2[i] = (s - r) * 0.5f;
        l3[i] = (q + p) * 0.5f;
        l4[i] = (r + s) * 0.5f;
    }
}

// Mid and side of the input, a quarter each.
inline q27 quarter_sum(q27 l, q27 r) noexcept { return wrap_add(l, r) >> 2; }
inline q27 quarter_difference(q27 l, q27 r) noexcept { return wrap_sub(l, r) >> 2; }
inline float quarter_sum(float l, float r) noexcept { return 0.25f * (l + r); }
inline float quarter_difference(float l, float r) noexcept { return 0.25f * (l - r); }

// lane = dry x lane + wet x flutter lane.
inline void flutter_fade(q27* lane, q27 const* flutter, controls<q27> const& c, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        lane[i] = wrap_add(q27_mul(lane[i], c.dry[i]), q27_mul(flutter[i], c.wet[i]));
}
inline void flutter_fade(float* lane, float const* flutter, controls<float> const& c, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        lane[i] = flutter[i] * c.wet[i] + lane[i] * c.dry[i];
}

template <class W>
class network {
public:
    using S = sample_of<W>;
    using line = delay_line<W>;

    network(std::array<line, flutter_plate_records>& lines, std::uint32_t n) noexcept : lines_(lines), n_(n) {}

    // Allpass `record` at its delay on `lane`, in place, with gain(i); the line takes the nodes.
    template <class Gain>
    void allpass_block(std::size_t record, S* lane, Gain gain) noexcept
    {
        lines_[record].read(read_.data(), n_, delay_of(record));
        for (std::uint32_t i = 0; i < n_; ++i) {
            auto const [node, out] = allpass_step(lane[i], read_[i], gain(i));
            read_[i] = node;
            lane[i] = out;
        }
        lines_[record].write(read_.data(), n_);
    }

    // A line shorter than a block: read, step and store as frame by frame, so that a frame sees what
    // the same call stored `delay` frames before it. That holds for runs of up to the line's length
    // read whole before they are written, since no frame of a run reads what the run stores.
    template <class Gain>
    void allpass_frames(std::size_t record, S* lane, Gain gain) noexcept
    {
        line& l = lines_[record];
        for (std::uint32_t i = 0; i < n_;) {
            std::uint32_t const run = frames_of_run(l, n_ - i);
            l.read(read_.data(), run, l.length);
            for (std::uint32_t j = 0; j < run; ++j) {
                auto const [node, out] = allpass_step(lane[i + j], read_[j], gain(i + j));
                read_[j] = node;
                lane[i + j] = out;
            }
            l.write(read_.data(), run);
            i += run;
        }
    }

    // A plain delay shorter than a block, in the same runs; no product is formed.
    void delay_frames(std::size_t record, S* lane) noexcept
    {
        line& l = lines_[record];
        for (std::uint32_t i = 0; i < n_;) {
            std::uint32_t const run = frames_of_run(l, n_ - i);
            l.read(read_.data(), run, l.length);
            l.write(lane + i, run);
            std::copy_n(read_.data(), run, lane + i);
            i += run;
        }
    }

    // A plain delay at the record's stored delay.
    void delay_block(std::size_t record, S* lane) noexcept
    {
        lines_[record].read(read_.data(), n_, flutter_plate_description[record].as_mod_delay.delay);
        lines_[record].write(lane, n_);
        copy(lane, read_.data());
    }

    // A delay swung by `swing` with depth 11 through the interpolating read.
    void swung_delay(std::size_t record, S* lane, S& state, S const* swing) noexcept
    {
        auto const& r = flutter_plate_description[record].as_mod_delay;
        lines_[record].read_interpolated(read_.data(), n_, r.delay, r.mod, state, swing);
        lines_[record].write(lane, n_);
        copy(lane, read_.data());
    }

    // A flutter allpass: the swung read, the step from `lane` into `flutter`, the nodes stored.
    void flutter_allpass(std::size_t record, std::int16_t depth, S const* lane, S* flutter, S& state,
        controls<S> const& c) noexcept
    {
        lines_[record].read_interpolated(read_.data(), n_, delay_of(record), depth, state, c.lfo_a.data());
        for (std::uint32_t i = 0; i < n_; ++i) {
            auto const [node, out] = allpass_step(lane[i], read_[i], c.flutter[i]);
            read_[i] = node;
            flutter[i] = out;
        }
        lines_[record].write(read_.data(), n_);
    }

    // Three allpasses nested in one another, outer `record`, middle record + 1, inner record + 2: the
    // outer line takes the middle's output and the middle line the inner's, each only after the next
    // inner stage has read its own line.
    void nest(std::size_t record, S* lane) noexcept
    {
        copy(carry_.data(), lane);
        stage(record);
        copy(lane, read_.data());
        stage(record + 1);
        lines_[record].write(read_.data(), n_);
        stage(record + 2);
        lines_[record + 1].write(read_.data(), n_);
        lines_[record + 2].write(carry_.data(), n_);
    }

    void read(std::size_t record, S* destination, std::uint32_t count, std::uint32_t delay) noexcept
    {
        lines_[record].read(destination, count, delay);
    }
    void write(std::size_t record, S const* source) noexcept { lines_[record].write(source, n_); }

private:
    // A run of a short line: at most its length (one frame for a line without words) and the block.
    static std::uint32_t frames_of_run(line const& l, std::uint32_t left) noexcept
    {
        return l.length == 0 ? 1u : std::min(l.length, left);
    }

    void copy(S* destination, S const* source) noexcept
    {
        for (std::uint32_t i = 0; i < n_; ++i)
            destination[i] = source[i];
    }

    // One stage of a nest: the carry block holds its input and takes its node, the read block its output.
    void stage(std::size_t record) noexcept
    {
        S const g = table_gain<S>(record);
        lines_[record].read(read_.data(), n_, delay_of(record));
        for (std::uint32_t i = 0; i < n_; ++i) {
            auto const [node, out] = allpass_step(carry_[i], read_[i], g);
            carry_[i] = node;
            read_[i] = out;
        }
    }

    std::array<line, flutter_plate_records>& lines_;
    std::uint32_t n_;
    block<S> read_{};
    block<S> carry_{};
};

} // namespace qelm::turbozerb::flutter_plate_net
