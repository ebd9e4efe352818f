#pragma once

// The ducking stage of the delays and reverbs: it lowers an effect's whole main output while the
// effect's input is loud, each channel by its own input level, so that echoes and tails give way to
// the signal that feeds them. An effect derives from `add_ducker` and runs its own block routine
// inside `process_ducked`, which hands the routine sub-blocks of at most 32 frames.

#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qelm {

// One stereo frame as two double lanes (0 left, 1 right).
using double_pair = std::array<double, 2>;

template <class Frame = double_pair>
class add_ducker {
public:
    static constexpr unsigned sub_block = 32;
    static constexpr float default_threshold_db = 12.0f;
    static constexpr float default_speed_percent = 10.0f;

    // The parameter values last handed over; the effect host compares against them.
    float ducking_threshold_db = default_threshold_db;
    float ducking_speed_percent = default_speed_percent;

    // Back to 12 dB and 10 % for the new rate, the running level and gain at 0 as in a fresh stage: the
    // output fades in again.
    void reset_ducker(plugin_context& context) noexcept { reset_ducker(static_cast<float>(context.get_sample_rate())); }

    // The same for a stage that runs at a rate of its own.
    void reset_ducker(float rate) noexcept
    {
        period_ = 1.0f / rate;
        ducking_threshold_db = default_threshold_db;
        ducking_speed_percent = default_speed_percent;
        fill(threshold_, convert::db_to_gain_unfloored(default_threshold_db));
        // The coefficients of 10 %: time constants of 6.1 ms and 24.85 ms.
        double const r = period_;
        fill(follower_, std::exp(-163.93444485095603 * r));
        fill(smoother_, std::exp(-40.24144864539996 * r));
        fill(mean_square_, 0.0);
        fill(gain_, 0.0);
    }

    void set_ducking_threshold(float db) noexcept
    {
        ducking_threshold_db = db;
        fill(threshold_, convert::db_to_gain_unfloored(db));
    }

    void set_ducking_speed(float percent) noexcept
    {
        ducking_speed_percent = percent;
        auto const k = convert::ducking_speed_to_coefficients(percent, period_);
        fill(follower_, k.follower);
        fill(smoother_, k.smoother);
    }

    double ducking_gain(int channel) const noexcept { return gain_[channel]; }

    // One frame of the level follower, gain computer and gain smoother; returns the frame's gains. Both
    // channels run as the two lanes of one vector: each lane takes the operations of the one-channel
    // form in the same order, and the vector square root and quotient round as the scalar ones do.
    Frame follow(double left, double right) noexcept
    {
        static_assert(sizeof(Frame) == 2 * sizeof(double), "a frame is two double lanes");
        __m128d const x = _mm_set_pd(right, left);
        __m128d const x2 = _mm_mul_pd(x, x);
        __m128d const mean_square
            = _mm_add_pd(x2, _mm_mul_pd(as_vector(follower_), _mm_sub_pd(as_vector(mean_square_), x2)));
        __m128d const level = _mm_sqrt_pd(mean_square);
        __m128d const threshold = as_vector(threshold_);
        // A NaN level fails the comparison: the gain heads for 1.
        __m128d const over = _mm_cmple_pd(threshold, level);
        __m128d const target
            = _mm_or_pd(_mm_and_pd(over, _mm_div_pd(threshold, level)), _mm_andnot_pd(over, _mm_set1_pd(1.0)));
        __m128d const gain = _mm_add_pd(target, _mm_mul_pd(as_vector(smoother_), _mm_sub_pd(as_vector(gain_), target)));
        _mm_storeu_pd(mean_square_.data(), mean_square);
        _mm_storeu_pd(gain_.data(), gain);
        return gain_;
    }

protected:
    // Runs `routine(out_l, out_r, in_l, in_r, n)` over chunks of at most `Chunk` frames (the ducker's
    // sub-blocks unless a routine runs better on longer ones) and scales what it wrote by the gains of the
    // same frames. The gains are taken from the input before the routine runs, so the routine may work in
    // place.
    template <unsigned Chunk = sub_block, class Routine>
    void process_ducked(xspan<float*> outs, xspan<float const*> ins, unsigned samples, Routine&& routine) noexcept
    {
        for (unsigned at = 0; at < samples; at += Chunk) {
            unsigned const n = std::min(Chunk, samples - at);
            Frame gains[Chunk];
            for (unsigned i = 0; i < n; ++i)
                gains[i] = follow(ins[0][at + i], ins[1][at + i]);
            routine(outs[0] + at, outs[1] + at, ins[0] + at, ins[1] + at, n);
            for (int c = 0; c < 2; ++c) {
                float* out = outs[c] + at;
                for (unsigned i = 0; i < n; ++i)
                    out[i] = static_cast<float>(static_cast<double>(out[i]) * gains[i][c]);
            }
        }
    }

    static void fill(Frame& frame, double value) noexcept { frame = {value, value}; }
    static __m128d as_vector(Frame const& frame) noexcept { return _mm_loadu_pd(frame.data()); }

    Frame threshold_{};
    Frame follower_{};
    Frame smoother_{};
    Frame mean_square_{};
    Frame gain_{};
    float period_ = 0.0f;
};

// The ducking pair of a user, threshold first; each is handed over only when it differs from the copy.
template <class ThresholdFamily, class SpeedFamily, class Effect>
void deliver_ducking(Effect& fx, processor_params& params, int channel) noexcept
{
    deliver_compared_raw(fx.ducking_threshold_db, read_parameter<ThresholdFamily>(params, channel),
                         [&fx](float db) { fx.set_ducking_threshold(db); });
    deliver_compared_raw(fx.ducking_speed_percent, read_parameter<SpeedFamily>(params, channel),
                         [&fx](float percent) { fx.set_ducking_speed(percent); });
}

} // namespace qelm
