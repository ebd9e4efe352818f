#pragma once

// ":Reverb FDN Verb Riser": a mono-in, stereo-out reverb. The left input runs through a modulated
// pre-delay and eight all-pass diffusers, is band-limited by a low-pass and a high-pass section and
// feeds two four-line feedback networks, one per output. A pitch shifter in a loop around the
// diffusers makes each pass rise or fall (the riser); a second one shifts the networks' output.

#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm::kestrune {

class fdn_verb : public add_ducker<> {
public:
    static constexpr int diffusers = 8;
    static constexpr int lines = 4; // per network
    static constexpr int fraction_bits = 22; // of the shifters' accumulators and steps

    // A trapezoidal state-variable section with damping 4 (Q = 0.25).
    struct section {
        float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    // The copies the effect host compares against (time in samples, the rest as handed over).
    float time_samples = 0.0f;
    float cascade = 0.0f;
    float stereo = 0.0f;
    float feedback = 0.0f;
    float density = 0.0f;
    float mod_rate = 0.0f;
    float mod_depth = 0.0f;
    float pre_shift = 0.0f;
    float post_shift = 0.0f;
    float smooth = 0.0f; // kept, unused by the sound
    float hipass_hz = 0.0f;
    float lopass_hz = 0.0f;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The lines' and rings' memory at a rate, which preparation makes ready.
    static std::size_t memory_bytes(std::uint32_t rate) noexcept;

    void set_time(float ms) noexcept;
    void set_cascade(float percent) noexcept;
    void set_stereo(float percent) noexcept;
    void set_feedback(float fraction) noexcept;
    void update_modulation() noexcept;
    void set_pre_shift(float semitones) noexcept;
    void set_post_shift(float semitones) noexcept;
    void set_hipass(float hz) noexcept;
    void set_lopass(float hz) noexcept;

    // Two loops in series. The riser loop runs through the pre-delay, the all-pass diffusers (gain 1),
    // the low- and high-pass (at most 1) and the two-head shifter, whose heads weigh sin and cos of one
    // angle and so add up to at most sqrt 2, then back in at 0.9 times the feedback. The networks mix
    // their lines orthogonally and lose the feedback per pass; the post shifter adds a ring. A
    // feedback of 1 or more freezes the loops.
    double tail_seconds() const noexcept;

    std::uint32_t line_size() const noexcept { return line_size_; }         // D
    std::uint32_t ring_size() const noexcept { return ring_size_; }         // E
    std::uint32_t diffuser_length(int k) const noexcept { return diffuser_[k]; }
    std::uint32_t network_length(int network, int k) const noexcept { return network_[network][k]; }
    std::uint32_t pre_step() const noexcept { return pre_.step; }
    std::uint32_t post_step() const noexcept { return post_.step; }
    float compensation() const noexcept { return compensation_; }
    float modulation_amount() const noexcept { return amount_; }
    std::uint32_t lfo_increment() const noexcept { return lfo_increment_; }

private:
    struct shifter {
        std::uint64_t accumulator = 0;
        std::uint32_t step = 0;
    };

    void update_lengths() noexcept;
    void design(section& s, float hz) const noexcept;
    void restart(shifter& s, float semitones) const noexcept;
    void run_block(float* out_l, float* out_r, float const* in_l, unsigned n) noexcept;

    plugin_context* context_ = nullptr;
    float rate_ = 0.0f;
    std::uint32_t line_size_ = 0; // D
    std::uint32_t ring_size_ = 0; // E
    std::vector<float, warm_allocator<float>> buffer_;
    // Every line and ring advances once per sample, so one position serves them all.
    std::uint32_t position_ = 0;

    std::array<std::uint32_t, diffusers> diffuser_{};
    std::uint32_t network_[2][lines] = {};
    float network_feedback_ = 0.0f;
    float compensation_ = 0.0f;

    std::int32_t lfo_phase_ = 0;
    std::uint32_t lfo_increment_ = 0;
    float centre_ = 0.0f;
    float amount_ = 0.0f;

    section lowpass_;
    section highpass_;
    shifter pre_;
    shifter post_;
    float riser_ = 0.0f;
};

} // namespace qelm::kestrune

namespace qelm {

template <>
struct effect_class<38> {
    using type = kestrune::fdn_verb;
};

template <>
struct effect_delivery<38> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        fx.set_time(read_parameter<p::fdnverb_time>(params, channel));
        deliver_compared(fx.feedback, convert::percent_to_fraction(read_parameter<p::fdnverb_feedback>(params, channel)),
                         [&fx] { fx.set_feedback(fx.feedback); });
        deliver_compared(fx.density,
                         static_cast<float>(convert::percent_to_fraction_double(read_parameter<p::fdnverb_density>(params, channel))),
                         [] {});
        fx.set_cascade(read_parameter<p::fdnverb_cascade>(params, channel));
        deliver_compared_raw(fx.mod_rate, read_parameter<p::fdnverb_mod_rate>(params, channel),
                             [&fx](float) { fx.update_modulation(); });
        deliver_compared(fx.mod_depth,
                         static_cast<float>(convert::percent_to_fraction_double(read_parameter<p::fdnverb_mod_depth>(params, channel))),
                         [&fx] { fx.update_modulation(); });
        deliver_compared_raw(fx.pre_shift, read_parameter<p::fdnverb_pre_shift>(params, channel),
                             [&fx](float semitones) { fx.set_pre_shift(semitones); });
        deliver_compared_raw(fx.post_shift, read_parameter<p::fdnverb_post_shift>(params, channel),
                             [&fx](float semitones) { fx.set_post_shift(semitones); });
        fx.set_stereo(read_parameter<p::fdnverb_stereo>(params, channel));
        fx.smooth = read_parameter<p::fdnverb_smooth>(params, channel);
        deliver_compared(fx.hipass_hz, convert::note_to_hz(read_parameter<p::fdnverb_hipass>(params, channel)),
                         [&fx] { fx.set_hipass(fx.hipass_hz); });
        deliver_compared(fx.lopass_hz, convert::note_to_hz(read_parameter<p::fdnverb_lopass>(params, channel)),
                         [&fx] { fx.set_lopass(fx.lopass_hz); });
        deliver_ducking<p::fdnverb_ducking_threshold, p::fdnverb_ducking_speed>(fx, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
