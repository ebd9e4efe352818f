#pragma once

// ":Dynamics Slax (lala)": a feedback levelling compressor whose side chain hears the previous output,
// with a level-dependent detector, a curve table, two "Fat" colourings, output gain and a safety limiter.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/carried_state.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::daltrevo {

class slax {
public:
    // The level-to-gain curve, f(x) at x = i / 100: 2000 entries and the two further ones the
    // interpolation reaches at the top of the range.
    static constexpr int curve_points = 2000;
    static constexpr int curve_size = curve_points + 2;
    static float curve(int index) noexcept;

    // The safety limiter keeps every output below full scale, in every mode and at every setting:
    // the largest float below 1.
    static constexpr float ceiling = 0x1.fffffep-1f;
    static float output_ceiling() noexcept { return ceiling; }

    // Settings, the rate's coefficients and the curve anew; every filter, the detector, curve value,
    // limiter and activity as in a new leveller.
    void reset(plugin_context& context) noexcept;
    // The same at a new oversampling amount, but the detector, curve value, limiter and activity go on
    // while they are usable, so that the level does not start again.
    void change_rate(plugin_context& context) noexcept;

    void set_gain(double amount) noexcept;     // 0 to 10: 0.4 * amount^2 dB of output gain
    void set_peak(double amount) noexcept;     // 0 to 10: side-chain gain, 0 to 50 dB
    void set_ratio(double amount) noexcept;    // 0 to 10
    void set_mode(int index) noexcept;         // "Flat", "Fat 1", "Fat 2"
    void set_emphasis(double amount) noexcept; // 0 to 10

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    double gain_factor() const noexcept { return carried_.gain_factor; }

private:
    enum class colour { flat, fat1, fat2 };

    // Settings.
    double gain_ = 0.0;
    double peak_ = 0.0;
    double ratio_ = 5.0;
    double emphasis_ = 10.0;
    int mode_index_ = 1;

    // Derived.
    double sample_rate_ = 48000.0;
    double sidechain_gain_ = 1.0;
    double output_gain_ = 1.0;
    double exponent_ = 5.5;
    double fast_ = 0.0;
    colour colour_ = colour::fat1;
    double c16k_ = 0.0;
    double c60_ = 0.0;
    double c200_ = 0.0;
    double c400_ = 0.0;
    double k20_ = 0.0;
    double c20_ = 0.0;
    double c1s_ = 0.0;
    double ccurve_ = 0.0;
    double k2s_ = 0.0;
    double hold_ = 12000.0;

    // Cleared by every reset.
    double emphasis_lp_ = 0.0; // u
    double highpass_lp_ = 0.0; // t
    double fat_200_ = 0.0;     // P1
    double fat_400_ = 0.0;     // P2
    double window_ = 2000.0;   // w, samples
    bool active_ = true;       // B

    // Carried over a new oversampling amount while it is usable.
    struct carried_state {
        double peak_hold = 0.0;      // A
        double average = 0.0;        // l
        double fast_square = 0.0;    // G0
        double slow_square = 0.0;    // G1
        double curve_value = 0.0;    // E
        double gain_factor = 0.0;    // V
        double limiter = 0.0;        // D
        double previous_left = 0.0;  // m
        double previous_right = 0.0; // o
        double activity_count = 0.0; // a
        double activity_peak = 0.0;  // v
        bool primed = false;

        bool usable() const noexcept
        {
            return usable_state(peak_hold, average, fast_square, slow_square, curve_value, gain_factor, limiter,
                                 previous_left, previous_right, activity_count, activity_peak);
        }
    };
    carried_state carried_;
};

} // namespace qelm::daltrevo

namespace qelm {

template <>
struct effect_class<14> {
    using type = oversampled<daltrevo::slax, std::true_type, float>;
};

template <>
struct effect_delivery<14> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::slax_oversampling>(params, channel)));
        };
        oversampling();
        fx.set_gain(read_parameter<p::slax_gain>(params, channel));
        fx.set_peak(read_parameter<p::slax_peak>(params, channel));
        fx.set_ratio(read_parameter<p::slax_ratio>(params, channel));
        fx.set_mode(convert::to_index(read_parameter<p::slax_mode>(params, channel)));
        fx.set_emphasis(read_parameter<p::slax_emphasis>(params, channel));
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
