#pragma once

// ":EQ Luftikus": a passive-style six-band equaliser. Five bands at fixed frequencies (10, 40, 160,
// 640 Hz, 2.5 kHz) and a high band with five corners run in parallel on copies of each channel; every
// band's share of the sum is weighted from its gain control, so that at 0 dB the sum is flat within
// about 0.4 dB. The band filters come from fixed coefficient tables, one column per class of sample
// rate. "Analog" adds small random offsets to moved controls, a faint dither inside every band and a
// faint noise at the output; "keep gain" holds the low-frequency baseline constant.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace qelm::zrad {

class luftikus {
public:
    static constexpr int band_count = 6; // 10, 40, 160, 640 Hz, 2.5 kHz and the high band
    static constexpr int high_band = 5;
    static constexpr int rate_class_count = 6;
    static constexpr int high_type_count = 6; // "Off", "2.5kHz", "5kHz", "10kHz", "20kHz", "40kHz"

    struct biquad_coefficients {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // The coefficients of band `band` (0 ... 4, or 5 with the high band's `type`) in `rate_class`; the
    // zero set for the high band's type 0 or a type outside the table.
    static biquad_coefficients band_coefficients(int band, int rate_class, int type) noexcept;
    // The class of coefficient column a sample rate uses (each upper bound inclusive).
    static int rate_class_of(double sample_rate) noexcept;

    // One band filter: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) in double precision, with an
    // optional dither of ±5e-6 on its input.
    struct biquad {
        bool dither = false;
        biquad_coefficients c;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        void process_block(float* values, int n, juce::Random& random) noexcept;
        // Every band of a unit over the same input, none dithered.
        static void process_together(biquad (&bands)[band_count], float const* input,
                                     float* const* outputs, int n) noexcept;
    };

    // The unit of one channel.
    class channel_eq {
    public:
        // Sizes the work buffers for blocks of `n` samples; they only grow. May allocate.
        void resize_buffers(int n);
        // As a new unit at `sample_rate`, its draws from `random`: controls at 0 dB, analog, fine
        // jitter, keep gain and the high band off, every band filter's memory cleared.
        void restart(double sample_rate, juce::Random& random) noexcept;
        // Stores a control in dB. With analog on, a move of more than 0.08 dB lands within ±0.04 dB
        // (±0.008 dB with fine jitter) of the value; storing the same value again removes the offset.
        void set_control(int index, float db) noexcept;
        // The high band's corner (0: off), then every band refreshed from the tables.
        void set_mode(int type) noexcept;
        void update_bands(int band) noexcept;
        void set_all_bands_flag(bool analog) noexcept;
        void set_fine_jitter(bool on) noexcept { fine_jitter_ = on; }
        void set_keep_gain(bool on) noexcept { keep_gain_ = on; }

        // Filters `n` samples in place.
        void process(float* x, int n) noexcept;

        float control(int index) const noexcept { return controls_[index]; }
        int rate_class() const noexcept { return rate_class_; }
        int type() const noexcept { return type_; }
        biquad const& band(int b) const noexcept { return bands_[b]; }

    private:
        void process_chunk(float* x, int n) noexcept;

        juce::Random* random_ = nullptr; // the effect's generator, which both units draw from in turn
        float controls_[band_count] = {};
        int type_ = 0;
        bool analog_ = false;
        bool fine_jitter_ = false;
        bool keep_gain_ = false;
        int rate_class_ = 0;
        int capacity_ = 0;
        std::vector<float> work_; // six band buffers and the accumulator, `capacity_` floats each
        biquad bands_[band_count];
    };

    // Both units as new ones at the context's rate, the generator seeded from the context.
    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;
    // The band filters ring on after the input: the slowest pole of the bands in use, the 10 Hz band's
    // at the defaults.
    double tail_seconds() const noexcept;

    channel_eq units[2]; // left, right

    // The work buffers hold at least this many samples, whatever the announced block.
    static constexpr int least_capacity = 2048;

private:
    double sample_rate_ = 48000.0;
    // Every draw of jitter, dither and noise, the left unit's before the right one's in a block: the
    // framework's generator, seeded at every reset.
    juce::Random random_{plugin_context::default_random_seed};
    // The host asks every block: each band keeps its bound while it moves a little.
    mutable held_tail held_tails_[2][band_count];
};

} // namespace qelm::zrad

namespace qelm {

template <>
struct effect_class<22> {
    using type = zrad::luftikus;
};

template <>
struct effect_delivery<22> {
    // Every value every block, without comparison. The gains come before the mode, so the analog flag
    // a moved gain sees is the one handed over in the block before.
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        float const gains[zrad::luftikus::band_count] = {
            read_parameter<p::luftikus_gain_10hz>(params, channel), read_parameter<p::luftikus_gain_40hz>(params, channel),
            read_parameter<p::luftikus_gain_160hz>(params, channel), read_parameter<p::luftikus_gain_640hz>(params, channel),
            read_parameter<p::luftikus_gain_2k5>(params, channel), read_parameter<p::luftikus_gain_hi>(params, channel)};
        for (int k = 0; k < zrad::luftikus::band_count; ++k)
            for (auto& unit : fx.units)
                unit.set_control(k, gains[k]);

        int const type = convert::to_index(read_parameter<p::luftikus_freq_hi>(params, channel));
        for (auto& unit : fx.units)
            unit.set_mode(type);

        // Any index outside the four modes counts as "Normal".
        int mode = convert::to_index(read_parameter<p::luftikus_mode>(params, channel));
        if (mode < 0 || mode > 3)
            mode = 0;
        for (auto& unit : fx.units) {
            unit.set_fine_jitter((mode & 1) != 0);
            unit.set_all_bands_flag((mode & 2) != 0);
        }

        bool const keep = convert::to_index(read_parameter<p::luftikus_keep_gain>(params, channel)) != 0;
        for (auto& unit : fx.units)
            unit.set_keep_gain(keep);
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
