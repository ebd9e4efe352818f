/*
 * Turns a stereo block into a reverberated one, once in q27 and once in float, through shared
 * templates. Each channel is scaled to a quarter, filtered, and sent through a chain of
 * decay-dependent delays with a rotation after each one. The result feeds both the direct output
 * and a mono late network of nested and series allpasses. Early taps and the late network share
 * the outer loop line, so the taps must be read before the network writes it. Delay lines, filter
 * states and LFO phases carry over from block to block, and nothing sounds until the lines have
 * been carved from memory.
 */
#include "turbozerb/algorithms/ambience.h"

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/lfo_bank.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

constexpr std::uint32_t block_size = largest_engine_block;

// Scratch lives on the stack at the full block size, so processing allocates nothing, and a count
// above block_size would overrun it. Both process methods clamp the count first.
template <class S>
using block = std::array<S, block_size>;

// The records' fixed delays and modulation depths. The series allpasses read at their whole line, the
// words the block's write replaces.
constexpr auto const& outer_record = ambience_table[20].as_allpass;
constexpr auto const& middle_record = ambience_table[21].as_allpass;
constexpr auto const& inner_record = ambience_table[23].as_allpass;
constexpr auto const& modulated_record = ambience_table[27].as_allpass;
constexpr std::array<std::uint32_t, 3> series_delays{
    ambience_table[24].as_allpass.delay, ambience_table[25].as_allpass.delay, ambience_table[26].as_allpass.delay};
// Offsets into the outer loop line: tap a is added to the left channel, tap b subtracted from the
// right.
constexpr std::uint32_t early_tap_a = 33;
constexpr std::uint32_t early_tap_b = 157;

// The laws' constants as the integers the fixed engine was tuned with; not every one is the q27 of its
// decimal (0.3 is 40265318).
constexpr q27 outer_gain_q27 = 52344913;   // 0.39
constexpr q27 middle_gain_q27 = -37580964; // -0.28
constexpr q27 inner_gain_q27 = 25501368;   // 0.19
constexpr q27 series_swing_q27 = 40265318; // 0.3
constexpr q27 series_a_q27 = 40265318;     // 0.3
constexpr q27 series_b_q27 = -33554432;    // -0.25
constexpr q27 series_c_q27 = 33554432;     // 0.25
constexpr q27 lfo_gain_swing_q27 = 26843545; // 0.2
constexpr q27 lfo_gain_base_q27 = 48989470;  // 0.365
// 2^27 / sqrt(2) rounded down, one below the nearest: each rotation scales a little below 1 / sqrt(2).
constexpr q27 rotation_q27 = 94906265;

constexpr float rotation_float = 0.70710677f;

// The diffusion length index floor(16 x decay), 0 to 16.
inline std::uint32_t length_step(q27 decay) noexcept
{
    // The product needs 64 bits: decay 1 is 2^27, and 16 times that is 2^31, one past the largest
    // 32-bit signed value. Decay 0.5 gives step 8, and only a full decay of 1 reaches step 16.
    return static_cast<std::uint32_t>((std::int64_t{decay} * 16) >> 27);
}
// Truncation matches the floor because decay runs from 0 to 1. A larger value would index beyond
// step 16 of the length table.
inline std::uint32_t length_step(float decay) noexcept { return static_cast<std::uint32_t>(decay * 16.0f); }

template <class W>
sample_of<W> load(W w) noexcept
{
    if constexpr (std::is_same_v<W, float>)
        return w;
    else
        return W::decode(w);
}

// Converts a sample to the line's word format. Only the companded format also takes the line's
// residue, so its words have to be encoded one at a time in stream order, as diffuse does.
template <class W>
W store(sample_of<W> x, delay_line<W>& line) noexcept
{
    if constexpr (std::is_same_v<W, float>)
        return x;
    else if constexpr (std::is_same_v<W, companded16>)
        return companded16::encode(x, line.residue);
    else
        return packed_float16::encode(x);
}

// One diffusion delay over a block, frame by frame: the read at the frame's length precedes the write,
// so at the whole line the read returns the word this frame replaces.
template <class W, class S>
void diffuse(delay_line<W>& line, std::size_t n, S const* decay, S* x, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // The table is read as a sliding window: delay n at step s uses the same entry as delay n
        // + 1 at step s - 1. Raising decay therefore moves each delay up the list, and the length
        // can change from one frame to the next.
        std::uint32_t const length = ambience_delay_lengths[n + length_step(decay[i])];
        // Steps back from the write position with wrap-around. With a line of 100 words, write
        // index 10 and length 30, the read lands on 10 + 100 - 30 = 80. The length must not exceed
        // the line's own.
        std::uint32_t const at = line.write_index >= length ? line.write_index - length
                                                            : line.write_index + line.length - length;
        S const delayed = load(line.memory[at]);
        line.memory[line.write_index] = store(x[i], line);
        if (++line.write_index == line.length)
            line.write_index = 0;
        x[i] = delayed;
    }
}

void rotate(q27* left, q27* right, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        q27_frame const f = ambience_rotate({left[i], right[i]});
        left[i] = f.left;
        right[i] = f.right;
    }
}

void rotate(float* left, float* right, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // Both inputs are copied first, since left[i] is overwritten before the right output is
        // computed. The pair (1, 0) becomes about (0.707, 0.707), and the energy of the pair is
        // kept.
        float const a = left[i];
        float const b = right[i];
        left[i] = (a - b) * rotation_float;
        right[i] = (b + a) * rotation_float;
    }
}

// Even-numbered delays act on the left channel and odd ones on the right, and the rotation after
// each spreads the delayed signal over both. The right pointer comes before the left in the
// parameters, here and in process_stage, so swapped arguments would compile unnoticed.
template <class W, class S>
void run_stage(ambience_lines<W>& lines, S const* decay, S* right, S* left, std::uint32_t count) noexcept
{
    for (std::size_t n = 0; n < ambience_diffusers; ++n) {
        diffuse(lines.diffusion[n], n, decay, n % 2 == 0 ? left : right, count);
        rotate(left, right, count);
    }
}

// One allpass over a block: the node goes to `node`, the output to `output` (either may be `input`).
void allpass_block(q27* node, q27* output, q27 const* input, q27 const* delayed, q27 const* gain,
    std::uint32_t count) noexcept
{
    // Input and delayed samples are read before anything is stored, which is what makes working in
    // place possible. The node and output blocks must differ from each other, or the output would
    // overwrite the node.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto const step = allpass_step_q27(input[i], delayed[i], gain[i]);
        node[i] = step.node;
        output[i] = step.output;
    }
}

void allpass_block(float* node, float* output, float const* input, float const* delayed, float const* gain,
    std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        auto const step = allpass_step_float(input[i], delayed[i], gain[i]);
        node[i] = step.node;
        output[i] = step.output;
    }
}

// A series allpass on its whole line, in place on `signal`.
template <class W>
void series_allpass(delay_line<W>& line, std::uint32_t delay, sample_of<W>* signal, sample_of<W> const* gain,
    std::uint32_t count) noexcept
{
    block<sample_of<W>> delayed;
    block<sample_of<W>> node;
    // The read has to come before the write: at the whole line's delay it fetches exactly the
    // words that the write then replaces. The node goes through scratch because signal receives
    // the output.
    line.read(delayed.data(), count, delay);
    allpass_block(node.data(), signal, signal, delayed.data(), gain, count);
    line.write(node.data(), count);
}


void input_filters(std::array<q27, 4>& state, ambience_tone<q27> const& t, q27* left, q27* right,
    std::uint32_t count) noexcept
{
    // State slots 0 and 1 belong to the left channel's lowpass and highpass, 2 and 3 to the
    // right's. The channels share coefficients but never state.
    onepole_lowpass_q27(left, left, count, t.lowpass, state[0]);
    onepole_highpass_q27(left, left, count, t.highpass, state[1]);
    onepole_lowpass_q27(right, right, count, t.lowpass, state[2]);
    onepole_highpass_q27(right, right, count, t.highpass, state[3]);
}

void input_filters(std::array<float, 4>& state, ambience_tone<float> const& t, float* left, float* right,
    std::uint32_t count) noexcept
{
    onepole_lowpass_float(left, left, count, t.lowpass, state[0]);
    onepole_highpass_float(left, left, count, t.highpass, state[1]);
    onepole_lowpass_float(right, right, count, t.lowpass, state[2]);
    onepole_highpass_float(right, right, count, t.highpass, state[3]);
}

// The two overloads let the templated late network call one name for either sample type. The
// filter runs in place and its state continues into the next block.
void damp(q27* x, std::uint32_t count, three_band_settings<q27> const& settings, std::array<q27, 2>& state) noexcept
{
    three_band_eq_q27(x, x, count, settings, state);
}

void damp(float* x, std::uint32_t count, three_band_settings<float> const& settings,
    std::array<float, 2>& state) noexcept
{
    three_band_eq_float(x, x, count, settings, state);
}

// Every lane moves on once per frame; only lane 0 is heard.
void advance(lfo_bank& lfo) noexcept
{
    for (std::size_t lane = 0; lane < 4; ++lane)
        lfo.phases[lane] += lfo.increments[lane];
}

// The two early taps of the outer loop line, read before the block writes it.
template <class W>
struct early_taps {
    block<sample_of<W>> a;
    block<sample_of<W>> b;

    early_taps(delay_line<W> const& outer, std::uint32_t count) noexcept
    {
        outer.read(a.data(), count, early_tap_a);
        outer.read(b.data(), count, early_tap_b);
    }
};

// The late network's per-frame inputs (its feed, gains and the LFO's sweep) and its two outputs.
template <class S>
struct late_block {
    // The signal block is overwritten by each loop allpass with its node, so after the loop it
    // holds the innermost node and the feed is gone.
    block<S> signal; // the feed, then the path through the nested loop
    block<S> outer;
    block<S> middle;
    block<S> inner;
    std::array<block<S>, 3> series;
    block<S> last;
    block<S> sweep;
    block<S> series_out; // the third series allpass's output
    block<S> modulated;  // the last allpass's output
};

// The nested loop, the series allpasses and the modulated one. In the loop each inner allpass stands in
// front of the next outer one's line: the outer line takes the middle allpass's output, the middle line
// the damped output of the inner one, and only the inner line its own node.
template <class W>
void late_network(ambience_lines<W>& lines, std::array<sample_of<W>, 2>& damping_state,
    sample_of<W>& interpolation_state, three_band_settings<sample_of<W>> const& damping,
    sample_of<W> const* character, late_block<sample_of<W>>& x, std::uint32_t count) noexcept
{
    block<sample_of<W>> delayed;
    block<sample_of<W>> passed;
    // Each loop line is read before it is written, with the character stream steering the read
    // position. At decay 0 the three loop gains are zero, and the loop reduces to the inner,
    // middle and outer lines in series with the damping after the inner one.
    lines.outer.read_modulated(delayed.data(), count, outer_record.delay, outer_record.mod, character);
    allpass_block(x.signal.data(), x.series_out.data(), x.signal.data(), delayed.data(), x.outer.data(), count);
    lines.middle.read_modulated(delayed.data(), count, middle_record.delay, middle_record.mod, character);
    allpass_block(x.signal.data(), passed.data(), x.signal.data(), delayed.data(), x.middle.data(), count);
    // This write must happen here, because the inner allpass below reuses the passed block for its
    // own output.
    lines.outer.write(passed.data(), count);
    lines.inner.read_modulated(delayed.data(), count, inner_record.delay, inner_record.mod, character);
    allpass_block(x.signal.data(), passed.data(), x.signal.data(), delayed.data(), x.inner.data(), count);
    damp(passed.data(), count, damping, damping_state);
    lines.middle.write(passed.data(), count);
    lines.inner.write(x.signal.data(), count);

    for (std::size_t k = 0; k < 3; ++k)
        series_allpass(lines.series[k], series_delays[k], x.series_out.data(), x.series[k].data(), count);

    lines.modulated.read_interpolated(delayed.data(), count, modulated_record.delay, modulated_record.mod,
        interpolation_state, x.sweep.data());
    // The node goes to scratch and the output to its own block, leaving series_out untouched: the
    // right channel still needs it after this function returns.
    allpass_block(passed.data(), x.modulated.data(), x.series_out.data(), delayed.data(), x.last.data(), count);
    lines.modulated.write(passed.data(), count);
}

} // namespace

// Decay acts through its square. At decay 0.5 the square is 0.25, so the outer gain is 0.0975 and
// the series gains are 0.375, -0.325 and 0.325; at decay 1 they are 0.39, then 0.6, -0.55 and
// 0.55. The last gain depends on mod alone, from 0.365 to 0.565. The float process method spells
// out the same laws inline, so a change here belongs there too.
ambience_gains ambience_gains_q27(q27 decay, q27 mod) noexcept
{
    q27 const square = q27_mul(decay, decay);
    q27 const swing = q27_mul(square, series_swing_q27);
    return {q27_mul(square, outer_gain_q27), q27_mul(square, middle_gain_q27), q27_mul(square, inner_gain_q27),
        {wrap_add(series_a_q27, swing), wrap_sub(series_b_q27, swing), wrap_add(series_c_q27, swing)},
        wrap_add(q27_mul(mod, lfo_gain_swing_q27), lfo_gain_base_q27)};
}

// The sum and difference wrap at 32 bits before they are scaled, so they must stay inside the q27
// range of -16 to 16.
q27_frame ambience_rotate(q27_frame f) noexcept
{
    return {q27_mul(wrap_sub(f.left, f.right), rotation_q27), q27_mul(wrap_add(f.left, f.right), rotation_q27)};
}

// Raising hf from 0 to 1 moves the input lowpass coefficient from 0.75 to 0.55, the high band gain
// from 0.35 to 0.49 and the low band gain from 0.55 down to 0.4. Raising lf moves the highpass
// coefficient from 0.9 to 0.975 and both crossovers upward. The mid gain stays at 1.
ambience_tone<float> ambience_tone_float(float lf, float hf) noexcept
{
    ambience_tone<float> t{};
    t.lowpass = hf * -0.2f + 0.75f;
    t.highpass = lf * 0.075f + 0.9f;
    t.damping.c1 = lf * 0.13f + 0.85f;
    t.damping.c0 = (lf * lf) * 0.05f + 0.9f;
    t.damping.g0 = (hf * hf) * -0.15f + 0.55f;
    t.damping.g1 = 1.0f;
    t.damping.g2 = hf * 0.14f + 0.35f;
    return t;
}

// Converts the float results, so both number modes follow one set of laws. The braces fill the
// damping by position: c0, c1, then the three gains.
ambience_tone<q27> ambience_tone_q27(float lf, float hf) noexcept
{
    ambience_tone<float> const t = ambience_tone_float(lf, hf);
    return {to_q27(t.lowpass), to_q27(t.highpass),
        {to_q27(t.damping.c0), to_q27(t.damping.c1), to_q27(t.damping.g0), to_q27(t.damping.g1),
            to_q27(t.damping.g2)}};
}

template <class W>
void ambience_lines<W>::carve(std::byte* span, std::size_t bytes) noexcept
{
    // The order must match the line-owning records of ambience_table, since records and lines are
    // paired by counting. A record that gains or loses a line shifts the pairing of all that
    // follow.
    std::array<delay_line<W>*, 23> const in_order{&diffusion[0], &diffusion[1], &diffusion[2], &diffusion[3],
        &diffusion[4], &diffusion[5], &diffusion[6], &diffusion[7], &diffusion[8], &diffusion[9], &diffusion[10],
        &diffusion[11], &diffusion[12], &diffusion[13], &diffusion[14], &diffusion[15], &outer, &middle, &inner,
        &series[0], &series[1], &series[2], &modulated};
    constexpr std::size_t words = engine_words(ambience_table);
    // With no span or too little memory, every line is reset to empty, and process then outputs
    // silence. No partly carved state is left behind.
    if (span == nullptr || bytes < words * sizeof(W)) {
        for (delay_line<W>* line : in_order)
            *line = {};
        return;
    }
    // The span must be aligned for W. Each carve returns the start of the next line's words, so
    // the lines lie back to back; filter records have size 0 and are skipped.
    W* front = reinterpret_cast<W*>(span);
    std::size_t k = 0;
    for (block_spec const& record : ambience_table) {
        if (std::uint32_t const size = line_size(record); size != 0)
            front = in_order[k++]->carve(front, size);
    }
}

template struct ambience_lines<companded16>;
template struct ambience_lines<packed_float16>;
template struct ambience_lines<float>;

void engine<algorithm::ambience, fixed16>::process_stage(q27 const* decay, q27* right, q27* left,
    std::uint32_t count) noexcept
{
    run_stage(lines, decay, right, left, count);
}

void engine<algorithm::ambience, fixed16>::process(q27_frame* frames, std::uint64_t count_in,
    param_streams const& streams, float const* tone) noexcept
{
    // At most one block is handled per call. Frames past block_size are left as they were, so a
    // longer buffer has to be split by the caller.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count_in, block_size));
    if (!lines.carved()) {
        std::fill_n(frames, count, q27_frame{});
        return;
    }
    q27 const* decay = streams.decay.q27s.data();
    q27 const* mod = streams.mod.q27s.data();

    block<q27> left;
    block<q27> right;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The quarter scale leaves two more bits before the 32-bit sums further on can wrap. It is
        // not undone at the output.
        left[i] = frames[i].left >> 2;
        right[i] = frames[i].right >> 2;
    }
    ambience_tone<q27> const t = ambience_tone_q27(tone[0], tone[1]);
    input_filters(input_state, t, left.data(), right.data(), count);
    process_stage(decay, right.data(), left.data(), count);
    early_taps taps(lines.outer, count);

    late_block<q27> late;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The late feed is taken before the early taps are added to left and right, so the taps
        // reach the output without passing through the late network again in this block.
        late.signal[i] = wrap_add(left[i], right[i]) >> 2;
        // The taps fade out as decay rises while the late outputs are scaled by decay below: decay
        // 0 gives full taps and no late sound, decay 1 the reverse.
        q27 const early = wrap_sub(q27_one, decay[i]);
        left[i] = wrap_add(left[i], q27_mul(taps.a[i], early));
        right[i] = wrap_sub(right[i], q27_mul(taps.b[i], early));
        ambience_gains const g = ambience_gains_q27(decay[i], mod[i]);
        late.outer[i] = g.outer;
        late.middle[i] = g.middle;
        late.inner[i] = g.inner;
        for (std::size_t k = 0; k < 3; ++k)
            late.series[k][i] = g.series[k];
        late.last[i] = g.last;
        advance(lfo);
        // The phase is advanced first, so the sweep uses this frame's new value. Mod scales the
        // sweep and also raises the last allpass's gain.
        late.sweep[i] = q27_mul(parabolic_sine_q27(lfo.phases[0]), mod[i]);
    }
    late_network(lines, damping_state, interpolation_state, t.damping, streams.character.q27s.data(), late, count);

    for (std::uint32_t i = 0; i < count; ++i) {
        // Left takes the modulated allpass's output, right the inverted signal from just before
        // that allpass, so the late sound differs between the channels.
        frames[i].left = wrap_add(left[i], q27_mul(late.modulated[i], decay[i]));
        frames[i].right = wrap_sub(right[i], q27_mul(late.series_out[i], decay[i]));
    }
}

template <float_mode M>
void engine<algorithm::ambience, M>::process_stage(float const* decay, float* right, float* left,
    std::uint32_t count) noexcept
{
    run_stage(this->lines, decay, right, left, count);
}

template <float_mode M>
void engine<algorithm::ambience, M>::process(float_frame* frames, std::uint64_t count_in,
    param_streams const& streams, float const* tone) noexcept
{
    // Follows the same sequence as the fixed method, and the same ordering rules apply: stage
    // first, then the taps, then the late network.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count_in, block_size));
    if (!this->lines.carved()) {
        std::fill_n(frames, count, float_frame{});
        return;
    }
    float const* decay = streams.decay.floats.data();
    float const* mod = streams.mod.floats.data();

    block<float> left;
    block<float> right;
    for (std::uint32_t i = 0; i < count; ++i) {
        left[i] = frames[i].left * 0.25f;
        right[i] = frames[i].right * 0.25f;
    }
    ambience_tone<float> const t = ambience_tone_float(tone[0], tone[1]);
    input_filters(this->input_state, t, left.data(), right.data(), count);
    process_stage(decay, right.data(), left.data(), count);
    early_taps taps(this->lines.outer, count);

    late_block<float> late;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The diffused pair is kept in a and b, so the feed and both tap sums work from the values
        // before left and right are overwritten.
        float const a = left[i];
        float const b = right[i];
        float const early = 1.0f - decay[i];
        late.signal[i] = (b + a) * 0.25f;
        left[i] = taps.a[i] * early + a;
        right[i] = b - early * taps.b[i];
        float const square = decay[i] * decay[i];
        late.outer[i] = square * 0.39f;
        late.middle[i] = square * -0.28f;
        late.inner[i] = square * 0.19f;
        float const swing = square * 0.3f;
        late.series[0][i] = swing + 0.3f;
        late.series[1][i] = -0.25f - swing;
        late.series[2][i] = swing + 0.25f;
        late.last[i] = mod[i] * 0.2f + 0.365f;
        advance(this->lfo);
        late.sweep[i] = parabolic_sine(this->lfo.phases[0]) * mod[i];
    }
    late_network(this->lines, this->damping_state, this->interpolation_state, t.damping,
        streams.character.floats.data(), late, count);

    for (std::uint32_t i = 0; i < count; ++i) {
        // The late outputs are scaled by the current frame's decay, so a decay change acts on the
        // late level at once, not only through the loop gains.
        frames[i].left = late.modulated[i] * decay[i] + left[i];
        frames[i].right = right[i] - late.series_out[i] * decay[i];
    }
}

template struct engine<algorithm::ambience, float16>;
template struct engine<algorithm::ambience, float32>;

} // namespace qelm::turbozerb
