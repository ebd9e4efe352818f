#pragma once

// ":Reverb Dragonfly Plate": the Dragonfly plate engine with its three algorithms, "Simple", "Nested"
// and "Tank", behind the ducking stage. The engine gives the reverberation alone at -18 dB and none of
// the dry signal; the mixer mixes dry and wet.

#include "effects/dragonfly/compile_firewall.h"
#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::dragonfly {

// A radius within which every pole of the plate's "Simple" (or with `nested` its "Nested") core at
// `rate` lies, but the combs': the all-passes of its chains, "Nested"'s loop from each output back
// round its chain (its poles lie within a circle wherever the loop's gain stays below 1 round it, the
// small-gain theorem, each all-pass at its worst phase), and the one-poles and DC cuts, for any
// damping corner from `damp_low` to `damp_high`.
double plate_pole_radius(bool nested, float damp_low, float damp_high, double rate) noexcept;

class plate : public add_ducker<> {
public:
    // The engine's parameter numbers that reach it from the channel's settings.
    enum engine_parameter : unsigned int {
        algorithm = 2,
        width = 3,
        predelay = 4,
        decay = 5,
        low_cut = 6,
        high_cut = 7,
        damp = 8
    };

    // Builds the engine at 44100 Hz with dry 0 and wet -18 dB for good; allocates.
    plate();

    // The host rate; starts afresh and rebuilds whatever an earlier failure left half made.
    void reset(plugin_context& context) noexcept;
    void set_parameter(unsigned int index, float value) noexcept
    {
        if (index == decay)
            decay_seconds_ = value;
        else if (index == predelay)
            predelay_ms_ = value;
        else if (index == algorithm)
            algorithm_ = value;
        else if (index == damp)
            damp_hz_ = value;
        firewall_.set_parameter(index, value);
    }
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Whether a failed allocation silenced the effect until its next reset.
    bool silenced() const noexcept { return silenced_; }
    // As srand(s) for the noise of the "Tank" algorithm: two plates seeded alike and fed alike play alike.
    // A reset seeds it from the context.
    void seed_noise(unsigned s) noexcept { firewall_.seed_noise(s); }
    plate_compile_firewall& firewall() noexcept { return firewall_; }

    // After the predelay and the longest comb, "Simple" and "Nested" fall as their combs do, in the
    // set time, or as the all-pass chains behind the combs ring, whichever is slower: those hold each
    // pass at their feedback whatever the decay (see plate_pole_radius). The "Tank" sets its loop's
    // gain over its four delay lines alone, while the loop's allpasses hold their share of each pass
    // for longer: it decays in some 1.85 times the set time (measured from 1 to 6 s), and its longer
    // tank allpass rings on by itself at the diffusion's -3.1 dB a pass.
    double tail_seconds() const noexcept;

private:
    // The input diffusers and the longest line before the first recirculation, at most.
    static constexpr double input_diffusion_seconds = 0.1;
    static constexpr float tank = 2.0f;
    static constexpr double tank_decay_stretch = 1.9;
    // The tank's longer allpass: 2656 samples of its 29761 Hz design, feedback 0.7.
    static constexpr double tank_allpass_seconds = 2656.0 / 29761.0;
    static constexpr double tank_diffusion = 0.7;
    float algorithm_ = 0.0f;

    plate_compile_firewall firewall_;
    float decay_seconds_ = 2.0f;
    float predelay_ms_ = 10.0f;
    float damp_hz_ = 440.0f;
    double rate_ = 0.0;
    // The last chains, dampings and rate the radius was found for: the host asks every block.
    mutable bool cached_nested_ = false;
    mutable float cached_damp_low_ = 1.0f;
    mutable float cached_damp_high_ = -1.0f;
    mutable double cached_rate_ = -1.0;
    mutable double cached_radius_ = 1.0;
    // The cores resize their delay lines inside the engine's run (predelay) and reset (rate). When
    // memory runs out there, a core is left partly resized and must not run again before a reset has
    // rebuilt it.
    bool silenced_ = false;
};

} // namespace qelm::dragonfly

namespace qelm {

template <>
struct effect_class<32> {
    using type = dragonfly::plate;
};

template <>
struct effect_delivery<32> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using e = dragonfly::plate;
        fx.set_parameter(e::algorithm,
                         static_cast<float>(convert::to_index(read_parameter<p::df_plate_algorithm>(params, channel))));
        fx.set_parameter(e::predelay, read_parameter<p::df_plate_predelay>(params, channel));
        fx.set_parameter(e::decay, read_parameter<p::df_plate_decay>(params, channel));
        fx.set_parameter(e::damp, convert::note_to_hz(read_parameter<p::df_plate_early_damp>(params, channel)));
        fx.set_parameter(e::low_cut, convert::note_to_hz(read_parameter<p::df_plate_low_cut>(params, channel)));
        fx.set_parameter(e::high_cut, convert::note_to_hz(read_parameter<p::df_plate_high_cut>(params, channel)));
        deliver_ducking<p::df_plate_ducking_threshold, p::df_plate_ducking_speed>(fx, params, channel);
        fx.set_parameter(e::width, read_parameter<p::df_plate_width>(params, channel));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
