#include "turbozerb/algorithms/chorus_b.h"

#include "turbozerb/algorithms/chorus_input_filters.h"
#include "turbozerb/algorithms/mode_steps.h"

namespace qelm::turbozerb {

namespace {

using namespace mode_steps;

constexpr allpass const& record(std::size_t r) noexcept { return chorus_b_table[r].as_allpass; }

// The gains of the swept records 2 to 5 for character c: 0.2, -0.2, -0.15 and 0.15 times c, in q27 with
// the decimals rounded down (records 2 and 5 one step below their table gains).
constexpr std::array<q27, 4> swept_gains_q27{26843545, -26843546, -20132660, 20132659};
constexpr std::array<float, 4> swept_gains_float{0.2f, -0.2f, -0.15f, 0.15f};

q27 swept_gain(std::size_t i, q27 c) noexcept { return q27_mul(c, swept_gains_q27[i]); }
float swept_gain(std::size_t i, float c) noexcept { return swept_gains_float[i] * c; }

} // namespace

template <class M>
void chorus_b_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams& streams,
    float const* tone) noexcept
{
    using S = sample;
    constexpr bool fixed = std::is_same_v<M, fixed16>;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;

    S const* const character = stream_of<S>(streams.character);
    S const* const decay = stream_of<S>(streams.decay);
    S const* const mod = stream_of<S>(streams.mod);

    // Stream A = (LFO 0 - LFO 2) D / 2 and B = (LFO 1 + LFO 3) D / 2; the float modes halve D first.
    scratch<S> a, b, mono;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        S const d = chorus_b_laws::depth(decay[k], mod[k]);
        if constexpr (fixed) {
            a[k] = scale(sub(w[0], w[2]), d) >> 1;
            b[k] = scale(add(w[1], w[3]), d) >> 1;
        } else {
            S const h = d * 0.5f;
            a[k] = (w[0] - w[2]) * h;
            b[k] = (w[1] + w[3]) * h;
        }
        mono[k] = half(add(frames[k].left, frames[k].right));
    }

    chorus_input_poles const poles = chorus_input_filters(tone[0], tone[1]);
    lowpass(mono.data(), count, coefficient<S>(poles.lowpass), input_filters[0]);
    highpass(mono.data(), count, coefficient<S>(poles.highpass), input_filters[1]);

    // Records 2 and 3 on stream A, 4 and 5 on stream B; each stream is negated for the second of its
    // pair, which leaves its output in the stream's block.
    scratch<S> y2, y4;
    S* const outputs[] = {y2.data(), a.data(), y4.data(), b.data()};
    S* const streams_of[] = {a.data(), a.data(), b.data(), b.data()};
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t const r = 2 + i;
        scratch<S> tap;
        lines[r].read_interpolated(tap.data(), count, record(r).delay, record(r).mod, interpolators[i],
            streams_of[i]);
        for (std::uint32_t k = 0; k < count; ++k) {
            auto const [node, output] = allpass_step(mono[k], tap[k], swept_gain(i, character[k]));
            outputs[i][k] = output;
            tap[k] = node;
        }
        lines[r].write(tap.data(), count);
        if (i % 2 == 0)
            for (std::uint32_t k = 0; k < count; ++k)
                streams_of[i][k] = negate(streams_of[i][k]);
    }

    scratch<S> left, right;
    for (std::uint32_t k = 0; k < count; ++k) {
        left[k] = add(y2[k], y4[k]);
        right[k] = sub(b[k], a[k]);
    }
    allpass_record_over(lines[6], left.data(), count, record(6).delay,
        [character](std::uint32_t k) { return half(character[k]); });
    allpass_record_over(lines[7], right.data(), count, record(7).delay,
        [character](std::uint32_t k) { return fixed ? half(character[k]) : negate(half(character[k])); });

    for (std::uint32_t k = 0; k < count; ++k)
        frames[k] = {left[k], right[k]};
}

template struct chorus_b_engine<fixed16>;
template struct chorus_b_engine<float16>;
template struct chorus_b_engine<float32>;

} // namespace qelm::turbozerb
