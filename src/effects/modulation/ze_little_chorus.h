#pragma once

// ":Modulation: Ze Little Chorus": a scanner vibrato and chorus. Per channel a ladder of twenty
// second-order all-pass sections makes a line of 21 taps that up to three slowly moving heads read; a
// band-limited feedback through five echo all-passes returns to the ladder, and the effect rests while
// the signal is silent.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/eq/filter_sections.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm::ferrowisp {

class ze_little_scanner_chorus {
public:
    static constexpr int sections = 20;
    static constexpr int taps = sections + 1;
    static constexpr int echoes = 5;
    static constexpr int lfo_count = 7;
    enum kind : int { vibrato, chorus, double_chorus, triple_chorus };

    // The settings as the effect host hands them over (choices as the double of their index).
    double type = 0.0;
    double feedback_type = 0.0;
    double fb = 0.0;
    double fb_lowpass = 0.0;
    double f1 = 0.0, f0 = 0.0; // Hz
    double r = 0.0;
    double lfo_f = 0.0, lfo_a = 0.0, lfo_b = 0.0; // Hz
    double lfo_mix = 0.0;
    double depth = 0.0;
    double self_pm = 0.0;

    void reset(plugin_context& context);
    void update_parameters() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Each ladder section is an all-pass with poles of radius R, which ring on one after another; the
    // feedback takes the output (the heads' taps of all-passes, weighed by the type's gains, so at most
    // their sum), band-limits it (at most 1) and sends it through the echo lines back in at the
    // feedback level.
    double tail_seconds() const noexcept;

    double held_peak() const noexcept { return held_; }
    // The sections' coefficient a1 of channel 0 (A) or 1 (B): -2 r cos of the sweep.
    double section_coefficient(int channel) const noexcept { return sweep_.a1[channel]; }

private:
    using pair = lanes<double, 2>; // channel A, channel B
    // Frames worked a chunk at a time when the ladder may run ahead of the feedback.
    static constexpr unsigned chunk = 32;
    // Ladder sections worked side by side in one wavefront, their states held in registers.
    static constexpr int wavefront_group = 4;

    // Echo line l of both channels. Every line has the same length and takes a sample on every frame
    // the feedback runs, so one write position serves them all.
    struct echo_pair {
        float* data[2] = {nullptr, nullptr};
        std::uint32_t read[2] = {0, 0};
        pair last{}; // the values read on the previous sample
    };
    // What moves with the LFOs alone, never with the signal, both channels side by side: they take
    // their control steps on the same frames.
    struct sweep_state {
        std::array<pair, lfo_count> phase{}; // 0 to 2: A1, A2, A3, B1, B2, B3, F
        double counter = 0.0;
        std::array<pair, 3> head{}, head_step{};
        pair a1{}, a1_step{};
        std::array<pair, 4> gain{}; // direct, head 1, head 2, head 3
    };
    struct channel {
        float* tap = nullptr;
    };
    // The ladder's section states, both channels side by side.
    struct section_state {
        pair s1{}, s2{};
    };
    using ladder_states = std::array<section_state, sections>;
    // A chunk's sweep values, ladder inputs and taps, frame by frame.
    struct ahead_frames {
        std::array<pair, chunk> x, u0, a1;
        std::array<std::array<pair, 3>, chunk> head;
        std::array<std::array<pair, 4>, chunk> gain;
        std::array<std::array<std::array<float, 2>, taps>, chunk> tap; // [frame][tap][channel]
        std::array<pair, chunk> y;
        // The feedback's output, channel by channel, as it runs one stage over the chunk at a time.
        alignas(16) std::array<std::array<double, chunk>, 2> v;
    };
    // What the feedback carries from frame to frame.
    struct feedback_state {
        pair lp{}, q{};
        std::array<echo_pair, echoes> lines{};
        std::uint32_t write = 0;
    };

    void control() noexcept;
    void hold_bursting_glide() noexcept;
    pair sweep_coefficient(pair phase) const noexcept;
    void advance_sweeps() noexcept;
    void advance_moving_sweeps() noexcept;
    bool gains_at_rest() const noexcept;
    pair feedback() noexcept;
    bool echoes_clear_of_chunk() const noexcept;
    void echoes_ahead(unsigned n) noexcept;
    feedback_state saved_feedback() const noexcept;
    void restore_feedback(feedback_state const& s) noexcept;
    void run_ladder(pair u0) noexcept;
    bool taps_bounded() const noexcept;
    template <int Stride, bool Moves, int Skipped>
    pair heads(float* tap0, float* tap1, std::array<pair, 3> const& head, std::array<pair, 4> const& gain, pair u0,
               pair x) const noexcept;
    pair finish(pair x, pair v) noexcept;
    void run_frames(float* out0, float* out1, float const* in0, float const* in1, unsigned from, unsigned to) noexcept;
    void run_group(int k0, pair* wave, unsigned n) noexcept;
    bool run_ahead(float* out0, float* out1, float const* in0, float const* in1, unsigned n) noexcept;
    void emit(float* out0, float* out1, unsigned i, pair y) noexcept;

    plugin_context* context_ = nullptr;
    double fs_ = 0.0;
    double period_ = 0.0;
    double lp_step_ = 0.0;   // 2205 / fs
    double two_pi_t_ = 0.0;  // 2 pi / fs
    double ramp_a_ = 0.0, ramp_a2_ = 0.0, ramp_a3_ = 0.0; // 16 / fs, 18.08 / fs, 14.4 / fs
    double highest_sweep_hz_ = 0.0;

    double cf_ = 0.0;
    double r2_ = 0.0;
    double dry_ = 1.0; // 1 - fb
    std::array<double, lfo_count> increment_{};
    std::array<double, 4> gain_target_{};

    std::vector<float, warm_allocator<float>> pool_;
    std::array<channel, 2> channels_{};
    sweep_state sweep_{};
    // The feedback's band limit and the last output, both channels side by side.
    pair lp_{}, q_{}, out_{};
    std::array<echo_pair, echoes> echoes_{};
    std::uint32_t echo_length_ = 0;
    std::uint32_t echo_write_ = 0;
    ladder_states ladder_{};
    double held_ = 0.0;
    double last_out_[2] = {};
    ahead_frames ahead_{};
};

} // namespace qelm::ferrowisp

namespace qelm {

template <>
struct effect_class<28> {
    using type = ferrowisp::ze_little_scanner_chorus;
};

template <>
struct effect_delivery<28> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const update = [&fx] { fx.update_parameters(); };
        auto const as_double = [&](auto family_tag, double& kept) {
            using family = decltype(family_tag);
            deliver_compared(kept, static_cast<double>(read_parameter<family>(params, channel)), update);
        };
        deliver_compared(fx.type, static_cast<double>(convert::to_index(read_parameter<p::zelittlechorus_type>(params, channel))),
                         update);
        deliver_index(fx.feedback_type, convert::to_index(read_parameter<p::zelittlechorus_fbtype>(params, channel)), update);
        as_double(p::zelittlechorus_fb{}, fx.fb);
        as_double(p::zelittlechorus_fblp{}, fx.fb_lowpass);
        as_double(p::zelittlechorus_f1{}, fx.f1);
        as_double(p::zelittlechorus_f0{}, fx.f0);
        as_double(p::zelittlechorus_r{}, fx.r);
        as_double(p::zelittlechorus_lfof{}, fx.lfo_f);
        as_double(p::zelittlechorus_lfoa{}, fx.lfo_a);
        as_double(p::zelittlechorus_lfob{}, fx.lfo_b);
        as_double(p::zelittlechorus_lfomix{}, fx.lfo_mix);
        as_double(p::zelittlechorus_depth{}, fx.depth);
        as_double(p::zelittlechorus_selfpm{}, fx.self_pm);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
