#pragma once

// ":Filter Crossover Lin": four bands by complementary subtraction from the bottom up, each split's band
// taken with a linear-phase low-pass: a Butterworth low-pass run once time-reversed (each pole's
// response truncated to B = 2^e samples and applied by doubling stages) and once forward, which gives
// the squared Butterworth magnitude and a pure delay. The rest, the input delayed by the split's delay
// minus the band, goes on to the next split; earlier bands wait in alignment lines, so all four leave
// with the same delay, the reported latency, and add up exactly to the input delayed by it.

#include "effects/effect_class.h"
#include "effects/eq/crossover_split.h"
#include "effects/eq/filter_sections.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/room.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm {

template <unsigned Bands>
class sulvetra_linphase_iir_crossover : public crossover_split_setters<sulvetra_linphase_iir_crossover<Bands>> {
    friend class crossover_split_setters<sulvetra_linphase_iir_crossover<Bands>>;

    static_assert(Bands == 4, "the reset qualities are those of three splits");

public:
    static constexpr int splits = static_cast<int>(Bands) - 1;
    static constexpr unsigned chunk = 64;
    static constexpr int quality_choices = 16; // 13 named, 3 "future choice" (exponent 0)
    // The "future choice" slopes (4 to 14) would be orders of 16 and more, which a split has no room
    // for; they act as "Off".
    static constexpr std::int32_t future_slopes_act_as = 0;

    // "Off" gives 0, "12dB/Oct", "24dB/Oct", "48dB/Oct" give 2, 4, 8.
    static std::int32_t order_of(std::int32_t mode) noexcept;
    // A split's delay for an order and block exponent: B, B + 1 or 2 B + 2 samples, 0 while off.
    static std::uint32_t delay_of(std::int32_t order, std::int32_t exponent) noexcept;
    // The highest pre-warped corner gain tan(pi f / fs) a split of this order and block exponent is
    // designed at: its pole pairs' truncated responses stay bounded below it.
    static double highest_gain(std::int32_t order, std::int32_t exponent) noexcept;
    // The block exponent of each quality choice at a sample rate.
    static std::array<std::int32_t, quality_choices> quality_table(std::uint32_t sample_rate) noexcept;
    // The buffer's memory for the layout a reset makes at a rate, which preparation makes ready.
    static std::size_t memory_bytes(std::uint32_t sample_rate) noexcept;

    // Lays the buffer out for the reset qualities; allocates when it holds too little.
    void reset(plugin_context& context);

    // Splits count from 0 (the lowest); set_frequency and set_diff (shared) and set_mode each run the
    // split's change rule, set_mode also the latency check.
    void set_mode(int split, std::int32_t mode) noexcept;
    // A quality choice index; a new exponent lays the buffer out again and restarts every band. Under
    // audio the new layout waits for a zeroed buffer from the room worker (plugin_context::room), and
    // the splits run on as they were meanwhile; in place only where it is small to clear.
    void set_quality(int split, std::int32_t choice) noexcept;

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    crossover_split const& split(int k) const noexcept { return splits_[static_cast<std::size_t>(k)].settings; }
    std::int32_t quality_exponent(int k) const noexcept { return splits_[static_cast<std::size_t>(k)].exponent; }
    std::uint32_t latency() const noexcept { return latency_; }
    // Past the latency each split's band still rings with its forward Butterworth, and the rest it
    // leaves carries that ring on into the splits above: the splits' forward rings add. The reversed
    // parts end within the latency.
    double tail_seconds() const noexcept;

private:
    using pair = crossover_pair;
    using svf = tpt_svf<pair>;
    using onepole = tpt_onepole<pair>;

    // One conjugate pole pair of the reversed part: p (either member) and Re p / Im p.
    struct pole_pair {
        pair re, im, ratio;
    };
    struct section {
        pair a1, a2, a3;
    };
    struct split_filter {
        crossover_split settings;
        std::int32_t exponent = 0; // the quality: B = 2^exponent
        std::uint32_t delay = 0;   // Δ

        // Order 2: the real pole, the one-pole coefficient, the gain.
        pair pole, forward, gain;
        // Orders 4 and 8: the gain above, the pole pairs and the forward sections.
        std::array<pole_pair, 2> pairs;
        std::array<section, 2> sections;
        // The pre-warped gains (held as the design holds them) of the corners last designed for, and
        // of those the filter last ran at.
        pair designed_gain{};
        pair running_gain{};
        // highest_gain for the order and exponent it was found for, kept between designs.
        double gain_limit = 0.0;
        std::int32_t limit_order = 0;
        std::int32_t limit_exponent = -1;

        // Offsets into the buffer and the delay lines' write positions.
        std::size_t state = 0;     // 4 B + 5 values
        std::size_t remainder = 0; // 2 B + 2 values, length Δ
        std::size_t alignment = 0; // the band's line: 2 B + 2 for every split above, length their Δ
        std::uint32_t remainder_at = 0;
        std::uint32_t alignment_length = 0;
        std::uint32_t alignment_at = 0;
    };

    static std::size_t buffer_length(std::array<std::int32_t, splits> const& exponents) noexcept;
    std::array<std::int32_t, splits> exponents() const noexcept;
    // Lays the buffer out for a new exponent of `split`, or for the exponents `e`; allocates when it
    // holds too little, and leaves the layout as it was when that fails.
    void apply_quality(int split, std::int32_t choice);
    void lay_out_exponents(std::array<std::int32_t, splits> const& e);
    // Puts the exponents and slopes asked for in force once their buffer has come.
    void take_room() noexcept;
    // The layout no longer waits: the slopes held for it come into force in the one in force.
    void stop_waiting() noexcept;
    // Tells the context the latency the layout that waits brings.
    void announce_asked_latency() noexcept;
    void lay_out();
    crossover_split& split_settings(int k) noexcept { return splits_[static_cast<std::size_t>(k)].settings; }
    void run_change_rule(int k) noexcept;
    void design(split_filter& f, std::int32_t order) noexcept;
    void restart_distant_lanes(split_filter& f, pair g) noexcept;
    void order_changed(int k) noexcept;
    void clear_lines() noexcept;
    void filter(split_filter& f, pair* y, unsigned n) noexcept;
    void report_latency() noexcept;

    plugin_context* context_ = nullptr;
    float period_ = 0.0f; // 1/fs
    std::uint32_t position_ = 0;
    std::uint32_t latency_ = 0; // Λ as last reported
    std::array<std::int32_t, quality_choices> qualities_{};
    std::array<split_filter, splits> splits_{};
    // Each split's one-pole and forward sections, each lane, keep their bounds while they move a
    // little: the host asks every block.
    mutable std::array<std::array<std::array<held_tail, 3>, 2>, splits> held_tails_{};
    // The scratch (one region of `chunk` values per band), then per split its filter state, its
    // remainder line and its band's alignment line.
    room_buffer<pair> buffer_;
    // The exponents a quality change asks for while room_ waits for its buffer, and the slopes that
    // come into force with them.
    std::array<std::int32_t, splits> asked_exponents_{};
    std::array<std::int32_t, splits> asked_modes_{};
    room_wait room_;
    // While a layout runs the splits' change rules over a buffer it has left silent: they clear nothing.
    bool silent_ = false;
    // An order changed since the last chunk: every split's lines are cleared before the next.
    bool lines_to_clear_ = false;
};

extern template class sulvetra_linphase_iir_crossover<4u>;

template <>
struct effect_class<44> {
    using type = sulvetra_linphase_iir_crossover<4u>;
};

template <>
struct effect_delivery<44>
    : crossover_delivery<
          crossover_split_families<parameters::lin_iir_crossv_band1_frequency, parameters::lin_iir_crossv_band1_diff,
                                   parameters::lin_iir_crossv_band1_mode, parameters::lin_iir_crossv_band1_out>,
          crossover_split_families<parameters::lin_iir_crossv_band2_frequency, parameters::lin_iir_crossv_band2_diff,
                                   parameters::lin_iir_crossv_band2_mode, parameters::lin_iir_crossv_band2_out>,
          crossover_split_families<parameters::lin_iir_crossv_band3_frequency, parameters::lin_iir_crossv_band3_diff,
                                   parameters::lin_iir_crossv_band3_mode, parameters::lin_iir_crossv_band3_out>> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context& context) noexcept
    {
        namespace p = parameters;
        // The qualities first: a layout that waits for its room holds the slopes handed over with it.
        fx.set_quality(0, convert::to_index(read_parameter<p::lin_iir_crossv_band1_quality>(params, 0)));
        fx.set_quality(1, convert::to_index(read_parameter<p::lin_iir_crossv_band2_quality>(params, 0)));
        fx.set_quality(2, convert::to_index(read_parameter<p::lin_iir_crossv_band3_quality>(params, 0)));
        crossover_delivery::deliver(fx, params, channel, context);
    }
};

} // namespace qelm
