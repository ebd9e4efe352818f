#pragma once

// ":Dynamics Transience": a stereo-linked transient shaper that raises or lowers attacks and sustains
// from the differences of three dB-domain envelope followers. Its per-sample gain is also the
// transient detector other effects hold as a component.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/branchless.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::yulvo {

class transience {
public:
    // Settings and their defaults (what restore_defaults sets).
    static constexpr float default_attack = 0.5f;
    static constexpr float default_decay = 0.5f;

    // --- As a component: the owner sets the rate, clears the smoother, restores the defaults, then
    // calls the setters and asks for one gain per sample.
    void set_sample_rate(float hz) noexcept { sample_rate_ = hz; }
    void clear_smoothed_gain() noexcept { smoothed_db_ = 0.0f; }
    // The followers start again at 0 dB, as a new component's.
    void clear_levels() noexcept;
    // The followers keep their levels, unless a level is no longer usable (garbage input): then they
    // start again at 0 dB.
    void restart_unusable_levels() noexcept;
    // Applies attack, attack amount, decay, decay amount, squared, smoothing and compensation at their
    // defaults, in that order; each setter acts only on a difference, so the followers are recomputed
    // only when some setting was away from its default.
    void reset_coefficients() noexcept;

    // Each stores a differing value (a NaN never differs) and recomputes every coefficient.
    void set_attack(float x) noexcept;             // 0..1, speed of the slow-attack follower
    void set_attack_amount(float x) noexcept;      // -1..1, dB of gain per dB of attack difference
    void set_decay(float x) noexcept;              // 0..1, speed of the slow-release follower
    void set_decay_amount(float x) noexcept;       // -1..1, dB of gain per dB of decay difference
    void set_gain_smoothing(float x) noexcept;     // 0..1, in units of 7.5 ms
    void set_gain_compensation(float db) noexcept; // added to the computed gain
    void set_squared(bool on) noexcept { squared_ = on; }

    // The linear gain for one stereo sample; advances the followers and the smoother.
    float gain(float left, float right) noexcept;
    // The gains of `frames` stereo samples (interleaved) into `gains`, each as `gain` gives it; the
    // logarithms of a run of samples are taken ahead of the followers, the exponentials after them, so
    // that the library calls of neighbouring samples overlap.
    void gains(float const* interleaved, unsigned frames, float* gains) noexcept;

    // --- As an effect. A reset starts it as a new one; a new oversampling amount (change_rate) keeps
    // the followers' levels, so that a running signal is not shaped as if it started there.
    void reset(plugin_context& context) noexcept;
    void change_rate(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    float attack() const noexcept { return attack_; }
    float attack_amount() const noexcept { return attack_amount_; }
    float decay() const noexcept { return decay_; }
    float decay_amount() const noexcept { return decay_amount_; }
    float gain_smoothing() const noexcept { return gain_smoothing_; }
    float gain_compensation() const noexcept { return gain_compensation_; }
    bool squared() const noexcept { return squared_; }
    float sample_rate() const noexcept { return sample_rate_; }

private:
    double detect(float left, float right) const noexcept;
    // Advances the followers and the smoother by one detected level; returns the exponent of the gain.
    float step(double v) noexcept;

    struct follower {
        double attack = 0.0; // one-pole coefficients
        double release = 0.0;
        double level_db = 0.0;

        // Which coefficient applies follows the signal, so it is chosen without a branch.
        void run(double v) noexcept
        {
            double const k = pick_if_less(level_db, v, attack, release);
            level_db = v + k * (level_db - v);
        }
    };

    template <class T>
    void store_and_recompute(T& field, T value) noexcept
    {
        if (field < value || field > value) {
            field = value;
            recompute();
        }
    }
    void recompute() noexcept;

    float gain_compensation_ = 0.0f;
    float gain_smoothing_ = 0.0f;
    float attack_ = default_attack;
    float decay_ = default_decay;
    float attack_amount_ = 0.0f;
    float decay_amount_ = 0.0f;
    bool squared_ = false;
    float smoothing_ = 0.0f;   // w of the dB gain smoother
    float smoothed_db_ = 0.0f; // its state
    follower fast_;         // 0.5 ms attack, 60 ms release
    follower slow_attack_;  // attack set by the attack setting, 75 ms release
    follower slow_release_; // 0.5 ms attack, release set by the decay setting
    float sample_rate_ = 0.0f;
};

} // namespace qelm::yulvo

namespace qelm {

template <>
struct effect_class<15> {
    using type = oversampled<yulvo::transience, std::true_type, float>;
};

template <>
struct effect_delivery<15> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&)
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::transience_oversampling>(params, channel)));
        };
        oversampling();
        fx.set_attack(read_parameter<p::transience_attack>(params, channel));
        fx.set_attack_amount(read_parameter<p::transience_attack_amt>(params, channel));
        fx.set_decay(read_parameter<p::transience_decay>(params, channel));
        fx.set_decay_amount(read_parameter<p::transience_decay_amt>(params, channel));
        fx.set_squared(convert::to_index(read_parameter<p::transience_mode>(params, channel)) != 0);
        fx.set_gain_smoothing(read_parameter<p::transience_gainsmoothing>(params, channel));
        fx.set_gain_compensation(read_parameter<p::transience_gaincompensation>(params, channel));
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
