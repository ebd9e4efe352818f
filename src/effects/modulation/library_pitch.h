#pragma once

// What the two library pitch shifters share: the pitch ratio they hand their library, the report that
// passes their delay on to the mixer only when it changes, and the guard around the library's calls; and
// the schedule that holds Rubberband's output a fixed delay behind the input.

#include "effects/conversions.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qelm {

// 2^((semitones + detune) / 12): the sum in single precision, the power in double, kept as a float.
inline float library_pitch_ratio(float semitones, float detune) noexcept
{
    return static_cast<float>(convert::semitones_to_ratio(static_cast<double>(semitones + detune)));
}

// Where a block's output frames come from: first the silence still owed from the start of the stream,
// which sets the delay, then what the library delivers. Frames it cannot deliver yet are silence ahead of
// those it does, and the output then trails by as much more for good.
class output_schedule {
public:
    void start(std::size_t silence) noexcept
    {
        ahead_ = silence;
        behind_ = 0;
    }
    // Of the next `frames` output frames, how many the library is to fill: the last ones, after the
    // silence still owed.
    std::size_t room(std::size_t frames) noexcept
    {
        std::size_t const quiet = std::min(ahead_, frames);
        ahead_ -= quiet;
        return frames - quiet;
    }
    void filled(std::size_t room, std::size_t delivered) noexcept { behind_ += room - delivered; }
    // Frames the output fell behind its start delay.
    std::size_t behind() const noexcept { return behind_; }

private:
    std::size_t ahead_ = 0;
    std::size_t behind_ = 0;
};

// A delay in frames as reported, held to what the report can carry.
inline std::uint32_t reported_delay(std::int64_t frames) noexcept
{
    constexpr std::int64_t largest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(frames, 0, largest));
}

class latency_report {
public:
    // A new library object: nothing reported yet, so its first delay other than 0 is.
    void start(plugin_context& context) noexcept
    {
        context_ = &context;
        latency_ = 0;
    }
    // Nothing reaches the mixer until the next start.
    void stop() noexcept { context_ = nullptr; }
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

// The libraries allocate inside calls the audio thread makes (buffers that grow, filters redesigned for a
// new ratio), so any of their calls may throw. What a call that threw leaves behind is unknown, so the
// effect stops calling its library and plays silence until its next reset builds the library anew.
class library_guard {
public:
    // Runs `call` unless an earlier one failed; false when it did not run to the end.
    template <class Call>
    bool run(Call&& call) noexcept
    {
        if (failed_)
            return false;
        try {
            call();
            return true;
        } catch (...) {
            failed_ = true;
            return false;
        }
    }
    bool failed() const noexcept { return failed_; }
    void clear() noexcept { failed_ = false; }

private:
    bool failed_ = false;
};

} // namespace qelm
