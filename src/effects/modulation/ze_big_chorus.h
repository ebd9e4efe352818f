#pragma once

// ":Modulation: Ze Big Chorus": per channel a group of seven Schroeder all-pass units whose delays and
// gains slow, irregular wavetable LFOs move; one of twelve wirings (series, parallel, nested, combs)
// joins a group's units, and a soft clipper bounds the output.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/effect_delivery.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm::ferrowisp {

class ze_big_chorus3 {
public:
    static constexpr int units = 7;
    static constexpr int algorithm_count = 12;
    static constexpr int table_size = 4096;

    // The settings as the effect host hands them over, in the parameters' own units.
    std::int32_t algorithm = 0;
    float gain = 0.0f;      // dB
    float delay = 0.0f;     // ms
    float dmod = 0.0f;      // %
    float disp_static = 0.0f;
    float disp_mod = 0.0f;
    float rate = 0.0f;      // Hz
    float rate_disp = 0.0f;
    float grate = 0.0f;     // Hz
    float grate_disp = 0.0f;
    float g1 = 0.0f, g0 = 0.0f;
    float mix = 0.0f;       // 1, set by the reset

    void reset(plugin_context& context);
    void update_parameters() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The units are all-passes or combs of gain at most 0.95, each loop as long as the longest delay (a
    // glide overshoots a jump by up to 90 %, never past the line); the loops on a wiring's longest path
    // ring out one after another, and a unit nested around others waits on their rings in every pass.
    // The clipper only takes away.
    double tail_seconds() const noexcept;

    // A unit's smoothed delay in samples and its sweep (offset and depth); group 0 is A, 1 is B.
    double unit_delay(int group, int unit) const noexcept { return voices_[unit].v[group]; }
    double unit_gain(int group, int unit) const noexcept { return voices_[unit].g[group]; }
    double delay_offset(int group, int unit) const noexcept { return lfos_[group][unit].dl.offset; }
    double delay_depth(int group, int unit) const noexcept { return lfos_[group][unit].dl.depth; }

private:
    // Group A in lane 0, group B in lane 1: both groups run the same arithmetic on every sample, so one
    // vector operation does it for both.
    using pair = lanes<double, 2>;

    struct lfo {
        double increment = 0.0;
        double phase = 0.0; // 0 to 4096
        double offset = 0.0;
        double depth = 0.0;
        float const* table = nullptr; // followed by its differences
    };
    // The control-rate part of a unit: its two LFOs and its line.
    struct unit {
        lfo dl, gl;
        float* line = nullptr; // L floats, then a copy of the first, so a read's neighbour never wraps
    };
    // The per-sample part of unit j of both groups.
    struct voice {
        pair g_step{}, g_ramp{}, g{}; // gain LFO step, ramp and smoothed all-pass gain
        pair v_step{}, v_ramp{}, v{}; // delay LFO step, ramp and smoothed delay in samples
        pair w{};                     // written this sample
        pair d{};                     // read for the next sample
    };

    // Frames whose glides and read positions are worked out before the signal runs through them.
    static constexpr unsigned ahead = 32;
    // What a frame of the signal pass needs of unit j: the gain the wiring uses, where the frame's read
    // falls in each group's line and its fraction.
    struct voice_frame {
        pair g{};
        pair frac{};
        std::uint32_t at[2]{};
    };
    using frame_voices = std::array<voice_frame, units>;

    template <int K>
    void run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n, double alpha) noexcept;
    template <int K>
    pair run_algorithm(pair x, frame_voices const& f) noexcept;
    void glide_voices(frame_voices& f, std::uint32_t write, pair alpha) noexcept;
    void read_voices(frame_voices const& f, std::uint32_t write) noexcept;
    void advance_lfos(int group) noexcept;
    void control_step(int group) noexcept;
    double sample_rate() const noexcept;

    plugin_context* context_ = nullptr;
    std::uint32_t length_ = 0; // L, floats per line
    double input_gain_ = 0.0;
    double wet_ = 0.0, dry_ = 0.0;
    std::int32_t last_algorithm_ = -1;
    double last_delay_ = 15.0;
    std::uint32_t counter_ = 0;
    // One write index serves both groups: they start together and advance together.
    std::uint32_t write_ = 0;
    std::vector<float, warm_allocator<float>> pool_;
    std::array<std::array<unit, units>, 2> lfos_{};
    std::array<voice, units> voices_{};
    std::array<frame_voices, ahead> frames_{};
    std::array<std::uint32_t, ahead> writes_{};
};

} // namespace qelm::ferrowisp

namespace qelm {

template <>
struct effect_class<27> {
    using type = ferrowisp::ze_big_chorus3;
};

template <>
struct effect_delivery<27> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const update = [&fx] { fx.update_parameters(); };
        auto const raw = [&](auto family_tag, float& kept) {
            using family = decltype(family_tag);
            deliver_compared(kept, read_parameter<family>(params, channel), update);
        };
        deliver_index(fx.algorithm, convert::to_index(read_parameter<p::zebigchorus3_algo>(params, channel)), update);
        raw(p::zebigchorus3_gain{}, fx.gain);
        raw(p::zebigchorus3_delay{}, fx.delay);
        raw(p::zebigchorus3_dmod{}, fx.dmod);
        raw(p::zebigchorus3_dispstatic{}, fx.disp_static);
        raw(p::zebigchorus3_dispmod{}, fx.disp_mod);
        raw(p::zebigchorus3_rate{}, fx.rate);
        raw(p::zebigchorus3_ratedisp{}, fx.rate_disp);
        raw(p::zebigchorus3_grate{}, fx.grate);
        raw(p::zebigchorus3_gratedisp{}, fx.grate_disp);
        raw(p::zebigchorus3_g1{}, fx.g1);
        raw(p::zebigchorus3_g0{}, fx.g0);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
