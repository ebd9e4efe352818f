#pragma once

// ":Pitch Soundtouch": shifts the pitch by up to three octaves either way, keeping the duration, with
// the SoundTouch library (time stretch plus rate transposition, float samples). The audio passes
// through it in interleaved sub-blocks of at most 128 frames. The effect reports the delay the
// library's output has at the settings in force, and holds the output at that delay however the
// settings were reached: the library loses or gains buffered audio when its pitch moves (and gains a
// little steadily at some of the highest pitches), so the effect plays silence or skips frames until
// what the library holds is again what it holds at that delay.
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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace soundtouch {
class SoundTouch;
} // namespace soundtouch

namespace qelm {

// The library's setting ids the effect uses.
namespace soundtouch_settings {
inline constexpr int use_aa_filter = 0;
inline constexpr int aa_filter_length = 1; // taps; a new length redesigns the filter
inline constexpr int initial_latency = 8;  // output frames, read only
} // namespace soundtouch_settings

// The delay of the library's output at its settings in force, and what the library holds while its
// output has that delay.
struct soundtouch_delay {
    std::uint32_t latency = 0; // frames from an input frame to its output, on average over a sequence
    double held = 0.0;         // what `held()` is while the output has that delay
    double slack = 0.0;        // how far `held()` may stray from `held` before the effect steps in
    double spread = 0.0;       // frames by which a frame's delay may lie past `latency`
};

// The library's processor for two channels. `build` allocates, the stage buffers included, as large as
// any audio and settings to come will need them, so that later only a new pitch and a new filter
// length allocate (the library designs its anti-alias filter anew, in arrays of its own). Any call but
// the setting query may throw.
class soundtouch_engine {
public:
    // The highest rate the library accepts.
    static constexpr std::uint32_t highest_rate = 192000;

    soundtouch_engine() noexcept;
    ~soundtouch_engine();
    soundtouch_engine(soundtouch_engine const&) = delete;
    soundtouch_engine& operator=(soundtouch_engine const&) = delete;

    void build(std::uint32_t rate);
    bool built() const noexcept { return processor_ != nullptr; }

    void set_pitch(double pitch);
    void set_setting(int id, int value);
    int setting(int id) const noexcept;

    void put(float const* interleaved, unsigned frames);
    unsigned receive(float* interleaved, unsigned frames);
    // Drops up to `frames` of the frames ready; how many it dropped.
    unsigned discard(unsigned frames);
    unsigned ready() const noexcept;
    // The input the library holds, in input frames: the frames waiting for its time stretch (below
    // unity those are the rate stage's output, each worth the pitch in input frames) and the frames
    // ready.
    double held() const noexcept;
    soundtouch_delay delay() const noexcept;

private:
    void grow_buffers(std::uint32_t rate);

    std::unique_ptr<soundtouch::SoundTouch> processor_;
    std::uint32_t library_rate_ = 0;
    double pitch_ = 1.0;
};

template <class Engine>
class basic_soundtouch {
public:
    // Frames per pass through the library.
    static constexpr unsigned sub_block = 128;

    // Settings last applied, compared by the effect host.
    float detune = 0.0f;    // fraction of a semitone
    float semitones = 0.0f; // whole semitones
    float pitch = 0.0f;
    std::int32_t mode = 0; // "Normal", "AA-8", "AA-32", "AA-128"

    // Builds the processor with the start settings and reports its latency. A failure leaves the effect
    // silent until the next reset.
    void reset(plugin_context& context) noexcept
    {
        latency_.start(context);
        rate_ = static_cast<double>(context.get_sample_rate());
        guard_.clear();
        silence_ = 0;
        surplus_ = 0;
        settled_ = false;
        started_ = false;
        guard_.run([&] { engine_.build(context.get_sample_rate()); });
        semitones = 0.0f;
        apply_pitch();
        detune = 0.0f;
        apply_pitch();
        mode = 0;
        apply_mode();
    }

    static float pitch_of(float semitones, float detune) noexcept
    {
        return library_pitch_ratio(semitones, detune);
    }

    void apply_pitch() noexcept
    {
        pitch = pitch_of(semitones, detune);
        guard_.run([this] { engine_.set_pitch(static_cast<double>(pitch)); });
        check_latency();
    }

    // "Normal" switches the anti-alias filter off, the others on with their length; the unnamed modes
    // keep what is in force.
    void apply_mode() noexcept
    {
        namespace s = soundtouch_settings;
        static constexpr int lengths[] = {0, 8, 32, 128};
        if (mode < 0 || mode >= static_cast<std::int32_t>(std::size(lengths)))
            return;
        guard_.run([this] {
            if (mode == 0) {
                engine_.set_setting(s::use_aa_filter, 0);
            } else {
                engine_.set_setting(s::use_aa_filter, 1);
                engine_.set_setting(s::aa_filter_length, lengths[mode]);
            }
        });
        check_latency();
    }

    // A library call that throws silences the block and the effect.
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

    // The latency is a frame's average delay through the library's sequences: once the input stops
    // the frames laid latest still come out, as far past it as the library's spread at the settings.
    double tail_seconds() const noexcept
    {
        return !guard_.failed() && rate_ > 0 ? target_.spread / rate_ : 0.0;
    }

private:
    void run(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        // The stream starts with the silence the library asks for before its first frames, at the
        // settings in force then.
        if (!started_ && samples > 0) {
            silence_ = static_cast<std::size_t>(std::max(engine_.setting(soundtouch_settings::initial_latency), 0));
            started_ = true;
        }
        float frames[2 * sub_block];
        for (unsigned b = 0; b < samples; b += sub_block) {
            unsigned const t = std::min(samples - b, sub_block);
            for (unsigned i = 0; i < t; ++i) {
                frames[2 * i] = ins[0][b + i];
                frames[2 * i + 1] = ins[1][b + i];
            }
            unsigned const before = engine_.ready();
            engine_.put(frames, t);
            settled_ = settled_ || engine_.ready() > before;
            if (settled_)
                hold_delay(t);
            // Frames owed to the delay go, but never those this sub-block needs: the rest waits for more.
            if (surplus_ > 0) {
                unsigned const ready = engine_.ready();
                unsigned const spare = ready - std::min(ready, t);
                surplus_ -= engine_.discard(static_cast<unsigned>(std::min<std::size_t>(surplus_, spare)));
            }
            unsigned const quiet = static_cast<unsigned>(std::min<std::size_t>(silence_, t));
            silence_ -= quiet;
            unsigned const room = t - quiet;
            unsigned const v = room > 0 ? std::min(engine_.receive(frames, room), room) : 0;
            // What the library cannot deliver yet is silence ahead of what it does: the output falls
            // behind by as much, which the held input shows.
            unsigned const gap = t - v;
            std::fill_n(outs[0] + b, gap, 0.0f);
            std::fill_n(outs[1] + b, gap, 0.0f);
            deinterleave(frames, outs[0] + b + gap, outs[1] + b + gap, v);
        }
    }

    // Once the library has delivered since the settings last changed (before, what it holds is still
    // on its way to what those settings make of it), compares what it will hold when this sub-block's
    // `frames` have gone out with what it holds at the delay reported, and owes silence or frames to
    // skip for the difference. Silence still owed counts as held, frames owed to skip as gone.
    void hold_delay(unsigned frames) noexcept
    {
        double const held = static_cast<double>(silence_) + engine_.held() - static_cast<double>(surplus_) -
                            static_cast<double>(frames);
        double const error = held - target_.held;
        if (std::abs(error) <= target_.slack)
            return;
        auto const step = static_cast<std::size_t>(std::llround(std::abs(error)));
        if (error < 0.0) {
            std::size_t const kept = std::min(step, surplus_);
            surplus_ -= kept;
            silence_ += step - kept;
        } else {
            std::size_t const forgiven = std::min(step, silence_);
            silence_ -= forgiven;
            surplus_ += step - forgiven;
        }
    }

    // Left and right of `frames` interleaved frames into their channels, four frames at a time: the
    // channel pointers may alias, so the compiler keeps the plain loop scalar.
    static void deinterleave(float const* interleaved, float* left, float* right, unsigned frames) noexcept
    {
        using quad = float __attribute__((vector_size(16)));
        using pick = std::int32_t __attribute__((vector_size(16)));
        unsigned i = 0;
        for (; i + 4 <= frames; i += 4) {
            quad a, b;
            std::memcpy(&a, interleaved + 2 * i, sizeof a);
            std::memcpy(&b, interleaved + 2 * i + 4, sizeof b);
            quad const l = __builtin_shuffle(a, b, pick{0, 2, 4, 6});
            quad const r = __builtin_shuffle(a, b, pick{1, 3, 5, 7});
            std::memcpy(left + i, &l, sizeof l);
            std::memcpy(right + i, &r, sizeof r);
        }
        for (; i < frames; ++i) {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
    }

    // A new setting has a delay of its own, which the output is held at once the library has settled.
    void check_latency() noexcept
    {
        if (guard_.failed() || !engine_.built())
            return;
        target_ = engine_.delay();
        settled_ = false;
        latency_.update(target_.latency);
    }

    Engine engine_;
    latency_report latency_;
    library_guard guard_;
    soundtouch_delay target_;
    std::size_t silence_ = 0; // frames of silence owed ahead of the library's next frame
    std::size_t surplus_ = 0; // frames of the library's to skip
    double rate_ = 0.0;
    bool settled_ = false;    // the library delivered since the settings last changed
    bool started_ = false;
};

using soundtouch_fx = basic_soundtouch<soundtouch_engine>;

template <>
struct effect_class<49> {
    using type = soundtouch_fx;
};

template <>
struct effect_delivery<49> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        deliver_compared(fx.semitones, read_parameter<p::soundtouch_semitones>(params, channel), [&fx] { fx.apply_pitch(); });
        deliver_compared(fx.detune, read_parameter<p::soundtouch_detune>(params, channel), [&fx] { fx.apply_pitch(); });
        deliver_index(fx.mode, convert::to_index(read_parameter<p::soundtouch_mode>(params, channel)),
                      [&fx] { fx.apply_mode(); });
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
