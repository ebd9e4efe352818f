#include "turbozerb/algorithms/vq_dre_cd.h"

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/lfo_bank.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

constexpr std::uint32_t block = largest_engine_block;

template <class S>
using work = std::array<S, block>;

// The blocks of one call.
template <class S>
struct vq_dre_cd_blocks {
    std::array<work<S>, 4> lanes{};
    work<S> input{};
    work<S> loop{};
    work<S> read{};
    work<S> left{};
    work<S> right{};
};

// The arithmetic that differs between the modes; everything else is a block operation.
q27 lane_value(std::uint32_t phase, q27) noexcept { return parabolic_sine_q27(phase); }
float lane_value(std::uint32_t phase, float) noexcept { return parabolic_sine(phase); }
q27 times(q27 a, q27 b) noexcept { return q27_mul(a, b); }
float times(float a, float b) noexcept { return a * b; }
// The mono input at 1/64 of the stereo sum.
q27 mono(q27 left, q27 right) noexcept { return wrap_add(left, right) >> 6; }
float mono(float left, float right) noexcept { return (left + right) * 0.015625f; }
q27 in_mode(float v, q27) noexcept { return to_q27(v); }
float in_mode(float v, float) noexcept { return v; }
// A table word in the mode: exact in q27, through double into a float.
q27 word_in_mode(q27 v, q27) noexcept { return v; }
float word_in_mode(q27 v, float) noexcept { return to_float(v); }
float first_decay(param_streams const& s, q27) noexcept { return to_float(s.decay.q27s[0]); }
float first_decay(param_streams const& s, float) noexcept { return s.decay.floats[0]; }
q27 const* stream(stream_block const& b, q27) noexcept { return b.q27s.data(); }
float const* stream(stream_block const& b, float) noexcept { return b.floats.data(); }

void lowpass(q27* x, std::uint32_t count, q27 a, q27& state) noexcept { onepole_lowpass_q27(x, x, count, a, state); }
void lowpass(float* x, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_lowpass_q27coef(x, x, count, a, state);
}
void highpass(q27* x, std::uint32_t count, q27 a, q27& state) noexcept { onepole_highpass_q27(x, x, count, a, state); }
void highpass(float* x, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_highpass_q27coef(x, x, count, a, state);
}

void damp(q27* x, std::uint32_t count, three_band_settings<q27> const& s, std::array<q27, 2>& state) noexcept
{
    three_band_eq_q27(x, x, count, s, state);
}
void damp(float* x, std::uint32_t count, three_band_settings<float> const& s, std::array<float, 2>& state) noexcept
{
    three_band_eq_float(x, x, count, s, state);
}

q27 step_node(q27 x, q27 d, q27 g, q27& node) noexcept
{
    allpass_result<q27> const r = allpass_step_q27(x, d, g);
    node = r.node;
    return r.output;
}
float step_node(float x, float d, float g, float& node) noexcept
{
    allpass_result<float> const r = allpass_step_float(x, d, g);
    node = r.node;
    return r.output;
}

void blend(q27* bus, q27 const* delayed, q27 const* t, std::uint32_t count) noexcept
{
    crossfade_q27(bus, bus, delayed, t, count);
}
void blend(float* bus, float const* delayed, float const* t, std::uint32_t count) noexcept
{
    crossfade_float(bus, bus, delayed, t, count);
}

} // namespace

vq_dre_cd_settings vq_dre_cd_laws(vq_dre_cd_constants const& c, float d, float lf, float hf,
    std::uint32_t rate) noexcept
{
    float const d2 = d * d;
    float const t60 = c.t60_span * d2 + 0.25f;
    vq_dre_cd_settings s;
    for (std::size_t k = 0; k < vq_dre_cd_groups; ++k)
        s.gains[k] = comb_decay_gain(vq_dre_cd_decay_exponent(*c.table, k), rate, t60);
    s.damping.c0 = (lf * lf) * 0.05f + 0.9f;
    s.damping.g0 = lf * c.low_slope + c.low_floor;
    s.damping.c1 = (hf * hf) * -0.2f + 0.82f;
    s.damping.g2 = (hf * c.high_slope + c.high_floor) + d2 * c.high_decay;
    s.damping.g1 = 1.0f;
    return s;
}

q27 vq_dre_cd_blend(q27 character) noexcept
{
    constexpr q27 most = 53687091; // 0.4, truncated
    q27 const j = wrap_sub(wrap_add(character, character), q27_one);
    auto const square = static_cast<q27>((std::int64_t{j} * j) >> 27);
    return q27_mul(wrap_sub(q27_one, square), most);
}

float vq_dre_cd_blend(float character) noexcept
{
    float s = character + character;
    s = s - 1.0f;
    s = s * s;
    s = s * 0.4f;
    return 0.4f - s;
}

template <algorithm A, class W>
void vq_dre_cd_engine<A, W>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    for (std::uint32_t r = 0; r < vq_dre_cd_records; ++r)
        if (block_memory_size(r) != 0)
            at = lines[r].carve(at, block_memory_size(r));
}

template <algorithm A, class W>
void vq_dre_cd_engine<A, W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, block));
    if (frames == nullptr || count == 0)
        return;
    constexpr auto const& table = *constants.table;
    vq_dre_cd_blocks<sample> b;
    sample const* const mod = stream(streams.mod, sample{});
    sample const* const character = stream(streams.character, sample{});

    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            lfo.phases[k] += lfo.increments[k];
            b.lanes[k][i] = times(lane_value(lfo.phases[k], sample{}), mod[i]);
        }
        b.input[i] = mono(frames[i].left, frames[i].right);
    }
    lowpass(b.input.data(), count, table[0].as_onepole.coefficient, input_filters[0]);
    highpass(b.input.data(), count, table[1].as_onepole.coefficient, input_filters[1]);

    // An allpass in place on `x`: its line read plainly, or through the interpolated read swept by `lane`
    // where the record has a depth; the nodes replace the read and go into the line.
    auto const allpass_on = [&](std::uint32_t row, sample* x, sample const* lane) {
        struct allpass const& r = table[row].as_allpass;
        if (r.mod != 0)
            lines[row].read_interpolated(b.read.data(), count, r.delay, r.mod, interpolators[row], lane);
        else
            lines[row].read(b.read.data(), count, r.delay);
        sample const g = word_in_mode(r.gain, sample{});
        for (std::uint32_t i = 0; i < count; ++i)
            x[i] = step_node(x[i], b.read[i], g, b.read[i]);
        lines[row].write(b.read.data(), count);
    };
    for (std::uint32_t row : {2u, 3u, 4u})
        allpass_on(row, b.input.data(), nullptr);

    auto const read_comb = [&](std::size_t group) {
        std::uint32_t const row = vq_dre_cd_comb_rows[group];
        struct comb const& r = table[row].as_comb;
        if (r.mod != 0)
            lines[row].read_interpolated(b.loop.data(), count, r.delay, r.mod, interpolators[row], b.lanes[group].data());
        else
            lines[row].read(b.loop.data(), count, r.delay);
    };
    read_comb(0);

    vq_dre_cd_settings const laws = vq_dre_cd_laws(constants, first_decay(streams, sample{}), lf_hf[0], lf_hf[1], rate);
    three_band_settings<sample> const damping{in_mode(laws.damping.c0, sample{}), in_mode(laws.damping.c1, sample{}),
        in_mode(laws.damping.g0, sample{}), in_mode(laws.damping.g1, sample{}), in_mode(laws.damping.g2, sample{})};

    for (std::size_t group = 0; group < vq_dre_cd_groups; ++group) {
        std::uint32_t const row = vq_dre_cd_comb_rows[group];
        if (group != 0)
            read_comb(group);
        sample const gain = in_mode(laws.gains[group], sample{});
        for (std::uint32_t i = 0; i < count; ++i)
            b.loop[i] = times(b.loop[i], gain);
        damp(b.loop.data(), count, damping, dampers[group]);
        if constexpr (fixed)
            sum_q27(b.loop.data(), b.loop.data(), b.input.data(), count);
        else
            sum_float(b.loop.data(), b.loop.data(), b.input.data(), count);
        lines[row].write(b.loop.data(), count);
        if (group == 0) {
            std::fill_n(b.left.begin(), count, sample{});
            std::fill_n(b.right.begin(), count, sample{});
        }
        struct multitap_line const& taps = table[row + 2].as_multitap_line;
        for (std::uint32_t j = 0; j < taps.tap_count; ++j) {
            lines[row + 2].read(b.read.data(), count, taps.taps[j]);
            sample const g = word_in_mode(taps.gains[j], sample{});
            sample* const bus = j % 2 == 0 ? b.right.data() : b.left.data();
            for (std::uint32_t i = 0; i < count; ++i)
                bus[i] = bus[i] + times(b.read[i], g);
        }
        lines[row + 2].write(b.loop.data(), count);
    }

    // The comb path's block now carries the blend control.
    sample* const t = b.loop.data();
    for (std::uint32_t i = 0; i < count; ++i)
        t[i] = vq_dre_cd_blend(character[i]);

    // A chain: two allpasses on the bus, then the blend toward the input delayed by the character.
    auto const chain = [&](std::uint32_t row, sample* bus, sample const* lane) {
        allpass_on(row, bus, lane);
        allpass_on(row + 1, bus, lane);
        struct mod_delay const& r = table[row + 2].as_mod_delay;
        lines[row + 2].read_interpolated(b.read.data(), count, r.delay, r.mod, interpolators[row + 2], character);
        lines[row + 2].write(b.input.data(), count);
        blend(bus, b.read.data(), t, count);
    };
    chain(17, b.left.data(), b.lanes[1].data());
    chain(20, b.right.data(), b.lanes[2].data());

    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {b.left[i], b.right[i]};
}

template struct vq_dre_cd_engine<algorithm::vq_dre_c, companded16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_c, packed_float16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_c, float>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, companded16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, packed_float16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, float>;

} // namespace qelm::turbozerb
