/*
 * Turns one block of stereo frames into its reverberated version and lays out the delay lines this
 * needs. The control loop runs first and fills per-frame streams on the stack, which the filters,
 * the four groups and the two output chains then read. Filter states, LFO phases and line contents
 * live in the engine and carry from call to call, while the working blocks start at zero each
 * time. Carving has to come before processing, since the groups, stages and chains work on the
 * lines it hands out.
 */
#include "turbozerb/algorithms/comb_hall.h"

#include "turbozerb/algorithms/depth_weight.h"
#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/output_chain.h"
#include "turbozerb/lfo_bank.h"

#include <algorithm>
#include <utility>

namespace qelm::turbozerb {

namespace {

// comb_group keeps its node and delay scratch in arrays of 32 elements, so a cap above 32 would
// overrun them.
constexpr std::uint32_t block = largest_engine_block;

template <class S>
using work = std::array<S, block>;

// The blocks of one call.
template <class S>
struct comb_hall_blocks {
    work<S> left{};
    work<S> right{};
    work<S> mono{};
    work<S> lane0{};
    work<S> lane0_mod{};
    work<S> lane2{};
    work<S> lane2_mod{};
    work<S> outer{};
    work<S> middle{};
    work<S> output{};
    work<S> spread{}; // 1 - character
    work<S> group{};
    work<S> acc_left{};
    work<S> acc_right{};
};

// The inputs enter the groups at 1/32 of their level, which stays in the output level.
constexpr int input_shift = 5;
// Equals 2 to the power of -input_shift; change both together or the fixed and float modes differ
// in level.
constexpr float input_scale = 0.03125f;

// Per frame: the phases step before they are read; lanes 1 and 3 step too but feed nothing.
template <class Frame>
void head(lfo_bank& lfo, Frame const* frames, std::uint32_t count, param_streams const& streams,
    comb_hall_blocks<q27>& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        q27 const mod = streams.mod.q27s[i];
        b.lane0[i] = parabolic_sine_q27(lfo.phases[0]);
        b.lane2[i] = parabolic_sine_q27(lfo.phases[2]);
        b.lane0_mod[i] = q27_mul(b.lane0[i], mod);
        b.lane2_mod[i] = q27_mul(b.lane2[i], mod);
        // The shift floors, so full scale 134217728 becomes 4194304, but -1 stays -1 instead of
        // going to zero.
        b.left[i] = frames[i].left >> input_shift;
        b.right[i] = frames[i].right >> input_shift;
        comb_hall_coefficients_of<q27> const c = comb_hall_coefficients(streams.decay.q27s[i], streams.character.q27s[i]);
        b.outer[i] = c.outer;
        b.middle[i] = c.middle;
        b.output[i] = c.output;
        b.spread[i] = c.spread;
    }
}

// The type of the block struct selects between the two overloads; this one reads the float members
// of the streams.
template <class Frame>
void head(lfo_bank& lfo, Frame const* frames, std::uint32_t count, param_streams const& streams,
    comb_hall_blocks<float>& b) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo.phases[k] += lfo.increments[k];
        float const mod = streams.mod.floats[i];
        b.lane0[i] = parabolic_sine(lfo.phases[0]);
        b.lane2[i] = parabolic_sine(lfo.phases[2]);
        b.lane0_mod[i] = b.lane0[i] * mod;
        b.lane2_mod[i] = b.lane2[i] * mod;
        b.left[i] = frames[i].left * input_scale;
        b.right[i] = frames[i].right * input_scale;
        comb_hall_coefficients_of<float> const c =
            comb_hall_coefficients(streams.decay.floats[i], streams.character.floats[i]);
        b.outer[i] = c.outer;
        b.middle[i] = c.middle;
        b.output[i] = c.output;
        b.spread[i] = c.spread;
    }
}

constexpr onepole input_filter(std::size_t k) noexcept { return comb_hall_description[k].as_onepole; }

// Each side keeps its own pair of states, so the order of the four calls is tied to the state
// indices. The mean is taken after filtering, so groups 1 and 2 need no filter of their own.
template <class S>
void filter_inputs(comb_hall_blocks<S>& b, std::array<S, 4>& state, std::uint32_t count) noexcept
{
    using namespace mode_steps;
    lowpass(b.left.data(), count, table_gain<S>(input_filter(0).coefficient), state[0]);
    highpass(b.left.data(), count, table_gain<S>(input_filter(1).coefficient), state[1]);
    lowpass(b.right.data(), count, table_gain<S>(input_filter(2).coefficient), state[2]);
    highpass(b.right.data(), count, table_gain<S>(input_filter(3).coefficient), state[3]);
    for (std::uint32_t i = 0; i < count; ++i)
        b.mono[i] = half(add(b.left[i], b.right[i]));
}


// The chain's records are consecutive, the same layout that carve relies on when it sizes the
// chain's lines.
constexpr std::array<allpass, 3> chain_records(std::size_t chain) noexcept
{
    std::uint32_t const r = comb_hall_chain_records[chain];
    return {comb_hall_description[r].as_allpass, comb_hall_description[r + 1].as_allpass,
        comb_hall_description[r + 2].as_allpass};
}

} // namespace

std::array<float, comb_hall_groups> comb_hall_gains(float d, std::uint32_t rate) noexcept
{
    // For example, d = 0.5 gives 0.25 x 4.75 + 0.3 = 1.4875 seconds.
    float const t60 = d * d * 4.75f + 0.3f;
    return comb_gains(comb_hall_decay_exponents, rate, t60);
}

// With decay at q27_one the outer coefficient is 13421772 + 10737418 = 24159190, about 0.18. The
// truncated constants and the floor after each product are part of the result, so merging terms
// can change the last bits.
comb_hall_coefficients_of<q27> comb_hall_coefficients(q27 decay, q27 character) noexcept
{
    constexpr q27 tenth = 13421772;          // 0.1, truncated
    constexpr q27 eight_hundredths = 10737418; // 0.08, truncated
    constexpr q27 three_twentieths = 20132659; // 0.15, truncated
    constexpr q27 fifth = 26843545;           // 0.2, truncated
    q27 const spread = wrap_sub(q27_one, character);
    q27 const rise = depth_weight_q27(decay);
    return {
        wrap_add(q27_mul(decay, tenth), eight_hundredths),
        wrap_add(q27_mul(decay, eight_hundredths), eight_hundredths),
        wrap_add(wrap_add(q27_mul(rise, three_twentieths), q27_mul(spread, fifth)), three_twentieths),
        spread,
    };
}

comb_hall_coefficients_of<float> comb_hall_coefficients(float decay, float character) noexcept
{
    float const spread = 1.0f - character;
    float const below_one = decay - 1.0f;
    // The output term is 0.3 - 0.15 (1 - decay)^2 + 0.2 spread: decay 0.5 and character 0.5 give
    // 0.2625 + 0.1 = 0.3625. Regrouping the steps would change the rounding.
    return {
        decay * 0.1f + 0.08f,
        decay * 0.08f + 0.08f,
        spread * 0.2f + ((below_one * below_one) * -0.15f + 0.3f),
        spread,
    };
}

template <class W>
void comb_hall_engine<W>::carve(std::byte* memory) noexcept
{
    // Without memory the lines stay as they were.
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    for (std::size_t g = 0; g < comb_hall_groups; ++g) {
        std::uint32_t const r = comb_hall_group_records[g];
        at = carve_comb_group(groups[g], at, comb_hall_description, r);
        // The stage's line is the sixth record of its group, right after the inner allpass. Each
        // carve returns the start of the next line, so reordering these calls moves every later
        // line.
        at = stages[g].line.carve(at, block_memory_size(r + 5));
    }
    for (std::size_t c = 0; c < 2; ++c)
        for (std::uint32_t k = 0; k < 3; ++k)
            at = chains[c][k].carve(at, block_memory_size(comb_hall_chain_records[c] + k));
}

template <class W>
void comb_hall_engine<W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    // Frames beyond the cap are left untouched.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, block));
    if (count == 0)
        return;
    comb_hall_blocks<sample> b;
    head(lfo, frames, count, streams, b);
    filter_inputs(b, input_filters, count);

    // A decay change inside the block reaches the allpass coefficients at its own frame, but the
    // comb gains only at the next call.
    std::array<float, comb_hall_groups> const gains = comb_hall_gains(mode_steps::first_decay(streams, sample{}), rate);
    auto const eq = comb_group_equalisers<sample>(comb_hall_laws(lf_hf[0], lf_hf[1]));

    // Per group: the sign of its comb gain (group 2 negates it), its added input, its equaliser and the
    // streams of its six modulated taps.
    std::array<sample const*, 4> const lanes{b.lane0.data(), b.lane0_mod.data(), b.lane2.data(), b.lane2_mod.data()};
    std::array<sample const*, comb_hall_groups> const inputs{b.mono.data(), b.mono.data(), b.left.data(),
        b.right.data()};
    // The group index travels as a type so that the shape can be a compile-time constant. b.group
    // is shared by all groups, so each stage must consume it before the next group overwrites it.
    auto const run = [&]<std::size_t G>(std::integral_constant<std::size_t, G>) {
        constexpr comb_group_shape<sample> shape =
            comb_group_shape_at<sample>(comb_hall_description, comb_hall_group_records[G]);
        // to_q27 rounds half away from zero, so negating before the conversion leaves the
        // magnitude unchanged.
        sample const gain = comb_group_value(G == 1 ? -gains[G] : gains[G], sample{});
        comb_group(groups[G], shape, b.group.data(), count, gain, eq[G % 2], b.outer.data(), b.middle.data(),
            inputs[G]);
        std::array<sample const*, 6> controls;
        // The table values serve directly as indices into lanes, so the order of its four pointers
        // must match them.
        for (std::size_t k = 0; k < 6; ++k)
            controls[k] = lanes[static_cast<std::size_t>(comb_hall_tap_controls[G][k])];
        process_stage<W>(stages[G], comb_hall_description[comb_hall_group_records[G] + 5].as_mod_multitap_line,
            b.group.data(), count, b.acc_left.data(), b.acc_right.data(), controls, G == 0);
    };
    [&]<std::size_t... G>(std::index_sequence<G...>) {
        (run(std::integral_constant<std::size_t, G>{}), ...);
    }(std::make_index_sequence<comb_hall_groups>{});

    // Both chains need the finished accumulators, so they follow the last group; they share the
    // coefficient and spread streams and differ in lines and records.
    output_chain(chains[0], chain_records(0), comb_hall_chain_negated, b.acc_left.data(), count, b.output.data(), b.spread.data());
    output_chain(chains[1], chain_records(1), comb_hall_chain_negated, b.acc_right.data(), count, b.output.data(),
        b.spread.data());
    // The input was copied into the working blocks at the start, which makes overwriting the
    // frames here possible.
    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {b.acc_left[i], b.acc_right[i]};
}

// The header declares these three instantiations extern, so their member definitions are emitted
// here; a new line word needs an entry in both places.
template struct comb_hall_engine<companded16>;
template struct comb_hall_engine<packed_float16>;
template struct comb_hall_engine<float>;

} // namespace qelm::turbozerb
