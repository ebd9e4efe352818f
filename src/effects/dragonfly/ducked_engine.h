#pragma once

// What the Dragonfly reverbs behind the ducking stage share: the engine, owned through its wrapper and
// run on chunks of up to 256 frames, each scaled by the ducker's gains of its frames, gives the wet
// signal only. Size, predelay, wander and rate changes resize the cores' lines inside the engine's run
// and reset; the reset makes room for the largest settings, so that only a rate change allocates. When
// memory runs out there a core is left partly resized, so the effect falls silent until a reset has
// rebuilt it.

#include "effects/dragonfly/compile_firewall.h"
#include "effects/space/ducker.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace qelm::dragonfly {

// The longest reflection of any early program (85.4 ms) at a size of 10 m; the cores stretch every
// line by size / 10.
inline constexpr double longest_reflection_seconds = 0.09;
// What the output filters and diffusers ring on after the last reflection, at most.
inline constexpr double early_ringing_seconds = 0.05;

inline double early_tail_seconds(float size_metres) noexcept
{
    return longest_reflection_seconds * std::max(static_cast<double>(size_metres), 10.0) * 0.1 + early_ringing_seconds;
}

template <class Firewall>
class ducked_engine : public add_ducker<> {
public:
    // The host rate; starts afresh (tails cleared) and rebuilds whatever an earlier failure left half made.
    void reset(plugin_context& context) noexcept
    {
        std::uint32_t const rate = context.get_sample_rate();
        rate_ = rate;
        // A reset starts afresh: a rate change alone would carry over the tails, a non-finite value
        // included. An engine that draws noise draws it as srand() with the context's seed.
        firewall_.clear_state();
        if constexpr (requires { firewall_.seed_noise(0u); })
            firewall_.seed_noise(context.random_seed());
        try {
            firewall_.reset(rate);
            if (rate > 0) { // a rate of 0 changes nothing, so rebuilds nothing either
                silenced_ = false;
                // Every value handed over is applied again, where allocating is allowed: each
                // preparation derives every setting from the parameters at its own rate (a predelay the
                // cores re-derive from what an earlier rate held to its whole samples, or from what an
                // earlier failure left half made, would carry that over). Then the reserve: the lines
                // leave the sizes the engine was built with and keep room for the largest settings only,
                // so that no hand-over resizes into new memory.
                firewall_.rebuild();
                // Before the first hand-over what the rebuild applied are the start values the
                // effect was built with, and the engine would take a handed-over value only where it
                // moved from one of them by the change threshold: a fresh hall kept its "High Mult" of
                // 0.6 where a host handed 0.59999996 over (the default snapped to its interval), which
                // a reset afterwards applies. The first hand-over is applied whole, as a reset applies
                // what was handed over before it.
                if (!handed_over_)
                    firewall_.reapply_parameters();
                firewall_.reserve_lines(largest_);
            }
        } catch (...) {
            silenced_ = true;
        }
        reset_ducker(context);
    }

    void set_parameter(unsigned int index, float value) noexcept
    {
        handed_over_ = true;
        set_start_value(index, value);
    }
    // The value last handed to an engine parameter, for the bounds the engine itself cannot give.
    float handed(unsigned int index) const noexcept { return index < handed_.size() ? handed_[index] : 0.0f; }

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
    {
        if (samples == 0) {
            // An empty block still applies what was handed over, as the engine does for 0 frames.
            if (!silenced_) {
                try {
                    apply_pending();
                } catch (...) {
                    silenced_ = true;
                }
            }
            return;
        }
        // The engine's output does not depend on how its calls split the stream, so it runs on chunks
        // longer than the ducker's sub-blocks: its per-call and per-run work is spread over more frames.
        process_ducked<engine_chunk>(outs, ins, samples,
                                     [this](float* outL, float* outR, float const* inL, float const* inR,
                                            unsigned n) { run_engine(outL, outR, inL, inR, n); });
    }

    // Whether a failed allocation silenced the effect until its next reset.
    bool silenced() const noexcept { return silenced_; }
    // The host rate of the last reset; 0 before the first.
    double sample_rate() const noexcept { return rate_; }
    Firewall& firewall() noexcept { return firewall_; }

protected:
    // Builds the engine (allocates) and gives it `values`: the engine's dry level, which no setting
    // reaches, and start values for the rest, which the first hand-over replaces. `largest` holds the
    // largest value of each setting that sizes lines; it must outlive the effect.
    ducked_engine(std::initializer_list<engine_value> values, std::span<engine_value const> largest) : largest_(largest)
    {
        for (auto const& v : values)
            set_start_value(v.index, v.value);
        // Stored with coefficients from a rate not yet known; the reset designs them for the host rate.
        set_ducking_speed(default_speed_percent);
        set_ducking_threshold(default_threshold_db);
    }

private:
    // The frames the engine takes per call (its own blocks are this long).
    static constexpr unsigned engine_chunk = 256;

    void apply_pending() { firewall_.process(nullptr, nullptr, 0); }
    void run_engine(float* outL, float* outR, float const* inL, float const* inR, unsigned n) noexcept
    {
        firewall_.process_or_silence(silenced_, outL, outR, inL, inR, n);
    }

    void set_start_value(unsigned int index, float value) noexcept
    {
        if (index < handed_.size())
            handed_[index] = value;
        firewall_.set_parameter(index, value);
    }

    Firewall firewall_;
    std::array<float, 32> handed_{};
    std::span<engine_value const> largest_;
    double rate_ = 0.0;
    bool silenced_ = false;
    bool handed_over_ = false; // a value has been handed over since construction
};

} // namespace qelm::dragonfly
