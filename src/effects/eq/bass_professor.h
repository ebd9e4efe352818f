#pragma once

// ":Exciter Bass Professor": a mono bass processor on the left input. It removes sub-bass, optionally
// adds a level-independent saturation of the upper harmonics ("dirt"), splits the result into four
// overlapping bands that are driven and compressed towards a constant level by their own followers,
// shapes the sum with bass, middle and treble filter sets whose design depends on the setting's sign,
// and limits it against a multiple of its running RMS level. Both outputs carry the same signal.

#include "dsp/random_source.h"
#include "effects/effect_class.h"
#include "effects/eq/cookbook_biquad.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::daltrevo {

class bass_professor {
public:
    // The cookbook section kinds by type code.
    enum section_type : int { low_shelf = 1, high_shelf, peak, lowpass, highpass, bandpass, notch, allpass };

    enum section_name : int {
        // Designed at reset.
        dirt_highpass,
        dirt_lowpass,
        dirt_allpass,
        dirt_output_highpass,
        sub_lowpass,
        low_highpass,
        low_lowpass,
        mid_highpass,
        mid_lowpass,
        // Designed from the settings.
        input_highpass,
        presence_highpass,
        bass_up_1,
        bass_up_2,
        bass_down,
        middle_up_1,
        middle_up_2,
        middle_up_3,
        middle_down,
        treble_up_1,
        treble_up_2,
        treble_up_3,
        treble_down_1,
        treble_down_2,
        section_count
    };

    // Settings as handed over, compared by the effect host; reset keeps them.
    float amount = 0.0f;   // dB of drive, 0 .. 40
    float presence = 0.0f; // 0 .. 10
    float bass = 0.0f;     // -6 .. 6
    float dirt = 0.0f;     // 0 .. 10
    float middle = 0.0f;   // -6 .. 6
    float depth = 8.0f;    // 0.1 .. 10
    float treble = 0.0f;   // -6 .. 6
    float lf_cut = 0.0f;   // 0 .. 10

    // Every filter memory, follower and limiter state restarts from 0; the settings stay.
    void reset(plugin_context& context) noexcept;
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // One section from a frequency, a Q, a gain in dB and a type code, each first held to its range.
    cookbook::coefficients design_biquad(double hz, double q, double gain_db, double type) const noexcept;
    cookbook::coefficients const& section(section_name s) const noexcept { return sections_[s]; }

    // The rings of the sections on the longest path (the input's high-pass, the dirt's chain while it
    // works, the slowest band and the tone sets the settings switch in) add. The followers and the
    // limiter, which hold a loud band down, let go as its ring falls: the ring must fall further by as
    // much as they lift it.
    double tail_seconds() const noexcept;

private:
    // Attack factor a, input gain k and release factor r of a band's follower, with its three stages.
    struct follower {
        double attack = 0.0;
        double input_gain = 0.0;
        double release = 0.0;
        double level = 0.0;
        double second = 0.0;
        double third = 0.0;
    };

    // One section's design and memories held locally for a loop over a chunk, put back after it.
    struct local_section {
        cookbook::coefficients c;
        cookbook::memory m;
        section_name name;

        local_section(bass_professor const& owner, section_name s) noexcept
            : c(owner.sections_[s]), m(owner.memory_[s]), name(s)
        {
        }
        double run(double x) noexcept { return cookbook::run(c, m, x); }
        void store(bass_professor& owner) const noexcept { owner.memory_[name] = m; }
    };

    double follow(follower& f, double x) const noexcept;
    void design(section_name s, double hz, double q, double gain_db, section_type type) noexcept
    {
        sections_[s] = design_biquad(hz, q, gain_db, type);
    }

    float sample_rate_ = 44100.0f;

    double drive_ = 0.0;
    double dirt_factor_ = 0.0;
    double bass_ = 0.0;
    double middle_ = 0.0;
    double treble_ = 0.0;
    double floor_ = 0.0; // ε = 1 - 0.05 depth

    cookbook::coefficients sections_[section_count];
    cookbook::memory memory_[section_count];
    // The host asks every block: each section keeps its bound while it moves a little.
    mutable held_tail held_tails_[section_count];
    follower followers_[4]; // sub, low, mid, presence

    double rms_coefficient_ = 0.0;  // 1 - e^(-2π / fs)
    double smoothing_ = 0.0;        // σ = e^(-50 / fs)
    double limiter_release_ = 0.0;  // e^(-16.67 / fs)
    double limiter_attack_ = 0.0;   // e^(-1000 / fs)

    double dirt_mean_square_ = 0.0;
    double sum_mean_square_ = 0.0;
    double limiter_[3] = {};
    mt19937 random_; // the offset's draws, seeded at every reset
};

} // namespace qelm::daltrevo

namespace qelm {

template <>
struct effect_class<18> {
    using type = daltrevo::bass_professor;
};

template <>
struct effect_delivery<18> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto compare = [&fx](float& kept, float value) {
            deliver_compared(kept, value, [&fx] { fx.update_coefficients(); });
        };
        compare(fx.amount, read_parameter<p::bass_professor_amount>(params, channel));
        compare(fx.presence, read_parameter<p::bass_professor_presence>(params, channel));
        compare(fx.bass, read_parameter<p::bass_professor_bass>(params, channel));
        compare(fx.dirt, read_parameter<p::bass_professor_dirt>(params, channel));
        compare(fx.middle, read_parameter<p::bass_professor_middle>(params, channel));
        compare(fx.depth, read_parameter<p::bass_professor_depth>(params, channel));
        compare(fx.treble, read_parameter<p::bass_professor_treble>(params, channel));
        compare(fx.lf_cut, read_parameter<p::bass_professor_lf_cut>(params, channel));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
