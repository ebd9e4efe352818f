#pragma once

// Runs an effect at 2, 4, 8 or 16 times the host rate. The two inputs are raised by a polyphase
// interpolator, the effect runs in place on the raised block, and the result comes back either through
// a decimating lowpass (Down = true) or by keeping the first of every L frames (Down = false, for
// effects that are already band-limited). The effect sees a context at the raised rate and its latency
// reaches the host in host samples, with the filters' own latency added.
//
// Filter prototypes are expensive (the minimum-phase ones take FFTs of up to 2^18 points) and depend on
// nothing but the choice, the host-rate family and the down filter, so each is designed once per
// process and shared. Every wrapper builds the filters for all sixteen choices of its rate family when
// it is reset; changing the amount afterwards only switches between them, which is why automating the
// amount neither designs nor allocates on the audio thread.

#include "dsp/fir_design.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"
#include "platform/room.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelm {

struct oversampled_amount_tag {};

// The sixteen named amounts; Off is 0. Every parameter value is mapped to one of these before it selects
// anything: the thirteen unnamed choices after them (17 to 29) repeat 1 to 13, and values below 0,
// which no parameter produces, count as Off.
inline constexpr int oversampling_named_choices = 17;

constexpr int named_oversampling_choice(int value) noexcept
{
    return value <= 0 ? 0 : ((value - 1) & 15) + 1;
}

// The highest amount.
inline constexpr std::uint32_t largest_oversampling_factor = 16;

struct oversampling_choice {
    std::uint32_t exponent = 0; // factor L = 2^exponent; 0 = off
    bool quality = false;       // long filters
    bool low_latency = false;   // minimum-phase filters

    friend constexpr bool operator==(oversampling_choice, oversampling_choice) = default;
};

constexpr oversampling_choice oversampling_choice_of(int value) noexcept
{
    int const named = named_oversampling_choice(value);
    if (named == 0)
        return {};
    auto const w = static_cast<std::uint32_t>(named - 1);
    return {(w & 3u) + 1u, (w & 4u) != 0, (w & 8u) != 0};
}

// Position of a named choice (1 to 16) among the filters a wrapper keeps.
constexpr int oversampling_filter_index(oversampling_choice c) noexcept
{
    return static_cast<int>(c.exponent - 1u) | (c.quality ? 4 : 0) | (c.low_latency ? 8 : 0);
}

inline constexpr int oversampling_filter_count = 16;

// One filter prototype and the latency, in host samples, of the filters built from it.
struct oversampling_design {
    std::vector<float> taps;
    std::uint32_t latency = 0;
};

// The host rates 44100 Hz and every other rate use different cutoffs.
constexpr bool oversampling_rate_family_44100(std::uint32_t host_sample_rate) noexcept
{
    return host_sample_rate == 44100u;
}

// A fresh design, not cached: exponent 1 to 4. Allocates; not for the audio thread.
oversampling_design design_oversampling_filters(
    std::uint32_t exponent, bool quality, bool low_latency, bool rate_44100, bool down_filter);

// The process-wide copy of the same design, made on first use (lock-free; concurrent first uses may
// both design, and one result is kept). Once made, a look-up neither allocates nor locks.
oversampling_design const& cached_oversampling_design(
    std::uint32_t exponent, bool quality, bool low_latency, bool rate_44100, bool down_filter);

// Makes every design of the rate family of `host_sample_rate`, with and without down filter. The
// processor calls it while preparing, so that effects created later on the audio thread find their
// filters ready.
void warm_oversampling_designs(std::uint32_t host_sample_rate);

// The context a wrapped effect sees: the raised rate, a block limit raised by the same factor (the
// effect really gets that many frames per call), the host's transport, and latency reports converted to
// host samples before they go on to the outer context.
class oversampled_plugin_context final : public plugin_context {
public:
    using latency_conversion = std::uint32_t (*)(void* owner, std::uint32_t samples) noexcept;

    std::uint32_t get_sample_rate() override;
    std::uint32_t get_max_block_samples() override;
    play_state get_play_state() override;
    void set_delay_compensation(std::uint32_t samples) override;
    room_lane* room() override { return outer_ != nullptr ? outer_->room() : nullptr; }
    bool in_audio_block() override { return outer_ != nullptr && outer_->in_audio_block(); }
    std::uint32_t random_seed() override { return outer_ != nullptr ? outer_->random_seed() : default_random_seed; }
    // The rate the effect runs at with amount 2^exponent.
    std::uint32_t rate_at(std::uint32_t exponent) const noexcept;

    void install(plugin_context& outer, latency_conversion convert, void* owner) noexcept
    {
        outer_ = &outer;
        convert_ = convert;
        owner_ = owner;
    }
    plugin_context* outer() const noexcept { return outer_; }
    std::uint32_t exponent() const noexcept { return exponent_; }
    void set_exponent(std::uint32_t e) noexcept { exponent_ = e; }

private:
    plugin_context* outer_ = nullptr;
    std::uint32_t exponent_ = 0;
    latency_conversion convert_ = nullptr;
    void* owner_ = nullptr;
};

// Everything of the wrapper that does not depend on the wrapped effect.
template <class T>
class oversampled_common {
    static_assert(std::is_same_v<T, float>, "the resampling filters run in single precision");

public:
    // Frames kept in front of the raised block for the pad (at most 15) and rounded up to 16.
    static constexpr std::uint32_t head = 16;

    explicit oversampled_common(bool down_filter) noexcept : down_filter_(down_filter) {}
    oversampled_common(oversampled_common const&) = delete;
    oversampled_common& operator=(oversampled_common const&) = delete;

    // Oversampling off, buffers sized and cleared, filters for the rate family ready, then the effect
    // reset at the host rate. May allocate (and design, if the designs were not warmed).
    template <class ResetEffect>
    void reset(plugin_context& outer, ResetEffect&& reset_effect)
    {
        context_.install(outer, &convert_latency, this);
        context_.set_exponent(0);
        choice_ = {};
        pad_ = inner_latency_ = filter_latency_ = reported_ = 0;
        current_ = -1;
        prepare_storage(outer);
        reset_effect(static_cast<plugin_context&>(context_));
    }

    // A new amount: the effect is reset at the new rate and the filters of that amount take over with
    // empty histories. Does nothing when the amount is unchanged or before the first reset.
    template <class ResetEffect>
    void set(oversampling_choice choice, ResetEffect&& reset_effect)
    {
        if (choice == choice_ || context_.outer() == nullptr)
            return;
        // Should the effect's reset throw, the wrapper is left off and the same amount is tried again.
        choice_ = {};
        current_ = -1;
        context_.set_exponent(choice.exponent);
        reset_effect(static_cast<plugin_context&>(context_));
        choice_ = choice;
        pad_ = pad_for(inner_latency_, choice.exponent);
        select_filters();
        report_if_changed();
    }

    // Runs the effect on `samples` frames; Down selects the decimating lowpass over keeping every L-th
    // frame. Blocks longer than the outer context's limit are taken in pieces of that limit.
    template <bool Down, class RunEffect>
    void process(xspan<T*> outs, xspan<T const*> ins, unsigned samples, RunEffect&& run_effect)
    {
        if (choice_.exponent == 0 || current_ < 0) {
            run_effect(outs, ins, samples);
            return;
        }
        assert(outs.size() >= 2 && ins.size() >= 2);
        std::uint32_t const factor = 1u << choice_.exponent;
        for (unsigned done = 0; done < samples;) {
            unsigned const n = std::min(samples - done, chunk_);
            upsample(ins[0] + done, ins[1] + done, n);
            // The pad in force while the effect ran, even if the effect reports a new latency meanwhile.
            std::uint32_t const pad = pad_;
            T* work[2] = {left_ + head - pad, right_ + head - pad};
            T const* work_in[2] = {work[0], work[1]};
            run_effect(xspan<T*>(work, 2), xspan<T const*>(work_in, 2), n * factor);
            if constexpr (Down)
                downsample(outs[0] + done, outs[1] + done, n, pad);
            else
                pick(outs[0] + done, outs[1] + done, n, pad);
            keep_pad(n, pad);
            done += n;
        }
    }

    oversampled_plugin_context& context() noexcept { return context_; }
    oversampling_choice choice() const noexcept { return choice_; }
    bool has_down_filter() const noexcept { return down_filter_; }
    std::uint32_t pad() const noexcept { return pad_; }
    std::uint32_t inner_latency() const noexcept { return inner_latency_; }
    std::uint32_t filter_latency() const noexcept { return filter_latency_; }
    // In host samples: the effect's own latency, padded and converted, plus the filters'.
    std::uint32_t latency() const noexcept { return total_latency(); }
    // The latency of the filters of `choice` (none when off), in host samples: an effect whose lines
    // follow its rate (has_rate_room) reports none of its own, so this is what a change to it brings.
    std::uint32_t filter_latency_of(oversampling_choice choice) const noexcept
    {
        return choice.exponent == 0 ? 0u : bank_latency_[static_cast<std::size_t>(oversampling_filter_index(choice))];
    }

private:
    static std::uint32_t pad_for(std::uint32_t inner, std::uint32_t exponent) noexcept
    {
        std::uint32_t const mask = (1u << exponent) - 1u;
        return (0u - inner) & mask; // distance up to the next multiple of 2^exponent
    }

    std::uint32_t total_latency() const noexcept
    {
        std::uint64_t const raised = std::uint64_t{pad_} + inner_latency_;
        std::uint64_t const host = (raised >> context_.exponent()) + filter_latency_;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(host, UINT32_MAX));
    }

    static std::uint32_t convert_latency(void* owner, std::uint32_t samples) noexcept
    {
        auto& self = *static_cast<oversampled_common*>(owner);
        self.inner_latency_ = samples;
        self.pad_ = pad_for(samples, self.context_.exponent());
        self.reported_ = self.total_latency();
        return self.reported_;
    }

    void report_if_changed() noexcept
    {
        std::uint32_t const now = total_latency();
        if (now != reported_) {
            reported_ = now;
            context_.outer()->set_delay_compensation(now);
        }
    }

    void prepare_storage(plugin_context& outer);
    void select_filters() noexcept;
    void upsample(T const* left, T const* right, unsigned n) noexcept;
    void downsample(T* left, T* right, unsigned n, std::uint32_t pad) noexcept;
    void pick(T* left, T* right, unsigned n, std::uint32_t pad) const noexcept;
    void keep_pad(unsigned n, std::uint32_t pad) noexcept;

    oversampled_plugin_context context_;
    oversampling_choice choice_{};
    std::uint32_t pad_ = 0;
    std::uint32_t inner_latency_ = 0;
    std::uint32_t filter_latency_ = 0;
    std::uint32_t reported_ = 0;
    std::uint32_t chunk_ = 1;
    int current_ = -1; // filter set in use, or -1 when off
    bool down_filter_;
    int bank_family_ = -1; // 0: every rate but 44100, 1: 44100, -1: none built

    std::vector<T> storage_;
    T* left_ = nullptr;
    T* right_ = nullptr;

    std::array<polyphase_fir, oversampling_filter_count> up_{};
    std::array<decimating_fir, oversampling_filter_count> down_{};
    std::array<std::uint32_t, oversampling_filter_count> bank_latency_{};
    // A set that has run since it was built holds history and is flushed before it is used again.
    std::array<bool, oversampling_filter_count> used_{};
};

extern template class oversampled_common<float>;

// An effect whose output promises a ceiling (a limiter's or a clipper's) names it, as a magnitude in
// the output's float. The down filter rings on the edges such an effect makes and overshoots the
// ceiling (a limited full-scale square comes back up to 3.8 dB above it), so the wrapper holds the
// ceiling again after the filter. Read once per block, after the effect has run.
template <class FX>
concept has_output_ceiling = requires(FX const& fx) {
    { fx.output_ceiling() } noexcept -> std::same_as<float>;
};

// Clamps the first two outputs to [-ceiling, ceiling]; samples within it pass bit for bit. The clamp
// works at the host rate, so what it cuts off folds back: on a signal clipped hard, part of the
// aliasing the oversampling kept out returns (still less than with oversampling off). Holding the
// ceiling without that would take a look-ahead limiter and its latency.
void hold_output_ceiling(xspan<float*> outs, unsigned samples, float ceiling) noexcept;

// An effect whose lines grow with the rate it runs at tells what they take at a rate and takes a block
// made for them (platform/room.h): under audio, the wrapper has the room worker make that block before
// it changes to an amount the effect's lines do not fit.
template <class FX>
concept has_rate_room = requires(FX& fx, room_block block, std::uint32_t rate, play_state const& state) {
    { FX::room_bytes(rate, state) } noexcept -> std::same_as<std::size_t>;
    { fx.room_held() } noexcept -> std::same_as<std::size_t>;
    { fx.adopt_room(block) } noexcept -> std::same_as<room_block>;
};

template <class FX, class Down, class T>
class oversampled;

// The wrapper the effect slot holds: the effect itself (as the base, so that parameter deliveries reach
// its members exactly as for an effect without oversampling) and the common part.
template <class FX, bool Down>
class oversampled<FX, std::integral_constant<bool, Down>, float> : public FX {
public:
    using effect_type = FX;
    static constexpr bool down_filter = Down;

    void reset(plugin_context& context)
    {
        room_.withdraw();
        common_.reset(context, [this](plugin_context& inner) { FX::reset(inner); });
    }

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        common_.template process<Down>(outs, ins, samples,
            [this](xspan<float*> o, xspan<float const*> i, unsigned n) { FX::process(o, i, n); });
        // Off, the effect's own output is the output; without the down filter every output sample is
        // one the effect made.
        if constexpr (Down && has_output_ceiling<FX>)
            if (common_.choice().exponent != 0)
                hold_output_ceiling(outs, samples, FX::output_ceiling());
    }

    void set(oversampled_amount_tag, int value)
    {
        auto const choice = oversampling_choice_of(value);
        if constexpr (has_rate_room<FX>)
            if (waits_for_room(choice))
                return;
        change_to(choice);
    }

    // The effect's own tagged setters stay reachable through the wrapper.
    template <class Tag, class... Args>
        requires(!std::is_same_v<std::remove_cvref_t<Tag>, oversampled_amount_tag>)
    decltype(auto) set(Tag&& tag, Args&&... args)
    {
        return FX::set(std::forward<Tag>(tag), std::forward<Args>(args)...);
    }

    FX& effect() noexcept { return *this; }
    FX const& effect() const noexcept { return *this; }
    oversampled_common<float>& common() noexcept { return common_; }
    oversampled_common<float> const& common() const noexcept { return common_; }

private:
    // An effect whose running state a listener would hear start again (a gate's, a leveller's) keeps
    // it across a new amount through change_rate; any other is reset at the new rate.
    void change_to(oversampling_choice choice)
    {
        common_.set(choice, [this](plugin_context& inner) {
            if constexpr (requires(FX& fx) { fx.change_rate(inner); })
                FX::change_rate(inner);
            else
                FX::reset(inner);
        });
    }

    std::size_t room_at(oversampling_choice choice)
    {
        auto& inner = common_.context();
        return FX::room_bytes(inner.rate_at(choice.exponent), inner.get_play_state());
    }

    // Under audio, a new amount resets the effect at its rate in a block the room worker makes for it,
    // zeroed, when its lines need more than the effect holds, as many as take a block's time to clear,
    // or far fewer (the rest goes back); the amount in force runs on meanwhile, and the latency the new
    // one brings is announced, so that the alignment for it comes in the same block. A reset keeps
    // nothing of the lines, so nothing moves across. Whether `choice` waits (or came with its room now).
    bool waits_for_room(oversampling_choice choice)
    {
        room_lane* const lane = common_.context().room();
        // Handed over every block: a request in force is not made anew (the tempo its size follows may
        // move every block), and its block is taken once the schedule has put it in force.
        if (room_.waiting() && room_.lane() == lane && choice == waiting_for_) {
            if (room_block const block = room_.take(room_at(choice))) {
                lane->hand_back(FX::adopt_room(block));
                change_to(choice);
            }
            return true;
        }
        if (room_.waiting()) {
            room_.withdraw();
            announce(common_.latency());
        }
        if (lane == nullptr || choice == common_.choice())
            return false;
        if (room_wait::in_place(room_at(choice), FX::room_held()))
            return false;
        waiting_for_ = choice;
        room_.ask(*lane, room_at(choice));
        announce(common_.filter_latency_of(choice));
        return true;
    }

    void announce(std::uint32_t samples)
    {
        if (auto* outer = common_.context().outer())
            outer->announce_delay_compensation(samples);
    }

    oversampled_common<float> common_{Down};
    // The amount that waits for its room, while room_ waits.
    room_wait room_;
    oversampling_choice waiting_for_{};
};

} // namespace qelm
