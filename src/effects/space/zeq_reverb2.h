#pragma once

// ":Reverb Zeq 2": a stereo reverb of prime-length lines. An interleaved pre-delay feeds a three-band
// equaliser per channel (whose input memory bends softly), eight modulated and damped combs, four
// modulated all-passes fed crosswise and five all-passes in series per channel; a width control mixes
// the two reverb channels. The output holds no dry signal.

#include "effects/effect_class.h"
#include "effects/eq/cookbook_biquad.h"
#include "effects/space/ducker.h"
#include "effects/space/host_tempo.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "dsp/rand_stream.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qelm::zeq {

enum band : int { high_shelf, low_shelf, peak, bands };

// One channel's equaliser: a high shelf, a low shelf and a peak in series, each a second-order
// section that answers one sample late and whose stored inputs bend softly as they age.
class equaliser {
public:
    // Up to this rate the stored inputs bend by the full amount.
    static constexpr double full_bend_rate = 48000.0; // Hz

    void reset(float rate) noexcept;
    // One sample through the three bands at their working frequencies (Hz) and gain knobs (0.5 at 0 dB).
    double run(double x, std::array<float, bands> const& frequency, std::array<float, bands> const& gain) noexcept
    {
        tune(frequency, gain);
        return filter(x);
    }
    // `run` in two steps, for a block whose settings hold: the designs for the settings, then each
    // sample through the sections as designed.
    void tune(std::array<float, bands> const& frequency, std::array<float, bands> const& gain) noexcept;
    double filter(double x) noexcept;
    // `n` samples through two equalisers as designed, the left on one lane and the right on the other,
    // each lane with the arithmetic of one channel's sections.
    static void filter_pair(equaliser& left, equaliser& right, float const* in_l, float const* in_r, float* out_l,
                            float* out_r, unsigned n) noexcept;

private:
    struct section {
        cookbook::coefficients c;
        double gain_db = 0.0, hz = 0.0, quality = 0.0; // the design last computed (quality 0: none yet)
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void design(section& s, int b, float frequency, float gain) const noexcept;
    double bend(double v, double c) const noexcept;

    section sections_[bands];
    double rate_ = 0.0;
    double strength_ = 0.0; // of the cubic term
};

class reverb2 : public add_ducker<> {
public:
    static constexpr int combs = 4;  // per channel
    static constexpr int series = 5; // per channel

    // The normalised settings the effect host writes before every block.
    float decay = 0.0f;  // 0 to 0.99
    float width = 0.0f;  // 0 to 1
    float predelay = 0.0f; // 0 to 1
    std::array<float, bands> frequency{}; // working frequencies, Hz
    std::array<float, bands> gain{};      // knobs, 0.5 at 0 dB
    float predelay_ms = 0.0f;
    float predelay_sync_ms = 0.0f;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The pre-delay knob from the two stored times and the host tempo (120 BPM without one).
    void update_predelay() noexcept;

    plugin_context& context() const noexcept { return *context_; }
    float loop_gain() const noexcept { return 0.998f * decay; } // of the combs
    // The predelay, then the slower of the parallel combs (each pass keeps the loop gain, the damping
    // passes lows whole) and the modulated all-passes, then the five series all-passes one after the
    // other.
    double tail_seconds() const noexcept;
    std::uint32_t predelay_length() const noexcept { return static_cast<std::uint32_t>(predelay_line_.size()); }
    std::uint32_t comb_length(int channel, int k) const noexcept { return combs_[channel][k].length(); }
    std::uint32_t modulated_length(int k) const noexcept { return modulated_[k].length(); }
    std::uint32_t series_length(int channel, int k) const noexcept
    {
        return static_cast<std::uint32_t>(series_[channel][k].buffer.size());
    }

    // Smallest prime not below n (values below 4 count as prime).
    static std::uint32_t prime_at_least(std::uint32_t n) noexcept;

private:
    struct random_source {
        std::uint32_t seed = 0;
        std::uint32_t draw() noexcept
        {
            seed *= 16807u;
            return seed & 0x7fffffffu;
        }
    };
    struct ramp {
        random_source random;
        float phase = 0.0f, increment = 0.0f, value = 0.0f;
        // Before a step: a new increment where the phase has reached either end.
        void turn() noexcept;
    };
    struct noise {
        random_source random;
        float value = 0.0f;
    };
    // A line read between two samples with the all-pass-like step of the combs.
    struct modulated_line {
        std::vector<float> buffer;
        std::uint32_t position = 0;
        float last = 0.0f;
        float damping = 0.0f;
        std::uint32_t length() const noexcept { return static_cast<std::uint32_t>(buffer.size()); }
    };
    struct plain_line {
        std::vector<float> buffer;
        std::uint32_t position = 0;
    };
    // The lines read at a moving delay: the combs left 0-3, right 0-3, then the modulated all-passes,
    // in the order of `ramps_`.
    static constexpr int moving_lines = 2 * combs + 4;
    // The modulation of one sub-block, drawn ahead: the whole and fractional read offset of every
    // moving line and the damping of every comb, frame by frame.
    struct block_modulation {
        alignas(16) float whole[sub_block][moving_lines];
        alignas(16) float fraction[sub_block][moving_lines];
        alignas(16) float damping[sub_block][2 * combs];
    };
    void draw_modulation(block_modulation& m, float f, unsigned n) noexcept;
    void run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;

    plugin_context* context_ = nullptr;
    float rate_ = 0.0f;
    std::vector<float> predelay_line_;
    std::uint32_t predelay_position_ = 0;
    equaliser equalisers_[2];
    modulated_line combs_[2][combs];
    modulated_line modulated_[4]; // short 1, short 2, long 1, long 2
    plain_line series_[2][series];
    ramp ramps_[moving_lines];
    noise noises_[2 * combs];
    random_source dither_;
    // The C library's generator, this effect's own: seeded from the context at each reset, it seeds the
    // sources.
    rand_stream seeds_;
};

} // namespace qelm::zeq

namespace qelm {

template <>
struct effect_class<34> {
    using type = zeq::reverb2;
};

template <>
struct effect_delivery<34> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const working = [](float note) {
            float const h = convert::note_to_hz(note);
            return std::exp(h * 0.000302599219f - 0.0302599221f) * 521.052612f - 421.052612f;
        };
        auto const knob = [](float db) { return 0.572012007f * convert::db_to_inverse_gain(db) - 0.0720120445f; };
        float const d = static_cast<float>(static_cast<double>(read_parameter<p::zeq_reverb2_decay>(params, channel)) * 0.01);
        fx.decay = 1.04210532f - 0.0521052629f * std::exp(2.99573231f - 2.99573231f * d);
        fx.width = static_cast<float>(static_cast<double>(read_parameter<p::zeq_reverb2_stereo_width>(params, channel)) * 0.01);
        fx.frequency[zeq::low_shelf] = working(read_parameter<p::zeq_reverb2_lowshelf_frequency>(params, channel));
        fx.gain[zeq::low_shelf] = knob(read_parameter<p::zeq_reverb2_lowshelf_gain>(params, channel));
        fx.frequency[zeq::peak] = working(read_parameter<p::zeq_reverb2_peak_frequency>(params, channel));
        fx.gain[zeq::peak] = knob(read_parameter<p::zeq_reverb2_peak_gain>(params, channel));
        fx.frequency[zeq::high_shelf] = working(read_parameter<p::zeq_reverb2_highshelf_frequency>(params, channel));
        fx.gain[zeq::high_shelf] = knob(read_parameter<p::zeq_reverb2_highshelf_gain>(params, channel));
        fx.predelay_ms = read_parameter<p::zeq_reverb2_predelay>(params, channel);
        fx.update_predelay();
        fx.predelay_sync_ms = read_parameter<p::zeq_reverb2_predelay_sync>(params, channel);
        fx.update_predelay();
        deliver_ducking<p::zeq_reverb2_ducking_threshold, p::zeq_reverb2_ducking_speed>(fx, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
