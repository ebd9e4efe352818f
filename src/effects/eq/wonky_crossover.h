#pragma once

// ":Filter Crossover WTF": four bands by complementary subtraction, from the bottom up. Each split takes
// a Butterworth low-pass of order 1 to 8 of what reaches it as its band and hands the rest, input minus
// low-pass, to the next split; band 4 is what remains. The bands add up exactly to the input. Above
// order 1 a remainder is no Butterworth high-pass: it falls only 6 dB per octave below its split and
// rises above unity around it. No latency.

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
class sulvetra_wonky_crossover : public crossover_split_setters<sulvetra_wonky_crossover<Bands>> {
    friend class crossover_split_setters<sulvetra_wonky_crossover<Bands>>;

    static_assert(Bands >= 2);

public:
    static constexpr int splits = static_cast<int>(Bands) - 1;
    static constexpr unsigned sub_block = 32;
    static constexpr std::int32_t max_order = 8; // "48dB/Oct"; room for four sections
    // The "future choice" slopes (9 to 14) would be orders the split has no room for; they act as "Off".
    static constexpr std::int32_t future_slopes_act_as = 0;

    // The order of a slope choice: its index, "Off" 0 up to "48dB/Oct" 8.
    static std::int32_t order_of(std::int32_t mode) noexcept;

    void reset(plugin_context& context) noexcept;

    // Splits count from 0 (the lowest); set_frequency and set_diff (shared) and set_mode each run the
    // split's change rule.
    void set_mode(int split, std::int32_t mode) noexcept;

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Each split takes its band from what the splits below left, so the top band has passed every
    // split's low-pass: the splits' rings add.
    double tail_seconds() const noexcept;

    crossover_split const& split(int k) const noexcept { return splits_[static_cast<std::size_t>(k)].settings; }

private:
    using pair = crossover_pair;
    using svf = tpt_svf<pair>;
    using onepole = tpt_onepole<pair>;

    struct section {
        pair a1, a2, a3;
    };
    struct split_filter {
        crossover_split settings;
        pair first_order;  // the one-pole coefficient of an odd order, run first
        int sections = 0;  // second-order sections in use
        std::array<section, max_order / 2> coefficients;
        pair first_order_state;
        std::array<svf::state, max_order / 2> state;
    };

    crossover_split& split_settings(int k) noexcept { return splits_[static_cast<std::size_t>(k)].settings; }
    void run_change_rule(int k) noexcept;
    static pair lowpass(split_filter& f, pair x) noexcept;

    float period_ = 0.0f; // 1/fs
    std::array<split_filter, splits> splits_{};
    // Each split's one-pole and sections, each lane, keep their bounds while they move a little: the
    // host asks every block.
    mutable std::array<std::array<std::array<held_tail, max_order / 2 + 1>, 2>, splits> held_tails_{};
};

extern template class sulvetra_wonky_crossover<4u>;

template <>
struct effect_class<43> {
    using type = sulvetra_wonky_crossover<4u>;
};

template <>
struct effect_delivery<43>
    : crossover_delivery<
          crossover_split_families<parameters::wonky_crossv_band1_frequency, parameters::wonky_crossv_band1_diff,
                                   parameters::wonky_crossv_band1_mode, parameters::wonky_crossv_band1_out>,
          crossover_split_families<parameters::wonky_crossv_band2_frequency, parameters::wonky_crossv_band2_diff,
                                   parameters::wonky_crossv_band2_mode, parameters::wonky_crossv_band2_out>,
          crossover_split_families<parameters::wonky_crossv_band3_frequency, parameters::wonky_crossv_band3_diff,
                                   parameters::wonky_crossv_band3_mode, parameters::wonky_crossv_band3_out>> {
};

} // namespace qelm
