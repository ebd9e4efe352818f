#include "turbozerb/algorithms/vq_rev5_l_hall.h"

#include "turbozerb/algorithms/comb_group.h"
#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/multitap_stage.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace vq_rev5_l_hall_laws {

namespace {

constexpr std::uint32_t shortest_pre_delay = 533;
constexpr std::uint32_t longest_pre_delay = 2944;

// A position in frames to whole frames toward zero, kept inside the line (a NaN takes the shortest).
std::uint32_t whole_frames(double position) noexcept
{
    double const low = position > shortest_pre_delay ? position : shortest_pre_delay;
    double const bounded = low < longest_pre_delay ? low : longest_pre_delay;
    return static_cast<std::uint32_t>(bounded);
}

// What sets the two branches apart: T60 = 1 + span d^2 seconds, the high split 0.82 - slope hf^2, the
// low-band gain 0.9 + slope lf and the high-band base + slope hf.
struct branch_constants {
    float time_span;
    float high_split_slope;
    float low_gain_slope;
    float high_base;
    float high_slope;
};

branch_laws branch(branch_constants const& c, float decay, float lf, float hf, std::uint32_t rate) noexcept
{
    float const d2 = decay * decay;
    float const t60 = c.time_span * d2 + 1.0f;
    return {
        -9.965784f / (t60 * static_cast<float>(rate)),
        0.82f - c.high_split_slope * (hf * hf),
        0.9f + 0.05f * (lf * lf),
        0.9f + c.low_gain_slope * lf,
        c.high_base + c.high_slope * hf,
    };
}

} // namespace

std::uint32_t pre_delay(q27 ch) noexcept
{
    return whole_frames(static_cast<double>(ch) * (2411.0 / 134217728.0) + 533.0);
}

std::uint32_t pre_delay(float ch) noexcept { return whole_frames(2411.0f * ch + 533.0f); }

branch_laws branch_a(float decay, float lf, float hf, std::uint32_t rate) noexcept
{
    return branch({10.0f, 0.1f, 0.09f, 0.75f, 0.2f}, decay, lf, hf, rate);
}

branch_laws branch_b(float decay, float lf, float hf, std::uint32_t rate) noexcept
{
    return branch({6.0f, 0.2f, 0.04f, 0.7f, 0.25f}, decay, lf, hf, rate);
}

float comb_gain(branch_laws const& b, std::uint16_t delay) noexcept
{
    return fast_exp2(b.per_frame * static_cast<float>(delay));
}

} // namespace vq_rev5_l_hall_laws

namespace {

using namespace mode_steps;
namespace laws = vq_rev5_l_hall_laws;

template <std::uint32_t Mode>
constexpr auto const& table = vq_rev5_l_hall_table<Mode>;

// The mono input at 1/64 of the frame's sum.
q27 mono(q27_frame const& f) noexcept { return wrap_add(f.left, f.right) >> 6; }
float mono(float_frame const& f) noexcept { return (f.right + f.left) * 0.015625f; }

// Branch A's share of the filtered input.
q27 quarter(q27 x) noexcept { return x >> 2; }
float quarter(float x) noexcept { return x * 0.25f; }

// The high-band gain of a group's damping: h times the group's factor, or h itself for a factor of 1.
q27 high_band(q27 h, vq_rev5_l_hall_group const& g) noexcept
{
    return g.high_factor_q27 == 0 ? h : q27_mul(h, g.high_factor_q27);
}
float high_band(float h, vq_rev5_l_hall_group const& g) noexcept
{
    return g.high_factor == 1.0f ? h : h * g.high_factor;
}

// A branch's per-call settings in the mode: the five comb gains and the damping before the factors.
template <class S>
struct branch_settings {
    std::array<S, vq_rev5_l_hall_groups_per_branch> gains;
    three_band_settings<S> damping;
};

template <std::uint32_t Mode, class S>
branch_settings<S> settings_of(laws::branch_laws const& b, std::size_t first_group) noexcept
{
    branch_settings<S> s;
    for (std::size_t k = 0; k < vq_rev5_l_hall_groups_per_branch; ++k) {
        std::uint32_t const r = vq_rev5_l_hall_groups[first_group + k].record;
        s.gains[k] = coefficient<S>(laws::comb_gain(b, table<Mode>[r].as_comb.delay));
    }
    s.damping = {coefficient<S>(b.low_split), coefficient<S>(b.high_split), coefficient<S>(b.low_gain),
        coefficient<S>(1.0f), coefficient<S>(b.high_gain)};
    return s;
}

template <class S>
S const* stream(stream_block const& b) noexcept
{
    if constexpr (std::is_same_v<S, q27>)
        return b.q27s.data();
    else
        return b.floats.data();
}

// Adds tap j of a tap-line record, read from `line`, into `acc`.
template <class W, class S>
void add_tap(delay_line<W> const& line, multitap_line const& record, std::uint32_t j, S* acc,
    std::uint32_t count) noexcept
{
    scratch<S> tap;
    line.read(tap.data(), count, record.taps[j]);
    multitap_stage_detail::accumulate_tap(acc, tap.data(), record.gains[j], count);
}

// One comb group on the branch signal `input`: the comb's read (interpolated where it is modulated),
// its gain and damping, the input added; the sum closes the comb and feeds the tap line, whose two taps
// go into the accumulators first.
template <class M, class S>
void run_group(vq_rev5_l_hall_engine<M>& e, std::size_t g, S const* input, S gain, three_band_settings<S> damp,
    std::array<S const*, 4> const& lanes, S* left, S* right, std::uint32_t count) noexcept
{
    constexpr auto const& t = table<M::index>;
    vq_rev5_l_hall_group const& group = vq_rev5_l_hall_groups[g];
    comb const& c = t[group.record].as_comb;
    auto& line = e.lines[group.record];
    scratch<S> u;
    if (group.lane < 0) {
        line.read(u.data(), count, c.delay);
    } else {
        // Records 4, 7, 22 and 25: the first two groups of each branch.
        std::size_t const interpolator = g < vq_rev5_l_hall_groups_per_branch ? g : g - 3;
        line.read_interpolated(u.data(), count, c.delay, c.mod, e.interpolators[interpolator],
            lanes[static_cast<std::size_t>(group.lane)]);
    }
    for (std::uint32_t i = 0; i < count; ++i)
        u[i] = scale(u[i], gain);
    damp.g2 = high_band(damp.g2, group);
    equalise(u.data(), count, damp, e.damping[g]);
    comb_group_detail::add(u.data(), input, count);
    line.write(u.data(), count);

    if (g == 0) {
        std::fill_n(left, count, S{});
        std::fill_n(right, count, S{});
    }
    multitap_line const& record = t[group.record + 2].as_multitap_line;
    auto& taps = e.lines[group.record + 2];
    add_tap(taps, record, 0, left, count);
    add_tap(taps, record, 1, right, count);
    taps.write(u.data(), count);
}

} // namespace

template <class M>
void vq_rev5_l_hall_engine<M>::process(frame* frames, std::uint64_t frame_count, param_streams const& streams,
    float const* tone, std::uint32_t rate) noexcept
{
    using S = sample;
    constexpr auto const& t = table<M::index>;
    std::uint32_t const count = this->frames_to_run(frames, frame_count);
    if (count == 0)
        return;
    auto& lines = this->lines;
    S const* const character = stream<S>(streams.character);
    S const* const mod = stream<S>(streams.mod);

    scratch<S> x, a, b, left, right, g_first, g_second, base_gain, s0, s1, s2, s3;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<S, 4> const w = next_lfo_values<S>(this->lfo);
        s0[i] = scale(w[0], mod[i]);
        s1[i] = scale(w[1], mod[i]);
        s2[i] = scale(w[2], mod[i]);
        s3[i] = scale(w[3], mod[i]);
        x[i] = mono(frames[i]);
    }
    std::array<S const*, 4> const lanes{s0.data(), s1.data(), s2.data(), s3.data()};

    lowpass(x.data(), count, table_gain<S>(t[0].as_onepole.coefficient), input_lowpass);
    highpass(x.data(), count, table_gain<S>(t[1].as_onepole.coefficient), input_highpass);
    for (std::uint32_t i = 0; i < count; ++i) {
        a[i] = quarter(x[i]);
        b[i] = x[i];
        laws::character_gains<S> const c = laws::character(character[i]);
        g_first[i] = c.first;
        g_second[i] = c.second;
        base_gain[i] = c.base;
    }

    float const decay = first_decay(streams, S{});
    branch_settings<S> const settings_a =
        settings_of<M::index, S>(laws::branch_a(decay, tone[0], tone[1], rate), 0);
    branch_settings<S> const settings_b =
        settings_of<M::index, S>(laws::branch_b(decay, tone[0], tone[1], rate), vq_rev5_l_hall_groups_per_branch);

    // Branch A.
    allpass_record_over(lines[2], a.data(), count, t[2].as_allpass.delay, [&](std::uint32_t i) { return g_first[i]; });
    allpass_record_over(lines[3], a.data(), count, t[3].as_allpass.delay, [&](std::uint32_t i) { return g_second[i]; });
    for (std::size_t g = 0; g < vq_rev5_l_hall_groups_per_branch; ++g)
        run_group(*this, g, a.data(), settings_a.gains[g], settings_a.damping, lanes, left.data(),
            right.data(), count);

    // Branch B: the pre-delay moves frame by frame, each read before the frame's write. It is never
    // shorter than 533 frames and at most the line's length, so no read reaches a frame of this call:
    // the call's reads all come first, then one write.
    auto& pre = lines[19];
    std::array<std::uint32_t, largest_engine_block> pre_delays;
    for (std::uint32_t i = 0; i < count; ++i)
        pre_delays[i] = laws::pre_delay(character[i]);
    scratch<S> delayed;
    pre.read_each(delayed.data(), count, pre_delays.data());
    pre.write(b.data(), count);
    std::copy_n(delayed.data(), count, b.data());
    for (std::size_t r : {20u, 21u})
        allpass_record_over(lines[r], b.data(), count, t[r].as_allpass.delay,
            constant(table_gain<S>(t[r].as_allpass.gain)));
    for (std::size_t g = 0; g < vq_rev5_l_hall_groups_per_branch; ++g)
        run_group(*this, vq_rev5_l_hall_groups_per_branch + g, b.data(), settings_b.gains[g],
            settings_b.damping, lanes, left.data(), right.data(), count);

    // Output allpasses, their gains swayed by the LFOs.
    allpass_record_over(lines[37], left.data(), count, t[37].as_allpass.delay,
        [&](std::uint32_t i) { return laws::first_output_gain(s0[i]); });
    allpass_record_over(lines[38], left.data(), count, t[38].as_allpass.delay,
        [&](std::uint32_t i) { return laws::second_output_gain(base_gain[i], s1[i]); });
    allpass_record_over(lines[39], right.data(), count, t[39].as_allpass.delay,
        [&](std::uint32_t i) { return laws::first_output_gain(s2[i]); });
    allpass_record_over(lines[40], right.data(), count, t[40].as_allpass.delay,
        [&](std::uint32_t i) { return laws::second_output_gain(base_gain[i], s3[i]); });

    // Early reflections of the filtered input, even taps left, odd ones right.
    multitap_line const& early = t[41].as_multitap_line;
    for (std::uint32_t j = 0; j < detail::used_taps(early.tap_count); ++j)
        add_tap(lines[41], early, j, j % 2 == 0 ? left.data() : right.data(), count);
    lines[41].write(x.data(), count);

    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {left[i], right[i]};
}

template struct vq_rev5_l_hall_engine<fixed16>;
template struct vq_rev5_l_hall_engine<float16>;
template struct vq_rev5_l_hall_engine<float32>;

} // namespace qelm::turbozerb
