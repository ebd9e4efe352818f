#pragma once

// ":EQ 4-band LinPh": four zero-phase bands, each the square of a second-order prototype run once
// forwards and once time-reversed, delayed by 2^k + 1 samples. Low- and high-pass bands run in series;
// peak and shelf bands run in parallel, each adding (G - 1) times its band to the equally delayed dry
// signal. A quality choice lengthens the truncation of the reversed all-pole part.

#include "effects/eq/filter_sections.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_tail.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm {

class lin_eq4x {
public:
    using pair = lanes<double, 2>; // lane 0 left, lane 1 right

    static constexpr int band_count = 4;
    static constexpr int quality_count = 3;
    static constexpr std::uint32_t max_exponent = 18;
    static constexpr unsigned sub_block = 32;

    enum band_type : std::int32_t { off, peak, low_shelf, high_shelf, low_pass, high_pass, type_count };

    // What the effect host writes before a block; the flags ask the next process call to redesign the
    // band ("changed") and to clear it and lay the routing out again ("reset").
    struct band_record {
        double gain_minus_one = 0.0;
        std::int32_t type = off;
        float note = 440.0f;
        float q = 0.7f;
        float gain_db = 0.0f;
        float tolerance = 0.0f; // parameter x 0.0025: the right lane's frequency is 2^tolerance times the left
        std::uint32_t latency = 0; // 2^k + 1, 0 while off
        bool changed = false;
        bool reset = false;
    };

    std::array<band_record, band_count> bands{};
    std::int32_t quality = 0; // "Normal", "Very-High", "Snake oil"

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    std::uint32_t latency() const noexcept { return latency_; }
    // Reports to `context` the latency the bands' types and the quality as they are now give, which
    // the next process call lays its routing out for: for a hand-over that changed them, so that the
    // host's alignment has the delay before the block that plays it.
    void report_latency(plugin_context& context) const noexcept;
    // Past the latency a band still rings with its causal biquad, at the slower of its gliding and its
    // designed coefficients; the reversed parts end within the latency. The bands in series add their
    // rings, the parallel ones the longest of theirs.
    double tail_seconds() const noexcept;

    // One band's coefficients: the prototype's numerator and denominator (a0 = 1), per lane.
    struct coefficients {
        pair b0{}, b1{}, b2{}, a1{}, a2{};
    };
    // The prototype a band of `type` runs at `rate` for the given settings (both lanes).
    static coefficients design(std::int32_t type, float note, float q, float gain_db, float tolerance,
                               float inverse_rate, std::uint32_t rate) noexcept;

private:
    struct ring_view {
        pair* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t position = 0;
    };

    struct band_state {
        coefficients target;
        coefficients running;
        pair numerator_z1{}, numerator_z2{}; // the time-reversed numerator
        pair causal_s1{}, causal_s2{};       // the causal biquad
        // Stage i owns 2^i entries of two lane pairs from entry 2^i - 1: room for the band's largest
        // exponent over the three qualities at this rate.
        std::vector<pair> stages;
    };

    void update_band(int band) noexcept;
    // The latency of the routing the bands' types and the quality give: the series bands' latencies and
    // the longest of the parallel bands'.
    std::uint32_t routing_latency() const noexcept;
    void relayout() noexcept;
    void process_band(int band, pair* x, unsigned count, std::uint32_t counter) noexcept;

    std::array<band_state, band_count> state_{};
    std::array<ring_view, band_count> alignment_{};
    ring_view dry_{};
    std::vector<pair> delay_storage_; // the dry ring, then the parallel bands' alignment rings

    std::array<std::int32_t, band_count> series_{-1, -1, -1, -1};
    std::array<std::int32_t, band_count> parallel_{-1, -1, -1, -1};
    std::uint32_t counter_ = 0;
    double glide_ = 0.0;
    std::array<std::array<std::uint32_t, quality_count>, band_count> exponents_{};
    std::uint32_t latency_ = 0;
    plugin_context* context_ = nullptr;
    float inverse_rate_ = 0.0f;
    std::uint32_t rate_ = 0;
    // The host asks every block while the coefficients glide: each band's prototype, each lane, keeps
    // the bound of the slower of its running and designed coefficients while those move a little.
    mutable std::array<std::array<held_tail, 2>, band_count> held_tails_{};
};

template <>
struct effect_class<46> {
    using type = lin_eq4x;
};

template <>
struct effect_delivery<46> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context& context) noexcept
    {
        namespace p = parameters;
        bool relaid = false;
        auto raise = [&](lin_eq4x::band_record& b, bool both) {
            b.changed = true;
            b.reset = b.reset || both;
            relaid = relaid || both;
        };
        auto band = [&]<class Type, class Gain, class Freq, class Q>(lin_eq4x::band_record& b) {
            std::int32_t type = convert::to_index(read_parameter<Type>(params, channel));
            if (type < 0 || type >= lin_eq4x::type_count)
                type = lin_eq4x::off;
            deliver_index(b.type, type, [&] { raise(b, true); });
            deliver_compared(b.gain_db, read_parameter<Gain>(params, channel), [&] { raise(b, false); });
            deliver_compared(b.note, read_parameter<Freq>(params, channel), [&] { raise(b, false); });
            deliver_compared(b.q, read_parameter<Q>(params, channel), [&] { raise(b, false); });
        };
        band.template operator()<p::lin_eq4x_band1_type, p::lin_eq4x_band1_gain, p::lin_eq4x_band1_freq,
                                 p::lin_eq4x_band1_q>(fx.bands[0]);
        band.template operator()<p::lin_eq4x_band2_type, p::lin_eq4x_band2_gain, p::lin_eq4x_band2_freq,
                                 p::lin_eq4x_band2_q>(fx.bands[1]);
        band.template operator()<p::lin_eq4x_band3_type, p::lin_eq4x_band3_gain, p::lin_eq4x_band3_freq,
                                 p::lin_eq4x_band3_q>(fx.bands[2]);
        band.template operator()<p::lin_eq4x_band4_type, p::lin_eq4x_band4_gain, p::lin_eq4x_band4_freq,
                                 p::lin_eq4x_band4_q>(fx.bands[3]);

        auto tolerance = [&]<class Family>(lin_eq4x::band_record& b) {
            auto const t = static_cast<float>(static_cast<double>(read_parameter<Family>(params, channel)) * 0.0025);
            deliver_compared(b.tolerance, t, [&] { raise(b, false); });
        };
        tolerance.template operator()<p::lin_eq4x_band1_tolerance>(fx.bands[0]);
        tolerance.template operator()<p::lin_eq4x_band2_tolerance>(fx.bands[1]);
        tolerance.template operator()<p::lin_eq4x_band3_tolerance>(fx.bands[2]);
        tolerance.template operator()<p::lin_eq4x_band4_tolerance>(fx.bands[3]);

        std::int32_t const quality = convert::to_index(read_parameter<p::lin_eq4x_quality>(params, channel));
        if (quality >= 0 && quality < lin_eq4x::quality_count && quality != fx.quality) {
            fx.quality = quality;
            for (auto& b : fx.bands)
                raise(b, true);
        }
        // The routing is laid out anew in the next block, at the latency reported here.
        if (relaid)
            fx.report_latency(context);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
