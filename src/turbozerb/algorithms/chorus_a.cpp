/*
 * Runs one block through the chorus stage by stage: each stage finishes its frames before the next
 * starts. Sweep values come first, then the filters and short allpasses work in place on the two
 * channel blocks, the left block becomes the mono signal, and four swept allpasses replace the
 * sweep values with their outputs, which the last loop combines. The character stream doubles as
 * the gain block that these stages share and rescale on the way, so their order cannot change.
 */
#include "turbozerb/algorithms/chorus_a.h"

#include "turbozerb/algorithms/chorus_input_filters.h"
#include "turbozerb/algorithms/mode_steps.h"

namespace qelm::turbozerb {

namespace {

using namespace mode_steps;

constexpr allpass const& record(std::size_t r) noexcept { return chorus_a_table[r].as_allpass; }

// The gain block after the short allpasses: 0.2 x character (in q27 with 0.2 rounded down, one step
// below the table's 26843546).
q27 fifth(q27 c) noexcept { return q27_mul(c, 26843545); }
float fifth(float c) noexcept { return c * 0.2f; }

// How the gain block changes after records 6, 7 and 8, over all its entries.
enum class gain_change { negated, halved, none };

template <class S>
void change_gains(S* gain, gain_change change) noexcept
{
    for (std::size_t k = 0; k < largest_engine_block; ++k) {
        if (change == gain_change::negated)
            gain[k] = negate(gain[k]);
        else if (change == gain_change::halved)
            gain[k] = half(gain[k]);
    }
}

} // namespace

template <class M>
void chorus_a_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams& streams,
    float const* tone) noexcept
{
    using S = sample;
    constexpr bool fixed = std::is_same_v<M, fixed16>;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;

    S* const gain = stream_of<S>(streams.character);
    S const* const decay = stream_of<S>(streams.decay);
    S const* const mod = stream_of<S>(streams.mod);

    // Modulation: LFO 0 and 1 times the depth, LFO 2 and 3 times its negative.
    std::array<scratch<S>, 4> swept;
    scratch<S> left, right;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        S const d = chorus_a_laws::depth(decay[k], mod[k]);
        swept[0][k] = scale(w[0], d);
        swept[1][k] = scale(w[1], d);
        swept[2][k] = scale(w[2], negate(d));
        swept[3][k] = scale(w[3], negate(d));
        left[k] = frames[k].left;
        right[k] = frames[k].right;
    }

    chorus_input_poles const poles = chorus_input_filters(tone[0], tone[1]);
    S const lowpass_pole = coefficient<S>(poles.lowpass);
    S const highpass_pole = coefficient<S>(poles.highpass);
    lowpass(left.data(), count, lowpass_pole, input_filters[0]);
    highpass(left.data(), count, highpass_pole, input_filters[1]);
    lowpass(right.data(), count, lowpass_pole, input_filters[2]);
    highpass(right.data(), count, highpass_pole, input_filters[3]);

    // Both short allpasses read the gain block while it still holds character itself, so they have
    // to run before it is scaled to a fifth.
    allpass_record_over(lines[4], left.data(), count, record(4).delay,
        [gain](std::uint32_t k) { return half(gain[k]); });
    allpass_record_over(lines[5], right.data(), count, record(5).delay,
        [gain](std::uint32_t k) { return fixed ? half(gain[k]) : negate(half(gain[k])); });

    for (std::uint32_t k = 0; k < count; ++k)
        left[k] = half(add(left[k], right[k]));
    // All entries are scaled, not just the first count, so the character stream must hold a full
    // block even in a shorter call.
    for (std::size_t k = 0; k < largest_engine_block; ++k)
        gain[k] = fifth(gain[k]);

    // Records 6 to 9 on the same mono signal, each output over its modulation block.
    constexpr gain_change changes[] = {gain_change::negated, gain_change::halved, gain_change::negated,
        gain_change::none};
    // With character 1 the records get gains of 0.2, -0.2, -0.1 and 0.1: each change is made after
    // a record's pass and sets the gain for the next.
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t const r = 6 + i;
        scratch<S> tap;
        lines[r].read_interpolated(tap.data(), count, record(r).delay, record(r).mod, interpolators[i],
            swept[i].data());
        for (std::uint32_t k = 0; k < count; ++k) {
            auto const [node, output] = allpass_step(left[k], tap[k], gain[k]);
            swept[i][k] = output;
            tap[k] = node;
        }
        // The tap block was read in full before it was refilled with nodes, so no read in this
        // loop sees a node of its own block.
        lines[r].write(tap.data(), count);
        change_gains(gain, changes[i]);
    }

    // By now the swept blocks hold the outputs of records 6 to 9 and no longer the modulation.
    for (std::uint32_t k = 0; k < count; ++k)
        frames[k] = {add(swept[0][k], swept[2][k]), sub(swept[3][k], swept[1][k])};
}

template struct chorus_a_engine<fixed16>;
template struct chorus_a_engine<float16>;
template struct chorus_a_engine<float32>;

} // namespace qelm::turbozerb
