#pragma once

// ":Modulation: Qelm OldPhaser": two interleaved chains of up to 16 all-pass stages, run on both channels
// at once as four single-precision lanes {chain 1 left, chain 1 right, chain 2 left, chain 2 right}; an
// LFO of seven waves moves the stage frequencies at a control rate; the mixed output returns through
// shelving filters and a soft saturator, and the chains' output through a short modulated delay.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qelm {

class phaser {
public:
    using quad = lanes<float, 4>;
    using pair = lanes<double, 2>;

    static constexpr int max_stages = 16;
    static constexpr float largest_feedback = 0.995f; // the two feedback coefficients' magnitudes summed

    // The smoothed settings, in this order.
    enum setting : int {
        low_freq,       // Hz
        high_freq,      // Hz
        q,
        lfo_rate,       // Hz
        lfo_stereo,     // degrees
        lfo_depth,      // 0 to 1
        lfo_start,      // degrees
        feedback,       // coefficient
        delay_time,     // samples
        delay_feedback, // coefficient
        delay_lfo,      // -1 to 1
        lfo_value,      // written by the control update
        parallel_mix,   // -0.5 to 0.5
        low_shelf,      // 0 to 1
        high_shelf,     // 0 to 1
        saturation,     // 0 to 100
        setting_count
    };
    enum wave : std::int32_t { sine, triangle, sample_hold, noise, trapezoid, square, saw, wave_count };
    enum topology_kind : std::int32_t { one_pole, two_pole };

    // Written by the effect host before every block.
    std::array<float, setting_count> target{};
    std::int32_t stages = 0;        // 1 to 16
    std::int32_t topology = 0;
    std::int32_t lfo_wave = 0;
    std::int32_t spacing = 0;       // 0 to 7
    bool linear_modulation = false;
    float sync_division = 0.0f;     // 0: free running
    float free_rate = 0.0f;         // Hz

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The stages are all-passes (gain 1) whose poles sit at most at the lower corner, a two-pole one's
    // time constant stretched by its Q; the two feedback paths together return at most the sum of their
    // magnitudes (the shelves and the saturator only take away) after the chain's and the delay's
    // longest way round.
    double tail_seconds() const noexcept;

    float sample_rate() const noexcept { return rate_; }
    // Whether a swept loop has run away and holds the stages lower, whether a loop has run away and
    // holds the feedbacks' sum lower at the lowest rates, and how often a loop has grown on and been
    // cleared since construction.
    bool loop_mended() const noexcept { return loop_mended_; }
    bool feedback_held() const noexcept { return feedback_held_; }
    std::uint32_t loop_clears() const noexcept { return loop_clears_; }
    // The most the two feedback coefficients' magnitudes may sum to now.
    float feedback_limit() const noexcept { return feedback_held_ ? held_limit_ : largest_feedback; }
    std::uint32_t update_mask() const noexcept { return mask_; }
    float smoothed(setting s) const noexcept { return smooth_[s]; }
    // The delay, in samples, of the last read that changed the interpolation coefficient.
    float last_delay() const noexcept { return delay_.last_delay(); }

    // The host's effective-rate step: the free rate plus one cycle per division / 8 beats.
    static float effective_rate(float free_hz, float division, double bpm) noexcept;

    // The control rate's mask for a running rate: updates every mask + 1 samples.
    static std::uint32_t mask_for(std::uint32_t rate) noexcept;

    // The value of the n-th S&H draw, about -0.5 to 0.5.
    static float held_value(std::uint32_t draw) noexcept;

    // The feedback delay: a ring of P four-lane frames (P a power of two) read through a first-order
    // all-pass interpolator that is primed afresh on a jump of 50 samples or more.
    class feedback_delay {
    public:
        // Room for `longest` samples of delay and, allocated ahead, for `reserve`; grows only. Clears.
        void reset(std::uint32_t longest, std::uint32_t reserve = 0);
        void write(quad frame) noexcept
        {
            write_ = (write_ + 1u) & mask_;
            ring_[write_] = frame;
        }
        // The frames `w` samples behind the newest one (plus the interpolator's 0.418 to 1.418).
        quad read(float w) noexcept { return read(w, state_); }
        // The same read with the interpolator's state kept by the caller through a run of samples.
        quad read(float w, quad& state) noexcept
        {
            // The read and a re-prime reach two frames past the delay; the ring holds the longest
            // modulated delay and NaN reads at 0, so no index leaves the ring.
            float const longest = static_cast<float>(mask_) - 2.0f;
            w = w > 0.0f ? std::min(w, longest) : 0.0f;
            float const whole = std::floor(w);
            auto const a = static_cast<std::int64_t>(whole);
            float const change = w - last_;
            if (std::abs(change) > coefficient_threshold) [[unlikely]]
                retune(w, whole, a, change, state);
            quad const out = eta_ * (at(a) - state) + at(a + 1);
            state = out;
            return out;
        }
        quad& interpolator() noexcept { return state_; }
        quad newest() const noexcept { return ring_[write_]; }
        // Silence in the ring and the interpolator; the delay and its coefficient stay.
        void clear() noexcept;
        float last_delay() const noexcept { return last_; }
        float coefficient() const noexcept { return eta_; }

    private:
        static constexpr float coefficient_threshold = 1e-30f; // samples
        static constexpr float reprime_threshold = 50.0f;      // samples

        // A new coefficient for a moved delay, and a primed state after a jump.
        void retune(float w, float whole, std::int64_t a, float change, quad& state) noexcept;
        quad at(std::int64_t age) const noexcept { return ring_[(write_ - static_cast<std::uint32_t>(age)) & mask_]; }

        std::vector<quad> ring_;
        std::uint32_t mask_ = 0;
        std::uint32_t write_ = 0;
        float last_ = 0.0f;
        float eta_ = 0.0f;
        quad state_{};
    };

private:
    // A shelf's gain 10^(-6 amount / 40) (high) or 10^(-20 amount / 40) (low), worked out again only
    // when the amount moves.
    struct shelf_gain {
        bool known = false;
        float amount = 0.0f;
        double value = 0.0;
        double of(float a, bool high) noexcept;
    };

    void control_update() noexcept;
    // The stages' and the shelves' coefficients from the LFO's last value and the smoothed settings.
    void design_stages() noexcept;
    // Whether the settings feed back what the LFO sweeps.
    bool feeds_back_a_sweep() const noexcept;
    // Whether either feedback is set or still smoothing away.
    bool has_loop() const noexcept;
    // For a loop that has run away: the lower feedback limit and, for a swept loop, the lower stage
    // ceiling; true when it silenced the loop to start again under that ceiling.
    bool mend_loop() noexcept;
    // Once per control step: mends a loop whose return has grown past where any settled one stays, and
    // clears one that grows on; true when it silenced the loop.
    bool watch_loop() noexcept;
    // The largest lane of what the loops return, NaN when one is not finite.
    double loop_level() const noexcept;
    // Silence in every state a loop runs through: stages, blocker, shelves, feedback and delay.
    void silence_loop() noexcept;
    // One sample through the stages, and a run of samples through them stage beside stage; the same
    // arithmetic either way.
    quad stage_step(quad x, int n, bool two) noexcept;
    template <bool Two>
    void stage_sweep(quad const* in, quad* out, unsigned m, int n) noexcept;
    static constexpr unsigned segment = 32; // samples the chain runs ahead at most

    plugin_context* context_ = nullptr;
    float rate_ = 0.0f;
    float period_ = 0.0f;
    float smoothing_ = 0.0f;
    double dc_coefficient_ = 0.0;
    float held_limit_ = 0.995f; // the sum a loop that has run away is held to
    std::uint32_t mask_ = 7;
    double control_period_ = 0.0;
    std::uint32_t counter_ = 0;
    bool loop_mended_ = false;
    bool feedback_held_ = false;
    bool stages_high_ = false; // a stage above the lower ceiling at the last control update
    std::uint32_t loop_clears_ = 0;
    float input_peak_ = 0.0f; // the loudest input since the reset

    std::array<float, setting_count> smooth_{};

    // Stages: one-pole G and state; two-pole a1, a2, a3, k and states.
    std::array<quad, max_stages> g_{}, s_{};
    std::array<quad, max_stages> a1_{}, a2_{}, a3_{}, k_{}, ic1_{}, ic2_{};
    quad dc_{};

    // Feedback path in double on two lanes; delay path in single on four lanes.
    pair fed_back_{};
    tpt_svf<pair>::response fb_low_{}, fb_high_{};
    tpt_svf<pair>::state fb_low_state_{}, fb_high_state_{};
    tpt_svf<quad>::response dl_low_{}, dl_high_{};
    tpt_svf<quad>::state dl_low_state_{}, dl_high_state_{};

    // LFO.
    std::uint32_t phase_l_ = 0, phase_r_ = 0, increment_ = 0;
    float held_l_ = 0.0f, held_r_ = 0.0f;
    float noise_l_ = 0.0f, noise_r_ = 0.0f;
    std::uint32_t draws_ = 0;
    float lfo_l_ = 0.0f, lfo_r_ = 0.0f;     // times the depth

    feedback_delay delay_;
    shelf_gain low_shelf_gain_, high_shelf_gain_;
};

template <>
struct effect_class<25> {
    using type = oversampled<phaser, std::false_type, float>;
};

template <>
struct effect_delivery<25> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context& context) noexcept
    {
        namespace p = parameters;
        using ph = phaser;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::myphaser_oversampling>(params, channel)));
        };
        auto const rate_step = [&] {
            double const bpm = fx.sync_division != 0.0f ? context.get_play_state().bpm : 0.0;
            fx.target[ph::lfo_rate] = ph::effective_rate(fx.free_rate, fx.sync_division, bpm);
        };
        auto const fraction = [](float x) { return static_cast<float>(static_cast<double>(x) * 0.01); };
        // sign(x) sqrt(|x c|), the product rounded to float before the root.
        auto const root = [](float x, double c) {
            float const m = std::sqrt(std::abs(static_cast<float>(static_cast<double>(x) * c)));
            return x < 0.0f ? -m : m;
        };
        // Scales the pair so that their magnitudes sum to at most 0.995 (at the lowest rates a little less
        // once a loop has run away).
        auto const limit = [&fx](float a, float b) {
            float const most = fx.feedback_limit();
            float const t = std::abs(a) + std::abs(b);
            float const k = t > most ? most / t : 1.0f;
            fx.target[ph::feedback] = a * k;
            fx.target[ph::delay_feedback] = b * k;
        };

        oversampling();
        fx.free_rate = convert::note_to_hz(read_parameter<p::myphaser_lfo_rate>(params, channel));
        rate_step();
        fx.sync_division = read_parameter<p::myphaser_lfo_rate_sync>(params, channel);
        rate_step();
        fx.target[ph::lfo_depth] = fraction(read_parameter<p::myphaser_lfo_depth>(params, channel));
        // The sixteen unnamed stage counts after "16" run sixteen stages.
        std::int32_t const stage_index = convert::to_index(read_parameter<p::myphaser_stages>(params, channel));
        fx.stages = stage_index < 0 ? 1 : stage_index >= ph::max_stages ? ph::max_stages : stage_index + 1;
        fx.target[ph::low_freq] = convert::note_to_hz(read_parameter<p::myphaser_low_freq>(params, channel));
        fx.target[ph::high_freq] = convert::note_to_hz(read_parameter<p::myphaser_high_freq>(params, channel));
        fx.target[ph::q] = read_parameter<p::myphaser_q>(params, channel);
        // The unnamed topologies run the one-pole form.
        fx.topology = convert::to_index(read_parameter<p::myphaser_topology>(params, channel)) == ph::two_pole
                          ? ph::two_pole : ph::one_pole;
        limit(root(read_parameter<p::myphaser_feedback>(params, channel), 0.009950000047683717),
              fx.target[ph::delay_feedback]);
        float const sat = read_parameter<p::myphaser_feedback_sat>(params, channel);
        fx.target[ph::saturation] = sat * ((sat * 0.01f) * (sat * 0.01f));
        fx.target[ph::low_shelf] = read_parameter<p::myphaser_feedback_hp>(params, channel) * 0.01f;
        fx.target[ph::high_shelf] = read_parameter<p::myphaser_feedback_lp>(params, channel) * 0.01f;
        limit(fx.target[ph::feedback], root(read_parameter<p::myphaser_delay_feedback>(params, channel), 0.0096));
        fx.target[ph::delay_time] = read_parameter<p::myphaser_delay_time>(params, channel) * 0.000015f * fx.sample_rate();
        fx.target[ph::delay_lfo] = read_parameter<p::myphaser_delay_lfo>(params, channel) * 0.01f;
        fx.target[ph::parallel_mix] = read_parameter<p::myphaser_parallel_mix>(params, channel) * 0.005f;
        std::int32_t const mode = convert::to_index(read_parameter<p::myphaser_stages_mode>(params, channel)) & 15;
        fx.linear_modulation = mode < 8;
        fx.spacing = mode & 7;
        // The unnamed waves act as "Sine".
        std::int32_t const wave = convert::to_index(read_parameter<p::myphaser_lfo_wave>(params, channel));
        fx.lfo_wave = wave >= 0 && wave < ph::wave_count ? wave : ph::sine;
        fx.target[ph::lfo_stereo] = read_parameter<p::myphaser_lfo_stereo>(params, channel);
        fx.target[ph::lfo_start] = read_parameter<p::myphaser_lfo_start_phase>(params, channel);
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
