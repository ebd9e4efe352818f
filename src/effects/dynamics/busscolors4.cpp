#include "effects/dynamics/busscolors4.h"

#include "effects/dynamics/busscolors4_kernels.h"
#include "effects/conversions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>

namespace qelm::tessomar {

namespace {

constexpr std::int32_t window_bases[busscolors4::colour_count] = {4, 3, 5, 8, 5, 7, 7, 6};
constexpr double reference_rate_inverse = 2.2675736961451248e-05; // 1 / 44100 Hz
constexpr double largest_stretch = 4.5;                            // 198450 Hz and above
constexpr double half_pi = 1.57079633;
constexpr double slow_level_keep = 0.999;
constexpr double slow_level_limit = 1.5;
constexpr double loudness_leak = 0.000001;
constexpr double loudness_limit = 100.0;
constexpr std::int32_t ring_half = 44;
constexpr double half_drive_exponent = -0.057564627324851146; // ln 10 / 40

static_assert(busscolors4_taps == busscolors4::tap_count);

using pair = lanes<double, 2>;
typedef std::int64_t pair_bits __attribute__((vector_size(16)));

pair abs_pair(pair v) noexcept
{
    return std::bit_cast<pair>(std::bit_cast<pair_bits>(v) & 0x7fffffffffffffff);
}

// The kernels with each weight held in both lanes, as the tap loop uses them.
struct lane_tap {
    pair intercept;
    pair slope;
};
using lane_kernel = std::array<lane_tap, busscolors4::tap_count>;

constexpr auto lane_kernels = [] {
    std::array<lane_kernel, busscolors4::colour_count> kernels{};
    for (std::size_t c = 0; c < kernels.size(); ++c)
        for (std::size_t k = 0; k < kernels[c].size(); ++k)
            kernels[c][k] = {pair{busscolors4_kernels[c][k].intercept, busscolors4_kernels[c][k].intercept},
                             pair{busscolors4_kernels[c][k].slope, busscolors4_kernels[c][k].slope}};
    return kernels;
}();

// Cosine soft clip: y -/+ (1 - cos|y|), odd and never decreasing.
double soft_clip(double y) noexcept
{
    double const bend = 1.0 - std::cos(std::abs(y));
    return y > 0.0 ? y - bend : y + bend;
}

// The farthest tap, at the largest stretch, still lies inside the history.
static_assert(busscolors4::tap_count * largest_stretch < busscolors4::history_length);

} // namespace

busscolors4::geometry busscolors4::geometry_for(float sample_rate, std::int32_t window_base) noexcept
{
    double const stretch = std::clamp(static_cast<double>(sample_rate) * reference_rate_inverse, 1.0, largest_stretch);
    geometry g;
    for (int k = 1; k <= tap_count; ++k)
        g.taps[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(k * stretch);
    g.window = static_cast<std::int32_t>(window_base * stretch);
    if (g.window < 4)
        g.window = 3;
    return g;
}

void busscolors4::reset(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<float>(context.get_sample_rate());
    colour_ = 0;
    input_gain_ = output_gain_ = 0.5f;
    wet_ = 1.0f;
    window_base_ = 3;
    sides_ = sides{};
    history_ = {};
    newest_ = 0;
    position_ = 0;
}

void busscolors4::set_drive(float db) noexcept
{
    input_gain_ = convert::db_to_gain(db);
    output_gain_ = -db / 2.0f > -130.0f ? static_cast<float>(std::exp(db * half_drive_exponent)) : 0.0f;
}

void busscolors4::set_colour(std::int32_t index) noexcept
{
    index = std::clamp(index, 0, colour_count - 1);
    colour_ = index + 1;
    window_base_ = window_bases[index];
}

void busscolors4::set_dry_wet(float percent) noexcept
{
    wet_ = static_cast<float>(convert::to_index(percent) * 0.01);
}

void busscolors4::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    geometry const g = geometry_for(sample_rate_, window_base_);
    double const wet = wet_;
    double const output_gain = output_gain_;
    auto const& kernel = lane_kernels[static_cast<std::size_t>(colour_ == 0 ? 0 : colour_ - 1)];

    // The saturation, then the loudness, run sample by sample over a chunk first; the kernel sums, which
    // feed nothing back, then run several samples side by side. A later sample of the chunk writes the
    // history slot that an earlier one reads only when they lie history_length - farthest tap apart.
    constexpr unsigned chunk = 16;
    static_assert(chunk < history_length - tap_count * largest_stretch);
    double const gain = input_gain_;
    double const length = g.window;
    auto const window = static_cast<std::size_t>(g.window);
    pair const keep = broadcast<pair>(slow_level_keep);
    pair const level_limit = broadcast<pair>(slow_level_limit);
    pair const lowest = broadcast<pair>(0.0);
    pair const highest = broadcast<pair>(loudness_limit);
    for (unsigned start = 0; start < samples; start += chunk) {
        unsigned const n = std::min(chunk, samples - start);

        // The sine saturation of the driven input, which depends on nothing else: the sines of the
        // chunk follow one another.
        pair saturated[chunk];
        pair magnitude_at[chunk];
        for (unsigned i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                double const x = gain * ins[static_cast<std::size_t>(c)][start + i];
                double const magnitude = std::abs(x);
                double v = magnitude <= half_pi ? std::sin(magnitude) : 1.0;
                if (!(x > 0.0))
                    v = -v;
                saturated[i][c] = v;
                magnitude_at[i][c] = magnitude;
            }
        }

        // The level, the loudness and the history, both sides as lanes.
        pair density_at[chunk];
        std::int32_t newest_at[chunk];
        pair slow = sides_.slow_level;
        pair loudness = sides_.loudness;
        for (unsigned i = 0; i < n; ++i) {
            if (position_ < 0 || position_ > ring_half)
                position_ = ring_half;
            pair const v = saturated[i];
            pair const level = abs_pair(v);

            // std::min(a, b), which is b < a ? b : a: minpd gives its second operand unless the first is
            // the smaller.
            slow = _mm_min_pd(level_limit, magnitude_at[i] + slow * keep);

            auto const p = static_cast<std::size_t>(position_);
            sides_.ring[p] = level;
            sides_.ring[p + ring_half] = level;
            pair const moved = loudness + level / length - sides_.ring[p + window] / length - loudness_leak;
            // std::clamp(v, 0, 100): a NaN stays.
            loudness = moved < lowest ? lowest : (highest < moved ? highest : moved);
            --position_;

            newest_ = (newest_ == 0 ? history_length : newest_) - 1;
            history_[static_cast<std::size_t>(newest_)] = v;
            history_[static_cast<std::size_t>(newest_ + history_length)] = v;
            newest_at[i] = newest_;
            density_at[i] = loudness * (slow + 2.5) / length;
        }
        sides_.slow_level = slow;
        sides_.loudness = loudness;

        pair y[chunk];
        for (unsigned i = 0; i < n; ++i)
            y[i] = history_[static_cast<std::size_t>(newest_at[i])];
        if (colour_ != 0) {
            // Each lane of each sample sums its taps in order, as one sample alone would.
            auto const sum_taps = [&]<unsigned width>(unsigned first) {
                pair acc[width];
                pair const* past[width];
                for (unsigned s = 0; s < width; ++s) {
                    acc[s] = y[first + s];
                    past[s] = history_.data() + newest_at[first + s];
                }
                for (int k = 1; k <= tap_count; ++k) {
                    auto const& tap = kernel[static_cast<std::size_t>(k - 1)];
                    auto const offset = g.taps[static_cast<std::size_t>(k)];
#pragma GCC unroll 4
                    for (unsigned s = 0; s < width; ++s)
                        acc[s] += (tap.intercept + tap.slope * density_at[first + s]) * past[s][offset];
                }
                for (unsigned s = 0; s < width; ++s)
                    y[first + s] = acc[s];
            };
            unsigned i = 0;
            for (; i + 4 <= n; i += 4)
                sum_taps.template operator()<4>(i);
            for (; i < n; ++i)
                sum_taps.template operator()<1>(i);
        }

        for (unsigned i = 0; i < n; ++i) {
            float const in_left = ins[0][start + i];
            float const in_right = ins[1][start + i];
            double const y_left = soft_clip(y[i][0]);
            double const y_right = soft_clip(y[i][1]);
            if (wet == 1.0) {
                outs[0][start + i] = static_cast<float>(output_gain * y_left);
                outs[1][start + i] = static_cast<float>(output_gain * y_right);
            } else {
                outs[0][start + i] = static_cast<float>(in_left * (1.0 - wet) + output_gain * wet * y_left);
                outs[1][start + i] = static_cast<float>(in_right * (1.0 - wet) + output_gain * wet * y_right);
            }
        }
    }
}

} // namespace qelm::tessomar
