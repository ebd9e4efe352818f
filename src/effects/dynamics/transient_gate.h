#pragma once

// ":Dynamics Transient Gate": splits a signal into its transient and its tonal part. A fast and a
// slow log-domain envelope of the high-passed input open a gate while the fast one leads; the output
// is the input times the shaped gate ("Transient") or the input minus that ("Tonal").

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cstdint>
#include <type_traits>

namespace qelm {

class transient_gate_fx {
public:
    // Curves of the detector and of the gate; values above quintic count as linear.
    enum shape : std::int32_t { linear, squared, cubic, quadratic, quintic };
    // Detector inputs; values above "R" count as stereo.
    enum detect_channels : std::int32_t { stereo, mid, left_only, right_only };

    static constexpr float reset_decay = 0.25f;
    static constexpr float reset_recovery = 0.35f;
    static constexpr float reset_high_pass_hz = 440.0f;

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Store an ordered, differing value and recompute what depends on it.
    void set_decay(float fraction) noexcept;    // 0..1: gate release 1 ms .. 2.5 s
    void set_recovery(float fraction) noexcept; // 0..1: envelope release 0.1 s .. 1 s
    void set_high_pass(float hz) noexcept;
    // Stored every block.
    void set_decay_shape(std::int32_t s) noexcept { decay_shape_ = s; }
    void set_detect_shape(std::int32_t s) noexcept { detect_shape_ = s; }
    void set_detect_channels(std::int32_t c) noexcept { detect_channels_ = c; }
    void set_tonal_output(bool on) noexcept { tonal_ = on; }

    float decay() const noexcept { return decay_; }
    float recovery() const noexcept { return recovery_; }
    float high_pass() const noexcept { return high_pass_hz_; }
    bool tonal_output() const noexcept { return tonal_; }

private:
    struct pair {
        double l = 0.0;
        double r = 0.0;
    };

    void compute_gate() noexcept;
    void compute_envelopes() noexcept;
    void compute_high_pass() noexcept;
    void run(float const* const* in, float* const* out, unsigned n) noexcept;

    double period_ = 0.0; // 1 / fs, from a single-precision quotient

    float decay_ = reset_decay;
    float recovery_ = reset_recovery;
    float high_pass_hz_ = reset_high_pass_hz;
    std::int32_t decay_shape_ = linear;
    std::int32_t detect_shape_ = linear;
    std::int32_t detect_channels_ = stereo;
    bool tonal_ = false;

    double gate_attack_ = 0.0;
    double gate_release_ = 0.0;
    double fast_attack_ = 0.0;
    double slow_attack_ = 0.0;
    double envelope_release_ = 0.0; // shared by both envelopes
    double high_pass_ = 0.0;
    double smoother_ = 0.0;

    pair high_pass_state_;
    pair fast_;  // natural-log levels
    pair slow_;
    pair gate_;
    pair gate_smoothed_;
};

template <>
struct effect_class<45> {
    using type = oversampled<transient_gate_fx, std::true_type, float>;
};

template <>
struct effect_delivery<45> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&)
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{},
                   convert::to_index(read_parameter<p::transient_gate_oversampling>(params, channel)));
        };
        auto const index = [&](auto family) {
            return convert::to_index(read_parameter<decltype(family)>(params, channel));
        };
        oversampling();
        fx.set_decay(convert::percent_to_fraction(read_parameter<p::transient_gate_decay>(params, channel)));
        fx.set_decay_shape(index(p::transient_gate_decay_shape{}));
        fx.set_recovery(convert::percent_to_fraction(read_parameter<p::transient_gate_detect_recovery>(params, channel)));
        fx.set_detect_shape(index(p::transient_gate_detect_shape{}));
        fx.set_high_pass(convert::note_to_hz(read_parameter<p::transient_gate_detect_hipass>(params, channel)));
        fx.set_detect_channels(index(p::transient_gate_detect_channels{}));
        // Only "Tonal" is tonal; the "future choice" entries give the transient part.
        fx.set_tonal_output(index(p::transient_gate_output{}) == 1);
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
