#pragma once

// "Comb Arena" in "16-bit fixed" written out one frame at a time from its laws, the word-for-word
// reference for the engine: the LFO's two parabolas, the input sides (lowpass, highpass, diffusing
// allpass), the mono input, the four chambers (comb read and gain, equaliser, nested allpasses, the
// comb write), the two early reads and the eight-tap stages. Every read of this network reaches at
// least 112 frames back, so frame by frame gives what the engine's blocks of up to 32 give; only the
// comb gains and the equaliser are set once per call, from the call's first frame. The number formats
// (q27 rounding, the companded word) and the equaliser and interpolated read of the loop-model kit
// are the only pieces it shares.

#include "loop_model_kit.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace comb_arena_model {

using qelm::turbozerb::q27;
using qelm::turbozerb::to_q27;

inline constexpr q27 one = 1 << 27;

// floor(a b / 2^27), its low 32 bits.
inline q27 times(std::int64_t a, std::int64_t b) { return static_cast<q27>((a * b) >> 27); }
inline q27 wrap(std::int64_t v) { return static_cast<q27>(static_cast<std::uint32_t>(v)); }

// A phase read as two parabolas: 0 at 0 and 2^31, about +1.0 at 2^30 (at most 2^27 - 1), -1.0 at 3 x 2^30.
inline q27 lfo_value(std::uint32_t phase)
{
    auto const a = static_cast<std::int32_t>(phase - 1u);
    std::int64_t const x = a >= 0 ? -std::int64_t{a} : std::int64_t{a};
    std::int64_t z = 4 * (x + ((x * x) >> 31));
    if (a >= 0)
        z = std::min<std::int64_t>(-z, INT32_MAX);
    return static_cast<q27>(z >> 4);
}

// 1 - (1 - v)^2, the square floored.
inline q27 shaped(q27 v)
{
    std::int64_t const below = std::int64_t{v} - one;
    return wrap(one - ((below * below) >> 27));
}

// The power of two the comb gains are built on: the whole part rounded to even into the exponent
// bits, a fifth-order polynomial on the fraction.
inline float power_of_two(float x)
{
    float const n = std::nearbyint(x);
    float const f = x - n;
    float const f2 = f * f;
    float const p = (((0.0013276472f * f + 0.009675541f) * f2) + (0.05550713f * f + 0.2402212f)) * f2 +
        (0.69314694f * f + 1.0000001f);
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(p) + (static_cast<std::uint32_t>(static_cast<int>(n)) << 23));
}

// The allpass node x + g d, exact, and its output d - g (node).
struct allpass_out {
    q27 node;
    q27 output;
};
inline allpass_out allpass(q27 x, q27 d, q27 g)
{
    std::int64_t const node = std::int64_t{x} + times(g, d);
    return {wrap(node), wrap(std::int64_t{d} - times(g, node))};
}

struct tap {
    int delay;
    int depth; // 0: a plain read; up to 23 follows the LFO lane, from 73 the lane scaled by the mod depth
    int sign;
};

struct chamber_shape {
    int comb, outer, middle, inner;
    std::array<tap, 8> taps;
};

inline constexpr std::array<chamber_shape, 4> chambers{{
    {1821, 912, 736, 515,
        {{{114, 0, 1}, {112, 0, -1}, {342, 13, 1}, {377, 16, 1}, {412, 77, 1}, {410, 88, -1}, {1066, 89, 1}, {1067, 73, 1}}}},
    {2214, 772, 666, 535,
        {{{232, 0, -1}, {230, 0, 1}, {666, -77, 1}, {667, -88, 1}, {812, -21, 1}, {831, -15, -1}, {1312, -89, -1},
            {1312, -73, 1}}}},
    {1921, 672, 526, 425,
        {{{192, 0, -1}, {196, 0, 1}, {376, 77, -1}, {377, 88, 1}, {777, 89, -1}, {776, 73, 1}, {1472, 17, 1},
            {1471, 23, 1}}}},
    {1958, 572, 426, 325,
        {{{377, -22, -1}, {376, -17, 1}, {642, -89, 1}, {677, -73, -1}, {992, -77, 1}, {992, -98, 1}, {1612, 0, -1},
            {1612, 0, 1}}}},
}};

// -log2(1000) x the comb length, in single precision.
inline constexpr std::array<float, 4> comb_exponents{-18147.693359375f, -22064.24609375f, -19144.271484375f,
    -19513.005859375f};

class fixed_engine {
public:
    // Set up as the shell sets it up at internal clock `rate` with the modulation setting `mod`.
    fixed_engine(std::uint32_t rate, float mod) : rate_(rate)
    {
        retime(mod);
        for (chamber_shape const& c : chambers) {
            std::size_t longest = 0;
            for (tap const& t : c.taps)
                longest = std::max<std::size_t>(longest, static_cast<std::size_t>(t.delay + std::abs(t.depth) + 1));
            state_.push_back({loop_model::q27_ring(static_cast<std::size_t>(c.comb)),
                loop_model::q27_ring(static_cast<std::size_t>(c.outer)),
                loop_model::q27_ring(static_cast<std::size_t>(c.middle)),
                loop_model::q27_ring(static_cast<std::size_t>(c.inner)), loop_model::q27_ring(longest), {}, {}});
        }
    }

    // The LFO lanes' rates for the modulation setting `mod`: lanes 0 and 1 at 1.73 - 0.63 mod hertz,
    // 2 and 3 at 1.53 - 0.43 mod, each increment the cycles per frame in single precision times 2^32.
    // The phases run on.
    void retime(float mod)
    {
        float const period = 1.0f / static_cast<float>(rate_);
        std::array<float, 4> const hz{1.73f - 0.63f * mod, 1.73f - 0.63f * mod, 1.53f - 0.43f * mod,
            1.53f - 0.43f * mod};
        for (std::size_t k = 0; k < 4; ++k)
            increments_[k] = static_cast<std::uint32_t>(hz[k] * period * 4294967296.0f);
    }

    // The call's constants from its first frame: the comb gains from the decay, the equaliser from lf, hf.
    template <class Settings>
    void begin_call(Settings const& first)
    {
        auto const d = static_cast<float>(static_cast<double>(to_q27(first.decay)) * 0x1p-27);
        float const t60 = (d * d) * 4.75f + 0.35f;
        float const per_frame = 1.0f / (static_cast<float>(rate_) * t60);
        for (std::size_t k = 0; k < 4; ++k)
            comb_gains_[k] = to_q27(power_of_two(per_frame * comb_exponents[k]));
        float const lf = first.lf;
        float const hf2 = first.hf * first.hf;
        float const z = hf2 * 0.4f;
        second_split_ = to_q27((lf * lf) * 0.05f + 0.9f);
        first_splits_ = {to_q27(0.72f - z), to_q27(0.75f - z)};
        low_gain_ = to_q27(lf * 0.145f + 0.85f);
        high_gain_ = to_q27(hf2 * 0.49f + 0.5f);
    }

    template <class Settings>
    std::array<q27, 2> step(std::array<q27, 2> in, Settings const& s)
    {
        q27 const decay = to_q27(s.decay);
        q27 const character = to_q27(s.character);
        q27 const depth = shaped(to_q27(s.mod));
        for (std::size_t k = 0; k < 4; ++k)
            phases_[k] += increments_[k];
        std::array<q27, 2> const lane{lfo_value(phases_[0]), lfo_value(phases_[2])};
        std::array<q27, 2> const scaled{times(lane[0], depth), times(lane[1], depth)};

        q27 const diffusion = wrap(std::int64_t{times(13421772, shaped(decay))} + times(40265318, character) + 13421772);
        q27 const outer = wrap(std::int64_t{times(26843545, decay)} + 16106127);
        q27 const middle = wrap(std::int64_t{times(13421772, decay)} + 16106127);

        q27 const left = input_side(in[0] >> 6, 0, diffusion);
        q27 const right = input_side(in[1] >> 6, 1, diffusion);
        q27 const mono = loop_model::add(left, right) >> 1;

        std::array<q27, 2> acc{};
        std::array<q27, 4> const inputs{mono, mono, left, right};
        for (std::size_t c = 0; c < 4; ++c) {
            chamber_state& st = state_[c];
            if (c == 2)
                acc[0] = loop_model::add(acc[0], times(st.comb.read(615), -13421773));
            if (c == 3)
                acc[1] = loop_model::add(acc[1], times(st.comb.read(873), 13421772));
            q27 const decayed = times(comb_gains_[c], st.comb.read(static_cast<std::size_t>(chambers[c].comb)));
            q27 const equalised =
                loop_model::eq(decayed, first_splits_[c % 2], second_split_, low_gain_, high_gain_, st.equaliser);
            allpass_out const o = allpass(equalised, st.outer.read(static_cast<std::size_t>(chambers[c].outer)), outer);
            allpass_out const m = allpass(o.node, st.middle.read(static_cast<std::size_t>(chambers[c].middle)), middle);
            st.outer.write(m.output);
            allpass_out const i = allpass(m.node, st.inner.read(static_cast<std::size_t>(chambers[c].inner)), 13421773);
            st.middle.write(i.output);
            st.inner.write(i.node);
            q27 const feed = loop_model::add(o.output, inputs[c]);
            st.comb.write(feed);

            for (std::size_t k = 0; k < 8; ++k) {
                tap const& t = chambers[c].taps[k];
                q27 v = 0;
                if (t.depth == 0) {
                    v = st.taps.read(static_cast<std::size_t>(t.delay));
                } else {
                    q27 const control = std::abs(t.depth) < 50 ? lane[c / 2] : scaled[c / 2];
                    v = loop_model::interpolated(st.taps, st.interpolators[k], t.delay, t.depth, control);
                }
                acc[k % 2] = loop_model::add(acc[k % 2], times(v, t.sign * 8388608));
            }
            st.taps.write(feed);
        }
        return acc;
    }

private:
    struct chamber_state {
        loop_model::q27_ring comb, outer, middle, inner, taps;
        std::array<q27, 2> equaliser;
        std::array<q27, 8> interpolators;
    };

    // Lowpass 0.16, highpass 0.99 (the output is the input less the recursion), the diffusing allpass.
    q27 input_side(q27 x, std::size_t side, q27 diffusion)
    {
        auto const recursion = [&](q27 v, q27 a, q27& y) {
            y = loop_model::add(times(a, y), times(v, one - a));
            return y;
        };
        q27 const low = recursion(x, 21474836, filters_[side][0]);
        q27 const high = loop_model::sub(low, recursion(low, 132875552, filters_[side][1]));
        allpass_out const a = allpass(high, diffusers_[side].read(123 + side), diffusion);
        diffusers_[side].write(a.node);
        return a.output;
    }

    std::uint32_t rate_;
    std::array<std::uint32_t, 4> increments_{};
    std::array<std::uint32_t, 4> phases_{0, 1u << 31, 0, 1u << 31};
    std::array<std::array<q27, 2>, 2> filters_{};
    std::array<loop_model::q27_ring, 2> diffusers_{loop_model::q27_ring(123), loop_model::q27_ring(124)};
    std::vector<chamber_state> state_;
    std::array<q27, 4> comb_gains_{};
    q27 second_split_ = 0;
    std::array<q27, 2> first_splits_{};
    q27 low_gain_ = 0;
    q27 high_gain_ = 0;
};

} // namespace comb_arena_model
