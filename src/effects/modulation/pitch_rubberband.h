#pragma once

// ":Pitch Rubberband": shifts the pitch by up to three octaves either way, keeping the duration, with
// the RubberBand library's real-time stretcher at a time ratio of 1. The effect chooses the options,
// starts the stretcher's stream with the pad of silence the library asks for, feeds it the chunks it
// asks for and holds the output a fixed lead behind the input, so that the delay it reports is the
// delay a signal meets.
//
// The effect reaches the library only through an engine (below: the library itself), so that the block
// loop can run against any engine with the same calls.

#include "effects/effect_class.h"
#include "effects/modulation/library_pitch.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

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

// The library's stretcher, two channels, time ratio 1. `build` allocates, the stretcher's buffers
// included, as large as any pitch scale down to the lowest given will need them. A new pitch scale
// still allocates in two places the library gives no way to prepare: a scale that changes the length of
// the stretcher's windows (some 34 semitones down at 32 to 48 kHz, more often at lower rates) makes it
// allocate its onset detector's store anew in `set_pitch_scale`, and the first `process` after a new
// scale designs its resampler's phase table and grows that table and the resampler's buffer whenever the
// scale asks for more than they held. The library promises no calls that cannot throw.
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
    // `largest_chunk` frames, with buffers for pitch scales down to `lowest_scale`.
    void build(std::uint32_t rate, std::uint32_t options, std::size_t largest_chunk, double lowest_scale);
    bool built() const noexcept { return stretcher_ != nullptr; }

    void set_pitch_scale(double scale);
    void set_phase_option(std::uint32_t option);
    void set_transients_option(std::uint32_t option);
    void set_formant_option(std::uint32_t option);
    // The silence the stream should start with, and the output frames that then come before the one
    // lined up with the first input frame.
    std::uint32_t preferred_start_pad() const;
    std::uint32_t start_delay() const;

    std::size_t samples_required() const;
    void process(float const* const* input, std::size_t frames);
    std::size_t available() const; // a finished stretcher's -1 counts as none
    std::size_t retrieve(float* const* output, std::size_t frames);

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

    // Frames of silence after the pad at most while the stream starts, should the stretcher never deliver.
    static constexpr std::size_t settling_limit = std::size_t{1} << 18;

    // Builds the stretcher with the start settings, starts its stream and reports the delay once. A
    // failure leaves the effect silent until the next reset.
    void reset(plugin_context& context) noexcept
    {
        latency_.stop();
        rate_ = static_cast<double>(context.get_sample_rate());
        guard_.clear();
        pad_ = 0;
        lead_ = 0;
        window_ = 0;
        schedule_.start(0);
        std::uint32_t const block = context.get_max_block_samples();
        largest_chunk_ = block > 0 ? block : 128;
        guard_.run([&] {
            engine_.build(context.get_sample_rate(),
                          rubberband_options::real_time | rubberband_options::pitch_high_consistency, largest_chunk_,
                          lowest_pitch_scale());
        });
        mode = 0;
        apply_mode();
        formant_mode = 0;
        apply_formant_mode();
        semitones = 0.0f;
        apply_pitch();
        detune = 0.0f;
        apply_pitch();
        guard_.run([this] { start_stream(); });
        latency_.start(context);
        check_latency();
    }

    static float pitch_scale_of(float semitones, float detune) noexcept
    {
        return library_pitch_ratio(semitones, detune);
    }

    // The lowest pitch scale the settings ask for: both at the bottom of their ranges.
    static float lowest_pitch_scale() noexcept
    {
        namespace p = parameters;
        return pitch_scale_of(p::rubberband_semitones::description.range.start,
                              p::rubberband_detune::description.range.start);
    }

    void apply_pitch() noexcept
    {
        pitch_scale = pitch_scale_of(semitones, detune);
        guard_.run([this] { engine_.set_pitch_scale(static_cast<double>(pitch_scale)); });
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
        guard_.run([this] {
            engine_.set_phase_option(table[mode].phase);
            engine_.set_transients_option(table[mode].transients);
        });
        check_latency();
    }

    void apply_formant_mode() noexcept
    {
        guard_.run([this] {
            engine_.set_formant_option(formant_mode == 0 ? rubberband_options::formant_shifted
                                                         : rubberband_options::formant_preserved);
        });
        check_latency();
    }

    // Feeds the chunks the stretcher asks for and takes back as many frames, after the silence still
    // owed from the start of the stream. A library call that throws silences the block and the effect.
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
    {
        if (!engine_.built() || !guard_.run([&] { run(outs, ins, samples); })) {
            std::fill_n(outs[0], samples, 0.0f);
            std::fill_n(outs[1], samples, 0.0f);
        }
    }

    std::uint32_t latency() const noexcept { return latency_.value(); }
    bool silenced() const noexcept { return guard_.failed(); }
    Engine& engine() noexcept { return engine_; }

    // Once the input stops, what the stretcher still holds of it runs out within a window past the
    // latency: its start pad is half a window at the input, its start delay half a window at the
    // output (the longer the lower the pitch), and it needs the larger twice.
    double tail_seconds() const noexcept
    {
        return !guard_.failed() && rate_ > 0 ? static_cast<double>(window_) / rate_ : 0.0;
    }

private:
    // Frames of silence fed, or of output thrown away, at a time while the stream starts.
    static constexpr std::size_t start_chunk = 128;

    // The stretcher's output trails its input by its start delay less the pad it started with (its
    // figure for the pitch in force), and the effect's output trails the stretcher's by the lead.
    void check_latency() noexcept
    {
        if (guard_.failed() || !engine_.built())
            return;
        auto const lead = static_cast<std::int64_t>(lead_ + schedule_.behind());
        std::uint32_t const delay = engine_.start_delay();
        latency_.update(reported_delay(lead + delay - std::int64_t{pad_}));
        window_ = 2 * std::max(delay, engine_.preferred_start_pad());
    }

    // Starts the stream as the library asks of real-time use, with its preferred pad of silence, and
    // feeds silence until it delivers; it then delivers a window hop at a time, every hop as the one
    // before, so one more hop fed a frame at a time shows the most input it ever holds back. That is the
    // lead the output keeps behind the input, so that no frame waits on the stretcher; the silence still
    // owed to make it up is played first. Everything delivered so far is silence and is thrown away.
    void start_stream()
    {
        static constexpr float zeros[start_chunk] = {};
        pad_ = engine_.preferred_start_pad();
        std::size_t fed = 0, delivered = 0;
        auto feed = [&](std::size_t frames) {
            float const* in[2] = {zeros, zeros};
            engine_.process(in, frames);
            fed += frames;
            std::size_t const got = discard_ready();
            delivered += got;
            return got;
        };
        std::size_t const limit = pad_ + settling_limit;
        while ((fed < pad_ || delivered == 0) && fed < limit) {
            std::size_t const wanted = fed < pad_ ? pad_ - fed : std::max<std::size_t>(engine_.samples_required(), 1);
            feed(std::min({wanted, largest_chunk_, start_chunk}));
        }
        std::size_t deepest = fed - delivered;
        for (std::size_t got = 0; got == 0 && delivered > 0 && fed < limit;) {
            got = feed(1);
            deepest = std::max(deepest, fed - delivered);
        }
        lead_ = deepest;
        schedule_.start(deepest - (fed - delivered));
    }

    std::size_t discard_ready()
    {
        float scrap[2][start_chunk];
        float* out[2] = {scrap[0], scrap[1]};
        std::size_t total = 0;
        for (std::size_t ready = engine_.available(); ready > 0; ready = engine_.available()) {
            std::size_t const taken = engine_.retrieve(out, std::min(ready, start_chunk));
            if (taken == 0)
                break;
            total += taken;
        }
        return total;
    }

    void run(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        for (std::size_t done = 0; done < samples;) {
            std::size_t const left = samples - done;
            std::size_t const asked = engine_.samples_required();
            // A stretcher that asks for nothing still gets the rest of the block, never more at once
            // than it was told to expect.
            std::size_t const k = std::min(asked > 0 ? std::min(left, asked) : left, largest_chunk_);
            float const* in[2] = {ins[0] + done, ins[1] + done};
            engine_.process(in, k);
            // A stretcher that falls further behind than at the start (a lower pitch holds more input)
            // delivers less than there is room for.
            std::size_t const room = schedule_.room(k);
            std::size_t const got = std::min(engine_.available(), room);
            schedule_.filled(room, got);
            std::size_t const gap = k - got;
            std::fill_n(outs[0] + done, gap, 0.0f);
            std::fill_n(outs[1] + done, gap, 0.0f);
            if (got > 0) {
                float* out[2] = {outs[0] + done + gap, outs[1] + done + gap};
                std::size_t const taken = engine_.retrieve(out, got);
                for (std::size_t c = 0; c < 2 && taken < got; ++c)
                    std::fill(out[c] + taken, out[c] + got, 0.0f);
            }
            done += k;
        }
    }

    Engine engine_;
    latency_report latency_;
    library_guard guard_;
    output_schedule schedule_;
    std::size_t largest_chunk_ = 128;
    std::uint32_t pad_ = 0;  // silence the stream started with
    std::size_t lead_ = 0;   // frames the output trailed the stretcher's at the start
    std::uint32_t window_ = 0; // the stretcher's window at the settings in force, in output frames
    double rate_ = 0.0;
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
