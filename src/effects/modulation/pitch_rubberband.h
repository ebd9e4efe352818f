#pragma once

// ":Pitch Rubberband": shifts the pitch by up to three octaves either way, keeping the duration, with
// the RubberBand library's real-time stretcher at a time ratio of 1. The effect chooses the options,
// feeds the stretcher the chunks it asks for, puts silence ahead of what it cannot deliver yet and
// reports the stretcher's delay whenever that changes.
//
// The effect reaches the library only through an engine (below: the library itself), so that the block
// loop can run against any engine with the same calls.

#include "effects/effect_class.h"
#include "effects/modulation/library_pitch.h"
#include "mixer/conversions.h"
#include "mixer/effect_delivery.h"
#include "platform/xspan.h"
#include "plugin/plugin_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace RubberBand {
class RubberBandStretcher;
} // namespace RubberBand

namespace qelm {

// The stretcher's option bits the effect uses, as the library defines them.
namespace rubberband_options {
inline constexpr std::uint32_t real_time = 0x1;
inline constexpr std::uint32_t transients_crisp = 0x0;
inline constexpr std::uint32_t transients_mixed = 0x100;
inline constexpr std::uint32_t transients_smooth = 0x200;
inline constexpr std::uint32_t phase_laminar = 0x0;
inline constexpr std::uint32_t phase_independent = 0x2000;
inline constexpr std::uint32_t formant_shifted = 0x0;
inline constexpr std::uint32_t formant_preserved = 0x1000000;
inline constexpr std::uint32_t pitch_high_consistency = 0x4000000;
} // namespace rubberband_options

// The library's stretcher, two channels, time ratio 1. `build` allocates; everything else runs on the
// audio thread without allocating once the largest chunk has been announced.
class rubberband_engine {
public:
    // The rates the library supports.
    static constexpr std::uint32_t lowest_rate = 8000;
    static constexpr std::uint32_t highest_rate = 192000;

    rubberband_engine() noexcept;
    ~rubberband_engine();
    rubberband_engine(rubberband_engine const&) = delete;
    rubberband_engine& operator=(rubberband_engine const&) = delete;

    // A new stretcher for `rate` (held to the supported rates), reset, taking chunks of up to
    // `largest_chunk` frames.
    void build(std::uint32_t rate, std::uint32_t options, std::size_t largest_chunk);
    bool built() const noexcept { return stretcher_ != nullptr; }

    void set_pitch_scale(double scale) noexcept;
    void set_phase_option(std::uint32_t option) noexcept;
    void set_transients_option(std::uint32_t option) noexcept;
    void set_formant_option(std::uint32_t option) noexcept;
    std::uint32_t start_delay() const noexcept;

    std::size_t samples_required() const noexcept;
    void process(float const* const* input, std::size_t frames) noexcept;
    std::size_t available() const noexcept; // a finished stretcher's -1 counts as none
    std::size_t retrieve(float* const* output, std::size_t frames) noexcept;

private:
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
};

template <class Engine>
class basic_rubberband {
public:
    // Settings last applied, compared by the effect host.
    float detune = 0.0f;    // fraction of a semitone
    float semitones = 0.0f; // whole semitones
    float pitch_scale = 0.0f;
    std::int32_t mode = 0;         // "Smooth", "Multitimbral", "Two sources", "Standard"
    std::int32_t formant_mode = 0; // 0 shifted, any other preserved

    void reset(plugin_context& context)
    {
        latency_.start(context);
        std::uint32_t const block = context.get_max_block_samples();
        largest_chunk_ = block > 0 ? block : 128;
        engine_.build(context.get_sample_rate(),
                      rubberband_options::real_time | rubberband_options::pitch_high_consistency, largest_chunk_);
        mode = 0;
        apply_mode();
        formant_mode = 0;
        apply_formant_mode();
        semitones = 0.0f;
        apply_pitch();
        detune = 0.0f;
        apply_pitch();
    }

    static float pitch_scale_of(float semitones, float detune) noexcept
    {
        return library_pitch_ratio(semitones, detune);
    }

    void apply_pitch() noexcept
    {
        pitch_scale = pitch_scale_of(semitones, detune);
        engine_.set_pitch_scale(static_cast<double>(pitch_scale));
        check_latency();
    }

    // Modes 0 to 3 set the phase and transients options; the unnamed ones keep the options in force.
    void apply_mode() noexcept
    {
        namespace o = rubberband_options;
        struct options {
            std::uint32_t phase, transients;
        };
        static constexpr options table[] = {
            {o::phase_independent, o::transients_smooth}, // "Smooth"
            {o::phase_laminar, o::transients_smooth},     // "Multitimbral"
            {o::phase_laminar, o::transients_mixed},      // "Two sources"
            {o::phase_laminar, o::transients_crisp},      // "Standard"
        };
        if (mode < 0 || mode >= static_cast<std::int32_t>(std::size(table)))
            return;
        engine_.set_phase_option(table[mode].phase);
        engine_.set_transients_option(table[mode].transients);
        check_latency();
    }

    void apply_formant_mode() noexcept
    {
        engine_.set_formant_option(formant_mode == 0 ? rubberband_options::formant_shifted
                                                     : rubberband_options::formant_preserved);
        check_latency();
    }

    // Feeds the chunks the stretcher asks for and takes back as many frames; what it cannot deliver yet
    // is silence ahead of what it delivers in the same chunk.
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
    {
        if (!engine_.built()) {
            std::fill_n(outs[0], samples, 0.0f);
            std::fill_n(outs[1], samples, 0.0f);
            return;
        }
        for (std::size_t done = 0; done < samples;) {
            std::size_t const left = samples - done;
            std::size_t const asked = engine_.samples_required();
            // A stretcher that asks for nothing still gets the rest of the block, never more at once
            // than it was told to expect.
            std::size_t const k = std::min(asked > 0 ? std::min(left, asked) : left, largest_chunk_);
            float const* in[2] = {ins[0] + done, ins[1] + done};
            engine_.process(in, k);
            std::size_t const got = std::min(engine_.available(), k);
            std::size_t const gap = k - got;
            if (gap > 0) {
                std::fill_n(outs[0] + done, gap, 0.0f);
                std::fill_n(outs[1] + done, gap, 0.0f);
            }
            if (got > 0) {
                float* out[2] = {outs[0] + done + gap, outs[1] + done + gap};
                std::size_t const taken = engine_.retrieve(out, got);
                for (std::size_t c = 0; c < 2 && taken < got; ++c)
                    std::fill(out[c] + taken, out[c] + got, 0.0f);
            }
            done += k;
        }
    }

    std::uint32_t latency() const noexcept { return latency_.value(); }
    Engine& engine() noexcept { return engine_; }

private:
    void check_latency() noexcept
    {
        std::uint32_t const now = engine_.start_delay();
        latency_.update(now);
    }

    Engine engine_;
    latency_report latency_;
    std::size_t largest_chunk_ = 128;
};

using rubberband = basic_rubberband<rubberband_engine>;

template <>
struct effect_class<48> {
    using type = rubberband;
};

template <>
struct effect_delivery<48> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        deliver_compared(fx.semitones, read_parameter<p::rubberband_semitones>(params, channel), [&fx] { fx.apply_pitch(); });
        deliver_compared(fx.detune, read_parameter<p::rubberband_detune>(params, channel), [&fx] { fx.apply_pitch(); });
        deliver_index(fx.mode, convert::to_index(read_parameter<p::rubberband_mode>(params, channel)),
                      [&fx] { fx.apply_mode(); });
        deliver_index(fx.formant_mode, convert::to_index(read_parameter<p::rubberband_formant_mode>(params, channel)),
                      [&fx] { fx.apply_formant_mode(); });
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
