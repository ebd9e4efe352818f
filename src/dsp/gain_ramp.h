#pragma once

// A linear ramp towards a target over a fixed number of samples: the channel strip's gains glide so
// that parameter moves do not click. A new target that is as good as the current one (within one part
// in 2^23, or both below the smallest normal float apart) does not restart the ramp.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qelm {

class gain_ramp {
public:
    constexpr gain_ramp() noexcept = default;
    constexpr explicit gain_ramp(float value) noexcept : current_(value), target_(value) {}

    // A new ramp length in samples; the value jumps to the target.
    void reset(int length) noexcept
    {
        length_ = length;
        current_ = target_;
        steps_left_ = 0;
    }

    void set_target(float x) noexcept
    {
        float const difference = std::abs(x - target_);
        if (difference <= 1.17549435e-38f || difference <= std::max(std::abs(x), std::abs(target_)) * 0x1p-23f)
            return;
        if (length_ <= 0) {
            current_ = target_ = x;
            steps_left_ = 0;
            return;
        }
        target_ = x;
        steps_left_ = length_;
        step_ = (x - current_) / static_cast<float>(length_);
    }

    // The value of the next sample.
    float next() noexcept
    {
        if (steps_left_ <= 0)
            return target_;
        --steps_left_;
        current_ = steps_left_ == 0 ? target_ : current_ + step_;
        return current_;
    }

    // Advances four samples; the value after the skip serves all four.
    float skip_four() noexcept
    {
        if (steps_left_ <= 4) {
            current_ = target_;
            steps_left_ = 0;
        } else {
            current_ += 4.0f * step_;
            steps_left_ -= 4;
        }
        return current_;
    }

    void skip(int n) noexcept
    {
        if (n < steps_left_) {
            current_ += static_cast<float>(n) * step_;
            steps_left_ -= n;
        } else {
            current_ = target_;
            steps_left_ = 0;
        }
    }

    bool is_moving() const noexcept { return steps_left_ > 0; }
    float current() const noexcept { return current_; }
    float target() const noexcept { return target_; }
    int steps_left() const noexcept { return steps_left_; }
    int length() const noexcept { return length_; }

private:
    float current_ = 0.0f;
    float target_ = 0.0f;
    std::int32_t steps_left_ = 0;
    float step_ = 0.0f;
    std::int32_t length_ = 0;
};

} // namespace qelm
