#pragma once

// ":Modulation: Ripple Phaser": per channel a cascade of peaking or notch bands spaced logarithmically
// between a low and a high frequency, gliding endlessly up or down with a sweep phase (host tempo, free
// rate or both), plus two high shelves that offset the bands' mean level. Bands enter and leave as
// identity filters at the range ends; a 50 ms fade hides changes of band count and filter mode.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qelm::quennick {

class ripple {
public:
    static constexpr int record_floats = 14;
    static constexpr int max_bands = 25;                     // records reserved per channel
    static constexpr int channel_floats = max_bands * record_floats;

    // Written by the effect host before every block.
    double control_bands_param = 4.0;
    double filter_mode_param = 0.0; // 0 "Notch", 1 "Peak"
    double low_hz = 100.0;
    double high_hz = 12000.0;
    double phase_offset = 0.0;
    double stereo_offset = 0.0;
    double lfo_hz = 0.0;
    double invbeat = 0.5;           // sweep cycles per quarter note
    double filter_db = 60.0;
    double width_factor = 0.7;
    double output_gain_db = 0.0;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // No loop, but narrow bands ring: each band's poles lie closest to the unit circle at the lowest
    // frequency a band reaches, where its damping is its bandwidth term shrunk by the depth; a peak there
    // rings from the depth above the input, so that band falls 120 dB plus the depth. The cascade's
    // bands ring one after another.
    double tail_seconds() const noexcept;

    // The sweep phase at the start of the next block, in [0, 1).
    double sweep_phase() const noexcept { return phase_; }
    double fade() const noexcept { return fade_; }
    double channel_phase(int channel) const noexcept { return channel == 0 ? left_phase_ : right_phase_; }

    // Design frequencies are held at or below this share of the running rate: at half the rate the
    // bandwidth term divides by sin w = 0, and past it the shelves turn unstable.
    static constexpr double highest_design_fraction = 0.45;
    // A moving band's depth falls to nothing over this share of the rate below that limit.
    static constexpr double depth_taper_fraction = 0.05;
    // The records are 32-bit where that resolves the design, 64-bit elsewhere. A section's 1 + a1 + a2,
    // its denominator at 0 Hz, is about w^2 for a band at w radians per sample: the distance of its
    // poles from z = 1. Rounded to 32 bits a1 and a2 move it by up to 2^-24 + 2^-25, so a band below
    // some 0.005 % of the running rate (a 30 Hz band with a 44.1 kHz host at 16x) can have a pole pushed
    // past 1, and one a little higher its gain near 0 Hz taken over by the rounding. A channel whose
    // design has a section below this margin (a band at 0.011 % of the rate) keeps 64-bit records;
    // above it rounding moves the margin by less than a fifth. No design at a running rate of 48 kHz
    // or below reaches it.
    static constexpr double float_record_margin = 0x1p-21;
    // Above this running rate (a 48 kHz host at 16x) the records are 64-bit whatever the design: there
    // the rounding that each block's coefficient ramp starts from again moves a narrow band by more
    // than its damping, and a cluster of narrow peaks rings at the block rate with it.
    static constexpr double highest_float_record_rate = 768000.0;

    // Normalised biquad (a0 = 1) of one band or shelf.
    struct coefficients {
        double a1, a2, b0, b1, b2;
    };
    // A moving band at position p (band spacings from the low end) of k bands; `peak` selects the
    // boosting design.
    static coefficients moving_band(double p, double k, double low, double high, double depth_db, double width,
                                    bool peak, double rate) noexcept;
    // The upper (i = K) or lower (i = K + 1) edge shelf.
    static coefficients edge_shelf(bool upper, double k, double low, double high, double depth_db, double width,
                                   bool peak, double rate) noexcept;
    // The identity band that enters at `hz`: numerator equal to its denominator.
    static coefficients entering_band(double hz, double k, double low, double high, double width,
                                      double rate) noexcept;

private:

    void design_bands(int channel, double phase) noexcept;
    // A value as the channel's records keep it.
    double kept(int channel, double v) const noexcept
    {
        return wide_records_[static_cast<std::size_t>(channel)] ? v : static_cast<double>(static_cast<float>(v));
    }
    void enter(int channel, double* record, coefficients const& c) const noexcept;
    void store_records(int channel) noexcept;
    void load_records(int channel) noexcept;
    void shift_bands_up(int channel) noexcept;
    void shift_bands_down(int channel) noexcept;
    void shift_while_outside(int channel) noexcept; // the channel's phase has left [0, 1]
    void reanchor(int channel) noexcept;
    void redesign_both() noexcept;
    void reinitialise() noexcept;
    void clock(unsigned n) noexcept;
    // Both channels' samples through their cascades, each record's coefficients stepped right after
    // it has run (they are not read again in the same sample).
    void run_chains(double& left, double& right) noexcept;
    double rate() const noexcept;

    // What a band design depends on besides its position. Equal bits in give equal bits out, so a
    // design is kept and taken again while its inputs stay: the right channel at the left's phase
    // and a block whose sweep stands still reuse the moving bands, and the edge shelves, which do not
    // move with the phase, are designed again only when a setting changes.
    struct design_inputs {
        double k = 0.0, low = 0.0, high = 0.0, depth_db = 0.0, width = 0.0, rate = 0.0;
        bool peak = false;
    };
    static bool same_design(design_inputs const& a, design_inputs const& b) noexcept;

    plugin_context* context_ = nullptr;
    design_inputs band_inputs_{};
    double band_end_ = 0.0;       // the phase of the kept moving bands at the end of their ramp
    bool bands_kept_ = false;
    std::array<coefficients, max_bands> kept_bands_{};
    design_inputs shelf_inputs_{};
    std::array<bool, 2> shelf_kept_{}; // lower, upper
    std::array<coefficients, 2> kept_shelves_{};
    // Both channels' records, the left's first: values rounded to 32 bits unless the channel's
    // `wide_records_` is set.
    std::vector<double> band_memory_;
    std::array<bool, 2> wide_records_{}; // the last design of the channel needs 64-bit records
    // The 64-bit working copies of both channels' records, interleaved: element e of record r of
    // channel c sits at [(r * record_floats + e) * 2 + c], so one two-lane operation does the same
    // step of the left and the right cascade, each lane with the arithmetic of a scalar one.
    alignas(16) std::array<double, 2 * channel_floats> working_{};

    double band_count_ = 0.0;
    double control_bands_ = 0.0;
    double filter_mode_ = 0.0;
    double phase_ = 0.0;
    double last_phase_offset_ = 0.0;
    double phase_step_ = 0.0;
    double fade_ = 0.0;
    double fade_step_ = 0.0;
    double fade_step_max_ = 0.0;
    double phase_locked_ = 1.0;
    double output_gain_ = 1.0;
    double output_gain_step_ = 0.0;
    double ramp_length_ = 0.0;
    double ppq_anchor_ = 0.0;
    double left_phase_ = 0.0;
    double right_phase_ = 0.0;

    // Every call of one host block gets the host block's start position; the calls already made in it
    // are counted so that each call measures against where it really starts.
    play_state last_state_{};
    double host_block_seconds_ = 0.0; // time processed in the current host block before this call
    double last_call_seconds_ = 0.0;
};

} // namespace qelm::quennick

namespace qelm {

template <>
struct effect_class<26> {
    using type = oversampled<quennick::ripple, std::false_type, float>;
};

template <>
struct effect_delivery<26> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::ripple_oversampling>(params, channel)));
        };
        oversampling();
        fx.control_bands_param = read_parameter<p::ripple_control_band_count>(params, channel);
        fx.filter_mode_param = convert::to_index(read_parameter<p::ripple_control_filter_mode>(params, channel));
        fx.low_hz = convert::note_to_hz(read_parameter<p::ripple_low_freq>(params, channel));
        fx.high_hz = convert::note_to_hz(read_parameter<p::ripple_high_freq>(params, channel));
        fx.phase_offset = read_parameter<p::ripple_phase_offset>(params, channel);
        fx.stereo_offset = read_parameter<p::ripple_phase_stereo_offset>(params, channel);
        fx.lfo_hz = read_parameter<p::ripple_phase_lfo_hz>(params, channel);
        fx.invbeat = read_parameter<p::ripple_phase_invbeat>(params, channel);
        fx.filter_db = read_parameter<p::ripple_filter_db>(params, channel);
        fx.width_factor = read_parameter<p::ripple_filter_width_factor>(params, channel);
        fx.output_gain_db = read_parameter<p::ripple_output_gain_db>(params, channel);
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
