#pragma once

// The band the plate and room engines let into their cores: per channel a first-order high-pass (low
// cut) into a first-order low-pass (high cut).

#include "effects/dragonfly/fv3/filter_lanes.h"
#include "effects/dragonfly/fv3/filters.h"

namespace dragonfly {

class input_band {
public:
    // The rate the cut-offs are designed for; set the cut-offs again after it.
    void setSampleRate(double rate) noexcept { sampleRate = rate; }
    void setHighCut(float hz) noexcept
    {
        float const fc = cutoff(hz);
        for (auto& f : lowPass)
            f.setLPF_BW(fc, static_cast<float>(sampleRate));
    }
    void setLowCut(float hz) noexcept
    {
        float const fc = cutoff(hz);
        for (auto& f : highPass)
            f.setHPF_BW(fc, static_cast<float>(sampleRate));
    }
    void mute() noexcept
    {
        for (int c = 0; c < 2; ++c) {
            lowPass[c].mute();
            highPass[c].mute();
        }
    }
    // n frames of both inputs from frame `offset` on into `left` and `right`, both channels as the two
    // lanes of one vector, the filters on copies held in registers.
    void process(float const* const* inputs, unsigned int offset, unsigned int n, float* left, float* right) noexcept
    {
        fv3::detail::iir_1st_pair high(highPass[0], highPass[1]), low(lowPass[0], lowPass[1]);
        for (unsigned int j = 0; j < n; ++j) {
            __m128 const x = fv3::detail::pair_of(inputs[0][offset + j], inputs[1][offset + j]);
            __m128 const y = low.process(high.process(x));
            left[j] = fv3::detail::left_of(y);
            right[j] = fv3::detail::right_of(y);
        }
        high.store(highPass[0], highPass[1]);
        low.store(lowPass[0], lowPass[1]);
    }

    fv3::iir_1st_f const& highCutFilter(int channel) const noexcept { return lowPass[channel]; }
    fv3::iir_1st_f const& lowCutFilter(int channel) const noexcept { return highPass[channel]; }

private:
    // 0 for a negative or not-a-number value, at most half the rate.
    float cutoff(float hz) const noexcept
    {
        if (!(hz >= 0.0f))
            return 0.0f;
        return static_cast<double>(hz) > 0.5 * sampleRate ? static_cast<float>(0.5 * sampleRate) : hz;
    }

    double sampleRate = 44100.0;
    fv3::iir_1st_f lowPass[2], highPass[2];
};

} // namespace dragonfly
