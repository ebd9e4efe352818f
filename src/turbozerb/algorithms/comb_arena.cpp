/*
 * Turns a block of stereo frames into reverb in stages that share one set of blocks. The head step
 * fills the modulation lanes, the scaled inputs and the per-frame gains; each input side is then
 * filtered and diffused, and their half sum forms a mono signal. Four comb groups, two fed by
 * mono, one by left and one by right, run one after another, each followed by a modulated multitap
 * stage into the left and right accumulators, which become the output. LFO phases, filter states
 * and delay lines carry over between calls, and carve hands the lines their memory.
 */
#include "turbozerb/algorithms/comb_arena.h"

#include "turbozerb/algorithms/depth_weight.h"
#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/lfo_bank.h"

#include <algorithm>
#include <utility>

namespace qelm::turbozerb {

namespace {

constexpr std::uint32_t block = largest_engine_block;

template <class S>
using work = std::array<S, block>;

// The blocks of one call.
template <class S>
struct comb_arena_blocks {
    work<S> left{};
    work<S> right{};
    work<S> mono{};
    work<S> lane0{};
    work<S> lane0_scaled{};
    work<S> lane2{};
    work<S> lane2_scaled{};
    work<S> diffusion{};
    work<S> outer{};
    work<S> middle{};
    work<S> chamber{};
    work<S> early{};
    work<S> acc_left{};
    work<S> acc_right{};
};

// The inputs enter at 1/64 of their level, which stays in the output level.
constexpr int input_shift = 6;
// 2^-6, the float counterpart of the shift: a q27 input of 1.0, 134217728, enters as 2097152.
constexpr float input_scale = 0.015625f;

// Per frame: the phases step before they are read; lanes 1 and 3 step too but feed nothing.
void head(lfo_bank& lfo, q27_frame const* frames, std::uint32_t count, param_streams const& streams,
    comb_arena_blocks<q27>& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        q27 const depth = depth_weight_q27(streams.mod.q27s[i]);
        b.lane0[i] = parabolic_sine_q27(lfo.phases[0]);
        b.lane2[i] = parabolic_sine_q27(lfo.phases[2]);
        b.lane0_scaled[i] = q27_mul(b.lane0[i], depth);
        b.lane2_scaled[i] = q27_mul(b.lane2[i], depth);
        b.left[i] = frames[i].left >> input_shift;
        b.right[i] = frames[i].right >> input_shift;
        comb_arena_coefficients_of<q27> const c =
            comb_arena_coefficients(streams.decay.q27s[i], streams.character.q27s[i]);
        b.diffusion[i] = c.diffusion;
        b.outer[i] = c.outer;
        b.middle[i] = c.middle;
    }
}

void head(lfo_bank& lfo, float_frame const* frames, std::uint32_t count, param_streams const& streams,
    comb_arena_blocks<float>& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        float const depth = depth_weight_float(streams.mod.floats[i]);
        b.lane0[i] = parabolic_sine(lfo.phases[0]);
        b.lane2[i] = parabolic_sine(lfo.phases[2]);
        b.lane0_scaled[i] = b.lane0[i] * depth;
        b.lane2_scaled[i] = depth * b.lane2[i];
        b.left[i] = frames[i].left * input_scale;
        b.right[i] = frames[i].right * input_scale;
        comb_arena_coefficients_of<float> const c =
            comb_arena_coefficients(streams.decay.floats[i], streams.character.floats[i]);
        b.diffusion[i] = c.diffusion;
        b.outer[i] = c.outer;
        b.middle[i] = c.middle;
    }
}

// The record has to be a one-pole; the two input sides ask for 0, 1, 3 and 4.
constexpr q27 filter_coefficient(std::size_t record) noexcept
{
    return comb_arena_description[record].as_onepole.coefficient;
}

template <class S>
void tone_filters(S* side, S* state, std::size_t first_record, std::uint32_t count) noexcept
{
    mode_steps::lowpass(side, count, mode_steps::table_gain<S>(filter_coefficient(first_record)), state[0]);
    mode_steps::highpass(side, count, mode_steps::table_gain<S>(filter_coefficient(first_record + 1)), state[1]);
}

// One input side in place: lowpass, highpass, then the diffusing allpass, whose line takes the nodes.
template <class W>
void input_side(sample_of<W>* side, sample_of<W>* filter_state, delay_line<W>& diffuser, std::size_t first_record,
    sample_of<W> const* diffusion, std::uint32_t count) noexcept
{
    tone_filters(side, filter_state, first_record, count);
    work<sample_of<W>> delayed;
    diffuser.read(delayed.data(), count, comb_arena_description[first_record + 2].as_allpass.delay);
    comb_group_detail::allpass_block(side, delayed.data(), count, diffusion);
    // allpass_block leaves the nodes in side and the output in delayed, so the line must take side
    // before the copy below overwrites it.
    diffuser.write(side, count);
    std::copy_n(delayed.data(), count, side);
}


// The early read of a comb added into an accumulator: the q27 gains as written, the float tenth.
void early_tap(q27* acc, q27 const* read, std::uint32_t count, q27 gain) noexcept
{
    multitap_stage_detail::accumulate_tap(acc, read, gain, count);
}

void early_tap(float* acc, float const* read, std::uint32_t count, q27 gain) noexcept
{
    // Only the sign of the gain counts here, so a change to its size alters the q27 engine and not
    // the float ones; a gain of zero still adds a tenth.
    if (gain < 0)
        sub_tenth_float(acc, acc, count, read);
    else
        add_tenth_float(acc, acc, count, read);
}

} // namespace

std::array<float, comb_arena_chambers> comb_arena_gains(float d, std::uint32_t rate) noexcept
{
    // Grows with the square of decay: 0.35 at 0, 1.5375 at 0.5 and 5.1 at 1.
    float const t60 = d * d * 4.75f + 0.35f;
    return comb_gains(comb_arena_decay_exponents, rate, t60);
}

comb_arena_coefficients_of<q27> comb_arena_coefficients(q27 decay, q27 character) noexcept
{
    constexpr q27 tenth = 13421772;            // 0.1, rounded down
    constexpr q27 fifth = 26843545;            // 0.2, rounded down
    constexpr q27 three_tenths = 40265318;     // 0.3
    constexpr q27 twelve_hundredths = 16106127; // 0.12, rounded down
    // Only the first result uses the shaped decay. With decay from 0 to 1 the second peaks near
    // 0.32 and the third near 0.22, so their wrapping sums stay in range.
    q27 const shaped = depth_weight_q27(decay);
    return {
        wrap_add(wrap_add(q27_mul(tenth, shaped), q27_mul(three_tenths, character)), tenth),
        wrap_add(q27_mul(fifth, decay), twelve_hundredths),
        wrap_add(q27_mul(tenth, decay), twelve_hundredths),
    };
}

comb_arena_coefficients_of<float> comb_arena_coefficients(float decay, float character) noexcept
{
    // At decay 0.5 and character 0.5 the first result is 0.35 - 0.025 = 0.325, the second 0.22 and
    // the third 0.17.
    float const below_one = decay + -1.0f;
    return {
        (character * 0.3f + 0.2f) + (below_one * below_one) * -0.1f,
        decay * 0.2f + 0.12f,
        decay * 0.1f + 0.12f,
    };
}

template <class W>
void comb_arena_engine<W>::carve(std::byte* memory) noexcept
{
    // Null leaves the lines as they are. No size is passed in, so the caller has to supply enough
    // room for all the lines, aligned for word.
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    for (std::size_t side = 0; side < 2; ++side)
        at = diffusers[side].carve(at, block_memory_size(comb_arena_diffuser_records[side]));
    // Each carve returns the next free word, so the memory holds both diffusers, then for each
    // chamber its comb group followed by its multitap line, whose record is five after the group's
    // first.
    for (std::size_t c = 0; c < comb_arena_chambers; ++c) {
        std::uint32_t const r = comb_arena_chamber_records[c];
        at = carve_comb_group(chambers[c], at, comb_arena_description, r);
        at = stages[c].line.carve(at, block_memory_size(r + 5));
    }
}

template <class W>
void comb_arena_engine<W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    // The cap is taken in 64 bits before narrowing: a count of 4294967297 gives a full block,
    // where narrowing first would give 1. Frames beyond the cap are left untouched.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, block));
    if (frames == nullptr || count == 0)
        return;
    comb_arena_blocks<sample> b;
    head(lfo, frames, count, streams, b);
    input_side(b.left.data(), input_filters.data(), diffusers[0], 0, b.diffusion.data(), count);
    input_side(b.right.data(), input_filters.data() + 2, diffusers[1], 3, b.diffusion.data(), count);
    for (std::uint32_t i = 0; i < count; ++i)
        b.mono[i] = mode_steps::half(mode_steps::add(b.left[i], b.right[i]));

    // The comb gains and equalisers are set once per call, while the diffusion, outer and middle
    // gains follow the streams frame by frame.
    std::array<float, comb_arena_chambers> const gains = comb_arena_gains(mode_steps::first_decay(streams, sample{}), rate);
    auto const eq = comb_group_equalisers<sample>(comb_arena_laws(lf_hf[0], lf_hf[1]));

    // comb_arena_tap_controls indexes this array, so the order here gives its entries their
    // meaning: a 1, for instance, picks lane 0 scaled by the mod depth.
    std::array<sample const*, 4> const lanes{b.lane0.data(), b.lane0_scaled.data(), b.lane2.data(),
        b.lane2_scaled.data()};
    std::array<sample const*, comb_arena_chambers> const inputs{b.mono.data(), b.mono.data(), b.left.data(),
        b.right.data()};
    // Chambers 3 and 4 first add their comb's early read, from the line as earlier calls left it.
    std::array<sample*, 2> const early_into{b.acc_left.data(), b.acc_right.data()};
    std::array<std::uint32_t, 2> const early_delay{comb_arena_early_left_delay, comb_arena_early_right_delay};
    std::array<q27, 2> const early_gain{comb_arena_early_left_gain, comb_arena_early_right_gain};
    auto const run = [&]<std::size_t C>(std::integral_constant<std::size_t, C>) {
        // The first two chambers have no early read, and if constexpr drops the branch for them,
        // where C - 2 would wrap below zero.
        if constexpr (C >= 2) {
            chambers[C].comb.read(b.early.data(), count, early_delay[C - 2]);
            early_tap(early_into[C - 2], b.early.data(), count, early_gain[C - 2]);
        }
        constexpr comb_group_shape<sample> shape =
            comb_group_shape_at<sample>(comb_arena_description, comb_arena_chamber_records[C]);
        // Chambers 1 and 3 share one equaliser, 2 and 4 the other.
        comb_group(chambers[C], shape, b.chamber.data(), count, comb_group_value(gains[C], sample{}), eq[C % 2],
            b.outer.data(), b.middle.data(), inputs[C]);
        std::array<sample const*, 6> controls;
        for (std::size_t k = 0; k < 6; ++k)
            controls[k] = lanes[static_cast<std::size_t>(comb_arena_tap_controls[C][k])];
        process_stage<W>(stages[C], comb_arena_description[comb_arena_chamber_records[C] + 5].as_mod_multitap_line,
            b.chamber.data(), count, b.acc_left.data(), b.acc_right.data(), controls, C == 0);
    };
    // The comma fold runs the chambers strictly from 0 to 3. They share the early and chamber
    // blocks, so one has to finish before the next starts.
    [&]<std::size_t... C>(std::index_sequence<C...>) {
        (run(std::integral_constant<std::size_t, C>{}), ...);
    }(std::make_index_sequence<comb_arena_chambers>{});

    // The accumulators replace the input frames outright; no dry signal is mixed in.
    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {b.acc_left[i], b.acc_right[i]};
}

template struct comb_arena_engine<companded16>;
template struct comb_arena_engine<packed_float16>;
template struct comb_arena_engine<float>;

} // namespace qelm::turbozerb
