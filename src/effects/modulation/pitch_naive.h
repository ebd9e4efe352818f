#pragma once

// ":Pitch Naive": a delay-line pitch shifter. The input is written into a ring of one grain; 1 to 12
// voices read it back with two heads half a grain apart that move at the voice's ratio, each head
// weighted by a sine window of its distance from the writer, so one fades out while the other fades in.
// Runs oversampled (with the down filter); half a grain of the raised rate is its latency.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "effects/oversampling.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qelm {

class pitch_shifter {
public:
    static constexpr std::uint32_t max_voices = 12;
    // Read phases and ratios are fixed point with this many fraction bits: 1 << 22 is a ratio of 1.
    static constexpr int fraction_bits = 22;
    // The shortest grain that has a name, "SR/512"; longer shifts would leave one frame or none.
    static constexpr std::int32_t last_named_mode = 8;
    // "SR/4", where a reset leaves the grain until the host hands the setting over.
    static constexpr std::int32_t default_mode = 1;

    struct gain_pair {
        float left = 0.0f;
        float right = 0.0f;
    };

    // Settings, compared and written by the effect host.
    float width = 0.0f;  // -1 (first voice right) to 1 (first voice left)
    float detune = 0.0f; // semitones
    float amount = 0.0f; // semitones
    std::uint32_t voice_count = 1;
    std::int32_t mode = default_mode; // grain = ring >> mode

    void reset(plugin_context& context) { reset_state(context); }
    void reset_state(plugin_context& context);
    // The grain of the current mode: clears it, restarts the writer and the heads and reports half of it
    // as latency.
    void update_parameters() noexcept;
    void update_ratios() noexcept;
    void update_gains() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // A choice index as a grain mode: the unnamed choices take the shortest named grain.
    static constexpr std::int32_t named_mode(std::int32_t index) noexcept
    {
        return std::clamp<std::int32_t>(index, 0, last_named_mode);
    }
    // 2^(semitones/12) in fixed point, rounded half away from zero.
    static std::uint32_t ratio_of(double semitones) noexcept
    {
        return static_cast<std::uint32_t>(std::lround(convert::semitones_to_ratio(semitones) * (1 << fraction_bits)));
    }

    std::uint32_t ratio(std::uint32_t voice) const noexcept { return voices_[voice].ratio; }
    gain_pair gains(std::uint32_t voice) const noexcept { return voices_[voice].gains; }
    std::uint32_t ring_frames() const noexcept { return static_cast<std::uint32_t>(buffer_.size()); }
    std::uint32_t grain() const noexcept { return grain_; }
    // Every head reads within one grain behind the writer, so a grain after the input falls silent the
    // ring holds silence only; half of it is the latency, the other half the tail.
    double tail_seconds() const noexcept
    {
        double const rate = context_ != nullptr ? static_cast<double>(context_->get_sample_rate()) : 0.0;
        return rate > 0.0 ? capped_tail(0.5 * static_cast<double>(grain_) / rate) : 0.0;
    }

private:
    struct frame {
        float left = 0.0f;
        float right = 0.0f;
    };
    struct voice {
        std::uint64_t phase = 0;
        std::uint32_t ratio = 1u << fraction_bits;
        gain_pair gains;
    };

    plugin_context* context_ = nullptr;
    std::vector<frame, warm_allocator<frame>> buffer_;
    std::uint32_t grain_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t write_ = 0;
    float inverse_grain_ = 0.0f;
    std::array<voice, max_voices> voices_{};
};

template <>
struct effect_class<47> {
    using type = oversampled<pitch_shifter, std::integral_constant<bool, true>, float>;
};

template <>
struct effect_delivery<47> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::naive_pitch_oversample>(params, channel)));

        deliver_compared(fx.amount, read_parameter<p::naive_pitch_amt>(params, channel), [&fx] { fx.update_ratios(); });
        std::int32_t const count = std::clamp<std::int32_t>(
            convert::to_index(read_parameter<p::naive_pitch_count>(params, channel)), 1,
            static_cast<std::int32_t>(pitch_shifter::max_voices));
        deliver_index(fx.voice_count, count, [&fx] {
            fx.update_ratios();
            fx.update_gains();
        });
        float const detune = read_parameter<p::naive_pitch_detune>(params, channel);
        deliver_compared(fx.detune, std::abs(static_cast<double>(detune)) < 0.001 ? 0.0f : detune,
                         [&fx] { fx.update_ratios(); });
        deliver_compared(fx.width, static_cast<float>(convert::percent_to_fraction_double(
                                       read_parameter<p::naive_pitch_width>(params, channel))),
                         [&fx] { fx.update_gains(); });
        deliver_index(fx.mode, pitch_shifter::named_mode(convert::to_index(read_parameter<p::naive_pitch_mode>(params, channel))),
                      [&fx] { fx.update_parameters(); });

        fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::naive_pitch_oversample>(params, channel)));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
