#pragma once

// ":Filter Filters x2": two nonlinear filter bands in parallel on the same input, their outputs summed
// (no dry path). Each band is one of six models (two K35 and two Steiner variants solved implicitly,
// two ladders computed explicitly) in one of four responses, with drive and make-up, feedback through
// a 1 Hz high-pass, and a right lane detuned against the left. One envelope follower, sampled once
// per period, can move each band's frequency and resonance. Both channels run as one lane pair of
// doubles. Runs inside the oversampling wrapper with down filter.

#include "effects/eq/filter_sections.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "parameters/families.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm {

class filter2x {
public:
    using value = lanes<double, 2>; // lane 0 left, lane 1 right

    static constexpr int band_count = 2;
    static constexpr int coefficient_slots = 14;
    static constexpr int state_slots = 12;
    // Designs, glides and the envelope move once per sub-block of at most this many samples.
    static constexpr unsigned sub_block = 32;
    // The most states a band's small-signal model has with its feedback loop.
    static constexpr int tail_states = 16;

    enum model : std::uint8_t { off, k35, k35_asym, steiner, steiner_asym, ladder_4pole, ladder_2pole, model_count };
    enum response : std::uint8_t { lowpass, highpass, bandpass, bandreject, response_count };

    // Running gains of a band, gliding with its coefficients.
    enum gain_slot : int { left_input, right_input, output, feedback_gain, gain_count };

    // What the effect host writes for one band. A raised `changed` makes the next sub-block design the
    // band; a raised `restart` also clears its states and lets coefficients and gains jump.
    struct band_record {
        float hz = 440.0f;
        float resonance = 0.7f;
        float drive_db = 0.0f;
        float gain_db = 0.0f;
        float tolerance = 0.0f;   // parameter / 100
        float feedback = 0.0f;    // parameter x 0.0093, no flag
        float env_to_freq = 0.0f; // octaves at full envelope
        float env_to_reso = 0.0f; // relative resonance change at full envelope
        std::uint8_t type = off;
        std::uint8_t topology = lowpass;
        bool changed = false;
        bool restart = false;

        // A new type or topology restarts the band; so does a redesign still pending when one arrives.
        void deliver_type(std::int32_t index) noexcept;
        void deliver_topology(std::int32_t index) noexcept;
        // Compared hand-over: an unordered comparison counts as equal; the value is kept either way.
        void deliver(float& kept, float fresh) noexcept
        {
            if (kept < fresh || kept > fresh)
                changed = true;
            kept = fresh;
        }
        void deliver_tolerance(float parameter) noexcept;
    };

    band_record bands[band_count];

    // The follower's settings as the effect host hands them over.
    void deliver_attack(float seconds) noexcept;
    void deliver_release(float seconds) noexcept;
    void set_sensitivity(float gain) noexcept { sensitivity_ = gain; }

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The highest corner a model runs at the current rate: the model's own cap, lowered where the rate
    // is so low that the cap would carry the model's pre-warp to or past a quarter turn.
    double corner_limit(std::uint8_t type) const noexcept;

    // How long the bands ring once silent: each band's small-signal model at the lowest corner and the
    // highest resonance its lanes and the follower can reach, with its feedback loop and the loop's
    // 1 Hz high-pass; endless where a band holds an oscillation or the solver leaves a state above the
    // floor (see filter2x.cpp), and until the blocks after a settings change have found the bound.
    double tail_seconds() const noexcept;
    // Finds the bound for the settings in force at once, however long it takes: for a hand-over where
    // the effect may take its time (not under audio), so that the tail is known from the first block.
    void find_tails() noexcept;

    std::uint32_t envelope_period() const noexcept { return period_; }
    value envelope() const noexcept { return envelope_; }
    value target_coefficient(int band, int slot) const noexcept { return target_[band][slot]; }
    value running_coefficient(int band, int slot) const noexcept { return running_[band][slot]; }
    float target_gain(int band, gain_slot g) const noexcept { return target_gain_[band][g]; }
    float running_gain(int band, gain_slot g) const noexcept { return running_gain_[band][g]; }
    value attack_coefficient() const noexcept { return attack_coefficient_; }
    value release_coefficient() const noexcept { return release_coefficient_; }

private:
    using coefficients = std::array<value, coefficient_slots>;
    using states = std::array<value, state_slots>;

    void redesign(int band, bool envelope_moved) noexcept;
    void design_model(int band, value hz, value resonance) noexcept;
    // A band's coefficients for a model and response at corners `hz` and resonances `resonance`.
    coefficients designed(std::uint8_t type, std::uint8_t topology, value hz, value resonance) const noexcept;
    // A band's input and output gains for its drive, type and gain (the feedback's is left 0).
    static std::array<float, gain_count> gains_of(band_record const& b) noexcept;
    // One lane's small-signal step matrix for item `item` of the search for settings `b` into `m`: its
    // size, or 0 where the item is not needed, -1 where the band holds a state or an oscillation for good.
    int tail_item(band_record const& b, int item, double (&m)[tail_states][tail_states]) const noexcept;
    // Moves a band's search on by `budget` multiply-adds (spent, it goes below 0): starts one where no
    // bound found holds the band's settings, or where the one that holds them is far longer than
    // theirs would be, and keeps what a finished one found.
    void advance_tail(int band, long& budget) noexcept;
    void advance_tails(long budget) noexcept;
    // The gains and coefficients glide n steps before a sub-block runs.
    void glide(int band, unsigned n) noexcept;
    void run_bands(value const* x, float* out_l, float* out_r, unsigned n) noexcept;
    void follower_coefficients() noexcept;

    std::array<coefficients, band_count> target_{};
    std::array<coefficients, band_count> running_{};
    std::array<states, band_count> state_{};
    std::array<std::array<float, gain_count>, band_count> target_gain_{};
    std::array<std::array<float, gain_count>, band_count> running_gain_{};
    std::array<value, band_count> highpass_state_{};
    std::array<value, band_count> fed_back_{};

    // Each band's bound is searched for a few matrix products at a time in the blocks that follow a
    // settings change (see advance_tail): finding it takes some thousand operations (a ladder's some
    // hundred thousand), which no one block need pay, and the host's every block need not repeat. A
    // search is for the band's settings with its corner a little lower and its resonance a little
    // higher, which ring longer: what it finds holds while the band moves within that margin, and for
    // any corner above and any resonance below, so that a moving corner or resonance starts a search
    // only once it has left the margin. (A band with feedback is searched for as it is, and its bound
    // holds those settings alone: see holds in filter2x.cpp.)
    struct tail_search {
        band_record band{}; // the settings it is for
        std::uint32_t rate = 0;
        bool running = false;
        bool widened = false; // for the band's settings moved by the margin, not for the settings alone
        int item = 0;       // the next step matrix to power
        int squarings = -1; // of the one powered, -1 between matrices
        int row = 0;        // of the product under way
        int n = 0;
        double log_scale = 0.0;
        double estimate = 0.0; // the logarithm of the radius the last square gave, from above
        double slowest = 0.0;
        // On a 16-byte boundary, as the products load their rows in pairs of doubles.
        alignas(16) double power[tail_states][tail_states] = {};
        alignas(16) double product[tail_states][tail_states] = {};
    };
    // What a finished search found, and for which settings and rate.
    struct found_tail {
        band_record band{};
        std::uint32_t rate = 0;
        bool known = false;
        double seconds = 0.0;
    };
    std::array<tail_search, band_count> tails_{};
    std::array<found_tail, band_count> found_{};

    value attack_coefficient_{};
    value release_coefficient_{};
    value highpass_coefficient_{};
    value follower_{};
    value envelope_{};
    float attack_ = 0.0f;  // seconds
    float release_ = 0.0f; // seconds
    float sensitivity_ = 0.0f;
    std::int32_t until_trigger_ = -1; // samples counted past the next follower trigger, minus one
    std::uint32_t period_ = 256;
    std::uint32_t rate_ = 48000;
    double glide_ = 0.0;          // 12.5 Hz one-pole per sample
    float period_s_ = 1.0f / 48000.0f; // 1 / running rate, single precision
};

template <>
struct effect_class<37> {
    using type = oversampled<filter2x, std::true_type, float>;
};

template <>
struct effect_delivery<37> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context& context) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::filter2x_oversampling>(params, channel)));
        };
        oversampling();
        band<p::filter2x_band1_type, p::filter2x_band1_topology, p::filter2x_band1_freq, p::filter2x_band1_reso,
             p::filter2x_band1_drive, p::filter2x_band1_gain, p::filter2x_band1_feedback, p::filter2x_band1_tolerance>(
            fx.bands[0], params, channel);
        fx.deliver_attack(convert::ms_to_seconds(read_parameter<p::filter2x_envfollow_attack>(params, channel)));
        fx.deliver_release(convert::ms_to_seconds(read_parameter<p::filter2x_envfollow_release>(params, channel)));
        fx.set_sensitivity(convert::db_to_gain(read_parameter<p::filter2x_envfollow_sensitivity>(params, channel)));
        oversampling();
        fx.bands[0].env_to_freq = read_parameter<p::filter2x_band1_ef_to_freq>(params, channel) * 0.04f;
        fx.bands[1].env_to_freq = read_parameter<p::filter2x_band2_ef_to_freq>(params, channel) * 0.04f;
        fx.bands[0].env_to_reso = read_parameter<p::filter2x_band1_ef_to_reso>(params, channel) * 0.005f;
        fx.bands[1].env_to_reso = read_parameter<p::filter2x_band2_ef_to_reso>(params, channel) * 0.005f;
        band<p::filter2x_band2_type, p::filter2x_band2_topology, p::filter2x_band2_freq, p::filter2x_band2_reso,
             p::filter2x_band2_drive, p::filter2x_band2_gain, p::filter2x_band2_feedback, p::filter2x_band2_tolerance>(
            fx.bands[1], params, channel);
        // Outside an audio block (a reset's first hand-over, an activation) the bound is found here
        // whole; a block, even the one that makes the effect, leaves it to the blocks that follow.
        if (!context.in_audio_block())
            fx.find_tails();
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }

private:
    template <class Type, class Topology, class Freq, class Reso, class Drive, class Gain, class Feedback, class Tolerance>
    static void band(filter2x::band_record& record, processor_params& params, int channel) noexcept
    {
        record.deliver_type(convert::to_index(read_parameter<Type>(params, channel)));
        record.deliver_topology(convert::to_index(read_parameter<Topology>(params, channel)));
        record.deliver(record.hz, convert::note_to_hz(read_parameter<Freq>(params, channel)));
        record.deliver(record.resonance, read_parameter<Reso>(params, channel));
        record.deliver(record.drive_db, read_parameter<Drive>(params, channel));
        record.deliver(record.gain_db, read_parameter<Gain>(params, channel));
        record.feedback = read_parameter<Feedback>(params, channel) * 0.0093f;
        record.deliver_tolerance(read_parameter<Tolerance>(params, channel));
    }
};

} // namespace qelm
