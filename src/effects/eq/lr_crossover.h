#pragma once

// ":Filter Crossover LR": four bands from Linkwitz-Riley splits of order 2, 4 or 8, taken from the top
// down (split 3 first, its low part into split 2, that into split 1). Each band split off early then
// passes the all-passes of the splits below it, so the bands always add up to an all-pass of the
// input: flat magnitude, whatever the slopes, frequencies and spreads. No latency.

#include "effects/effect_class.h"
#include "effects/eq/crossover_split.h"
#include "effects/eq/filter_sections.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>

namespace qelm {

template <unsigned Bands>
class sulvetra_lr_crossover : public crossover_split_setters<sulvetra_lr_crossover<Bands>> {
    friend class crossover_split_setters<sulvetra_lr_crossover<Bands>>;

    static_assert(Bands >= 2);

public:
    static constexpr int splits = static_cast<int>(Bands) - 1;
    static constexpr unsigned sub_block = 32;

    // "Off" gives 0, "12dB/Oct", "24dB/Oct", "48dB/Oct" give 2, 4, 8. The "future choice" modes name
    // orders of 16 and more, which design nothing and put out silence.
    static std::int32_t order_of(std::int32_t mode) noexcept;

    void reset(plugin_context& context) noexcept;

    // Splits count from 0 (the lowest); set_frequency and set_diff (shared) and set_mode each run the
    // split's change rule.
    void set_mode(int split, std::int32_t mode) noexcept;

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Every band passes each split, through its low part, its high part or its all-pass, all on the
    // split's poles: the splits' rings add, each as long as its low part's, which runs the Butterworth
    // sections twice.
    double tail_seconds() const noexcept;

    crossover_split const& split(int k) const noexcept { return splits_[static_cast<std::size_t>(k)].settings; }

private:
    using pair = crossover_pair;
    using svf = tpt_svf<pair>;
    using onepole = tpt_onepole<pair>;

    struct compensation_state {
        svf::state a, b;
    };
    // Order 2 uses a.a1 as the one-pole coefficient, order 4 section a, order 8 sections a and b.
    struct split_filter {
        crossover_split settings;
        svf::coefficients a, b;
        std::array<svf::state, 5> cascade; // order 2: one pair of one-pole states, 4: two, 8: five
        // The all-passes this split runs on the bands split off above it, the nearest band first.
        std::array<compensation_state, Bands - 2> compensation;
    };
    struct low_high {
        pair low, high;
    };

    crossover_split& split_settings(int k) noexcept { return splits_[static_cast<std::size_t>(k)].settings; }
    void run_change_rule(int k) noexcept;
    static low_high tick(split_filter& f, pair y) noexcept;
    static pair allpass(split_filter const& f, compensation_state& s, pair y) noexcept;

    float period_ = 0.0f; // 1/fs
    std::array<split_filter, splits> splits_{};
    // Each split's sections (or its one-pole), each lane, keep their bounds while they move a little:
    // the host asks every block.
    mutable std::array<std::array<std::array<held_tail, 2>, 2>, splits> held_tails_{};
};

extern template class sulvetra_lr_crossover<4u>;

template <>
struct effect_class<42> {
    using type = sulvetra_lr_crossover<4u>;
};

template <>
struct effect_delivery<42>
    : crossover_delivery<
          crossover_split_families<parameters::lr_crossv_band1_frequency, parameters::lr_crossv_band1_diff,
                                   parameters::lr_crossv_band1_mode, parameters::lr_crossv_band1_out>,
          crossover_split_families<parameters::lr_crossv_band2_frequency, parameters::lr_crossv_band2_diff,
                                   parameters::lr_crossv_band2_mode, parameters::lr_crossv_band2_out>,
          crossover_split_families<parameters::lr_crossv_band3_frequency, parameters::lr_crossv_band3_diff,
                                   parameters::lr_crossv_band3_mode, parameters::lr_crossv_band3_out>> {
};

} // namespace qelm
