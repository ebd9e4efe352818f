#pragma once

// "Vq REV5 L Hall": a large hall of two parallel branches fed by one filtered mono input. Branch A takes
// a quarter of it through two diffusion allpasses whose gains follow the character; branch B takes all
// of it through a pre-delay of 533 to 2944 frames (the character, frame by frame) and two allpasses of
// 0.75. Each branch feeds five damped feedback combs, the first two of each modulated by an LFO lane;
// every comb also feeds a two-tap line whose first tap goes left and second right. The two sums pass
// two output allpasses each, their gains swayed by the LFOs, and twelve early taps of the filtered
// input are added last. The comb gains hold a 60 dB fall over 1 to 11 s (branch A) and 1 to 7 s
// (branch B), set once per call from the call's first decay value, like the damping from lf and hf.
//
// One body serves the three number modes: q27 on companded16 lines ("16-bit fixed"), floats on
// packed_float16 lines ("16-bit float") and floats on float lines ("32-bit float"). The laws below are
// where the fixed arithmetic differs from the float one.

#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/algorithms/two_tap_line.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace vq_rev5_l_hall_detail {

inline constexpr q27 three_quarters = 100663296;
inline constexpr q27 eighth = 16777216;

constexpr allpass ap(std::uint16_t delay) noexcept { return {delay, 0, three_quarters, interpolation::fractional}; }
constexpr comb cb(std::uint16_t delay, std::int16_t depth) noexcept
{
    return {delay, depth, 0, interpolation::fractional};
}
constexpr multitap_line taps(std::uint16_t left, std::uint16_t right) noexcept
{
    return two_taps(left, right, eighth, eighth, 0);
}

constexpr multitap_line early_taps() noexcept
{
    multitap_line r{};
    r.taps = {32, 32, 895, 695, 1238, 1487, 1870, 1936, 2724, 2635, 3365, 3609};
    r.tap_count = 12;
    r.gains = {127506840, 127506840, 127506840, 127506840, 100663296, 100663296, 100663296, 100663296, 67108864,
        67108864, 33554432, 33554432};
    r.outputs = 2;
    r.length = 0;
    return r;
}

constexpr std::array<block_spec, 42> description() noexcept
{
    return {{
        onepole{24159192, 1},   // 0: input lowpass 0.18
        onepole{132472896, 0},  // 1: input highpass 0.987
        ap(1257),               // 2: branch A diffusion, gain gA
        ap(978),                // 3: gain gB
        cb(2076, 43),           // 4: branch A combs, each with its damping and output taps
        three_band_eq{},
        taps(949, 837),
        cb(2894, 43),
        three_band_eq{},
        taps(1330, 1412),
        cb(3295, 0),
        three_band_eq{},
        taps(2393, 2704),
        cb(3919, 0),
        three_band_eq{},
        taps(3263, 3011),
        cb(4570, 0),
        three_band_eq{},
        taps(3667, 3667),
        variable_delay{533, 2944, 0}, // 19: branch B pre-delay
        ap(1212),                     // 20: branch B diffusion at the table gain
        ap(960),
        cb(3169, 44), // 22: branch B combs
        three_band_eq{},
        taps(1757, 1644),
        cb(3753, 44),
        three_band_eq{},
        taps(1900, 1981),
        cb(4280, 0),
        three_band_eq{},
        taps(2838, 3148),
        cb(4491, 0),
        three_band_eq{},
        taps(3798, 3545),
        cb(5091, 0),
        three_band_eq{},
        taps(4298, 4298),
        ap(682), // 37, 38: left output allpasses, gains swayed by lanes 0 and 1
        ap(830),
        ap(695), // 39, 40: right output allpasses, lanes 2 and 3
        ap(844),
        early_taps(), // 41: early reflections of the filtered input, even taps left
    }};
}

} // namespace vq_rev5_l_hall_detail

// One copy of the table per number mode (0 "16-bit fixed", 1 "16-bit float", 2 "32-bit float"), all
// alike; each engine reads its taps and tap gains from its own.
template <std::uint32_t Mode>
inline constexpr std::array<block_spec, 42> vq_rev5_l_hall_table = vq_rev5_l_hall_detail::description();

// The ten comb groups in processing order: comb record (its damping follows, then its tap line), the
// LFO lane of a modulated comb (-1 for none), and the factor on the branch's high-band gain (q27 0 for
// a factor of 1: the gain itself, no product).
struct vq_rev5_l_hall_group {
    std::uint32_t record;
    int lane;
    float high_factor;
    q27 high_factor_q27;
};

inline constexpr std::size_t vq_rev5_l_hall_groups_per_branch = 5;

inline constexpr std::array<vq_rev5_l_hall_group, 10> vq_rev5_l_hall_groups{{
    {4, 0, 0.85f, 114085068},
    {7, 2, 0.9f, 120795955},
    {10, -1, 0.95f, 127506841},
    {13, -1, 0.97f, 130191196},
    {16, -1, 1.0f, 0},
    {22, 1, 0.9f, 120795955},
    {25, 3, 0.93f, 124822487},
    {28, -1, 0.97f, 130191196},
    {31, -1, 1.0f, 0},
    {34, -1, 1.0f, 0},
}};

namespace vq_rev5_l_hall_laws {

// The character gains of one frame: the two branch A allpasses (records 2 and 3) and the base of the
// second output allpass of each side. The fixed forms bound the character from above only: the stream
// is never negative.
template <class S>
struct character_gains {
    S first;
    S second;
    S base;
};

[[nodiscard]] constexpr character_gains<q27> character(q27 ch) noexcept
{
    return {
        wrap_add(q27_mul(ch, 26843545), 67108864),
        wrap_add(q27_mul(ch < 67095442 ? ch : 67095442, 93952409), 46976204),
        wrap_add(q27_mul(ch < 44694503 ? ch : 44694503, 134083510), 43620761),
    };
}
[[nodiscard]] constexpr character_gains<float> character(float ch) noexcept
{
    float const c = ch > 0.0f ? ch : 0.0f;
    return {
        0.2f * ch + 0.5f,
        (c < 0.4999f ? c : 0.4999f) * 0.7f + 0.35f,
        (c < 0.333f ? c : 0.333f) * 0.999f + 0.325f,
    };
}

// The pre-delay in frames, 533 at character 0 to 2944 (the whole line) at 1; bounded to the line.
[[nodiscard]] std::uint32_t pre_delay(q27 ch) noexcept;
[[nodiscard]] std::uint32_t pre_delay(float ch) noexcept;

// The gains of the first and second output allpass of a side from its two LFO values (lanes 0 and 1
// left, 2 and 3 right) and the frame's base: 0.65 + 0.1 s and base + 0.05 s.
[[nodiscard]] constexpr q27 first_output_gain(q27 s) noexcept
{
    return wrap_add(87241523, static_cast<q27>((std::int64_t{s} * 429496704) >> 32));
}
[[nodiscard]] constexpr float first_output_gain(float s) noexcept { return 0.65f + 0.1f * s; }
[[nodiscard]] constexpr q27 second_output_gain(q27 base, q27 s) noexcept
{
    return wrap_add(base, q27_mul(s, 6710886));
}
[[nodiscard]] constexpr float second_output_gain(float base, float s) noexcept { return base + 0.05f * s; }

// A branch's settings of one call in single precision: the comb gains' exponent per frame of delay
// (-log2(1000) / (T60 x rate), T60 = 1 + 10 d^2 s for branch A and 1 + 6 d^2 s for branch B, d the first
// decay value), and its damping from lf and hf (0 to 1): high and low split, low-band gain and the
// high-band gain h before each comb's factor.
struct branch_laws {
    float per_frame;
    float high_split;
    float low_split;
    float low_gain;
    float high_gain;
};

[[nodiscard]] branch_laws branch_a(float decay, float lf, float hf, std::uint32_t rate) noexcept;
[[nodiscard]] branch_laws branch_b(float decay, float lf, float hf, std::uint32_t rate) noexcept;

// The feedback gain of a comb of `delay` frames: 2^(per_frame x delay).
[[nodiscard]] float comb_gain(branch_laws const& b, std::uint16_t delay) noexcept;

} // namespace vq_rev5_l_hall_laws

template <class M>
struct vq_rev5_l_hall_engine : table_engine<M, vq_rev5_l_hall_table<M::index>> {
    using base = table_engine<M, vq_rev5_l_hall_table<M::index>>;
    using typename base::frame;
    using typename base::sample;

    sample input_lowpass{};
    sample input_highpass{};
    std::array<sample, 4> interpolators{};          // records 4, 7, 22, 25
    std::array<std::array<sample, 2>, 10> damping{}; // the groups' equalisers

    // Overwrites `count` (1 to 32) frames with the output; `tone` points at lf then hf, `rate` is the
    // internal clock in hertz.
    void process(frame* frames, std::uint64_t count, param_streams const& streams, float const* tone,
        std::uint32_t rate) noexcept;
};

template <>
struct engine<algorithm::vq_rev5_l_hall, fixed16> : vq_rev5_l_hall_engine<fixed16> {};
template <>
struct engine<algorithm::vq_rev5_l_hall, float16> : vq_rev5_l_hall_engine<float16> {};
template <>
struct engine<algorithm::vq_rev5_l_hall, float32> : vq_rev5_l_hall_engine<float32> {};

extern template struct vq_rev5_l_hall_engine<fixed16>;
extern template struct vq_rev5_l_hall_engine<float16>;
extern template struct vq_rev5_l_hall_engine<float32>;

} // namespace qelm::turbozerb
