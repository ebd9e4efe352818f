#include "effects/modulation/stereo_bub3.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <cmath>

namespace qelm::yulvo {

namespace {

constexpr double log_corner_span = 7.005335607321001; // ln 1102.5: the corner from 1/1102.5 to 1 rad/sample
constexpr double glide_rate = 44.0;                   // the delay glides with a time constant near 23 ms
constexpr unsigned chunk = 128;

} // namespace

void stereo_bub3::reset(plugin_context& context)
{
    sample_rate = static_cast<float>(context.get_sample_rate());
    auto const fs = static_cast<double>(sample_rate);
    glide_ = glide_rate / fs;

    // The read reaches back at most the longest delay plus the deepest vibrato, and one sample more for
    // the interpolation's second tap.
    auto const longest = static_cast<std::size_t>(std::ceil(longest_delay_fraction * fs + deepest_vibrato));
    ring_.assign(longest + 2, 0.0f);
    write_index_ = 0;
    vibrato_phase_ = 0.0;
    smoothed_delay_ = 0.0;
    std::fill(std::begin(mid_states_), std::end(mid_states_), section::state{});
    std::fill(std::begin(side_states_), std::end(side_states_), section::state{});
    update_coefficients();
}

void stereo_bub3::update_coefficients() noexcept
{
    auto const fs = static_cast<double>(sample_rate);
    delay_target_ = static_cast<double>(delay) * 0.0005 * fs;
    omega_ = std::exp(static_cast<double>(low_cut) * log_corner_span - log_corner_span);
    highpass_ = section::design(std::tan(omega_ * 0.5), 2.0);
}

template <class Beside>
void stereo_bub3::run_highpass_cascade(section::state (&states)[cascade_length], double* x, int n,
                                       Beside beside) const noexcept
{
    constexpr int sections = cascade_length;
    section::coefficients const c = highpass_;
    section::state s[sections];
    std::copy(std::begin(states), std::end(states), s);
    auto const step = [&](int j, int i) { x[i] = section::highpass(c.k, x[i], section::tick(c, s[j], x[i])); };
    // The wavefront fills and drains one section at a time: steps with a section idle run scalar.
    auto const partial_step = [&](int t) {
        for (int j = 0; j < sections; ++j)
            if (t - j >= 0 && t - j < n)
                step(j, t - j);
    };

    if (n <= sections - 1) {
        for (int t = 0; t < n + sections - 1; ++t)
            partial_step(t);
        for (int i = 0; i < n; ++i)
            beside();
        std::copy(std::begin(s), std::end(s), std::begin(states));
        return;
    }

    for (int t = 0; t < sections - 1; ++t)
        partial_step(t);

    // Full steps: sections 2p and 2p + 1 as the lanes of pair p, each lane doing the scalar section's
    // arithmetic; a sample moves one lane up per step, so the inputs come from the last step's outputs.
    static_assert(sections == 6);
    using pair = lanes<double, 2>;
    using lane_section = tpt_svf<pair>;
    lane_section::coefficients const cv{broadcast<pair>(c.a1), broadcast<pair>(c.a2), broadcast<pair>(c.a3),
                                        broadcast<pair>(c.k)};
    lane_section::state v[3];
    for (int p = 0; p < 3; ++p)
        v[p] = {pair{s[2 * p].s1, s[2 * p + 1].s1}, pair{s[2 * p].s2, s[2 * p + 1].s2}};
    int const first = sections - 1;
    pair in0 = {x[first], x[first - 1]};
    pair in1 = {x[first - 2], x[first - 3]};
    pair in2 = {x[first - 4], x[first - 5]};
    pair o0{}, o1{}, o2{};
    for (int t = first;;) {
        o0 = lane_section::highpass(cv.k, in0, lane_section::tick(cv, v[0], in0));
        o1 = lane_section::highpass(cv.k, in1, lane_section::tick(cv, v[1], in1));
        o2 = lane_section::highpass(cv.k, in2, lane_section::tick(cv, v[2], in2));
        x[t - 5] = o2[1];
        beside();
        if (++t == n)
            break;
        in0 = pair{x[t], o0[0]};
        in1 = __builtin_shufflevector(o0, o1, 1, 2);
        in2 = __builtin_shufflevector(o1, o2, 1, 2);
    }
    // The samples in flight go back to their places for the draining steps.
    x[n - 1] = o0[0];
    x[n - 2] = o0[1];
    x[n - 3] = o1[0];
    x[n - 4] = o1[1];
    x[n - 5] = o2[0];
    for (int p = 0; p < 3; ++p) {
        s[2 * p] = {v[p].s1[0], v[p].s2[0]};
        s[2 * p + 1] = {v[p].s1[1], v[p].s2[1]};
    }

    for (int t = n; t < n + sections - 1; ++t) {
        partial_step(t);
        beside();
    }
    std::copy(std::begin(s), std::end(s), std::begin(states));
}

// pos is finite and never negative (the glide starts at +0 and rises, the swing is at least +0),
// where truncation is floor: no library call per sample.
void stereo_bub3::read_moving(float const* left, float const* right, double* mid, double* side, double* tap, unsigned n,
                              double phase_step, bool vibrato, double depth) noexcept
{
    std::size_t const length = ring_.size();
    float* const ring = ring_.data();
    std::size_t write = write_index_;
    for (unsigned i = 0; i < n; ++i) {
        float const l = left[i];
        float const r = right[i];

        vibrato_phase_ += phase_step;
        smoothed_delay_ += (delay_target_ - smoothed_delay_) * glide_;
        double const swing = vibrato ? depth * (0.5 * std::sin(vibrato_phase_) + 0.5) : 0.0;
        double const pos = smoothed_delay_ + swing;
        double const whole = static_cast<double>(static_cast<std::int64_t>(pos));
        double const fraction = pos - whole;
        // The ring holds the longest read; the bound only keeps a read inside it.
        auto const back = static_cast<std::size_t>(std::clamp(whole, 0.0, static_cast<double>(length - 1)));
        std::size_t const read = write >= back ? write - back : write + length - back;

        mid[i] = static_cast<double>(l + r) * 0.5;
        ring[write] = static_cast<float>(mid[i]);
        if (++write == length)
            write = 0;

        // The delay is pos - 1 samples: the second tap is one sample newer.
        double const a = ring[read];
        double const b = ring[read + 1 == length ? 0 : read + 1];
        tap[i] = (a - b) * fraction + b;
        side[i] = (static_cast<double>(l) - static_cast<double>(r)) * 0.5;
    }
    write_index_ = write;
}

// The moving read with its position fixed: the same taps and weights, worked out once.
void stereo_bub3::read_standing(float const* left, float const* right, double* mid, double* side, double* tap,
                                unsigned n) noexcept
{
    std::size_t const length = ring_.size();
    float* const ring = ring_.data();
    std::size_t write = write_index_;
    double const pos = smoothed_delay_;
    double const whole = static_cast<double>(static_cast<std::int64_t>(pos));
    double const fraction = pos - whole;
    auto const back = static_cast<std::size_t>(std::clamp(whole, 0.0, static_cast<double>(length - 1)));
    std::size_t const read = write >= back ? write - back : write + length - back;

    for (unsigned i = 0; i < n; ++i) {
        mid[i] = static_cast<double>(left[i] + right[i]) * 0.5;
        side[i] = (static_cast<double>(left[i]) - static_cast<double>(right[i])) * 0.5;
    }

    // Sample by sample, each step writes its mid before it reads. Writing the whole chunk first reads
    // the same values as long as no later write of the chunk lands on a place an earlier step reads:
    // the reads trail the write by at least one place and the chunk is shorter than the ring's free
    // part. Otherwise the steps run one by one.
    if (back >= 1 && n + back <= length) {
        std::size_t const first_run = std::min<std::size_t>(n, length - write);
        for (std::size_t i = 0; i < first_run; ++i)
            ring[write + i] = static_cast<float>(mid[i]);
        for (std::size_t i = first_run; i < n; ++i)
            ring[i - first_run] = static_cast<float>(mid[i]);
        write = write + n < length ? write + n : write + n - length;

        // The n + 1 places the taps walk over, in order, so that the taps come two to a vector.
        float window[chunk + 1];
        std::size_t const head = std::min<std::size_t>(n + 1, length - read);
        std::copy_n(ring + read, head, window);
        std::copy_n(ring, n + 1 - head, window + head);
        for (unsigned i = 0; i < n; ++i) {
            double const a = window[i];
            double const b = window[i + 1];
            tap[i] = (a - b) * fraction + b;
        }
        write_index_ = write;
        return;
    }

    // The newer tap trails the older one by one place, so both walk the ring with the write.
    std::size_t older = read;
    std::size_t newer = read + 1 == length ? 0 : read + 1;
    for (unsigned i = 0; i < n; ++i) {
        ring[write] = static_cast<float>(mid[i]);
        if (++write == length)
            write = 0;
        double const a = ring[older];
        double const b = ring[newer];
        tap[i] = (a - b) * fraction + b;
        older = newer;
        if (++newer == length)
            newer = 0;
    }
    write_index_ = write;
}

void stereo_bub3::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    std::size_t const length = ring_.size();
    if (length == 0)
        return;
    auto const fs = static_cast<double>(sample_rate);
    double const phase_step = static_cast<double>(vibrato_speed) / fs;
    double const depth = vibrato_amount;
    // With no depth the swing is +0 whatever the sine (a finite value in [0, 1] times +0), and adding
    // +0 leaves the delay as it is: the sine is not needed.
    bool const vibrato = std::bit_cast<std::uint64_t>(depth) != 0;
    double const level = side_level;
    double const weight = strength;
    bool const saturate = saturation != 0.0f;
    bool const side_filtered = side_highpass != 0.0f;
    // The drive only serves the saturation; without it the block needs no exponential.
    double const drive = saturate ? std::exp(9.0 * static_cast<double>(saturation) - 6.0) : 0.0;

    for (unsigned start = 0; start < samples; start += chunk) {
        unsigned const n = std::min(chunk, samples - start);
        double mid[chunk];
        double side[chunk];
        double tap[chunk];
        // Once the glide has reached the point where a step leaves it where it is, every later step
        // does too; without vibrato the read position then stands still for the whole chunk.
        bool const settled = !vibrato && smoothed_delay_ + (delay_target_ - smoothed_delay_) * glide_ == smoothed_delay_;
        if (settled) {
            read_standing(ins[0] + start, ins[1] + start, mid, side, tap, n);
            // The phase moves on while the vibrato rests, so that it resumes where it would have been;
            // its chain of additions runs beside the sections'.
            double phase = vibrato_phase_;
            run_highpass_cascade(mid_states_, tap, static_cast<int>(n), [&phase, phase_step] { phase += phase_step; });
            vibrato_phase_ = phase;
        } else {
            read_moving(ins[0] + start, ins[1] + start, mid, side, tap, n, phase_step, vibrato, depth);
            run_highpass_cascade(mid_states_, tap, static_cast<int>(n), [] {});
        }
        if (side_filtered)
            run_highpass_cascade(side_states_, side, static_cast<int>(n), [] {});

        float* const out0 = outs[0] + start;
        float* const out1 = outs[1] + start;
        if (saturate) {
            for (unsigned i = 0; i < n; ++i) {
                double const t = (2.0 / (std::exp(-2.0 * tap[i] * drive) + 1.0) - 1.0) / drive; // tanh(w t) / w
                out0[i] = static_cast<float>(mid[i] + level * side[i] + weight * t);
                out1[i] = static_cast<float>(mid[i] - level * side[i] - weight * t);
            }
        } else {
            // Without the library call the loop runs two samples to a vector.
            for (unsigned i = 0; i < n; ++i) {
                out0[i] = static_cast<float>(mid[i] + level * side[i] + weight * tap[i]);
                out1[i] = static_cast<float>(mid[i] - level * side[i] - weight * tap[i]);
            }
        }
    }
}

} // namespace qelm::yulvo
