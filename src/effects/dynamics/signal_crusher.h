#pragma once

// ":Distortion Signal Crusher": sample-rate reduction and reconstruction (each with an optional
// 16th-order low-pass), a resolution gate with dither, and a DC blocker with a hard clip at ±1.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/eq/filter_sections.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "dsp/rand_stream.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>

namespace qelm::vindrel {

class signal_crusher {
public:
    enum down_modes { down_off, repeat_samples, drop_samples, down_linear, down_cosine };
    enum up_modes { up_off, up_linear, up_cosine };
    enum filter_placements { filter_off, filter_pre, filter_post };

    // Settings, as the effect host compares them; choices hold their index.
    double down_mode = repeat_samples;
    double down_filter = filter_pre;
    double up_mode = up_off;
    double up_filter = filter_off;
    double ratio = 20.0;
    double bits = 10.0;
    double dither = 100.0; // percent
    double blank = 1.0;    // dither only while the side has signal

    void reset(plugin_context& context);
    // Step, dither fraction and filters from the settings; both stages start a new hold period.
    void update_parameters() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;
    // The DC blocker at the end rings on, falling 120 dB from whatever it holds at its fixed pole; the
    // held samples and the low-passes before it end within milliseconds of the input.
    double tail_seconds() const noexcept;
    // Restarts the dither's sequence as srand(seed) would; a reset starts it as srand() with the seed its
    // context gives.
    void seed_dither(unsigned seed) noexcept { dither_source_.seed(seed); }

    // One hold step of the down stage for one side.
    struct hold_state {
        double counter = 0.0;
        double previous = 0.0;
        double held = 0.0;
    };
    double hold_sample(hold_state& side, double x) const noexcept;

private:
    // One section of a 16th-order Butterworth low-pass, in single precision.
    struct section {
        float gain = 0.0f, c1 = 0.0f, c2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };
    using cascade = std::array<section, 8>;

    using pair = lanes<double, 2>; // lane 0 left, lane 1 right
    // Frames per pass of the stages.
    static constexpr unsigned chunk = 64;

    double reconstruct(hold_state& side, double x) const noexcept;
    // Both sides of the down stage (Up false) or the up stage over a chunk, in one of its modes.
    template <int Mode, bool Up>
    void stage_pair(hold_state (&sides)[2], float* const (&x)[2], unsigned n) const noexcept;
    // The closing stages over a chunk, after the down stage in mode Hold when that is the last stage
    // before them (none for -1).
    template <int Hold, bool Dither, bool Blank>
    void finish(float const* const (&x)[2], float const* const (&in)[2], float* const (&out)[2], std::int32_t const* draws,
                unsigned n) noexcept;
    template <int Hold>
    void finish_after(float const* const (&x)[2], float const* const (&in)[2], float* const (&out)[2], unsigned n) noexcept;

    double sample_rate_ = 44100.0;
    double attack_ = 0.0;
    double release_ = 0.0;

    // Settings mapped to the named values they select.
    int down_kind_ = repeat_samples;
    int down_place_ = filter_pre;
    int up_kind_ = up_off;
    int up_place_ = filter_off;
    double hold_ratio_ = 20.0;
    bool blank_ = true;

    double step_ = 0.0;
    double dither_fraction_ = 1.0;
    // cos(k π / R) for k below cosine_steps, the counters of every ratio the setting can give.
    static constexpr int cosine_steps = 33;
    std::array<double, cosine_steps> cosines_{};

    cascade down_filters_[2];
    cascade up_filters_[2];
    hold_state down_[2];
    hold_state up_[2];
    double envelope_[2] = {};
    double dc_in_[2] = {};
    double dc_out_[2] = {};
    rand_stream dither_source_; // a sequence of the C library's rand() of this effect's own
};

} // namespace qelm::vindrel

namespace qelm {

template <>
struct effect_class<40> {
    using type = vindrel::signal_crusher;
};

template <>
struct effect_delivery<40> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto compare = [&fx](double& kept, double value) {
            deliver_compared(kept, value, [&fx] { fx.update_parameters(); });
        };
        auto index = [](float v) { return static_cast<double>(convert::to_index(v)); };
        compare(fx.down_mode, index(read_parameter<p::signal_crusher_down>(params, channel)));
        compare(fx.down_filter, index(read_parameter<p::signal_crusher_dnfilt>(params, channel)));
        compare(fx.up_mode, index(read_parameter<p::signal_crusher_up>(params, channel)));
        compare(fx.up_filter, index(read_parameter<p::signal_crusher_upfilt>(params, channel)));
        compare(fx.ratio, static_cast<double>(read_parameter<p::signal_crusher_ratio>(params, channel)));
        compare(fx.bits, static_cast<double>(read_parameter<p::signal_crusher_bits>(params, channel)));
        compare(fx.dither, static_cast<double>(read_parameter<p::signal_crusher_dither>(params, channel)));
        compare(fx.blank, index(read_parameter<p::signal_crusher_blank>(params, channel)));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
