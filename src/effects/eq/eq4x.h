#pragma once

// ":EQ 4-band": four bands in series, each one of ten designs built from trapezoidal sections (bell,
// shelves, all-passes, Butterworth cascades of order 1 to 6, tilt, a presence biquad, the band part of
// a bell), routed to both channels, one of them, or the mid or side signal. Both channels run as one
// lane pair of doubles; the right lane may be detuned against the left. Runs inside the oversampling
// wrapper without down filter.

#include "effects/eq/filter_sections.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "effects/oversampling.h"
#include "parameters/families.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm {

class eq4x {
public:
    using value = lanes<double, 2>; // lane 0 left, lane 1 right

    static constexpr int band_count = 4;
    static constexpr int coefficient_slots = 12;
    static constexpr int state_slots = 6;
    // Coefficients move once per sub-block of at most this many samples, and stay put inside it.
    static constexpr unsigned sub_block = 32;

    enum band_type : std::int32_t {
        off,
        peak,
        low_shelf,
        high_shelf,
        allpass,
        butterworth_lp,
        butterworth_hp,
        tilt,
        presence_high_shelf,
        allpass_1pole,
        peak_bp,
        band_type_count
    };
    static constexpr std::int32_t topology_count = 8; // "Stereo" .. "1L, 2R, 3M, 4S"

    // What the effect host writes for one band; a raised `changed` makes the next process design the
    // band, a raised `restart` also clears its states and lets its coefficients jump instead of glide.
    struct band_record {
        // Outside the note range, so that the first delivery after a reset marks every band.
        static constexpr float unset_note = 440.0f;

        std::int32_t type = off;
        float note = unset_note; // note number, 69 = 440 Hz
        float q = 0.7f;
        float gain_db = 0.0f;
        float tolerance = 0.0f; // parameter / 50: octaves of right-lane detune
        bool changed = false;
        bool restart = false;

        // The hand-over of each value: an unordered comparison counts as equal, and the value is kept
        // either way.
        void deliver_type(std::int32_t index) noexcept;
        void deliver_gain(float db) noexcept { deliver_value(gain_db, db); }
        void deliver_note(float n) noexcept { deliver_value(note, n); }
        // For the Butterworth types Q is the order: only a new order counts, and it restarts the band.
        void deliver_q(float quality) noexcept;
        void deliver_tolerance(float parameter) noexcept;

    private:
        void deliver_value(float& kept, float fresh) noexcept
        {
            if (kept < fresh || kept > fresh)
                changed = true;
            kept = fresh;
        }
    };

    band_record bands[band_count];
    std::int32_t topology = 0;

    // The cascade order a Butterworth band runs for its Q: the whole part, 1 to 6.
    static int butterworth_order(float q) noexcept;
    // Stores a topology index; "future choice" values keep the previous one.
    void deliver_topology(std::int32_t index) noexcept;

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The bands run in series: their rings add, each that of its sections (in series too), each at
    // the slower of its gliding and its designed coefficients.
    double tail_seconds() const noexcept;
    // Each section's bound, held by the slot its coefficients start at.
    using section_tails = std::array<held_tail, coefficient_slots>;

    // The running rate's half, less a margin: no lane corner reaches it.
    double highest_corner_hz() const noexcept;

    // A band's designed coefficients and the gliding copies its filter reads.
    value target_coefficient(int band, int slot) const noexcept { return target_[band][slot]; }
    value running_coefficient(int band, int slot) const noexcept { return running_[band][slot]; }

private:
    using coefficients = std::array<value, coefficient_slots>;
    using states = std::array<value, state_slots>;

    void update_band(int band) noexcept;
    void glide(int band, unsigned steps) noexcept;
    void run_band(int band, float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;

    std::array<coefficients, band_count> target_{};
    std::array<coefficients, band_count> running_{};
    std::array<states, band_count> state_{};
    std::array<int, band_count> used_slots_{}; // coefficient slots the band's design fills
    std::array<int, band_count> order_{};      // Butterworth order designed
    double glide_ = 0.0;                       // 50 Hz one-pole per sample
    float period_ = 1.0f / 48000.0f;           // 1 / running rate, single precision
    // The host asks every block while the coefficients glide: each band's sections, each lane, keep
    // the bound of the slower of their running and designed coefficients while those move a little.
    mutable std::array<std::array<section_tails, 2>, band_count> held_tails_{};
};

template <>
struct effect_class<23> {
    using type = oversampled<eq4x, std::false_type, float>;
};

template <>
struct effect_delivery<23> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        // The amount first, so that a reset it causes is followed by this block's band values.
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::eq4x_upsampling>(params, channel)));
        };
        oversampling();
        band<p::eq4x_band1_type, p::eq4x_band1_gain, p::eq4x_band1_freq, p::eq4x_band1_q>(fx.bands[0], params, channel);
        band<p::eq4x_band2_type, p::eq4x_band2_gain, p::eq4x_band2_freq, p::eq4x_band2_q>(fx.bands[1], params, channel);
        band<p::eq4x_band3_type, p::eq4x_band3_gain, p::eq4x_band3_freq, p::eq4x_band3_q>(fx.bands[2], params, channel);
        band<p::eq4x_band4_type, p::eq4x_band4_gain, p::eq4x_band4_freq, p::eq4x_band4_q>(fx.bands[3], params, channel);
        fx.bands[0].deliver_tolerance(read_parameter<p::eq4x_band1_tolerance>(params, channel));
        fx.bands[1].deliver_tolerance(read_parameter<p::eq4x_band2_tolerance>(params, channel));
        fx.bands[2].deliver_tolerance(read_parameter<p::eq4x_band3_tolerance>(params, channel));
        fx.bands[3].deliver_tolerance(read_parameter<p::eq4x_band4_tolerance>(params, channel));
        fx.deliver_topology(convert::to_index(read_parameter<p::eq4x_band4_topology>(params, channel)));
        oversampling();
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }

private:
    template <class Type, class Gain, class Freq, class Q>
    static void band(eq4x::band_record& record, processor_params& params, int channel) noexcept
    {
        record.deliver_type(convert::to_index(read_parameter<Type>(params, channel)));
        record.deliver_gain(read_parameter<Gain>(params, channel));
        record.deliver_note(read_parameter<Freq>(params, channel));
        record.deliver_q(read_parameter<Q>(params, channel));
    }
};

} // namespace qelm
