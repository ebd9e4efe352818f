#include "turbozerb/algorithms/abyss.h"

#include "turbozerb/algorithms/mode_steps.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

using namespace mode_steps;

// A read of count + 1 samples: the view one frame nearer rides along at index k + 1.
template <class S>
using scratch_plus_one = std::array<S, largest_engine_block + 1>;

constexpr allpass const& allpass_record(std::size_t r) noexcept { return abyss_table[r].as_allpass; }
constexpr std::uint32_t delay_of(std::size_t r) noexcept { return block_memory_size(abyss_table[r]); }

static_assert(table_gain<float>(allpass_record(1).gain) == -0.707f);
static_assert(table_gain<float>(allpass_record(5).gain) == 0.35f);
static_assert(table_gain<float>(allpass_record(14).gain) == 0.618f);

// The pre-loop's cross mix of the damped signal a and the pre-loop output b 32 frames back:
// -0.66 a - 0.34 b (kept) and -0.66 a + 0.34 b (the second tank feed).
struct cross_pair_q27 {
    q27 kept;
    q27 fed;
};
cross_pair_q27 cross_mix(q27 a, q27 b) noexcept
{
    q27 const from_a = q27_mul(negate(a), 88583700);
    q27 const from_b = q27_mul(b, 45634027);
    return {wrap_sub(from_a, from_b), wrap_add(from_b, from_a)};
}
struct cross_pair_float {
    float kept;
    float fed;
};
cross_pair_float cross_mix(float a, float b) noexcept { return {-0.66f * a - 0.34f * b, -0.66f * a + 0.34f * b}; }

// A branch input: P = end line + 0.5 D, Q = (E +- W) / 4, X = P + 0.5 character (Q - P). P stays exact
// in 64 bits in q27.
q27 branch_input(q27 end, q27 diffused, q27 pre_sum, q27 character) noexcept
{
    std::int64_t const p = std::int64_t{diffused >> 1} + end;
    q27 const q = pre_sum >> 2;
    q27 const h = character >> 1;
    auto const kept = static_cast<q27>(((q27_one - h) * p) >> 27);
    return wrap_add(kept, q27_mul(h, q));
}
float branch_input(float end, float diffused, float pre_sum, float character) noexcept
{
    float const p = end + 0.5f * diffused;
    float const q = 0.25f * pre_sum;
    return p + 0.5f * character * (q - p);
}

q27 weighted_sum(q27 a, q27 wa, q27 b, q27 wb) noexcept { return wrap_add(q27_mul(a, wa), q27_mul(b, wb)); }
float weighted_sum(float a, float wa, float b, float wb) noexcept { return wa * a + wb * b; }

template <class S>
three_band_settings<S> damping_settings(float const* tone) noexcept
{
    three_band_settings<float> const f = abyss_laws::damping(tone[0], tone[1]);
    return {coefficient<S>(f.c0), coefficient<S>(f.c1), coefficient<S>(f.g0), coefficient<S>(f.g1),
        coefficient<S>(f.g2)};
}

// A tank branch, records first to first + 5: the modulated entry allpass (+K), a delay, the damping and
// the loop gain, the middle allpass (-K), a second delay and the loop gain, the last allpass. x in place;
// the end line's write is the caller's.
template <std::size_t first, class M, class S>
void run_branch(abyss_engine<M>& e, S* x, S const* gain_k, S const* modulation, S const* loop_gain,
    three_band_settings<S> const& damp, std::uint32_t count) noexcept
{
    constexpr std::size_t lane = first == 9 ? 2 : 3;
    constexpr std::size_t eq = first == 9 ? 1 : 2;
    swept_allpass_record_over(e.lines[first], allpass_record(first), x, count, e.interpolators[lane], modulation,
        [gain_k](std::uint32_t k) { return gain_k[k]; });
    delay_over(e.lines[first + 1], x, count, delay_of(first + 1));
    equalise(x, count, damp, e.damping[eq]);
    apply_gain(x, loop_gain, count);
    static_assert(allpass_record(first + 3).gain < 0, "the middle allpass takes -K");
    allpass_record_over(e.lines[first + 3], x, count, delay_of(first + 3),
        [gain_k](std::uint32_t k) { return negate(gain_k[k]); });
    delay_over(e.lines[first + 4], x, count, delay_of(first + 4));
    apply_gain(x, loop_gain, count);
    allpass_record_over(e.lines[first + 5], x, count, delay_of(first + 5),
        constant(table_gain<S>(allpass_record(first + 5).gain)));
}

} // namespace

template <class M>
void abyss_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams& streams,
    float const* tone) noexcept
{
    using S = sample;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;

    S* const loop_gain = stream_of<S>(streams.decay);
    S const* const character = stream_of<S>(streams.character);
    S const* const mod = stream_of<S>(streams.mod);

    scratch<S> d, e, u, x, gain_k, s0, s1, s2, s3, fed;
    scratch_plus_one<S> back, end_a, end_b;

    // Per frame: the mono input, the LFOs and their depth scales, the loop gain over the decay stream.
    for (std::uint32_t k = 0; k < count; ++k) {
        d[k] = half(add(frames[k].left, frames[k].right));
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        S const tank = abyss_laws::tank_depth(mod[k]);
        s0[k] = w[0];
        s1[k] = scale(w[1], abyss_laws::preloop_depth(character[k]));
        s2[k] = scale(w[2], tank);
        s3[k] = scale(w[3], tank);
        loop_gain[k] = abyss_laws::loop_gain(loop_gain[k]);
    }
    three_band_settings<S> const damp = damping_settings<S>(tone);

    // Input lowpass and diffusion.
    lowpass(d.data(), count, table_gain<S>(abyss_table[0].as_onepole.coefficient), input_lowpass);
    for (std::size_t r = 1; r <= 4; ++r)
        allpass_record_over(lines[r], d.data(), count, delay_of(r), constant(table_gain<S>(allpass_record(r).gain)));

    // Pre-loop. back[k] is its output 33 frames before frame k, back[k + 1] the one 32 before.
    lines[8].read(back.data(), count + 1, line_size(abyss_table[8]));
    for (std::uint32_t k = 0; k < count; ++k)
        e[k] = add(half(d[k]), back[k]);
    swept_allpass_record_over(lines[5], allpass_record(5), e.data(), count, interpolators[0], s1.data(),
        constant(table_gain<S>(allpass_record(5).gain)));
    equalise(e.data(), count, damp, damping[0]);
    std::copy_n(e.data(), count, u.data());
    apply_gain(u.data(), loop_gain, count);
    swept_allpass_record_over(lines[7], allpass_record(7), u.data(), count, interpolators[1], s0.data(),
        constant(table_gain<S>(allpass_record(7).gain)));
    lines[8].write(u.data(), count);
    for (std::uint32_t k = 0; k < count; ++k) {
        auto const [kept, second] = cross_mix(e[k], back[k + 1]);
        e[k] = kept;
        fed[k] = second;
    }

    // Both end lines are read before either branch writes them.
    lines[15].read(end_a.data(), count + 1, line_size(abyss_table[15]));
    lines[23].read(end_b.data(), count + 1, line_size(abyss_table[23]));

    for (std::uint32_t k = 0; k < count; ++k) {
        gain_k[k] = abyss_laws::character_gain(character[k]);
        x[k] = branch_input(end_b[k], d[k], add(e[k], fed[k]), character[k]);
    }
    run_branch<9>(*this, x.data(), gain_k.data(), s2.data(), loop_gain, damp, count);
    lines[15].write(x.data(), count);

    for (std::uint32_t k = 0; k < count; ++k)
        x[k] = branch_input(end_a[k], d[k], sub(e[k], fed[k]), character[k]);
    run_branch<16>(*this, x.data(), gain_k.data(), s3.data(), loop_gain, damp, count);
    mode_steps::highpass(x.data(), count, table_gain<S>(abyss_table[22].as_onepole.coefficient), highpass);
    lines[23].write(x.data(), count);

    for (std::uint32_t k = 0; k < count; ++k) {
        auto const weights = abyss_laws::output_weights(character[k]);
        frames[k] = {weighted_sum(end_a[k + 1], weights.direct, end_b[k + 1], weights.cross), end_b[k + 1]};
    }
}

template struct abyss_engine<fixed16>;
template struct abyss_engine<float16>;
template struct abyss_engine<float32>;

} // namespace qelm::turbozerb
