/*
 * Runs one block through a long chain of allpasses closed into a loop, and derives both output
 * channels from the loop's return. Each side starts as the same returned samples, passes its own
 * diffusers and is then crossfaded with a different point of the loop. The return line is read
 * first and written last, so a block hears only what earlier blocks stored.
 */
#include "turbozerb/algorithms/vq_midi_50.h"

#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/short_line.h"
#include "turbozerb/algorithms/three_band_tone.h"

namespace qelm::turbozerb {

namespace {

using namespace mode_steps;

constexpr std::uint32_t delay_of(std::size_t r) noexcept { return block_memory_size(vq_midi_50_table[r]); }
constexpr allpass const& allpass_record(std::size_t r) noexcept { return vq_midi_50_table[r].as_allpass; }

// Every allpass has the gain 0.5, in q27 a halving.
static_assert(allpass_record(0).gain == q27_one / 2 && allpass_record(22).gain == q27_one / 2);

// The block form needs a line longer than the block; the two shorter ones run frame by frame.
static_assert(delay_of(5) < largest_engine_block && delay_of(6) < largest_engine_block);
static_assert(delay_of(1) > largest_engine_block && delay_of(4) > largest_engine_block);

} // namespace

template <class M>
void vq_midi_50_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams& streams,
    float const* tone) noexcept
{
    using S = sample;
    namespace laws = vq_midi_50_laws;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;
    S const half_gain = coefficient<S>(0.5f);
    auto const at_half = constant(half_gain);

    S const* const decay = stream_of<S>(streams.decay);
    S const* const character = stream_of<S>(streams.character);
    S const* const mod = stream_of<S>(streams.mod);

    // back[k] is the return 33 frames before frame k, back[k + 1] the one 32 before.
    std::array<S, largest_engine_block + 1> back;
    scratch<S> x, left, right, t1, t2, sweep_0, sweep_1, fade;
    // One extra value is read so that both offsets come from a single pass. In a full block,
    // back[32] is the frame just before the block, the newest one stored.
    lines[24].read(back.data(), count + 1, line_size(vq_midi_50_table[24]));
    for (std::uint32_t k = 0; k < count; ++k) {
        left[k] = back[k + 1];
        right[k] = back[k + 1];
        // Only the feedback path takes the decay gain; the outputs above start from the unscaled
        // return.
        x[k] = add(half(half(add(frames[k].left, frames[k].right))), scale(laws::feedback_gain(decay[k]), back[k]));
    }

    for (std::size_t r = 0; r <= 2; ++r)
        allpass_record_over(lines[r], left.data(), count, delay_of(r), at_half);
    for (std::size_t r = 3; r <= 4; ++r)
        allpass_record_over(lines[r], right.data(), count, delay_of(r), at_half);
    short_allpass_over(lines[5], right.data(), count, half_gain);
    short_allpass_over(lines[6], x.data(), count, half_gain);
    for (std::size_t r = 7; r <= 18; ++r)
        allpass_record_over(lines[r], x.data(), count, delay_of(r), at_half);

    lines[19].read(t1.data(), count, delay_of(19));
    lines[19].write(x.data(), count);

    for (std::uint32_t k = 0; k < count; ++k) {
        // Halving limits the crossfade: a character of 0.8 gives a fade of 0.4.
        fade[k] = half(character[k]);
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        sweep_0[k] = scale(w[0], mod[k]);
        sweep_1[k] = scale(w[1], mod[k]);
    }
    crossfade(left.data(), t1.data(), fade.data(), count);

    swept_allpass_record_over(lines[20], allpass_record(20), t1.data(), count, interpolators[0], sweep_0.data(),
        at_half);

    lines[21].read(t2.data(), count, delay_of(21));
    lines[21].write(t1.data(), count);
    crossfade(right.data(), t2.data(), fade.data(), count);

    // The input was consumed in the first loop and both sides are finished, so the frames can be
    // overwritten here. What follows only prepares the return, so the tone control is first heard
    // when the loop comes round.
    for (std::uint32_t k = 0; k < count; ++k)
        frames[k] = {left[k], right[k]};

    swept_allpass_record_over(lines[22], allpass_record(22), t2.data(), count, interpolators[1], sweep_1.data(),
        at_half);
    three_band_tone(t2.data(), count, laws::tone(tone[0], tone[1]), tone_states);
    lines[24].write(t2.data(), count);
}

template struct vq_midi_50_engine<fixed16>;
template struct vq_midi_50_engine<float16>;
template struct vq_midi_50_engine<float32>;

} // namespace qelm::turbozerb
