/*
 * Runs one block through a recirculating mono loop and collects the stereo output from lines that
 * tap it along the way. One working buffer carries the loop signal from stage to stage, so the
 * order of the statements is the signal path. The loop is closed by a line read near the start and
 * written at the end, which makes each block depend on what earlier ones stored. The decay gain is
 * computed once per frame and applied at two points of the loop.
 */
#include "turbozerb/algorithms/vq_midi_49.h"

#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/nested_allpass_pair.h"
#include "turbozerb/algorithms/short_line.h"
#include "turbozerb/algorithms/three_band_tone.h"

namespace qelm::turbozerb {

namespace {

using namespace mode_steps;

constexpr std::uint32_t delay_of(std::size_t r) noexcept { return line_size(vq_midi_49_table[r]); }
constexpr allpass const& allpass_record(std::size_t r) noexcept { return vq_midi_49_table[r].as_allpass; }

// Every outer allpass has the gain 0.5, in q27 a halving.
static_assert(allpass_record(0).gain == q27_one / 2 && allpass_record(17).gain == q27_one / 2);

} // namespace

template <class M>
void vq_midi_49_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams& streams,
    float const* tone) noexcept
{
    using S = sample;
    namespace laws = vq_midi_49_laws;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;
    S const half_gain = coefficient<S>(0.5f);
    auto const at_half = constant(half_gain);

    // This pointer is writable because the stream doubles as storage: the first loop replaces each
    // decay value with its gain, for instance 0.5 with 0.9375 - 0.8375 * 0.25 = 0.728.
    S* const gain = stream_of<S>(streams.decay);
    S const* const character = stream_of<S>(streams.character);
    S const* const mod = stream_of<S>(streams.mod);

    scratch<S> x, left, right, sweep_a, sweep_b, d, inner, inner_gain;

    // Per frame: the mono input at a quarter, the two sweeps, the decay gain over the decay stream.
    for (std::uint32_t k = 0; k < count; ++k) {
        x[k] = half(half(add(frames[k].left, frames[k].right)));
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        sweep_a[k] = scale(w[0], mod[k]);
        sweep_b[k] = scale(w[1], mod[k]);
        gain[k] = laws::decay_gain(gain[k]);
    }

    for (std::size_t r = 0; r <= 3; ++r)
        allpass_record_over(lines[r], x.data(), count, delay_of(r), at_half);

    // The loop's return: x is now the loop input.
    lines[19].read(d.data(), count, delay_of(19));
    for (std::uint32_t k = 0; k < count; ++k)
        x[k] = add(x[k], d[k]);

    // The tap works on a copy because the loop needs x intact. Its line holds 21 frames, so in a
    // full block frame 21 already hears frame 0 of the same block, which a read of the whole block
    // ahead of its write could not deliver.
    std::copy_n(x.data(), count, left.data());
    short_delay_over(lines[4], left.data(), count);
    lines[5].read(right.data(), count, delay_of(5));
    lines[5].write(x.data(), count);
    delay_over(lines[6], x.data(), count, delay_of(6));

    swept_allpass_record_over(lines[7], allpass_record(7), x.data(), count, interpolators[0], sweep_a.data(), at_half);

    // An output tap: the line's read joins the side's sum by `join`, then the line takes the loop signal.
    auto const tap = [&](std::size_t r, S* side, auto join) {
        lines[r].read(d.data(), count, delay_of(r));
        for (std::uint32_t k = 0; k < count; ++k)
            side[k] = join(side[k], d[k]);
        lines[r].write(x.data(), count);
    };
    auto const two_thirds_of_sum = [](S acc, S t) { return laws::two_thirds_of_sum(acc, t); };
    auto const plus_a_third = [](S acc, S t) { return laws::plus_a_third(acc, t); };
    // These must precede the one-third taps, since they scale the whole sum so far: three taps of
    // 0.3 give 2/3 * 0.6 + 0.1 = 0.5.
    tap(8, left.data(), two_thirds_of_sum);
    tap(9, right.data(), two_thirds_of_sum);

    delay_over(lines[10], x.data(), count, delay_of(10));
    apply_gain(x.data(), gain, count);

    for (std::uint32_t k = 0; k < count; ++k)
        inner_gain[k] = laws::first_inner_gain(character[k]);
    // The capture is by reference, so the same callable serves the second pair once inner_gain has
    // been refilled. A character of 0.5 gives 0.07 for the first pair and 0.1 for the second.
    auto const inner_of = [&inner_gain](std::uint32_t k) { return inner_gain[k]; };
    lines[11].read(d.data(), count, delay_of(11));
    lines[12].read(inner.data(), count, delay_of(12));
    // On entry d and inner hold the two lines' outputs; on return they hold what the lines must
    // store, hence the writes that follow.
    nested_allpass_pair_over(x.data(), d.data(), inner.data(), count, at_half, inner_of);
    lines[11].write(d.data(), count);
    lines[12].write(inner.data(), count);

    tap(13, left.data(), plus_a_third);
    tap(14, right.data(), plus_a_third);

    delay_over(lines[15], x.data(), count, delay_of(15));
    apply_gain(x.data(), gain, count);
    three_band_tone(x.data(), count, laws::tone(tone[0], tone[1]), tone_states);

    for (std::uint32_t k = 0; k < count; ++k)
        inner_gain[k] = laws::second_inner_gain(character[k]);
    lines[17].read_interpolated(d.data(), count, allpass_record(17).delay, allpass_record(17).mod, interpolators[1],
        sweep_b.data());
    lines[18].read(inner.data(), count, delay_of(18));
    nested_allpass_pair_over(x.data(), d.data(), inner.data(), count, at_half, inner_of);
    lines[17].write(d.data(), count);
    lines[18].write(inner.data(), count);
    // Closes the loop with the toned and diffused signal, which comes back 33 frames later.
    lines[19].write(x.data(), count);

    for (std::uint32_t k = 0; k < count; ++k)
        frames[k] = {left[k], right[k]};
}

template struct vq_midi_49_engine<fixed16>;
template struct vq_midi_49_engine<float16>;
template struct vq_midi_49_engine<float32>;

} // namespace qelm::turbozerb
