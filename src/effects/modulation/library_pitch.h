#pragma once

// What the two library pitch shifters share: the pitch ratio they hand their library, and the report
// that passes the library's delay on to the mixer only when it changes.

#include "mixer/conversions.h"
#include "plugin/plugin_context.h"

#include <cstdint>

namespace qelm {

// 2^((semitones + detune) / 12): the sum in single precision, the power in double, kept as a float.
inline float library_pitch_ratio(float semitones, float detune) noexcept
{
    return static_cast<float>(convert::semitones_to_ratio(static_cast<double>(semitones + detune)));
}

class latency_report {
public:
    // A new library object: nothing reported yet, so its first delay other than 0 is.
    void start(plugin_context& context) noexcept
    {
        context_ = &context;
        latency_ = 0;
    }
    void update(std::uint32_t now) noexcept
    {
        if (now != latency_) {
            latency_ = now;
            if (context_ != nullptr)
                context_->set_delay_compensation(now);
        }
    }
    std::uint32_t value() const noexcept { return latency_; }

private:
    plugin_context* context_ = nullptr;
    std::uint32_t latency_ = 0;
};

} // namespace qelm
