#pragma once

// The interface of the four Dragonfly reverb engines, and the frame they share: numbered parameters
// kept pending until the next `run`, applied there only when they moved by at least 2^-23, and audio
// processed in blocks of at most 256 frames through member work buffers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include <xmmintrin.h>

class AbstractDSP {
public:
    virtual void setParameterValue(unsigned int index, float value) = 0;
    virtual void run(float const** inputs, float** outputs, unsigned int frames) = 0;
    virtual void mute() = 0;
    virtual ~AbstractDSP() = default;
};

namespace dragonfly {

inline constexpr unsigned int block_frames = 256;

// A value closer than this to the applied one is not applied (the test is absolute, in the
// parameter's own unit).
inline constexpr float change_threshold = 0x1p-23f;

template <unsigned int Count>
class parameter_frame {
public:
    static constexpr unsigned int parameter_count = Count;

    explicit parameter_frame(std::array<float, Count> const& defaults) noexcept : pendingValues(defaults)
    {
        appliedValues.fill(-1.0f);
    }

    void store(unsigned int index, float value) noexcept
    {
        if (index < Count)
            pendingValues[index] = value;
    }
    float pending(unsigned int index) const noexcept { return index < Count ? pendingValues[index] : 0.0f; }
    float applied(unsigned int index) const noexcept { return index < Count ? appliedValues[index] : 0.0f; }

    // Hands each moved value to apply(index, value), in index order, after counting it as applied.
    // A not-a-number pending value never passes.
    template <class Apply>
    void apply_changes(Apply&& apply)
    {
        for (unsigned int i = 0; i < Count; ++i) {
            if (std::fabs(appliedValues[i] - pendingValues[i]) >= change_threshold) {
                appliedValues[i] = pendingValues[i];
                apply(i, pendingValues[i]);
            }
        }
    }

    // Makes every value count as never applied, so the next apply_changes applies them all (an
    // infinite distance from any finite pending value).
    void forget_applied() noexcept { appliedValues.fill(std::numeric_limits<float>::infinity()); }

private:
    std::array<float, Count> appliedValues{};
    std::array<float, Count> pendingValues{};
};

// Calls block(offset, n) for consecutive blocks of at most 256 frames covering `frames`.
template <class Block>
void for_each_block(unsigned int frames, Block&& block)
{
    for (unsigned int o = 0; o < frames; o += block_frames)
        block(o, std::min(frames - o, block_frames));
}

// Products with decimal constants are formed in double and rounded to float.
inline float scaled(float value, double factor) noexcept
{
    return static_cast<float>(static_cast<double>(value) * factor);
}

// The RS factor of a room size in metres, size / 10, with which the cores stretch their lines.
inline float size_factor(float metres) noexcept
{
    return scaled(metres, 0.1);
}

} // namespace dragonfly

namespace dragonfly {

// The output of an engine with early and late cores, frames o to o + n - 1: input x dry level, plus
// the reflections x early level when that is above 0, plus the late reverb x late level when that is
// above 0 (single-precision products added in this order). Each input frame is read before the output
// frame at its position is written, so inputs and outputs may be the same buffers.
struct core_outputs {
    float const* earlyL;
    float const* earlyR;
    float const* lateL;
    float const* lateR;
};

inline void mix_levels(float const** inputs, float** outputs, unsigned int o, unsigned int n, float dryLevel,
                       float earlyLevel, float lateLevel, core_outputs const& cores) noexcept
{
    bool const early = earlyLevel > 0.0f;
    bool const late = lateLevel > 0.0f;
    // Four frames per instruction, each lane the scalar's products and sums in order; all four frames
    // of both inputs are read before any of their outputs is written.
    __m128 const dry = _mm_set1_ps(dryLevel), e = _mm_set1_ps(earlyLevel), l = _mm_set1_ps(lateLevel);
    unsigned int j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128 yL = _mm_mul_ps(dry, _mm_loadu_ps(inputs[0] + o + j));
        __m128 yR = _mm_mul_ps(dry, _mm_loadu_ps(inputs[1] + o + j));
        if (early) {
            yL = _mm_add_ps(yL, _mm_mul_ps(e, _mm_loadu_ps(cores.earlyL + j)));
            yR = _mm_add_ps(yR, _mm_mul_ps(e, _mm_loadu_ps(cores.earlyR + j)));
        }
        if (late) {
            yL = _mm_add_ps(yL, _mm_mul_ps(l, _mm_loadu_ps(cores.lateL + j)));
            yR = _mm_add_ps(yR, _mm_mul_ps(l, _mm_loadu_ps(cores.lateR + j)));
        }
        _mm_storeu_ps(outputs[0] + o + j, yL);
        _mm_storeu_ps(outputs[1] + o + j, yR);
    }
    for (; j < n; ++j) {
        float yL = dryLevel * inputs[0][o + j];
        float yR = dryLevel * inputs[1][o + j];
        if (early) {
            yL += earlyLevel * cores.earlyL[j];
            yR += earlyLevel * cores.earlyR[j];
        }
        if (late) {
            yL += lateLevel * cores.lateL[j];
            yR += lateLevel * cores.lateR[j];
        }
        outputs[0][o + j] = yL;
        outputs[1][o + j] = yR;
    }
}

} // namespace dragonfly
