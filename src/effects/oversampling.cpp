/*
 * Designs the lowpass prototypes for raised-rate processing, shares them through a process-wide
 * table of atomic pointers, and does the per-block work around a wrapped effect. prepare_storage
 * turns cached prototypes into one filter set per named amount, and select_filters picks the set
 * in force and empties its history if it ran before. For each chunk, upsample fills the buffers
 * behind a short head, the effect runs in place on them, then downsample or pick returns to the
 * host rate and keep_pad carries the leftover frames over. The context methods scale rates and
 * block limits up for the effect and turn its latency reports into host samples.
 */
#include "effects/oversampling.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qelm {

namespace {

constexpr std::uint32_t normal_taps_per_phase = 32;
constexpr std::uint32_t long_taps_per_phase = 128;
// Kaiser betas for 100 dB and 140 dB of stop-band attenuation.
constexpr float normal_beta = 10.06126f;
constexpr float long_beta = 14.46926f;

constexpr int cache_size = 4 * oversampling_filter_count;

// The down-filter and rate-family flags choose one of four banks of sixteen. For example, exponent
// 2 with long, non-minimum-phase filters has index 5, so with a down filter at 44100 Hz it takes
// slot (2 + 1) * 16 + 5 = 53.
int cache_slot(std::uint32_t exponent, bool quality, bool low_latency, bool rate_44100, bool down_filter) noexcept
{
    int const choice = oversampling_filter_index({exponent, quality, low_latency});
    return ((down_filter ? 2 : 0) + (rate_44100 ? 1 : 0)) * oversampling_filter_count + choice;
}

// Constant-initialised, so a look-up from the audio thread never runs a guarded static initialiser.
std::array<std::atomic<oversampling_design const*>, cache_size> design_cache{};

// The cache owns its designs until exit, so references from cached_oversampling_design stay valid
// until this destructor runs.
struct design_cache_release {
    ~design_cache_release()
    {
        for (auto& slot : design_cache)
            delete slot.exchange(nullptr);
    }
} const release_designs_at_exit;

// Widens before shifting, so no bits are lost for exponents up to 4; clamp32 does the limiting
// afterwards.
std::uint64_t clamp_shift(std::uint32_t value, std::uint32_t exponent) noexcept
{
    return std::uint64_t{value} << exponent;
}

std::uint32_t clamp32(std::uint64_t value) noexcept
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Zeros pushed through a whole history leave it as a fresh reset would, without the reallocation.
void flush(polyphase_fir& up) noexcept
{
    // One step writes a whole group of raised frames, at most sixteen per channel.
    float scratch_left[16];
    float scratch_right[16];
    for (unsigned i = 0, k = up.taps_per_phase(); i < k; ++i)
        up.step(0.0f, 0.0f, scratch_left, scratch_right);
}

void flush(decimating_fir& down, std::uint32_t taps) noexcept
{
    static constexpr float zeros[16]{};
    float left = 0.0f;
    float right = 0.0f;
    // Each step consumes factor raised frames: 128 taps at 4x are covered by 32 steps.
    for (std::uint32_t i = 0, steps = taps / down.factor(); i < steps; ++i)
        down.step(zeros, zeros, left, right);
}

} // namespace

oversampling_design design_oversampling_filters(
    std::uint32_t exponent, bool quality, bool low_latency, bool rate_44100, bool down_filter)
{
    assert(exponent >= 1 && exponent <= 4);
    std::uint32_t const factor = 1u << exponent;
    std::uint32_t const taps_per_phase = quality ? long_taps_per_phase : normal_taps_per_phase;
    float const beta = quality ? long_beta : normal_beta;
    // The cutoff is relative to the host rate and is divided by the factor below, so 0.41 at 4x
    // becomes 0.1025 of the raised rate.
    float const cutoff = quality ? (rate_44100 ? 0.435f : 0.445f) : (rate_44100 ? 0.425f : 0.41f);

    // A down filter gets a vanishing offset (none at all at 16x); without one the centre tap must fall on
    // a multiple of L so that keeping every L-th frame lands on it.
    float offset = -0.5f;
    // The offset is 2 to the power of -8L: 1/65536 at 2x, 2^-32 at 4x. At 16x, 2^128 no longer
    // fits a float, hence the test before the conversion.
    if (down_filter) {
        double const growth = std::exp(8.0 * factor * std::log(2.0));
        offset = growth > std::numeric_limits<float>::max() ? 0.0f : 1.0f / static_cast<float>(growth);
    }

    oversampling_design design;
    std::uint32_t const n = taps_per_phase * factor;
    design.taps.assign(n, 0.0f);
    design_lowpass_fir(design.taps.data(), n, cutoff / static_cast<float>(factor), beta, offset, low_latency);

    // These are host samples. Without minimum phase, 32 taps per phase give 15 + 1 = 16, or 30 + 1
    // = 31 with a down filter; 128 give 64 or 127. With minimum phase and a down filter, the
    // exclusive-or turns 7 and 5 into 6 and 4 at 2x.
    if (!low_latency)
        design.latency = (((taps_per_phase - 1u) >> 1) << (down_filter ? 1 : 0)) + 1u;
    else if (down_filter)
        design.latency = (quality ? 7u : 5u) ^ (factor == 2 ? 1u : 0u);
    else
        design.latency = 3u;
    return design;
}

oversampling_design const& cached_oversampling_design(
    std::uint32_t exponent, bool quality, bool low_latency, bool rate_44100, bool down_filter)
{
    auto& slot = design_cache[static_cast<std::size_t>(cache_slot(exponent, quality, low_latency, rate_44100, down_filter))];
    if (auto const* found = slot.load(std::memory_order_acquire))
        return *found;
    auto fresh = std::make_unique<oversampling_design>(
        design_oversampling_filters(exponent, quality, low_latency, rate_44100, down_filter));
    oversampling_design const* expected = nullptr;
    // If another thread published first, the exchange fails and puts that thread's pointer in
    // expected; the acquire order makes its taps visible, and fresh deletes the losing copy. Only
    // the winner releases ownership to the table.
    if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *fresh.release();
    return *expected;
}

void warm_oversampling_designs(std::uint32_t host_sample_rate)
{
    bool const rate_44100 = oversampling_rate_family_44100(host_sample_rate);
    for (bool const down : {true, false})
        for (int named = 1; named < oversampling_named_choices; ++named) {
            auto const c = oversampling_choice_of(named);
            cached_oversampling_design(c.exponent, c.quality, c.low_latency, rate_44100, down);
        }
}

std::uint32_t oversampled_plugin_context::get_sample_rate()
{
    return outer_ != nullptr ? clamp32(clamp_shift(outer_->get_sample_rate(), exponent_)) : 0u;
}

// Answers for an amount not yet in force, which lets the wrapper size an effect's room before
// changing to it.
std::uint32_t oversampled_plugin_context::rate_at(std::uint32_t exponent) const noexcept
{
    return outer_ != nullptr ? clamp32(clamp_shift(outer_->get_sample_rate(), exponent)) : 0u;
}

std::uint32_t oversampled_plugin_context::get_max_block_samples()
{
    return outer_ != nullptr ? clamp32(clamp_shift(outer_->get_max_block_samples(), exponent_)) : 0u;
}

play_state oversampled_plugin_context::get_play_state()
{
    return outer_ != nullptr ? outer_->get_play_state() : play_state{};
}

void oversampled_plugin_context::set_delay_compensation(std::uint32_t samples)
{
    // Only a wrapper that was never reset has no conversion; it has nowhere to report to either.
    assert(convert_ != nullptr);
    if (convert_ == nullptr || outer_ == nullptr)
        return;
    // The conversion also stores the effect's latency and pad in the wrapper. During a change of
    // amount it still adds the previous filter latency; report_if_changed sends the new total once
    // the filters are selected.
    outer_->set_delay_compensation(convert_(owner_, samples));
}

void hold_output_ceiling(xspan<float*> outs, unsigned samples, float ceiling) noexcept
{
    float const floor = -ceiling;
    for (int c = 0; c < 2; ++c) {
        float* x = outs[static_cast<std::size_t>(c)];
        for (unsigned k = 0; k < samples; ++k)
            x[k] = std::min(std::max(x[k], floor), ceiling);
    }
}

template <class T>
void oversampled_common<T>::prepare_storage(plugin_context& outer)
{
    // At least one frame, because process advances by this amount and would never finish with
    // zero.
    chunk_ = std::max<std::uint32_t>(outer.get_max_block_samples(), 1u);
    // Sized for 16x whatever the amount, so later changes need no allocation: a 512-frame limit
    // gives 8208 floats per channel.
    std::size_t const m = std::size_t{16} * chunk_ + head;
    storage_.assign(2 * m, T{});
    left_ = storage_.data();
    right_ = storage_.data() + m;

    int const family = oversampling_rate_family_44100(outer.get_sample_rate()) ? 1 : 0;
    if (family == bank_family_) {
        // Same prototypes: only the histories that ran need emptying, which happens when they are chosen.
        return;
    }
    // Marks the bank as unbuilt while it is being filled, so if a design throws, the next reset
    // builds it again.
    bank_family_ = -1;
    for (int named = 1; named < oversampling_named_choices; ++named) {
        auto const c = oversampling_choice_of(named);
        auto const i = static_cast<std::size_t>(oversampling_filter_index(c));
        auto const& design = cached_oversampling_design(c.exponent, c.quality, c.low_latency, family == 1, down_filter_);
        auto const n = static_cast<unsigned>(design.taps.size());
        up_[i].reset(design.taps.data(), n, 1u << c.exponent);
        if (down_filter_)
            down_[i].reset(design.taps.data(), n, 1u << c.exponent);
        bank_latency_[i] = design.latency;
        used_[i] = false;
    }
    bank_family_ = family;
}

// Expects choice_ to be set already. A current_ of -1 makes process bypass the filters.
template <class T>
void oversampled_common<T>::select_filters() noexcept
{
    if (choice_.exponent == 0) {
        current_ = -1;
        filter_latency_ = 0;
        return;
    }
    int const i = oversampling_filter_index(choice_);
    auto const at = static_cast<std::size_t>(i);
    if (used_[at]) {
        flush(up_[at]);
        if (down_filter_)
            flush(down_[at], up_[at].taps_per_phase() << choice_.exponent);
    }
    used_[at] = true;
    current_ = i;
    filter_latency_ = bank_latency_[at];
}

template <class T>
void oversampled_common<T>::upsample(T const* left, T const* right, unsigned n) noexcept
{
    auto& up = up_[static_cast<std::size_t>(current_)];
    std::uint32_t const factor = 1u << choice_.exponent;
    // Writing starts after the head, leaving the pad frames kept from the previous chunk just in
    // front.
    T* out_left = left_ + head;
    T* out_right = right_ + head;
    for (unsigned k = 0; k < n; ++k, out_left += factor, out_right += factor)
        up.step(left[k], right[k], out_left, out_right);
}

template <class T>
void oversampled_common<T>::downsample(T* left, T* right, unsigned n, std::uint32_t pad) noexcept
{
    auto& down = down_[static_cast<std::size_t>(current_)];
    std::uint32_t const factor = 1u << choice_.exponent;
    // Starting pad frames early matches where the effect ran and completes its latency to a
    // multiple of L: 10 raised frames at 4x get a pad of 2, making 12, or 3 host samples.
    T const* in_left = left_ + head - pad;
    T const* in_right = right_ + head - pad;
    for (unsigned k = 0; k < n; ++k, in_left += factor, in_right += factor)
        down.step(in_left, in_right, left[k], right[k]);
}

template <class T>
void oversampled_common<T>::pick(T* left, T* right, unsigned n, std::uint32_t pad) const noexcept
{
    std::uint32_t const factor = 1u << choice_.exponent;
    T const* in_left = left_ + head - pad;
    T const* in_right = right_ + head - pad;
    for (unsigned k = 0; k < n; ++k) {
        left[k] = in_left[std::size_t{k} * factor];
        right[k] = in_right[std::size_t{k} * factor];
    }
}

template <class T>
void oversampled_common<T>::keep_pad(unsigned n, std::uint32_t pad) noexcept
{
    if (pad == 0)
        return;
    // The effect stopped pad frames short of end, so those frames are still unprocessed input and
    // must lead the next chunk. With n = 1, L = 4 and pad = 3, frames 17 to 19 move to 13 to 15.
    std::size_t const end = head + (std::size_t{n} << choice_.exponent);
    std::memmove(left_ + head - pad, left_ + end - pad, pad * sizeof(T));
    std::memmove(right_ + head - pad, right_ + end - pad, pad * sizeof(T));
}

// The header declares this instantiation extern, and the members defined here reach other
// translation units through it.
template class oversampled_common<float>;

} // namespace qelm
