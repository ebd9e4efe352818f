#pragma once

// ":Delay Sample Delay": a plain stereo delay for aligning and widening. Left and right are delayed by
// whole samples set in milliseconds, in samples and in sixteenths of a beat; the mid and the side
// signal can first be delayed on their own. No feedback, no filtering, no dry signal of its own.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qelm {

class sound_delay {
public:
    // The delay parameters as last handed over (zero until then).
    struct parameter_copies {
        float main_ms = 0.0f;
        float main_samples = 0.0f; // a whole number
        float left_ms = 0.0f;
        float right_ms = 0.0f;
        float left_beats = 0.0f;
        float right_beats = 0.0f;
    };
    parameter_copies copies;

    // Sizes both rings for the rate and the tempo of this moment and clears them.
    void reset(plugin_context& context);
    // Left and right delays from the copies and the current tempo.
    void update_delay_times() noexcept;
    // Mid and side delays in samples, handed over before every block.
    void set_mid_delay(double samples) noexcept { mid_ = limited(samples, mid_side_.mask); }
    void set_side_delay(double samples) noexcept { side_ = limited(samples, mid_side_.mask); }

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // No loop: the last input leaves after the mid/side delay and then the left/right one.
    double tail_seconds() const noexcept
    {
        double const rate = context_ != nullptr ? static_cast<double>(context_->get_sample_rate()) : 0.0;
        if (!(rate > 0.0))
            return 0.0;
        return capped_tail((std::max(left_, right_) + std::max(mid_, side_)) / rate);
    }

    plugin_context& context() const noexcept { return *context_; }
    std::uint32_t left_delay() const noexcept { return static_cast<std::uint32_t>(left_); }
    std::uint32_t right_delay() const noexcept { return static_cast<std::uint32_t>(right_); }
    std::uint32_t main_ring_frames() const noexcept { return main_.mask + 1; }
    std::uint32_t mid_side_ring_frames() const noexcept { return mid_side_.mask + 1; }

private:
    // Frames of two floats, a power of two of them, written at a running counter.
    struct ring {
        std::vector<float> frames;
        std::uint32_t mask = 0;
        std::uint32_t counter = 0;

        void allocate(std::uint32_t length);
    };

    // A delay within the ring; the every-block values pass NaN on unchanged, which means no delay here.
    static double limited(double samples, std::uint32_t mask) noexcept
    {
        return samples > 0.0 ? std::fmin(samples, static_cast<double>(mask)) : 0.0;
    }

    plugin_context* context_ = nullptr;
    double left_ = 0.0;
    double right_ = 0.0;
    double mid_ = 0.0;
    double side_ = 0.0;
    ring main_;
    ring mid_side_;
};

template <>
struct effect_class<3> {
    using type = sound_delay;
};

template <>
struct effect_delivery<3> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto& c = fx.copies;
        auto const recompute = [&fx] { fx.update_delay_times(); };
        deliver_compared(c.main_ms, read_parameter<p::sound_delay_main>(params, channel), recompute);
        deliver_compared(c.main_samples, std::trunc(read_parameter<p::sound_delay_main_samples>(params, channel)),
                         recompute);
        deliver_compared(c.left_ms, read_parameter<p::sound_delay_l>(params, channel), recompute);
        deliver_compared(c.right_ms, read_parameter<p::sound_delay_r>(params, channel), recompute);
        deliver_compared(c.left_beats, convert::sixteenths_to_wholes(read_parameter<p::sound_delay_l_sync>(params, channel)),
                         recompute);
        deliver_compared(c.right_beats,
                         convert::sixteenths_to_wholes(read_parameter<p::sound_delay_r_sync>(params, channel)), recompute);
        auto const samples_of = [&fx](float ms) {
            return static_cast<double>(convert::ms_to_samples(static_cast<float>(fx.context().get_sample_rate()), ms));
        };
        fx.set_mid_delay(samples_of(read_parameter<p::sound_delay_mid_ms>(params, channel)));
        fx.set_side_delay(samples_of(read_parameter<p::sound_delay_side_ms>(params, channel)));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
